/*
 * Runs an embedded CPython interpreter and keeps account of the references native code holds in
 * it. Wrappers keep their references in nodes on one list under g_mutex, and that mutex is free
 * whenever a reference is decremented, because a decrement can run script code that comes back
 * here. An explicit release decrements at once, while a wrapper destroyed with references still
 * inside queues them for the next AcquireLock on the interpreter's thread. Dispatch takes the
 * interpreter lock, converts native arguments, calls the script and turns a Python error into a
 * C++ exception. Initialize precedes any entry, and Shutdown empties the listed nodes before
 * finalising.
 */
#include "platform/bridge/Bridge.h"

#include <Python.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace bridge {

std::atomic<bool> lock_delegate{false};

namespace detail {

// The references behind one wrapper. An exception fills the slots with type, value and traceback;
// objects and delegates use slot 0 alone.
struct Node {
  WrapperKind kind;
  // Set once the references have been given back or handed on; DropNode then neither counts a leak
  // nor queues anything.
  bool released = false;
  PyObject* obj[3] = {nullptr, nullptr, nullptr};
  Node* prev = nullptr;
  Node* next = nullptr;
};

}  // namespace detail

namespace {

using detail::Node;

// Guards the list of live wrappers and the release queue: wrappers may be reclaimed on any
// thread, everything else happens on the interpreter's thread.
std::mutex g_mutex;
Node g_live_head;  // sentinel of a circular list
size_t g_live_count = 0;
std::vector<PyObject*> g_pending;
// Lets AcquireLock skip the mutex when nothing is queued. It is written with g_mutex held,
// together with the queue.
std::atomic<bool> g_has_pending{false};

LeakCounters g_counters;
std::atomic<bool> g_initialized{false};
std::thread::id g_interpreter_thread;
// The thread state saved when Initialize gives up the lock; Shutdown needs it to take the lock
// back.
PyThreadState* g_main_state = nullptr;
int g_lock_depth = 0;  // interpreter thread only
std::string g_home;  // Py_SetPythonHome keeps the pointer

struct ModuleEntry {
  const char* name;
  ModuleInit init;
};
std::vector<ModuleEntry> g_modules;
// Stays true after Shutdown, so a second Initialize does not append the same modules again.
bool g_modules_installed = false;

// The map is allocated once and not deleted, so it stays usable while static objects are destroyed
// at process exit.
std::unordered_map<std::type_index, CallbackKind>& Kinds() {
  static auto* kinds = new std::unordered_map<std::type_index, CallbackKind>();
  return *kinds;
}

// A counter that was not supplied is null, and the event then goes uncounted.
void Count(std::atomic<int32_t>* counter) {
  if (counter) counter->fetch_add(1, std::memory_order_relaxed);
}

void EnsureListInitialised() {
  // An empty list is the sentinel linked to itself, so linking and unlinking need no null checks
  // at either end.
  if (!g_live_head.next) g_live_head.next = g_live_head.prev = &g_live_head;
}

// Decrements references collected from wrappers; runs with the lock held and the registry
// mutex free, since a decrement can run script code that makes or drops wrappers.
void DecRefAll(std::vector<PyObject*>& refs) {
  for (PyObject* o : refs) Py_XDECREF(o);
  refs.clear();
}

// Takes the whole queue in one swap and decrements after the mutex is free. A __del__ run by a
// decrement may drop another wrapper, whose DropNode locks the same non-recursive mutex; what it
// queues waits for a later drain.
void DrainPending() {
  std::vector<PyObject*> refs;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    refs.swap(g_pending);
    g_has_pending.store(false, std::memory_order_release);
  }
  DecRefAll(refs);
}

[[noreturn]] void ThrowCurrent() { throw PythonException::Fetch(); }

// Passes a new reference through unchanged, or throws the pending Python error when the call
// returned null.
PyObject* Check(PyObject* result) {
  if (!result) ThrowCurrent();
  return result;
}

