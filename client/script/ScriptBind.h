// Helpers for binding the client's classes into the scripts' module `gcclient`, and the
// conversion that turns a script callable into a native callback.
//
// Include this header (not bare pybind11) in every file that binds client classes: it
// carries the Delegate conversion, without which a callable passed for a callback is refused.
//
// Binding a service, names exactly as the class has them:
//
//   void BindNet(pybind11::module_& m) {
//     script::Class<GCNet>(m, "GCNet")
//         .Instance()                                   // gcclient.GCNet.Instance
//         .Method("Connect", &GCNet::Connect)
//         .Property("IsConnected", &GCNet::IsConnected)
//         .Property("RecvCallback", &GCNet::RecvCallback, &GCNet::SetRecvCallback)
//         .Field("net_state", &GCNet::net_state);
//   }
//
// then list BindNet in client/script/ScriptModule.h and ScriptModule.cpp (see there).
//
// Every Method/Property/StaticMethod is guarded: the call is counted for GCDebug while its
// counting is on (one test of a flag otherwise), a native failure is logged with its full
// text and the script gets the type's empty result (0, false, "", None), and only errors
// meant for the scripts (GCScriptError, pybind11's own errors, a Python error already set)
// reach the script as Python exceptions.
//
// Taking a script callable in native code: declare the parameter or property as the
// callback kind (GCDelegate::EmptyDelegate, ...). A callable becomes a dispatcher delegate of
// the kind registered for that type; None becomes the empty callback; an existing callback
// object passes as it is. Unregistered kinds raise TypeError naming the kind.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "client/core/Delegate.h"
#include "client/core/Failure.h"
#include "client/script/GCDispatchers.h"
#include "client/script/GCPython.h"

#include "client/script/ScriptError.h"
#include "platform/ui/UICallback.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace script {

// Lets scripts add a component kind of a later subsystem with GameObject.AddComponent(cls):
// class_name is the kind's bound class name. Called from that subsystem's bind function.
void AddComponentKind(const std::string& class_name,
                      std::function<std::shared_ptr<engine::Component>(engine::GameObject&)> add);

template <class T>
struct IsDelegate : std::false_type {};
template <class... A>
struct IsDelegate<Delegate<A...>> : std::true_type {};
template <class Tag, class... A>
struct IsDelegate<TaggedDelegate<Tag, A...>> : std::true_type {};

// Name of a callback kind for messages: its bound class name where it has one.
template <class D>
std::string CallbackKindName() {
  if (auto* info = pybind11::detail::get_type_info(typeid(D))) return info->type->tp_name;
  return typeid(D).name();
}

template <class D>
D DelegateFromCallable(PyObject* callable) {
  try {
    return MakeScriptDelegate<D>(callable);
  } catch (const std::invalid_argument&) {
    throw pybind11::type_error("callback kind " + CallbackKindName<D>() +
                               " is not registered for script callables");
  }
}

// Whether a class is bound already: platform classes may be bound by more than one subsystem,
// and the first binding serves all.
template <class T>
bool IsBound() {
  return pybind11::detail::get_type_info(typeid(T)) != nullptr;
}

// One call of a bound native member, for GCDebug's table (a test of one pointer while
// counting is off).
void CountScriptCall(const char* type_name, const char* method_name);

template <class R>
R EmptyResult() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, pybind11::object>) {
    return pybind11::none();
  } else if constexpr (std::is_reference_v<R>) {
    static std::remove_cv_t<std::remove_reference_t<R>> none{};
    return none;
  } else {
    return R{};
  }
}

// Runs f; errors meant for the script pass on, anything else is logged and swallowed.
template <class R, class F>
R Guarded(F&& f) {
  try {
    return f();
  } catch (const pybind11::error_already_set&) {
    throw;
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const GCScriptError&) {
    throw;
  } catch (...) {
    LogFailureText(CurrentFailureText());
    return EmptyResult<R>();
  }
}

// Callbacks go to the script as copies: a later change of the native list never shows
// through an object the script already holds.
template <class R>
using ScriptResult = std::conditional_t<IsDelegate<std::decay_t<R>>::value, std::decay_t<R>, R>;

