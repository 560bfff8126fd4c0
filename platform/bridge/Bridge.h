// The script bridge: the embedded CPython 2.7 interpreter as native code sees it.
//
// It owns the interpreter's life (initialise, shut down), the interpreter lock as explicit
// tokens, releasable handles to interpreter objects, fetched Python exceptions, the base of
// callback dispatchers and the registry of callback kinds that scripts may hand to native code.
//
// Every wrapper that holds an interpreter reference (lock token, object handle, exception,
// dispatcher) is released explicitly by its owner. One that is reclaimed without that release
// raises its leak counter (any thread; the counters are atomics) and its references are queued
// and dropped on the interpreter's main thread at the next lock acquisition. Shutdown releases
// every wrapper still alive before the interpreter is finalised, so nothing touches the
// interpreter after it is gone and a clean stop reports no leak.
//
// Threads: the interpreter is started, entered and shut down on one thread (the main thread).
// Callers check the thread before they enter; only wrapper destruction and the leak counters
// may happen elsewhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

struct _object;
using PyObject = _object;

namespace bridge {

// --- Leak counters (owned by the client; set once before Initialize) ---
struct LeakCounters {
  std::atomic<int32_t>* gil = nullptr;
  std::atomic<int32_t>* object = nullptr;
  std::atomic<int32_t>* exception = nullptr;
  std::atomic<int32_t>* delegate = nullptr;
};
void SetLeakCounters(const LeakCounters& counters);

// --- Interpreter ---
using ModuleInit = void (*)();
// A module compiled into the client, importable by its name. Before the first Initialize.
void AddBuiltinModule(const char* name, ModuleInit init);
// Starts the interpreter with python_home as its home (also the process's PYTHONHOME) and
// gives the lock back, so that every entry takes it through AcquireLock. Site packages are
// not imported: no code from outside the home runs at start-up.
void Initialize(const std::string& python_home);
bool IsInitialized();
// Releases every wrapper still alive and the queued references, then finalises.
void Shutdown();
// True on the thread that initialised the interpreter.
bool OnInterpreterThread();

// --- The interpreter lock ---
class LockToken {
 public:
  LockToken() = default;
  LockToken(LockToken&& o) noexcept : state_(o.state_), held_(o.held_), on_interpreter_thread_(o.on_interpreter_thread_) {
    o.held_ = false;
  }
  LockToken& operator=(LockToken&& o) noexcept;
  LockToken(const LockToken&) = delete;
  LockToken& operator=(const LockToken&) = delete;
  // A token dropped while held counts as a lock leak; the lock is given back here.
  ~LockToken();
  bool held() const { return held_; }