// Asks the traceback module for the full text and joins its lines. If that yields nothing, it
// builds "Type: message" from the exception itself. The arguments stay owned by the caller.
std::string FormatException(PyObject* type, PyObject* value, PyObject* tb) {
  std::string text;
  PyObject* mod = PyImport_ImportModule("traceback");
  PyObject* lines =
      mod ? PyObject_CallMethod(mod, const_cast<char*>("format_exception"), const_cast<char*>("OOO"),
                                type, value ? value : Py_None, tb ? tb : Py_None)
          : nullptr;
  if (lines && PyList_Check(lines)) {
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(lines); ++k) {
      PyObject* line = PyList_GET_ITEM(lines, k);
      if (PyString_Check(line)) text.append(PyString_AS_STRING(line), PyString_GET_SIZE(line));
    }
  }
  Py_XDECREF(lines);
  Py_XDECREF(mod);
  if (text.empty()) {
    // The failed import or call may have left its own error set; it is cleared before str() runs
    // interpreter code again.
    PyErr_Clear();
    PyObject* s = value ? PyObject_Str(value) : nullptr;
    text = std::string(type && PyExceptionClass_Check(type) ? PyExceptionClass_Name(type)
                                                            : "exception") +
           ": " + (s && PyString_Check(s) ? PyString_AS_STRING(s) : "");
    Py_XDECREF(s);
    // str() on the value can fail too, and that error must not stay behind as the current one.
    PyErr_Clear();
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

namespace detail {

// Links the node right behind the sentinel, so a walk from the head meets the newest wrapper
// first. The slots start empty and the caller fills them.
Node* NewNode(WrapperKind kind) {
  Node* n = new Node();
  n->kind = kind;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureListInitialised();
  n->next = g_live_head.next;
  n->prev = &g_live_head;
  g_live_head.next->prev = n;
  g_live_head.next = n;
  ++g_live_count;
  return n;
}

// Unlinks and deletes the node from any thread. The interpreter lock may not be held here, so
// references still inside are queued instead of decremented.
void DropNode(Node* n) {
  if (!n) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    n->prev->next = n->next;
    n->next->prev = n->prev;
    --g_live_count;
    // A node that never received a reference is not a leak, even though released is still false.
    bool holds = n->obj[0] || n->obj[1] || n->obj[2];
    if (!n->released && holds) {
      switch (n->kind) {
        case WrapperKind::Object: Count(g_counters.object); break;
        case WrapperKind::Exception: Count(g_counters.exception); break;
        case WrapperKind::Delegate: Count(g_counters.delegate); break;
      }
      // Without an interpreter the references died with it.
      if (g_initialized.load(std::memory_order_acquire)) {
        for (PyObject* o : n->obj)
          if (o) g_pending.push_back(o);
        g_has_pending.store(true, std::memory_order_release);
      }
    }
  }
  delete n;
}

PyObject* NodeObject(const Node* n, int slot) { return n->obj[slot]; }

void SetNodeObject(Node* n, int slot, PyObject* obj) {
  PyObject* old = n->obj[slot];
  // The new object is in place before the old one is decremented, since that decrement can run
  // script code that reads this node.
  n->obj[slot] = obj;
  if (obj) n->released = false;
  Py_XDECREF(old);
}

// Slot 0 alone decides: a node whose first slot is empty counts as released whatever the flag
// says.
bool NodeReleased(const Node* n) { return n->released || !n->obj[0]; }

// Moves the references out under the mutex and decrements them after it is free. A second call
// finds empty slots and does nothing. The node stays on the list until DropNode.
void ReleaseNode(Node* n) {
  PyObject* refs[3];
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int k = 0; k < 3; ++k) {
      refs[k] = n->obj[k];
      n->obj[k] = nullptr;
    }
    n->released = true;
  }
  for (PyObject* o : refs) Py_XDECREF(o);
}

}  // namespace detail

// --- Leak counters, interpreter ---

void SetLeakCounters(const LeakCounters& counters) { g_counters = counters; }

// Keeps the name pointer without copying the text, so the string must outlive the interpreter; a
// literal does. Duplicates are found by comparing text, not pointers.
void AddBuiltinModule(const char* name, ModuleInit init) {
  for (const auto& m : g_modules)
    if (std::string(m.name) == name) throw std::logic_error(std::string("module added twice: ") + name);
  if (g_modules_installed) throw std::logic_error("builtin modules are added before the interpreter starts");
  g_modules.push_back({name, init});
}

