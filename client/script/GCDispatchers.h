// Dispatchers: the native end of a script callable handed to native code as a callback.
//
// The bridge makes one when a script assigns a callable where a callback of a registered
// kind is expected (GCDelegate::RegDelegateForPython). Each Invoke packs its arguments into
// the reused argument list and calls SafeDispatch, which checks the thread, calls the script
// under the interpreter lock and logs a Python exception with its traceback; a failing script
// callback never stops the other callables of the same list.
//
// Adding a dispatcher for a new parameter list: derive from SafeDispatcher, give it an Invoke
// that appends the arguments in order, and register the callback kind with
// RegisterScriptCallbackKind<Kind, Dispatcher>("Name") in GCDelegate::RegDelegateForPython.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

#include <glm/vec3.hpp>

#include "client/core/Delegate.h"
#include "client/script/GCDelegate.h"
#include "platform/bridge/Bridge.h"
#include "platform/ui/UICallback.h"

class SafeDispatcher : public bridge::Dispatcher, public DelegateTarget {
 public:
  SafeDispatcher(PyObject* target, const char* kind) : bridge::Dispatcher(target, kind) {}
  // A callback replaced or removed on the main thread (field set, `-=`) is released here:
  // nothing leaks. Only one dropped on another thread is left to the bridge's leak count.
  ~SafeDispatcher() override;
  // Calls the target with args; false when refused (wrong thread) or when it failed (logged).
  bool SafeDispatch(const bridge::ArgList& args);
  // The same, handing the target's return value to convert (lock held) while it is alive;
  // false, and convert is not called, when refused or failed.
  bool SafeDispatchResult(const bridge::ArgList& args, void (*convert)(PyObject*, void*), void* out);
  void SafeBreakCycle() { BreakCycle(); }

  bridge::ArgList arr;
};

class GCEmptyDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke() {
    arr.clear();
    SafeDispatch(arr);
  }
};

class GCIntParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(int32_t i) {
    arr.clear();
    arr.Int32(i);
    SafeDispatch(arr);
  }
  // For callbacks that want a text back (the UI list's item provider): the target's return
  // value when it is a string, else "".
  std::string InvokeForText(int32_t i);
};

class GCStringParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(const std::string& s) {
    arr.clear();
    arr.String(s);
    SafeDispatch(arr);
  }
};

class GCLongLongParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(int64_t l0, int64_t l1) {
    arr.clear();
    arr.Int64(l0);
    arr.Int64(l1);
    SafeDispatch(arr);
  }
};

class GCStringStringParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(const std::string& s0, const std::string& s1) {
    arr.clear();
    arr.String(s0);
    arr.String(s1);
    SafeDispatch(arr);
  }
};

class GCIntStringParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(int32_t i, const std::string& s) {
    arr.clear();
    arr.Int32(i);
    arr.String(s);
    SafeDispatch(arr);
  }
};

// Makes the script's Vector3 for a Float3 argument (defined with the bindings).
PyObject* Vector3ToPython(const bridge::Arg& a);

class GCVector3Dispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(glm::vec3 pos) {
    arr.clear();
    arr.Float3(pos.x, pos.y, pos.z, &Vector3ToPython);
    SafeDispatch(arr);
  }
};

class GCIntVector3Dispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(int32_t i, glm::vec3 pos) {
    arr.clear();
    arr.Int32(i);
    arr.Float3(pos.x, pos.y, pos.z, &Vector3ToPython);
    SafeDispatch(arr);
  }
};

class GCByteArrayParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(const std::shared_ptr<GCByteArray>& bytes);
};

// --- The UI toolkit's callbacks ---

class GCFguiParamDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(std::shared_ptr<ui::EventContext> ec);
};

class GCobjectDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(std::shared_ptr<ui::GObject> obj);
};

class GCListItemDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(int index, std::shared_ptr<ui::GObject> item);
};

class TreeNodeCreateCellDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(std::shared_ptr<ui::TreeNode> node);
  // The cell the target returns; null (the tree's default cell) for anything else.
  std::shared_ptr<ui::GComponent> InvokeForCell(std::shared_ptr<ui::TreeNode> node);
};

class TreeNodeRenderDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(std::shared_ptr<ui::TreeNode> node);
};

class TreeNodeWillExpandDispatcher : public SafeDispatcher {
 public:
  using SafeDispatcher::SafeDispatcher;
  void Invoke(std::shared_ptr<ui::TreeNode> node, bool expand);
};

// --- Registration of callback kinds ---

