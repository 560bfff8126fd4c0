/*
 * Builds a package component for each panel and answers which panels to draw, and in what order.
 * Awake enters the panel in a process-wide list of weak references, so the list never keeps a
 * panel alive; Panels() reads that list and prunes it as it goes. CreateUI makes the component
 * once, and OnDestroy disposes it.
 */
#include "platform/ui/UIPanel.h"

#include <algorithm>

#include "platform/render/SortingLayer.h"
#include "platform/ui/UIPackage.h"

namespace ui {

namespace {
std::vector<std::weak_ptr<UIPanel>>& Registry() {
  static auto* r = new std::vector<std::weak_ptr<UIPanel>>();
  return *r;
}
}  // namespace

void UIPanel::Awake() {
  Registry().push_back(std::static_pointer_cast<UIPanel>(shared_from_this()));
}

std::vector<std::shared_ptr<UIPanel>> UIPanel::Panels() {
  std::vector<std::shared_ptr<UIPanel>> live;
  auto& reg = Registry();
  for (auto it = reg.begin(); it != reg.end();) {
    auto p = it->lock();
    if (!p || p->IsDestroyed()) {
      it = reg.erase(it);
      continue;
    }
    if (p->ui_ && p->IsActiveAndEnabled()) live.push_back(p);
    ++it;
  }
  auto rank = [](const UIPanel& p) {
    return engine::SortingLayer::GetLayerValueFromID(engine::SortingLayer::NameToID(p.sortingLayerName));
  };
  // Panels equal in layer and order keep the order in which they awoke, since the list is filled
  // in Awake and the sort is stable.
  std::stable_sort(live.begin(), live.end(), [&](const auto& a, const auto& b) {
    int ra = rank(*a), rb = rank(*b);
    return ra != rb ? ra < rb : a->sortingOrder < b->sortingOrder;
  });
  return live;
}

void UIPanel::CreateUI() {
  if (ui_) return;
  auto obj = UIPackage::CreateObject(packageName, componentName);
  ui_ = std::dynamic_pointer_cast<GComponent>(obj);
  // ui_ stays null here, so a later CreateUI tries again.
  if (obj && !ui_) {
    LogUIError("[UIPanel] " + packageName + "/" + componentName + " is not a component");
    obj->Dispose();
  }
  if (ui_) ui_->SetSortingOrder(sortingOrder);
}

void UIPanel::SetSortingOrder(int order) {
  sortingOrder = order;
  if (ui_) ui_->SetSortingOrder(order);
}

void UIPanel::OnDestroy() {
  if (ui_) ui_->Dispose();
  ui_.reset();
}

}  // namespace ui
