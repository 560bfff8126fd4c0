/*
 * Answers lookups from two tables and turns engine and UI input into script callbacks. The shared
 * instance hooks itself into the touch dispatcher and the UI toolkit when it is first requested;
 * from then on events arrive here, are filtered by the watched types or the click counter, and go
 * to a callback if one is set. Clicks on the debug button switch the developer state through the
 * build configuration, which also decides whether a soft download is accepted. Most handlers run
 * inside GCGuard, so a failing script callback does not break the code that raised the event.
 */
#include "client/config/GCHelp.h"

#include "client/config/GCHiddenRule.h"
#include "client/config/GCUpdate.h"
#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "platform/assets/AssetBundle.h"
#include "client/core/TouchInput.h"
#include "client/script/ScriptError.h"
#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/Physics.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIConfig.h"

namespace {

// Walks of the parent chain stop after this many objects.
constexpr int kMaxParentSteps = 99;
// Pack constants below this date are from builds that did not set them.
constexpr int32_t kFirstStampedBuild = 2018050506;
constexpr int kCSharpVersion = 36;

// Compares addresses, so a null pointer is simply not the root.
bool IsRoot(const ui::GObject* o) { return o == &ui::GRoot::inst(); }

}  // namespace

// Built once and never deleted, since the hooks set by ConnectInput keep its raw pointer. An
// instance made directly through a constructor is not connected.
GCHelp& GCHelp::Instance() {
  static GCHelp* instance = [] {
    auto* help = new GCHelp();
    help->ConnectInput();
    return help;
  }();
  return *instance;
}

// The hooks are assigned, not added: a second instance calling this would take the events away
// from the first. They capture this, so the instance must outlive them.
void GCHelp::ConnectInput() {
  TouchInput::new_finger_delegate = [this](int idx, glm::vec3 pos) { OnScreenClick(idx, pos); };
  ui::UIConfig::has_event_type = [this](const std::string& type) { return HasUIEventType(type); };
  ui::UIConfig::on_event = [this](ui::GObject* o, const std::string& type) { OnUIEvent(o, type); };
}

// Resolved at each use, so the process-wide configuration is not created before something needs
// it.
GCHiddenRule& GCHelp::Rule() { return rule_ ? *rule_ : GCHiddenRule::Instance(); }

// The id is the string's index: the first is 0, the third is 2. Removing or reordering entries
// would make ids already handed out point at other strings.
int32_t GCHelp::RegisterStringId(const std::string& str) {
  string_id.push_back(str);
  return static_cast<int32_t>(string_id.size() - 1);
}

std::string GCHelp::GetString(int32_t id) const {
  if (id >= 0 && static_cast<size_t>(id) < string_id.size()) return string_id[static_cast<size_t>(id)];
  GCIO::Instance().WriteLine("GE_EXC [GCHelp::GetString] IndexOutOfRange " + std::to_string(id));
  return "";
}

// The name is checked without ".bytes"; that ending is added only when the real path is built.
bool GCHelp::AddSoftDownload(const std::string& file_path, const std::string& resource_name) {
  if (!Rule().HasResource(resource_name)) return false;
  soft_download_dict[file_path] = resource_name;
  return true;
}

// With "a/map" mapped to "map_1" and the package folder "P", this gives "P/map_1.bytes"; an
// unmapped "a/army" comes back unchanged.
std::string GCHelp::GetAssetBundleRealPath(const std::string& file_path) const {
  auto it = soft_download_dict.find(file_path);
  if (it == soft_download_dict.end()) return file_path;
  return engine::Application::Instance().package_asset_path + "/" + it->second + ".bytes";
}

std::shared_ptr<engine::AssetBundle> GCHelp::SyncLoadAssetBundleFromFileOrResource(
    const std::string& file_path) {
  std::string real_path = GetAssetBundleRealPath(file_path);
  std::string why;  // the one line below says it for the client
  auto bundle = engine::AssetBundle::LoadFromFile(real_path, &why);
  if (!bundle)
    GCIO::Instance().WriteLine("GE_EXC file_path(" + file_path + ") can not read from resource(" +
                               real_path + ")");
  return bundle;
}

