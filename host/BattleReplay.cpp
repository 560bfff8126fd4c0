#include "host/BattleReplay.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightWrapper.h"
#include "client/boot/ClientKinds.h"
#include "client/core/GCIO.h"
#include "host/Options.h"
#include "host/Pictures.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/SceneLoad.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/UIPackage.h"

namespace {

// A record ends within a few seconds per phase; this stops one that never does (a stage
// left waiting) instead of running for ever: about 4.6 hours of battle time at 60 Hz.
constexpr long kFrameLimit = 1000000;
// Frames a scene bundle may take to load before the replay gives up.
constexpr int kSceneLoadFrames = 600;

class Trace {
 public:
  void Install(FightWrapper& w) {
    Record(w.start_delegate, "start");
    Record(w.add_team_delegate, "add_team");
    Record(w.set_team_hp_delegate, "set_team_hp");
    Record(w.move_end_delegate, "move_end");
    Record(w.skill_show_delegate, "skill_show");
    Record(w.select_grid_end_delegate, "select_grid_end");
    Record(w.create_buff_delegate, "create_buff");
    Record(w.remove_buff_delegate, "remove_buff");
    Record(w.round_delegate, "round");
    Record(w.play_sound_delegate, "play_sound");
    Record(w.get_distance_delegate, "get_distance");
    Record(w.phase_end_delegate, "phase_end");
    Record(w.prepare_end_delegate, "prepare_end");
    Record(w.end_delegate, "end");
  }
  // Gives the callbacks back unset: the wrapper outlives this trace.
  void Uninstall(FightWrapper& w) {
    w.start_delegate = {};
    w.add_team_delegate = {};
    w.set_team_hp_delegate = {};
    w.move_end_delegate = {};
    w.skill_show_delegate = {};
    w.select_grid_end_delegate = {};
    w.create_buff_delegate = {};
    w.remove_buff_delegate = {};
    w.round_delegate = {};
    w.play_sound_delegate = {};
    w.get_distance_delegate = {};
    w.phase_end_delegate = {};
    w.prepare_end_delegate = {};
    w.end_delegate = {};
  }
  bool ended() const { return ended_; }
  long lines() const { return lines_; }
  void Answer(const FightRecordFile& record) {
    distance_ = record.distance;
    select_interval_ = record.select_interval;
    select_loop_ = record.select_loop;
  }

 private:
  template <class... A>
  void Record(Delegate<A...>& callback, const char* name) {
    callback = Delegate<A...>::Of(this, [this, name](A... args) {
      std::ostringstream line;
      line << engine::Time::Instance().FrameCount() << ' ' << name;
      ((line << ' ' << args), ...);
      line << '\n';
      std::fputs(line.str().c_str(), stdout);
      ++lines_;
      std::string n = name;
      // What a game's scripts do in these callbacks: answer the reach query before they
      // return, and start the blink cycle of the running skill show.
      if (n == "get_distance") FightWrapper::Instance().cur_fight_distance = distance_;
      if (n == "skill_show" && select_loop_ > 0) {
        auto stage = FightWrapper::Instance().Stage();
        auto show = std::dynamic_pointer_cast<FightOperationSkillShow>(stage ? stage->GetCurOP() : nullptr);
        if (show) show->ShowSelectTarget(select_interval_, select_loop_);
      }
      if (n == "end") ended_ = true;
    });
  }

  bool ended_ = false;
  long lines_ = 0;
  int32_t distance_ = 1;
  float select_interval_ = 0;
  int32_t select_loop_ = 0;
};

// Loads the record's scene bundle and its first scene; false with the reason.
bool LoadScene(const std::string& path, std::string* error) {
  auto bundle = engine::AssetBundle::LoadFromFile(path, error);
  if (!bundle) {
    *error = path + ": " + *error;
    return false;
  }
  auto scenes = bundle->GetAllScenePaths();
  if (scenes.empty()) {
    *error = path + ": the bundle holds no scene";
    return false;
  }
  auto op = engine::SceneLoad::LoadSceneAsync(scenes.front());
  for (int i = 0; i < kSceneLoadFrames && !op->IsDone(); ++i) engine::Engine::Instance().Frame();
  if (!op->IsDone() || op->failed()) {
    *error = op->IsDone() ? op->error() : path + ": the scene did not load";
    return false;
  }
  return true;
}

// Without a scene, or with one that brings no stage or camera: a stage at the origin and a
// camera that sees both rows from the own side's front.
void CompleteScene() {
  auto& scene = engine::Scene::Instance();
  if (!scene.FindWithTag("MainCamera")) {
    auto cam = engine::GameObject::Create("MainCamera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition(engine::Vector3(0, 40, -110));
    cam->transform().SetEulerAngles(engine::Vector3(18, 0, 0));
    cam->AddComponent<engine::Camera>()->field_of_view = 45;
  }
  if (!FightWrapper::Instance().Stage()) engine::GameObject::Create("fight_stage")->AddComponent<FightMgr>();
}

}  // namespace

int RunBattleReplay(const HostOptions& options, const FightRecordFile& record, Pictures& pictures,
                    const volatile std::sig_atomic_t* stop) {
  GCIO::Instance().StartFileLog();
  RegisterClientKinds();
  engine::Engine& eng = engine::Engine::Instance();
  engine::Time& time = engine::Time::Instance();
  for (const std::string& package : record.ui_packages) ui::UIPackage::AddPackage(package);
  ui::GRoot::inst().EnsureStage();  // draws the UI panels of the scene (the HP numbers)

  std::string error;
  if (!record.scene.empty() && !LoadScene(record.scene, &error)) {
    std::fprintf(stderr, "gcclient: --battle %s: %s\n", options.battle_file.c_str(), error.c_str());
    eng.Shutdown();
    return 1;
  }

  FightWrapper& w = FightWrapper::Instance();
  Trace trace;
  trace.Answer(record);
  trace.Install(w);
  // The stage builds its markers when it first runs, from the templates the record's
  // BeginFightFun loaded: the calls come first, the stage's first frame after them.
  record.Apply(w);
  CompleteScene();
  eng.Frame();
  pictures.AfterFrame(time.FrameCount());

  int status = 0;
  auto stage = w.Stage();
  if (stage) stage->SpeedUp(static_cast<float>(record.speed));
  w.PlayStart();
  if (w.IsFightDataError()) {
    std::fprintf(stderr, "gcclient: --battle %s: the record is faulty at operation %d (see the log)\n",
                 options.battle_file.c_str(), w.DataErrorIndex());
    status = 1;
  } else {
    long limit = options.frames > 0 ? options.frames : kFrameLimit;
    while (!trace.ended() && !*stop && time.FrameCount() < limit && pictures.PollWindow()) {
      eng.Frame();
      pictures.AfterFrame(time.FrameCount());
    }
    if (!trace.ended()) {
      std::fprintf(stderr, "gcclient: --battle %s: the battle %s frame %d\n", options.battle_file.c_str(),
                   *stop ? "was stopped at" : "did not end by", time.FrameCount());
      status = 1;
    }
  }
  std::fflush(stdout);
  int frames = time.FrameCount();
  pictures.AtEnd(frames);
  if (stage) stage->SpeedUp(1);
  trace.Uninstall(w);
  eng.Shutdown();
  std::fprintf(stderr, "gcclient: battle replay: %ld callbacks, %s at frame %d; log: %s/gc_output.txt\n",
               trace.lines(), trace.ended() ? "ended" : "stopped", frames, options.data_dir.c_str());
  GCIO::Instance().Stop();
  return status;
}
