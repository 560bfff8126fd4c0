/*
 * Keeps the registered kinds by name and by C++ type, and reads, writes and clones objects through
 * each kind's field getters and setters. Registration has three steps: Add reserves the name and
 * type, AddField fills the still hidden TypeInfo, and Publish swaps in a new snapshot of the
 * tables, which lookups read without the lock. Record objects bypass the tables and are served
 * from their own stored fields. Creating the registry also installs the hook that redirects object
 * references when a tree is copied.
 */
#include "platform/assets/TypeRegistry.h"

#include <unordered_map>

#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"

namespace engine {
namespace {

// Original -> copy. Copies are mostly a handful of objects: a scan of the pairs beats a hash
// table there, so the table is built only for large trees.
class CopyMap {
 public:
  explicit CopyMap(const Scene::CopyPairs& pairs) : pairs_(pairs) {
    if (pairs.size() > 16)
      for (const auto& p : pairs) table_.emplace(p.first, p.second);
  }
  GameObject* Find(const GameObject* original) const {
    // The table stays empty for 16 pairs or fewer, which is what sends small copies to the scan
    // below.
    if (!table_.empty()) {
      auto it = table_.find(original);
      return it == table_.end() ? nullptr : it->second;
    }
    for (const auto& p : pairs_)
      if (p.first == original) return p.second;
    return nullptr;
  }

