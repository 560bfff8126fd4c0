// Bindings of the build configuration and the shared hub: GCHiddenRule, GCHelp.
#include "client/config/GCHelp.h"
#include "platform/assets/AssetBundle.h"
#include "client/config/GCHiddenRule.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/GComponent.h"
#include "platform/ui/UIPackage.h"

namespace py = pybind11;

namespace script {

// Each string is the name a script uses, so changing one changes the script interface even when
// the C++ member stays the same. IsDeveloper and IsDevelop are two different questions: the first
// tests the developer file, the second is the check handed to GCIO. Several fields expose caches
// that are filled late: developer_flag is 0 until IsDeveloper has run, then 1 for yes or 2 for no;
// join_step is 0 until GetJoinStep has read a number; resource_set is empty until the first
// HasResource. Scripts wanting the answer rather than the cache should call the methods.
void BindConfig(py::module_& m) {
  Class<GCHiddenRule>(m, "GCHiddenRule")
      .Instance()
      .Method("Init", &GCHiddenRule::Init)
      .Method("HasResource", &GCHiddenRule::HasResource)
      .Method("GetStringDefineInResource", &GCHiddenRule::GetStringDefineInResource)
      .Method("IsDeveloper", &GCHiddenRule::IsDeveloper)
      .Method("SetDeveloper", &GCHiddenRule::SetDeveloper)
      .Method("GetJoinStep", &GCHiddenRule::GetJoinStep)
      .Method("SetJoinStep", &GCHiddenRule::SetJoinStep)
      .Method("GetPackTime", &GCHiddenRule::GetPackTime)
      .Method("SetDebugText", &GCHiddenRule::SetDebugText)
      .Method("SetNetText", &GCHiddenRule::SetNetText)
      .Method("GetNetText", &GCHiddenRule::GetNetText)
      .Method("DestroyLauguageComponent", &GCHiddenRule::DestroyLauguageComponent)
      .Property("LanguageComponent", &GCHiddenRule::LanguageComponent)
      .Field("language_package", &GCHiddenRule::language_package)
      .Field("language_panel", &GCHiddenRule::language_panel)
      .Property("IsDevelop", &GCHiddenRule::IsDevelop)
      .Property("GameID", &GCHiddenRule::GameID)
      .Property("GameKey", &GCHiddenRule::GameKey)
      .Property("GameName", &GCHiddenRule::GameName)
      .Method("GetBasePort", &GCHiddenRule::GetBasePort)
      .Method("GetIOToolPort", &GCHiddenRule::GetIOToolPort)
      .Method("GetClientIndex", &GCHiddenRule::GetClientIndex)
      .Method("GetOperatingSystem", &GCHiddenRule::GetOperatingSystem)
      .Method("GetGamePackageDefnieInResource", &GCHiddenRule::GetGamePackageDefnieInResource)
      .Method("GetGameOperatorDefineInResource", &GCHiddenRule::GetGameOperatorDefineInResource)
      .Method("GetGameLogicDefineInResource", &GCHiddenRule::GetGameLogicDefineInResource)
      .Method("GetClientUpdateHostPortDefineInResource",
              &GCHiddenRule::GetClientUpdateHostPortDefineInResource)
      .Method("GetWindowsMachineInfoHostPort", &GCHiddenRule::GetWindowsMachineInfoHostPort)
      .Method("GetWindowsMachineInfoURL", &GCHiddenRule::GetWindowsMachineInfoURL)
      .Method("GetLinuxMachineInfoHostPort", &GCHiddenRule::GetLinuxMachineInfoHostPort)
      .Method("GetLinuxMachineInfoURL", &GCHiddenRule::GetLinuxMachineInfoURL)
      .Field("game_id", &GCHiddenRule::game_id)
      .Field("game_name", &GCHiddenRule::game_name)
      .Field("developer_flag", &GCHiddenRule::developer_flag)
      .Field("join_step", &GCHiddenRule::join_step)
      .Field("game_package_define_in_resource", &GCHiddenRule::game_package_define_in_resource)
      .Field("game_operator_define_in_resource", &GCHiddenRule::game_operator_define_in_resource)
      .Field("game_logic_define_in_resource", &GCHiddenRule::game_logic_define_in_resource)
      .Field("client_update_host_port_define_in_resources",
             &GCHiddenRule::client_update_host_port_define_in_resources)
      .Field("define_in_resource", &GCHiddenRule::define_in_resource)
      .Field("resource_set", &GCHiddenRule::resource_set)
      .Field("windows_machine_info_host_port", &GCHiddenRule::windows_machine_info_host_port)
      .Field("linux_machine_info_host_port", &GCHiddenRule::linux_machine_info_host_port);

  // OnUIEvent goes through a lambda because the member takes a raw pointer: the shared pointer
  // parameter keeps the object alive during the call, and a null object reports nothing.
  // DebugText, SetBuildConstants, ConnectInput, OnClickGroot and OnScreenClick are left unbound,
  // so scripts meet them only through their effects. The callback fields start empty, and the C++
  // side tests them before calling. click_groot_child_cnt is reachable both as a field and through
  // its Add and Release methods; only Release keeps it from going below 0. Event types belong in
  // AddUIEvent, which refuses duplicates, rather than straight in operate_ui_event_set.
  Class<GCHelp>(m, "GCHelp")
      .Instance()
      .Method("RegisterStringId", &GCHelp::RegisterStringId)
      .Method("GetString", &GCHelp::GetString)
      .Method("AddSoftDownload", &GCHelp::AddSoftDownload)
      .Method("GetAssetBundleRealPath", &GCHelp::GetAssetBundleRealPath)
      // The bundle's class is bound with the assets; the call converts it when it returns.
      .Method("SyncLoadAssetBundleFromFileOrResource", &GCHelp::SyncLoadAssetBundleFromFileOrResource)
      .Method("BindDebugButton", &GCHelp::BindDebugButton)
      .Method("SetTitle", &GCHelp::SetTitle)
      .Method("RaycastSceneObject", &GCHelp::RaycastSceneObject)
      .Method("InitClickRoot", &GCHelp::InitClickRoot)
      .Method("AddClickGrootCnt", &GCHelp::AddClickGrootCnt)
      .Method("ReleaseClickGrootCnt", &GCHelp::ReleaseClickGrootCnt)
      .Method("IsAndroid", &GCHelp::IsAndroid)
      .Method("IsiOS", &GCHelp::IsiOS)
      .Method("IsLocalNetwork", &GCHelp::IsLocalNetwork)
      .Method("IsMobileNetwork", &GCHelp::IsMobileNetwork)
      .Method("AndroidBtnClick", &GCHelp::AndroidBtnClick)
      .Method("SetCodingItemCallback", &GCHelp::SetCodingItemCallback)
      .Method("AddUIEvent", &GCHelp::AddUIEvent)
      .Method("HasUIEventType", &GCHelp::HasUIEventType)
      .Method("OnUIEvent", [](GCHelp& h, const std::shared_ptr<ui::GObject>& o,
                              const std::string& type) { h.OnUIEvent(o.get(), type); })
      .Field("string_id", &GCHelp::string_id)
      .Field("soft_download_dict", &GCHelp::soft_download_dict)
      .Field("click_groot_child_cnt", &GCHelp::click_groot_child_cnt)
      .Field("operate_ui_event_set", &GCHelp::operate_ui_event_set)
      .Field("android_click_back_call", &GCHelp::android_click_back_call)
      .Field("scene_zoom_call", &GCHelp::scene_zoom_call)
      .Field("scene_zoom_stop_call", &GCHelp::scene_zoom_stop_call)
      .Field("scene_down_call", &GCHelp::scene_down_call)
      .Field("scene_click_call", &GCHelp::scene_click_call)
      .Field("scene_drag_stop_call", &GCHelp::scene_drag_stop_call)
      .Field("screen_new_finger_call", &GCHelp::screen_new_finger_call)
      .Field("click_groot_child_call", &GCHelp::click_groot_child_call)
      .Field("click_coding_item_call", &GCHelp::click_coding_item_call)
      .Field("operate_ui_call", &GCHelp::operate_ui_call);
}

}  // namespace script