void Initialize(const std::string& python_home) {
  if (Py_IsInitialized()) throw std::logic_error("the interpreter is already running");
  // The table of builtin modules is the interpreter's for the whole process: add it once.
  if (!g_modules_installed) {
    for (const auto& m : g_modules)
      if (PyImport_AppendInittab(m.name, m.init) == -1) throw std::runtime_error("cannot add module");
    g_modules_installed = true;
  }
  g_home = python_home;
  // The home must be set before the interpreter starts, because start-up derives the module search
  // path from it.
  Py_SetPythonHome(const_cast<char*>(g_home.c_str()));
  Py_NoSiteFlag = 1;
  // The client's own home and search path decide what runs, not the PYTHON* variables of
  // whoever started the process (PYTHONPATH, PYTHONHOME, PYTHONSTARTUP, ...).
  Py_IgnoreEnvironmentFlag = 1;
  Py_InitializeEx(0);  // the engine owns the signals
  // Creates the interpreter lock and leaves this thread holding it, ready for PyEval_SaveThread to
  // give up below.
  PyEval_InitThreads();
  g_interpreter_thread = std::this_thread::get_id();
  // Each start opens the registration of callback kinds again.
  lock_delegate.store(false);
  g_initialized.store(true, std::memory_order_release);
  g_main_state = PyEval_SaveThread();
}

bool IsInitialized() { return g_initialized.load(std::memory_order_acquire); }

bool OnInterpreterThread() { return std::this_thread::get_id() == g_interpreter_thread; }

void Shutdown() {
  if (!IsInitialized()) return;
  // Takes the lock back with the saved state; the decrements below need it.
  PyEval_RestoreThread(g_main_state);
  g_main_state = nullptr;
  // Releasing can run script code (__del__) that drops more wrappers: repeat until quiet.
  for (int round = 0; round < 8; ++round) {
    std::vector<PyObject*> refs;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      EnsureListInitialised();
      // Nodes are emptied but stay linked, since their wrappers still own them. Being marked
      // released, they count no leak when their owners drop them later.
      for (Node* n = g_live_head.next; n != &g_live_head; n = n->next) {
        for (PyObject*& o : n->obj) {
          if (o) refs.push_back(o);
          o = nullptr;
        }
        n->released = true;
      }
      refs.insert(refs.end(), g_pending.begin(), g_pending.end());
      g_pending.clear();
      g_has_pending.store(false);
    }
    // A round that finds neither held nor queued references ends the loop early.
    if (refs.empty()) break;
    DecRefAll(refs);
  }
  // Without this, registering the same types after a restart would be refused as duplicates.
  ClearCallbackKinds();
  // Cleared before finalising, so a wrapper destroyed from here on no longer queues its references
  // for an interpreter that is going away.
  g_initialized.store(false, std::memory_order_release);
  pybind11::finalize_interpreter();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pending.clear();  // anything queued during finalisation went with the interpreter
  g_has_pending.store(false);
}

// --- Lock ---

LockToken& LockToken::operator=(LockToken&& o) noexcept {
  if (this != &o) {
    // A lock this token already holds is given back first, or its state would be overwritten and
    // the lock never released.
    if (held_) ReleaseLock(*this);
    state_ = o.state_;
    held_ = o.held_;
    on_interpreter_thread_ = o.on_interpreter_thread_;
    // The source no longer holds the lock, so only one of the two tokens gives it back.
    o.held_ = false;
  }
  return *this;
}

LockToken::~LockToken() {
  if (!held_) return;
  // ReleaseLock clears held_, so only a token that was not released explicitly gets this far and
  // is counted.
  Count(g_counters.gil);
  // Tokens are taken and dropped on the interpreter's thread; give the lock back there.
  if (OnInterpreterThread()) ReleaseLock(*this);
}

// Every call from native code into a script takes and gives back the lock: the thread is
// asked once per token.
LockToken AcquireLock() {
  LockToken t;
  // PyGILState_Ensure may be nested; the state it returns tells the matching release what to go
  // back to.
  t.state_ = static_cast<int>(PyGILState_Ensure());
  t.held_ = true;
  t.on_interpreter_thread_ = OnInterpreterThread();
  if (t.on_interpreter_thread_) {
    // Raised before the drain, so script code run by those decrements already sees a depth above
    // zero. A script that calls native code which takes the lock again goes from 1 to 2 and back
    // to 1.
    ++g_lock_depth;
    if (g_has_pending.load(std::memory_order_acquire)) DrainPending();
  }
  return t;
}

void ReleaseLock(LockToken& t) {
  if (!t.held_) return;
  // Cleared first, which makes a second release return at the check above.
  t.held_ = false;
  if (t.on_interpreter_thread_) --g_lock_depth;
  PyGILState_Release(static_cast<PyGILState_STATE>(t.state_));
}

