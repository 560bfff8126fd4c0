// A component drawn inside the 3D scene: an engine component on a scene object that makes a
// UI component of a package and keeps it. The component is drawn where the main camera sees
// the scene object (its pivot on that point), beneath the screen UI, panels ordered by
// sorting layer and then sorting order; an object inside with a sorting layer of its own
// (GObject::sortingLayerID) is drawn in that layer instead, still in panel order. It draws
// with UIConfig's image shader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/UIConfig.h"

namespace ui {

class UIPanel : public engine::Copyable<UIPanel> {
 public:
  std::string packageName;
  std::string componentName;
  int sortingOrder = 0;
  std::string sortingLayerName = UIConfig::default_sorting_layer;
  // The component, made at the first CreateUI (or Start); null until then or when it
  // could not be made (logged).
  std::shared_ptr<GComponent> ui() const { return ui_; }
  void CreateUI();
  void SetSortingOrder(int order);

  // The panels alive now, with their components, in drawing order.
  static std::vector<std::shared_ptr<UIPanel>> Panels();

 protected:
  void Awake() override;
  void Start() override { CreateUI(); }
  void OnDestroy() override;

 private:
  std::shared_ptr<GComponent> ui_;
};

}  // namespace ui
