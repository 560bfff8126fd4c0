// Bindings of the engine's scene objects and the render model, under the phone engine's own
// names, so that scripts (and a developer's --script) can build and inspect what is drawn:
// Vector2, Quaternion, Color, Transform, GameObject, Component, Camera, Mesh, Material,
// Texture, Renderer (MeshRenderer, LineRenderer, WorldText), MeshFilter, SortingLayer, and
// the host's snapshot request (ScreenRenderer.Instance.RequestSnapshot).
//
// A destroyed scene object or component reads as None: lookups answer None for it, and a
// wrapper the script still holds is false and equal to None (`if go:`, `go == None`); calls
// on it do nothing and answer the empty result. Mesh arrays are read and written whole, as
// lists: `m.triangles = t` with an index past the vertices is refused with a "GE_EXC" line and
// the old list stays.
//
// These are the only bindings of these classes, listed early so that every later binding can
// hand them out; the assets add their members to GameObject, Transform and Component
// (client/assets/SceneObjectBindings.cpp).
#include <pybind11/pybind11.h>

#include <glm/gtc/quaternion.hpp>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ScreenRenderer.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/WorldText.h"

namespace py = pybind11;

namespace script {
namespace {

// Joins the values with commas inside brackets, so 1 and 2.5 give "(1, 2.5)". The stream's default
// precision of six significant digits applies: 0.1234567 prints as 0.123457, so two unequal values
// can show the same text.
std::string Repr(std::initializer_list<float> values) {
  std::ostringstream s;
  s << "(";
  bool first = true;
  for (float v : values) {
    if (!first) s << ", ";
    s << v;
    first = false;
  }
  s << ")";
  return s.str();
}

// Truth and equality with None follow liveness: a destroyed object is false and == None.
template <class C, class T>
void AliveAsTruth(C& cls) {
  // Python 2 asks __nonzero__ for truth and Python 3 asks __bool__. Both are defined with the same
  // answer and have to stay in step.
  cls.def("__nonzero__", [](const T& self) { return !self.IsDestroyed(); });
  cls.def("__bool__", [](const T& self) { return !self.IsDestroyed(); });
  // Apart from None, equality means the same native object: addresses are compared, not contents,
  // and an object of another type is simply unequal. Two different destroyed objects both equal
  // None but do not equal each other.
  cls.def("__eq__", [](const T& self, py::object other) {
    if (other.is_none()) return self.IsDestroyed();
    return py::isinstance<T>(other) && &other.cast<const T&>() == &self;
  });
  // The exact opposite of __eq__, spelled out because Python 2 does not derive one from the other.
  // A change to either has to be made in both.
  cls.def("__ne__", [](const T& self, py::object other) {
    if (other.is_none()) return !self.IsDestroyed();
    return !(py::isinstance<T>(other) && &other.cast<const T&>() == &self);
  });
  // Hashing by address agrees with the comparison by address, so one native object is one
  // dictionary key. The address does not change on destruction, so an entry made earlier can still
  // be found with the same wrapper. It is defined explicitly because a Python 3 class that defines
  // equality alone loses its hash.
  cls.def("__hash__", [](const T& self) { return reinterpret_cast<intptr_t>(&self); });
}

// Turns a pointer to a destroyed object into a null one, which pybind11 hands to the script as
// None.
template <class T>
std::shared_ptr<T> Alive(std::shared_ptr<T> p) {
  // The condition is evaluated completely before either branch, so p is still intact when IsAlive
  // looks at it and is moved from only afterwards.
  return engine::IsAlive(p) ? std::move(p) : nullptr;
}

using AddComponentFunction = std::function<std::shared_ptr<engine::Component>(engine::GameObject&)>;

// Registry of the extra component kinds, keyed by Python class name. AddComponentKind fills it and
// AddByType reads it. It is created on first use, so a registration does not depend on the order
// in which static objects are initialised.
std::map<std::string, AddComponentFunction>& ComponentKinds() {
  // Never deleted, so the map and the functions in it stay valid while static objects are
  // destroyed at exit.
  static auto* kinds = new std::map<std::string, AddComponentFunction>();
  return *kinds;
}

// The component kinds a script may add and find, by their bound class.
std::shared_ptr<engine::Component> AddByType(engine::GameObject& go, py::object cls) {
  // This test comes before the class is looked at, so on an object being destroyed even an unknown
  // class gives None instead of a type error.
  if (go.IsBeingDestroyed()) return nullptr;
  // The kind is chosen by the class's own name, not by inheritance: a Python subclass of
  // MeshFilter under another name does not match "MeshFilter". Something without a __name__ raises
  // Python's attribute error here.
  std::string name = py::str(cls.attr("__name__"));
  if (name == "MeshFilter") return go.AddComponent<engine::MeshFilter>();
  if (name == "MeshRenderer") return go.AddComponent<engine::MeshRenderer>();
  if (name == "LineRenderer") return go.AddComponent<engine::LineRenderer>();
  if (name == "WorldText") return go.AddComponent<engine::WorldText>();
  if (name == "Camera") return go.AddComponent<engine::Camera>();
  // The built-in names above are tested first, so a function registered under one of them, such as
  // "Camera", is never reached.
  auto kind = ComponentKinds().find(name);
  if (kind != ComponentKinds().end()) return kind->second(go);
  // Bound base classes such as Renderer and Component also end here unless a kind is registered
  // under their name. They can be searched for with GetComponent but not added.
  throw py::type_error("AddComponent: " + name + " is not a component kind scripts can add");
}

// Returns the first live match in the order of Components(). The test is isinstance, so a base
// class finds its derived kinds: on an object holding a MeshFilter and then a MeshRenderer, asking
// for Renderer gives the MeshRenderer. AddByType, by contrast, compares exact names.
py::object GetByType(const engine::GameObject& go, py::object cls) {
  if (go.IsBeingDestroyed()) return py::none();
  for (const auto& c : go.Components()) {
    // Skipping destroyed entries keeps one from hiding a live component of the same class further
    // along the list.
    if (c->IsDestroyed()) continue;
    // The search tests the Python wrapper, not the native pointer. For a polymorphic base pybind11
    // picks the wrapper class from the object's real type, so a component class has to be bound
    // with its proper base to be found by its own class.
    py::object wrapped = py::cast(c);
    if (PyObject_IsInstance(wrapped.ptr(), cls.ptr()) == 1) return wrapped;
  }
  return py::none();
}

// A transform lives inside its object: the wrapper keeps the object alive, so a script that
// holds only the transform never reads a freed one. None when there is none or its object is
// destroyed.
py::object TransformObject(engine::Transform* t) {
  // A null transform is accepted, so callers can pass the result of Parent, GetChild or Find on
  // unchecked.
  engine::GameObject* go = t ? t->game_object() : nullptr;
  if (!engine::IsAlive(go)) return py::none();
  // Python refers to the transform in place and does not own it. The GameObject wrapper passed as
  // the parent is what pybind11 keeps alive alongside it, and that wrapper shares ownership of the
  // object. This requires the object to be held by a shared_ptr already, otherwise
  // shared_from_this throws.
  return py::cast(t, py::return_value_policy::reference_internal, py::cast(go->shared_from_this()));
}

// Serves both Destroy and DestroyImmediate, with the flag choosing between the engine's two calls.
// Components of every bound kind pass the second test through their base class. Anything else,
// including None and a Transform, is ignored without an error.
void DestroyAny(py::object obj, bool immediate) {
  if (py::isinstance<engine::GameObject>(obj)) {
    // The local shared_ptr keeps the object's memory valid until the engine call has returned,
    // even if the scene gives up its own reference during it.
    auto go = obj.cast<std::shared_ptr<engine::GameObject>>();
    immediate ? engine::DestroyImmediate(go) : engine::Destroy(go);
  } else if (py::isinstance<engine::Component>(obj)) {
    auto c = obj.cast<std::shared_ptr<engine::Component>>();
    immediate ? engine::DestroyImmediate(c) : engine::Destroy(c);
  }
}

// These types are plain values without shared ownership. Their comparisons go straight to the
// native operators, and unlike the scene objects they know no destroyed state.
void BindValueTypes(py::module_& m) {
  // Multiplication is bound for a number on the right: Vector2(1, 3) * 2 gives (2, 6).
  py::class_<glm::vec2>(m, "Vector2")
      .def(py::init<>())
      .def(py::init<float, float>(), py::arg("x"), py::arg("y"))
      .def_readwrite("x", &glm::vec2::x)
      .def_readwrite("y", &glm::vec2::y)
      .def_property_readonly("magnitude", [](const glm::vec2& v) { return glm::length(v); })
      .def("__add__", [](const glm::vec2& a, const glm::vec2& b) { return a + b; })
      .def("__sub__", [](const glm::vec2& a, const glm::vec2& b) { return a - b; })
      .def("__mul__", [](const glm::vec2& a, float k) { return a * k; })
      .def("__eq__", [](const glm::vec2& a, const glm::vec2& b) { return a == b; })
      .def("__ne__", [](const glm::vec2& a, const glm::vec2& b) { return a != b; })
      .def("__repr__", [](const glm::vec2& v) { return Repr({v.x, v.y}); });
  // Scripts pass and see the parts as x, y, z, w, while the glm constructor used here takes w
  // first. Quaternion(0, 0, 0, 1) therefore equals the identity, written here as glm::quat(1, 0,
  // 0, 0). Of the two __mul__ overloads, pybind11 takes the one whose argument fits: a quaternion
  // combines two rotations, a vector is rotated.
  py::class_<glm::quat>(m, "Quaternion")
      .def(py::init([] { return glm::quat(1, 0, 0, 0); }))
      .def(py::init([](float x, float y, float z, float w) { return glm::quat(w, x, y, z); }),
           py::arg("x"), py::arg("y"), py::arg("z"), py::arg("w"))
      .def_static("Euler", [](float x, float y, float z) { return engine::Euler(x, y, z); })
      .def_property_readonly_static("identity", [](py::object) { return glm::quat(1, 0, 0, 0); })
      .def_property_readonly("eulerAngles", [](const glm::quat& q) { return engine::EulerAngles(q); })
      .def_readwrite("x", &glm::quat::x)
      .def_readwrite("y", &glm::quat::y)
      .def_readwrite("z", &glm::quat::z)
      .def_readwrite("w", &glm::quat::w)
      .def("__mul__", [](const glm::quat& a, const glm::quat& b) { return a * b; })
      .def("__mul__", [](const glm::quat& a, const glm::vec3& v) { return a * v; })
      .def("__eq__", [](const glm::quat& a, const glm::quat& b) { return a == b; })
      .def("__ne__", [](const glm::quat& a, const glm::quat& b) { return a != b; })
      .def("__repr__", [](const glm::quat& q) { return Repr({q.x, q.y, q.z, q.w}); });
  // Without arguments the color is opaque white, and alpha may be left out: Color(1, 0, 0) is (1,
  // 0, 0, 1). The channels are not clamped here.
  py::class_<engine::Color>(m, "Color")
      .def(py::init([] { return engine::Color(1, 1, 1, 1); }))
      .def(py::init([](float r, float g, float b, float a) { return engine::Color(r, g, b, a); }),
           py::arg("r"), py::arg("g"), py::arg("b"), py::arg("a") = 1.0f)
      .def_readwrite("r", &engine::Color::r)
      .def_readwrite("g", &engine::Color::g)
      .def_readwrite("b", &engine::Color::b)
      .def_readwrite("a", &engine::Color::a)
      .def("__eq__", [](const engine::Color& a, const engine::Color& b) { return a == b; })
      .def("__ne__", [](const engine::Color& a, const engine::Color& b) { return a != b; })
      .def("__repr__", [](const engine::Color& c) { return Repr({c.r, c.g, c.b, c.a}); });
}

// Transform and GameObject refer to each other. Links that lead to a transform go through
// TransformObject, and links that lead to an object hand out a shared_ptr, so what the script
// holds keeps the memory behind it valid.
void BindSceneObjects(py::module_& m) {
  using engine::GameObject;
  using engine::Transform;
  // No holder type is named, since a transform belongs to its GameObject and is not created by
  // scripts. The getters return copies: after q = t.rotation, changing q.x leaves the transform
  // alone until q is assigned back. SetParent takes a pointer, so None arrives as a null parent,
  // and worldPositionStays is true unless the script says otherwise.
  Class<Transform>(m, "Transform")
      .Property("position", [](const Transform& t) { return t.Position(); },
                [](Transform& t, const glm::vec3& v) { t.SetPosition(v); })
      .Property("localPosition", [](const Transform& t) { return t.LocalPosition(); },
                [](Transform& t, const glm::vec3& v) { t.SetLocalPosition(v); })
      .Property("localScale", [](const Transform& t) { return t.LocalScale(); },
                [](Transform& t, const glm::vec3& v) { t.SetLocalScale(v); })
      .Property("rotation", [](const Transform& t) { return t.Rotation(); },
                [](Transform& t, const glm::quat& q) { t.SetRotation(q); })
      .Property("localRotation", [](const Transform& t) { return t.LocalRotation(); },
                [](Transform& t, const glm::quat& q) { t.SetLocalRotation(q); })
      .Property("eulerAngles", [](const Transform& t) { return t.EulerAngles(); },
                [](Transform& t, const glm::vec3& v) { t.SetEulerAngles(v); })
      .Property("localEulerAngles", [](const Transform& t) { return t.LocalEulerAngles(); },
                [](Transform& t, const glm::vec3& v) { t.SetLocalEulerAngles(v); })
      .Property("childCount", [](const Transform& t) { return t.ChildCount(); })
      .Method("LookAt", [](Transform& t, const glm::vec3& target) { t.LookAt(target); })
      .Method("SetParent",
              [](Transform& t, Transform* parent, bool stays) { return t.SetParent(parent, stays); },
              py::arg("parent"), py::arg("worldPositionStays") = true)
      .def_property_readonly("parent", [](const Transform& t) { return TransformObject(t.Parent()); })
      .def("GetChild", [](const Transform& t, int i) { return TransformObject(t.GetChild(i)); })
      .def("Find", [](const Transform& t, const std::string& path) { return TransformObject(t.Find(path)); })
      .def_property_readonly("gameObject", [](const Transform& t) -> std::shared_ptr<GameObject> {
        // The raw back pointer is turned into a shared_ptr before it leaves, so the wrapper shares
        // ownership. A missing or destroyed object becomes null and so None.
        GameObject* go = t.game_object();
        return go && !go->IsDestroyed() ? go->shared_from_this() : nullptr;
      });
  // The shared_ptr holder means a wrapper held by a script keeps the memory after Destroy, but not
  // the object's life. This is what lets the truth and None comparisons below still be asked of a
  // destroyed object.
  auto cls = Class<GameObject, std::shared_ptr<GameObject>>(m, "GameObject");
  // Without a name the object takes the engine's default one, as native callers get.
  cls.StaticMethod("Create",
                   [](const std::optional<std::string>& name) {
                     // Only None selects the default name. An empty string is a name of its own
                     // and is passed on as such.
                     return name ? GameObject::Create(*name) : GameObject::Create();
                   },
                   py::arg("name") = py::none())
      .StaticMethod("Find", [](const std::string& name) { return engine::Scene::Instance().Find(name); })
      .StaticMethod("Destroy", [](py::object obj) { DestroyAny(obj, false); })
      .StaticMethod("DestroyImmediate", [](py::object obj) { DestroyAny(obj, true); })
      .Property("name", [](const GameObject& g) { return g.Name(); },
                [](GameObject& g, const std::string& n) { g.SetName(n); })
      .Property("tag", [](const GameObject& g) { return g.Tag(); },
                [](GameObject& g, const std::string& t) { g.SetTag(t); })
      .Property("activeSelf", [](const GameObject& g) { return g.ActiveSelf(); })
      .Property("activeInHierarchy", [](const GameObject& g) { return g.ActiveInHierarchy(); })
      .Method("SetActive", [](GameObject& g, bool active) { g.SetActive(active); })
      .Method("AddComponent", &AddByType)
      .Method("GetComponent", &GetByType);
  // The transform is part of the object, so the wrapper points into it and keeps the GameObject
  // wrapper alive for as long as the script holds the transform.
  cls.def_property_readonly("transform", [](GameObject& g) -> Transform& { return g.transform(); },
                            py::return_value_policy::reference_internal);
  AliveAsTruth<decltype(cls), GameObject>(cls);
}

// The order of registration matters: pybind11 refuses a class whose base it does not know yet.
// Component therefore comes before Camera, MeshFilter and Renderer, and Renderer before its three
// derived kinds. The derived classes use shared_ptr holders as their bases do, because pybind11
// does not allow shared and default holders to be mixed within one hierarchy.
void BindRenderModel(py::module_& m) {
  using namespace engine;
  auto component = Class<Component, std::shared_ptr<Component>>(m, "Component");
  component
      .Property("enabled", [](const Component& c) { return c.Enabled(); },
                [](Component& c, bool e) { c.SetEnabled(e); })
      .Property("gameObject", [](const Component& c) -> std::shared_ptr<GameObject> {
        GameObject* go = c.game_object();
        return go && !go->IsDestroyed() ? go->shared_from_this() : nullptr;
      });
  // An absent object is passed on as a null transform, so TransformObject alone decides when the
  // answer is None.
  component.def_property_readonly("transform", [](const Component& c) {
    GameObject* go = c.game_object();
    return TransformObject(go ? &go->transform() : nullptr);
  });
  // Defined once on the base: Camera, MeshFilter and the renderers inherit truth, equality and
  // hash through their Python base class.
  AliveAsTruth<decltype(component), Component>(component);

  // pybind11 throws when one C++ type is registered twice, so this step is left out if Camera is
  // already bound. The main property goes through Alive, so it reads None when there is no main
  // camera or it has been destroyed.
  if (!IsBound<Camera>()) {
    Class<Camera, Component, std::shared_ptr<Camera>>(m, "Camera")
        .Field("fieldOfView", &Camera::field_of_view)
        .Field("nearClipPlane", &Camera::near_clip_plane)
        .Field("farClipPlane", &Camera::far_clip_plane)
        .Method("Enabled", [](const Camera& c) { return c.Enabled(); })
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .StaticProperty("main", +[]() { return Alive(Camera::Main()); });
  }

  // No constructor is bound. Scripts obtain a texture from LoadFile or LoadResource, and the
  // properties here have no setters.
  Class<Texture, std::shared_ptr<Texture>>(m, "Texture")
      .StaticMethod("LoadFile", [](const std::string& path) { return Texture::LoadFile(path); })
      .StaticMethod("LoadResource", [](const std::string& name) { return Texture::LoadResource(name); })
      .Property("width", [](const Texture& t) { return t.Width(); })
      .Property("height", [](const Texture& t) { return t.Height(); })
      .Property("name", [](const Texture& t) { return t.Name(); })
      .Property("isPlaceholder", [](const Texture& t) { return t.IsPlaceholder(); });

  auto material = Class<Material, std::shared_ptr<Material>>(m, "Material");
  // The factory returns a shared_ptr, the same holder the class is bound with, so native code can
  // go on sharing the material after the script drops it. Material() without an argument takes the
  // shader name given as the default.
  material.def(py::init([](const std::string& shader) { return std::make_shared<Material>(shader); }),
               py::arg("shader") = "Unlit/Texture");
  material.Field("shaderName", &Material::shader_name)
      .Field("mainTexture", &Material::main_texture)
      .Field("color", &Material::color)
      .Field("cullBackFaces", &Material::cull_back_faces);

  // Array getters return copies, so m.triangles[0] = 2 only changes a temporary list. Read the
  // list, change it and assign it back. Set vertices before triangles, because the indices are
  // checked against the vertices present: with three vertices [0, 1, 2] fits, while [0, 1, 3] does
  // not. The setters take their own vector and move it in, so later changes to the script's list
  // do not reach the mesh.
  auto mesh = Class<Mesh, std::shared_ptr<Mesh>>(m, "Mesh");
  mesh.def(py::init([](const std::string& name) { return std::make_shared<Mesh>(name); }), py::arg("name") = "");
  mesh
      .Property("name", [](const Mesh& x) { return x.Name(); }, [](Mesh& x, const std::string& n) { x.SetName(n); })
      .Property("vertices", [](const Mesh& x) { return x.Vertices(); },
                [](Mesh& x, std::vector<glm::vec3> v) { x.SetVertices(std::move(v)); })
      .Property("normals", [](const Mesh& x) { return x.Normals(); },
                [](Mesh& x, std::vector<glm::vec3> v) { x.SetNormals(std::move(v)); })
      .Property("uv", [](const Mesh& x) { return x.Uv(); },
                [](Mesh& x, std::vector<glm::vec2> v) { x.SetUv(std::move(v)); })
      .Property("colors", [](const Mesh& x) { return x.Colors(); },
                [](Mesh& x, std::vector<engine::Color> v) { x.SetColors(std::move(v)); })
      .Property("triangles", [](const Mesh& x) { return x.Triangles(); },
                [](Mesh& x, std::vector<int> v) { x.SetTriangles(std::move(v)); })
      .Property("vertexCount", [](const Mesh& x) { return x.VertexCount(); });

  // The two properties use separate accessor pairs and are not interchangeable. The getter of mesh
  // takes the filter as non-const, so reading it may change the filter, while reading sharedMesh
  // goes through a const one.
  Class<MeshFilter, Component, std::shared_ptr<MeshFilter>>(m, "MeshFilter")
      .Property("mesh", [](MeshFilter& f) { return f.GetMesh(); },
                [](MeshFilter& f, std::shared_ptr<Mesh> mesh) { f.SetMesh(std::move(mesh)); })
      .Property("sharedMesh", [](const MeshFilter& f) { return f.SharedMesh(); },
                [](MeshFilter& f, std::shared_ptr<Mesh> mesh) { f.SetSharedMesh(std::move(mesh)); });

  // The layer can be set in two ways: sortingLayerID binds the stored member itself, while
  // sortingLayerName goes through the renderer's accessors.
  Class<Renderer, Component, std::shared_ptr<Renderer>>(m, "Renderer")
      .Field("sortingLayerID", &Renderer::sorting_layer_id)
      .Field("sortingOrder", &Renderer::sorting_order)
      .Property("sortingLayerName", [](const Renderer& r) { return r.SortingLayerName(); },
                [](Renderer& r, const std::string& n) { r.SetSortingLayerName(n); })
      .Field("material", &Renderer::material);
  // Adds no members but has to be bound: AddByType compares this very name, and GetByType needs
  // the class to tell mesh renderers from others. Renaming a component here without changing
  // AddByType would make AddComponent raise a type error.
  Class<MeshRenderer, Renderer, std::shared_ptr<MeshRenderer>>(m, "MeshRenderer");
  // positionCount has no setter, and the points themselves go through SetPosition and GetPosition.
  Class<LineRenderer, Renderer, std::shared_ptr<LineRenderer>>(m, "LineRenderer")
      .Method("SetPosition", &LineRenderer::SetPosition)
      .Method("GetPosition", &LineRenderer::GetPosition)
      .Property("positionCount", [](const LineRenderer& l) { return l.PositionCount(); })
      .Field("startWidth", &LineRenderer::start_width)
      .Field("endWidth", &LineRenderer::end_width)
      .Field("startColor", &LineRenderer::start_color)
      .Field("endColor", &LineRenderer::end_color)
      .Field("useWorldSpace", &LineRenderer::use_world_space);
  // Scripts see the anchor as a plain integer. It is clamped before the cast, so the enum is not
  // given a value outside 0 to 8 from here: 12 becomes 8 and -1 becomes 0.
  Class<WorldText, Renderer, std::shared_ptr<WorldText>>(m, "WorldText")
      .Field("text", &WorldText::text)
      .Field("fontSize", &WorldText::font_size)
      .Field("characterSize", &WorldText::character_size)
      .Field("color", &WorldText::color)
      .Property("anchor", [](const WorldText& t) { return static_cast<int>(t.anchor); },
                [](WorldText& t, int a) { t.anchor = static_cast<TextAnchor>(std::clamp(a, 0, 8)); });

  Class<SortingLayer>(m, "SortingLayer")
      .StaticMethod("NameToID", &SortingLayer::NameToID)
      .StaticMethod("IDToName", &SortingLayer::IDToName)
      .StaticMethod("GetLayerValueFromID", &SortingLayer::GetLayerValueFromID);

  Class<ScreenRenderer>(m, "ScreenRenderer")
      .Instance()
      .Method("RequestSnapshot", &ScreenRenderer::RequestSnapshot);
}

}  // namespace

// The name has to equal the __name__ of the bound Python class, since that is what AddByType looks
// up. Registering a name again replaces the earlier function. The function is called only for
// objects that are not being destroyed, and a null result reaches the script as None.
void AddComponentKind(const std::string& class_name, AddComponentFunction add) {
  ComponentKinds()[class_name] = std::move(add);
}

// All three steps have to run before a script uses any of these classes. GetComponent is bound
// before Component itself, which works because pybind11 looks up argument and result types when a
// call is made; only base classes must be registered beforehand.
void BindEngine(py::module_& m) {
  BindValueTypes(m);
  BindSceneObjects(m);
  BindRenderModel(m);
}

}  // namespace script
