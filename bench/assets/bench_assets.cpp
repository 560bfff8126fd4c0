// Asset loading, copying and mixing, each side by side with its reference in one run (rounds
// alternate, the best round of each counts):
//   load       1,000 small templates from one container (read the file, decode, build the
//              template objects) against reading the same records as a JSON file and parsing
//              it with nlohmann-json. Goal: at most 2x.
//   instantiate  one copy of a template (3 objects, 2 components) against building the same
//              objects by hand in C++. Goal: at most 2x.
//   mix        32 playing looped sources, mixed for 10 s of sound, as a share of those 10 s of
//              real time on one core. Goal: at most 2 %.
//   background a 50 MB bundle loaded in the background in real time (bundle, then all its
//              assets) while frames run: the longest main-thread slice any frame spent on the
//              load. Goal: at most 2 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleCodec.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Four kinds of field, a number, a string, a vector and an object reference, so that a copy has
// more to do than duplicate numbers. The target is held weakly, so the component does not keep the
// object it points at alive.
struct Mover : engine::Copyable<Mover> {
  double speed = 0;
  std::string label;
  engine::Vector3 offset{0, 0, 0};
  std::weak_ptr<engine::GameObject> target;
};
struct Tint : engine::Copyable<Tint> {
  engine::Color color;
  int layer = 0;
};

// The kind and field names registered here are the strings SmallTree writes into its records, so
// the two must change together. main calls this before the first bundle is loaded.
void Register() {
  auto& reg = engine::TypeRegistry::Instance();
  reg.RegisterComponent<Mover>("Mover")
      .Field("speed", &Mover::speed)
      .Field("label", &Mover::label)
      .Field("offset", &Mover::offset)
      .Field("target", &Mover::target);
  reg.RegisterComponent<Tint>("Tint").Field("color", &Tint::color).Field("layer", &Tint::layer);
}

// Builds a chain of three objects, root, Body and Head, that varies with i only in the root's
// name, x position and speed. BenchInstantiate builds the tree for i = 1 again by hand, so a
// change here must be repeated there.
engine::TreeData SmallTree(int i) {
  engine::TreeData t;
  engine::ObjectData root;
  root.name = "Unit" + std::to_string(i);
  root.position = engine::Vector3(i, 0, 1);
  engine::RecordFields mover{"Mover", {}};
  // For i = 1 the speed is 1.5 + 1 = 2.5. The reference's index 2 is Head's place in t.objects.
  mover.fields = {{"speed", engine::Value(1.5 + i)}, {"label", engine::Value("unit")},
                  {"offset", engine::Value(engine::Vector3(0, 1, 0))},
                  {"target", engine::Value(engine::ObjectRef{2, {}})}};
  root.components.push_back(mover);
  engine::ObjectData body;
  body.name = "Body";
  body.parent = 0;
  engine::RecordFields tint{"Tint", {}};
  tint.fields = {{"color", engine::Value(engine::Color{1, 0, 0, 1})}, {"layer", engine::Value(3)}};
  body.components.push_back(tint);
  engine::ObjectData head;
  head.name = "Head";
  head.parent = 1;
  head.position = engine::Vector3(0, 1.7f, 0);
  // The order matters: parents and references are indices into this list. Body's parent 0 is the
  // root, and Head's parent 1 is Body.
  t.objects = {root, body, head};
  return t;
}