int LockDepth() { return g_lock_depth; }

// --- ScriptObject ---

ScriptObject ScriptObject::Steal(PyObject* ref) {
  ScriptObject h;
  // A null reference gives a handle without a node, so nothing is tracked for it.
  if (!ref) return h;
  h.node_ = detail::NewNode(WrapperKind::Object);
  h.node_->obj[0] = ref;
  return h;
}

ScriptObject ScriptObject::Borrow(PyObject* obj) {
  Py_XINCREF(obj);
  return Steal(obj);
}

ScriptObject& ScriptObject::operator=(ScriptObject&& o) noexcept {
  if (this != &o) {
    // An object still held here is treated as dropped: it counts as a leak and is queued. Release
    // the handle before assigning over it.
    detail::DropNode(node_);
    node_ = o.node_;
    o.node_ = nullptr;
  }
  return *this;
}

ScriptObject::~ScriptObject() { detail::DropNode(node_); }

void ScriptObject::Release() {
  if (!node_) return;
  // Releasing first marks the node, so the drop that follows counts nothing and queues nothing.
  detail::ReleaseNode(node_);
  detail::DropNode(node_);
  node_ = nullptr;
}

PyObject* ScriptObject::Detach() {
  if (!node_) return nullptr;
  PyObject* o;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    o = node_->obj[0];
    node_->obj[0] = nullptr;
    // The caller now owns the reference, so the drop below must not take the node for a leak.
    node_->released = true;
  }
  detail::DropNode(node_);
  node_ = nullptr;
  return o;
}

// --- PythonException ---

PythonException::State::~State() { detail::DropNode(node); }

PythonException PythonException::Fetch() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  // Hands over ownership of all three references and clears the interpreter's error. Value and
  // traceback may be null.
  PyErr_Fetch(&type, &value, &tb);
  // With no error pending, a SystemError stands in, so the caller still gets an exception with a
  // type and a text.
  if (!type) {
    type = PyExc_SystemError;
    Py_INCREF(type);
    value = PyString_FromString("native code asked for a Python error while none was set");
  }
  // Turns a lazily raised error, where value may be a bare argument, into a real instance of its
  // type before it is formatted.
  PyErr_NormalizeException(&type, &value, &tb);
  PythonException e;
  // Copies of the exception share this state, as throwing may copy it; the node is dropped with
  // the last copy.
  e.state_ = std::make_shared<State>();
  e.state_->text = FormatException(type, value, tb);
  e.state_->type_name = PyExceptionClass_Check(type) ? PyExceptionClass_Name(type) : "exception";
  // Keeps what follows the last dot: in "exceptions.ValueError" the dot is at 10, so substr(11)
  // leaves "ValueError".
  size_t dot = e.state_->type_name.rfind('.');
  if (dot != std::string::npos) e.state_->type_name = e.state_->type_name.substr(dot + 1);
  e.state_->node = detail::NewNode(WrapperKind::Exception);
  e.state_->node->obj[0] = type;
  e.state_->node->obj[1] = value;
  e.state_->node->obj[2] = tb;
  return e;
}

// Only the interpreter references go; the text and the type name remain readable.
void PythonException::Release() {
  if (state_ && state_->node) detail::ReleaseNode(state_->node);
}

void PythonException::Restore() {
  if (!state_ || !state_->node) return;
  PyObject* refs[3];
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (int k = 0; k < 3; ++k) {
      refs[k] = state_->node->obj[k];
      state_->node->obj[k] = nullptr;
    }
    state_->node->released = true;
  }
  // PyErr_Restore takes over the three references, which is why they were moved out of the node.
  // After a Release or an earlier Restore the slots are empty and the current error is left alone.
  if (refs[0]) PyErr_Restore(refs[0], refs[1], refs[2]);
}

// --- TempObject ---

TempObject& TempObject::operator=(TempObject&& o) noexcept {
  if (this != &o) {
    Release();
    obj_ = o.obj_;
    o.obj_ = nullptr;
  }
  return *this;
}

void TempObject::Release() {
  PyObject* o = obj_;
  // The field is emptied before the decrement, so script code run by it cannot reach a reference
  // that is already going.
  obj_ = nullptr;
  Py_XDECREF(o);
}

// --- Operations ---

