// The battle replay, each figure side by side with its reference in one run:
//   1. decoding and checking a record of about 10,000 operations, against building the same
//      list of plain structs in C++;
//   2. a 5 against 5 battle of 10 rounds with 200 skeleton soldiers replayed under the virtual clock:
//      the stage's longest frame against the 16.7 ms of a frame at 60 fps, and the whole replay
//      against the real time it stands for.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/battle/FightAssets.h"
#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightWrapper.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/skeleton/SkeletonFormat.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's CPU time: the stage's own work in a frame, without the time another process
// held the core (the machine may be shared while the benchmark runs).
double CpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <class F>
double BestMillis(int rounds, F&& run) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    run();
    best = std::min(best, Millis(Clock::now() - start));
  }
  return best;
}

// A soldier as the game has them: a skeleton of three slots whose animation bobs its body,
// with the action skins the stage sets.
std::shared_ptr<skeleton::SkeletonData> SoldierSkeleton() {
  auto d = std::make_shared<skeleton::SkeletonData>();
  d->bones.push_back({"root", -1});
  d->bones.push_back({"body", 0});
  skeleton::SkinData base{"default", {}};
  for (const char* slot : {"weapon", "body", "head"}) {
    d->slots.push_back({slot, 1, engine::Vector4(1, 1, 1, 1), slot});
    base.attachments[{static_cast<int>(d->slots.size()) - 1, slot}] = skeleton::RegionAttachment{slot, 0, 1, 0, 1, 2};
  }
  d->skins.push_back(base);
  for (const char* action : {"sk_stand", "sk_run", "sk_attack", "sk_die"}) {
    skeleton::SkinData skin = base;
    skin.name = action;
    d->skins.push_back(skin);
  }
  skeleton::Timeline bob;
  bob.type = skeleton::format::kTranslate;
  bob.target = 1;
  bob.keys = {{0, {0, 0}}, {0.3f, {0, 0.3f}}, {0.6f, {0, 0}}};
  d->animations.push_back({"animation", 0.6f, {bob}});
  return d;
}

void Setup() {
  engine::Debug::SetSink([](const std::string&) {});
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  // Markers, effects and numbers are plain objects; soldiers are skeletons.
  auto prefab = engine::GameObject::CreateTemplate("prefab");
  auto soldier = engine::GameObject::CreateTemplate("soldier");
  soldier->AddComponent<skeleton::SkeletonAnimation>()->SetData(SoldierSkeleton());
  FightAssetLoader loader;
  loader.load_prefab = [prefab, soldier](const std::string& path) { return path == "soldier" ? soldier : prefab; };
  loader.load_first_asset = [](const std::string& path) -> std::shared_ptr<engine::Asset> {
    if (path == "team") {
      auto t = std::make_shared<FightOperationCreateTeam>();
      t->soldier_prefab_id = {5};
      t->formation_id = 1;
      return t;
    }
    if (path == "phase") {
      auto p = std::make_shared<FightOperationBeginPhase>();
      p->move_flag = split_every_target;
      p->effect_from = p->effect_to = 1;
      return p;
    }
    if (path == "buff") {
      auto b = std::make_shared<FightOperationCreateBuff>();
      b->effect_id = 1;
      return b;
    }
    auto f = std::make_shared<FightFormation>();
    for (int i = 0; i < 20; ++i) f->soldier_pos.push_back(engine::Vector3(i % 5, 0, i / 5));
    return f;
  };
  SetFightAssetLoader(loader);
  FightWrapper& w = FightWrapper::Instance();
  for (int id = 1; id <= 4; ++id) w.RegisterPrefab(id, "prefab");
  w.RegisterPrefab(5, "soldier");
  w.RegisterPlay(1, "team");
  w.RegisterPlay(2, "phase");
  w.RegisterPlay(3, "buff");
  w.RegisterFormation(1, "formation");
  w.my_grid_effect = 1;
  w.enemy_grid_effect = 2;
  w.my_grid_effect_select = 3;
  w.enemy_grid_effect_select = 4;
  w.inc_hp_effect = w.dec_hp_effect = 1;
}

// Five teams a side; every round each team acts on three enemies, with HP changes and a buff
// made and removed per target. Returns the number of operations made (nested ones counted).
int Record(int rounds) {
  FightWrapper& w = FightWrapper::Instance();
  w.BeginFightFun();
  for (int k = 0; k < 5; ++k) {
    w.CreateUnitFun(1 + k, k + 1, 100000, 1);
    w.CreateUnitFun(11 + k, -(k + 1), 100000, 1);
  }
  int ops = 10;
  for (int r = 1; r <= rounds; ++r) {
    w.ChangeRoundFun(r);
    ++ops;
    for (int actor = 0; actor < 10; ++actor) {
      int unit = actor < 5 ? 1 + actor : 11 + actor - 5;
      int enemy = actor < 5 ? 11 : 1;
      w.BeginPhaseFun(unit, 2, r);
      ops += 3;  // Move, SkillShow, BeginPhase
      for (int t = 0; t < 3; ++t) {
        int buff = r * 100 + actor * 10 + t;
        w.BeginTargetFun(enemy + t);
        w.ChangeHPFun(enemy + t, -1, 0);
        w.ChangeHPFun(enemy + t, -1, 0);
        w.CreateBuffFun(buff, enemy + t, 3);
        w.RemoveBuffFun(buff);
        w.EndTargetFun();
        ops += 6;
      }
      w.EndPhaseFun();
      ++ops;
    }
  }
  w.EndFightFun(1);
  return ops + 2;
}

