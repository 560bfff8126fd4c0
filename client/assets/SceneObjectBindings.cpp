// Bindings of the engine's scene types scripts touch: GameObject, Transform, Component, Ray.
//
// A destroyed object reads as None: every getter that gives an object gives None for one whose
// destruction took effect, and a wrapper a script still holds is false in a test and equal to
// None (`go == None`, `not go`); calls on it do nothing and give empty results.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "client/assets/SceneObjectBindings.h"
#include "client/script/ScriptBind.h"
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

template <class T>
bool Registered() {
  return py::detail::get_type_info(typeid(T)) != nullptr;
}

template <class T>
void DefLiveness(py::class_<T, std::shared_ptr<T>>& c) {
  c.def("__nonzero__", [](const T& o) { return !o.IsDestroyed(); });
  c.def("__eq__", [](const T& o, py::handle other) {
    if (other.is_none()) return o.IsDestroyed();
    return py::isinstance<T>(other) && other.cast<const T*>() == &o;
  });
  c.def("__ne__", [](const T& o, py::handle other) {
    if (other.is_none()) return !o.IsDestroyed();
    return !(py::isinstance<T>(other) && other.cast<const T*>() == &o);
  });
  c.def("__hash__", [](const T& o) { return reinterpret_cast<intptr_t>(&o); });
}

Transform* ParentArg(py::handle parent) {
  if (parent.is_none()) return nullptr;
  if (py::isinstance<Transform>(parent)) return parent.cast<Transform*>();
  auto go = parent.cast<std::shared_ptr<GameObject>>();
  return engine::IsAlive(go) ? &go->transform() : nullptr;
}

py::object TransformOf(GameObject* go) {
  if (!engine::IsAlive(go)) return py::none();
  // The transform lives inside its object: the wrapper keeps the object alive.
  return py::cast(&go->transform(), py::return_value_policy::reference_internal,
                  py::cast(go->shared_from_this()));
}

}  // namespace

