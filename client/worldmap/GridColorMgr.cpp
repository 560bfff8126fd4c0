#include "client/worldmap/GridColorMgr.h"

#include "client/worldmap/LayerRoot.h"
#include "platform/engine/GameObject.h"

GridColorMgr& GridColorMgr::Instance() {
  static GridColorMgr* instance = new GridColorMgr();
  return *instance;
}

GridColorMgr::GridColorMgr() : grid_color_root(worldmap::MakeLayerRoot("GridColorRoot")) {}
