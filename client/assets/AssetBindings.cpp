// Bindings of subsystem 5: the template manager, the load requests, the scene manager,
// audio, video and the build constants, with the engine types they hand to the scripts.
//
// Objects a template manager gives: a template reads as its root GameObject (the template
// object, to be copied with GameObject.Instantiate), any other asset as its own type
// (TextAsset, DataAsset with its fields by name, AudioClip, ...). A destroyed asset or
// object reads as None.
//
// GCVideo is a component, not a service: a script reaches the one on the scene object
// "VideoPlayer" with gcclient.GCVideo.Find(), which looks the object up each time (the
// object may not exist yet, or may have been replaced) and gives its component, or None when
// there is no such active object or it carries no GCVideo. The script object keeps the
// component alive but not the scene object; calls on a component whose object was destroyed
// do nothing.
//
// The callbacks are the component's fields: a callable assigned to play_start_callback or
// play_end_callback replaces the whole list, is called at most once and is released by the
// component right after (or by UnloadVideo without being called).
//
// The playback component and the camera that PlayVideo, video_player and video_camera give
// are bound with a few read-only queries, for scripts that show progress or check state.
#include <pybind11/pybind11.h>

#include <pybind11/stl.h>

#include "client/assets/AsyncLoadABRequest.h"
#include "client/assets/AsyncLoadAudioRequest.h"
#include "client/assets/AsyncLoadPrefabRequest.h"
#include "client/assets/GCAudio.h"
#include "client/assets/GCAuto.h"
#include "client/assets/GCAutoDestruct.h"
#include "client/assets/GCSpineWrapper.h"
#include "client/assets/GCSprite.h"
#include "client/assets/GCPrefab.h"
#include "client/assets/GCSceneMgr.h"
#include "client/assets/GCVideo.h"
#include "client/assets/SceneObjectBindings.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/TextureAsset.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/video/VideoPlayback.h"

namespace py = pybind11;

