// Bindings of the update flow and its tables: GCUpdate, GCTabTable.
#include "client/config/GCTabTable.h"
#include "client/config/GCUpdate.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"

namespace py = pybind11;

namespace script {

// Registers both types on m. The member names given as strings are what scripts look up at run
// time, so renaming a C++ member leaves scripts working as long as its string stays the same.
void BindUpdate(py::module_& m) {
  // The shared_ptr holder lets a script and native code own one table together, so a table that a
  // script still holds outlives the native side's last reference.
  Class<GCTabTable, std::shared_ptr<GCTabTable>>(m, "GCTabTable")
      .Method("GetHeadString", &GCTabTable::GetHeadString)
      // The body row as a list, or None.
      .Method("GetBodyList",
              [](const GCTabTable& t, const std::string& key) -> std::optional<GCTabTable::Row> {
                // The result is a pointer and is tested before it is read. Null becomes nullopt,
                // which reaches the script as None; a row that is present but empty passes the
                // test and arrives as an empty list, so a script can tell the two apart.
                const GCTabTable::Row* row = t.GetBodyList(key);
                if (!row) return std::nullopt;
                // Copies the row into the optional, so the script's list has no tie to the table
                // and changing it leaves the table as it was.
                return *row;
              })
      .ReadOnlyField("head", &GCTabTable::head)
      .ReadOnlyField("body", &GCTabTable::body);

  // Several settings are bound twice: GameOperator goes through the member function, while
  // game_operator reaches the data member itself and bypasses that function. OperatingSystem and
  // CSharpVersion have only the function form.
  Class<GCUpdate>(m, "GCUpdate")
      .Instance()
      .Method("Start", &GCUpdate::Start)
      .Method("SendJoinStep", &GCUpdate::SendJoinStep)
      .Method("GetIOToolName", &GCUpdate::GetIOToolName)
      .Method("SetMachineName", &GCUpdate::SetMachineName)
      .Method("InitClientPublicIP", &GCUpdate::InitClientPublicIP)
      .Method("GetClientUpdateHeadString", &GCUpdate::GetClientUpdateHeadString)
      .Property("GameOperator", &GCUpdate::GameOperator)
      .Property("GameLogic", &GCUpdate::GameLogic)
      .Property("GameWorld", &GCUpdate::GameWorld)
      .Property("Language", &GCUpdate::Language)
      .Property("OperatingSystem", &GCUpdate::OperatingSystem)
      .Property("UUID", &GCUpdate::UUID)
      .Property("ReleaseNumber", &GCUpdate::ReleaseNumber)
      .Property("ClientUpdateHostPort", &GCUpdate::ClientUpdateHostPort)
      .Property("ClientPublicIP", &GCUpdate::ClientPublicIP)
      .Property("MachineID", &GCUpdate::MachineID)
      .Property("CSharpVersion", &GCUpdate::CSharpVersion)
      .Field("machine_id", &GCUpdate::machine_id)
      .Field("machine_name", &GCUpdate::machine_name)
      .Field("game_operator", &GCUpdate::game_operator)
      .Field("game_logic", &GCUpdate::game_logic)
      .Field("game_world", &GCUpdate::game_world)
      .Field("language", &GCUpdate::language)
      .Field("uuid", &GCUpdate::uuid)
      .Field("release_number", &GCUpdate::release_number)
      .Field("client_update_host_port", &GCUpdate::client_update_host_port)
      .Field("client_public_ip", &GCUpdate::client_public_ip)
      .Field("client_update_table", &GCUpdate::client_update_table)
      .Field("drive_python_function_index", &GCUpdate::drive_python_function_index)
      .Field("last_call_python_client_time", &GCUpdate::last_call_python_client_time);
}

}  // namespace script
