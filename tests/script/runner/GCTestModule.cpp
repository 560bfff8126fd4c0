// `gctest`: the native side of the script tests. It drives what a script cannot do alone
// (frames, other threads, dropping wrappers without releasing them) and reads what a script
// cannot see (the log, the bridge's figures).
#include "tests/script/runner/GCTestModule.h"

#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

#include "client/assets/GCAudio.h"
#include "client/assets/GCVideo.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/core/TouchInput.h"
#include "client/core/UIRootTouchHandler.h"
#include "client/script/GCDelegate.h"
#include "client/script/GCPython.h"
#include "client/script/ScriptBind.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Camera.h"
#include "platform/render/Overlay.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/SceneDump.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/UIDraw.h"
#include "platform/video/VideoPlayback.h"
#include "tests/script/support/ScriptFixture.h"

#include "client/script/ScriptError.h"

namespace py = pybind11;

namespace {

// A callback type that is bound for scripts but has no dispatcher registered.
using UnregisteredDelegate = Delegate<double>;

// A small native class bound like every client class, for the guard of bound calls.
class Probe {
 public:
  static Probe& Instance() {
    static Probe* p = new Probe();
    return *p;
  }
  int32_t Add3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
  int32_t FailNative(int32_t) { throw GCError("probe failure"); }
  std::string FailNativeText() { throw std::runtime_error("probe text failure"); }
  int32_t FailForScript(int32_t v) {
    throw GCScriptError(GCScriptErrorKind::Value, "probe value " + std::to_string(v));
  }
  void TakeUnregistered(const UnregisteredDelegate& d) { unregistered = d; }
  void SetNativeCallback(const GCDelegate::IntParamDelegate& d) { int_callback = d; }
  const GCDelegate::IntParamDelegate& NativeCallback() const { return int_callback; }
  int32_t FailingRead() const { throw GCError("probe read failure"); }
  int32_t ScriptFailingRead() const { throw GCScriptError(GCScriptErrorKind::Value, "probe read value"); }
  int32_t counter = 0;
  const int32_t fixed = 7;
  glm::vec3 offset{0, 0, 0};
  UnregisteredDelegate unregistered;
  GCDelegate::IntParamDelegate int_callback;
};

// Calls of the activity methods a script test added: method name and string arguments.
std::vector<std::pair<std::string, std::vector<std::string>>> activity_calls;

int native_ticks = 0;
void NativeTick() { ++native_ticks; }

// A gesture receiver for the slot after the UI root: names every event it is offered and
// takes them all.
class SlotRecorder : public TouchHandler {
 public:
  std::vector<std::string> trace;
  bool OnOneFingerStart(glm::vec2) override { return Add("OnOneFingerStart"); }
  bool OnOneFingerUpdate(glm::vec2, float) override { return Add("OnOneFingerUpdate"); }
  bool OnOneFingerEnd(glm::vec2) override { return Add("OnOneFingerEnd"); }
  bool OnDragStart(glm::vec2, glm::vec2) override { return Add("OnDragStart"); }
  bool OnDragUpdate(glm::vec2, glm::vec2) override { return Add("OnDragUpdate"); }
  bool OnDragStop(glm::vec2) override { return Add("OnDragStop"); }

