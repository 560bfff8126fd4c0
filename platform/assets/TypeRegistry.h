// The kinds that templates, scenes and data assets are made of: component kinds and data
// kinds, each with named, typed fields reached by name.
//
//   struct Spinner : engine::Copyable<Spinner> { float speed = 90; std::weak_ptr<engine::GameObject> target; };
//   struct Formation : engine::DataAsset { std::vector<engine::Vector3> slots; std::string name; };
//
//   auto& reg = engine::TypeRegistry::Instance();
//   reg.RegisterComponent<Spinner>("Spinner").Field("speed", &Spinner::speed)
//                                            .Field("target", &Spinner::target);
//   reg.RegisterData<Formation>("Formation").Field("slots", &Formation::slots)
//                                           .Field("name", &Formation::name);
//
//   engine::Value v = reg.GetField(*spinner, "speed");       // None when there is no such field
//   reg.SetField(*spinner, "speed", engine::Value(45.0));    // false: no field / wrong type
//   auto copy = reg.CloneData(*formation);                   // deep copy
//   auto live = engine::InstantiateTemplate(*tmpl);          // references point inside the copy
//
// Registration happens at start-up, explicitly, from each user's own init; a name registered
// twice is refused (logged). A component kind must derive from engine::Copyable so that
// templates can be copied. Components and data records of kinds nobody registered are kept as
// RecordComponent / Record with their fields by name.
//
// References: a field of type std::weak_ptr<GameObject> (or shared_ptr) is an ObjectRef.
// Copying a tree with engine::Instantiate or InstantiateTemplate points every such field
// that referred to an object inside the original at the matching object of the copy;
// references to objects outside stay as they were.
//
// Threads: kinds are registered on the main thread (at start-up and when a subsystem's
// bindings load), while the loader thread may be decoding a bundle and looking kinds up.
// Lookups never lock: they read the tables last published, and a kind is published only once
// its registration statement is over (the builder is gone), so any thread sees a kind whole,
// with every field, or not at all. Registration takes a lock and publishes a new copy of the
// tables; the old copies are kept, since a lookup on another thread may still be reading one
// (a few dozen kinds, registered once each: the copies are small).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/Value.h"
#include "platform/engine/Component.h"
#include "platform/engine/Scene.h"

namespace engine {

enum class TypeCategory { Component, Data };

struct FieldInfo {
  std::string name;
  FieldType type = FieldType::None;
  FieldType element_type = FieldType::None;  // for lists
  // `object` is the Component* or DataAsset* of the kind's category.
  std::function<Value(const void* object)> get;
  std::function<bool(void* object, const Value& v)> set;
};

class TypeInfo {
 public:
  TypeInfo(std::string name, TypeCategory category) : name_(std::move(name)), category_(category) {}
  const std::string& Name() const { return name_; }
  TypeCategory Category() const { return category_; }
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  const FieldInfo* FindField(const std::string& name) const;
  bool HasObjectRefs() const { return has_refs_; }

  std::shared_ptr<Component> NewComponent() const { return make_component_ ? make_component_() : nullptr; }
  std::shared_ptr<DataAsset> NewData() const { return make_data_ ? make_data_() : nullptr; }

 private:
  friend class TypeRegistry;
  template <class T, class Base>
  friend class KindBuilder;
  void AddField(FieldInfo f);

  std::string name_;
  TypeCategory category_;
  std::vector<FieldInfo> fields_;
  std::map<std::string, size_t> by_name_;
  bool has_refs_ = false;
  std::function<std::shared_ptr<Component>()> make_component_;
  std::function<std::shared_ptr<DataAsset>()> make_data_;
};

class TypeRegistry;

// Adds fields to a kind being registered. Base is Component or DataAsset. The kind becomes
// visible to lookups when the builder goes away, complete.
template <class T, class Base>
class KindBuilder {
 public:
  KindBuilder(TypeRegistry* registry, TypeInfo* info) : registry_(registry), info_(info) {}
  KindBuilder(KindBuilder&& other) noexcept : registry_(other.registry_), info_(other.info_) { other.info_ = nullptr; }
  KindBuilder(const KindBuilder&) = delete;
  KindBuilder& operator=(const KindBuilder&) = delete;
  KindBuilder& operator=(KindBuilder&&) = delete;
  ~KindBuilder();
  template <class M>
  KindBuilder& Field(const std::string& name, M T::*member) {
    if (!info_) return *this;
    FieldInfo f;
    f.name = name;
    f.type = ValueTraits<M>::kType;
    f.element_type = ElementTypeOf<M>::value;
    f.get = [member](const void* o) {
      const T* t = static_cast<const T*>(static_cast<const Base*>(o));
      return ValueTraits<M>::To(t->*member);
    };
    f.set = [member](void* o, const Value& v) {
      T* t = static_cast<T*>(static_cast<Base*>(o));
      return ValueTraits<M>::From(v, t->*member);
    };
    info_->AddField(std::move(f));
    return *this;
  }
  const TypeInfo* Info() const { return info_; }

