// libFuzzer target for battle record files (client/battle/FightRecordFile.h): any bytes are
// either refused with a message or parse into at most the allowed number of calls and entries,
// which then decode on FightWrapper to a record that is refused or checked, without a crash.
// Registry paths never reach the disk here: the loader finds nothing.
//
//   make fuzz FUZZ_TARGETS=fight_record_file    # fuzz_fight_record_file, seeds in fuzz/seeds/fight_record_file
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/battle/FightAssets.h"
#include "client/battle/FightRecordFile.h"
#include "client/battle/FightWrapper.h"
#include "platform/engine/Debug.h"

namespace {

void Setup() {
  engine::Debug::SetSink([](const std::string&) {});
  FightAssetLoader nothing;
  nothing.load_prefab = [](const std::string&) { return nullptr; };
  nothing.load_first_asset = [](const std::string&) { return nullptr; };
  SetFightAssetLoader(nothing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  FightRecordFile record;
  std::string error;
  if (!FightRecordFile::Parse(data, size, &record, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (record.calls.size() > FightRecordFile::kMaxCalls || record.plays.size() > FightRecordFile::kMaxEntries ||
      !(record.speed > 0))
    std::abort();
  for (const FightRecordCall& c : record.calls)
    if (c.kind == FightRecordCall::AddOperation && !c.op) std::abort();
  FightWrapper& w = FightWrapper::Instance();
  record.Apply(w);
  w.EndFightFun(0);  // checks what was decoded, when nothing was refused yet
  w.operations.clear();
  return 0;
}
