// A battle record as a file: the calls the scripts make on FightWrapper for one battle, in
// order, with the registry entries and template ids they rely on, so that a battle can be
// replayed without the game around it (gcclient --battle FILE). UTF-8 JSON, one object:
//
//   {"plays":      {"100": "team5.ab", ...},        RegisterPlay(id, path)
//    "prefabs":    {"1": "marker_blue.ab", ...},    RegisterPrefab(id, path)
//    "formations": {"1": "formation5.ab"},          RegisterFormation(id, path)
//    "effects": {"inc_hp": 21, "dec_hp": 22,        inc_hp_effect, dec_hp_effect,
//                "my_grid": 1, "enemy_grid": 2,     my_grid_effect, enemy_grid_effect,
//                "my_grid_select": 3, "enemy_grid_select": 4},   ..._select
//    "scene": "battle_scene.ab",                    optional: a scene bundle holding the stage
//                                                   (a FightMgr), its camera and floor
//    "ui_packages": ["battle_ui.bytes"],            optional: UI packages the templates' panels use
//    "distance": 1,                                 optional: the reach answered for every actor
//    "select_target": {"interval": 0.2, "loop": 6}, optional: on every skill show, start the
//                                                   blink cycle over the targets, as a game's
//                                                   scripts may (interval above 0, loop 1 .. 1000)
//    "speed": 1,                                    optional: the stage's SpeedUp, above 0
//    "calls": [["BeginFightFun"],
//              ["CreateUnitFun", unit_key, pos, max_hp, play_id],
//              ["BeginPhaseFun", unit_key, play_id, skill_phase_id],
//              ["BeginTargetFun", unit_key],
//              ["ChangeHPFun", unit_key, delta, remain],
//              ["CreateBuffFun", buff_key, unit_key, play_id],
//              ["RemoveBuffFun", buff_key],
//              ["EndTargetFun"], ["EndPhaseFun"],
//              ["ChangeRoundFun", round], ["RemoveUnitFun", unit_key],
//              ["AddOperation", {"kind": "FightOperationWait", "end_time": 0.5}],
//              ["EndFightFun", result]]}
//
// Ids and call arguments are 32-bit integers; registry keys are their decimal text. Paths
// are relative to the record's folder unless absolute. AddOperation makes an operation of a
// registered operation kind and sets the given fields through the type registry (numbers,
// booleans and strings).
//
// Reading is bounded and strict: at most kMaxFileBytes, kMaxCalls calls and kMaxEntries
// entries per registry, strings of at most kMaxText bytes; a member of the wrong type, a call
// of an unknown name or with the wrong number of arguments, or a number outside 32 bits
// refuses the whole file with one message naming the place. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FightOperation;
class FightWrapper;

struct FightRecordCall {
  enum Kind : uint8_t {
    BeginFight,
    CreateUnit,
    BeginPhase,
    BeginTarget,
    ChangeHP,
    CreateBuff,
    RemoveBuff,
    EndTarget,
    EndPhase,
    ChangeRound,
    RemoveUnit,
    AddOperation,
    EndFight,
  };
  Kind kind = BeginFight;
  int32_t args[4] = {0, 0, 0, 0};
  std::shared_ptr<FightOperation> op;  // AddOperation's
};

struct FightRecordFile {
  static constexpr size_t kMaxFileBytes = 64u << 20;
  static constexpr size_t kMaxCalls = 2000000;
  static constexpr size_t kMaxEntries = 100000;
  static constexpr size_t kMaxText = 4096;

  std::map<int32_t, std::string> plays, prefabs, formations;
  // The template ids of "effects"; one not given leaves FightWrapper's as it is.
  std::optional<int32_t> inc_hp, dec_hp, my_grid, enemy_grid, my_grid_select, enemy_grid_select;
  std::string scene;
  std::vector<std::string> ui_packages;
  int32_t distance = 1;
  // The blink cycle started on every skill show; loop 0: none.
  float select_interval = 0;
  int32_t select_loop = 0;
  double speed = 1;
  std::vector<FightRecordCall> calls;

  // Parses a whole file's bytes; paths are kept as written. False with the reason in *error.
  static bool Parse(const uint8_t* data, size_t size, FightRecordFile* out, std::string* error);
  // Reads and parses the file at path, making relative paths relative to its folder.
  static bool Load(const std::string& path, FightRecordFile* out, std::string* error);

  // Registers the entries and template ids with the wrapper, then makes the calls in order.
  void Apply(FightWrapper& wrapper) const;
};
