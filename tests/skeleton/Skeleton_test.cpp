/*
 * Turns a JSON skeleton into a binary one with the gcpack tool, decodes it and checks what comes
 * out at each later stage. The fixture packs and decodes the hero before each of its tests, which
 * then share the decoded data between a pose and an animation state. The state holds tracks and
 * time and is applied to the pose, and the pose yields vertices, colours and triangles. Other
 * tests damage encoded bytes or feed bad JSON to the tool, and the last one runs the whole path
 * through the component and its mesh.
 */
#include "platform/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/render/MeshFilter.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "platform/skeleton/SkeletonFormat.h"
#include "tests/support/TempFolder.h"

namespace {

using skeleton::AnimationState;
using skeleton::Skeleton;
using skeleton::SkeletonData;

// Runs gcpack skeleton on a JSON file; its exit status.
int Gcpack(const std::string& in, const std::string& out) {
  std::string cmd = std::string(GC_BINARY_DIR) + "/bin/gcpack skeleton '" + in + "' '" + out + "' >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked. A command that
  // did not exit normally gives -1, which matches neither the 0 nor the 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Bytes(const std::string& path) {
  std::string s = ReadWholeFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = tmp / "hero.skel";
    // A fatal failure here or below keeps gtest from running the test body, so the tests may use
    // data without a null check.
    ASSERT_EQ(Gcpack(std::string(GC_SOURCE_DIR) + "/tests/skeleton/support/hero.skel.json", file), 0);
    std::string error;
    data = SkeletonData::Decode(Bytes(file), &error);
    ASSERT_TRUE(data) << error;
  }
  TempFolder tmp;
  std::string file;
  std::shared_ptr<SkeletonData> data;
};

TEST_F(SkeletonTest, GcpackWritesWhatTheJsonSaysAndDecodingGivesItBack) {
  ASSERT_EQ(data->bones.size(), 3u);
  EXPECT_EQ(data->bones[2].parent, 1);
  EXPECT_EQ(data->slots[1].color, engine::Vector4(1, 1, 1, 0.5f));
  ASSERT_NE(data->FindAnimation("wave"), nullptr);
  EXPECT_FLOAT_EQ(data->FindAnimation("wave")->duration, 1);   // its last key
  EXPECT_FLOAT_EQ(data->FindAnimation("hop")->duration, 0.5f);
  // Byte-for-byte equality means that decoding drops nothing the encoder writes, and that the tool
  // and Encode lay the file out alike.
  EXPECT_EQ(data->Encode(), Bytes(file));
}

TEST_F(SkeletonTest, QuadsFollowTheBoneTreeTheSkinTintAndMirror) {
  Skeleton pose(data);
  AnimationState state(data);
  ASSERT_TRUE(state.SetAnimation(0, "wave", false));
  state.Update(1);  // the arm turned 90 degrees about its joint at (10, 0)
  // The order matters: the pose is reset, the animation's values are laid over it, and only then
  // are the bones' world transforms worked out for the quads to use.
  pose.SetToSetupPose();
  state.Apply(pose);
  pose.UpdateWorldTransform();
  skeleton::Quads q;
  pose.BuildQuads(q);
  // Three quads of four corners: the body has vertices 0 to 3, the arm 4 to 7 and the hand 8 to
  // 11.
  ASSERT_EQ(q.vertices.size(), 12u);
  // The arm's rectangle runs from its joint up: x = 10 +- 2, y = 0 .. 20.
  EXPECT_NEAR(q.vertices[4].x, 12, 1e-4);
  EXPECT_NEAR(q.vertices[4].y, 0, 1e-4);
  EXPECT_NEAR(q.vertices[6].x, 8, 1e-4);
  EXPECT_NEAR(q.vertices[6].y, 20, 1e-4);
  // The hand rides on the arm: its bone is 20 along the turned arm.
  EXPECT_NEAR((q.vertices[8].x + q.vertices[10].x) / 2, 10, 1e-4);
  EXPECT_NEAR((q.vertices[8].y + q.vertices[10].y) / 2, 20, 1e-4);
  EXPECT_EQ(q.colors[0], engine::Color(1, 0, 0, 1));       // keyed body colour
  EXPECT_EQ(q.uv[2], engine::Vector2(0.5f, 1));
  // Each quad is two triangles, 0 3 2 and 2 1 0, with 4 added for every quad before it.
  EXPECT_EQ(q.triangles, (std::vector<int>{0, 3, 2, 2, 1, 0, 4, 7, 6, 6, 5, 4, 8, 11, 10, 10, 9, 8}));

  ASSERT_TRUE(pose.SetSkin("default_run_3"));
  EXPECT_FALSE(pose.SetSkin("nothing"));
  // The refused name must leave the skin chosen before it in place.
  EXPECT_EQ(pose.SkinName(), "default_run_3");
  pose.color = {0.5f, 1, 1, 1};
  pose.flip_x = true;
  // Emptied first, so the checks below can only see quads of the second build.
  q.Clear();
  pose.BuildQuads(q);
  EXPECT_EQ(q.vertices[1], engine::Vector3(-6, -22, 0));     // the run skin's wider body, mirrored
  EXPECT_EQ(q.vertices[4].x, -12.f);                         // the arm from the default skin
  EXPECT_EQ(q.colors[4], engine::Color(0.5f, 1, 1, 0.5f));  // tint x slot colour
  // Mirroring turns a quad's winding round, so the six indices run in exactly the reverse order of
  // the unmirrored ones and the quad still faces the same way.
  EXPECT_EQ(std::vector<int>(q.triangles.begin(), q.triangles.begin() + 6), (std::vector<int>{0, 1, 2, 2, 3, 0}));
}