// --- Debug button ---

void GCHelp::BindDebugButton(const std::shared_ptr<ui::GComponent>& gcomponent) {
  GCGuard([&] {
    if (!gcomponent) return;
    std::shared_ptr<ui::GObject> button = gcomponent->GetChild("debug_btn");
    std::shared_ptr<ui::GObject> text = gcomponent->GetChild("debug_text");
    if (!button || !text) return;
    // Shared by all clicks on this binding, as the handler may be copied. Binding again starts a
    // new count at 0.
    auto count = std::make_shared<int64_t>(0);
    // Weak, so that the handler stored on the button does not keep the text field alive after the
    // panel is gone.
    std::weak_ptr<ui::GObject> text_field = text;
    button->onClick.Add(ui::EventCallback1(
        [this, text_field, count](std::shared_ptr<ui::EventContext> context) {
          GCGuard([&] { OnDebugButtonClick(context ? context->sender : nullptr, text_field, count); });
        },
        this));
  });
}

void GCHelp::OnDebugButtonClick(const std::shared_ptr<ui::GObject>& sender,
                                const std::weak_ptr<ui::GObject>& text_field,
                                const std::shared_ptr<int64_t>& count) {
  if (!sender) return;
  auto text = std::dynamic_pointer_cast<ui::GTextField>(text_field.lock());
  if (!text) return;
  // Clicks 1 to 9 only count. Click 10 switches the developer state on, 11 off, 12 on again, by
  // even and odd.
  const int64_t n = ++*count;
  if (n < 10) return;
  if (n % 2 == 0) {
    // Set before the text is built, because DebugText asks IsDeveloper for one of its lines.
    Rule().SetDeveloper(true);
    text->SetText(DebugText());
  } else {
    text->SetText("");
    Rule().SetDeveloper(false);
  }
}

