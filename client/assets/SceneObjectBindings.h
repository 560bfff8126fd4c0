// Script bindings of the engine's scene types, shared by the bindings of the types that hold
// them (templates, requests, audio). Lock held, main thread.
#pragma once

#include <memory>

#include <pybind11/pybind11.h>

namespace engine {
class GameObject;
}  // namespace engine

namespace script {

void BindAssetSceneObjects(pybind11::module_& m);
// The object, or None when it is missing or destroyed.
pybind11::object LiveObject(const std::shared_ptr<engine::GameObject>& go);
pybind11::object LiveObject(engine::GameObject* go);

}  // namespace script