 private:
  TypeRegistry* registry_;
  TypeInfo* info_;  // null when the registration was refused or has been published
};

// A component of a kind with no native type: fields by name, copied whole.
class RecordComponent : public Copyable<RecordComponent> {
 public:
  RecordFields data;
};

class TypeRegistry {
 public:
  static TypeRegistry& Instance();
  TypeRegistry();

  template <class T>
  KindBuilder<T, Component> RegisterComponent(const std::string& name) {
    static_assert(std::is_base_of<Component, T>::value, "a component kind derives from Component");
    TypeInfo* info = Add(name, TypeCategory::Component, std::type_index(typeid(T)));
    if (info) info->make_component_ = [] { return std::static_pointer_cast<Component>(MakeComponent<T>()); };
    return KindBuilder<T, Component>(this, info);
  }
  template <class T>
  KindBuilder<T, DataAsset> RegisterData(const std::string& name) {
    static_assert(std::is_base_of<DataAsset, T>::value, "a data kind derives from DataAsset");
    TypeInfo* info = Add(name, TypeCategory::Data, std::type_index(typeid(T)));
    if (info) info->make_data_ = [] { return std::static_pointer_cast<DataAsset>(std::make_shared<T>()); };
    return KindBuilder<T, DataAsset>(this, info);
  }

  // Null when unknown.
  const TypeInfo* Find(const std::string& name) const;
  const TypeInfo* TypeOf(const Component& c) const;
  const TypeInfo* TypeOf(const DataAsset& d) const;
  // The kind's name: the registered one, a record's own, or "" for unregistered natives.
  std::string KindName(const Component& c) const;
  std::string KindName(const DataAsset& d) const;

  // Field access by name on any registered object or record. None / false when the object
  // has no such field or the value does not fit its type.
  Value GetField(const Component& c, const std::string& field) const;
  Value GetField(const DataAsset& d, const std::string& field) const;
  bool SetField(Component& c, const std::string& field, const Value& v) const;
  bool SetField(DataAsset& d, const std::string& field, const Value& v) const;
  // Every field, in declaration (or stored) order.
  std::vector<std::pair<std::string, Value>> AllFields(const Component& c) const;
  std::vector<std::pair<std::string, Value>> AllFields(const DataAsset& d) const;

  // A deep copy of a data asset (same kind, every field copied); null for an unregistered
  // native kind.
  std::shared_ptr<DataAsset> CloneData(const DataAsset& d) const;

 private:
  template <class T, class Base>
  friend class KindBuilder;
  // One published state of the tables; never changed once published.
  struct Tables {
    std::map<std::string, const TypeInfo*> by_name;
    std::unordered_map<std::type_index, const TypeInfo*> by_type;
  };

  // Reserves the name and type; the kind stays unseen until Publish.
  TypeInfo* Add(const std::string& name, TypeCategory category, std::type_index type);
  void Publish(const TypeInfo* info);
  const Tables& Current() const { return *published_.load(std::memory_order_acquire); }

  std::atomic<const Tables*> published_;
  std::mutex write_mu_;  // guards everything below
  std::vector<std::unique_ptr<TypeInfo>> kinds_;
  std::map<const TypeInfo*, std::type_index> type_of_;  // kinds not yet published
  std::set<std::string> names_taken_;
  std::set<std::type_index> types_taken_;
  std::vector<std::unique_ptr<const Tables>> published_tables_;  // every state, oldest first
};

template <class T, class Base>
KindBuilder<T, Base>::~KindBuilder() {
  if (info_) registry_->Publish(info_);
}

// A live copy of a template (or of a scene object) in the current scene, under parent.
// The same as engine::Instantiate; named for readers of asset code.
std::shared_ptr<GameObject> InstantiateTemplate(const GameObject& original, Transform* parent = nullptr);

}  // namespace engine
