/*
 * Hands out views by the index that WorldMapMgr derives from an area position. A view moves as a
 * raw pointer between view_dict, while in use, and view_pool, once released. views_ owns every
 * view made here and is never shrunk, so releasing one frees no memory.
 */
#include "client/worldmap/ViewMgr.h"

#include "client/core/GCIO.h"
#include "client/worldmap/WorldMapMgr.h"

namespace {

// Gives only the tail of a log line; the opening bracket it closes comes from the caller's text.
std::string Where(int32_t area_x, int32_t area_y, int32_t key) {
  return std::to_string(area_x) + ", " + std::to_string(area_y) + ") index is " + std::to_string(key);
}

}  // namespace

ViewMgr& ViewMgr::Instance() {
  static ViewMgr* instance = new ViewMgr();
  return *instance;
}

View* ViewMgr::AddView(int32_t area_x, int32_t area_y) {
  const int32_t key = WorldMapMgr::Instance().ViewPosToIndex(area_x, area_y);
  auto it = view_dict.find(key);
  if (it != view_dict.end()) {
    GCIO::Instance().WriteLine("GE_EXC, ViewMgr::AddView repeat view(" + Where(area_x, area_y, key));
    return it->second;
  }
  View* view;
  if (view_pool.empty()) {
    views_.push_back(std::make_unique<View>());
    view = views_.back().get();
  } else {
    view = view_pool.back();
    view_pool.pop_back();
  }
  // New and pooled views alike get their area here, so a reused view does not keep its old one.
  view->Reset(area_x, area_y);
  view_dict[key] = view;
  return view;
}

void ViewMgr::RemoveView(int32_t area_x, int32_t area_y) {
  const int32_t key = WorldMapMgr::Instance().ViewPosToIndex(area_x, area_y);
  auto it = view_dict.find(key);
  if (it == view_dict.end()) {
    GCIO::Instance().WriteLine("GE_EXC ViewMgr::RemoveViewFromDict can not find view(" + Where(area_x, area_y, key));
    return;
  }
  View* view = it->second;
  // Cleared before it enters the pool. A pointer kept from before now refers to a pooled view,
  // which a later AddView can hand out for another area.
  view->Clear();
  view_dict.erase(it);
  view_pool.push_back(view);
}

View* ViewMgr::GetView(int32_t area_x, int32_t area_y) const {
  auto it = view_dict.find(WorldMapMgr::Instance().ViewPosToIndex(area_x, area_y));
  return it == view_dict.end() ? nullptr : it->second;
}
