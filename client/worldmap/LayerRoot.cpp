/*
 * Creates a named scene object and marks it to survive scene changes before handing it out.
 */
#include "client/worldmap/LayerRoot.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace worldmap {

std::shared_ptr<engine::GameObject> MakeLayerRoot(const std::string& name) {
  auto root = engine::GameObject::Create(name);
  engine::DontDestroyOnLoad(root);
  return root;
}

}  // namespace worldmap
