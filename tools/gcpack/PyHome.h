// `gcpack pyhome SOURCE OUTPUT`: packs an installed CPython 2.7 library folder (Debian's
// /usr/lib/python2.7) as the client's Python home archive, laid out as lib/python2.7 with the
// standard library and lib/python2.7/lib-dynload with the extension modules.
#pragma once

#include <string>

namespace gcpack {

struct PyHomeStats {
  int files = 0;
  int folders = 0;
  long long bytes = 0;
};

// Writes the archive to output_path through a temporary file renamed into place.
PyHomeStats PackPyHome(const std::string& source_dir, const std::string& output_path);

int PyHomeMain(int argc, char** argv);

}  // namespace gcpack
