// One typed value of a serialised field: what templates, scenes and data assets store, and
// what the type registry reads from and writes into native objects by field name.
//
//   engine::Value v = 2.5;                       // a number
//   engine::Value c = engine::Color{1, 0, 0, 1};  // a colour
//   if (const double* d = v.Get<double>()) ...
//
// The types, in the order of their wire code (AssetBundleFormat.h):
//   None, Bool, Int (64-bit), Float (64-bit), String (UTF-8), Vector2, Vector3, Vector4,
//   Color, List (of values), ObjectRef (another object of the same template or scene),
//   AssetRef (an asset by name).
// An ObjectRef carries the object's index inside its tree as stored, and once the tree is
// built, the object itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/Color.h"
#include "platform/engine/Math.h"

namespace engine {

class Asset;
class GameObject;

struct ObjectRef {
  int32_t index = -1;                  // position in the stored tree, -1 for none
  std::weak_ptr<GameObject> object;    // the built object, once there is one
  bool operator==(const ObjectRef& o) const {
    return index == o.index && !object.owner_before(o.object) && !o.object.owner_before(object);
  }
};

// By name; once the template or scene that holds it is built from its bundle, also the asset
// of that name in the same bundle (none when the bundle has no such leaf asset).
struct AssetRef {
  std::string name;
  std::shared_ptr<Asset> asset;
  bool operator==(const AssetRef& o) const { return name == o.name; }
};

enum class FieldType : uint8_t {
  None = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  String = 4,
  Vector2 = 5,
  Vector3 = 6,
  Vector4 = 7,
  Color = 8,
  List = 9,
  ObjectRef = 10,
  AssetRef = 11,
};
constexpr uint8_t kLastFieldType = 11;

const char* FieldTypeName(FieldType t);

struct Value {
  using List = std::vector<Value>;
  // The alternatives' indexes are the FieldType codes.
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3,
                               Vector4, Color, List, ObjectRef, AssetRef>;

  Value() = default;
  template <class T, std::enable_if_t<std::is_same<T, bool>::value, int> = 0>
  Value(T b) : v(b) {}
  Value(int i) : v(int64_t{i}) {}
  Value(int64_t i) : v(i) {}
  Value(double d) : v(d) {}
  Value(float f) : v(double{f}) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(Vector2 x) : v(x) {}
  Value(Vector3 x) : v(x) {}
  Value(Vector4 x) : v(x) {}
  Value(Color x) : v(x) {}
  Value(List l) : v(std::move(l)) {}
  Value(ObjectRef r) : v(std::move(r)) {}
  Value(AssetRef r) : v(std::move(r)) {}

  FieldType Type() const { return static_cast<FieldType>(v.index()); }
  bool IsNone() const { return v.index() == 0; }
  template <class T>
  const T* Get() const { return std::get_if<T>(&v); }
  template <class T>
  T* Get() { return std::get_if<T>(&v); }

  bool operator==(const Value& o) const { return v == o.v; }
  bool operator!=(const Value& o) const { return !(v == o.v); }

