/*
 * Turns a tree of values into tagged bytes and back by recursive walks, one pair for native values
 * and one for the interpreter's objects. Both packing walks write through the same small helpers,
 * so equal data gives equal bytes whichever side packs it. The four entry points at the end start
 * a walk at depth 0 on the pack's single byte array, and its position is the only record of
 * progress between the recursive calls. Errors travel as exceptions through every level: partly
 * built results and held references are dropped on the way out, but neither the bytes already
 * written nor the position is rolled back.
 */
#include "client/script/GCPack.h"

#include <Python.h>

#include <charconv>
#include <climits>
#include <set>

namespace {

using pack_format::kMaxCount;
using pack_format::kMaxDepth;

[[noreturn]] void Fail(GCScriptErrorKind kind, const std::string& message) {
  throw GCScriptError(kind, message);
}

// --- Writing: shared by native and script values. Each checks before it writes. ---

void CheckDepth(int depth, const char* what) {
  // The root is depth 0 and a value at exactly kMaxDepth still passes. Scalars count as a level
  // too, so a list at kMaxDepth can be packed only if it is empty. This also ends the walk of a
  // list that contains itself.
  if (depth > kMaxDepth) Fail(GCScriptErrorKind::Runtime, std::string(what) + " nesting too deep.");
}

void WriteFlag(GCByteArray& a, int8_t flag) { a.WriteByte(static_cast<uint8_t>(flag)); }

void WriteInt(GCByteArray& a, int32_t v) {
  WriteFlag(a, pack_format::SIGNED_INT32_FLAG);
  a.WriteI32(v);
}

void WriteString(GCByteArray& a, const char* data, size_t n, const char* too_long) {
  if (n > static_cast<size_t>(kMaxCount)) Fail(GCScriptErrorKind::Value, too_long);
  // The length goes low byte first: 300 becomes 0x2C, 0x01. Two bytes hold at most 65535, so
  // kMaxCount must not exceed that or the casts would drop high bits silently.
  uint8_t head[3] = {static_cast<uint8_t>(pack_format::BIG_STRING_FLAG),
                     static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
  a.WriteRaw(head, sizeof head);
  a.WriteRaw(data, n);
}

// Shortest text that reads back as the same number, in the same form in every locale.
template <class F>
void WriteFloat(GCByteArray& a, F v) {
  // The shortest form of a double needs at most 24 characters, so 64 leaves ample room. The type F
  // matters: 0.1f is written as "0.1", but widened to double first it would become
  // "0.10000000149011612". to_chars adds no terminator, hence the length taken from result.ptr.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, v);
  if (result.ec != std::errc())
    Fail(GCScriptErrorKind::Value, "pack float or double too long.");
  WriteString(a, text, static_cast<size_t>(result.ptr - text), "pack float or double too long.");
}

// For a dict the count is the number of pairs, not of values: two entries give a count of 2
// followed by four encoded values.
void WriteCount(GCByteArray& a, int8_t flag, size_t count, const char* too_long) {
  if (count > static_cast<size_t>(kMaxCount)) Fail(GCScriptErrorKind::Value, too_long);
  uint8_t head[3] = {static_cast<uint8_t>(flag), static_cast<uint8_t>(count),
                     static_cast<uint8_t>(count >> 8)};
  a.WriteRaw(head, sizeof head);
}

// --- Native values ---

void PackValue(GCByteArray& a, const GCPackValue& v, int depth) {
  CheckDepth(depth, "pack");
  struct Visitor {
    GCByteArray& a;
    int depth;
    void operator()(std::monostate) const { WriteFlag(a, pack_format::NONE_FLAG); }
    void operator()(bool b) const {
      WriteFlag(a, b ? pack_format::TRUE_FLAG : pack_format::FALSE_FLAG);
    }
    void operator()(int32_t i) const { WriteInt(a, i); }
    void operator()(float f) const { WriteFloat(a, f); }
    void operator()(double d) const { WriteFloat(a, d); }
    void operator()(const std::string& s) const {
      WriteString(a, s.data(), s.size(), "pack str too long.");
    }
    void operator()(const GCPackValue::List& l) const {
      WriteCount(a, pack_format::BIG_LIST_FLAG, l.size(), "pack list too long.");
      for (const GCPackValue& e : l) PackValue(a, e, depth + 1);
    }
    void operator()(const GCPackValue::Map& m) const {
      WriteCount(a, pack_format::BIG_DICT_FLAG, m.size(), "pack dict too long.");
      // Key, then value, is the order the readers expect. Keys are written as they stand, so the
      // caller must supply distinct keys, none of them none, for the map to be readable again.
      for (const auto& kv : m) {
        PackValue(a, kv.first, depth + 1);
        PackValue(a, kv.second, depth + 1);
      }
    }
  };
  std::visit(Visitor{a, depth}, v.value);
}

// --- Reading: every count is checked against the bytes left before anything is made for it,
// and containers grow as their elements arrive, so what a decode allocates stays in
// proportion to its input. ---

// A count of elements that each take at least min_bytes; raises when the input is too short
// to hold them.
int32_t ReadCount(GCByteArray& a, const char* what, int32_t min_bytes) {
  int32_t count = a.ReadUI16();
  int64_t left = static_cast<int64_t>(a.GetSize()) - a.GetPosition();
  // min_bytes is the size of the smallest possible element: one flag byte for a list item, two for
  // a key and value. A dict count of 3 with 5 bytes left fails here, since 3 * 2 = 6.
  if (static_cast<int64_t>(count) * min_bytes > left)
    Fail(GCScriptErrorKind::Index, std::string("unpack ") + what + " count " +
                                       std::to_string(count) + " is more than the " +
                                       std::to_string(left) + " bytes left.");
  return count;
}

// Orders the keys of a map being read by their index, so that the map may grow.
struct KeyLess {
  // Indices are kept instead of references because growth of the vector moves its entries. The map
  // object itself must stay in place for as long as keys are compared.
  const GCPackValue::Map* map;
  // Variants compare by alternative first, so the integer 1, the string "1" and true are three
  // different keys here.
  bool operator()(size_t x, size_t y) const { return (*map)[x].first < (*map)[y].first; }
};

GCPackValue UnpackValue(GCByteArray& a, int depth) {
  CheckDepth(depth, "unpack");
  // The flags are int8_t, so the unsigned byte is cast back; otherwise a negative flag could never
  // match its case.
  switch (static_cast<int8_t>(a.ReadUI8())) {
    case pack_format::SIGNED_INT32_FLAG:
      return GCPackValue(a.ReadI32());
    case pack_format::BIG_STRING_FLAG: {
      int32_t n = a.ReadUI16();
      return GCPackValue(a.ReadString(n));
    }
    case pack_format::BIG_DICT_FLAG: {
      int32_t count = ReadCount(a, "dict", 2);
      GCPackValue::Map map;
      std::set<size_t, KeyLess> keys(KeyLess{&map});
      for (int32_t i = 0; i < count; ++i) {
        GCPackValue key = UnpackValue(a, depth + 1);
        if (key.IsNone()) Fail(GCScriptErrorKind::Value, "unpack dict key is none.");
        GCPackValue value = UnpackValue(a, depth + 1);
        map.emplace_back(std::move(key), std::move(value));
        // The entry has to be in the map before its index is inserted, because KeyLess looks the
        // key up there. With entries 0 and 1 stored, a third key equal to entry 0 makes the insert
        // of index 2 fail.
        if (!keys.insert(map.size() - 1).second)
          Fail(GCScriptErrorKind::Value, "unpack dict key repeated.");
      }
      return GCPackValue(std::move(map));
    }
    case pack_format::BIG_LIST_FLAG: {
      int32_t count = ReadCount(a, "list", 1);
      GCPackValue::List list;
      for (int32_t i = 0; i < count; ++i) list.push_back(UnpackValue(a, depth + 1));
      return GCPackValue(std::move(list));
    }
    case pack_format::FALSE_FLAG:
      return GCPackValue(false);
    case pack_format::TRUE_FLAG:
      return GCPackValue(true);
    // NONE_FLAG has no case of its own and lands here, as does any byte not named above.
    default:
      return GCPackValue();
  }
}

// --- Script values ---

// Owns one reference.
class PyRef {
 public:
  // Takes over a reference without adding one, so a borrowed object needs Py_INCREF first. Null is
  // allowed.
  explicit PyRef(PyObject* o = nullptr) : o_(o) {}
  ~PyRef() { Py_XDECREF(o_); }
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyObject* get() const { return o_; }
  // Hands the reference to the caller and leaves null behind, so the destructor drops nothing.
  PyObject* release() {
    PyObject* o = o_;
    o_ = nullptr;
    return o;
  }
  explicit operator bool() const { return o_ != nullptr; }

 private:
  PyObject* o_;
};

// For interpreter calls that return null with the error set; PythonErrorSet tells the catcher to
// look there. The reference count is left alone.
PyObject* Checked(PyObject* o, const char* what) {
  if (!o) Fail(GCScriptErrorKind::PythonErrorSet, what);
  return o;
}

// Module-qualified name of the object's type, as the script knows it; for an instance of an
// old-style class, that class's name.
std::string TypeFullName(PyObject* o) {
  auto qualify = [](PyObject* dict, const char* name) {
    PyObject* module = dict ? PyDict_GetItemString(dict, "__module__") : nullptr;
    if (module && PyString_Check(module) &&
        std::string(PyString_AS_STRING(module)) != "__builtin__")
      return std::string(PyString_AS_STRING(module)) + "." + name;
    return std::string(name);
  };
  // All old-style instances share one interpreter type, so the class has to be taken from the
  // instance.
  if (PyInstance_Check(o)) {
    PyClassObject* cls = reinterpret_cast<PyInstanceObject*>(o)->in_class;
    return qualify(cls->cl_dict, PyString_AsString(cls->cl_name));
  }
  PyTypeObject* type = Py_TYPE(o);
  // A class defined in script has a bare tp_name, so Foo in module m needs qualifying to "m.Foo".
  // A static type's tp_name is returned unchanged, with whatever module prefix it already carries.
  if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) return qualify(type->tp_dict, type->tp_name);
  return type->tp_name;
}

[[noreturn]] void FailUnknownType(const std::string& name) {
  Fail(GCScriptErrorKind::Type, "pack unknown type(" + name + ")");
}

void PackPy(GCByteArray& a, PyObject* o, int depth);

void PackPySequenceItem(GCByteArray& a, PyObject* item, int depth) {
  // Hold the item: packing a dict subclass runs its items(), which may change the container.
  Py_INCREF(item);
  PyRef hold(item);
  PackPy(a, item, depth);
}

void PackPy(GCByteArray& a, PyObject* o, int depth) {
  CheckDepth(depth, "pack");
  if (o == Py_None) {
    WriteFlag(a, pack_format::NONE_FLAG);
  } else if (PyBool_Check(o)) {  // before int: bool is a kind of int
    WriteFlag(a, o == Py_True ? pack_format::TRUE_FLAG : pack_format::FALSE_FLAG);
  } else if (PyInt_Check(o)) {
    long v = PyInt_AS_LONG(o);
    if (v < INT32_MIN || v > INT32_MAX) FailUnknownType("long");
    WriteInt(a, static_cast<int32_t>(v));
  } else if (PyLong_Check(o)) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    // Beyond 64 bits the call returns -1 and reports only through overflow: 2**70 would pass the
    // range test as -1 if overflow were not tested too.
    if (overflow || v < INT32_MIN || v > INT32_MAX) FailUnknownType("long");
    WriteInt(a, static_cast<int32_t>(v));
  } else if (PyFloat_Check(o)) {
    WriteFloat(a, PyFloat_AS_DOUBLE(o));
  } else if (PyString_Check(o)) {
    WriteString(a, PyString_AS_STRING(o), static_cast<size_t>(PyString_GET_SIZE(o)),
                "pack str too long.");
  } else if (PyUnicode_Check(o)) {
    PyRef utf8(Checked(PyUnicode_AsUTF8String(o), "pack str encoding failed."));
    WriteString(a, PyString_AS_STRING(utf8.get()),
                static_cast<size_t>(PyString_GET_SIZE(utf8.get())), "pack str too long.");
  } else if (PyList_Check(o)) {
    Py_ssize_t n = PyList_GET_SIZE(o);
    WriteCount(a, pack_format::BIG_LIST_FLAG, static_cast<size_t>(n), "pack list too long.");
    for (Py_ssize_t i = 0; i < n; ++i) {
      // The count is already written and PyList_GET_ITEM does no bounds check, so the size is
      // tested before each access.
      if (PyList_GET_SIZE(o) != n) Fail(GCScriptErrorKind::Runtime, "pack list changed size.");
      PackPySequenceItem(a, PyList_GET_ITEM(o, i), depth + 1);
    }
  } else if (PyTuple_Check(o)) {
    Py_ssize_t n = PyTuple_GET_SIZE(o);
    WriteCount(a, pack_format::BIG_LIST_FLAG, static_cast<size_t>(n), "pack list too long.");
    // A tuple cannot change size and keeps its items alive, so it needs neither the size test nor
    // the extra hold used for lists.
    for (Py_ssize_t i = 0; i < n; ++i) PackPy(a, PyTuple_GET_ITEM(o, i), depth + 1);
  } else if (PyDict_CheckExact(o)) {
    Py_ssize_t n = PyDict_Size(o);
    WriteCount(a, pack_format::BIG_DICT_FLAG, static_cast<size_t>(n), "pack dict too long.");
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(o, &pos, &key, &value)) {
      // PyDict_Next lends its references. Both are held before either is packed, since packing the
      // key may run script code that drops the value.
      Py_INCREF(key);
      PyRef hold_key(key);
      Py_INCREF(value);
      PyRef hold_value(value);
      PackPy(a, key, depth + 1);
      PackPy(a, value, depth + 1);
      // A resize in mid-walk could make PyDict_Next skip or repeat entries, and the count written
      // above would no longer match.
      if (PyDict_Size(o) != n) Fail(GCScriptErrorKind::Runtime, "pack dict changed size.");
    }
  } else if (PyDict_Check(o)) {
    // A subclass (an ordered dict, say) enumerates in its own order: take its items().
    PyRef items(Checked(PyObject_CallMethod(o, const_cast<char*>("items"), nullptr),
                        "pack dict items failed."));
    // A list or tuple comes back as itself; another iterable is copied into a new list, so the
    // count is known before the first pair is written.
    PyRef seq(Checked(PySequence_Fast(items.get(), "items() is not a sequence"),
                      "pack dict items failed."));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    WriteCount(a, pack_format::BIG_DICT_FLAG, static_cast<size_t>(n), "pack dict too long.");
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* pair = PySequence_Fast_GET_ITEM(seq.get(), i);
      if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2)
        Fail(GCScriptErrorKind::Type, "pack dict items() is not a list of pairs.");
      PackPy(a, PyTuple_GET_ITEM(pair, 0), depth + 1);
      PackPy(a, PyTuple_GET_ITEM(pair, 1), depth + 1);
    }
  } else {
    FailUnknownType(TypeFullName(o));
  }
}

