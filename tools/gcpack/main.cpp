// gcpack: the build's packing tool. One subcommand per kind of package it makes.
#include <cstring>
#include <exception>
#include <iostream>

#include "tools/gcpack/Args.h"
#include "tools/gcpack/Bundle.h"
#include "tools/gcpack/Keygen.h"
#include "tools/gcpack/MachineInfo.h"
#include "tools/gcpack/PyHome.h"
#include "tools/gcpack/Release.h"
#include "tools/gcpack/Terrain.h"
#include "tools/gcpack/UiPack.h"
#include "tools/gcpack/UpdateHead.h"

namespace {

// Runs one packer per call: main matches argv[1] exactly against the names in kSubcommands, calls
// that row's function and turns a thrown exception into an error line and exit code. Usage prints
// the same table, so a new row becomes both runnable and listed in the help.
struct Subcommand {
  const char* name;
  // Unlike in main, argv[0] is the first real argument: "gcpack ui a b" arrives as argc 2 with
  // argv[0] "a".
  int (*run)(int argc, char** argv);  // arguments after the subcommand's name
  const char* summary;
};

// Add new subcommands here.
const Subcommand kSubcommands[] = {
    {"pyhome", gcpack::PyHomeMain, "pack a Python 2.7 library folder as the Python home archive"},
    {"keygen", gcpack::KeygenMain, "make an Ed25519 key pair for signing update tables"},
    {"release", gcpack::ReleaseMain, "make a signed update-server tree from a game folder"},
    {"resign-head", gcpack::ResignHeadMain, "sign a served update head again with a new expiry"},
    {"machine-info", gcpack::MachineInfoMain, "write a developers' machine-info file"},
    {"bundle", gcpack::BundleMain, "build an asset bundle from a source folder"},
    {"terrain", gcpack::TerrainMain, "cut terrain type and decoration grids into map block files"},
    {"ui", gcpack::UiPackMain, "make a UI package from a folder of JSON components and PNG images"},
};

// The result is the exit code for a bare "gcpack"; the --help path ignores it and exits with 0.
int Usage(std::ostream& out = std::cerr) {
  out << "usage: gcpack SUBCOMMAND ARGS...   (gcpack SUBCOMMAND --help for details)\n";
  for (const auto& s : kSubcommands) out << "  " << s.name << "  " << s.summary << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(std::cout);
    return 0;
  }
  for (const auto& s : kSubcommands) {
    if (std::strcmp(argv[1], s.name) != 0) continue;
    try {
      return s.run(argc - 2, argv + 2);
    } catch (const gcpack::UsageError& e) {
      // Bad arguments exit with 2 and point to the help, while other exceptions below exit with 1,
      // so calling scripts can tell them apart.
      std::cerr << "gcpack " << s.name << ": " << e.what() << " (see gcpack " << s.name
                << " --help)\n";
      return 2;
    } catch (const std::exception& e) {
      std::cerr << "gcpack " << s.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  // Reached only when no name matched, since a match returns from inside the loop.
  std::cerr << "gcpack: unknown subcommand " << argv[1] << " (see gcpack --help)\n";
  return 2;
}