template <class C, class R, class... A>
auto WrapMethod(const char* type, const char* name, R (C::*pm)(A...)) {
  return [type, name, pm](C& self, A... a) -> ScriptResult<R> {
    CountScriptCall(type, name);
    return Guarded<ScriptResult<R>>([&]() -> ScriptResult<R> { return (self.*pm)(std::forward<A>(a)...); });
  };
}

template <class C, class R, class... A>
auto WrapMethod(const char* type, const char* name, R (C::*pm)(A...) const) {
  return [type, name, pm](const C& self, A... a) -> ScriptResult<R> {
    CountScriptCall(type, name);
    return Guarded<ScriptResult<R>>([&]() -> ScriptResult<R> { return (self.*pm)(std::forward<A>(a)...); });
  };
}

template <class R, class... A>
auto WrapMethod(const char* type, const char* name, R (*fn)(A...)) {
  return [type, name, fn](A... a) -> ScriptResult<R> {
    CountScriptCall(type, name);
    return Guarded<ScriptResult<R>>([&]() -> ScriptResult<R> { return fn(std::forward<A>(a)...); });
  };
}

template <class F, class R, class... A>
auto WrapLambda(const char* type, const char* name, F f, R (*)(A...)) {
  return [type, name, f](A... a) -> ScriptResult<R> {
    CountScriptCall(type, name);
    return Guarded<ScriptResult<R>>([&]() -> ScriptResult<R> { return f(std::forward<A>(a)...); });
  };
}

// A lambda (captureless or not) whose first parameter is the object for members.
template <class F, class = decltype(&std::remove_reference_t<F>::operator())>
auto WrapMethod(const char* type, const char* name, F f) {
  using Sig = typename pybind11::detail::remove_class<decltype(&std::remove_reference_t<F>::operator())>::type;
  return WrapLambda(type, name, std::move(f), static_cast<std::add_pointer_t<Sig>>(nullptr));
}

// A script assigning a callback field (a callable, another callback or None) drops the old
// value: its script callables that the new value does not keep are released now, also when the
// script still holds a copy of the old value it read before. Such a copy would otherwise keep
// them, and whatever they refer to, alive; a copy the script keeps in its own object (say a
// handler's self) would be a cycle through native code that the collector never frees.
template <class D>
void ReleaseReplacedCallbacks(const D& old, const D& now) {
  GCPython::Instance().DisposeReplacedPythonHandles(old, now);
}

// Property reads go through descriptors of our own, not through the binding layer's general
// call: a script reading a native property (the commonest step from a script into native code)
// then costs no argument tuple, no overload walk and no type lookup by name. A read gives a new
// reference, or null with the Python error set.
using PropertyRead = std::function<PyObject*(PyObject* self)>;

// owner.name reads through `read`; assigning calls `setter` (a bound function of self and the
// value), or fails as for a read-only property when it is null. (Plain object pointers here:
// the binding layer's own types would make these functions private to the library.)
void AddNativeProperty(PyObject* owner, const char* name, PropertyRead read, PyObject* setter);
// owner.Instance: the service's one instance, read-only (assigning it on the class fails).
void AddServiceInstance(PyObject* owner, PyObject* instance);
// Sets the TypeError for a property read on an object of another type; returns null.
PyObject* RaiseWrongSelf(PyObject* self, const char* type_name);
// The Python error for the exception being handled, made by the same translators as for any
// bound call.
void SetPythonErrorFromCurrentException();

// Hidden like pybind11's own classes, which it derives from (else every instance warns).
template <class T, class... Options>
class __attribute__((visibility("hidden"))) Class : public pybind11::class_<T, Options...> {
 public:
  using Base = pybind11::class_<T, Options...>;

  template <class... Extra>
  Class(pybind11::handle scope, const char* name, const Extra&... extra)
      : Base(scope, name, extra...), name_(name) {}

  // The static read-only property Instance: the service singleton T::Instance(), made into
  // its script object once (the singleton is never replaced).
  Class& Instance() {
    AddServiceInstance(this->ptr(),
                       pybind11::cast(&T::Instance(), pybind11::return_value_policy::reference).ptr());
    return *this;
  }

  template <class M, class... Extra>
  Class& Method(const char* name, M m, const Extra&... extra) {
    this->def(name, WrapMethod(name_, name, m), extra...);
    return *this;
  }

