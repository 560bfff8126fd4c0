// libFuzzer target for the battle record: any stream of record calls, with any ids and
// values, either decodes to a record that is refused (IsFightDataError) or to one that plays
// to its end callback within a bounded number of frames. Never a crash, never a hang.
//
// Each input byte group is one call: a selector byte, then four little-endian int16
// arguments (small values, so that ids hit the few registered templates often).
//
//   make fuzz FUZZ_TARGETS=fight_record    # builds fuzz_fight_record with Clang, runs it from fuzz/seeds/fight_record
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/battle/FightAssets.h"
#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightWrapper.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace {

// Templates by path: what a bundle would hold, made in memory.
std::shared_ptr<engine::Asset> Template(const std::string& path) {
  if (path == "team") {
    auto t = std::make_shared<FightOperationCreateTeam>();
    t->soldier_prefab_id = {1};
    t->formation_id = 1;
    return t;
  }
  if (path.rfind("phase", 0) == 0) {
    auto p = std::make_shared<FightOperationBeginPhase>();
    p->move_flag = path[5] - '0';
    p->effect_to = path[5] == '1' ? 1 : 0;
    return p;
  }
  if (path == "buff") {
    auto b = std::make_shared<FightOperationCreateBuff>();
    b->effect_id = 1;
    return b;
  }
  if (path == "formation") {
    auto f = std::make_shared<FightFormation>();
    for (int i = 0; i < 6; ++i) f->soldier_pos.push_back(engine::Vector3(static_cast<float>(i), 0, 0));
    return f;
  }
  return nullptr;
}

void Setup() {
  engine::Debug::SetSink([](const std::string&) {});
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  FightAssetLoader loader;
  auto prefab = engine::GameObject::CreateTemplate("prefab");
  loader.load_prefab = [prefab](const std::string& path) { return path == "prefab" ? prefab : nullptr; };
  loader.load_first_asset = &Template;
  SetFightAssetLoader(loader);
  FightWrapper& w = FightWrapper::Instance();
  for (int id = 1; id <= 4; ++id) w.RegisterPrefab(id, "prefab");
  w.RegisterPrefab(9, "missing");
  w.RegisterPlay(1, "team");
  for (int flag = 0; flag <= 3; ++flag) w.RegisterPlay(10 + flag, "phase" + std::to_string(flag));
  w.RegisterPlay(20, "buff");
  w.RegisterPlay(21, "formation");  // a play of the wrong kind
  w.RegisterFormation(1, "formation");
  w.my_grid_effect = 1;
  w.enemy_grid_effect = 2;
  w.my_grid_effect_select = 3;
  w.enemy_grid_effect_select = 4;
  w.inc_hp_effect = 1;
  w.dec_hp_effect = 2;
}

int16_t Arg(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  FightWrapper& w = FightWrapper::Instance();
  bool ended = false;
  w.end_delegate = GCDelegate::IntParamDelegate::Of(&ended, [&ended](int32_t) { ended = true; });
  w.BeginFightFun();
  constexpr size_t kCall = 9;
  size_t calls = 0;
  for (size_t at = 0; at + kCall <= size; at += kCall, ++calls) {
    const uint8_t* p = data + at;
    int32_t a = Arg(p + 1) % 16, b = Arg(p + 3) % 16, c = Arg(p + 5), d = Arg(p + 7) % 32;
    switch (p[0] % 12) {
      case 0: w.CreateUnitFun(a, b % 9 - 4, c, d % 8 ? 1 : d); break;
      case 1: w.BeginPhaseFun(a, d % 5 == 4 ? 0 : 10 + d % 5, c); break;
      case 2: w.BeginTargetFun(a); break;
      case 3: w.ChangeHPFun(a, c, 0); break;
      case 4: w.CreateBuffFun(b, a, d % 3 == 0 ? 0 : 20); break;
      case 5: w.RemoveBuffFun(b); break;
      case 6: w.EndTargetFun(); break;
      case 7: w.EndPhaseFun(); break;
      case 8: w.ChangeRoundFun(c); break;
      case 9: w.RemoveUnitFun(a); break;
      case 10: w.dec_hp_effect = d % 8 == 0 ? 9 : 2; break;
      default: d % 8 == 0 ? w.CreateUnitFun(a, b, c, 21) : w.EndPhaseFun(); break;
    }
  }
  w.EndFightFun(0);
  if (!w.Stage()) {
    auto object = engine::GameObject::Create("stage");
    object->AddComponent<FightMgr>();
    engine::Engine::Instance().Frame();
  }
  w.PlayStart();
  // Every phase waits a few seconds at most; a record of n calls ends well within this.
  const int limit = 1000 + static_cast<int>(calls) * 400;
  for (int frame = 0; frame < limit && !ended && !w.IsFightDataError(); ++frame)
    engine::Engine::Instance().Frame();
  if (!w.IsFightDataError() && !ended) std::abort();  // a record that hangs the stage
  w.PlayEnd();
  w.end_delegate = GCDelegate::IntParamDelegate();
  return 0;
}
