// What the asset code adds to the engine's scene types for scripts: GameObject (Instantiate of
// a template, tag lookups, DontDestroyOnLoad, isTemplate, its components), Transform,
// Component (its registered kind) and Ray. The engine bindings may have bound these classes
// already: then only the members they lack are added, so every script sees one class.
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

// The class bound for T, or a new binding of it under name.
template <class T, class... Options>
py::class_<T, Options...> ClassFor(py::module_& m, const char* name) {
  if (auto* info = py::detail::get_type_info(typeid(T)))
    return py::reinterpret_borrow<py::class_<T, Options...>>(py::handle(reinterpret_cast<PyObject*>(info->type)));
  return py::class_<T, Options...>(m, name);
}

// Adds a member unless the class has one of that name already.
template <class C, class F, class... Extra>
void Def(C& c, const char* name, F&& f, const Extra&... extra) {
  if (!py::hasattr(c, name)) c.def(name, std::forward<F>(f), extra...);
}
template <class C, class F, class... Extra>
void DefStatic(C& c, const char* name, F&& f, const Extra&... extra) {
  if (!py::hasattr(c, name)) c.def_static(name, std::forward<F>(f), extra...);
}
template <class C, class G>
void DefReadOnly(C& c, const char* name, G&& g) {
  if (!py::hasattr(c, name)) c.def_property_readonly(name, std::forward<G>(g));
}
template <class C, class G, class S>
void DefProperty(C& c, const char* name, G&& g, S&& s) {
  if (!py::hasattr(c, name)) c.def_property(name, std::forward<G>(g), std::forward<S>(s));
}