  template <class M, class... Extra>
  Class& StaticMethod(const char* name, M m, const Extra&... extra) {
    this->def_static(name, WrapMethod(name_, name, m), extra...);
    return *this;
  }

  template <class G>
  Class& Property(const char* name, G getter) {
    AddProperty(name, WrapMethod(name_, name, getter), pybind11::cpp_function());
    return *this;
  }

  template <class G, class S>
  Class& Property(const char* name, G getter, S setter) {
    using V = std::decay_t<GetterResult<G>>;
    pybind11::cpp_function set;
    if constexpr (IsDelegate<V>::value) {
      auto wrapped = WrapMethod(name_, name, setter);
      set = Setter([getter, wrapped](T& self, const V& v) {
        V old = std::invoke(getter, self);
        wrapped(self, v);
        ReleaseReplacedCallbacks(old, std::invoke(getter, self));
      });
    } else {
      set = Setter(WrapMethod(name_, name, setter));
    }
    AddProperty(name, WrapMethod(name_, name, getter), set);
    return *this;
  }

  template <class V>
  Class& StaticProperty(const char* name, V (*getter)()) {
    this->def_property_readonly_static(name, [getter](pybind11::object) { return getter(); });
    return *this;
  }

  // A public field, read and written in place.
  template <class V>
  Class& Field(const char* name, V T::*field) {
    if constexpr (IsDelegate<V>::value) {
      AddNativeProperty(this->ptr(), name, Read([field](const T& self) -> V { return self.*field; }),
                        Setter([field](T& self, const V& v) {
                          V old = std::move(self.*field);
                          self.*field = v;
                          ReleaseReplacedCallbacks(old, self.*field);
                        }).ptr());
    } else {
      AddNativeProperty(this->ptr(), name, Read([field](const T& self) -> const V& { return self.*field; }),
                        Setter([field](T& self, const V& v) { self.*field = v; }).ptr());
    }
    return *this;
  }

  // An atomic counter field, read and written as its value.
  template <class V>
  Class& Field(const char* name, std::atomic<V> T::*field) {
    AddNativeProperty(this->ptr(), name, Read([field](const T& self) { return (self.*field).load(); }),
                      Setter([field](T& self, V v) { (self.*field).store(v); }).ptr());
    return *this;
  }

  template <class V>
  Class& ReadOnlyField(const char* name, const V T::*field) {
    AddNativeProperty(this->ptr(), name, Read([field](const T& self) -> const V& { return self.*field; }),
                      nullptr);
    return *this;
  }

  template <class V>
  Class& Constant(const char* name, V value) {
    this->attr(name) = pybind11::cast(value);
    return *this;
  }

 private:
  // What a getter gives for the object; void for getters that do not take it.
  template <class G, class = void>
  struct GetterResultOf {
    using type = void;
  };
  template <class G>
  struct GetterResultOf<G, std::enable_if_t<std::is_invocable_v<G, T&>>> {
    using type = std::invoke_result_t<G, T&>;
  };
  template <class G>
  using GetterResult = typename GetterResultOf<G>::type;

  // A getter of the object as a native read: results that refer into the object keep it alive,
  // as a bound getter's would.
  template <class F>
  static PropertyRead Read(F get) {
    using R = std::invoke_result_t<const F&, T&>;
    const pybind11::detail::type_info* info = pybind11::detail::get_type_info(typeid(T));
    if (info == nullptr) pybind11::pybind11_fail("a property of a class that is not bound yet");
    return [get = std::move(get), info](PyObject* self) -> PyObject* {
      try {
        pybind11::detail::type_caster_generic caster(info);
        if (!caster.load(self, false) || caster.value == nullptr)
          return RaiseWrongSelf(self, info->type->tp_name);
        auto policy = pybind11::detail::return_value_policy_override<R>::policy(
            pybind11::return_value_policy::reference_internal);
        return pybind11::detail::make_caster<R>::cast(get(*static_cast<T*>(caster.value)), policy, self)
            .ptr();
      } catch (...) {
        SetPythonErrorFromCurrentException();
        return nullptr;
      }
    };
  }