namespace script {
namespace {

// True once some subsystem has bound T. pybind11 throws when a type is registered a second time,
// so types that are shared between subsystems are tested with this before they are bound.
template <class T>
bool Registered() {
  return py::detail::get_type_info(typeid(T)) != nullptr;
}

// Scripts attach the small components to objects they hold: T.AddTo(game_object).
template <class T>
std::shared_ptr<T> AddTo(const std::shared_ptr<engine::GameObject>& g) {
  // A null or destroyed object gives None to the script instead of an exception, so callers have
  // to check the result before using the component.
  if (!engine::IsAlive(g)) return nullptr;
  return g->AddComponent<T>();
}

py::object ValueToPy(const engine::Value& v);

// Builds a Python value from a field. The result is a snapshot: a List becomes a new Python list,
// and changing that list does not change the asset until it is written back with SetField.
// Vector2, Vector4 and Color come out as plain tuples, while Vector3 keeps its bound type.
// Dereferencing Get is valid because each case asks for the type that Type() has just reported.
py::object ValueToPy(const engine::Value& v) {
  switch (v.Type()) {
    case engine::FieldType::None: return py::none();
    case engine::FieldType::Bool: return py::cast(*v.Get<bool>());
    case engine::FieldType::Int: return py::cast(*v.Get<int64_t>());
    case engine::FieldType::Float: return py::cast(*v.Get<double>());
    case engine::FieldType::String: return py::cast(*v.Get<std::string>());
    case engine::FieldType::Vector2: { auto x = *v.Get<engine::Vector2>(); return py::make_tuple(x.x, x.y); }
    case engine::FieldType::Vector3: return py::cast(*v.Get<engine::Vector3>());
    case engine::FieldType::Vector4: { auto x = *v.Get<engine::Vector4>(); return py::make_tuple(x.x, x.y, x.z, x.w); }
    case engine::FieldType::Color: { auto c = *v.Get<engine::Color>(); return py::make_tuple(c.r, c.g, c.b, c.a); }
    case engine::FieldType::List: {
      py::list out;
      for (const auto& item : *v.Get<engine::Value::List>()) out.append(ValueToPy(item));
      // The function returns py::object, so the list is moved into it and its reference handed
      // over rather than counted again.
      return std::move(out);
    }
    // The field refers to its object weakly; lock gives null when the object is gone, and the
    // script then reads None.
    case engine::FieldType::ObjectRef: return script::LiveObject(v.Get<engine::ObjectRef>()->object.lock());
    // Only the name of a referenced asset is handed out, not the asset, so reading the field does
    // not load anything.
    case engine::FieldType::AssetRef: return py::cast(v.Get<engine::AssetRef>()->name);
  }
  return py::none();
}

// Chooses the Value kind from the Python type, not from the field it is meant for. The round trip
// is therefore not symmetric: a Vector2 read as (1.0, 2.0) comes back as a List of two floats. The
// order of the tests matters, as noted below for bool.
engine::Value PyToValue(py::handle h) {
  if (h.is_none()) return engine::Value();
  // Must come before the integer test: Python's bool is a subclass of int, so True would otherwise
  // be stored as the integer 1.
  if (PyBool_Check(h.ptr())) return engine::Value(h.cast<bool>());
  // Python 2 has two integer types and both end up as int64_t. A long outside that range makes the
  // cast throw, so it is not cut down silently.
  if (PyInt_Check(h.ptr()) || PyLong_Check(h.ptr())) return engine::Value(h.cast<int64_t>());
  if (PyFloat_Check(h.ptr())) return engine::Value(h.cast<double>());
  // Byte strings and unicode strings are both accepted; pybind11 encodes unicode as UTF-8.
  if (PyString_Check(h.ptr()) || PyUnicode_Check(h.ptr())) return engine::Value(h.cast<std::string>());
  if (py::isinstance<glm::vec3>(h)) return engine::Value(h.cast<glm::vec3>());
  if (py::isinstance<engine::GameObject>(h)) {
    engine::ObjectRef r;
    // Stored as a weak reference, so a data asset that names an object does not keep it alive.
    r.object = h.cast<std::shared_ptr<engine::GameObject>>();
    return engine::Value(r);
  }
  if (PyList_Check(h.ptr()) || PyTuple_Check(h.ptr())) {
    engine::Value::List list;
    // Elements are converted by the same rules, so lists may nest and mix kinds: [1, (2.0, None)]
    // becomes a List holding an Int and a List of a Float and an empty Value. One unsupported
    // element makes the whole conversion fail.
    for (auto item : h) list.push_back(PyToValue(item));
    return engine::Value(std::move(list));
  }
  // Reaches Python as a TypeError. Dictionaries and other assets end here, too.
  throw py::type_error("a field takes None, bool, int, float, str, Vector3, GameObject or a list");
}

// What scripts see for an object the template manager holds.
py::object AssetToPy(const std::shared_ptr<engine::Asset>& a) {
  // Missing and destroyed assets look the same to a script: both are None.
  if (!a || a->IsDestroyed()) return py::none();
  if (auto t = std::dynamic_pointer_cast<engine::TemplateAsset>(a)) return script::LiveObject(t->root);
  // Asset is polymorphic, so pybind11 looks up the run-time type and the script receives a
  // TextAsset or AudioClip rather than a bare Asset. A derived type that has not been bound falls
  // back to Asset.
  return py::cast(a);
}

// The reverse of AssetToPy. A GameObject is wrapped in a new TemplateAsset with that object as
// root, so AssetToPy later gives the same object back. Each call makes its own wrapper: passing
// one object twice yields two assets that share a root.
std::shared_ptr<engine::Asset> PyToAsset(py::handle h) {
  if (h.is_none()) return nullptr;
  if (py::isinstance<engine::GameObject>(h)) {
    auto t = std::make_shared<engine::TemplateAsset>();
    t->root = h.cast<std::shared_ptr<engine::GameObject>>();
    t->SetName(t->root ? t->root->Name() : "");
    return t;
  }
  // Anything that is neither None, a GameObject nor a bound asset makes this cast throw, so a
  // wrong argument is reported at the call.
  return h.cast<std::shared_ptr<engine::Asset>>();
}

// The script's own value in a request's context field.
py::object ContextOf(const bridge::ScriptObject& o) {
  return o ? py::reinterpret_borrow<py::object>(o.get()) : py::none();
}
void SetContext(bridge::ScriptObject& o, py::handle v) {
  // None is stored as an empty ScriptObject, so a context set to None and one never set read the
  // same in ContextOf.
  o = v.is_none() ? bridge::ScriptObject() : bridge::ScriptObject::Borrow(v.ptr());
}

// Binds the asset classes base first. pybind11 refuses a class whose base is not registered yet,
// so Asset has to precede the types derived from it, and DataAsset has to precede Record.
void BindAssetTypes(py::module_& m) {
  py::enum_<engine::AssetKind>(m, "AssetKind")
      .value("Template", engine::AssetKind::Template)
      .value("DataAsset", engine::AssetKind::DataAsset)
      .value("Text", engine::AssetKind::Text)
      .value("AudioClip", engine::AssetKind::AudioClip)
      .value("Texture", engine::AssetKind::Texture)
      .value("Skeleton", engine::AssetKind::Skeleton)
      .value("UIPackage", engine::AssetKind::UIPackage)
      .value("Scene", engine::AssetKind::Scene);

  // Truth and comparison follow the asset's life, not just the wrapper: a destroyed asset is false
  // and equals None, although the script still holds a reference. Between assets, equality is
  // identity of the native object, and the hash is its address, so equal assets also hash alike.
  // __nonzero__ is the Python 2 name of the truth test.
  py::class_<engine::Asset, std::shared_ptr<engine::Asset>>(m, "Asset")
      .def_property_readonly("name", [](const engine::Asset& a) { return a.Name(); })
      .def_property_readonly("kind", &engine::Asset::Kind)
      .def("__nonzero__", [](const engine::Asset& a) { return !a.IsDestroyed(); })
      .def("__eq__", [](const engine::Asset& a, py::handle o) {
        if (o.is_none()) return a.IsDestroyed();
        // The type test comes first, so comparing with an unrelated Python object gives False
        // rather than a failing cast.
        return py::isinstance<engine::Asset>(o) && o.cast<const engine::Asset*>() == &a;
      })
      .def("__ne__", [](const engine::Asset& a, py::handle o) {
        if (o.is_none()) return !a.IsDestroyed();
        // Python 2 does not derive != from ==, so this is written out as the exact opposite of
        // __eq__; the two must be changed together.
        return !(py::isinstance<engine::Asset>(o) && o.cast<const engine::Asset*>() == &a);
      })
      .def("__hash__", [](const engine::Asset& a) { return reinterpret_cast<intptr_t>(&a); });
  py::class_<engine::TextAsset, engine::Asset, std::shared_ptr<engine::TextAsset>>(m, "TextAsset")
      .def_property_readonly("text", &engine::TextAsset::Text)
      .def_property_readonly("bytes", [](const engine::TextAsset& t) {
        // Built with an explicit length, so zero bytes inside the data are kept. The result is a
        // copy that stays valid after the asset is gone.
        return py::bytes(reinterpret_cast<const char*>(t.bytes.data()), t.bytes.size());
      });
  py::class_<engine::RawAsset, engine::Asset, std::shared_ptr<engine::RawAsset>>(m, "RawAsset")
      .def_property_readonly("bytes", [](const engine::RawAsset& t) {
        return py::bytes(reinterpret_cast<const char*>(t.bytes.data()), t.bytes.size());
      });
  py::class_<engine::TextureAsset, engine::Asset, std::shared_ptr<engine::TextureAsset>>(m, "TextureAsset")
      .def_property_readonly("texture", [](const engine::TextureAsset& t) { return t.texture; });
  // Fields are reached by name through the TypeRegistry, so a data class needs no binding of its
  // own for scripts to read and write it. Values pass through ValueToPy and PyToValue, and their
  // rules on tuples and weak references apply here.
  py::class_<engine::DataAsset, engine::Asset, std::shared_ptr<engine::DataAsset>>(m, "DataAsset")
      .def_property_readonly("data_kind", [](const engine::DataAsset& d) { return engine::TypeRegistry::Instance().KindName(d); })
      .def("GetField", [](const engine::DataAsset& d, const std::string& f) {
        return ValueToPy(engine::TypeRegistry::Instance().GetField(d, f));
      })
      .def("SetField", [](engine::DataAsset& d, const std::string& f, py::handle v) {
        return engine::TypeRegistry::Instance().SetField(d, f, PyToValue(v));
      })
      .def("Fields", [](const engine::DataAsset& d) {
        // Gives the names only; a script that wants the values calls GetField for each one.
        py::list names;
        for (const auto& f : engine::TypeRegistry::Instance().AllFields(d)) names.append(f.first);
        return names;
      })
      .def("Clone", [](const engine::DataAsset& d) { return engine::TypeRegistry::Instance().CloneData(d); });
  // Records of kinds with no native type: the same interface, found by their own type.
  py::class_<engine::Record, engine::DataAsset, std::shared_ptr<engine::Record>>(m, "Record");
  py::class_<engine::AudioClip, engine::Asset, std::shared_ptr<engine::AudioClip>>(m, "AudioClip")
      .def_property_readonly("length", &engine::AudioClip::Length)
      .def_property_readonly("frequency", &engine::AudioClip::SourceRate)
      .def_property_readonly("channels", &engine::AudioClip::SourceChannels);

  // The truth value turns false after Unload, while path and the other members stay callable on
  // the wrapper, so scripts holding a bundle should test it before loading from it.
  py::class_<engine::AssetBundle, std::shared_ptr<engine::AssetBundle>>(m, "AssetBundle")
      .def_property_readonly("path", &engine::AssetBundle::Path)
      .def("Contains", &engine::AssetBundle::Contains)
      .def("GetAllAssetNames", &engine::AssetBundle::GetAllAssetNames)
      .def("GetAllScenePaths", &engine::AssetBundle::GetAllScenePaths)
      .def("LoadAsset", [](engine::AssetBundle& b, const std::string& n) {
        // The conversion runs inside the Guarded call as well, so a failure in loading and one in
        // AssetToPy take the same route.
        return Guarded<py::object>([&] { return AssetToPy(b.LoadAsset(n)); });
      })
      .def("LoadTextAsset", [](engine::AssetBundle& b, const std::string& n) {
        return Guarded<py::object>([&] { return AssetToPy(b.LoadTextAsset(n)); });
      })
      .def("Unload", &engine::AssetBundle::Unload)
      .def("__nonzero__", [](const engine::AssetBundle& b) { return !b.IsUnloaded(); });

  // Component first (bound with the scene types); AudioSource is one.
  py::class_<engine::AudioSource, engine::Component, std::shared_ptr<engine::AudioSource>>(m, "AudioSource")
      .def_readwrite("clip", &engine::AudioSource::clip)
      .def_readwrite("loop", &engine::AudioSource::loop)
      .def_readwrite("volume", &engine::AudioSource::volume)
      .def_property("time", &engine::AudioSource::Time, &engine::AudioSource::SetTime)
      .def_property_readonly("isPlaying", &engine::AudioSource::IsPlaying)
      .def("Play", &engine::AudioSource::Play)
      .def("Stop", &engine::AudioSource::Stop)
      .def("PlayOneShot", &engine::AudioSource::PlayOneShot, py::arg("clip"), py::arg("volumeScale") = 1.0f);
}

// Exposes the one GCPrefab instance and the two request types of its asynchronous loads. Members
// whose types convert directly are listed by pointer; those that carry an asset go through lambdas
// below, because a template has to appear to scripts as its root GameObject.
void BindPrefab(py::module_& m) {
  auto prefab = Class<GCPrefab>(m, "GCPrefab").Instance();
  prefab.Method("SetWRLDFolder", &GCPrefab::SetWRLDFolder)
      .Method("LoadAB", &GCPrefab::LoadAB)
      .Method("GetABFilePath", &GCPrefab::GetABFilePath)
      .Method("GetAssetNameInAB", &GCPrefab::GetAssetNameInAB)
      .Method("GetLoadedAB", &GCPrefab::GetLoadedAB)
      .Method("AddLoadedAB", &GCPrefab::AddLoadedAB)
      .Method("RemoveLoadedAB", &GCPrefab::RemoveLoadedAB)
      .Method("RemoveAllAB", &GCPrefab::RemoveAllAB)
      .Method("RemoveLoaderPrefab", &GCPrefab::RemoveLoaderPrefab)
      .Method("AsyncLoadPrefab", &GCPrefab::AsyncLoadPrefab)
      .Method("AsyncLoadAB", &GCPrefab::AsyncLoadAB)
      .Method("Stop", &GCPrefab::Stop)
      .Property("SyncLoadPrefabFlag", &GCPrefab::SyncLoadPrefabFlag, &GCPrefab::SetSyncLoadPrefabFlag)
      .Field("wrld_public_folder", &GCPrefab::wrld_public_folder)
      .Field("wrld_private_folder", &GCPrefab::wrld_private_folder);
  // Written as a plain def because the result needs AssetToPy, so it also reports the call to
  // CountScriptCall itself. Keep the class and method names there in step with the binding.
  prefab.def("LoadPrefab", [](GCPrefab& p, const std::string& path) {
    CountScriptCall("GCPrefab", "LoadPrefab");
    return Guarded<py::object>([&] { return AssetToPy(p.LoadPrefab(path)); });
  });
  prefab.def("AddLoadedPrefab", [](GCPrefab& p, const std::string& name, py::handle obj) {
    CountScriptCall("GCPrefab", "AddLoadedPrefab");
    // Scripts may register an object they built: PyToAsset wraps it as a template, and reading
    // that name from prefab_dict gives the object back.
    p.AddLoadedPrefab(name, PyToAsset(obj));
  });
  // Builds a new dict on each read, so adding to it or deleting from it does not affect the
  // manager; changes go through AddLoadedPrefab. An entry whose asset was destroyed keeps its key,
  // with None as the value. In a loop, read it once and keep the result.
  prefab.def_property_readonly("prefab_dict", [](const GCPrefab& p) {
    py::dict d;
    for (const auto& e : p.prefab_dict) d[py::cast(e.first)] = AssetToPy(e.second);
    return d;
  });
  // The lambda returns by value, so the member is copied and a script cannot replace entries in
  // the manager's own container.
  prefab.def_property_readonly("ab_dict", [](const GCPrefab& p) { return p.ab_dict; });
  prefab.def_property_readonly("async_load_ab_request", [](const GCPrefab& p) { return p.async_load_ab_request; });

  py::enum_<AsyncLoadABState>(m, "AsyncLoadABState")
      .value("None", AsyncLoadABState::None)
      .value("LoadingAB", AsyncLoadABState::LoadingAB)
      .value("LoadingAssets", AsyncLoadABState::LoadingAssets);
  // Has no constructor and only read-only members: scripts can watch such a request but neither
  // create nor alter it, unlike the prefab request below.
  auto ab_req = py::class_<AsyncLoadABRequest, std::shared_ptr<AsyncLoadABRequest>>(m, "AsyncLoadABRequest");
  BindCallbackKind<AsyncLoadABRequest::CompleteEventHandler>(ab_req, "CompleteEventHandler");
  ab_req.def_readonly("ab_path", &AsyncLoadABRequest::ab_path)
      .def_readonly("state", &AsyncLoadABRequest::state)
      .def_readonly("ab", &AsyncLoadABRequest::ab);

  py::enum_<AsyncLoadPrefabState>(m, "AsyncLoadPrefabState")
      .value("None", AsyncLoadPrefabState::None)
      .value("LoadingMainAB", AsyncLoadPrefabState::LoadingMainAB)
      .value("LoadingDepAB", AsyncLoadPrefabState::LoadingDepAB)
      .value("LoadingMainAsset", AsyncLoadPrefabState::LoadingMainAsset);
  // Scripts create this one themselves, fill in the paths, handlers and context, and pass it to
  // AsyncLoadPrefab. That is why it has an init. The shared_ptr holder lets the script and the
  // loader own the same request, so it survives either one letting go.
  auto req = Class<AsyncLoadPrefabRequest, std::shared_ptr<AsyncLoadPrefabRequest>>(m, "AsyncLoadPrefabRequest");
  req.def(py::init<>());
  // The handler kinds are registered under the request class ahead of the fields that hold them; a
  // new handler field needs its kind added here.
  BindCallbackKind<AsyncLoadPrefabRequest::CompleteEventHandler>(req, "CompleteEventHandler");
  BindCallbackKind<AsyncLoadPrefabRequest::ProgressEventHandler>(req, "ProgressEventHandler");
  BindCallbackKind<AsyncLoadPrefabRequest::ErrorEventHandler>(req, "ErrorEventHandler");
  req.Field("complete_eh", &AsyncLoadPrefabRequest::complete_eh)
      .Field("progress_eh", &AsyncLoadPrefabRequest::progress_eh)
      .Field("error_eh", &AsyncLoadPrefabRequest::error_eh)
      .Field("ab_path", &AsyncLoadPrefabRequest::ab_path)
      .Field("prefab_name", &AsyncLoadPrefabRequest::prefab_name)
      .Field("progress", &AsyncLoadPrefabRequest::progress)
      .Field("loaded_depend_count", &AsyncLoadPrefabRequest::loaded_depend_count)
      .Field("depend_list", &AsyncLoadPrefabRequest::depend_list)
      .Field("main_ab", &AsyncLoadPrefabRequest::main_ab);
  // Read-only, because the state tracks how far the loader has come and a script should only
  // observe it.
  req.def_readonly("async_load_state", &AsyncLoadPrefabRequest::async_load_state);
  // Converted in both directions: a template reads as its root object, and a GameObject that is
  // assigned gets wrapped in a template.
  req.def_property("prefab", [](const AsyncLoadPrefabRequest& r) { return AssetToPy(r.prefab); },
                   [](AsyncLoadPrefabRequest& r, py::handle v) { r.prefab = PyToAsset(v); });
  // An arbitrary Python value that travels with the request, so a completion handler can recognise
  // which call it belongs to.
  req.def_property("context", [](const AsyncLoadPrefabRequest& r) { return ContextOf(r.context); },
                   [](AsyncLoadPrefabRequest& r, py::handle v) { SetContext(r.context, v); });
}

// Follows the pattern of the prefab request: created by the script, shared with the loader, with a
// free context value. The success field lets a completion handler tell a loaded scene from a
// failed one.
void BindScenes(py::module_& m) {
  auto req = Class<AsyncLoadSceneRequest, std::shared_ptr<AsyncLoadSceneRequest>>(m, "AsyncLoadSceneRequest");
  req.def(py::init<>());
  BindCallbackKind<AsyncLoadSceneRequest::CompleteEventHandler>(req, "CompleteEventHandler");
  BindCallbackKind<AsyncLoadSceneRequest::ProgressEventHandler>(req, "ProgressEventHandler");
  req.Field("complete_eh", &AsyncLoadSceneRequest::complete_eh)
      .Field("progress_eh", &AsyncLoadSceneRequest::progress_eh)
      .Field("ab_path", &AsyncLoadSceneRequest::ab_path)
      .Field("progress", &AsyncLoadSceneRequest::progress)
      .Field("success", &AsyncLoadSceneRequest::success);
  req.def_property("context", [](const AsyncLoadSceneRequest& r) { return ContextOf(r.context); },
                   [](AsyncLoadSceneRequest& r, py::handle v) { SetContext(r.context, v); });

  py::enum_<AsyncLoadSceneState>(m, "AsyncLoadSceneState")
      .value("None", AsyncLoadSceneState::None)
      .value("LoadAB", AsyncLoadSceneState::LoadAB)
      .value("Scene", AsyncLoadSceneState::Scene);
  // Scripts reach the single manager through Instance. The load state and the current request can
  // be read but not assigned; a load is started with AsyncLoadScene.
  Class<GCSceneMgr>(m, "GCSceneMgr")
      .Instance()
      .Method("AsyncLoadScene", &GCSceneMgr::AsyncLoadScene)
      .Field("loading", &GCSceneMgr::loading)
      .Field("scene_ab", &GCSceneMgr::scene_ab)
      .def_readonly("async_load_state", &GCSceneMgr::async_load_state)
      .def_property_readonly("load_scene_request", [](const GCSceneMgr& s) { return s.load_scene_request; });
}

// Binds the audio request before the component that uses it. GCAudio names engine::Component as
// its base, so the scene types have to be bound before this runs.
void BindAudio(py::module_& m) {
  py::enum_<AsyncLoadAudioState>(m, "AsyncLoadAudioState")
      .value("None", AsyncLoadAudioState::None)
      .value("LoadAB", AsyncLoadAudioState::LoadAB)
      .value("LoadAsset", AsyncLoadAudioState::LoadAsset);
  auto req = Class<AsyncLoadAudioRequest, std::shared_ptr<AsyncLoadAudioRequest>>(m, "AsyncLoadAudioRequest");
  req.def(py::init<>());
  BindCallbackKind<AsyncLoadAudioRequest::CompleteEventHandler>(req, "CompleteEventHandler");
  req.Field("complete_eh", &AsyncLoadAudioRequest::complete_eh)
      .Field("index", &AsyncLoadAudioRequest::index)
      .Field("ab_path", &AsyncLoadAudioRequest::ab_path)
      .Field("ab", &AsyncLoadAudioRequest::ab)
      .Field("clip", &AsyncLoadAudioRequest::clip);
  req.def_readonly("state", &AsyncLoadAudioRequest::state);
  // The request refers to its GCAudio weakly, so it does not keep the component alive; once that
  // is gone, the property reads None.
  req.def_property_readonly("gcaudio", [](const AsyncLoadAudioRequest& r) { return r.gcaudio.lock(); });

  // Reached with Find, since it is a component on a scene object and not a service. The lower-case
  // enable_music and enable_sound read the stored configuration and have no setter; scripts change
  // those through EnableMusic and EnableSound, which run the component's own setters.
  Class<GCAudio, engine::Component, std::shared_ptr<GCAudio>>(m, "GCAudio")
      .StaticMethod("Find", &GCAudio::Find)
      .Method("PlayLoginMusic", &GCAudio::PlayLoginMusic)
      .Method("PlayMainMusic", &GCAudio::PlayMainMusic)
      .Method("PlayAdditionMusic", &GCAudio::PlayAdditionMusic)
      .Method("StopAdditionMusic", &GCAudio::StopAdditionMusic)
      .Method("PlaySound", &GCAudio::PlaySound)
      .Method("AsyncLoad", &GCAudio::AsyncLoad)
      .Method("RegRequest", &GCAudio::RegRequest)
      .Method("AddAudio", &GCAudio::AddAudio)
      .Method("Unload", &GCAudio::Unload)
      .Method("UnloadAll", &GCAudio::UnloadAll)
      .Method("SaveConfig", &GCAudio::SaveConfig)
      .Property("EnableMusic", &GCAudio::EnableMusic, &GCAudio::SetEnableMusic)
      .Property("EnableSound", &GCAudio::EnableSound, &GCAudio::SetEnableSound)
      .Property("EnableEffectCD", &GCAudio::EnableEffectCD, &GCAudio::SetEnableEffectCD)
      .Field("main_music", &GCAudio::main_music)
      .Field("addition_music", &GCAudio::addition_music)
      .Field("effect", &GCAudio::effect)
      .Field("play_addition_music", &GCAudio::play_addition_music)
      .Field("sound_effect_cd", &GCAudio::sound_effect_cd)
      .Field("main_music_fade_time", &GCAudio::main_music_fade_time)
      .Field("main_music_fade_max_time", &GCAudio::main_music_fade_max_time)
      .Field("addition_music_fade_time", &GCAudio::addition_music_fade_time)
      .Field("addition_music_fade_max_time", &GCAudio::addition_music_fade_max_time)
      .Field("enable_effect_cd", &GCAudio::enable_effect_cd)
      .def_property_readonly("audio_request", [](const GCAudio& a) { return a.audio_request; })
      .def_property_readonly("enable_music", [](const GCAudio& a) { return a.audio_config.enable_music; })
      .def_property_readonly("enable_sound", [](const GCAudio& a) { return a.audio_config.enable_sound; });
}

// Nothing is cached between calls, and a null result, from either a missing object or a missing
// component, turns into None.
std::shared_ptr<GCVideo> FindVideo() {
  auto object = engine::Scene::Instance().Find(GCVideo::kObjectName);
  return object ? object->GetComponent<GCVideo>() : nullptr;
}

}  // namespace

// Entry point of this subsystem. The asset types go first, since the later groups hand them out.
// engine::Component must already be registered when this is called, because AudioSource and
// GCAudio derive from it and pybind11 rejects an unknown base.
void BindAssets(py::module_& m) {
  BindAssetTypes(m);
  BindPrefab(m);
  BindScenes(m);
  BindAudio(m);
  // Platform classes may be bound by another subsystem too; the first binding serves all.
  if (!Registered<video::VideoPlayback>()) {
    // Queries only, so scripts cannot steer playback behind GCVideo's back. The lambdas around
    // GetPath and ErrorText return by value, which gives the script its own copy of the text.
    Class<video::VideoPlayback, std::shared_ptr<video::VideoPlayback>>(m, "VideoPlayback")
        .Method("GetPath", [](const video::VideoPlayback& p) { return p.GetPath(); })
        .Method("GetDuration", &video::VideoPlayback::GetDuration)
        .Method("GetPosition", &video::VideoPlayback::GetPosition)
        .Method("IsPlaying", &video::VideoPlayback::IsPlaying)
        .Method("IsFirstFrameShown", &video::VideoPlayback::IsFirstFrameShown)
        .Method("ErrorText", [](const video::VideoPlayback& p) { return p.ErrorText(); });
  }
  if (!Registered<engine::Camera>()) {
    Class<engine::Camera, std::shared_ptr<engine::Camera>>(m, "Camera")
        .Method("Enabled", [](const engine::Camera& c) { return c.Enabled(); });
  }

  // Bound without engine::Component as its base, so only the members listed here are visible to
  // scripts.
  Class<GCVideo, std::shared_ptr<GCVideo>>(m, "GCVideo")
      .StaticMethod("Find", &FindVideo)
      .Method("PlayVideo", &GCVideo::PlayVideo)
      .Method("PauseVideo", &GCVideo::PauseVideo)
      .Method("ResumeVideo", &GCVideo::ResumeVideo)
      .Method("Seek", &GCVideo::Seek)
      .Method("UnloadVideo", &GCVideo::UnloadVideo)
      .Field("play_start_callback", &GCVideo::play_start_callback)
      .Field("play_end_callback", &GCVideo::play_end_callback)
      .Field("video_player", &GCVideo::video_player)
      .Field("video_camera", &GCVideo::video_camera);

  if (!Registered<skeleton::SkeletonAnimation>()) {
    // Skipped when another subsystem has bound the type already; members added here are then not
    // visible to scripts, so both places may need the change.
    Class<skeleton::SkeletonAnimation, std::shared_ptr<skeleton::SkeletonAnimation>>(m, "SkeletonAnimation")
        .StaticMethod("AddTo", &AddTo<skeleton::SkeletonAnimation>)
        .Method("LoadFile", &skeleton::SkeletonAnimation::LoadFile)
        .Method("HasData", &skeleton::SkeletonAnimation::HasData)
        .Method("SetAnimation",
                [](skeleton::SkeletonAnimation& a, int track, const std::string& name, bool loop) {
                  return a.state().SetAnimation(track, name, loop);
                })
        .Method("SetSkin",
                [](skeleton::SkeletonAnimation& a, const std::string& name) {
                  // The skeleton pointer can be null, so it is tested first and SetSkin answers
                  // False in that case. The other members that go through the skeleton make the
                  // same test.
                  return a.skeleton() && a.skeleton()->SetSkin(name);
                })
        .Method("GetSkin",
                [](skeleton::SkeletonAnimation& a) {
                  return a.skeleton() ? a.skeleton()->SkinName() : std::string();
                })
        .Property("timeScale", [](const skeleton::SkeletonAnimation& a) { return a.time_scale; },
                  [](skeleton::SkeletonAnimation& a, float s) { a.time_scale = s; })
        .Property("flipX",
                  [](skeleton::SkeletonAnimation& a) { return a.skeleton() && a.skeleton()->flip_x; },
                  [](skeleton::SkeletonAnimation& a, bool f) {
                    // Without a skeleton the assignment is dropped and not remembered: flipX set
                    // to True then still reads False, and has to be set again once there is one.
                    if (a.skeleton()) a.skeleton()->flip_x = f;
                  });
  }
  // This class and the two after it are attached with AddTo and have no constructor bound, so an
  // instance made by a script always belongs to an engine object.
  Class<GCSprite, std::shared_ptr<GCSprite>>(m, "GCSprite")
      .StaticMethod("AddTo", &AddTo<GCSprite>)
      .Method("SetAction", &GCSprite::SetAction)
      .Method("SetDirection", &GCSprite::SetDirection)
      .Method("UpdateSkin", &GCSprite::UpdateSkin)
      .Field("skin_prefix", &GCSprite::skin_prefix)
      .Field("action", &GCSprite::action)
      .Field("direction", &GCSprite::direction)
      .Field("skeleton_animation", &GCSprite::skeleton_animation);
  Class<GCSpineWrapper, std::shared_ptr<GCSpineWrapper>>(m, "GCSpineWrapper")
      .StaticMethod("AddTo", &AddTo<GCSpineWrapper>)
      .Method("add_update_callback", &GCSpineWrapper::add_update_callback)
      .Field("_update_callback", &GCSpineWrapper::_update_callback)
      .Field("skeleton_animation", &GCSpineWrapper::skeleton_animation);
  Class<GCAutoDestruct, std::shared_ptr<GCAutoDestruct>>(m, "GCAutoDestruct")
      .StaticMethod("AddTo", &AddTo<GCAutoDestruct>)
      .Method("SelfDestroy", &GCAutoDestruct::SelfDestroy)
      .Field("time", &GCAutoDestruct::time);

  // Build constants read from the class itself, without an instance. Scripts look the names up by
  // this exact spelling, so a changed name breaks them.
  Class<GCAuto>(m, "GCAuto")
      .Constant("package_compile_time", GCAuto::package_compile_time)
      .Constant("pacakge_release_number", GCAuto::pacakge_release_number);
}

}  // namespace script
