#include "tools/gcpack/PyHome.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "client/core/FolderArchive.h"

namespace fs = std::filesystem;

namespace gcpack {
namespace {

// Folders of the installed library that the home leaves out: test suites, third-party
// packages, build files, and the Tk and legacy folders, which the client's fixed search path
// (lib/python2.7, its lib-dynload, the script package folder) never reaches.
bool SkippedFolder(const std::string& name, bool top_level) {
  static const std::set<std::string> kAnywhere = {"test", "tests", "idle_test",
                                                  "dist-packages", "site-packages"};
  if (kAnywhere.count(name)) return true;
  if (!top_level) return false;
  return name == "lib-tk" || name == "lib-old" || name.rfind("config-", 0) == 0;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Compiled files are left out on purpose: the archive keeps no modification times, so a
// shipped .pyc would not match its unpacked source and would be rebuilt anyway.
bool SkippedFile(const std::string& name) {
  return EndsWith(name, ".pyc") || EndsWith(name, ".pyo") || EndsWith(name, ".exe") ||
         EndsWith(name, ".egg-info") || name == "sitecustomize.py";
}

// Extension modules that exist only to test the interpreter itself.
bool SkippedExtension(const std::string& name) {
  return name.rfind("_testcapi", 0) == 0 || name.rfind("_ctypes_test", 0) == 0;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

std::vector<fs::directory_entry> SortedEntries(const fs::path& dir) {
  std::vector<fs::directory_entry> out{fs::directory_iterator(dir), fs::directory_iterator()};
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return out;
}

class Packer {
 public:
  Packer(FolderArchiveWriter& w, PyHomeStats& stats) : w_(w), stats_(stats) {}

  void AddFile(const fs::path& p) {
    std::string content = ReadAll(p);
    w_.AddFile(p.filename().string(), content);
    stats_.files += 1;
    stats_.bytes += static_cast<long long>(content.size());
  }

  // A package folder (or the library root): files first, then sub-folders.
  void AddTree(const fs::path& dir, bool top_level, std::set<std::string>* names = nullptr) {
    auto entries = SortedEntries(dir);
    for (const auto& e : entries) {
      std::string name = e.path().filename().string();
      if (!e.is_regular_file() || SkippedFile(name)) continue;  // follows links
      AddFile(e.path());
      if (names) names->insert(name);
    }
    for (const auto& e : entries) {
      std::string name = e.path().filename().string();
      if (!e.is_directory() || SkippedFolder(name, top_level)) continue;
      if (top_level && (name == "lib-dynload" || name.rfind("plat-", 0) == 0)) continue;
      w_.EnterFolder(name);
      stats_.folders += 1;
      AddTree(e.path(), false);
      w_.LeaveFolder();
    }
  }

  void AddDynload(const fs::path& dir) {
    w_.EnterFolder("lib-dynload");
    stats_.folders += 1;
    for (const auto& e : SortedEntries(dir)) {
      std::string name = e.path().filename().string();
      if (!e.is_regular_file() || !EndsWith(name, ".so") || SkippedExtension(name)) continue;
      AddFile(e.path());
    }
    w_.LeaveFolder();
  }

 private:
  FolderArchiveWriter& w_;
  PyHomeStats& stats_;
};

}  // namespace

PyHomeStats PackPyHome(const std::string& source_dir, const std::string& output_path) {
  fs::path src(source_dir);
  if (!fs::is_regular_file(src / "os.py"))
    throw std::runtime_error(source_dir + " is not a Python 2.7 library folder (no os.py)");
  if (!fs::is_directory(src / "lib-dynload"))
    throw std::runtime_error(source_dir + " has no lib-dynload folder");

  PyHomeStats stats;
  std::string tmp = output_path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + tmp);
    FolderArchiveWriter w(out);
    Packer packer(w, stats);
    w.EnterFolder("lib");
    w.EnterFolder("python2.7");
    std::set<std::string> top_names;
    packer.AddTree(src, true, &top_names);
    // Debian keeps platform modules (the build's sysconfig data among them) in a plat-*
    // folder that its own search path adds; the client's fixed path does not, so they go
    // beside the rest of the library.
    for (const auto& e : SortedEntries(src)) {
      std::string name = e.path().filename().string();
      if (!e.is_directory() || name.rfind("plat-", 0) != 0) continue;
      for (const auto& f : SortedEntries(e.path())) {
        std::string fname = f.path().filename().string();
        if (!f.is_regular_file() || SkippedFile(fname) || top_names.count(fname)) continue;
        packer.AddFile(f.path());
      }
    }
    packer.AddDynload(src / "lib-dynload");
    w.LeaveFolder();
    w.LeaveFolder();
    w.Finish();
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), output_path.c_str()) != 0)
    throw std::runtime_error("cannot rename " + tmp + " to " + output_path);
  return stats;
}

int PyHomeMain(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gcpack pyhome SOURCE_LIB_DIR OUTPUT_FILE\n"
                 "  e.g. gcpack pyhome /usr/lib/python2.7 build/resources/py4a\n";
    return 2;
  }
  PyHomeStats s = PackPyHome(argv[0], argv[1]);
  std::cout << "pyhome: " << s.files << " files, " << s.folders << " folders, " << s.bytes
            << " bytes -> " << argv[1] << "\n";
  return 0;
}

}  // namespace gcpack