// Writes the same records as JSON, so both sides of the load comparison carry the same content.
nlohmann::json TreeJson(const engine::TreeData& t) {
  nlohmann::json objects = nlohmann::json::array();
  for (const auto& o : t.objects) {
    nlohmann::json j = {{"name", o.name}, {"parent", o.parent},
                        {"position", {o.position.x, o.position.y, o.position.z}}};
    nlohmann::json comps = nlohmann::json::array();
    for (const auto& c : o.components) {
      nlohmann::json cj = {{"kind", c.kind}};
      for (const auto& f : c.fields) {
        const engine::Value& v = f.second;
        // Get gives a null pointer unless the value holds the type asked for, so the chain finds
        // the one that fits. A value of a type not listed here would be left out of the JSON
        // without notice; a new field type in SmallTree needs a branch.
        if (auto* d = v.Get<double>()) cj[f.first] = *d;
        else if (auto* n = v.Get<int64_t>()) cj[f.first] = *n;
        else if (auto* s = v.Get<std::string>()) cj[f.first] = *s;
        else if (auto* x = v.Get<engine::Vector3>()) cj[f.first] = {x->x, x->y, x->z};
        else if (auto* k = v.Get<engine::Color>()) cj[f.first] = {{"color", {k->r, k->g, k->b, k->a}}};
        else if (auto* r = v.Get<engine::ObjectRef>()) cj[f.first] = {{"ref", r->index}};
      }
      comps.push_back(cj);
    }
    j["components"] = comps;
    objects.push_back(j);
  }
  return objects;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& b) {
  // The temporary stream dies at the end of the statement, which flushes and closes the file
  // before the caller goes on to read it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Encodes each tree once for the container and once for the JSON text, writes both files off the
// clock, then times reading them back.
void BenchLoad(const std::string& dir) {
  std::vector<engine::bundle_codec::PayloadEntry> entries;
  nlohmann::json all = nlohmann::json::object();
  for (int i = 0; i < 1000; ++i) {
    engine::TreeData t = SmallTree(i);
    engine::bundle_codec::PayloadEntry e{engine::AssetKind::Template, "Assets/units/u" + std::to_string(i), {}};
    engine::bundle_codec::EncodeTree(t, &e.payload);
    entries.push_back(std::move(e));
    all["Assets/units/u" + std::to_string(i)] = TreeJson(t);
  }
  std::string bundle = dir + "/templates.ab", json = dir + "/templates.json";
  WriteFile(bundle, engine::bundle_codec::EncodeContainer(entries));
  std::string text = all.dump();
  WriteFile(json, std::vector<uint8_t>(text.begin(), text.end()));

  double best_bundle = 1e300, best_json = 1e300;
  // Printed with the times, so that a reader can see both sides handled 1,000 records.
  size_t loaded = 0, parsed = 0;
  for (int round = 0; round < 7; ++round) {
    auto t0 = Clock::now();
    auto b = engine::AssetBundle::LoadFromFile(bundle);
    auto assets = b->LoadAllAssets();
    auto t1 = Clock::now();
    nlohmann::json j = nlohmann::json::parse(ReadFile(json));
    auto t2 = Clock::now();
    loaded = assets.size();
    parsed = j.size();
    // Stands after t2, so the cost of unloading falls in neither figure, and the next round loads
    // the bundle again.
    b->Unload(true);
    best_bundle = std::min(best_bundle, Ms(t0, t1));
    best_json = std::min(best_json, Ms(t1, t2));
  }
  std::printf("load        1000 templates: container %.2f ms (%zu built), nlohmann-json %.2f ms (%zu parsed), ratio %.2f\n",
              best_bundle, loaded, best_json, parsed, best_bundle / best_json);
  std::printf("result: assets_load_templates %.3f\n", best_bundle / best_json);
}

// Times kCopies template copies, then as many hand-built trees, in each round. The bundle is made
// in memory, so no file is involved.
void BenchInstantiate() {
  auto b = engine::AssetBundle::LoadFromMemory(
      [] {
        std::vector<engine::bundle_codec::PayloadEntry> e(1);
        e[0] = {engine::AssetKind::Template, "u", {}};
        engine::bundle_codec::EncodeTree(SmallTree(1), &e[0].payload);
        return engine::bundle_codec::EncodeContainer(e);
      }(),
      "bench");
  auto tmpl = engine::AssetCast<engine::TemplateAsset>(b->LoadAsset("u"));
  constexpr int kCopies = 2000;
  double best_copy = 1e300, best_hand = 1e300;
  for (int round = 0; round < 7; ++round) {
    std::vector<std::shared_ptr<engine::GameObject>> made;
    // Both timed loops push into this vector. Room for all 4,000 roots up front keeps a
    // reallocation out of either figure.
    made.reserve(kCopies * 2);
    auto t0 = Clock::now();
    for (int i = 0; i < kCopies; ++i) made.push_back(engine::InstantiateTemplate(*tmpl->root));
    auto t1 = Clock::now();
    // The values repeat SmallTree(1): position (1, 0, 1), speed 2.5, and Mover pointing at Head.
    for (int i = 0; i < kCopies; ++i) {
      auto root = engine::GameObject::Create("Unit1");
      root->transform().SetLocalPosition({1, 0, 1});
      auto body = engine::GameObject::Create("Body");
      body->transform().SetParent(&root->transform(), false);
      auto head = engine::GameObject::Create("Head");
      head->transform().SetParent(&body->transform(), false);
      head->transform().SetLocalPosition({0, 1.7f, 0});
      auto m = root->AddComponent<Mover>();
      m->speed = 2.5;
      m->label = "unit";
      m->offset = {0, 1, 0};
      m->target = head;
      auto t = body->AddComponent<Tint>();
      t->color = engine::Color{1, 0, 0, 1};
      t->layer = 3;
      made.push_back(root);
    }
    auto t2 = Clock::now();
    // Off the clock, and before the next round, so live objects do not pile up from round to
    // round.
    for (auto& go : made) engine::DestroyImmediate(go);
    // Milliseconds for the batch become microseconds for one copy: 5 ms for 2,000 copies is 2.5
    // us.
    best_copy = std::min(best_copy, Ms(t0, t1) * 1000 / kCopies);
    best_hand = std::min(best_hand, Ms(t1, t2) * 1000 / kCopies);
  }
  std::printf("instantiate one 3-object template: %.2f us, by hand %.2f us, ratio %.2f\n",
              best_copy, best_hand, best_copy / best_hand);
  std::printf("result: assets_instantiate %.3f\n", best_copy / best_hand);
}

void BenchMix() {
  std::vector<float> tone(44100 * 2 * 3);
  // A ramp from 0 to 0.099 that starts over every 100 samples. All 32 sources share the one clip.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.001f * static_cast<float>(i % 100);
  auto clip = engine::AudioClip::FromSamples(tone, "tone");
  std::vector<std::shared_ptr<engine::GameObject>> objects;
  for (int i = 0; i < 32; ++i) {
    auto go = engine::GameObject::Create("Source");
    auto s = go->AddComponent<engine::AudioSource>();
    s->clip = clip;
    // The five rounds mix 50 s in all and nothing restarts the sources. Without looping, later
    // rounds could mix fewer than 32.
    s->loop = true;
    s->volume = 0.5f;
    s->Play();
    objects.push_back(go);
  }
  auto& mixer = engine::AudioMixer::Instance();
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (int frame = 0; frame < 600; ++frame) mixer.MixSeconds(1.0 / 60);  // 10 s of sound
    best = std::min(best, Ms(t0, Clock::now()));
  }
  // The share is taken of 10,000 ms: a best round of 50 ms prints as 0.5 %.
  std::printf("mix         32 sources for 10 s of sound: %.2f ms, %.3f %% of real time\n",
              best, best / 10000.0 * 100);
  std::printf("result: assets_mix_percent %.4f\n", best / 10000.0 * 100);
  for (auto& go : objects) engine::DestroyImmediate(go);
}

