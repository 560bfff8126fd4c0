// The root scene object of one world-map layer: empty, at the scene origin, kept across
// scene changes. Everything of the layer hangs under it, so lifting the root hides the layer.
#pragma once

#include <memory>
#include <string>

namespace engine {
class GameObject;
}

namespace worldmap {

std::shared_ptr<engine::GameObject> MakeLayerRoot(const std::string& name);

}  // namespace worldmap
