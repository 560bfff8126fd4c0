/*
 * Walks the live scene and turns it into one JSON tree. DumpScene starts from the objects without
 * a parent, DescribeObject recurses through their children, and DescribeComponent fills in each
 * component, asking the registered describers about kinds it does not know. Numbers are rounded in
 * one pass over the finished tree, so the describing code can store raw values.
 */
#include "platform/render/SceneDump.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Scene.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Renderer.h"
#include "platform/render/SortingLayer.h"

namespace engine {
namespace {

// Allocated once and never freed, so the list exists whenever a describer is added, even during
// static initialisation, and no destructor runs at exit.
std::vector<ComponentDescriber>& Describers() {
  static std::vector<ComponentDescriber>* list = new std::vector<ComponentDescriber>();
  return *list;
}

double Round(double v) {
  // Four decimals: 0.30000001192 (0.3 held as a float) becomes 0.3, and -0.00001 first becomes -0,
  // which the next line turns into 0.
  double r = std::round(v * 10000.0) / 10000.0;
  return r == 0 ? 0.0 : r;  // no "-0"
}

// Rounds every number in place: dumps compare across compilers and platforms.
void RoundNumbers(nlohmann::json& j) {
  // Integers such as ids and counts are left alone. Only floating-point values are rewritten.
  if (j.is_number_float()) {
    j = Round(j.get<double>());
  } else if (j.is_array() || j.is_object()) {
    for (auto& v : j) RoundNumbers(v);
  }
}

nlohmann::json Vec(const Vector3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }

std::string TypeNameOf(const Component& c) {
  const char* mangled = typeid(c).name();
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below; when demangling fails the
  // pointer is null, the raw name is used and free does nothing.
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  // "engine::Camera" reads as "Camera"; other namespaces stay.
  if (name.rfind("engine::", 0) == 0) name = name.substr(8);
  return name;
}

nlohmann::json DescribeComponent(const Component& c) {
  nlohmann::json j;
  // A first answer from the C++ type. The kinds handled below overwrite it, and a describer may do
  // so too.
  j["type"] = TypeNameOf(c);
  j["enabled"] = c.Enabled();
  // The test is on the base class, so every kind of renderer lands here and adds its own fields
  // through DumpFields at the end.
  if (auto* r = dynamic_cast<const Renderer*>(&c)) {
    j["type"] = r->TypeName();
    j["sorting_layer"] = r->SortingLayerName();
    j["sorting_layer_id"] = r->sorting_layer_id;
    j["sorting_order"] = r->sorting_order;
    // This is the renderer's own material, not the effective one: null in the dump means that the
    // kind's default is drawn.
    if (r->material) {
      const Material& m = *r->material;
      j["material"] = {{"shader", m.shader_name},
                       {"texture", m.main_texture ? m.main_texture->Name() : std::string()},
                       {"color", {m.color.r, m.color.g, m.color.b, m.color.a}},
                       {"cull_back_faces", m.cull_back_faces}};
    } else {
      j["material"] = nullptr;
    }
    r->DumpFields(j);
  } else if (auto* f = dynamic_cast<const MeshFilter*>(&c)) {
    j["type"] = "MeshFilter";
    if (const auto& mesh = f->SharedMesh()) {
      j["mesh"] = {{"name", mesh->Name()},
                   {"vertices", mesh->VertexCount()},
                   {"triangles", mesh->Triangles().size() / 3},
                   {"uv", mesh->Uv().size()},
                   {"colors", mesh->Colors().size()}};
    } else {
      j["mesh"] = nullptr;
    }
  } else if (auto* cam = dynamic_cast<const Camera*>(&c)) {
    j["type"] = "Camera";
    j["field_of_view"] = cam->field_of_view;
    j["near_clip_plane"] = cam->near_clip_plane;
    j["far_clip_plane"] = cam->far_clip_plane;
  } else {
    // Reached only by components that are no renderer, mesh filter or camera, so a describer
    // cannot replace the fields of those. One that answers false should leave the JSON untouched,
    // since the next one gets the same object.
    for (const ComponentDescriber& d : Describers()) {
      if (d(c, j)) break;
    }
  }
  return j;
}

// An inactive object is still described, with its two flags telling whether it is switched off
// itself or through a parent. Anything being destroyed is left out, and a child left out takes its
// whole subtree with it.
nlohmann::json DescribeObject(const GameObject& go) {
  nlohmann::json j;
  j["name"] = go.Name();
  j["tag"] = go.Tag();
  j["active_self"] = go.ActiveSelf();
  j["active"] = go.ActiveInHierarchy();
  const Transform& t = go.transform();
  j["transform"] = {{"local_position", Vec(t.LocalPosition())},
                    {"local_euler_angles", Vec(t.LocalEulerAngles())},
                    {"local_scale", Vec(t.LocalScale())},
                    {"position", Vec(t.Position())}};
  nlohmann::json components = nlohmann::json::array();
  for (const auto& c : go.Components()) {
    if (!c->IsDestroyed()) components.push_back(DescribeComponent(*c));
  }
  j["components"] = components;
  nlohmann::json children = nlohmann::json::array();
  for (const auto& child : t.Children()) {
    if (!child->IsBeingDestroyed()) children.push_back(DescribeObject(*child));
  }
  j["children"] = children;
  return j;
}

}  // namespace

void AddComponentDescriber(ComponentDescriber describer) { Describers().push_back(std::move(describer)); }

nlohmann::json DumpScene(const Scene& scene) {
  nlohmann::json objects = nlohmann::json::array();
  for (const auto& go : scene.Objects()) {
    // Objects with a parent are skipped here because DescribeObject reaches them through that
    // parent; without this they would appear twice.
    if (go->IsBeingDestroyed() || go->transform().Parent()) continue;
    objects.push_back(DescribeObject(*go));
  }
  nlohmann::json layers = nlohmann::json::array();
  for (const SortingLayer& l : SortingLayer::Layers())
    layers.push_back({{"id", l.id}, {"name", l.name}, {"value", l.value}});
  nlohmann::json j = {{"scene", scene.ActiveSceneName()}, {"sorting_layers", layers}, {"objects", objects}};
  RoundNumbers(j);
  return j;
}

nlohmann::json DumpScene() { return DumpScene(Scene::Instance()); }

bool WriteSceneDump(const std::string& path) {
  std::string text = DumpScene().dump(2) + "\n";
  // The process id keeps two processes that dump to the same path from writing into one temporary
  // file. It lies beside the target, so the rename stays within one file system.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    // The inner block closes the file before it is renamed.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first brings a late write error, such as a full disk, into the stream state tested
    // next.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      Debug::LogError("[SceneDump] cannot write \"" + path + "\"");
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    Debug::LogError("[SceneDump] cannot write \"" + path + "\"");
    return false;
  }
  return true;
}

}  // namespace engine