TempObject TempImportModule(const std::string& name) {
  return TempObject(Check(PyImport_ImportModule(name.c_str())));
}

TempObject TempGetAttr(PyObject* obj, const std::string& name) {
  return TempObject(Check(PyObject_GetAttrString(obj, name.c_str())));
}

TempObject TempInvoke(PyObject* callable, PyObject* args) {
  return TempObject(Check(PyObject_CallObject(callable, args)));
}

TempObject TempInt(int32_t value) { return TempObject(Check(PyInt_FromLong(value))); }

TempObject TempString(const std::string& text) {
  // The length is passed explicitly, so zero bytes inside the text are kept.
  return TempObject(
      Check(PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
}

TempObject TempTuple(const std::vector<PyObject*>& items) { return TempTuple(items.data(), items.size()); }

TempObject TempTuple(PyObject* const* items, size_t count) {
  PyObject* t = Check(PyTuple_New(static_cast<Py_ssize_t>(count)));
  for (size_t k = 0; k < count; ++k) {
    // PyTuple_SET_ITEM takes over a reference; the extra one leaves the caller's own untouched.
    // Items must not be null.
    Py_INCREF(items[k]);
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), items[k]);
  }
  return TempObject(t);
}

void RunStatement(const std::string& statement) {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  if (!main) ThrowCurrent();
  PyObject* globals = PyModule_GetDict(main);
  // One dictionary serves as globals and locals, so names a statement defines stay in __main__ for
  // later ones. Py_file_input accepts a whole block of statements and yields None.
  PyObject* r = Check(PyRun_String(statement.c_str(), Py_file_input, globals, globals));
  Py_DECREF(r);
}

ScriptObject ImportModule(const std::string& name) {
  return ScriptObject::Steal(Check(PyImport_ImportModule(name.c_str())));
}

ScriptObject GetAttr(PyObject* obj, const std::string& name) {
  return ScriptObject::Steal(Check(PyObject_GetAttrString(obj, name.c_str())));
}

ScriptObject Invoke(PyObject* callable, PyObject* args) {
  return ScriptObject::Steal(Check(PyObject_CallObject(callable, args)));
}

ScriptObject InvokeMethod(PyObject* obj, const std::string& name, PyObject* args) {
  PyObject* m = Check(PyObject_GetAttrString(obj, name.c_str()));
  PyObject* r = PyObject_CallObject(m, args);
  // The method is given back before the result is checked, since Check may throw and would leave
  // it behind.
  Py_DECREF(m);
  return ScriptObject::Steal(Check(r));
}

ScriptObject MakeInt(int32_t value) { return ScriptObject::Steal(Check(PyInt_FromLong(value))); }

ScriptObject MakeString(const std::string& text) {
  return ScriptObject::Steal(
      Check(PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()))));
}

