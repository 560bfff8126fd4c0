// The UI toolkit's component kinds for templates and scenes: "UIPanel" (packageName,
// componentName, sortingOrder, sortingLayerName), so that a template can carry a UI component
// drawn in the 3D scene. Once; call it before the first bundle load.
#pragma once

namespace ui {

void RegisterUIKinds();

}  // namespace ui
