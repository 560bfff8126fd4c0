// gcpack pyhome: the layout of the Python home it packs from an installed library folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "client/core/GCIO.h"
#include "tests/script/support/ScriptFixture.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first. The stream is a temporary, so the file is flushed and
// closed when the statement ends.
void Put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

// Fills a fake library with files to keep and files to drop, runs the real gcpack on it, unpacks
// the result and compares the complete file list, so that one file too many fails as surely as one
// missing.
TEST(GcpackPyHome, PacksTheLibraryAsTheHomeLayout) {
  script_test::Sandbox box;
  fs::path lib = fs::path(box.root()) / "usr_lib_python2.7";
  Put(lib / "os.py", "# os");
  Put(lib / "os.pyc", "compiled");
  Put(lib / "json/__init__.py", "# json");
  Put(lib / "json/tests/test_x.py", "# test");
  Put(lib / "test/regrtest.py", "# test suite");
  Put(lib / "dist-packages/thing.py", "# third party");
  Put(lib / "config-x86_64-linux-gnu/Makefile", "build");
  Put(lib / "lib-tk/Tkinter.py", "# tk");
  // Comes out directly under lib/python2.7, without its platform folder.
  Put(lib / "plat-x86_64-linux-gnu/_sysconfigdata_nd.py", "build_time_vars = {}");
  Put(lib / "lib-dynload/_json.x86_64-linux-gnu.so", "ELF json");
  Put(lib / "lib-dynload/_testcapi.x86_64-linux-gnu.so", "ELF test");
  Put(lib / "lib-dynload/Python-2.7.egg-info", "info");
  Put(fs::path(box.root()) / "etc/sitecustomize.py", "import machine_local");
  // Both links point outside the library, yet they fare differently: sitecustomize.py is left out,
  // while abc.py below is packed.
  fs::create_symlink(fs::path(box.root()) / "etc/sitecustomize.py", lib / "sitecustomize.py");
  Put(fs::path(box.root()) / "shared/abc.py", "# linked");
  fs::create_symlink(fs::path(box.root()) / "shared/abc.py", lib / "abc.py");

  std::string archive = box.root() + "/py4a";
  std::string cmd = std::string(GC_GCPACK) + " pyhome " + lib.string() + " " + archive + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::path out = fs::path(box.root()) / "home";
  fs::create_directories(out);
  // Unpacked with the client's own code, which ties the packer's format to what GCIO can read.
  std::ifstream in(archive, std::ios::binary);
  GCIO::Instance().Uncompress(in, out.string());

  fs::path home = out / "lib/python2.7";
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(out))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), out).string());
  // Directory iteration has no fixed order, so the list is sorted before it is compared with the
  // sorted expectation.
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = {
      "lib/python2.7/_sysconfigdata_nd.py", "lib/python2.7/abc.py",
      "lib/python2.7/json/__init__.py", "lib/python2.7/lib-dynload/_json.x86_64-linux-gnu.so",
      "lib/python2.7/os.py"};
  EXPECT_EQ(files, expected);
  // The link's target text was packed, so the home does not depend on the shared folder.
  EXPECT_EQ(script_test::Sandbox::ReadFile((home / "abc.py").string()), "# linked");
  EXPECT_FALSE(fs::exists(archive + ".tmp"));
}

// A refusal must show in the exit status and leave no archive behind that could be taken for a
// finished one.
TEST(GcpackPyHome, RefusesAFolderThatIsNoPythonLibrary) {
  script_test::Sandbox box;
  std::string cmd = std::string(GC_GCPACK) + " pyhome " + box.root() + " " + box.root() +
                    "/py4a 2> /dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(fs::exists(box.root() + "/py4a"));
}
