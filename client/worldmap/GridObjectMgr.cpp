#include "client/worldmap/GridObjectMgr.h"

#include "client/worldmap/LayerRoot.h"
#include "platform/engine/GameObject.h"

GridObjectMgr& GridObjectMgr::Instance() {
  static GridObjectMgr* instance = new GridObjectMgr();
  return *instance;
}

GridObjectMgr::GridObjectMgr() : grid_object_root(worldmap::MakeLayerRoot("GridObjectRoot")) {}
