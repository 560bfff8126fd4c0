// gcpack ui: a UI package from a readable source folder.
#pragma once

#include <string>

namespace gcpack {

int UiPackMain(int argc, char** argv);

// Packs every "*.json" (a component, named after the file), "*.png" (an image) and "*.wav",
// "*.ogg" or "*.flac" (a sound) of source_dir into out_file, as the package package_name. Throws std::runtime_error naming the
// file at fault. Returns the number of items.
int PackUiFolder(const std::string& source_dir, const std::string& package_name,
                 const std::string& out_file);

}  // namespace gcpack