 private:
  // Held by reference, so the pairs must outlive the map.
  const Scene::CopyPairs& pairs_;
  std::unordered_map<const GameObject*, GameObject*> table_;
};

// Points a reference into the original tree at the copy; false when it stays.
bool Remap(Value& v, const CopyMap& map) {
  if (auto* r = v.Get<ObjectRef>()) {
    auto target = r->object.lock();
    if (!target) return false;
    GameObject* copy = map.Find(target.get());
    if (!copy) return false;
    r->object = copy->shared_from_this();
    return true;
  }
  bool changed = false;
  if (auto* list = v.Get<Value::List>())
    for (Value& item : *list) changed |= Remap(item, map);
  return changed;
}

// Walks the components of the copies (the second of each pair), whose references may still point
// into the original tree, and redirects those that have a counterpart.
void RemapCopy(const Scene::CopyPairs& pairs) {
  const TypeRegistry& reg = TypeRegistry::Instance();
  const CopyMap map(pairs);
  for (const auto& p : pairs) {
    for (const auto& c : p.second->Components()) {
      const TypeInfo* info = reg.TypeOf(*c);
      if (!info) {
        // Record values are stored in the component itself, so they are changed in place and need
        // no setter.
        if (auto* rec = dynamic_cast<RecordComponent*>(c.get()))
          for (auto& f : rec->data.fields) Remap(f.second, map);
        continue;
      }
      if (!info->HasObjectRefs()) continue;
      for (const FieldInfo& f : info->Fields()) {
        if (f.type != FieldType::ObjectRef && f.element_type != FieldType::ObjectRef) continue;
        // The getter returns a separate Value, so a remapped one has to be written back; an
        // unchanged one skips the setter.
        Value v = f.get(c.get());
        if (Remap(v, map)) f.set(c.get(), v);
      }
    }
  }
}

}  // namespace

const FieldInfo* TypeInfo::FindField(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &fields_[it->second];
}

void TypeInfo::AddField(FieldInfo f) {
  if (by_name_.count(f.name)) {
    Debug::LogError("[TypeRegistry] " + name_ + "." + f.name + " registered twice");
    return;
  }
  if (f.type == FieldType::ObjectRef || f.element_type == FieldType::ObjectRef) has_refs_ = true;
  // The size before push_back is the new field's position: the third field gets 2. An index stays
  // right when the vector reallocates, where a pointer would dangle.
  by_name_[f.name] = fields_.size();
  fields_.push_back(std::move(f));
}

TypeRegistry& TypeRegistry::Instance() {
  // Allocated once and not deleted here, so the registry remains usable while other statics are
  // destroyed at exit.
  static TypeRegistry* registry = new TypeRegistry();
  return *registry;
}

TypeRegistry::TypeRegistry() {
  // An empty snapshot goes out first because Current() dereferences the pointer without a null
  // check.
  published_tables_.push_back(std::make_unique<Tables>());
  published_.store(published_tables_.back().get(), std::memory_order_release);
  Scene::SetCopyHook(&RemapCopy);
}

TypeInfo* TypeRegistry::Add(const std::string& name, TypeCategory category, std::type_index type) {
  std::lock_guard<std::mutex> lock(write_mu_);
  // The reserved sets are checked, not the published tables, so a kind whose builder is still
  // alive also blocks a duplicate. The null result turns the builder's Field calls into no-ops.
  if (name.empty() || names_taken_.count(name) || types_taken_.count(type)) {
    Debug::LogError("[TypeRegistry] kind \"" + name + "\" refused: empty or registered twice");
    return nullptr;
  }
  names_taken_.insert(name);
  types_taken_.insert(type);
  // Each TypeInfo has its own allocation, so pointers to it stay valid as kinds_ grows.
  kinds_.push_back(std::make_unique<TypeInfo>(name, category));
  TypeInfo* raw = kinds_.back().get();
  type_of_.emplace(raw, type);
  return raw;
}

void TypeRegistry::Publish(const TypeInfo* info) {
  std::lock_guard<std::mutex> lock(write_mu_);
  auto pending = type_of_.find(info);
  // Only a pending kind has an entry here, so publishing the same kind again does nothing.
  if (pending == type_of_.end()) return;
  // The new snapshot starts as a copy of the latest one, which cannot be replaced meanwhile
  // because the lock is held. Readers of the old snapshot are not disturbed.
  auto next = std::make_unique<Tables>(Current());
  next->by_name.emplace(info->Name(), info);
  next->by_type.emplace(pending->second, info);
  type_of_.erase(pending);
  // Release pairs with the acquire in Current(): a thread that sees this pointer also sees the
  // filled tables and the kind's fields.
  published_.store(next.get(), std::memory_order_release);
  // Moving the unique_ptr does not move the Tables object, so the address just published stays
  // valid.
  published_tables_.push_back(std::move(next));
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
  const Tables& t = Current();
  auto it = t.by_name.find(name);
  return it == t.by_name.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::TypeOf(const Component& c) const {
  const Tables& t = Current();
  // The match is on the exact dynamic type: an object of a class derived from a registered kind is
  // not found under its base.
  auto it = t.by_type.find(std::type_index(typeid(c)));
  return it == t.by_type.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::TypeOf(const DataAsset& d) const {
  const Tables& t = Current();
  auto it = t.by_type.find(std::type_index(typeid(d)));
  return it == t.by_type.end() ? nullptr : it->second;
}

std::string TypeRegistry::KindName(const Component& c) const {
  if (auto* r = dynamic_cast<const RecordComponent*>(&c)) return r->data.kind;
  const TypeInfo* t = TypeOf(c);
  return t ? t->Name() : std::string();
}

std::string TypeRegistry::KindName(const DataAsset& d) const {
  if (auto* r = dynamic_cast<const Record*>(&d)) return r->data.kind;
  const TypeInfo* t = TypeOf(d);
  return t ? t->Name() : std::string();
}

namespace {

template <class Obj, class RecordType>
Value GetFieldOf(const TypeRegistry& reg, const Obj& o, const std::string& field) {
  if (auto* r = dynamic_cast<const RecordType*>(&o)) {
    const Value* v = r->data.Find(field);
    return v ? *v : Value();
  }
  const TypeInfo* t = reg.TypeOf(o);
  const FieldInfo* f = t ? t->FindField(field) : nullptr;
  // A missing field and an unregistered type both give None, so a caller cannot tell them from a
  // stored None.
  return f ? f->get(&o) : Value();
}

template <class Obj, class RecordType>
bool SetFieldOf(const TypeRegistry& reg, Obj& o, const std::string& field, const Value& v) {
  // A record declares no field types, so a value of whatever type is accepted; a native field can
  // refuse one through its setter.
  if (auto* r = dynamic_cast<RecordType*>(&o)) {
    r->data.Set(field, v);
    return true;
  }
  const TypeInfo* t = reg.TypeOf(o);
  const FieldInfo* f = t ? t->FindField(field) : nullptr;
  return f && f->set(&o, v);
}

template <class Obj, class RecordType>
std::vector<std::pair<std::string, Value>> AllFieldsOf(const TypeRegistry& reg, const Obj& o) {
  if (auto* r = dynamic_cast<const RecordType*>(&o)) return r->data.fields;
  std::vector<std::pair<std::string, Value>> out;
  if (const TypeInfo* t = reg.TypeOf(o))
    for (const FieldInfo& f : t->Fields()) out.emplace_back(f.name, f.get(&o));
  return out;
}

}  // namespace

Value TypeRegistry::GetField(const Component& c, const std::string& field) const {
  return GetFieldOf<Component, RecordComponent>(*this, c, field);
}
Value TypeRegistry::GetField(const DataAsset& d, const std::string& field) const {
  return GetFieldOf<DataAsset, Record>(*this, d, field);
}
bool TypeRegistry::SetField(Component& c, const std::string& field, const Value& v) const {
  return SetFieldOf<Component, RecordComponent>(*this, c, field, v);
}
bool TypeRegistry::SetField(DataAsset& d, const std::string& field, const Value& v) const {
  return SetFieldOf<DataAsset, Record>(*this, d, field, v);
}
std::vector<std::pair<std::string, Value>> TypeRegistry::AllFields(const Component& c) const {
  return AllFieldsOf<Component, RecordComponent>(*this, c);
}
std::vector<std::pair<std::string, Value>> TypeRegistry::AllFields(const DataAsset& d) const {
  return AllFieldsOf<DataAsset, Record>(*this, d);
}

std::shared_ptr<DataAsset> TypeRegistry::CloneData(const DataAsset& d) const {
  std::shared_ptr<DataAsset> copy;
  if (auto* r = dynamic_cast<const Record*>(&d)) {
    auto rec = std::make_shared<Record>();
    rec->data = r->data;
    copy = rec;
  } else if (const TypeInfo* t = TypeOf(d)) {
    copy = t->NewData();
    // References are copied as they are, here and in the record branch, so the clone points at the
    // same objects and assets as its source.
    for (const FieldInfo& f : t->Fields()) f.set(copy.get(), f.get(&d));
  }
  if (copy) copy->SetName(d.Name());
  return copy;
}

// The copy hook is set in the registry's constructor, so the registry has to exist before the tree
// is copied.
std::shared_ptr<GameObject> InstantiateTemplate(const GameObject& original, Transform* parent) {
  TypeRegistry::Instance();  // installs the reference fix-up
  return Instantiate(original, parent);
}

}  // namespace engine
