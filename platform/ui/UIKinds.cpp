/*
 * Ties four UIPanel members to their field names in the type registry; call_once lets repeat calls
 * return without registering again, and a registration that throws is retried on the next call.
 */
#include "platform/ui/UIKinds.h"

#include <mutex>

#include "platform/assets/TypeRegistry.h"
#include "platform/ui/UIPanel.h"

namespace ui {

void RegisterUIKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::TypeRegistry::Instance()
        .RegisterComponent<UIPanel>("UIPanel")
        .Field("packageName", &UIPanel::packageName)
        .Field("componentName", &UIPanel::componentName)
        .Field("sortingOrder", &UIPanel::sortingOrder)
        .Field("sortingLayerName", &UIPanel::sortingLayerName);
  });
}

}  // namespace ui
