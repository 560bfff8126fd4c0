/*
 * Builds a decoded tree in two passes: first every object with its tag, parent, local transform
 * and active state, then the components, whose object references are index lookups into the
 * finished list. Components of a registered kind are created through their TypeInfo and filled by
 * field setters; the others keep the record itself. Templates and scenes share this path and
 * differ in how the objects are created and which of them are returned. Data assets reuse the
 * field filling with no objects and no asset lookup.
 */
#include "platform/assets/TreeBuilder.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace engine {
namespace {

struct Refs {
  const std::vector<std::shared_ptr<GameObject>>& objects;
  const AssetLookup& assets;
};

// Fills in the built objects of references (an index outside the tree becomes none) and the
// assets of asset references.
void Resolve(Value& v, const Refs& refs) {
  const auto& objects = refs.objects;
  if (auto* a = v.Get<AssetRef>()) {
    // Without a lookup or a name the asset becomes null, while the name stays readable in the
    // reference.
    a->asset = refs.assets && !a->name.empty() ? refs.assets(a->name) : nullptr;
    return;
  }
  if (auto* r = v.Get<ObjectRef>()) {
    // With 3 objects, indexes 0 to 2 resolve, while -1 and 3 both clear the pointer. The stored
    // index is left unchanged.
    if (r->index >= 0 && r->index < static_cast<int32_t>(objects.size()))
      r->object = objects[r->index];
    else
      r->object.reset();
    return;
  }
  if (auto* list = v.Get<Value::List>())
    for (Value& item : *list) Resolve(item, refs);
}

template <class Obj>
void Fill(Obj& target, const TypeInfo& info, const RecordFields& rec, const Refs& refs, const std::string& label) {
  for (const auto& f : rec.fields) {
    const FieldInfo* field = info.FindField(f.first);
    if (!field) {
      Debug::LogError("[AssetBundle] " + label + ": kind " + rec.kind + " has no field " + f.first);
      continue;
    }
    // The record is const, so resolving works on a copy. It must come before set, because the
    // setter of a GameObject field takes only the resolved object and ignores the index.
    Value v = f.second;
    Resolve(v, refs);
    if (!field->set(&target, v))
      Debug::LogError("[AssetBundle] " + label + ": " + rec.kind + "." + f.first + " is a " +
                      FieldTypeName(field->type) + ", not a " + FieldTypeName(v.Type()));
  }
}

std::shared_ptr<Component> MakeComponentFor(const RecordFields& rec, const Refs& refs, const std::string& label) {
  const TypeInfo* info = TypeRegistry::Instance().Find(rec.kind);
  // A name registered as a data kind falls through to RecordComponent as well, since NewComponent
  // gives null for such a kind.
  if (info && info->Category() == TypeCategory::Component) {
    auto c = info->NewComponent();
    Fill<Component>(*c, *info, rec, refs, label);
    return c;
  }
  auto c = MakeComponent<RecordComponent>();
  c->data = rec;
  for (auto& f : c->data.fields) Resolve(f.second, refs);
  return c;
}

std::vector<std::shared_ptr<GameObject>> BuildObjects(const TreeData& tree, bool as_template,
                                                      const std::string& label, const AssetLookup& assets) {
  std::vector<std::shared_ptr<GameObject>> objects;
  objects.reserve(tree.objects.size());
  for (const ObjectData& o : tree.objects) {
    auto go = as_template ? GameObject::CreateTemplate(o.name) : GameObject::Create(o.name);
    go->SetTag(o.tag);
    Transform& t = go->transform();
    // The parent is taken from the objects built so far, so the tree must list parents before
    // their children: object 5 can only name parents 0 to 4.
    if (o.parent >= 0) t.SetParent(&objects[o.parent]->transform(), false);
    t.SetLocalPosition(o.position);
    t.SetLocalRotation(o.rotation);
    t.SetLocalScale(o.scale);
    objects.push_back(std::move(go));
  }
  for (size_t i = 0; i < tree.objects.size(); ++i)
    if (!tree.objects[i].active) objects[i]->SetActive(false);
  // Components after every object exists, so references resolve and Awake sees the tree.
  const Refs refs{objects, assets};
  for (size_t i = 0; i < tree.objects.size(); ++i)
    for (const RecordFields& rec : tree.objects[i].components)
      objects[i]->AttachComponent(MakeComponentFor(rec, refs, label));
  return objects;
}

}  // namespace

std::shared_ptr<GameObject> BuildTemplate(const TreeData& tree, const std::string& label,
                                          const AssetLookup& assets) {
  size_t roots = 0;
  for (const ObjectData& o : tree.objects) roots += o.parent < 0 ? 1 : 0;
  // The empty check also protects front() below, which is undefined on an empty vector. With two
  // roots, only the first would be returned.
  if (tree.objects.empty() || roots != 1) {
    Debug::LogError("[AssetBundle] " + label + ": a template needs exactly one root object");
    return nullptr;
  }
  // Parents come before children, so the single root is at index 0.
  return BuildObjects(tree, true, label, assets).front();
}

std::vector<std::shared_ptr<GameObject>> BuildSceneObjects(const TreeData& tree, const std::string& label,
                                                           const AssetLookup& assets) {
  auto objects = BuildObjects(tree, false, label, assets);
  std::vector<std::shared_ptr<GameObject>> roots;
  // The built list runs parallel to tree.objects, so index i means the same object in both.
  for (size_t i = 0; i < objects.size(); ++i)
    if (tree.objects[i].parent < 0) roots.push_back(objects[i]);
  return roots;
}

std::shared_ptr<DataAsset> BuildData(const RecordFields& record, const std::string& label) {
  const TypeInfo* info = TypeRegistry::Instance().Find(record.kind);
  if (info && info->Category() == TypeCategory::Data) {
    auto d = info->NewData();
    // With an empty object list every ObjectRef resolves to none, and with an empty lookup asset
    // references keep only their names.
    static const std::vector<std::shared_ptr<GameObject>> kNoObjects;
    static const AssetLookup kNoAssets;
    Fill<DataAsset>(*d, *info, record, Refs{kNoObjects, kNoAssets}, label);
    return d;
  }
  // The fields are copied without Resolve, so references stay exactly as the record holds them.
  auto r = std::make_shared<Record>();
  r->data = record;
  return r;
}

}  // namespace engine
