// The client's small shared hub:
//   - the string table, which lets the game scripts name asset paths and UI components by an
//     integer id (the world map, army lines and battle stage keep only ids);
//   - the soft-download table, which sends reads of a bundle file to the copy of the same
//     file shipped inside the application package, when the update had no need to download it;
//   - the input hub: the script callbacks for the back button, world map touches, new
//     fingers, clicks on top-level UI windows and on coded UI items, and watched UI events;
//   - the hidden debug button of the boot panel.
// The tables only grow and last for the process. The process-wide instance listens to the
// gesture dispatcher's new fingers and to the UI toolkit's event reports from its creation.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "client/script/GCDelegate.h"
#include "platform/engine/Ray.h"

class GCHiddenRule;
namespace engine {
class AssetBundle;
class GameObject;
}  // namespace engine
namespace ui {
class GComponent;
class GObject;
}  // namespace ui

class GCHelp {
 public:
  static GCHelp& Instance();
  // Soft downloads are checked against the packaged file list of rule (the process-wide
  // build configuration when none is given).
  GCHelp() = default;
  explicit GCHelp(GCHiddenRule& rule) : rule_(&rule) {}
  GCHelp(const GCHelp&) = delete;
  GCHelp& operator=(const GCHelp&) = delete;

  // --- String table ---
  // Appends str and returns its id. The same text registered twice gets two ids.
  int32_t RegisterStringId(const std::string& str);
  // The string with that id; an unknown id is logged and yields "".
  std::string GetString(int32_t id) const;

  // --- Soft downloads ---
  // Maps file_path to the packaged file resource_name, replacing an earlier mapping; false,
  // and nothing changes, when the package has no such file.
  bool AddSoftDownload(const std::string& file_path, const std::string& resource_name);
  // Where a bundle file is really read from: for a mapped path the packaged file
  // (package asset folder + "/" + name + ".bytes"), otherwise the path itself.
  std::string GetAssetBundleRealPath(const std::string& file_path) const;
  // Loads the bundle file at its real path; on failure logs
  // "GE_EXC file_path(<path>) can not read from resource(<real path>)" and gives null.
  std::shared_ptr<engine::AssetBundle> SyncLoadAssetBundleFromFileOrResource(const std::string& file_path);

  // --- Debug button ---
  // Arms the hidden debug button of a panel: its children "debug_btn" and "debug_text".
  // Without a panel, or one without those children, nothing happens. Ten clicks make the
  // device a developer's and show the build's identity; the next click undoes both.
  void BindDebugButton(const std::shared_ptr<ui::GComponent>& gcomponent);
  // The debug button's text: device id, versions, build configuration and pack times.
  std::string DebugText();
  // The build's package compile time and release number for the debug text (the boot hands
  // them over: they are constants of a layer above this one).
  void SetBuildConstants(int32_t package_compile_time, int32_t package_release_number) {
    package_compile_time_ = package_compile_time;
    package_release_number_ = package_release_number;
  }

  // --- Input hub ---
  // Accepted and ignored.
  void SetTitle(const std::string& title) {}
  // The scene object whose collider the ray hits first, or null.
  std::shared_ptr<engine::GameObject> RaycastSceneObject(const engine::Ray& ray);
  // Makes the UI root's click event report top-level window clicks (once, however often
  // called).
  void InitClickRoot();
  void AddClickGrootCnt() { ++click_groot_child_cnt; }
  // Never below 0; at 0 it is logged.
  void ReleaseClickGrootCnt();
  bool IsAndroid() const { return true; }
  bool IsiOS() const { return false; }
  bool IsLocalNetwork() const;
  bool IsMobileNetwork() const;
  // The per-frame back-button check: Escape went down this frame.
  void AndroidBtnClick();
  // Keeps panel id and code with the UI object and makes its click report them.
  void SetCodingItemCallback(const std::shared_ptr<ui::GObject>& coding_item, int64_t panel_id,
                             int64_t coding);
  // Watches a UI event type; one already watched raises ValueError to the caller.
  void AddUIEvent(const std::string& ui_event);
  bool HasUIEventType(const std::string& event_type) const;
  // Reports a UI event on gobject as the path of names below its top-level window.
  void OnUIEvent(ui::GObject* gobject, const std::string& event_type);
  // A click on the UI root: reports the top-level window of the touch target.
  void OnClickGroot();
  // A new finger from the gesture dispatcher.
  void OnScreenClick(int32_t idx, glm::vec3 screen_pos);
  // Subscribes to the gesture dispatcher and the UI toolkit (done for the process-wide one).
  void ConnectInput();

  // --- Fields, as the scripts see them ---
  std::vector<std::string> string_id;
  std::unordered_map<std::string, std::string> soft_download_dict;
  GCDelegate::EmptyDelegate android_click_back_call;
  GCDelegate::Vector3Delegate scene_down_call;
  GCDelegate::Vector3Delegate scene_click_call;
  GCDelegate::Vector3Delegate scene_drag_stop_call;
  GCDelegate::EmptyDelegate scene_zoom_call;
  GCDelegate::EmptyDelegate scene_zoom_stop_call;
  GCDelegate::IntVector3Delegate screen_new_finger_call;
  GCDelegate::StringParamDelegate click_groot_child_call;
  int32_t click_groot_child_cnt = 0;
  GCDelegate::LongLongParamDelegate click_coding_item_call;
  GCDelegate::StringStringParamDelegate operate_ui_call;
  std::set<std::string> operate_ui_event_set;

 private:
  GCHiddenRule& Rule();
  void OnDebugButtonClick(const std::shared_ptr<ui::GObject>& sender,
                          const std::weak_ptr<ui::GObject>& text_field,
                          const std::shared_ptr<int64_t>& count);

  GCHiddenRule* rule_ = nullptr;
  int32_t package_compile_time_ = 0;
  int32_t package_release_number_ = 0;
};