// False when the load did not finish within the frames it was given.
bool BenchBackground(const std::string& dir) {
  std::vector<engine::bundle_codec::PayloadEntry> entries;
  for (int i = 0; i < 50; ++i) {
    engine::bundle_codec::PayloadEntry e{engine::AssetKind::Text, "big/" + std::to_string(i), {}};
    // Each payload is 1,048,576 bytes filled with its own index, 52,428,800 bytes for the 50.
    e.payload.assign(1 << 20, static_cast<uint8_t>(i));
    entries.push_back(std::move(e));
  }
  std::string path = dir + "/big.ab";
  WriteFile(path, engine::bundle_codec::EncodeContainer(entries));

  // Replaces the virtual clock set in main. Nothing sets it back, so a benchmark added after this
  // one would run in real time.
  engine::Time::Instance().Configure(engine::ClockMode::RealTime, 240);
  auto& eng = engine::Engine::Instance();
  double longest = 0, longest_frame = 0;
  int frames = 0;
  auto t_start = Clock::now();
  auto op = engine::AssetBundle::LoadFromFileAsync(path);
  std::shared_ptr<engine::AssetBundleRequest> all;
  // The cap keeps a load that never completes from hanging the run; the function then returns
  // false.
  while (frames < 2000) {
    auto f0 = Clock::now();
    eng.Frame();
    auto f1 = Clock::now();
    // The load's own main-thread work: polling, hand-over, starting the next step.
    if (!all) {
      // The load has two stages, and a null `all` marks the first. Once the bundle is there, the
      // request for its assets starts, and it is first polled after the next frame.
      if (op->IsDone()) all = op->bundle()->LoadAllAssetsAsync();
    } else if (all->IsDone()) {
      // The break skips the bookkeeping below, so the last slice and frame are counted here.
      longest = std::max(longest, Ms(f1, Clock::now()));
      ++frames;
      break;
    }
    auto f2 = Clock::now();
    // The slice runs from f1 to f2, the polling and hand-over after Frame has returned.
    longest = std::max(longest, Ms(f1, f2));
    longest_frame = std::max(longest_frame, Ms(f0, f1));
    ++frames;
  }
  std::printf("background  50 MB bundle: %d frames, %.0f ms, loaded %zu assets; longest main-thread slice %.3f ms\n",
              frames, Ms(t_start, Clock::now()), all && all->IsDone() ? all->allAssets().size() : 0u, longest);
  std::printf("result: assets_background_slice_ms %.3f\n", longest);
  (void)longest_frame;
  return all && all->IsDone();
}

}  // namespace

int main() {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  engine::Debug::SetSink([](const std::string&) {});
  Register();
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/bench_assets_XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  BenchLoad(dir);
  BenchInstantiate();
  BenchMix();
  bool loaded = BenchBackground(dir);
  std::system(("rm -rf '" + dir + "'").c_str());
  if (!loaded) std::printf("the background load did not finish\n");
  // The exit code reports only whether the background load finished; a missed goal does not change
  // it.
  return loaded ? 0 : 1;
}
