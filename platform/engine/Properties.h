// Public properties of engine types, found by name on an object's run-time type: the typed
// getter and setter of "position" of a Transform, "alpha" of a UI object, and so on. Each
// subsystem registers the properties of its own types once at start-up; code that animates or
// edits objects by name (property animations, data-driven effects) resolves a name once and
// then reads and writes through the resolved property.
//
//   auto& reg = engine::PropertyRegistry::Instance();
//   reg.Add<engine::Transform>("localScale", engine::ValueKind::Vector3,
//       [](const engine::Transform& t) { return engine::PropertyValue::Of(t.LocalScale()); },
//       [](engine::Transform& t, const engine::PropertyValue& v) { t.SetLocalScale(v.AsVector3()); });
//   reg.Inherit<MySprite, engine::Component>();        // MySprite has every Component property
//   const engine::Property* p = reg.Find(typeid(engine::Transform), "localScale");
//   p->Set(&transform, engine::PropertyValue::Of(engine::Vector3(2, 2, 2)));
//
// A property holds values of one kind; writing another kind converts between float and int
// (rounded) and fails for the rest (PropertyKindError). Registration rejects a name a type
// already has. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/engine/Math.h"

namespace engine {

enum class ValueKind : uint8_t {
  Float,     // one float
  Int,       // one 32-bit integer
  Vector2,   // two floats
  Vector3,   // three floats
  Vector4,   // four floats; a colour is (r, g, b, a)
  Rotation,  // a quaternion
};

const char* ValueKindName(ValueKind kind);

// One value of any kind. Int uses i[0]; Rotation uses q; the rest use f.
// Aligned to its size: placed on the stack 16 bytes off a 32-byte boundary (a matter of luck
// from run to run), a value made a resolved property's set take 10 ns instead of 7.
struct alignas(32) PropertyValue {
  union {
    float f[4];
    int32_t i[4];
  };
  Quaternion q{1, 0, 0, 0};

  PropertyValue() : f{0, 0, 0, 0} {}
  static PropertyValue Of(float v) { PropertyValue x; x.f[0] = v; return x; }
  static PropertyValue Of(int32_t v) { PropertyValue x; x.i[0] = v; return x; }
  static PropertyValue Of(const Vector2& v) { PropertyValue x; x.f[0] = v.x; x.f[1] = v.y; return x; }
  static PropertyValue Of(const Vector3& v) {
    PropertyValue x; x.f[0] = v.x; x.f[1] = v.y; x.f[2] = v.z; return x;
  }
  static PropertyValue Of(const Vector4& v) {
    PropertyValue x; x.f[0] = v.x; x.f[1] = v.y; x.f[2] = v.z; x.f[3] = v.w; return x;
  }
  static PropertyValue Of(const Quaternion& v) { PropertyValue x; x.q = v; return x; }

  float AsFloat() const { return f[0]; }
  int32_t AsInt() const { return i[0]; }
  Vector2 AsVector2() const { return {f[0], f[1]}; }
  Vector3 AsVector3() const { return {f[0], f[1], f[2]}; }
  Vector4 AsVector4() const { return {f[0], f[1], f[2], f[3]}; }
  const Quaternion& AsRotation() const { return q; }
};

// A value of one kind written to a property of another it cannot take.
class PropertyKindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Property {
 public:
  using Getter = std::function<PropertyValue(const void*)>;
  using Setter = std::function<void(void*, const PropertyValue&)>;

  Property(std::string name, ValueKind kind, Getter get, Setter set)
      : name_(std::move(name)), kind_(kind), get_(std::move(get)), set_(std::move(set)) {}

  const std::string& Name() const { return name_; }
  ValueKind Kind() const { return kind_; }
  bool CanRead() const { return static_cast<bool>(get_); }
  bool CanWrite() const { return static_cast<bool>(set_); }

  // `object` must be of the type the property was found on.
  PropertyValue Get(const void* object) const { return get_(object); }
  void Set(void* object, const PropertyValue& value) const { set_(object, value); }
  // Set, with the value's kind given: float and int convert, other mismatches throw.
  void SetAs(void* object, ValueKind kind, const PropertyValue& value) const;

 private:
  std::string name_;
  ValueKind kind_;
  Getter get_;
  Setter set_;
};

class PropertyRegistry {
 public:
  static PropertyRegistry& Instance();
  PropertyRegistry();

  template <class T>
  void Add(const std::string& name, ValueKind kind,
           std::function<PropertyValue(const T&)> get,
           std::function<void(T&, const PropertyValue&)> set) {
    Property::Getter g;
    if (get) g = [get](const void* o) { return get(*static_cast<const T*>(o)); };
    Property::Setter s;
    if (set) s = [set](void* o, const PropertyValue& v) { set(*static_cast<T*>(o), v); };
    AddProperty(typeid(T), Property(name, kind, std::move(g), std::move(s)));
  }

  // Gives Derived every property Base has now (register Base's first).
  template <class Derived, class Base>
  void Inherit() {
    static_assert(std::is_base_of<Base, Derived>::value, "Inherit needs a base class");
    auto it = types_.find(typeid(Base));
    if (it == types_.end()) return;
    for (const auto& entry : it->second) {
      const std::string& name = entry.first;
      const Property& p = entry.second;  // a plain name: lambdas cannot capture a structured binding in C++17
      Property::Getter g;
      if (p.CanRead()) {
        g = [p](const void* o) {
          return p.Get(static_cast<const Base*>(static_cast<const Derived*>(o)));
        };
      }
      Property::Setter s;
      if (p.CanWrite()) {
        s = [p](void* o, const PropertyValue& v) {
          p.Set(static_cast<Base*>(static_cast<Derived*>(o)), v);
        };
      }
      AddProperty(typeid(Derived), Property(name, p.Kind(), std::move(g), std::move(s)));
    }
  }

  // The property `name` of objects of run-time type `type`, or null.
  const Property* Find(std::type_index type, const std::string& name) const;
  bool HasType(std::type_index type) const { return types_.count(type) != 0; }

 private:
  void AddProperty(std::type_index type, Property p);

  std::unordered_map<std::type_index, std::map<std::string, Property>> types_;
};

// Registers the properties of the engine's own types (Transform); called by the first
// Instance(), so they are always there.
void RegisterEngineProperties(PropertyRegistry& registry);

}  // namespace engine