TEST_F(SkeletonTest, CompletionFiresOnEveryLoopOnAnyTrackAndHonoursTimeScale) {
  AnimationState state(data);
  std::vector<std::pair<int, std::string>> done;
  state.on_complete = [&](int track, const std::string& name) { done.emplace_back(track, name); };
  state.SetAnimation(0, "wave", true);
  state.SetAnimation(2, "hop", false);
  EXPECT_FALSE(state.SetAnimation(1, "nothing", true));
  // "hop" exists, so it is the track number 16 that is refused here, as the name was on the line
  // above.
  EXPECT_FALSE(state.SetAnimation(16, "hop", true));
  for (int i = 0; i < 50; ++i) state.Update(0.05f);  // 2.5 s
  // "hop" ends once at 0.5 s, and the looping "wave" of 1 s ends at 1 s and 2 s; the half run left
  // over reports nothing yet.
  EXPECT_EQ(done, (std::vector<std::pair<int, std::string>>{{2, "hop"}, {0, "wave"}, {0, "wave"}}));
  done.clear();
  state.time_scale = 2;
  for (int i = 0; i < 20; ++i) state.Update(0.05f);  // 1 s at double speed
  // "wave" stood at 2.5 s and gets 20 x 0.05 x 2 = 2 s more, so it passes 3 s and 4 s. The
  // finished "hop" stays silent.
  EXPECT_EQ(done.size(), 2u);
  // A completion handler may start the next animation on its track.
  done.clear();
  state.on_complete = [&](int track, const std::string& name) {
    done.emplace_back(track, name);
    // Only "wave" starts a successor, so the chain stops after one "hop", at about 1.5 s of the 2
    // s played.
    if (name == "wave") state.SetAnimation(track, "hop", false);
  };
  state.time_scale = 1;
  state.SetAnimation(0, "wave", true);
  for (int i = 0; i < 40; ++i) state.Update(0.05f);
  EXPECT_EQ(done, (std::vector<std::pair<int, std::string>>{{0, "wave"}, {0, "hop"}}));
}

TEST_F(SkeletonTest, LoopsEndOnTheFrameTheirTimeSaysAtSixtyFramesASecond) {
  // "hop" lasts 0.5 s: a run is 30 frames of 1/60 s, although 30·k float steps of 1/60 fall a
  // few nanoseconds short of 0.5·k s.
  AnimationState state(data);
  std::vector<int> frames;
  // Declared outside the loop because the handler captures it and records the frame whose Update
  // called it.
  int frame = 0;
  state.on_complete = [&](int, const std::string&) { frames.push_back(frame); };
  state.SetAnimation(0, "hop", true);
  for (frame = 1; frame <= 600; ++frame) state.Update(1.0f / 60);
  ASSERT_EQ(frames.size(), 20u);
  // 600 frames are 10 s, or 20 runs: the first must end on frame 30 and the last on frame 600.
  // Comparing the summed time strictly with the duration would report a run one frame late.
  for (size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], 30 * int(k + 1)) << "run " << k;
}

