// Kinds registered on the main thread while the loader thread decodes a bundle whose decoder
// looks kinds up, as decoders of structured assets (skeletons, UI packages) may. Built with
// SANITIZE=thread this shows any unguarded access; in every build a lookup must never see a
// kind half made (found, but without the fields it was registered with).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleCodec.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace {

using engine::AssetKind;
using Clock = std::chrono::steady_clock;

constexpr int kKinds = 48;

template <int N>
struct LateKind : engine::DataAsset {
  int count = 0;
  float weight = 0;
  std::string label;
};

std::string LateName(int n) { return "LateKind" + std::to_string(n); }

template <int N>
void RegisterOne() {
  engine::TypeRegistry::Instance()
      .RegisterData<LateKind<N>>(LateName(N))
      .Field("count", &LateKind<N>::count)
      .Field("weight", &LateKind<N>::weight)
      .Field("label", &LateKind<N>::label);
}

template <int... N>
void RegisterAll(std::integer_sequence<int, N...>) {
  int order[] = {(RegisterOne<N>(), std::this_thread::yield(), 0)...};
  (void)order;
}

struct Sightings {
  std::atomic<bool> decoding{false};
  std::atomic<bool> registered{false};
  std::atomic<int> whole{0};  // lookups that found a kind with all its fields
  std::atomic<int> torn{0};   // lookups that found a kind without them
};

TEST(RegistryThreads, KindsRegisteredDuringABackgroundDecodeAreSeenWholeOrNotAtAll) {
  engine::Time::Instance().Configure(engine::ClockMode::Virtual, 60);
  auto& reg = engine::TypeRegistry::Instance();
  Sightings seen;
  engine::AssetBundle::RegisterDecoder(
      AssetKind::Skeleton, [&](const uint8_t*, size_t, const std::string&) -> std::shared_ptr<engine::Asset> {
        seen.decoding = true;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Keeps looking while the main thread registers, and once more after it is through.
        for (bool last = false; !last;) {
          last = seen.registered || Clock::now() > deadline;
          for (int i = 0; i < kKinds; ++i) {
            const engine::TypeInfo* info = reg.Find(LateName(i));
            if (!info) continue;
            bool ok = info->Fields().size() == 3 && info->FindField("label") && info->NewData();
            ++(ok ? seen.whole : seen.torn);
          }
        }
        return std::make_shared<engine::RawAsset>(AssetKind::Skeleton);
      });

  // A data asset of a kind registered meanwhile, and a skeleton whose decoder does the lookups.
  engine::RecordFields record;
  record.kind = LateName(kKinds - 1);
  record.Set("count", engine::Value(7));
  std::vector<uint8_t> payload;
  engine::bundle_codec::EncodeRecord(record, &payload);
  auto bytes = engine::bundle_codec::EncodeContainer(
      {{AssetKind::Skeleton, "bones", {1, 2, 3}}, {AssetKind::DataAsset, "late", payload}});
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes, "late.ab");
  ASSERT_TRUE(bundle);

  auto all = bundle->LoadAllAssetsAsync();
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!seen.decoding && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(seen.decoding);
  RegisterAll(std::make_integer_sequence<int, kKinds>());
  seen.registered = true;
  for (int i = 0; i < 100 && !all->IsDone(); ++i) engine::Engine::Instance().RunFrames(1);
  ASSERT_TRUE(all->IsDone());
  engine::AssetBundle::RegisterDecoder(AssetKind::Skeleton, {});

  EXPECT_EQ(seen.torn, 0);
  EXPECT_GE(seen.whole, kKinds);  // the last pass, at least, saw every kind
  // Handed over on the main thread after every kind was in: the record becomes its kind.
  auto late = engine::AssetCast<LateKind<kKinds - 1>>(bundle->LoadAsset("late"));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->count, 7);
  for (int i = 0; i < kKinds; ++i) EXPECT_TRUE(reg.Find(LateName(i))) << i;
  engine::Engine::Instance().Shutdown();
}

}  // namespace