 private:
  friend LockToken AcquireLock();
  friend void ReleaseLock(LockToken& token);
  int state_ = 0;
  bool held_ = false;
  bool on_interpreter_thread_ = false;  // taken there: counted in LockDepth
};
LockToken AcquireLock();
void ReleaseLock(LockToken& token);  // releasing twice is harmless
// Tokens held on the interpreter's thread: above 0 while native code or a script runs inside
// the interpreter (nothing may shut it down then).
int LockDepth();

// Takes the lock for a scope and gives it back explicitly at its end.
class ScopedLock {
 public:
  ScopedLock() : token_(AcquireLock()) {}
  ~ScopedLock() { ReleaseLock(token_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  LockToken token_;
};

// --- Wrappers: the shared bookkeeping of every interpreter reference native code keeps ---
enum class WrapperKind : uint8_t { Object, Exception, Delegate };

namespace detail {
struct Node;
Node* NewNode(WrapperKind kind);
// Drops the node; its references go to the release queue (and count) unless released.
void DropNode(Node* node);
PyObject* NodeObject(const Node* node, int slot);
void SetNodeObject(Node* node, int slot, PyObject* obj);  // takes the reference
bool NodeReleased(const Node* node);
void ReleaseNode(Node* node);  // lock held: drops the references now
}  // namespace detail

// A native reference to a live interpreter object, released explicitly (lock held).
class ScriptObject {
 public:
  ScriptObject() = default;
  // Takes a new reference (none stays empty).
  static ScriptObject Steal(PyObject* new_reference);
  // Adds a reference of its own (lock held).
  static ScriptObject Borrow(PyObject* borrowed);
  ScriptObject(ScriptObject&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
  ScriptObject& operator=(ScriptObject&& o) noexcept;
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;
  ~ScriptObject();

  PyObject* get() const { return node_ ? detail::NodeObject(node_, 0) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  // No handle at all (cheaper than asking for the object).
  bool empty() const { return node_ == nullptr; }
  // Gives the reference back (lock held); releasing twice is harmless.
  void Release();
  // The reference, handed to the caller; the handle becomes empty (lock held).
  PyObject* Detach();

 private:
  detail::Node* node_ = nullptr;
};

// A reference that lives inside one locked scope only (arguments and results of a call):
// dropped at the end of the scope, with the lock still held. Not tracked, so it costs
// nothing beyond the reference itself.
class TempObject {
 public:
  TempObject() = default;
  explicit TempObject(PyObject* new_reference) : obj_(new_reference) {}
  TempObject(TempObject&& o) noexcept : obj_(o.obj_) { o.obj_ = nullptr; }
  TempObject& operator=(TempObject&& o) noexcept;
  TempObject(const TempObject&) = delete;
  TempObject& operator=(const TempObject&) = delete;
  ~TempObject() { Release(); }
  PyObject* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  void Release();

 private:
  PyObject* obj_ = nullptr;
};

// A Python exception fetched from the interpreter. what() is its full text: the traceback
// as the interpreter formats it, ending in "Type: message". The owner releases it (lock held)
// or restores it as the interpreter's current error.
class PythonException : public std::exception {
 public:
  // Takes the current error (lock held); there must be one.
  static PythonException Fetch();
  const char* what() const noexcept override { return state_->text.c_str(); }
  const std::string& text() const { return state_->text; }
  // The exception's type name, e.g. "ValueError".
  const std::string& type_name() const { return state_->type_name; }
  void Release();
  // Makes it the interpreter's current error again (for passing it on to a script).
  void Restore();

 private:
  struct State {
    detail::Node* node = nullptr;
    std::string text;
    std::string type_name;
    ~State();
  };
  std::shared_ptr<State> state_;
};

// --- Operations (lock held; a Python error raises PythonException) ---
// The Temp forms give scope-bound references for the arguments and results of one call.
TempObject TempImportModule(const std::string& dotted_name);
TempObject TempGetAttr(PyObject* obj, const std::string& name);
TempObject TempInvoke(PyObject* callable, PyObject* args_tuple);
TempObject TempInt(int32_t value);
TempObject TempString(const std::string& text);
TempObject TempTuple(const std::vector<PyObject*>& items);
TempObject TempTuple(PyObject* const* items, size_t count);
void RunStatement(const std::string& statement);
ScriptObject ImportModule(const std::string& dotted_name);
ScriptObject GetAttr(PyObject* obj, const std::string& name);
ScriptObject Invoke(PyObject* callable, PyObject* args_tuple /* none = no arguments */);
ScriptObject InvokeMethod(PyObject* obj, const std::string& name, PyObject* args_tuple);
ScriptObject MakeInt(int32_t value);
ScriptObject MakeString(const std::string& text);
ScriptObject MakeTuple(const std::vector<PyObject*>& items);
bool IsPythonInt(PyObject* obj);
long AsLong(PyObject* obj);
bool IsByteArray(PyObject* obj);
int64_t ByteArraySize(PyObject* obj);
char* ByteArrayStorage(PyObject* obj);

// --- Arguments of a dispatched callback, kept as native values until the call ---
struct Arg {
  enum class Type : uint8_t { Int32, Int64, Bool, String, Float3, Custom };
  Type type = Type::Int32;
  int64_t i = 0;
  float f[3] = {0, 0, 0};
  std::string s;
  std::shared_ptr<const void> object;
  // Custom and Float3: makes the interpreter object (a new reference, lock held).
  PyObject* (*convert)(const Arg&) = nullptr;
};

class ArgList {
 public:
  void clear() { n_ = 0; }
  size_t size() const { return n_; }
  const Arg& operator[](size_t k) const { return items_[k]; }
  void Int32(int32_t v) { Next(Arg::Type::Int32).i = v; }
  void Int64(int64_t v) { Next(Arg::Type::Int64).i = v; }
  void Bool(bool v) { Next(Arg::Type::Bool).i = v ? 1 : 0; }
  void String(const std::string& v) { Next(Arg::Type::String).s = v; }
  void Float3(float x, float y, float z, PyObject* (*convert)(const Arg&)) {
    Arg& a = Next(Arg::Type::Float3);
    a.f[0] = x, a.f[1] = y, a.f[2] = z;
    a.convert = convert;
  }
  void Custom(std::shared_ptr<const void> object, PyObject* (*convert)(const Arg&)) {
    Arg& a = Next(Arg::Type::Custom);
    a.object = std::move(object);
    a.convert = convert;
  }

 private:
  Arg& Next(Arg::Type t) {
    if (n_ == items_.size()) items_.emplace_back();
    Arg& a = items_[n_++];
    a.type = t;
    a.object.reset();
    return a;
  }
  std::vector<Arg> items_;  // reused: slots past n_ are spare
  size_t n_ = 0;
};

// --- Dispatchers: native callbacks that call a script callable ---
class Dispatcher {
 public:
  // Holds its own reference to callable (lock held). kind names the callback kind served.
  Dispatcher(PyObject* callable, const char* kind);
  virtual ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  PyObject* target() const { return detail::NodeObject(node_, 0); }
  const char* kind() const { return kind_; }
  bool released() const { return detail::NodeReleased(node_); }
  // Identity of the callable: (self, function) of a bound method, else (callable, none).
  const void* identity_target() const { return identity_target_; }
  const void* identity_method() const { return identity_method_; }

  // Takes the lock, converts args, calls the target. The result is dropped unless result is
  // given. A Python error raises PythonException (already released: its text is all that
  // is left); a released dispatcher calls nothing.
  void Dispatch(const ArgList& args, ScriptObject* result = nullptr);
  // Drops the reference to the target (lock held), so that the pair can be reclaimed.
  void BreakCycle();
  // The explicit release (lock held).
  void Release() { BreakCycle(); }

  // Identity of a callable as a dispatcher made for it would have it.
  static void IdentityOf(PyObject* callable, const void** target, const void** method);

 private:
  detail::Node* node_;
  const char* kind_;
  const void* identity_target_ = nullptr;
  const void* identity_method_ = nullptr;
};

// --- Callback kinds: which dispatcher serves which native callback type ---
// The client's typed factory, kept here as an untyped function pointer: function pointers
// convert to one another and back without loss, object pointers need not hold them.
using OpaqueFactory = void (*)();
struct CallbackKind {
  std::type_index type;
  std::string name;
  OpaqueFactory factory;
};
// Raises std::logic_error for a type registered twice or once the kinds are locked.
void RegisterCallbackKind(std::type_index type, const std::string& name, OpaqueFactory factory);
const CallbackKind* FindCallbackKind(std::type_index type);
void ClearCallbackKinds();

// Process-wide flag set by the scripts (GCDelegate.LockDelegate): once set, the set of
// callback kinds is frozen and further registrations are refused.
extern std::atomic<bool> lock_delegate;

// Figures for tests: wrappers alive and references waiting in the release queue.
size_t LiveWrapperCount();
size_t PendingReleaseCount();

}  // namespace bridge
