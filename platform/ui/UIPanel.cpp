#include "platform/ui/UIPanel.h"

#include "platform/ui/UIPackage.h"

namespace ui {

void UIPanel::CreateUI() {
  if (ui_) return;
  auto obj = UIPackage::CreateObject(packageName, componentName);
  ui_ = std::dynamic_pointer_cast<GComponent>(obj);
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
