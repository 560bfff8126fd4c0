// The scripts' module `gcclient`: every public class, operation, property and field of the
// client under exactly its own name; scripts reach a service as gcclient.GCTime.Instance.
//
// Each subsystem binds its own classes in a file of its own and the module init calls the
// bind functions in the order of ModuleBindings() (ScriptModule.cpp), one visible list,
// duplicates refused. To add a subsystem:
//
//   1. Write `void BindNet(pybind11::module_& m)` in your own folder (client/net/NetBindings.cpp)
//      with the helpers of client/script/ScriptBind.h (script::Class<T>(m, "T").Instance()...).
//   2. Declare it below and add {"net", &script::BindNet} to the list in ScriptModule.cpp,
//      after the bindings whose classes yours use (the first entries bind Vector3 and the
//      callback kinds).
//
// Bind functions run with the interpreter lock held, on the main thread, at "import gcclient".
#pragma once

#include <vector>

namespace pybind11 {
class module_;
}

namespace script {

constexpr const char* kModuleName = "gcclient";

using BindFunction = void (*)(pybind11::module_& m);
struct Binding {
  const char* subsystem;
  BindFunction bind;
};

// Vector3, GCDelegate and its callback kinds: first, every later binding uses them.
void BindScriptTypes(pybind11::module_& m);
// Vector2, Quaternion, Color, scene objects and the render model (client/script/EngineBindings.cpp).
void BindEngine(pybind11::module_& m);
// GCTime, GCIO, GCLog, GCDebug.
void BindCore(pybind11::module_& m);
// GCPython.
void BindScriptHost(pybind11::module_& m);
// GCByteArray, GCPack, GCBatchCall.
void BindBytes(pybind11::module_& m);
// The UI toolkit: UIPackage, GObject and its kinds, GRoot, UIConfig (client/script/UIBindings.cpp).
void BindUI(pybind11::module_& m);
// What the assets add to the scene types: template copies, tag lookups, kinds, Ray
// (client/assets/SceneObjectBindings.cpp). After the engine's, before the subsystems that hand
// them out.
void BindAssetSceneObjects(pybind11::module_& m);
// GCHiddenRule, GCHelp.
void BindConfig(pybind11::module_& m);
// GCHttpGroup, GCHttpRequest (client/net/GCHttpBindings.cpp).
void BindHttp(pybind11::module_& m);
// GCNet (client/net/NetBindings.cpp).
void BindNet(pybind11::module_& m);
// VelkorAbroadSDK and its implementation.
void BindVelkorAbroadSDK(pybind11::module_& m);
// OSWrapper, OSImpl, AndroidSpecified (client/config/OSBindings.cpp).
void BindOS(pybind11::module_& m);
// GCVideo, GCAuto (client/assets/AssetBindings.cpp).
void BindAssets(pybind11::module_& m);
// FightWrapper, FightMgr, the operation kinds, teams and soldiers
// (client/battle/BattleBindings.cpp).
void BindBattle(pybind11::module_& m);
// GCUpdate, GCTabTable (client/config/UpdateBindings.cpp).
void BindUpdate(pybind11::module_& m);
// The remote log channel and the warning reports, as members of GCIO
// (client/netlog/NetLogBindings.cpp).
void BindNetLog(pybind11::module_& m);

// WorldMapMgr, RectIter, ScreenMgr, GridEditorMgr (client/worldmap/WorldMapBindings.cpp).
void BindWorldMap(pybind11::module_& m);

const std::vector<Binding>& ModuleBindings();

// Makes `gcclient` importable; called by GCPython::Start before the interpreter starts.
void AddModuleToInterpreter();

}  // namespace script