// The reference: the same shape of list, as plain heap structs.
struct PlainOp {
  int32_t kind = 0, a = 0, b = 0, c = 0;
  std::vector<std::shared_ptr<PlainOp>> children;
};

std::vector<std::shared_ptr<PlainOp>> PlainRecord(int rounds) {
  std::vector<std::shared_ptr<PlainOp>> list;
  auto make = [](int32_t kind, int32_t a, int32_t b = 0, int32_t c = 0) {
    auto op = std::make_shared<PlainOp>();
    op->kind = kind, op->a = a, op->b = b, op->c = c;
    return op;
  };
  for (int k = 0; k < 10; ++k) list.push_back(make(1, k, k, 100000));
  for (int r = 1; r <= rounds; ++r) {
    list.push_back(make(2, r));
    for (int actor = 0; actor < 10; ++actor) {
      list.push_back(make(3, 0));
      list.push_back(make(4, actor));
      auto phase = make(5, actor, r);
      list.push_back(phase);
      for (int t = 0; t < 3; ++t) {
        auto target = make(6, t);
        for (int n = 0; n < 4; ++n) target->children.push_back(make(7 + n, t, -1));
        phase->children.push_back(target);
        list.push_back(make(11, 0));
      }
      list.push_back(make(12, actor));
    }
  }
  list.push_back(make(13, 0));
  list.push_back(make(14, 1));
  return list;
}

}  // namespace

int main() {
  Setup();
  constexpr int kRounds = 52;  // about 10,000 operations
  int ops = Record(kRounds);
  size_t plain_size = 0;
  double plain = BestMillis(9, [&] { plain_size = PlainRecord(kRounds).size(); });
  double decoded = BestMillis(9, [&] { Record(kRounds); });
  std::printf("record of %d operations (%zu top level)\n", ops, plain_size);
  std::printf("plain structs:            %8.3f ms\n", plain);
  std::printf("decode and check:         %8.3f ms\n", decoded);
  std::printf("ratio decode / plain:     %8.2f x\n", decoded / plain);
  std::printf("result: battle_decode %.3f\n", decoded / plain);

  // A replay of 10 rounds, 10 teams of 20 soldiers.
  auto stage_object = engine::GameObject::Create("stage");
  auto& engine = engine::Engine::Instance();
  Record(10);
  stage_object->AddComponent<FightMgr>();
  engine.Frame();
  bool ended = false;
  FightWrapper& w = FightWrapper::Instance();
  w.end_delegate = GCDelegate::IntParamDelegate::Of(&ended, [&ended](int32_t) { ended = true; });
  auto start = Clock::now();
  w.PlayStart();
  double longest = 0, longest_cpu = 0;
  int longest_at = 0, longest_cpu_at = 0;
  std::vector<double> times;
  int frames = 0;
  while (!ended && frames < 1000000) {
    auto f0 = Clock::now();
    double c0 = CpuMillis();
    engine.Frame();
    double cpu = CpuMillis() - c0;
    double ms = Millis(Clock::now() - f0);
    times.push_back(ms);
    if (ms > longest) {
      longest = ms;
      longest_at = frames;
    }
    if (cpu > longest_cpu) {
      longest_cpu = cpu;
      longest_cpu_at = frames;
    }
    ++frames;
  }
  double wall = Millis(Clock::now() - start);
  double simulated = frames * 1000.0 / 60.0;
  std::printf("replay 5 v 5, 10 rounds, 200 soldiers: %d frames, %s\n", frames, ended ? "ended" : "DID NOT END");
  // On a shared machine one frame may be preempted; the 99.9th percentile shows the stage's own.
  std::sort(times.begin(), times.end());
  double p999 = times.empty() ? 0 : times[times.size() * 999 / 1000];
  std::printf("longest frame:            %8.3f ms of 16.667 ms (%.1f %%), frame %d\n", longest,
              100 * longest / 16.667, longest_at);
  std::printf("99.9th percentile frame:  %8.3f ms of 16.667 ms (%.1f %%)\n", p999, 100 * p999 / 16.667);
  std::printf("longest frame, CPU time:  %8.3f ms of 16.667 ms (%.1f %%), frame %d\n", longest_cpu,
              100 * longest_cpu / 16.667, longest_cpu_at);
  std::printf("result: battle_longest_frame_cpu_ms %.3f\n", longest_cpu);
  std::printf("replay wall time:         %8.1f ms for %.1f s of battle\n", wall, simulated / 1000);
  std::printf("ratio real time / replay: %8.1f x\n", simulated / wall);
  std::printf("result: battle_replay_speed %.1f\n", simulated / wall);
  std::printf("result: battle_longest_frame_ms %.3f\n", longest);
  std::printf("result: battle_frame_p999_ms %.3f\n", p999);
  return ended ? 0 : 1;
}
