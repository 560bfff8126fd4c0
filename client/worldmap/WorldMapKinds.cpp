// The world map's kinds in the type registry, and what the scene dump shows of them.
#include <atomic>
#include <cmath>
#include <limits>

#include "client/worldmap/WorldMapPreview.h"
#include "client/worldmap/WorldMapPreviewConfig.h"
#include "client/worldmap/WorldMapText.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Camera.h"
#include "platform/render/SceneDump.h"

namespace {

// The position in this array is the enum's number, so the order must follow
// WorldMapPreviewPosFlag.
constexpr const char* kPosFlagNames[] = {"normal", "grid_center", "grid_zero"};

// Accepts the number or the name: 2 and "grid_zero" give the same flag. Anything else leaves code
// at -1 or outside 0 to 2, and out is then not touched.
bool PosFlagOf(const engine::Value& v, WorldMapPreviewPosFlag& out) {
  int64_t code = -1;
  if (const int64_t* i = v.Get<int64_t>()) code = *i;
  if (const std::string* name = v.Get<std::string>())
    for (int64_t k = 0; k < 3; ++k)
      if (*name == kPosFlagNames[k]) code = k;
  if (code < 0 || code > 2) return false;
  out = static_cast<WorldMapPreviewPosFlag>(code);
  return true;
}

// Refuses values that are not numbers, NaN and infinities; 1e39 is finite as a double but is
// refused as too large for a float.
bool FiniteFloatOf(const engine::Value& v, float& out) {
  double d;
  // Beyond a float's range a number would turn infinite on the way in.
  if (!engine::NumberOf(v, &d) || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}

}  // namespace

namespace engine {

// An item is stored as [pos_flag, pos_z, pos_x, delta_z, delta_x, prefab_path].
template <>
struct ValueTraits<WorldMapPreviewItem> {
  static constexpr FieldType kType = FieldType::List;
  static Value To(const WorldMapPreviewItem& item) {
    // The flag is written as its number, and the order must match the indexes that From reads.
    return Value(Value::List{Value(static_cast<int>(item.pos_flag)), Value(item.pos_z), Value(item.pos_x),
                             Value(item.delta_z), Value(item.delta_x), Value(item.prefab_path)});
  }
  static bool From(const Value& v, WorldMapPreviewItem& out) {
    const Value::List* list = v.Get<Value::List>();
    if (!list || list->size() != 6) return false;
    const Value::List& l = *list;
    const std::string* path = l[5].Get<std::string>();
    // Filled separately and moved into out only when all six entries are good, so a bad list
    // leaves out unchanged.
    WorldMapPreviewItem item;
    if (!path || !PosFlagOf(l[0], item.pos_flag) || !FiniteFloatOf(l[1], item.pos_z) ||
        !FiniteFloatOf(l[2], item.pos_x) || !FiniteFloatOf(l[3], item.delta_z) || !FiniteFloatOf(l[4], item.delta_x))
      return false;
    item.prefab_path = *path;
    out = std::move(item);
    return true;
  }
};

}  // namespace engine

void RegisterWorldMapKinds() {
  static std::atomic<bool> done{false};
  // exchange returns the old value, so only the first call registers and later ones return at
  // once.
  if (done.exchange(true)) return;
  engine::TypeRegistry& reg = engine::TypeRegistry::Instance();
  // The strings are the field names the registry goes by, so data that uses them depends on their
  // spelling.
  reg.RegisterData<WorldMapPreview>("WorldMapPreview")
      .Field("pos_z", &WorldMapPreview::pos_z)
      .Field("pos_x", &WorldMapPreview::pos_x)
      .Field("items", &WorldMapPreview::items);
  reg.RegisterComponent<WorldMapPreviewConfig>("WorldMapPreviewConfig")
      .Field("config", &WorldMapPreviewConfig::config);
  // The label's text and camera are live objects the scripts hand it; a scene gives the rest.
  reg.RegisterComponent<WorldMapText>("WorldMapText").Field("screen_pos", &WorldMapText::screen_pos);

  // The answer tells whether the component was one of these two kinds; on false, out has not been
  // touched.
  engine::AddComponentDescriber([](const engine::Component& c, nlohmann::json& out) {
    if (auto* p = dynamic_cast<const WorldMapPreviewConfig*>(&c)) {
      out["type"] = "WorldMapPreviewConfig";
      out["config"] = p->config;
      return true;
    }
    if (auto* t = dynamic_cast<const WorldMapText*>(&c)) {
      out["type"] = "WorldMapText";
      out["screen_pos"] = {t->screen_pos.x, t->screen_pos.y, t->screen_pos.z};
      // com_camera is a weak reference, and lock gives null once its object is gone. The dump
      // reports only whether a live camera is set.
      out["has_camera"] = engine::IsAlive(t->com_camera.lock());
      return true;
    }
    return false;
  });
}
