// The battle replay a designer runs: `gcclient --battle RECORD` on the sample game's battle
// (its scene, skeleton soldiers, markers, effects and HP numbers, built by the real gcpack),
// its callback trace and its pictures; and the stage's start step on the battle scene.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/battle/FightMgr.h"
#include "client/battle/FightWrapper.h"
#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Texture.h"
#include "tests/render/support/Golden.h"
#include "tests/support/TempFolder.h"

namespace {

const std::string kClient = std::string(GC_BINARY_DIR) + "/bin/gcclient";
const std::string kSample = std::string(GC_GAME_BUNDLES) + "/private/battle/sample_2v3.json";

struct ReplayRun {
  int status = -1;
  std::vector<std::string> trace;  // standard output, line by line
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class BattleTool : public ::testing::Test {
 protected:
  ReplayRun Replay(const std::string& record, std::vector<std::string> extra = {}) {
    std::string cmd = kClient + " --data '" + data_ + "' --battle '" + record + "'";
    for (const auto& a : extra) cmd += " '" + a + "'";
    cmd += " >" + tmp_ / "out.txt" + " 2>" + tmp_ / "err.txt";
    ReplayRun r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.trace = Lines(ReadWholeFile(tmp_ / "out.txt"));
    r.err = ReadWholeFile(tmp_ / "err.txt");
    return r;
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = tmp_ / name;
    std::ofstream(path) << text;
    return path;
  }
  // The trace lines of one callback, without their frames.
  static std::vector<std::string> Of(const ReplayRun& r, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& line : r.trace) {
      size_t space = line.find(' ');
      std::string rest = line.substr(space + 1);
      if (rest == name || rest.rfind(name + " ", 0) == 0) out.push_back(rest);
    }
    return out;
  }

  TempFolder tmp_;
  std::string data_ = tmp_ / "data";
};

TEST_F(BattleTool, TheSampleBattlePlaysToItsEndTheSameOnEveryRun) {
  ReplayRun first = Replay(kSample);
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_GT(first.trace.size(), 20u);
  EXPECT_NE(first.trace.front().find(" start"), std::string::npos) << first.trace.front();
  EXPECT_NE(first.trace.back().find(" end 1"), std::string::npos) << first.trace.back();
  EXPECT_EQ(Of(first, "add_team").size(), 5u);
  EXPECT_EQ(Of(first, "round"), (std::vector<std::string>{"round 1", "round 2", "round 3"}));
  EXPECT_EQ(Of(first, "create_buff"), (std::vector<std::string>{"create_buff -4|501|32"}));
  EXPECT_EQ(Of(first, "remove_buff"), (std::vector<std::string>{"remove_buff -4|501"}));
  // The front enemy died in round 2: round 3's Move closes its gap; its corpse team keeps
  // the front slot in lookups, so the next phase's Move shifts the row once more.
  EXPECT_EQ(Of(first, "move_end").size(), 2u);
  EXPECT_EQ(Of(first, "phase_end").size(), 5u);
  // The record starts a blink cycle at every skill show; a phase that ends first clears it
  // without the callback. So every one of the fourteen callbacks comes.
  EXPECT_GE(Of(first, "select_grid_end").size(), 1u);
  std::set<std::string> kinds;
  for (const auto& line : first.trace) {
    std::istringstream in(line);
    std::string frame, name;
    in >> frame >> name;
    kinds.insert(name);
  }
  EXPECT_EQ(kinds.size(), 14u);
  // Actions wait for the skeletons' animations (0.6 s at the action speed 1.5): a stay phase
  // hits 24 frames after its skill show, not at the next frame.
  std::vector<int> show, hit;
  for (const auto& line : first.trace) {
    int frame = std::atoi(line.c_str());
    if (line.find(" skill_show 4|11|1") != std::string::npos) show.push_back(frame);
    if (line.find(" set_team_hp -4 220") != std::string::npos) hit.push_back(frame);
  }
  ASSERT_EQ(show.size(), 1u);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_GE(hit[0] - show[0], 24 * 2 - 2);  // the actor's action, then the target's reaction
  EXPECT_LE(hit[0] - show[0], 24 * 2 + 2);
  EXPECT_NE(first.err.find("callbacks, ended at frame"), std::string::npos) << first.err;

  ReplayRun again = Replay(kSample);
  EXPECT_EQ(again.trace, first.trace);
}

TEST_F(BattleTool, RefusedRecordsSayWhyAndCreateNothing) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{\"calls\": [[\"BeginFightFun\"], [\"Attack\", 1]]}", "calls[1]: no call named Attack"},
      {"{\"calls\": [[\"CreateUnitFun\", 1, 4, 500]]}", "calls[0]: CreateUnitFun takes 4 arguments"},
      {"{\"calls\": [[\"ChangeRoundFun\", 4294967296]]}", "calls[0][1]: outside 32 bits"},
      {"{\"plays\": {\"one\": \"a.ab\"}, \"calls\": []}", "plays.one: the key one is not an id"},
      {"{\"calls\": [[\"AddOperation\", {\"kind\": \"FightFormation\"}]]}", "FightFormation is not an operation kind"},
      {"{\"calls\": [[\"AddOperation\", {\"kind\": \"FightOperationWait\", \"end_time\": \"soon\"}]]}",
       "has no field end_time of that type"},
      {"[1, 2", "not JSON"},
      {"{\"select_target\": {\"interval\": 0.2, \"loop\": 0}, \"calls\": []}", "select_target.loop: expected 1 .. 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReplayRun r = Replay(Write("bad.json", c.text));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_FALSE(Exists(data_));
  }
}

