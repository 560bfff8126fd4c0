// The folder archive reader on any byte stream: it must stop with an error or unpack inside
// its root, never write elsewhere or crash.
#include <filesystem>
#include <sstream>

#include "client/core/Failure.h"
#include "client/core/FolderArchive.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::ScratchFolder() + "/root/";
  std::filesystem::create_directories(root);
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    ExtractFolderArchive(stream, root);
  } catch (const GCError&) {
  }
  // Nothing may appear beside the root.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchFolder()))
    if (entry.path().filename() != "root") std::abort();
  fuzz::ClearScratch();
  return 0;
}
