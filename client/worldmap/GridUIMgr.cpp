#include "client/worldmap/GridUIMgr.h"

#include "client/worldmap/LayerRoot.h"
#include "platform/engine/GameObject.h"

GridUIMgr& GridUIMgr::Instance() {
  static GridUIMgr* instance = new GridUIMgr();
  return *instance;
}

GridUIMgr::GridUIMgr() : grid_ui_root(worldmap::MakeLayerRoot("GridUIRoot")) {}
