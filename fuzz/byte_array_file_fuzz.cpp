// Byte array files of any content: loaded whole or refused, with the array left usable.
#include "client/script/GCByteArray.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/array.bin";
  fuzz::WriteFile(path, data, size);
  GCByteArray array;
  try {
    array.LoadFromFile(path);
    // What was loaded can be read to its end.
    while (array.GetPosition() < array.GetSize()) array.ReadUI8();
  } catch (const GCScriptError&) {
  }
  return 0;
}
