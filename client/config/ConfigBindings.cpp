// Bindings of the build configuration and the shared hub: GCHiddenRule, GCHelp.
//
// The boot panel's UI objects (LanguageComponent, language_package, language_panel) join the
// bindings together with the UI toolkit's own classes.
#include "client/config/GCHelp.h"
#include "platform/assets/AssetBundle.h"
#include "client/config/GCHiddenRule.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {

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

  Class<GCHelp>(m, "GCHelp")
      .Instance()
      .Method("RegisterStringId", &GCHelp::RegisterStringId)
      .Method("GetString", &GCHelp::GetString)
      .Method("AddSoftDownload", &GCHelp::AddSoftDownload)
      .Method("GetAssetBundleRealPath", &GCHelp::GetAssetBundleRealPath)
      // The bundle's class is bound with the assets; the call converts it when it returns.
      .Method("SyncLoadAssetBundleFromFileOrResource", &GCHelp::SyncLoadAssetBundleFromFileOrResource)
      .Field("string_id", &GCHelp::string_id)
      .Field("soft_download_dict", &GCHelp::soft_download_dict);
}

}  // namespace script