TEST(SkeletonFile, CorruptFilesAreRefusedWithAReasonWithoutReadingPastTheEnd) {
  SkeletonData d;
  d.bones.push_back({"root", -1, 0, 0, 0, 1, 1});
  d.slots.push_back({"s", 0, {1, 1, 1, 1}, "a"});
  d.animations.push_back({"idle", 1, {{skeleton::format::kRotate, 0, {{0, {0}}, {1, {45}}}}}});
  std::vector<uint8_t> good = d.Encode();
  std::string error;
  // The undamaged bytes must decode, or the refusals below would prove nothing.
  ASSERT_TRUE(SkeletonData::Decode(good, &error)) << error;
  for (size_t n = 0; n < good.size(); ++n) {  // every truncation
    // The bytes after n are still in memory, so a decoder that ignored the length would succeed
    // and be caught here.
    EXPECT_FALSE(SkeletonData::Decode(good.data(), n, &error)) << n;
  }
  struct Case {
    size_t offset;
    uint8_t byte;
    const char* reason;
  };
  // Each case overwrites one byte of a good copy and names a part of the expected message. The
  // offsets are positions in the encoded layout, so a change of the format has to move them too.
  const Case cases[] = {
      {0, 'X', "not a skeleton file"},
      {4, 9, "unknown version"},
      {6, 0xff, "count too large"},   // bones
      {14, 0x05, "parent"},           // the root's parent made bone 5
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.byte;
    EXPECT_FALSE(SkeletonData::Decode(bad, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Bytes left over after the last animation make the file invalid as well.
  EXPECT_FALSE(SkeletonData::Decode(longer, &error));
}

TEST(SkeletonFile, GcpackRefusesBadDescriptionsAndWritesNothing) {
  TempFolder tmp;
  const std::pair<const char*, const char*> cases[] = {
      {"child_first", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})"},
      {"no_bone", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})"},
      {"falling_keys", R"({"bones": [{"name": "a"}], "animations": {"x": {"bones": {"a": {"rotate": [{"time": 1}, {"time": 0}]}}}}})"},
      {"not_json", "{"},
      {"bone_twice", R"({"bones": [{"name": "a"}, {"name": "a"}]})"},
      {"slot_twice", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}, {"name": "s", "bone": "a"}]})"},
      // The client refuses such a file, so it is never written.
      {"negative_duration", R"({"bones": [{"name": "a"}], "animations": {"x": {"duration": -1}}})"},
  };
  for (const auto& [name, text] : cases) {
    WriteWholeFile(tmp / (std::string(name) + ".json"), text);
    // Exactly 1 is asked for, not just a failure, so a crash or a tool that can't be found does
    // not pass as a refusal.
    EXPECT_EQ(Gcpack(tmp / (std::string(name) + ".json"), tmp / name), 1) << name;
    EXPECT_FALSE(Exists(tmp / name)) << name;
  }
}

TEST_F(SkeletonTest, TheComponentDrawsThroughItsMeshAndLogsACorruptFileOnce) {
  std::vector<std::string> logged;
  // The sink writes to a local vector, so it is taken out again at the end of the test before the
  // vector goes away.
  engine::Debug::SetSink([&](const std::string& s) { logged.push_back(s); });
  auto go = engine::GameObject::Create("Hero");
  auto anim = go->AddComponent<skeleton::SkeletonAnimation>();
  ASSERT_TRUE(anim->LoadFile(file));
  anim->state().SetAnimation(0, "hop", true);
  anim->time_scale = 0.5f;
  anim->Step(0.5f);  // 0.25 s into the hop: the top
  auto filter = go->GetComponent<engine::MeshFilter>();
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->SharedMesh(), anim->GetMesh());
  EXPECT_EQ(anim->GetMesh()->VertexCount(), 12);
  // The vertex rests at y = -20 and the top of the hop lifts it by 8, to -12.
  EXPECT_NEAR(anim->GetMesh()->Vertices()[0].y, -20 + 8, 1e-4);

  // Five bytes, so the file ends before the bone count at byte 6.
  WriteWholeFile(tmp / "bad.skel", "GCSK\x01");
  auto other = go->AddComponent<skeleton::SkeletonAnimation>();
  EXPECT_FALSE(other->LoadFile(tmp / "bad.skel"));
  EXPECT_FALSE(other->HasData());
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 can only match at the start, which makes this a prefix check.
  EXPECT_EQ(logged[0].rfind("GE_EXC [Skeleton] ", 0), 0u) << logged[0];
  engine::Debug::SetSink(nullptr);
}

}  // namespace
