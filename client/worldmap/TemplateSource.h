// Where the world map gets its object templates (grid objects, ground tiles, the colour
// overlay): loaded by asset path through the asset manager, which logs its own failures.
// Until an asset manager is connected every load answers none, and the map goes on with
// empty scene objects, as it does for any template that fails to load.
//
//   worldmap::SetTemplateLoader([](const std::string& path) { return assets.LoadPrefab(path); });
//
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace worldmap {

using TemplateLoader = std::function<std::shared_ptr<engine::GameObject>(const std::string& path)>;

void SetTemplateLoader(TemplateLoader loader);
// The template at path, or null.
std::shared_ptr<engine::GameObject> LoadTemplate(const std::string& path);

}  // namespace worldmap