ScriptObject MakeTuple(const std::vector<PyObject*>& items) {
  PyObject* t = Check(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  for (size_t k = 0; k < items.size(); ++k) {
    // As in TempTuple, the tuple takes over this added reference.
    Py_INCREF(items[k]);
    PyTuple_SET_ITEM(t, static_cast<Py_ssize_t>(k), items[k]);
  }
  return ScriptObject::Steal(t);
}

// True for bool as well, which is a subclass of int, but not for a Python long.
bool IsPythonInt(PyObject* obj) { return obj && PyInt_Check(obj); }
// A failed conversion returns -1 with a Python error set, so -1 alone does not tell failure from a
// real value.
long AsLong(PyObject* obj) { return PyInt_AsLong(obj); }
bool IsByteArray(PyObject* obj) { return obj && PyByteArray_Check(obj); }
// The macro does not check the type; ask IsByteArray first.
int64_t ByteArraySize(PyObject* obj) { return PyByteArray_GET_SIZE(obj); }
// Points into the object's own buffer, which can move when the bytearray is resized.
char* ByteArrayStorage(PyObject* obj) { return PyByteArray_AS_STRING(obj); }

// --- Dispatcher ---

Dispatcher::Dispatcher(PyObject* callable, const char* kind)
    : node_(detail::NewNode(WrapperKind::Delegate)), kind_(kind) {
  Py_INCREF(callable);
  node_->obj[0] = callable;
  // The identity is kept as plain pointers without references. It stays available for comparison
  // after the target is released and must not be dereferenced.
  IdentityOf(callable, &identity_target_, &identity_method_);
}

Dispatcher::~Dispatcher() { detail::DropNode(node_); }

// Reading a bound method twice can give two different method objects, so comparing the callables
// would miss a match. Both share the same self and function, and that pair is what is compared.
void Dispatcher::IdentityOf(PyObject* c, const void** target, const void** method) {
  if (PyMethod_Check(c) && PyMethod_GET_SELF(c)) {
    *target = PyMethod_GET_SELF(c);
    *method = PyMethod_GET_FUNCTION(c);
  } else if (PyCFunction_Check(c) && PyCFunction_GET_SELF(c)) {
    *target = PyCFunction_GET_SELF(c);
    *method = reinterpret_cast<const void*>(PyCFunction_GET_FUNCTION(c));
  } else {
    *target = c;
    *method = nullptr;
  }
}

// The node stays, so the dispatcher remains valid but Dispatch now returns without calling
// anything.
void Dispatcher::BreakCycle() { detail::ReleaseNode(node_); }

namespace {

// Returns a new reference, or null with a Python error set, which Dispatch then throws like an
// error from the script.
PyObject* ToPython(const Arg& a) {
  switch (a.type) {
    case Arg::Type::Int32: return PyInt_FromLong(static_cast<long>(a.i));
    case Arg::Type::Int64: return PyLong_FromLongLong(a.i);
    case Arg::Type::Bool: return PyBool_FromLong(static_cast<long>(a.i));
    case Arg::Type::String:
      return PyString_FromStringAndSize(a.s.data(), static_cast<Py_ssize_t>(a.s.size()));
    case Arg::Type::Float3:
    case Arg::Type::Custom:
      if (a.convert) return a.convert(a);
      break;
  }
  PyErr_SetString(PyExc_TypeError, "callback argument has no conversion");
  return nullptr;
}

}  // namespace

void Dispatcher::Dispatch(const ArgList& args, ScriptObject* result) {
  // A dispatcher already released returns here without the cost of taking the lock.
  if (!node_->obj[0]) return;
  LockToken lock = AcquireLock();
  PyObject* target = node_->obj[0];
  if (!target) {  // released while the queue drained
    ReleaseLock(lock);
    return;
  }
  Py_INCREF(target);  // the call may release this dispatcher
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(args.size()));
  PyObject* r = nullptr;
  if (tuple) {
    bool ok = true;
    for (size_t k = 0; k < args.size() && ok; ++k) {
      PyObject* item = ToPython(args[k]);
      ok = item != nullptr;
      // The tuple takes over the item. If the second of three arguments fails, slots 1 and 2 stay
      // null, which the tuple's deallocation accepts.
      if (ok) PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(k), item);
    }
    if (ok) r = PyObject_Call(target, tuple, nullptr);
    Py_DECREF(tuple);
  }
  Py_DECREF(target);
  if (!r) {
    PythonException e = PythonException::Fetch();
    // The references are given back while the lock is still held, because the exception leaves
    // this function after the lock is gone.
    e.Release();
    ReleaseLock(lock);
    throw e;
  }
  if (result)
    *result = ScriptObject::Steal(r);
  else
    Py_DECREF(r);
  ReleaseLock(lock);
}

// --- Callback kinds ---

void RegisterCallbackKind(std::type_index type, const std::string& name, OpaqueFactory factory) {
  // The lock is tested before the duplicate check, so once the kinds are locked even a known type
  // gets the locked error.
  if (lock_delegate.load()) throw std::logic_error("callback kinds are locked: " + name);
  auto& kinds = Kinds();
  if (kinds.count(type)) throw std::logic_error("callback kind registered twice: " + name);
  kinds.emplace(type, CallbackKind{type, name, factory});
}

const CallbackKind* FindCallbackKind(std::type_index type) {
  auto& kinds = Kinds();
  auto it = kinds.find(type);
  // The pointer stays valid while other kinds are added, as a rehash does not move the map's
  // elements, but not beyond ClearCallbackKinds.
  return it == kinds.end() ? nullptr : &it->second;
}

void ClearCallbackKinds() { Kinds().clear(); }

size_t LiveWrapperCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Includes wrappers already released whose nodes have not been dropped yet.
  return g_live_count;
}

size_t PendingReleaseCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Counts references, not wrappers: one dropped exception can add three.
  return g_pending.size();
}

}  // namespace bridge