// The factory the bridge keeps for one callback kind: a callable (lock held) becomes a
// delegate of that kind, bound to a new dispatcher whose identity is the callable's.
template <class D>
using ScriptDelegateFactory = D (*)(PyObject* callable, const char* kind);

namespace script_detail {

template <class Disp, class... A>
Delegate<A...> MakeDispatcherDelegate(PyObject* callable, const char* kind) {
  auto disp = std::make_shared<Disp>(callable, kind);
  Disp* raw = disp.get();
  DelegateIdentity id;
  id.target = raw->identity_target();
  const void* method = raw->identity_method();
  std::memcpy(id.method.data(), &method, sizeof(method));
  return Delegate<A...>(id, [raw](A... args) { raw->Invoke(args...); }, std::move(disp));
}

template <class Disp, class... A>
ScriptDelegateFactory<Delegate<A...>> FactoryFor(Delegate<A...>*) {
  return &MakeDispatcherDelegate<Disp, A...>;
}

template <class Disp, class Tag, class... A>
TaggedDelegate<Tag, A...> MakeTaggedDispatcherDelegate(PyObject* callable, const char* kind) {
  return TaggedDelegate<Tag, A...>(MakeDispatcherDelegate<Disp, A...>(callable, kind));
}

template <class Disp, class Tag, class... A>
ScriptDelegateFactory<TaggedDelegate<Tag, A...>> FactoryFor(TaggedDelegate<Tag, A...>*) {
  return &MakeTaggedDispatcherDelegate<Disp, Tag, A...>;
}

}  // namespace script_detail

// Lets scripts pass a callable where native code expects a Kind; Disp serves it.
template <class Kind, class Disp>
void RegisterScriptCallbackKind(const char* name) {
  ScriptDelegateFactory<Kind> f = script_detail::FactoryFor<Disp>(static_cast<Kind*>(nullptr));
  bridge::RegisterCallbackKind(std::type_index(typeid(Kind)), name,
                               reinterpret_cast<bridge::OpaqueFactory>(f));
}

// Keeps a UI toolkit callback's dispatcher, and releases its script callable at once (on the
// main thread, while the interpreter runs) when the last copy of the callback goes.
class ScriptCallbackOwner {
 public:
  explicit ScriptCallbackOwner(std::shared_ptr<SafeDispatcher> d) : d_(std::move(d)) {}
  ~ScriptCallbackOwner();

 private:
  std::shared_ptr<SafeDispatcher> d_;
};

namespace script_detail {

template <class Kind, class Disp, class R, class... A>
Kind WrapUICallback(std::shared_ptr<Disp> disp, R (Disp::*call)(A...)) {
  Disp* raw = disp.get();
  const void* target = raw->identity_target();
  const void* method = raw->identity_method();
  return Kind([raw, call](A... a) -> R { return (raw->*call)(a...); }, target, method,
              std::make_shared<ScriptCallbackOwner>(std::move(disp)));
}

template <class Kind, class Disp, auto Call>
Kind MakeUICallback(PyObject* callable, const char* kind) {
  return WrapUICallback<Kind>(std::make_shared<Disp>(callable, kind), Call);
}

}  // namespace script_detail

// Lets scripts pass a callable where the UI toolkit expects a Kind; Disp's member Call serves
// it (its result, if any, is the callback's).
template <class Kind, class Disp, auto Call>
void RegisterUICallbackKind(const char* name) {
  ScriptDelegateFactory<Kind> f = &script_detail::MakeUICallback<Kind, Disp, Call>;
  bridge::RegisterCallbackKind(std::type_index(typeid(Kind)), name,
                               reinterpret_cast<bridge::OpaqueFactory>(f));
}

// The delegate of kind Kind for a script callable (lock held). Raises std::invalid_argument
// naming the kind when it was never registered.
template <class Kind>
Kind MakeScriptDelegate(PyObject* callable) {
  const bridge::CallbackKind* k = bridge::FindCallbackKind(std::type_index(typeid(Kind)));
  if (!k) throw std::invalid_argument("callback kind not registered for scripts");
  auto f = reinterpret_cast<ScriptDelegateFactory<Kind>>(k->factory);
  return f(callable, k->name.c_str());
}

// A delegate equal (by identity) to the one a dispatcher for callable would have, calling
// nothing: what removing a script callable from a list compares with.
template <class Kind>
Kind ScriptIdentityDelegate(PyObject* callable) {
  const void* target = nullptr;
  const void* method = nullptr;
  bridge::Dispatcher::IdentityOf(callable, &target, &method);
  DelegateIdentity id;
  id.target = target;
  std::memcpy(id.method.data(), &method, sizeof(method));
  return Kind(id, [](auto&&...) {});
}
