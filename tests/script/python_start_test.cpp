// Installing the Python home, starting and stopping the interpreter.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"
#include "tests/script/support/ScriptFixture.h"

namespace fs = std::filesystem;
using script_test::Sandbox;

namespace {

std::string ArchivePath() { return std::string(GC_BINARY_DIR) + "/resources/py4a"; }

// A copy of the home archive cut short, as an interrupted copy would leave it.
std::string WriteTruncatedArchive(const Sandbox& box) {
  std::string folder = box.root() + "/bad_resources";
  fs::create_directories(folder);
  std::string all = Sandbox::ReadFile(ArchivePath());
  // Half of the bytes keeps the start of the archive intact, so the damage lies in where the data
  // ends.
  std::ofstream(folder + "/py4a", std::ios::binary) << all.substr(0, all.size() / 2);
  return folder;
}

// Yields the id of a process that has ended. The child leaves through _exit, which skips the exit
// handlers and stream buffers copied from the test process, and waitpid reaps it so that no zombie
// still holds the id.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

TEST(PythonStart, FirstStartInstallsIntoTheInternalFolderAndLogs) {
  Sandbox box;
  GCPython& py = GCPython::Instance();
  py.Start();
  std::string home = box.internal() + "/python";
  EXPECT_EQ(py.python_install_path, home);
  EXPECT_TRUE(fs::is_regular_file(home + "/lib/python2.7/os.py"));
  EXPECT_TRUE(fs::is_regular_file(home + "/lib/python2.7/lib-dynload/_json.x86_64-linux-gnu.so"));
  std::string log = box.LogText();
  // One search string covers four consecutive lines, so their order and adjacency are checked too.
  // The text must match the log exactly, spelling included.
  EXPECT_NE(log.find("PYTHON_HOME_TEST " + box.internal() + "\nInstall Python: " + home +
                     "\nPYTHONHOME :" + home + "\nFix python depend bug in adnroid\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(py.IsRunning());
  // The install works in a folder named after the home and the process id; once it is done, that
  // folder must be gone.
  EXPECT_FALSE(fs::exists(home + ".installing." + std::to_string(getpid())));
  py.Stop();
  EXPECT_FALSE(py.IsRunning());
}

TEST(PythonStart, UnwritableInternalFolderInstallsIntoThePersistentFolder) {
  Sandbox box;
  // The folder is never created, so installing there cannot work and the persistent folder has to
  // take over.
  engine::Application::Instance().internal_files_path = box.root() + "/no_such_folder";
  GCPython& py = GCPython::Instance();
  py.Start();
  EXPECT_EQ(py.python_install_path, box.persistent() + "/python");
  EXPECT_EQ(box.LogCount("Install Python: " + box.persistent() + "/python\n"), 1);
  EXPECT_TRUE(py.IsRunning());
  py.Stop();
}

TEST(PythonStart, InstallsOnceAndRestartsFromTheInstalledHome) {
  Sandbox box;
  // The script writes its argument to the log, which lets the test tell the call of the first run
  // from that of the second.
  box.WriteScript("probe.py", "def hello(n):\n  import gcclient\n  gcclient.GCIO.Instance.WriteLine('hello %d' % n)\n");
  GCPython& py = GCPython::Instance();
  py.Start();
  py.CallPythonModuleFunction("probe", "hello", nullptr, 1);
  py.Stop();
  // Mark the installed home: a second install would replace it.
  std::string marker = box.internal() + "/python/lib/python2.7/marker.txt";
  // The file is not part of the archive, so it survives only if the second start leaves the
  // installed home alone.
  std::ofstream(marker) << "kept";
  py.Start();
  EXPECT_TRUE(py.IsRunning());
  py.CallPythonModuleFunction("probe", "hello", nullptr, 2);
  py.Stop();
  // Two starts but one install: the install line appears once, the PYTHONHOME line once per start.
  EXPECT_EQ(box.LogCount("Install Python: "), 1);
  EXPECT_EQ(box.LogCount("PYTHONHOME :"), 2);
  EXPECT_EQ(box.LogCount("hello 1\n"), 1);
  EXPECT_EQ(box.LogCount("hello 2\n"), 1);
  EXPECT_TRUE(fs::exists(marker));
}

TEST(PythonStart, AnInterruptedInstallLeavesNoHomeAndTheNextStartInstalls) {
  Sandbox box;
  engine::Application& app = engine::Application::Instance();
  std::string good = app.resources_path;
  // Points the client at the damaged archive; the good path is kept and put back before the second
  // start.
  app.resources_path = WriteTruncatedArchive(box);
  GCPython& py = GCPython::Instance();
  EXPECT_THROW(py.Start(), GCError);  // reaches the boot sequence, which logs it
  std::string home = box.internal() + "/python";
  EXPECT_FALSE(fs::exists(home));
  EXPECT_EQ(box.LogCount("Install Python: "), 0);
  // A failed install must also remove its temporary folder, not merely refrain from creating the
  // home.
  for (const auto& e : fs::directory_iterator(box.internal()))
    EXPECT_EQ(e.path().filename().string().find("python.installing."), std::string::npos) << e.path();

  // A killed install leaves its temporary folder: the next install clears it, but not the
  // folder of an install still running in another process.
  std::string abandoned = home + ".installing." + std::to_string(DeadPid());
  // The parent process is still alive while the test runs, so its id stands for an install in
  // progress, in contrast to the dead id above.
  std::string running = home + ".installing." + std::to_string(getppid());
  fs::create_directories(abandoned + "/lib/python2.7");
  fs::create_directories(running);
  app.resources_path = good;
  py.Start();
  EXPECT_TRUE(py.IsRunning());
  EXPECT_EQ(box.LogCount("Install Python: " + home + "\n"), 1);
  EXPECT_TRUE(fs::is_regular_file(home + "/lib/python2.7/os.py"));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(running));
  py.Stop();
}

// Python callbacks are left registered with GCTime across Stop. Stop must invalidate them, drop
// held functions and leave the dispose error counters and the live wrapper count at zero, although
// the services still refer to the callbacks.
TEST(PythonStart, StopReleasesWhatServicesStillHoldAndReportsNoLeak) {
  Sandbox box;
  box.WriteScript("keep.py",
                  "import gcclient\n"
                  "calls = []\n"
                  "def setup():\n"
                  "  gcclient.GCTime.Instance.UpdateCallback = lambda: calls.append(1)\n"
                  "  gcclient.GCTime.Instance.ApplicationFocusCallback = lambda i: calls.append(i)\n"
                  "def ticks():\n"
                  "  return len(calls)\n");
  GCPython& py = GCPython::Instance();
  GCTime::Instance().Start();
  py.Start();
  py.CallPythonModuleFunction("keep", "setup", nullptr, GCPython::NO_INT_ARG);
  // Two frames call UpdateCallback twice, so the list in the script has two entries and ticks
  // returns 2 below.
  script_test::Frame(2);
  int index = py.HoldPythonModuleFunction("keep", "ticks");
  ASSERT_TRUE(py.CallHoldPythonFunction(index));
  EXPECT_EQ(py.GetPythonReturnInt(), 2);
  // Asserted before Stop as well, so that the false result afterwards shows a release and not a
  // handle that never counted as Python's.
  EXPECT_TRUE(py.IsPythonHandle(GCTime::Instance().UpdateCallback()));
  py.Stop();
  EXPECT_FALSE(py.IsRunning());
  EXPECT_TRUE(py.python_hold_functions.empty());
  EXPECT_FALSE(py.IsPythonHandle(GCTime::Instance().UpdateCallback()));
  // The services still hold the (released) callbacks: invoking them reaches nothing.
  script_test::Frame(1);
  GCTime::Instance().OnApplicationFocus(true);
  // GCTime is a singleton that outlives this test, so the dead callbacks are cleared from it.
  GCTime::Instance().SetUpdateCallback({});
  GCTime::Instance().SetApplicationFocusCallback({});
  GCIO& io = GCIO::Instance();
  EXPECT_EQ(io.python_delegate_dispose_error_cnt, 0);
  EXPECT_EQ(io.python_object_dispose_error_cnt, 0);
  EXPECT_EQ(io.python_exception_dispose_error_cnt, 0);
  EXPECT_EQ(io.python_gil_dispose_error_cnt, 0);
  EXPECT_EQ(bridge::LiveWrapperCount(), 0u);
  // Calls after the stop do nothing.
  py.CallPythonModuleFunction("keep", "setup", nullptr, GCPython::NO_INT_ARG);
  // With the interpreter stopped, holding a function yields -1 instead of an index, and calling
  // index 0 returns false.
  EXPECT_EQ(py.HoldPythonModuleFunction("keep", "ticks"), -1);
  EXPECT_FALSE(py.CallHoldPythonFunction(0));
}

TEST(PythonStart, CheckMainThreadOnAnotherThreadLogsTwoLines) {
  Sandbox box;
  GCPython& py = GCPython::Instance();
  py.Start();
  EXPECT_TRUE(py.CheckMainThread());
  // Starts as true so that the check below passes only if the thread stored false. The join orders
  // that write before the read.
  bool result = true;
  std::thread([&] { result = py.CheckMainThread(); }).join();
  EXPECT_FALSE(result);
  std::string log = box.LogText();
  size_t at = log.find("Python Thread Error\n");
  ASSERT_NE(at, std::string::npos);
  // "Python Thread Error" and its newline are 20 characters, so this looks at the start of the
  // following line, which must begin with "  at ".
  EXPECT_EQ(log.compare(at + 20, 5, "  at "), 0) << log.substr(at);
  py.Stop();
}
