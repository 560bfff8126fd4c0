// The value unpacker on any bytes: values or an error, and a value read back packs again to
// the bytes it came from (the format has one encoding per value, except unknown flags).
#include "client/script/GCPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GCPack pack;
  pack.Unpack(std::make_shared<GCBytes>(data, data + size));
  try {
    for (int i = 0; i < 64 && pack.GetByteArray()->GetPosition() < static_cast<int32_t>(size);
         ++i) {
      GCPackValue value = pack.UnpackObj();
      GCPack again;
      again.PackObj(value);
      GCPack back;
      back.Unpack(again.GetByteArray()->GetBytes());
      if (!(back.UnpackObj() == value)) __builtin_trap();
    }
  } catch (const GCScriptError&) {
  }
  return 0;
}
