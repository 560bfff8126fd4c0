// Packs trees of script-like values into the compact form of PackFormat.h and back. A plain
// object wrapping one byte array; each user makes its own.
//
// Two kinds of value go in and out. Native code (the template manager reading dependency
// lists, the asset tools writing them) uses GCPackValue. The scripts' own objects are packed
// straight from the interpreter's objects and unpacked straight into new ones, with no native
// tree between, so a script pays for one walk over its data and no copies of its strings.
//
// Errors reach the caller as GCScriptError: a value too long for the format (Value), a type
// the format has no place for (Type), nesting deeper than pack_format::kMaxDepth (Runtime), a
// read past the end of the bytes (Index), a repeated or none map key (Value), and failures
// raised by the interpreter itself (PythonErrorSet: the interpreter's error stays set). Each
// check is made before the value's flag is written, so an error inside a list or map leaves
// the entries before it written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client/script/GCByteArray.h"
#include "client/script/PackFormat.h"

struct _object;
typedef struct _object PyObject;

// A native packing value: none, bool, int32, float, double, string (UTF-8 bytes), list, or a
// map kept in its enumeration order. Floats pack as strings, so they never come back.
class GCPackValue {
 public:
  using List = std::vector<GCPackValue>;
  using Map = std::vector<std::pair<GCPackValue, GCPackValue>>;
  using Storage =
      std::variant<std::monostate, bool, int32_t, float, double, std::string, List, Map>;

  GCPackValue() = default;
  GCPackValue(std::nullptr_t) {}
  // Only a real bool: a pointer must not turn into one.
  template <class T, std::enable_if_t<std::is_same<T, bool>::value, int> = 0>
  GCPackValue(T b) : value(b) {}
  GCPackValue(int32_t i) : value(i) {}
  GCPackValue(float f) : value(f) {}
  GCPackValue(double d) : value(d) {}
  GCPackValue(const char* s) : value(std::string(s)) {}
  GCPackValue(std::string s) : value(std::move(s)) {}
  GCPackValue(List l) : value(std::move(l)) {}
  GCPackValue(Map m) : value(std::move(m)) {}

  bool IsNone() const { return std::holds_alternative<std::monostate>(value); }
  template <class T>
  bool Is() const { return std::holds_alternative<T>(value); }
  // The held value of type T, or none when it holds another type.
  template <class T>
  const T* Get() const { return std::get_if<T>(&value); }

  bool operator==(const GCPackValue& o) const { return value == o.value; }
  bool operator!=(const GCPackValue& o) const { return value != o.value; }
  bool operator<(const GCPackValue& o) const { return value < o.value; }

  Storage value;
};

class GCPack {
 public:
  static constexpr int8_t NONE_FLAG = pack_format::NONE_FLAG;
  static constexpr int8_t TRUE_FLAG = pack_format::TRUE_FLAG;
  static constexpr int8_t FALSE_FLAG = pack_format::FALSE_FLAG;
  static constexpr int8_t BIG_LIST_FLAG = pack_format::BIG_LIST_FLAG;
  static constexpr int8_t BIG_DICT_FLAG = pack_format::BIG_DICT_FLAG;
  static constexpr int8_t BIG_STRING_FLAG = pack_format::BIG_STRING_FLAG;
  static constexpr int8_t SIGNED_INT32_FLAG = pack_format::SIGNED_INT32_FLAG;

  GCPack() : byte_array(std::make_shared<GCByteArray>()) {}

  // Appends the encoding of obj at the byte array's position; returns this pack for chaining.
  GCPack& PackObj(const GCPackValue& obj);
  // The same for a script object (borrowed). The caller holds the interpreter lock.
  //   None, bool, int and long within 32 bits, float (as its text), str (its bytes, taken
  //   as UTF-8), unicode (encoded as UTF-8), list and tuple, dict (in its enumeration order;
  //   a subclass in the order of its items()). An integer beyond 32 bits is a 64-bit
  //   integer, for which the format has no place: "pack unknown type(long)".
  GCPack& PackPyObj(PyObject* obj);

  const std::shared_ptr<GCByteArray>& GetByteArray() const { return byte_array; }
  // Adopts bytes as the byte array's storage (no copy), position 0.
  void Unpack(std::shared_ptr<GCBytes> bytes) { byte_array->SetBytes(std::move(bytes)); }

  // Decodes one value at the position and advances past it.
  GCPackValue UnpackObj();
  // The same as a new script object (a new reference): int, unicode (invalid UTF-8 becomes
  // U+FFFD), list, dict, bool or None. The caller holds the interpreter lock.
  PyObject* UnpackPyObj();

  std::shared_ptr<GCByteArray> byte_array;
};