template <class T, class C>
void DefLiveness(C& c) {
  Def(c, "__nonzero__", [](const T& o) { return !o.IsDestroyed(); });
  Def(c, "__eq__", [](const T& o, py::handle other) {
    if (other.is_none()) return o.IsDestroyed();
    return py::isinstance<T>(other) && other.cast<const T*>() == &o;
  });
  Def(c, "__ne__", [](const T& o, py::handle other) {
    if (other.is_none()) return !o.IsDestroyed();
    return !(py::isinstance<T>(other) && other.cast<const T*>() == &o);
  });
  Def(c, "__hash__", [](const T& o) { return reinterpret_cast<intptr_t>(&o); });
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

void BindAssetSceneObjects(py::module_& m) {
  auto go = ClassFor<GameObject, std::shared_ptr<GameObject>>(m, "GameObject");
  DefLiveness<GameObject>(go);
  DefStatic(go, "Create", [](const std::string& name) { return LiveObject(GameObject::Create(name)); },
            py::arg("name") = "GameObject");
  DefStatic(go, "Find", [](const std::string& name) { return LiveObject(engine::Scene::Instance().Find(name)); });
  DefStatic(go, "FindWithTag",
            [](const std::string& tag) { return LiveObject(engine::Scene::Instance().FindWithTag(tag)); });
  // Live objects of the scene: what a script watches to see pools stop growing.
  DefStatic(go, "SceneObjectCount", [] { return engine::Scene::Instance().ObjectCount(); });
  DefStatic(go, "Instantiate",
            [](const std::shared_ptr<GameObject>& original, py::handle parent) -> py::object {
              if (!engine::IsAlive(original)) return py::none();
              return LiveObject(engine::InstantiateTemplate(*original, ParentArg(parent)));
            },
            py::arg("original"), py::arg("parent") = py::none());
  DefStatic(go, "Destroy", [](const std::shared_ptr<GameObject>& o) { if (o) engine::Destroy(o); });
  DefStatic(go, "DestroyImmediate", [](const std::shared_ptr<GameObject>& o) { if (o) engine::DestroyImmediate(o); });
  DefStatic(go, "DontDestroyOnLoad", [](const std::shared_ptr<GameObject>& o) {
    if (engine::IsAlive(o)) engine::DontDestroyOnLoad(o);
  });
  DefProperty(go, "name", [](const GameObject& o) { return o.IsDestroyed() ? std::string() : o.Name(); },
              [](GameObject& o, const std::string& n) { if (!o.IsDestroyed()) o.SetName(n); });
  DefProperty(go, "tag", [](const GameObject& o) { return o.IsDestroyed() ? std::string() : o.Tag(); },
              [](GameObject& o, const std::string& t) { if (!o.IsDestroyed()) o.SetTag(t); });
  DefReadOnly(go, "activeSelf", [](const GameObject& o) { return !o.IsDestroyed() && o.ActiveSelf(); });
  DefReadOnly(go, "activeInHierarchy", [](const GameObject& o) { return !o.IsDestroyed() && o.ActiveInHierarchy(); });
  DefReadOnly(go, "isTemplate", [](const GameObject& o) { return o.IsTemplate(); });
  Def(go, "SetActive", [](GameObject& o, bool a) { if (!o.IsDestroyed()) o.SetActive(a); });
  DefReadOnly(go, "transform", [](GameObject& o) { return TransformOf(&o); });
  Def(go, "GetComponents", [](const GameObject& o) {
    std::vector<std::shared_ptr<engine::Component>> out;
    if (!o.IsDestroyed())
      for (const auto& c : o.Components())
        if (!c->IsDestroyed()) out.push_back(c);
    return out;
  });
  // A component by its registered kind name (the engine bindings may answer for their own
  // types first under GetComponent).
  Def(go, "GetComponentOfKind", [](const GameObject& o, const std::string& kind) -> py::object {
    if (o.IsDestroyed()) return py::none();
    auto& reg = engine::TypeRegistry::Instance();
    for (const auto& c : o.Components())
      if (!c->IsDestroyed() && reg.KindName(*c) == kind) return py::cast(c);
    return py::none();
  });

  auto c = ClassFor<engine::Component, std::shared_ptr<engine::Component>>(m, "Component");
  DefLiveness<engine::Component>(c);
  DefReadOnly(c, "gameObject", [](const engine::Component& c) { return LiveObject(c.game_object()); });
  DefReadOnly(c, "transform", [](const engine::Component& c) { return TransformOf(c.game_object()); });
  DefReadOnly(c, "kind", [](const engine::Component& c) { return engine::TypeRegistry::Instance().KindName(c); });
  DefProperty(c, "enabled", [](const engine::Component& c) { return c.Enabled(); },
              [](engine::Component& c, bool e) { if (!c.IsDestroyed()) c.SetEnabled(e); });

  auto t = ClassFor<Transform>(m, "Transform");
  DefReadOnly(t, "gameObject", [](const Transform& t) { return LiveObject(t.game_object()); });
  DefProperty(t, "position", [](const Transform& t) { return t.Position(); },
              [](Transform& t, const engine::Vector3& p) { t.SetPosition(p); });
  DefProperty(t, "localPosition", [](const Transform& t) { return t.LocalPosition(); },
              [](Transform& t, const engine::Vector3& p) { t.SetLocalPosition(p); });
  DefProperty(t, "eulerAngles", [](const Transform& t) { return t.EulerAngles(); },
              [](Transform& t, const engine::Vector3& e) { t.SetEulerAngles(e); });
  DefProperty(t, "localEulerAngles", [](const Transform& t) { return t.LocalEulerAngles(); },
              [](Transform& t, const engine::Vector3& e) { t.SetLocalEulerAngles(e); });
  DefProperty(t, "localScale", [](const Transform& t) { return t.LocalScale(); },
              [](Transform& t, const engine::Vector3& s) { t.SetLocalScale(s); });
  DefReadOnly(t, "forward", [](const Transform& t) { return t.Forward(); });
  DefReadOnly(t, "childCount", [](const Transform& t) { return t.ChildCount(); });
  DefReadOnly(t, "parent", [](const Transform& t) -> py::object {
    Transform* p = t.Parent();
    return p ? TransformOf(p->game_object()) : py::none();
  });
  Def(t, "SetParent", [](Transform& t, py::handle parent, bool world_stays) {
    if (engine::IsAlive(t.game_object())) t.SetParent(ParentArg(parent), world_stays);
  }, py::arg("parent"), py::arg("worldPositionStays") = true);
  Def(t, "GetChild", [](const Transform& t, int i) -> py::object {
    Transform* c = t.GetChild(i);
    return c ? TransformOf(c->game_object()) : py::none();
  });
  Def(t, "Find", [](const Transform& t, const std::string& path) -> py::object {
    Transform* c = t.Find(path);
    return c ? TransformOf(c->game_object()) : py::none();
  });
  Def(t, "Translate", [](Transform& t, const engine::Vector3& d) { t.Translate(d); });
  Def(t, "Rotate", [](Transform& t, const engine::Vector3& d) { t.Rotate(d); });
  Def(t, "TransformPoint", [](const Transform& t, const engine::Vector3& p) { return t.TransformPoint(p); });
  Def(t, "InverseTransformPoint", [](const Transform& t, const engine::Vector3& p) { return t.InverseTransformPoint(p); });

  auto ray = ClassFor<engine::Ray>(m, "Ray");
  if (!py::hasattr(ray, "GetPoint")) {
    ray.def(py::init<>())
        .def(py::init<const engine::Vector3&, const engine::Vector3&>(), py::arg("origin"), py::arg("direction"))
        .def("GetPoint", &engine::Ray::GetPoint);
  }
  DefProperty(ray, "origin", [](const engine::Ray& r) { return r.origin; },
              [](engine::Ray& r, const engine::Vector3& v) { r.origin = v; });
  DefProperty(ray, "direction", [](const engine::Ray& r) { return r.direction; },
              [](engine::Ray& r, const engine::Vector3& v) { r.direction = v; });
}

}  // namespace script
