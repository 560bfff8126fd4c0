// Tab tables of any content: parsed or made empty, and every row read back.
#include "client/config/GCTabTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GCTabTable table(std::make_shared<GCBytes>(data, data + size));
  for (const auto& row : table.head) table.GetHeadString(row.first, static_cast<int32_t>(row.second.size()));
  for (const auto& row : table.body) table.GetBodyList(row.first);
  if (!table.GetTail()) __builtin_trap();
  return 0;
}
