// The scene as JSON, for exact assertions where a picture is too coarse: every top-level
// object and its children, in order, with name, tag, active flags, local and world transform,
// and its components (type, enabled, and the main fields of the kinds known here: cameras,
// renderers with their sorting layer by name and id, mesh filters with their mesh's counts).
//
//   nlohmann::json j = engine::DumpScene();
//   engine::WriteSceneDump("/tmp/scene.json");     // false, logged, when it cannot write
//
// Other subsystems add the fields of their own components with AddComponentDescriber
// (called in order; the first that answers true describes the component). Numbers are
// rounded to 4 decimals, so dumps compare across compilers. Main thread.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Component;
class Scene;

using ComponentDescriber = std::function<bool(const Component&, nlohmann::json& out)>;
void AddComponentDescriber(ComponentDescriber describer);

nlohmann::json DumpScene();
nlohmann::json DumpScene(const Scene& scene);
// Written whole to a temporary file and renamed over `path`.
bool WriteSceneDump(const std::string& path);

}  // namespace engine
