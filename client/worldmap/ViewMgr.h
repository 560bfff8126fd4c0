// The views the game scripts have made, by view index (area_x + area_y × (N ÷ V)), and a
// pool of released views for reuse. The client neither adds nor removes views by itself.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "client/worldmap/View.h"

class ViewMgr {
 public:
  static ViewMgr& Instance();
  ViewMgr() = default;
  ViewMgr(const ViewMgr&) = delete;
  ViewMgr& operator=(const ViewMgr&) = delete;

  // The view at (area_x, area_y); an existing one is logged and handed back as it is.
  View* AddView(int32_t area_x, int32_t area_y);
  void RemoveView(int32_t area_x, int32_t area_y);
  View* GetView(int32_t area_x, int32_t area_y) const;
  int32_t ViewCnt() const { return static_cast<int32_t>(view_dict.size()); }
  // Views made so far, in use and pooled.
  size_t ViewsMade() const { return views_.size(); }

  std::unordered_map<int32_t, View*> view_dict;
  std::vector<View*> view_pool;

 private:
  std::vector<std::unique_ptr<View>> views_;
};