void BindSceneObjects(py::module_& m) {
  if (!Registered<GameObject>()) {
    py::class_<GameObject, std::shared_ptr<GameObject>> go(m, "GameObject");
    DefLiveness(go);
    go.def_static("Create", [](const std::string& name) { return LiveObject(GameObject::Create(name)); },
                  py::arg("name") = "GameObject")
        .def_static("Find", [](const std::string& name) { return LiveObject(engine::Scene::Instance().Find(name)); })
        .def_static("FindWithTag",
                    [](const std::string& tag) { return LiveObject(engine::Scene::Instance().FindWithTag(tag)); })
        .def_static("Instantiate",
                    [](const std::shared_ptr<GameObject>& original, py::handle parent) -> py::object {
                      if (!engine::IsAlive(original)) return py::none();
                      return LiveObject(engine::InstantiateTemplate(*original, ParentArg(parent)));
                    },
                    py::arg("original"), py::arg("parent") = py::none())
        .def_static("Destroy", [](const std::shared_ptr<GameObject>& o) { if (o) engine::Destroy(o); })
        .def_static("DestroyImmediate", [](const std::shared_ptr<GameObject>& o) { if (o) engine::DestroyImmediate(o); })
        .def_static("DontDestroyOnLoad", [](const std::shared_ptr<GameObject>& o) {
          if (engine::IsAlive(o)) engine::DontDestroyOnLoad(o);
        })
        .def_property("name", [](const GameObject& o) { return o.IsDestroyed() ? std::string() : o.Name(); },
                      [](GameObject& o, const std::string& n) { if (!o.IsDestroyed()) o.SetName(n); })
        .def_property("tag", [](const GameObject& o) { return o.IsDestroyed() ? std::string() : o.Tag(); },
                      [](GameObject& o, const std::string& t) { if (!o.IsDestroyed()) o.SetTag(t); })
        .def_property_readonly("activeSelf", [](const GameObject& o) { return !o.IsDestroyed() && o.ActiveSelf(); })
        .def_property_readonly("activeInHierarchy",
                               [](const GameObject& o) { return !o.IsDestroyed() && o.ActiveInHierarchy(); })
        .def_property_readonly("isTemplate", [](const GameObject& o) { return o.IsTemplate(); })
        .def("SetActive", [](GameObject& o, bool a) { if (!o.IsDestroyed()) o.SetActive(a); })
        .def_property_readonly("transform", [](GameObject& o) { return TransformOf(&o); })
        .def("GetComponents", [](const GameObject& o) {
          std::vector<std::shared_ptr<engine::Component>> out;
          if (!o.IsDestroyed())
            for (const auto& c : o.Components())
              if (!c->IsDestroyed()) out.push_back(c);
          return out;
        })
        .def("GetComponent", [](const GameObject& o, const std::string& kind) -> py::object {
          if (o.IsDestroyed()) return py::none();
          auto& reg = engine::TypeRegistry::Instance();
          for (const auto& c : o.Components())
            if (!c->IsDestroyed() && reg.KindName(*c) == kind) return py::cast(c);
          return py::none();
        })
        .def("__repr__", [](const GameObject& o) {
          return o.IsDestroyed() ? std::string("None") : "<GameObject " + o.Name() + ">";
        });
  }

  if (!Registered<engine::Component>()) {
    py::class_<engine::Component, std::shared_ptr<engine::Component>> c(m, "Component");
    DefLiveness(c);
    c.def_property_readonly("gameObject", [](const engine::Component& c) { return LiveObject(c.game_object()); })
        .def_property_readonly("transform", [](const engine::Component& c) { return TransformOf(c.game_object()); })
        .def_property_readonly("kind", [](const engine::Component& c) { return engine::TypeRegistry::Instance().KindName(c); })
        .def_property("enabled", [](const engine::Component& c) { return c.Enabled(); },
                      [](engine::Component& c, bool e) { if (!c.IsDestroyed()) c.SetEnabled(e); });
  }

  if (!Registered<Transform>()) {
    py::class_<Transform>(m, "Transform")
        .def_property_readonly("gameObject", [](const Transform& t) { return LiveObject(t.game_object()); })
        .def_property("position", &Transform::Position, &Transform::SetPosition)
        .def_property("localPosition", [](const Transform& t) { return t.LocalPosition(); },
                      &Transform::SetLocalPosition)
        .def_property("eulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles)
        .def_property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .def_property("localScale", [](const Transform& t) { return t.LocalScale(); }, &Transform::SetLocalScale)
        .def_property_readonly("forward", &Transform::Forward)
        .def_property_readonly("childCount", &Transform::ChildCount)
        .def_property_readonly("parent", [](const Transform& t) -> py::object {
          Transform* p = t.Parent();
          return p ? TransformOf(p->game_object()) : py::none();
        })
        .def("SetParent", [](Transform& t, py::handle parent, bool world_stays) {
          if (engine::IsAlive(t.game_object())) t.SetParent(ParentArg(parent), world_stays);
        }, py::arg("parent"), py::arg("worldPositionStays") = true)
        .def("GetChild", [](const Transform& t, int i) -> py::object {
          Transform* c = t.GetChild(i);
          return c ? TransformOf(c->game_object()) : py::none();
        })
        .def("Find", [](const Transform& t, const std::string& path) -> py::object {
          Transform* c = t.Find(path);
          return c ? TransformOf(c->game_object()) : py::none();
        })
        .def("Translate", &Transform::Translate)
        .def("Rotate", &Transform::Rotate)
        .def("TransformPoint", &Transform::TransformPoint)
        .def("InverseTransformPoint", &Transform::InverseTransformPoint);
  }

  if (!Registered<engine::Ray>()) {
    py::class_<engine::Ray>(m, "Ray")
        .def(py::init<>())
        .def(py::init<const engine::Vector3&, const engine::Vector3&>(), py::arg("origin"), py::arg("direction"))
        .def_readwrite("origin", &engine::Ray::origin)
        .def_readwrite("direction", &engine::Ray::direction)
        .def("GetPoint", &engine::Ray::GetPoint);
  }
}

}  // namespace script