  template <class F>
  void AddProperty(const char* name, F get, const pybind11::cpp_function& set) {
    if constexpr (std::is_invocable_v<const F&, T&>) {
      AddNativeProperty(this->ptr(), name, Read(std::move(get)), set.ptr());
    } else {
      // A getter of the holder (a shared pointer to the object) goes through the binding layer.
      this->def_property(name, pybind11::cpp_function(std::move(get), pybind11::is_method(*this)), set,
                         pybind11::return_value_policy::reference_internal);
    }
  }

  template <class F>
  pybind11::cpp_function Setter(F set) {
    return pybind11::cpp_function(std::move(set), pybind11::is_method(*this));
  }

  const char* name_;
};

// A callback kind as the scripts see it: callable with the kind's arguments, combined with +
// (a callable on either side becomes a dispatcher), a callable removed with - (by identity:
// the same function, or the same object and method), len() and truth for its callables.
template <class D, class... A>
void BindCallbackKind(pybind11::handle scope, const char* name, Delegate<A...>*) {
  pybind11::class_<D>(scope, name)
      .def(pybind11::init<>())
      .def("__call__", [](const D& d, A... a) { d(a...); })
      .def("__add__", [](const D& self, const D& other) { return self + other; })
      .def("__radd__", [](const D& self, const D& other) { return other + self; })
      .def("__sub__",
           [name](const D& self, pybind11::handle other) -> D {
             if (pybind11::isinstance<D>(other)) return self - other.cast<const D&>();
             if (PyCallable_Check(other.ptr())) return self - ScriptIdentityDelegate<D>(other.ptr());
             throw pybind11::type_error(std::string("cannot remove this from a ") + name);
           })
      .def("__len__", [](const D& d) { return d.size(); })
      .def("__nonzero__", [](const D& d) { return !d.empty(); })
      .def("__repr__", [name](const D& d) {
        return std::string("<") + name + " of " + std::to_string(d.size()) + ">";
      });
}

template <class D>
void BindCallbackKind(pybind11::handle scope, const char* name) {
  BindCallbackKind<D>(scope, name, static_cast<D*>(nullptr));
}

}  // namespace script

namespace pybind11 {
namespace detail {

// Delegate arguments and properties: an existing callback object, None (empty), or any
// callable (a new dispatcher of the registered kind).
template <class D>
// Hidden like pybind11's own casters, which it derives from.
class __attribute__((visibility("hidden"))) delegate_caster : public type_caster_base<D> {
  using Base = type_caster_base<D>;

 public:
  bool load(handle src, bool convert) {
    if (src.is_none()) {
      made_ = D();
      this->value = &made_;
      return true;
    }
    if (Base::load(src, convert)) return true;
    if (!PyCallable_Check(src.ptr())) return false;
    made_ = script::DelegateFromCallable<D>(src.ptr());
    this->value = &made_;
    return true;
  }

 private:
  D made_;
};

template <class... A>
class type_caster<Delegate<A...>> : public delegate_caster<Delegate<A...>> {};
template <class Tag, class... A>
class type_caster<TaggedDelegate<Tag, A...>> : public delegate_caster<TaggedDelegate<Tag, A...>> {};
// The UI toolkit's callbacks: None (empty) or any callable (a new dispatcher of the kind
// registered for that callback type). A script reads them back as None.
template <class Tag, class R, class... A>
class type_caster<ui::Callback<Tag, R, A...>> {
  using K = ui::Callback<Tag, R, A...>;

 public:
  PYBIND11_TYPE_CASTER(K, _("Callable"));
  bool load(handle src, bool) {
    if (src.is_none()) {
      value = K();
      return true;
    }
    if (!PyCallable_Check(src.ptr())) return false;
    value = script::DelegateFromCallable<K>(src.ptr());
    return true;
  }
  static handle cast(const K&, return_value_policy, handle) { return none().release(); }
};

}  // namespace detail
}  // namespace pybind11

namespace script {

// A UI callback that compares equal (by identity) to the one a dispatcher for callable would
// have, calling nothing: what removing a script listener compares with.
template <class K>
K UICallbackIdentity(PyObject* callable) {
  const void* target = nullptr;
  const void* method = nullptr;
  bridge::Dispatcher::IdentityOf(callable, &target, &method);
  return K([](auto&&...) {}, target, method, nullptr);
}

}  // namespace script