  Storage v;
};

// --- Conversion between a native field type and a Value ---
//
// ValueTraits<T>::kType is the field type; To makes the value; From reads one, accepting the
// near types a hand-written source may give (an integer for a number, a list of 2 to 4
// numbers for a vector or colour, a number for an integer when it is whole). Unknown types
// fail to compile.
template <class T, class = void>
struct ValueTraits;

bool NumberOf(const Value& v, double* out);
bool FloatsOf(const Value& v, int n, float* out);

template <>
struct ValueTraits<bool> {
  static constexpr FieldType kType = FieldType::Bool;
  static Value To(bool b) { return Value(b); }
  static bool From(const Value& v, bool& out) {
    if (auto* b = v.Get<bool>()) return out = *b, true;
    if (auto* i = v.Get<int64_t>()) return out = *i != 0, true;
    return false;
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  static constexpr FieldType kType = FieldType::Int;
  static Value To(T i) { return Value(static_cast<int64_t>(i)); }
  static bool From(const Value& v, T& out) {
    if (auto* i = v.Get<int64_t>()) return out = static_cast<T>(*i), true;
    if (auto* d = v.Get<double>()) {
      if (*d != static_cast<double>(static_cast<int64_t>(*d))) return false;
      return out = static_cast<T>(*d), true;
    }
    return false;
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  static constexpr FieldType kType = FieldType::Float;
  static Value To(T d) { return Value(static_cast<double>(d)); }
  static bool From(const Value& v, T& out) {
    double d;
    if (!NumberOf(v, &d)) return false;
    return out = static_cast<T>(d), true;
  }
};

template <>
struct ValueTraits<std::string> {
  static constexpr FieldType kType = FieldType::String;
  static Value To(const std::string& s) { return Value(s); }
  static bool From(const Value& v, std::string& out) {
    if (auto* s = v.Get<std::string>()) return out = *s, true;
    return false;
  }
};

template <class V, int N, FieldType K>
struct VectorTraits {
  static constexpr FieldType kType = K;
  static Value To(const V& x) { return Value(x); }
  static bool From(const Value& v, V& out) {
    if (auto* x = v.Get<V>()) return out = *x, true;
    float f[4];
    if (!FloatsOf(v, N, f)) return false;
    for (int i = 0; i < N; ++i) out[i] = f[i];
    return true;
  }
};
template <>
struct ValueTraits<Vector2> : VectorTraits<Vector2, 2, FieldType::Vector2> {};
template <>
struct ValueTraits<Vector3> : VectorTraits<Vector3, 3, FieldType::Vector3> {};
template <>
struct ValueTraits<Vector4> : VectorTraits<Vector4, 4, FieldType::Vector4> {
  static bool From(const Value& v, Vector4& out) {
    if (auto* c = v.Get<Color>()) return out = Vector4(c->r, c->g, c->b, c->a), true;
    return VectorTraits::From(v, out);
  }
};

template <>
struct ValueTraits<Color> {
  static constexpr FieldType kType = FieldType::Color;
  static Value To(const Color& c) { return Value(c); }
  static bool From(const Value& v, Color& out) {
    if (auto* c = v.Get<Color>()) return out = *c, true;
    if (auto* x = v.Get<Vector4>()) return out = Color{x->x, x->y, x->z, x->w}, true;
    float f[4] = {0, 0, 0, 1};
    if (FloatsOf(v, 4, f) || FloatsOf(v, 3, f)) return out = Color{f[0], f[1], f[2], f[3]}, true;
    return false;
  }
};

template <>
struct ValueTraits<AssetRef> {
  static constexpr FieldType kType = FieldType::AssetRef;
  static Value To(const AssetRef& r) { return Value(r); }
  static bool From(const Value& v, AssetRef& out) {
    if (auto* r = v.Get<AssetRef>()) return out = *r, true;
    if (auto* s = v.Get<std::string>()) return out = AssetRef{*s, nullptr}, true;
    return false;
  }
};

// A reference to another scene object, held weakly (the usual case) or strongly.
template <>
struct ValueTraits<std::weak_ptr<GameObject>> {
  static constexpr FieldType kType = FieldType::ObjectRef;
  static Value To(const std::weak_ptr<GameObject>& p) { return Value(ObjectRef{-1, p}); }
  static bool From(const Value& v, std::weak_ptr<GameObject>& out) {
    if (auto* r = v.Get<ObjectRef>()) return out = r->object, true;
    if (v.IsNone()) return out.reset(), true;
    return false;
  }
};
template <>
struct ValueTraits<std::shared_ptr<GameObject>> {
  static constexpr FieldType kType = FieldType::ObjectRef;
  static Value To(const std::shared_ptr<GameObject>& p) { return Value(ObjectRef{-1, p}); }
  static bool From(const Value& v, std::shared_ptr<GameObject>& out) {
    if (auto* r = v.Get<ObjectRef>()) return out = r->object.lock(), true;
    if (v.IsNone()) return out.reset(), true;
    return false;
  }
};

template <class T>
struct ValueTraits<std::vector<T>> {
  static constexpr FieldType kType = FieldType::List;
  static constexpr FieldType kElement = ValueTraits<T>::kType;
  static Value To(const std::vector<T>& items) {
    Value::List out;
    out.reserve(items.size());
    for (const T& x : items) out.push_back(ValueTraits<T>::To(x));
    return Value(std::move(out));
  }
  static bool From(const Value& v, std::vector<T>& out) {
    const Value::List* list = v.Get<Value::List>();
    if (!list) return false;
    std::vector<T> items(list->size());
    for (size_t i = 0; i < list->size(); ++i)
      if (!ValueTraits<T>::From((*list)[i], items[i])) return false;
    out = std::move(items);
    return true;
  }
};

template <class T, class = void>
struct ElementTypeOf {
  static constexpr FieldType value = FieldType::None;
};
template <class T>
struct ElementTypeOf<std::vector<T>> {
  static constexpr FieldType value = ValueTraits<T>::kType;
};

}  // namespace engine