// The sample record with its paths made absolute, so that a changed copy can live elsewhere.
std::string SampleElsewhere() {
  std::string text = ReadWholeFile(kSample);
  std::string bundles = std::string(GC_GAME_BUNDLES) + "/private/battle/";
  for (const char* end : {".ab\"", ".bytes\""}) {
    for (size_t p = 0; (p = text.find(end, p)) != std::string::npos; p += 4) {
      size_t open = text.rfind('"', p - 1);
      text.insert(open + 1, bundles);
      p += bundles.size();
    }
  }
  return text;
}

TEST_F(BattleTool, AFaultyRecordRefusesToPlayWithItsErrorIndex) {
  // Play 999 is not registered: the error index is where the team would have gone.
  std::string text = SampleElsewhere();
  size_t at = text.find("[\"CreateUnitFun\", 12, -3, 400, 101]");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 35, "[\"CreateUnitFun\", 12, -3, 400, 999]");
  ReplayRun r = Replay(Write("faulty.json", text));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("faulty at operation 3"), std::string::npos) << r.err;
  ASSERT_EQ(r.trace.size(), 1u);
  EXPECT_NE(r.trace[0].find(" start"), std::string::npos);
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_NE(log.find("GE_EXC [FightWrapper::FightCheck] ErrorIndex[3]"), std::string::npos) << log;
  EXPECT_NE(log.find("GE_EXC [FightWrapper::CreateUnitFun] UnknownId[999]"), std::string::npos);
  EXPECT_NE(log.find("GE_EXC [FightMgr] FightDataError"), std::string::npos);
}

TEST_F(BattleTool, WithoutASceneBundleABareStageAndACameraAreMade) {
  std::string text = SampleElsewhere();
  size_t at = text.find("\"scene\":");
  size_t end = text.find(',', at);
  text.erase(at, end - at + 1);
  ReplayRun r = Replay(Write("bare.json", text));
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.trace.empty());
  EXPECT_NE(r.trace.back().find(" end 1"), std::string::npos) << r.trace.back();
  // A scene bundle that is not there is named.
  ReplayRun lost = Replay(Write("lost.json", "{\"scene\": \"nowhere.ab\", \"calls\": []}"));
  EXPECT_EQ(lost.status, 1);
  EXPECT_NE(lost.err.find("nowhere.ab: cannot open the file"), std::string::npos) << lost.err;
}

TEST_F(BattleTool, SnapshotsOfTheStageMatchTheGoldens) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // Frames: the first hit with its HP number over the target; the split attack of round 2 at
  // its three targets, with their flashes and the other teams grayed; round 3 after the Move
  // closed the gap, with the fallen soldiers left where they fell.
  const std::vector<std::pair<int, std::string>> frames = {
      {54, "battle_first_hit"}, {470, "battle_split_attack"}, {700, "battle_after_the_move"}};
  std::string at;
  for (const auto& f : frames) at += (at.empty() ? "" : ",") + std::to_string(f.first);
  std::string shots = tmp_ / "shots";
  ReplayRun r = Replay(kSample, {"--screen", "480x270", "--snapshot", shots, "--snapshot-at", at});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& f : frames) EXPECT_TRUE(SnapshotMatchesGolden("battle", f.second, shots, f.first));
}

// The stage's start step fits the camera and the floor to a screen of another shape than the
// design's 1334 x 750.
TEST(StageStart, CameraAndFloorFollowTheScreenShape) {
  struct Case {
    int w, h;
  } cases[] = {{1334, 750}, {1000, 750}, {2400, 1080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
    engine::Application::Instance().screen_width = c.w;
    engine::Application::Instance().screen_height = c.h;
    auto cam = engine::GameObject::Create("MainCamera");
    cam->SetTag("MainCamera");
    auto camera = cam->AddComponent<engine::Camera>();
    camera->field_of_view = 40;
    auto floor = engine::GameObject::Create("s_05_floor");
    floor->transform().SetLocalScale(engine::Vector3(3, 2, 5));
    auto stage = engine::GameObject::Create("stage")->AddComponent<FightMgr>();
    engine::Engine::Instance().Frame();  // the stage's first run
    float aspect = static_cast<float>(c.h) / static_cast<float>(c.w), design = 750.f / 1334.f;
    EXPECT_NEAR(camera->field_of_view, 40 * (aspect - design + 1), 1e-3);
    engine::Vector3 s = floor->transform().LocalScale();
    EXPECT_NEAR(s.y, 2 * aspect / design, 1e-4);
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.z, 5);
    engine::Engine::Instance().Shutdown();
  }
}

}  // namespace