 private:
  bool Add(const char* e) {
    trace.push_back(e);
    return true;
  }
};
std::shared_ptr<SlotRecorder> slot_recorder;

void Init() {
  static py::module_::module_def def;
  auto m = py::module_::create_extension_module("gctest", nullptr, &def);
  try {
    py::class_<UnregisteredDelegate>(m, "UnregisteredDelegate");
    script::Class<Probe>(m, "Probe")
        .Instance()
        .Method("Add3", &Probe::Add3)
        .Method("FailNative", &Probe::FailNative)
        .Method("FailNativeText", &Probe::FailNativeText)
        .Method("FailForScript", &Probe::FailForScript)
        .Method("TakeUnregistered", &Probe::TakeUnregistered)
        .Property("NativeCallback", &Probe::NativeCallback, &Probe::SetNativeCallback)
        .Property("FailingRead", &Probe::FailingRead)
        .Property("ScriptFailingRead", &Probe::ScriptFailingRead)
        .Field("counter", &Probe::counter)
        .ReadOnlyField("fixed", &Probe::fixed)
        .Field("offset", &Probe::offset);

    m.def("log_text", [] { return script_test::Sandbox::ReadFile(GCIO::Instance().LogFilePath()); });
    m.def("frame", [](int n) { script_test::Frame(n); }, py::arg("n") = 1);
    // Whole engine frames (components' hooks, the clock), not only the client's frame step.
    m.def("engine_frames", [](int n) { engine::Engine::Instance().RunFrames(n); },
          py::arg("n") = 1);
    // Adds a method of argc string arguments to the current activity that records its calls;
    // with result 'I' it answers the number of calls so far.
    m.def("add_activity_method", [](const std::string& name, int argc, const std::string& result) {
      java::Env& env = java::Env::Instance();
      java::RegisterActivityMethod(
          env.vm(), name, java::StringArgsSignature(static_cast<size_t>(argc), result.at(0)),
          [name, result](java::Vm&, const java::ObjectPtr&, const std::vector<java::JavaValue>& args) {
            std::vector<std::string> text;
            for (const auto& a : args) text.push_back(java::StringArg(a));
            activity_calls.emplace_back(name, text);
            if (result != "I") return java::JavaValue();
            return java::JavaValue(static_cast<int32_t>(activity_calls.size()));
          });
    });
    m.def("activity_calls", [] { return activity_calls; });
    m.def("frame_count", [] { return engine::Time::Instance().FrameCount(); });
    // A new scene object carrying a component of a registered kind, as a scene would have it.
    m.def("add_component", [](const std::string& object, const std::string& kind) {
      const engine::TypeInfo* info = engine::TypeRegistry::Instance().Find(kind);
      if (!info || info->Category() != engine::TypeCategory::Component) return false;
      return engine::GameObject::Create(object)->AttachComponent(info->NewComponent());
    });
    // What the main camera would draw (no GPU needed), and the scene as JSON text.
    m.def("render_stats", [] {
      engine::RenderFrame frame;
      engine::BuildRenderFrame(engine::Camera::Main().get(), 320, 180, &frame);
      py::dict d;
      d["renderers"] = frame.stats.renderers;
      d["culled"] = frame.stats.culled;
      d["refused"] = frame.stats.refused;
      d["triangles"] = frame.stats.triangles;
      d["draw_calls"] = frame.stats.draw_calls;
      return d;
    });
    m.def("scene_dump", [] { return engine::DumpScene().dump(); });
    // The plain-colour quads the UI root draws now: x, y, width, height in screen pixels and
    // the colour as (r, g, b, a) in 0-255.
    m.def("ui_quads", [] {
      engine::Overlay::Instance().Clear();
      ui::DrawUI(ui::GRoot::inst());
      auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
      py::list quads;
      for (const engine::Overlay::Item& item : engine::Overlay::Instance().Items()) {
        const engine::OverlayQuad& q = item.quad;
        if (item.kind != engine::Overlay::Item::kQuad || q.texture) continue;
        quads.append(py::make_tuple(q.rect.x, q.rect.y, q.rect.width, q.rect.height,
                                    py::make_tuple(byte(q.color.r), byte(q.color.g), byte(q.color.b),
                                                   byte(q.color.a))));
      }
      return quads;
    });
    // Destroys every scene object now, OnDestroy included.
    m.def("engine_shutdown", [] { engine::Engine::Instance().Shutdown(); });
    // "VideoPlayer" as the host's start scene makes it: a camera, the playback component on
    // a child, GCVideo last so that it finds both when it wakes.
    m.def("make_video_player", [] {
      auto video = engine::GameObject::Create(GCVideo::kObjectName);
      video->AddComponent<engine::Camera>();
      auto screen = engine::GameObject::Create("VideoScreen");
      screen->transform().SetParent(&video->transform());
      screen->AddComponent<video::VideoPlayback>();
      video->AddComponent<GCVideo>();
    });
    // "AudioPlayer" as the host's start scene makes it.
    m.def("make_audio_player", [] {
      engine::GameObject::Create(GCAudio::kObjectName)->AddComponent<GCAudio>();
    });
    // The gesture dispatcher as the boot leaves it (the UI root in slot 0), with a recorder
    // in slot 1.
    m.def("start_touch_input", [] {
      engine::GameObject::Create("TouchInput")->AddComponent<TouchInput>();
      TouchInput::SetHandler(std::make_shared<UIRootTouchHandler>(), 0);
      slot_recorder = std::make_shared<SlotRecorder>();
      TouchInput::SetHandler(slot_recorder, 1);
    });
    m.def("slot1_trace", [] { return slot_recorder ? slot_recorder->trace : std::vector<std::string>{}; });
    // The touch list of the next frame: (finger, x, y, phase) with phase "began", "moved",
    // "stationary" or "ended"; positions in screen pixels from the bottom-left corner.
    m.def("touches", [](const std::vector<std::tuple<int, float, float, std::string>>& list) {
      std::vector<engine::Touch> touches;
      for (const auto& [id, x, y, phase] : list) {
        engine::Touch t;
        t.finger_id = id;
        t.position = {x, y};
        t.phase = phase == "began"   ? engine::TouchPhase::Began
                  : phase == "ended" ? engine::TouchPhase::Ended
                  : phase == "moved" ? engine::TouchPhase::Moved
                                     : engine::TouchPhase::Stationary;
        touches.push_back(t);
      }
      engine::Input::Instance().SetTouches(std::move(touches));
    });
    m.attr("binary_dir") = GC_BINARY_DIR;
    m.def("press_escape", [] { engine::Input::Instance().PressKey(engine::KeyCode::Escape); });
    m.def("release_escape", [] { engine::Input::Instance().ReleaseKey(engine::KeyCode::Escape); });
    m.def("live_wrappers", [] { return bridge::LiveWrapperCount(); });
    m.def("pending_releases", [] { return bridge::PendingReleaseCount(); });
    // Invokes a callback on a thread of its own and waits for it.
    m.def("invoke_on_thread", [](const GCDelegate::EmptyDelegate& d) {
      py::gil_scoped_release unlocked;
      std::thread([d] { d(); }).join();
    });
    m.def("call_module_function_on_thread", [](const std::string& module, const std::string& fn) {
      py::gil_scoped_release unlocked;
      std::thread([&] {
        GCPython::Instance().CallPythonModuleFunction(module, fn, nullptr, GCPython::NO_INT_ARG);
      }).join();
    });
    m.def("hold_on_thread", [](const std::string& module, const std::string& fn) {
      int32_t r = 0;
      py::gil_scoped_release unlocked;
      std::thread([&] { r = GCPython::Instance().HoldPythonModuleFunction(module, fn); }).join();
      return r;
    });
    // Makes a dispatcher for callable and drops it unreleased, here or on another thread.
    m.def("drop_unreleased", [](py::object callable, bool on_thread) {
      auto d = std::make_unique<GCDelegate::EmptyDelegate>(
          script::DelegateFromCallable<GCDelegate::EmptyDelegate>(callable.ptr()));
      if (!on_thread) return d.reset();
      py::gil_scoped_release unlocked;
      std::thread([&d] { d.reset(); }).join();
    });
    // An object handle and a lock token dropped without release.
    m.def("drop_unreleased_object", [](py::object obj) {
      bridge::ScriptObject h = bridge::ScriptObject::Borrow(obj.ptr());
    });
    m.def("drop_unreleased_lock", [] { bridge::LockToken t = bridge::AcquireLock(); });
    m.def("drop_unreleased_exception", [] {
      PyErr_SetString(PyExc_KeyError, "dropped");
      bridge::PythonException e = bridge::PythonException::Fetch();
    });
    m.def("native_ticks", [] { return native_ticks; });
    // A native subscriber on the per-frame list, combined the way native code combines.
    m.def("subscribe_native_tick", [] {
      GCTime& t = GCTime::Instance();
      t.SetUpdateCallback(t.UpdateCallback() + GCDelegate::EmptyDelegate::Of(
                                                   reinterpret_cast<const void*>(&NativeTick), &NativeTick));
    });
    m.def("is_python_handle_native", [](const GCDelegate::EmptyDelegate& d) {
      return GCPython::Instance().IsPythonHandle(d);
    });
    m.def("invoke_int_vector3", [](const GCDelegate::IntVector3Delegate& d, int32_t i, float x,
                                   float y, float z) { d(i, glm::vec3(x, y, z)); });
  } catch (py::error_already_set& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
}

}  // namespace

void AddTestModule() { bridge::AddBuiltinModule("gctest", &Init); }
