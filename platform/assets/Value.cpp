/*
 * Names the value types for messages and reads numbers out of a Value for the conversion traits.
 * FloatsOf reads each element through NumberOf, so a list may mix integers and floats.
 */
#include "platform/assets/Value.h"

namespace engine {

const char* FieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::None: return "none";
    case FieldType::Bool: return "bool";
    case FieldType::Int: return "int";
    case FieldType::Float: return "float";
    case FieldType::String: return "string";
    case FieldType::Vector2: return "vector2";
    case FieldType::Vector3: return "vector3";
    case FieldType::Vector4: return "vector4";
    case FieldType::Color: return "color";
    case FieldType::List: return "list";
    case FieldType::ObjectRef: return "object reference";
    case FieldType::AssetRef: return "asset reference";
  }
  return "unknown";
}

bool NumberOf(const Value& v, double* out) {
  if (auto* d = v.Get<double>()) return *out = *d, true;
  if (auto* i = v.Get<int64_t>()) return *out = static_cast<double>(*i), true;
  return false;
}

bool FloatsOf(const Value& v, int n, float* out) {
  const Value::List* list = v.Get<Value::List>();
  // The length must match exactly: a three-number colour fails for 4 and then passes for 3,
  // keeping its preset alpha of 1.
  if (!list || static_cast<int>(list->size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    double d;
    // Elements before the bad one are already written, so out is meaningful only when the result
    // is true.
    if (!NumberOf((*list)[i], &d)) return false;
    out[i] = static_cast<float>(d);
  }
  return true;
}

}  // namespace engine
