// Bindings of the property animations: GCAnimation, GCAnimationInfo, GCAnimationEvent, the
// tween scheduler's script face (Tweens), Billboard, SpineColor, BezierPoints and the card
// effects FlopAnimation and SwitchCard. The value
// types and engine objects they take (Vector2, Quaternion, GameObject, Transform) are bound
// with the engine's own classes.
//
// AddAnimation takes the target as any object. A native engine object is animated through the
// property registry of its run-time type; a script object through its own attributes (a
// public attribute it already has), written as the value kind of the animation: a float stays
// a float, an int an int, a long a long. The kind is the run-time type of the start value:
// float, int, long, Vector3, Quaternion, Vector2; any other type is refused.
#include <pybind11/pybind11.h>

#include <glm/gtc/quaternion.hpp>

#include "client/animation/BezierPoints.h"
#include "client/animation/FlopAnimation.h"
#include "client/animation/FreeAnimation.h"
#include "client/animation/SwitchCard.h"
#include "client/animation/GCAnimation.h"
#include "client/animation/SpineColor.h"
#include "client/script/GCPython.h"
#include "client/script/ScriptBind.h"
#include "client/worldmap/Billboard.h"
#include "client/script/ScriptModule.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"

namespace py = pybind11;

namespace script {
namespace {

// Keeps a script object alive from native code; the reference is given back under the lock.
std::shared_ptr<void> Hold(const py::handle& obj) {
  PyObject* p = obj.ptr();
  Py_INCREF(p);
  return std::shared_ptr<void>(p, [](void* q) {
    if (!bridge::IsInitialized()) return;
    bridge::ScopedLock lock;
    Py_DECREF(static_cast<PyObject*>(q));
  });
}

GCAnimationValue ValueOf(const py::handle& v) {
  PyObject* p = v.ptr();
  if (PyFloat_CheckExact(p)) return GCAnimationValue::Of(PyFloat_AsDouble(p));
  if (PyInt_CheckExact(p)) {
    // A script int is 64 bits wide here; the animation takes its low 32 bits.
    return GCAnimationValue::Of(static_cast<int32_t>(static_cast<uint32_t>(PyInt_AsLong(p))));
  }
  if (PyLong_CheckExact(p)) {
    return GCAnimationValue::Of(static_cast<int64_t>(PyLong_AsUnsignedLongLongMask(p)));
  }
  if (py::isinstance<glm::vec3>(v)) return GCAnimationValue::Of(v.cast<glm::vec3>());
  if (py::isinstance<glm::quat>(v)) return GCAnimationValue::Of(v.cast<glm::quat>());
  if (py::isinstance<glm::vec2>(v)) return GCAnimationValue::Of(v.cast<glm::vec2>());
  return GCAnimationValue::Other(Py_TYPE(p)->tp_name);
}

// A property of a script object: its attribute, written under the lock in the script type
// of the animation's start value.
std::shared_ptr<const engine::Property> ScriptAttribute(PyObject* object, const std::string& name,
                                                        GCAnimationValue::Type type) {
  if (name.empty() || name[0] == '_') return nullptr;
  {
    bridge::ScopedLock lock;
    if (!PyObject_HasAttrString(object, name.c_str())) return nullptr;
  }
  auto set = [name, type](void* o, const engine::PropertyValue& v) {
    bridge::ScopedLock lock;
    py::object value;
    switch (type) {
      case GCAnimationValue::Type::Double: value = py::float_(v.AsFloat()); break;
      case GCAnimationValue::Type::Int32: value = py::reinterpret_steal<py::object>(PyInt_FromLong(v.AsInt())); break;
      case GCAnimationValue::Type::Int64: value = py::reinterpret_steal<py::object>(PyLong_FromLong(v.AsInt())); break;
      case GCAnimationValue::Type::Vector3: value = py::cast(v.AsVector3()); break;
      case GCAnimationValue::Type::Quaternion: value = py::cast(v.AsRotation()); break;
      case GCAnimationValue::Type::Vector2: value = py::cast(v.AsVector2()); break;
      default: return;
    }
    if (PyObject_SetAttrString(static_cast<PyObject*>(o), name.c_str(), value.ptr()) != 0) {
      // The Python error is read and cleared here, under the lock; only its text travels.
      py::error_already_set e;
      std::string text = e.what();
      e.restore();
      PyErr_Clear();
      throw std::runtime_error("setting " + name + ": " + text);
    }
  };
  engine::ValueKind kind = engine::ValueKind::Float;
  switch (type) {
    case GCAnimationValue::Type::Int32:
    case GCAnimationValue::Type::Int64: kind = engine::ValueKind::Int; break;
    case GCAnimationValue::Type::Vector3: kind = engine::ValueKind::Vector3; break;
    case GCAnimationValue::Type::Quaternion: kind = engine::ValueKind::Rotation; break;
    case GCAnimationValue::Type::Vector2: kind = engine::ValueKind::Vector2; break;
    default: break;
  }
  return std::make_shared<engine::Property>(name, kind, nullptr, set);
}

GCAnimationTarget TargetOf(const py::object& target, const py::object& start) {
  GCAnimationTarget t;
  if (target.is_none()) return t;
  PyObject* p = target.ptr();
  if (auto* info = py::detail::get_type_info(Py_TYPE(p))) {
    auto* inst = reinterpret_cast<py::detail::instance*>(p);
    t.object = inst->get_value_and_holder(info).value_ptr();
    t.type = *info->cpptype;
    t.type_name = GCAnimationTarget::TypeName(t.type);
    t.keep = Hold(target);
    return t;
  }
  t.object = p;
  t.type_name = Py_TYPE(p)->tp_name;
  t.keep = Hold(target);
  GCAnimationValue::Type type = start.is_none() ? GCAnimationValue::Type::Other : ValueOf(start).type;
  t.find = [p, type](const std::string& name) { return ScriptAttribute(p, name, type); };
  return t;
}

// A script callable held by a tween action: given back when the action is dropped (the tween
// ended, completed or not), so a killed tween never leaks it.
struct HeldTweenCallback {
  GCDelegate::TweenCallback callback;
  ~HeldTweenCallback() { GCPython::Instance().TryDisposePythonHandle(callback); }
};

tween::Action ScriptAction(GCDelegate::TweenCallback callback) {
  auto held = std::make_shared<HeldTweenCallback>();
  held->callback = std::move(callback);
  return [held] {
    GCDelegate::TweenCallback call = held->callback;
    call();
  };
}

}  // namespace

void BindAnimation(py::module_& m) {
  // The world map's troops glide on the shared instance from the first import on.
  InstallTroopMotion();
  Class<GCAnimationInfo>(m, "GCAnimationInfo")
      .Field("index", &GCAnimationInfo::index)
      .Field("callback", &GCAnimationInfo::callback)
      .Field("onupdate", &GCAnimationInfo::onupdate)
      .Property("tween", [](const GCAnimationInfo& i) { return i.tween; });

  Class<GCAnimation, std::shared_ptr<GCAnimation>> animation(m, "GCAnimation");
  animation
      // The component on a scene object, made there when it has none.
      .StaticMethod("AddTo",
                    [](const std::shared_ptr<engine::GameObject>& g) -> std::shared_ptr<GCAnimation> {
                      if (!engine::IsAlive(g)) return nullptr;
                      if (auto a = g->GetComponent<GCAnimation>()) return a;
                      return g->AddComponent<GCAnimation>();
                    })
      .Method("AddAnimation",
              [](GCAnimation& a, py::object target, const std::string& property, py::object start,
                 py::object end, float time, GCDelegate::EmptyDelegate callback) {
                GCAnimationValue s, e;
                const GCAnimationValue* sp = nullptr;
                const GCAnimationValue* ep = nullptr;
                if (!start.is_none()) { s = ValueOf(start); sp = &s; }
                if (!end.is_none()) { e = ValueOf(end); ep = &e; }
                return a.AddAnimation(TargetOf(target, start), property, sp, ep, time,
                                      std::move(callback));
              },
              py::arg("target"), py::arg("property"), py::arg("start"), py::arg("end"),
              py::arg("time"), py::arg("callback") = py::none())
      .Method("RemoveAnimation", &GCAnimation::RemoveAnimation)
      .Method("SetDelay", &GCAnimation::SetDelay)
      .Method("SetEase", &GCAnimation::SetEase)
      .Method("SetLoops", &GCAnimation::SetLoops)
      .Method("SetTypeLoops", &GCAnimation::SetTypeLoops)
      .Method("SetOnUpdate", &GCAnimation::SetOnUpdate)
      .Method("Count", &GCAnimation::Count)
      .Field("is_lock_touch", &GCAnimation::is_lock_touch)
      .Field("max_lock_time", &GCAnimation::max_lock_time)
      .Field("fix_time", &GCAnimation::fix_time)
      .Field("has_lock", &GCAnimation::has_lock)
      .Field("index", &GCAnimation::index)
      .Field("cur_remain_time", &GCAnimation::cur_remain_time);
  animation.def("GetAnimation", &GCAnimation::GetAnimation, py::return_value_policy::reference_internal);

  // The shared tween scheduler, for scripts that act on the tween of an animation
  // (GCAnimationInfo.tween): its actions take TweenCallback callables and run after the
  // animation's own.
  Class<tween::Scheduler>(m, "Tweens")
      .Instance()
      .Method("IsActive", [](const tween::Scheduler& s, uint64_t id) { return s.IsActive(id); })
      .Method("Kill", [](tween::Scheduler& s, uint64_t id, bool complete) { return s.Kill(id, complete); })
      .Method("SetDelay", [](tween::Scheduler& s, uint64_t id, float d) { return s.SetDelay(id, d); })
      .Method("SetEase", [](tween::Scheduler& s, uint64_t id, int e) { return s.SetEase(id, tween::EaseFromNumber(e)); })
      .Method("OnComplete",
              [](tween::Scheduler& s, uint64_t id, GCDelegate::TweenCallback cb) {
                if (!s.IsActive(id)) {
                  GCPython::Instance().TryDisposePythonHandle(cb);
                  return false;
                }
                return s.AppendOnComplete(id, ScriptAction(std::move(cb)));
              })
      .Method("OnUpdate",
              [](tween::Scheduler& s, uint64_t id, GCDelegate::TweenCallback cb) {
                if (!s.IsActive(id)) {
                  GCPython::Instance().TryDisposePythonHandle(cb);
                  return false;
                }
                return s.AppendOnUpdate(id, ScriptAction(std::move(cb)));
              })
      .Property("ActiveCount", [](const tween::Scheduler& s) { return s.ActiveCount(); });

  Class<GCAnimationEvent, std::shared_ptr<GCAnimationEvent>>(m, "GCAnimationEvent")
      .StaticMethod("AddTo",
                    [](const std::shared_ptr<engine::GameObject>& g) -> std::shared_ptr<GCAnimationEvent> {
                      if (!engine::IsAlive(g)) return nullptr;
                      return g->AddComponent<GCAnimationEvent>();
                    })
      .Method("InvokeInt", &GCAnimationEvent::InvokeInt)
      .Field("event_callback", &GCAnimationEvent::event_callback);

  Class<SpineColor, std::shared_ptr<SpineColor>>(m, "SpineColor")
      .StaticMethod("AddTo",
                    [](const std::shared_ptr<engine::GameObject>& g) -> std::shared_ptr<SpineColor> {
                      if (!engine::IsAlive(g)) return nullptr;
                      return g->AddComponent<SpineColor>();
                    })
      .Field("color_r", &SpineColor::color_r)
      .Field("color_g", &SpineColor::color_g)
      .Field("color_b", &SpineColor::color_b);

  Class<Billboard, std::shared_ptr<Billboard>>(m, "Billboard")
      .StaticMethod("AddTo",
                    [](const std::shared_ptr<engine::GameObject>& g) -> std::shared_ptr<Billboard> {
                      if (!engine::IsAlive(g)) return nullptr;
                      return g->AddComponent<Billboard>();
                    })
      .StaticMethod("SetTargetRotation", [](const glm::quat& q) { Billboard::SetTargetRotation(q); })
      .Method("SetCustomRotation", &Billboard::SetCustomRotation)
      .Field("forward", &Billboard::forward)
      .Field("once", &Billboard::once)
      .Field("custom_quaternion", &Billboard::custom_quaternion)
      .Field("uses_custom_rotation", &Billboard::uses_custom_rotation);

  Class<FlopAnimation, std::shared_ptr<FlopAnimation>> flop(m, "FlopAnimation");
  flop.def(py::init<>());
  flop.Method("init", &FlopAnimation::init)
      .Method("update", &FlopAnimation::update)
      .Method("SetCardGroupXY", &FlopAnimation::SetCardGroupXY)
      .Method("SetInitialPoint", &FlopAnimation::SetInitialPoint)
      .Method("DisplayCardNum", &FlopAnimation::DisplayCardNum)
      .Method("Turn", &FlopAnimation::Turn)
      .Method("Back_turn", &FlopAnimation::Back_turn)
      .Method("IsTweening", &FlopAnimation::IsTweening)
      .Field("card", &FlopAnimation::card)
      .Field("card_x", &FlopAnimation::card_x)
      .Field("card_y", &FlopAnimation::card_y)
      .Field("card_group_x", &FlopAnimation::card_group_x)
      .Field("card_group_y", &FlopAnimation::card_group_y)
      .Field("index", &FlopAnimation::index)
      .Field("delay", &FlopAnimation::delay)
      .Field("an_timer", &FlopAnimation::an_timer)
      .Field("flop_timer", &FlopAnimation::flop_timer)
      .Field("back_flop_timer", &FlopAnimation::back_flop_timer)
      .Field("spacing", &FlopAnimation::spacing)
      .Field("card_point_dictionary", &FlopAnimation::card_point_dictionary)
      .Field("end_x", &FlopAnimation::end_x)
      .Field("end_y", &FlopAnimation::end_y)
      .Field("callback", &FlopAnimation::callback)
      .Field("play_count", &FlopAnimation::play_count);
  flop.Property("fives_pos_1", [](FlopAnimation& f) { return f.fives_pos(1); })
      .Property("fives_pos_2", [](FlopAnimation& f) { return f.fives_pos(2); })
      .Property("fives_pos_3", [](FlopAnimation& f) { return f.fives_pos(3); })
      .Property("fives_pos_4", [](FlopAnimation& f) { return f.fives_pos(4); })
      .Property("fives_pos_5", [](FlopAnimation& f) { return f.fives_pos(5); });

  Class<SwitchCard, std::unique_ptr<SwitchCard, py::nodelete>> switch_card(m, "SwitchCard");
  switch_card.def_property_readonly_static(
      "inst", [](py::object) { return &SwitchCard::inst(); }, py::return_value_policy::reference);
  switch_card.Method("initCard", &SwitchCard::initCard)
      .Method("playR", &SwitchCard::playR)
      .Method("playL", &SwitchCard::playL)
      .Field("p1_normal_x", &SwitchCard::p1_normal_x)
      .Field("p1_normal_y", &SwitchCard::p1_normal_y)
      .Field("p2_normal_x", &SwitchCard::p2_normal_x)
      .Field("p2_normal_y", &SwitchCard::p2_normal_y)
      .Field("p3_normal_x", &SwitchCard::p3_normal_x)
      .Field("p3_normal_y", &SwitchCard::p3_normal_y)
      .Field("timer", &SwitchCard::timer)
      .Field("is_player", &SwitchCard::is_player)
      .Field("pos", &SwitchCard::pos)
      .Field("card_list", &SwitchCard::card_list);

  // BezierPoints lives in the scripts' namespace UIMake, and beside the other classes.
  py::module_ ui_make = m.def_submodule("UIMake");
  Class<BezierPoints> bezier(ui_make, "BezierPoints");
  bezier.def(py::init<>());
  bezier.Method("obj_turn_fl", &BezierPoints::obj_turn_fl)
      .Method("obj_turn_ease", &BezierPoints::obj_turn_ease)
      .Method("fl_obj_turn", &BezierPoints::fl_obj_turn)
      .Method("ease_obj_turn", &BezierPoints::ease_obj_turn)
      .Field("f_list", &BezierPoints::f_list)
      .Field("s_list", &BezierPoints::s_list)
      .Field("obj_list", &BezierPoints::obj_list)
      .Field("points_x", &BezierPoints::points_x)
      .Field("points_y", &BezierPoints::points_y)
      .Field("points_z", &BezierPoints::points_z)
      .Field("ease_list_x", &BezierPoints::ease_list_x)
      .Field("ease_list_y", &BezierPoints::ease_list_y)
      .Field("ease_timer", &BezierPoints::ease_timer)
      .Field("save_name", &BezierPoints::save_name)
      .Field("tween_object_name", &BezierPoints::tween_object_name);
  m.attr("BezierPoints") = bezier;

  // The shared instance, reached the way the scripts always have: through GCHelp.
  if (py::hasattr(m, "GCHelp")) {
    py::object help = m.attr("GCHelp");
    help.attr("GetFreeAnimation") = py::cpp_function(
        [](py::object) { return GetFreeAnimation(); }, py::is_method(help));
  }
}

}  // namespace script
