/*
 * Resolves engine properties by run-time type and name, and writes values to them with float and
 * int conversion. The first call of Instance() builds the one registry and fills it through
 * RegisterEngineProperties; AddProperty stores each entry under its exact type, and Find reads it
 * back. A caller keeps the Property it found and then goes through Set or SetAs without another
 * lookup.
 */
#include "platform/engine/Properties.h"

#include <cmath>

#include "platform/engine/Transform.h"

namespace engine {

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Float: return "float";
    case ValueKind::Int: return "int";
    case ValueKind::Vector2: return "Vector2";
    case ValueKind::Vector3: return "Vector3";
    case ValueKind::Vector4: return "Vector4";
    case ValueKind::Rotation: return "Quaternion";
  }
  return "?";
}

// Float and int share the storage of a PropertyValue, so handing over the wrong kind unconverted
// would read the bits of one as the other.
void Property::SetAs(void* object, ValueKind kind, const PropertyValue& value) const {
  if (kind == kind_) return Set(object, value);
  if (kind == ValueKind::Int && kind_ == ValueKind::Float) {
    return Set(object, PropertyValue::Of(static_cast<float>(value.AsInt())));
  }
  if (kind == ValueKind::Float && kind_ == ValueKind::Int) {
    // lround takes halves away from zero: 2.5 is stored as 3 and -2.5 as -3.
    return Set(object, PropertyValue::Of(static_cast<int32_t>(std::lround(value.AsFloat()))));
  }
  throw PropertyKindError("property " + name_ + " holds " + ValueKindName(kind_) +
                          ", not " + ValueKindName(kind));
}

PropertyRegistry& PropertyRegistry::Instance() {
  // Built on first use and never deleted. The lambda passes the registry by reference, because a
  // call of Instance() from inside RegisterEngineProperties would re-enter this unfinished
  // initialisation.
  static auto* instance = [] {
    auto* r = new PropertyRegistry();
    RegisterEngineProperties(*r);
    return r;
  }();
  return *instance;
}

PropertyRegistry::PropertyRegistry() = default;

void PropertyRegistry::AddProperty(std::type_index type, Property p) {
  auto& props = types_[type];
  // Copied before p is moved from: the name is both the map key and part of the error text.
  std::string name = p.Name();
  if (!props.emplace(name, std::move(p)).second) {
    throw std::logic_error("property registered twice: " + name);
  }
}

// Looks at exactly this type, not at its bases; a derived type has base properties only after
// Inherit copied them. Map nodes do not move, so the pointer stays good while more properties are
// added.
const Property* PropertyRegistry::Find(std::type_index type, const std::string& name) const {
  auto it = types_.find(type);
  if (it == types_.end()) return nullptr;
  auto p = it->second.find(name);
  return p == it->second.end() ? nullptr : &p->second;
}

// In each entry the kind, the Of overload and the As call must name the same type, since Property
// stores the kind without comparing it with the functions.
void RegisterEngineProperties(PropertyRegistry& r) {
  using V = PropertyValue;
  r.Add<Transform>("position", ValueKind::Vector3,
                   [](const Transform& t) { return V::Of(t.Position()); },
                   [](Transform& t, const V& v) { t.SetPosition(v.AsVector3()); });
  r.Add<Transform>("localPosition", ValueKind::Vector3,
                   [](const Transform& t) { return V::Of(t.LocalPosition()); },
                   [](Transform& t, const V& v) { t.SetLocalPosition(v.AsVector3()); });
  r.Add<Transform>("localScale", ValueKind::Vector3,
                   [](const Transform& t) { return V::Of(t.LocalScale()); },
                   [](Transform& t, const V& v) { t.SetLocalScale(v.AsVector3()); });
  r.Add<Transform>("rotation", ValueKind::Rotation,
                   [](const Transform& t) { return V::Of(t.Rotation()); },
                   [](Transform& t, const V& v) { t.SetRotation(v.AsRotation()); });
  r.Add<Transform>("localRotation", ValueKind::Rotation,
                   [](const Transform& t) { return V::Of(t.LocalRotation()); },
                   [](Transform& t, const V& v) { t.SetLocalRotation(v.AsRotation()); });
  r.Add<Transform>("eulerAngles", ValueKind::Vector3,
                   [](const Transform& t) { return V::Of(t.EulerAngles()); },
                   [](Transform& t, const V& v) { t.SetEulerAngles(v.AsVector3()); });
  r.Add<Transform>("localEulerAngles", ValueKind::Vector3,
                   [](const Transform& t) { return V::Of(t.LocalEulerAngles()); },
                   [](Transform& t, const V& v) { t.SetLocalEulerAngles(v.AsVector3()); });
}

}  // namespace engine
