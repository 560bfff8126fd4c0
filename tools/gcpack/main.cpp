// gcpack: the build's packing tool. One subcommand per kind of package it makes.
#include <cstring>
#include <exception>
#include <iostream>

#include "tools/gcpack/PyHome.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(int argc, char** argv);  // arguments after the subcommand's name
  const char* summary;
};

// Add new subcommands here.
const Subcommand kSubcommands[] = {
    {"pyhome", gcpack::PyHomeMain, "pack a Python 2.7 library folder as the Python home archive"},
};

int Usage() {
  std::cerr << "usage: gcpack SUBCOMMAND ARGS...\n";
  for (const auto& s : kSubcommands) std::cerr << "  " << s.name << "  " << s.summary << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const auto& s : kSubcommands) {
    if (std::strcmp(argv[1], s.name) != 0) continue;
    try {
      return s.run(argc - 2, argv + 2);
    } catch (const std::exception& e) {
      std::cerr << "gcpack " << s.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  return Usage();
}
