// What the asset code adds to the engine's scene types for scripts: GameObject (Instantiate of
// a template, tag lookups, DontDestroyOnLoad, isTemplate, all its components, a component by
// registered kind), Transform (direction and point conversions, Translate, Rotate),
// Component (its registered kind) and Ray. The engine bindings
// (client/script/EngineBindings.cpp) bind these classes first with their common members and
// their liveness: a destroyed object reads as None, is false in a test and equal to None;
// this adds members to the same classes, so every script sees one class of each.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>

#include "client/assets/SceneObjectBindings.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ray.h"
#include "platform/engine/Scene.h"

namespace py = pybind11;
using engine::GameObject;
using engine::Transform;

namespace script {

py::object LiveObject(const std::shared_ptr<GameObject>& go) {
  if (!engine::IsAlive(go)) return py::none();
  return py::cast(go);
}

py::object LiveObject(GameObject* go) {
  if (!engine::IsAlive(go)) return py::none();
  return py::cast(go->shared_from_this());
}

namespace {

// The class the engine bindings made for T.
template <class T, class... Options>
py::class_<T, Options...> BoundClass() {
  auto* info = py::detail::get_type_info(typeid(T));
  if (!info) throw std::logic_error("the engine's scene types are bound before what the assets add");
  return py::reinterpret_borrow<py::class_<T, Options...>>(py::handle(reinterpret_cast<PyObject*>(info->type)));
}

Transform* ParentArg(py::handle parent) {
  if (parent.is_none()) return nullptr;
  if (py::isinstance<Transform>(parent)) return parent.cast<Transform*>();
  auto go = parent.cast<std::shared_ptr<GameObject>>();
  return engine::IsAlive(go) ? &go->transform() : nullptr;
}

}  // namespace

void BindAssetSceneObjects(py::module_& m) {
  auto go = BoundClass<GameObject, std::shared_ptr<GameObject>>();
  go.def_static("FindWithTag",
                [](const std::string& tag) { return LiveObject(engine::Scene::Instance().FindWithTag(tag)); });
  // Live objects of the scene: what a script watches to see pools stop growing.
  go.def_static("SceneObjectCount", [] { return engine::Scene::Instance().ObjectCount(); });
  go.def_static("Instantiate",
                [](const std::shared_ptr<GameObject>& original, py::handle parent) -> py::object {
                  if (!engine::IsAlive(original)) return py::none();
                  return LiveObject(engine::InstantiateTemplate(*original, ParentArg(parent)));
                },
                py::arg("original"), py::arg("parent") = py::none());
  go.def_static("DontDestroyOnLoad", [](const std::shared_ptr<GameObject>& o) {
    if (engine::IsAlive(o)) engine::DontDestroyOnLoad(o);
  });
  go.def_property_readonly("isTemplate", [](const GameObject& o) { return o.IsTemplate(); });
  go.def("GetComponents", [](const GameObject& o) {
    std::vector<std::shared_ptr<engine::Component>> out;
    if (!o.IsDestroyed())
      for (const auto& c : o.Components())
        if (!c->IsDestroyed()) out.push_back(c);
    return out;
  });
  // A component by its registered kind name; GetComponent finds one by bound class.
  go.def("GetComponentOfKind", [](const GameObject& o, const std::string& kind) -> py::object {
    if (o.IsDestroyed()) return py::none();
    auto& reg = engine::TypeRegistry::Instance();
    for (const auto& c : o.Components())
      if (!c->IsDestroyed() && reg.KindName(*c) == kind) return py::cast(c);
    return py::none();
  });

  auto c = BoundClass<engine::Component, std::shared_ptr<engine::Component>>();
  c.def_property_readonly("kind", [](const engine::Component& c) { return engine::TypeRegistry::Instance().KindName(c); });

  auto t = BoundClass<Transform>();
  t.def_property_readonly("forward", [](const Transform& t) { return t.Forward(); });
  t.def("Translate", [](Transform& t, const engine::Vector3& d) { t.Translate(d); });
  t.def("Rotate", [](Transform& t, const engine::Vector3& d) { t.Rotate(d); });
  t.def("TransformPoint", [](const Transform& t, const engine::Vector3& p) { return t.TransformPoint(p); });
  t.def("InverseTransformPoint", [](const Transform& t, const engine::Vector3& p) { return t.InverseTransformPoint(p); });

  py::class_<engine::Ray>(m, "Ray")
      .def(py::init<>())
      .def(py::init<const engine::Vector3&, const engine::Vector3&>(), py::arg("origin"), py::arg("direction"))
      .def("GetPoint", &engine::Ray::GetPoint)
      .def_readwrite("origin", &engine::Ray::origin)
      .def_readwrite("direction", &engine::Ray::direction);
}

}  // namespace script
