// The map preview and the map text as the scripts see them: components added with
// go.AddComponent(gcclient.WorldMapText) or go.AddComponent(gcclient.WorldMapPreviewConfig).
// WorldMapText.text is a UI object and com_camera a Camera; both read as None once gone.
#include "client/script/ScriptBind.h"
#include "client/worldmap/WorldMapPreview.h"
#include "client/worldmap/WorldMapPreviewConfig.h"
#include "client/worldmap/WorldMapText.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/GObject.h"

namespace script {

namespace py = pybind11;

void BindWorldMapPreview(py::module_& m) {
  // Scenes the scripts load may carry these components; their kinds must be known first.
  RegisterWorldMapKinds();

  Class<WorldMapText, engine::Component, std::shared_ptr<WorldMapText>>(m, "WorldMapText")
      .Field("screen_pos", &WorldMapText::screen_pos)
      .Property(
          "text",
          [](const WorldMapText& self) -> std::shared_ptr<ui::GObject> {
            auto t = self.text.lock();
            return t && !t->IsDisposed() ? t : nullptr;
          },
          [](WorldMapText& self, const std::shared_ptr<ui::GObject>& t) { self.text = t; })
      .Property(
          "com_camera",
          [](const WorldMapText& self) -> std::shared_ptr<engine::Camera> {
            auto c = self.com_camera.lock();
            return engine::IsAlive(c) ? c : nullptr;
          },
          [](WorldMapText& self, const std::shared_ptr<engine::Camera>& c) { self.com_camera = c; });
  AddComponentKind("WorldMapText", [](engine::GameObject& go) -> std::shared_ptr<engine::Component> {
    return go.AddComponent<WorldMapText>();
  });

  Class<WorldMapPreviewConfig, engine::Component, std::shared_ptr<WorldMapPreviewConfig>>(m, "WorldMapPreviewConfig")
      .Constant("GRID_SIZE", WorldMapPreviewConfig::GRID_SIZE)
      .Constant("PREVIEW_ROOT_NAME", std::string(WorldMapPreviewConfig::PREVIEW_ROOT_NAME))
      .Field("config", &WorldMapPreviewConfig::config);
  AddComponentKind("WorldMapPreviewConfig", [](engine::GameObject& go) -> std::shared_ptr<engine::Component> {
    return go.AddComponent<WorldMapPreviewConfig>();
  });
}

}  // namespace script
