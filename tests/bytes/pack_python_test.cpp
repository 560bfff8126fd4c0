// Packing of script objects, run in the real embedded interpreter on real Python 2.7 values.
#include "client/script/GCPack.h"

#include "tests/bytes/support/BytesTestSupport.h"

namespace {

// Owns one Python reference and releases it at scope end, also when a check throws. Give it new
// references only, never borrowed ones, and do not copy it, or the same reference is released
// twice. Null is allowed, as RunPython returns it on failure.
struct Ref {
  explicit Ref(PyObject* o) : o(o) {}
  ~Ref() { Py_XDECREF(o); }
  PyObject* o;
};

// Stops at the position, so unused storage after the packed bytes does not appear. When packing
// failed midway, this shows what had been written until then.
std::string PackedHex(GCPack& pack) {
  const GCByteArray& a = *pack.GetByteArray();
  return Hex(a.GetBytes() ? a.GetBytes()->data() : nullptr, static_cast<size_t>(a.GetPosition()));
}

// Packs the value of a Python expression; returns the hex or "error: " + message.
std::string PackExpr(const std::string& expr, GCScriptErrorKind* kind = nullptr) {
  // The expression is placed on one line after "result = ", the name RunPython reads back.
  Ref value(RunPython("result = " + expr + "\n"));
  if (!value.o) return "python failed";
  GCPack pack;
  try {
    pack.PackPyObj(value.o);
  } catch (const GCScriptError& e) {
    if (kind) *kind = e.kind();
    // Clears a Python error that may be pending, so that it cannot disturb the next expression.
    PyErr_Clear();
    return std::string("error: ") + e.what();
  }
  return PackedHex(pack);
}

// Python's repr of what bytes unpack to.
std::string UnpackRepr(const std::string& hex, int32_t* position = nullptr) {
  // The interpreter has to run before UnpackPyObj creates objects; no RunPython call has come
  // before this one.
  EnsurePython();
  GCPack pack;
  pack.Unpack(std::make_shared<GCBytes>(FromHex(hex)));
  Ref obj(pack.UnpackPyObj());
  Ref repr(PyObject_Repr(obj.o));
  // Taken after unpacking, so it tells how many bytes the value used.
  if (position) *position = pack.GetByteArray()->GetPosition();
  // In Python 2 a repr is a byte string. Its text is copied into the returned string before the
  // Ref objects release it.
  return PyString_AsString(repr.o);
}

// Several Python types share one encoding: str and unicode both use 90, list, tuple and list
// subclasses use 96, and a long that fits 32 bits packs like an int. Lengths count UTF-8 bytes, so
// three characters of three bytes give 09 00. An OrderedDict keeps its own order, with 'b' before
// 'a'.
TEST(GCPackPython, PacksScriptValues) {
  struct Case {
    const char* expr;
    const char* bytes;
  };
  const Case cases[] = {
      {"None", "9C"},
      {"True", "9B"},
      {"False", "9A"},
      {"1", "8B 01 00 00 00"},
      {"-2147483648", "8B 00 00 00 80"},
      {"7L", "8B 07 00 00 00"},
      {"['ab', 'c']", "96 02 00 90 02 00 61 62 90 01 00 63"},
      {"('ab', u'c')", "96 02 00 90 02 00 61 62 90 01 00 63"},
      {"{1: True}", "92 01 00 8B 01 00 00 00 9B"},
      {"1.5", "90 03 00 31 2E 35"},
      {"u'\\u4e2d\\u6587\\u5b57'", "90 09 00 E4 B8 AD E6 96 87 E5 AD 97"},
      {"'\\xe4\\xb8\\xad'", "90 03 00 E4 B8 AD"},
      {"[]", "96 00 00"},
      {"__import__('collections').OrderedDict([('b', 1), ('a', None)])",
       "92 02 00 90 01 00 62 8B 01 00 00 00 90 01 00 61 9C"},
      {"type('L', (list,), {})([True])", "96 01 00 9B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackExpr(c.expr), c.bytes) << c.expr;
  }
}

// Integers outside -2147483648 to 2147483647 are refused by type, under the name long. The name in
// the message carries the module except for built-in types. Text is measured after encoding: 21846
// characters of three bytes make 65538, above the limit of 65535, while 21845 would just fit.
TEST(GCPackPython, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* expr;
    const char* error;
    GCScriptErrorKind kind;
  };
  const Case cases[] = {
      {"2**31", "pack unknown type(long)", GCScriptErrorKind::Type},
      {"-2**31 - 1", "pack unknown type(long)", GCScriptErrorKind::Type},
      {"2**70", "pack unknown type(long)", GCScriptErrorKind::Type},
      {"set([1])", "pack unknown type(set)", GCScriptErrorKind::Type},
      {"bytearray('a')", "pack unknown type(bytearray)", GCScriptErrorKind::Type},
      {"__import__('collections').deque()", "pack unknown type(collections.deque)",
       GCScriptErrorKind::Type},
      {"type('Thing', (object,), {})()", "pack unknown type(__main__.Thing)",
       GCScriptErrorKind::Type},
      {"__import__('types').ClassType('Old', (), {'__module__': 'game'})()",
       "pack unknown type(game.Old)", GCScriptErrorKind::Type},
      {"'a' * 65536", "pack str too long.", GCScriptErrorKind::Value},
      {"u'\\u4e2d' * 21846", "pack str too long.", GCScriptErrorKind::Value},
      {"[None] * 65536", "pack list too long.", GCScriptErrorKind::Value},
      {"dict.fromkeys(range(65536))", "pack dict too long.", GCScriptErrorKind::Value},
  };
  for (const Case& c : cases) {
    GCScriptErrorKind kind{};
    EXPECT_EQ(PackExpr(c.expr, &kind), std::string("error: ") + c.error) << c.expr;
    EXPECT_EQ(kind, c.kind) << c.expr;
  }
  // The largest allowed list: 3 header bytes and one byte per None. Each byte prints as two digits
  // and a space, without the last space, so 65538 * 3 - 1 = 196613 characters.
  EXPECT_EQ(PackExpr("[None] * 65535").size(), (3u + 65535u) * 3u - 1u);
}

TEST(GCPackPython, ErrorInsideAListLeavesTheEntriesBeforeIt) {
  EXPECT_EQ(PackExpr("[1, set()]"), "error: pack unknown type(set)");
  // Packs the value again by hand, because PackExpr returns only the message on failure and drops
  // the bytes.
  Ref value(RunPython("result = [1, set()]\n"));
  GCPack pack;
  EXPECT_THROW(pack.PackPyObj(value.o), GCScriptError);
  // The header already promises two entries, but only the 1 follows. A failed pack is not rolled
  // back, so its bytes do not form a complete value.
  EXPECT_EQ(PackedHex(pack), "96 02 00 8B 01 00 00 00");
}

// The list contains itself, so packing goes one level deeper at each step until the depth limit
// raises.
TEST(GCPackPython, CyclicValueIsRefusedNotAStackOverflow) {
  GCScriptErrorKind kind{};
  Ref value(RunPython("result = []\nresult.append(result)\n"));
  GCPack pack;
  try {
    pack.PackPyObj(value.o);
    ADD_FAILURE() << "packed a cycle";
  } catch (const GCScriptError& e) {
    kind = e.kind();
    EXPECT_STREQ(e.what(), "pack nesting too deep.");
  }
  EXPECT_EQ(kind, GCScriptErrorKind::Runtime);
  // The list holds a reference to itself that would keep it alive for good. PyList_SET_ITEM
  // neither releases the old entry nor adds a reference for the new one, hence the explicit
  // decrement before it and the increment of None after it.
  Py_DECREF(PyList_GET_ITEM(value.o, 0));  // break the cycle
  PyList_SET_ITEM(value.o, 0, Py_None);
  Py_INCREF(Py_None);
}

// Text comes back as unicode whatever string type was packed. The position shows that exactly one
// value was consumed: {1: True} takes 3 header bytes, 5 for the int and 1 for True, so 9.
TEST(GCPackPython, UnpacksToScriptObjects) {
  struct Case {
    const char* bytes;
    const char* repr;
    int32_t position;
  };
  const Case cases[] = {
      {"9C", "None", 1},
      {"97 9B", "None", 1},  // an unknown flag is none and takes one byte
      {"9B", "True", 1},
      {"9A", "False", 1},
      {"8B FE FF FF FF", "-2", 5},
      {"96 00 00", "[]", 3},
      {"96 02 00 90 02 00 61 62 90 01 00 63", "[u'ab', u'c']", 12},
      {"92 01 00 8B 01 00 00 00 9B", "{1: True}", 9},
      {"90 09 00 E4 B8 AD E6 96 87 E5 AD 97", "u'\\u4e2d\\u6587\\u5b57'", 12},
      {"90 02 00 61 FF", "u'a\\ufffd'", 5},  // invalid UTF-8 is replaced, not fatal
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so a position left unset would show.
    int32_t position = -1;
    EXPECT_EQ(UnpackRepr(c.bytes, &position), c.repr) << c.bytes;
    EXPECT_EQ(position, c.position) << c.bytes;
  }
}

TEST(GCPackPython, RoundTripsAScriptTreeAndTheFloatComesBackAsText) {
  Ref value(RunPython(
      "result = {'name': u'\\u4e2d', 'ids': [1, -7, 2147483647], 'ok': True, 'none': None,\n"
      "          'nested': [[], {}, (3, 4)], 'speed': 1.5}\n"));
  GCPack pack;
  pack.PackPyObj(value.o);
  // Packing leaves the position behind the last byte; unpacking starts at the position, so it must
  // be rewound first.
  pack.GetByteArray()->Reset();
  Ref back(pack.UnpackPyObj());
  PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
  // The dictionary takes its own reference, so the Ref stays responsible for the one it holds. The
  // script below finds the object under the name back.
  PyDict_SetItemString(main, "back", back.o);
  // Here result is still the dictionary from the first run, as both runs share the globals of
  // __main__. The tuple is expected as a list and the float as text. The type checks are needed
  // because Python 2 treats 'a' == u'a' and True == 1 as equal.
  Ref check(RunPython(
      "expected = dict(result, nested=[[], {}, [3, 4]], speed=u'1.5')\n"
      "result = (back == expected and type(back['name']) is unicode\n"
      "          and type(back['speed']) is unicode and type(back['ids'][0]) is int)\n"));
  EXPECT_EQ(check.o, Py_True);
}

// Keys must be distinct by Python's own equality, not None, and hashable. Only the unhashable key
// leaves a Python exception pending, which the kind PythonErrorSet announces; for the other kinds
// the interpreter's error state must be empty.
TEST(GCPackPython, BadMapsAndTruncatedBytesRaise) {
  EnsurePython();
  struct Case {
    const char* bytes;
    GCScriptErrorKind kind;
  };
  const Case cases[] = {
      {"92 02 00 8B 01 00 00 00 9B 8B 01 00 00 00 9A", GCScriptErrorKind::Value},
      {"92 02 00 9B 9B 8B 01 00 00 00 9A", GCScriptErrorKind::Value},  // True == 1 in Python
      {"92 01 00 9C 9B", GCScriptErrorKind::Value},
      {"92 01 00 96 00 00 9B", GCScriptErrorKind::PythonErrorSet},  // a list cannot be a key
      {"96 02 00 9B", GCScriptErrorKind::Index},
      {"90 05 00 61", GCScriptErrorKind::Index},
  };
  for (const Case& c : cases) {
    GCPack pack;
    pack.Unpack(std::make_shared<GCBytes>(FromHex(c.bytes)));
    GCScriptErrorKind kind{};
    try {
      // Takes ownership if unpacking unexpectedly succeeds, so the object is still released.
      Ref leaked(pack.UnpackPyObj());
      ADD_FAILURE() << "no error for " << c.bytes;
    } catch (const GCScriptError& e) {
      kind = e.kind();
    }
    EXPECT_EQ(kind, c.kind) << c.bytes;
    EXPECT_EQ(PyErr_Occurred() != nullptr, c.kind == GCScriptErrorKind::PythonErrorSet)
        << c.bytes;
    if (PyErr_Occurred()) {
      EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError)) << c.bytes;
      // A pending exception would otherwise carry over into the next case and upset its check.
      PyErr_Clear();
    }
  }
}

}  // namespace