std::string GCHelp::DebugText() {
  GCHiddenRule& rule = Rule();
  GCUpdate& update = GCUpdate::Instance();
  // Shows 2018050505 as 0 and 2018050506 as it is.
  auto stamp = [](int32_t v) { return std::to_string(v < kFirstStampedBuild ? 0 : v); };
  const std::string lines[] = {
      update.UUID(),
      "CSharp Version: " + std::to_string(kCSharpVersion),
      "Release Number: " + std::to_string(update.ReleaseNumber()),
      "Game Package: " + rule.GetGamePackageDefnieInResource(),
      "Game Operator: " + rule.GetGameOperatorDefineInResource(),
      "Game Logic: " + rule.GetGameLogicDefineInResource(),
      "Client Update: " + rule.GetClientUpdateHostPortDefineInResource(),
      std::string("Is Developer: ") + (rule.IsDeveloper() ? "True" : "False"),
      "",
      "打包时间: " + rule.GetPackTime(),
      "打包的编译时间: " + stamp(package_compile_time_),
      "打包的发布号: " + stamp(package_release_number_),
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// --- Input hub ---

std::shared_ptr<engine::GameObject> GCHelp::RaycastSceneObject(const engine::Ray& ray) {
  engine::RaycastHit hit;
  if (!engine::Physics::Raycast(ray, &hit) || !hit.collider) return nullptr;
  engine::GameObject* go = hit.collider->game_object();
  // shared_from_this requires that the scene object is already owned by a shared pointer.
  return go ? go->shared_from_this() : nullptr;
}

void GCHelp::InitClickRoot() {
  // The counter's address serves as the handler's tag. Remove0 takes off the handler of an earlier
  // call before Add0, so calling this twice still gives one report per click.
  ui::EventCallback0 handler([this] { GCGuard([&] { OnClickGroot(); }); }, &click_groot_child_cnt);
  ui::GRoot::inst().onClick.Remove0(handler);
  ui::GRoot::inst().onClick.Add0(handler);
}

// Pairs with AddClickGrootCnt: clicks are reported while at least one user holds the count. An
// extra release also resets a negative value that was written through the public field.
void GCHelp::ReleaseClickGrootCnt() {
  if (click_groot_child_cnt <= 0) {
    click_groot_child_cnt = 0;
    GCIO::Instance().WriteLine("GCHelp:ReleaseClickGrootCnt this.click_groot_child_cnt <= 0");
    return;
  }
  --click_groot_child_cnt;
}

bool GCHelp::IsLocalNetwork() const {
  return engine::Application::Instance().internet_reachability ==
         engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool GCHelp::IsMobileNetwork() const {
  return engine::Application::Instance().internet_reachability ==
         engine::NetworkReachability::ReachableViaCarrierDataNetwork;
}

void GCHelp::AndroidBtnClick() {
  if (engine::Input::Instance().GetKeyDown(engine::KeyCode::Escape) && !android_click_back_call.empty())
    android_click_back_call();
}

void GCHelp::SetCodingItemCallback(const std::shared_ptr<ui::GObject>& coding_item, int64_t panel_id,
                                   int64_t coding) {
  if (!coding_item) return;
  coding_item->coding_panel_id = panel_id;
  coding_item->coding_code = coding;
  // The handler is stored on the item itself, so a strong pointer here would be a cycle that never
  // frees it.
  std::weak_ptr<ui::GObject> item = coding_item;
  // Set replaces the earlier handler, so an item reused for other content reports once. The ids
  // are read from the object at click time, which means the latest values count.
  coding_item->onClick.Set(ui::EventCallback1(
      [this, item](std::shared_ptr<ui::EventContext>) {
        GCGuard([&] {
          auto o = item.lock();
          if (o && !click_coding_item_call.empty())
            click_coding_item_call(o->coding_panel_id, o->coding_code);
        });
      },
      this));
}

void GCHelp::AddUIEvent(const std::string& ui_event) {
  if (!operate_ui_event_set.insert(ui_event).second)
    throw GCScriptError(GCScriptErrorKind::Value, "UI event type already watched: " + ui_event);
}

// Also the toolkit's own filter through has_event_type: while no callback is set, even a watched
// type answers false.
bool GCHelp::HasUIEventType(const std::string& event_type) const {
  return !operate_ui_call.empty() && operate_ui_event_set.count(event_type) > 0;
}

void GCHelp::OnUIEvent(ui::GObject* gobject, const std::string& event_type) {
  GCGuard([&] {
    if (!HasUIEventType(event_type)) return;
    std::vector<std::string> names;
    // Climbs until the container is the root, which leaves the top-level window's own name out.
    // For "ok" inside "bar" inside the window "Bag", names becomes ok, bar. An event on the window
    // itself gives no names and no report.
    for (ui::GObject* o = gobject; o && !IsRoot(o->shownIn()) && names.size() < kMaxParentSteps;
         o = o->shownIn())
      names.push_back(o->name);
    if (names.empty()) return;
    std::string path;
    // Joins from the outermost name inwards: with names ok, bar, k runs 1, 0 and the path is
    // "bar|ok". Testing before the decrement keeps the unsigned index from being used past 0.
    for (size_t k = names.size(); k-- > 0;) path += names[k] + (k ? "|" : "");
    operate_ui_call(path, event_type);
  });
}

void GCHelp::OnClickGroot() {
  if (click_groot_child_cnt <= 0) return;
  std::shared_ptr<ui::GObject> target = ui::GRoot::inst().touchTarget();
  int steps = 0;
  // The object whose container is the root is the top-level window, and its name is reported. A
  // chain that ends without meeting the root, or is too long, reports nothing.
  for (ui::GObject* o = target.get(); o && steps < kMaxParentSteps; o = o->shownIn(), ++steps) {
    if (IsRoot(o->shownIn())) {
      if (!click_groot_child_call.empty()) click_groot_child_call(o->name);
      return;
    }
  }
}

// The guard keeps a script failure out of the gesture dispatcher.
void GCHelp::OnScreenClick(int32_t idx, glm::vec3 screen_pos) {
  GCGuard([&] {
    if (!screen_new_finger_call.empty()) screen_new_finger_call(idx, screen_pos);
  });
}