// Returns a new reference and never null, since failures throw. Objects under construction sit in
// PyRef so that a throw from a nested value releases them.
PyObject* UnpackPy(GCByteArray& a, int depth) {
  CheckDepth(depth, "unpack");
  switch (static_cast<int8_t>(a.ReadUI8())) {
    case pack_format::SIGNED_INT32_FLAG:
      return Checked(PyInt_FromLong(a.ReadI32()), "unpack int failed.");
    case pack_format::BIG_STRING_FLAG: {
      int32_t n = a.ReadUI16();
      const char* p = reinterpret_cast<const char*>(a.ReadRaw(n));
      // With a length of 0 there are no bytes to point at, so the pointer from ReadRaw is not
      // relied on.
      return Checked(PyUnicode_DecodeUTF8(n ? p : "", n, "replace"), "unpack str failed.");
    }
    case pack_format::BIG_DICT_FLAG: {
      int32_t count = ReadCount(a, "dict", 2);
      PyRef dict(Checked(PyDict_New(), "unpack dict failed."));
      for (int32_t i = 0; i < count; ++i) {
        PyRef key(UnpackPy(a, depth + 1));
        if (key.get() == Py_None) Fail(GCScriptErrorKind::Value, "unpack dict key is none.");
        PyRef value(UnpackPy(a, depth + 1));
        // Equality here is the interpreter's, where True equals 1: a map holding both keys is
        // reported as repeated, although UnpackValue accepts it.
        int has = PyDict_Contains(dict.get(), key.get());  // raises for an unhashable key
        if (has < 0) Fail(GCScriptErrorKind::PythonErrorSet, "unpack dict key failed.");
        if (has) Fail(GCScriptErrorKind::Value, "unpack dict key repeated.");
        if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0)
          Fail(GCScriptErrorKind::PythonErrorSet, "unpack dict failed.");
      }
      return dict.release();
    }
    case pack_format::BIG_LIST_FLAG: {
      int32_t count = ReadCount(a, "list", 1);
      PyRef list(Checked(PyList_New(0), "unpack list failed."));
      for (int32_t i = 0; i < count; ++i) {
        PyRef item(UnpackPy(a, depth + 1));
        // The list takes its own reference, so item still drops the one it holds.
        if (PyList_Append(list.get(), item.get()) < 0)
          Fail(GCScriptErrorKind::PythonErrorSet, "unpack list failed.");
      }
      return list.release();
    }
    case pack_format::FALSE_FLAG:
      Py_RETURN_FALSE;
    case pack_format::TRUE_FLAG:
      Py_RETURN_TRUE;
    default:
      Py_RETURN_NONE;
  }
}

}  // namespace

GCPack& GCPack::PackObj(const GCPackValue& obj) {
  PackValue(*byte_array, obj, 0);
  return *this;
}

GCPack& GCPack::PackPyObj(PyObject* obj) {
  PackPy(*byte_array, obj, 0);
  return *this;
}

// If decoding throws, the position stays part-way through the value, so another call would not
// start at a value's beginning.
GCPackValue GCPack::UnpackObj() { return UnpackValue(*byte_array, 0); }

PyObject* GCPack::UnpackPyObj() { return UnpackPy(*byte_array, 0); }
