// The host program run as a user runs it: real folders, the real binary, its exit status,
// its log file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/tween/Ease.h"
#include "tests/video/support/MediaFiles.h"
#include "tests/support/TempFolder.h"

namespace {

// The log's first line names this machine's pointer size.
const std::string kFirstLine = "void* :" + std::to_string(sizeof(void*));

const std::string kClient = std::string(GC_BINARY_DIR) + "/bin/gcclient";

// A status of -1 means the run did not end by an ordinary exit.
struct ProgramRun {
  int status = -1;
  std::string err;
};

// True for folders as well as files; every failure of stat counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Gives each test a folder of its own. The package folder is made here but the data folder is not:
// the client has to create it, and the test of refused options relies on its absence.
class GcclientProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    data_ = root_ + "/data";
    package_ = root_ + "/package";
    ::mkdir(package_.c_str(), 0755);
  }
  // Runs the client through the shell and waits for its end. Arguments are put in single quotes,
  // so spaces are fine but an argument must not contain a single quote itself. Only standard error
  // is captured, in a file that the next run overwrites.
  ProgramRun Start(const std::vector<std::string>& args) {
    // In leak-checking builds the program runs with its own suppressions only (not the
    // broad ones the test runner hands every test), so a leak of the client's shows here.
    std::string cmd = "env -u LSAN_OPTIONS " + kClient;
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>" + root_ + "/stderr.txt";
    ProgramRun r;
    int rc = std::system(cmd.c_str());
    // The value from system is a wait status, and an exit code can be taken from it only when the
    // command exited.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.err = ReadWholeFile(root_ + "/stderr.txt");
    return r;
  }
  // The extra options come after the defaults, and a repeated one replaces the earlier value: a
  // test that passes "--frames 240" really gets 240 frames, not 120.
  ProgramRun Client(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data", data_, "--package", package_, "--frames", "120",
                                     "--virtual-clock"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(args);
  }

  TempFolder folder_;
  std::string root_, data_, package_;
};

TEST_F(GcclientProgram, FirstStartMakesTheLogAndTheMarkerThenStartsTheGame) {
  ProgramRun r = Client();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_EQ(log.substr(0, log.find('\n')), kFirstLine);
  ASSERT_TRUE(Exists(data_ + "/play_cg.json"));
  // The marker is an empty file; its existence alone tells later starts to skip the film.
  EXPECT_EQ(ReadWholeFile(data_ + "/play_cg.json"), "");
  // No start.mp4 in the package: an optional file left out, one plain line, and the game
  // starts at once. Nothing in a normal start is a failure.
  EXPECT_NE(r.err.find("the game started at frame"), std::string::npos) << r.err;
  EXPECT_NE(log.find("\n[GCVideo] nothing to play: no such file: " + package_ + "/start.mp4\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("GE_EXC"), std::string::npos) << log;
  EXPECT_EQ(log.find("\n  at "), std::string::npos) << "no call stack in a normal start\n" << log;
  // The log goes to standard error only when asked.
  EXPECT_EQ(r.err.find(kFirstLine), std::string::npos) << r.err;
}

TEST_F(GcclientProgram, EchoWritesEveryLogLineToStandardErrorToo) {
  ProgramRun r = Client({"--echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  ASSERT_FALSE(log.empty());
  // Position 0 asks for the whole log as one unbroken block at the start of standard error, so the
  // program's own messages may only follow it.
  EXPECT_EQ(r.err.find(log), 0u) << "stderr:\n" << r.err << "\nlog:\n" << log;
}

TEST_F(GcclientProgram, FirstStartPlaysTheFilmBeforeTheGameStarts) {
  // Two seconds: 4 frames at 2 frames per second; the program loads the media library itself.
  ASSERT_EQ(videotest::WriteRawVideo(package_ + "/start.mp4", 4, 2), "");
  // The default 120 frames would end with the film: 4 frames at 2 per second last 2 s, which is
  // 120 client frames at 60 per second. The range up to 125 leaves a few frames for opening and
  // closing the video.
  ProgramRun r = Client({"--frames", "200"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.err.find("the game started at frame ");
  ASSERT_NE(at, std::string::npos) << r.err;
  // atoi stops at the first character that is no digit, so the rest of the message does not
  // matter.
  int frame = std::atoi(r.err.c_str() + at + std::strlen("the game started at frame "));
  EXPECT_GE(frame, 120) << r.err;
  EXPECT_LE(frame, 125) << r.err;
  EXPECT_EQ(ReadWholeFile(data_ + "/gc_output.txt").find("GE_EXC"), std::string::npos);
}

// The data folder is new, so the film is due, and the file exists, so this takes the path of a
// video that fails to open rather than of one left out.
TEST_F(GcclientProgram, UnplayableOpeningVideoStillStartsTheGame) {
  std::ofstream(package_ + "/start.mp4") << "this is not a video";
  ProgramRun r = Client();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the game started at frame"), std::string::npos) << r.err;
}

// Both runs share data_, and the first leaves the marker there. The semicolon in the expected text
// keeps frame 1 from matching frame 10 or later.
TEST_F(GcclientProgram, SecondStartPlaysNoVideoAndStartsAtOnce) {
  ASSERT_EQ(Client().status, 0);
  ProgramRun second = Client();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("the game started at frame 1;"), std::string::npos) << second.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_EQ(log.find("GE_EXC"), std::string::npos) << "no video, so nothing to fail:\n" << log;
}

// Start is used without the defaults, so each case is exactly what is listed. The last two name a
// usable data folder beside a missing path, which lets the final check show that all options are
// examined before the folder is made.
TEST_F(GcclientProgram, BadOptionsAndFoldersExitTwoWithOneLine) {
  std::ofstream(root_ + "/file") << "x";
  const std::vector<std::vector<std::string>> bad = {
      {"--frames", "-3"},
      {"--no-such-option"},
      {"--data", root_ + "/file"},
      {"--data", root_ + "/a/b/c"},
      {"--data", data_, "--resources", root_ + "/missing"},
      {"--data", data_, "--input", root_ + "/missing.txt"},
  };
  for (const auto& args : bad) {
    ProgramRun r = Start(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err.rfind("gcclient: ", 0), 0u) << r.err;
    // One newline in all, so the message is a single finished line with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(Exists(data_)) << "a refused run creates nothing";
}

// Help goes to standard output, which Start does not capture, so the command is built here.
TEST_F(GcclientProgram, HelpDescribesEveryOption) {
  std::string cmd = kClient + " --help > " + root_ + "/help.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string help = ReadWholeFile(root_ + "/help.txt");
  for (const char* opt : {"--data", "--internal", "--external", "--resources", "--package",
                          "--frames", "--seconds", "--fps", "--virtual-clock", "--screen",
                          "--locale", "--input", "--script"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

// The client runs on the real clock with no frame limit, so only the signal can end it. It is
// started by fork and exec, not through a shell, so that pid is the client's own and the signal
// reaches it directly.
TEST_F(GcclientProgram, StopsCleanlyOnSigterm) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Redirected before exec, since the new program inherits the open descriptor. If exec fails,
    // the child leaves with 127 and the exit status check reports it.
    std::freopen((root_ + "/stderr.txt").c_str(), "w", stderr);
    ::execl(kClient.c_str(), kClient.c_str(), "--data", data_.c_str(), "--package",
            package_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait for the client to be running (its log exists), then ask it to stop.
  for (int i = 0; i < 200 && !Exists(data_ + "/gc_output.txt"); ++i) ::usleep(20000);
  ::usleep(100000);
  ::kill(pid, SIGTERM);
  int rc = 0;
  // Waiting for the end also guarantees that stderr.txt is complete before it is read.
  ASSERT_EQ(::waitpid(pid, &rc, 0), pid);
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  EXPECT_NE(ReadWholeFile(root_ + "/stderr.txt").find("gcclient: stopped after"), std::string::npos);
}

TEST_F(GcclientProgram, ScriptRunsInTheLiveClientAndItsFailureIsLogged) {
  std::ofstream(root_ + "/main.py") <<
      "import sys, gcclient\n"
      "t = gcclient.GCTime.Instance\n"
      "gcclient.GCIO.Instance.WriteLine('version ' + sys.version.split()[0])\n"
      "gcclient.GCIO.Instance.WriteLine('up %d' % t.ClientUpSecond)\n"
      "seen = []\n"
      "def tick():\n"
      "    seen.append(t.UpdateCnt)\n"
      "    if t.UpdateCnt == 230:\n"
      "        gcclient.GCIO.Instance.WriteLine('ticks %d lost %d' % (len(seen), t.LostFocusSecond))\n"
      "t.UpdateCallback = tick\n"
      "raise ValueError('script broke after subscribing')\n";
  // Focus is lost in client second 1 and comes back in second 3: the first samples of seconds
  // 2 and 3 count one each.
  std::ofstream(root_ + "/input.txt") << "f70 focus off\nf200 focus on\n";
  // The run must go past frame 230, where the callback writes its line.
  ProgramRun r = Client({"--frames", "240", "--script", root_ + "/main.py", "--input",
                         root_ + "/input.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_NE(log.find("version 2.7.18\n"), std::string::npos) << log;
  EXPECT_NE(log.find("up 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Traceback (most recent call last):\n  File \"" + root_ +
                     "/main.py\", line 11"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ValueError: script broke after subscribing"), std::string::npos);
  // The script ran at the end of the frame the game started in (frame 2 on a first start);
  // from frame 3 on, the callback ran every frame.
  EXPECT_NE(log.find("ticks 228 lost 2\n"), std::string::npos) << log;
}

TEST_F(GcclientProgram, ScriptAnimatesThroughTheSharedInstanceFrameByFrame) {
  // on-update stores alpha for each frame and done prints the whole list in one line, so a single
  // search checks every value and their number.
  std::ofstream(root_ + "/main.py") <<
      "import gcclient\n"
      "io = gcclient.GCIO.Instance\n"
      "free = gcclient.GCHelp.Instance.GetFreeAnimation()\n"
      "class Box(object):\n"
      "    alpha = 0.0\n"
      "box = Box()\n"
      "seen = []\n"
      "def done():\n"
      "    io.WriteLine('done %s' % ' '.join('%.4f' % v for v in seen))\n"
      "i = free.AddAnimation(box, 'alpha', 0.0, 1.0, 0.1, done)\n"
      "free.SetEase(i, 27)\n"
      "free.SetTypeLoops(i, 2, 1)\n"
      "free.SetOnUpdate(i, lambda: seen.append(box.alpha))\n"
      "io.WriteLine('id %d' % i)\n";
  // At 50 frames per second a play of 0.1 s takes 5 frames, and two plays take 10, well inside the
  // 30 frames allowed.
  ProgramRun r = Client({"--frames", "30", "--fps", "50", "--virtual-clock", "--script",
                         root_ + "/main.py"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_NE(log.find("id 1\n"), std::string::npos) << log;
  // Out-back there and back over 0.1 s a play, at 0.02 s frames.
  std::string expected = "done";
  for (int f = 1; f <= 10; ++f) {
    // The position rises and then falls: frame 1 gives 1/5 = 0.2, frame 5 gives 1, frame 7 gives
    // (10 - 7)/5 = 0.6 and frame 10 gives 0.
    double p = f <= 5 ? f / 5.0 : (10 - f) / 5.0;
    char v[16];
    std::snprintf(v, sizeof v, " %.4f", tween::Evaluate(tween::Ease::OutBack, static_cast<float>(p)));
    expected += v;
  }
  // The newline matters: without it, extra values after the tenth would go unnoticed.
  EXPECT_NE(log.find(expected + "\n"), std::string::npos) << expected << "\n" << log;
}

// The same instruction with a wrong last word must be refused with status 2, and the message must
// name the line, here the file's only one.
TEST_F(GcclientProgram, ReadsTheInputScriptAndRefusesABadOne) {
  std::ofstream(root_ + "/input.txt") << "f10 focus off\nf100 focus on\n";
  ProgramRun r = Client({"--input", root_ + "/input.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ofstream(root_ + "/bad.txt") << "f10 focus sideways\n";
  ProgramRun bad = Client({"--input", root_ + "/bad.txt"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("line 1"), std::string::npos) << bad.err;
}

TEST_F(GcclientProgram, TouchesOnTheBootPanelAndTheBackKeyReachTheClient) {
  // Ten taps on the boot panel's hidden debug button (its top-left corner), then the back key.
  std::ofstream input(root_ + "/input.txt");
  // Down and up fall in separate frames so that each pair is a full tap: the first is down at 20
  // and up at 21, the last down at 47 and up at 48.
  for (int k = 0; k < 10; ++k)
    input << "f" << 20 + 3 * k << " touch down 0 45 705\nf" << 21 + 3 * k << " touch up 0 45 705\n";
  // The key comes after the last tap, so the callback sees the text the taps have left.
  input << "f60 key back\n";
  // Closing flushes the stream; the client is another process and would otherwise find a file cut
  // short.
  input.close();
  // The doubled backslash passes \n on for Python to read. A single one would put a real line
  // break inside the Python string and break the script.
  std::ofstream(root_ + "/main.py") <<
      "import gcclient\n"
      "def back():\n"
      "    text = gcclient.GCHiddenRule.Instance.LanguageComponent.GetChild('debug_text').text\n"
      "    gcclient.GCIO.Instance.WriteLine('back; debug text line 2: ' + text.split('\\n')[1])\n"
      "gcclient.GCHelp.Instance.android_click_back_call = back\n";
  ProgramRun r = Client({"--frames", "80", "--input", root_ + "/input.txt", "--script",
                         root_ + "/main.py"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_TRUE(Exists(data_ + "/developer")) << log;
  EXPECT_NE(log.find("back; debug text line 2: CSharp Version: 36\n"), std::string::npos) << log;
}

// --- Pictures: snapshots, the scene dump, the window ---

const std::string kRenderScene = std::string(GC_SOURCE_DIR) + "/host/samples/render_scene.py";

// A PNG that is not one plain colour: something was drawn.
bool IsDrawnPng(const std::string& path) {
  // The picture is not decoded. Size stands in for content, because a plain colour compresses to
  // very little, and bytes 1 to 3 of a PNG file spell its name. The size test must come first, as
  // compare throws when the string is shorter than its start position.
  std::string png = ReadWholeFile(path);
  return png.size() > 1000 && png.compare(1, 3, "PNG") == 0;
}

TEST_F(GcclientProgram, SnapshotsAtChosenFramesAndOnAScriptsRequest) {
  std::string shots = root_ + "/shots";
  // Within 12 frames the list gives 5 and 9 and the interval gives 10; the fourth picture is the
  // one the script asks for itself.
  ProgramRun r = Client({"--frames", "12", "--script", kRenderScene, "--snapshot", shots,
                         "--snapshot-at", "5,9", "--snapshot-every", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"frame_000005.png", "frame_000009.png", "frame_000010.png", "render_scene.png"})
    EXPECT_TRUE(IsDrawnPng(shots + "/" + name)) << name;
  EXPECT_FALSE(Exists(shots + "/frame_000012.png")) << "the last frame only when no frames are chosen";
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_NE(log.find("GE_EXC [Texture] cannot load \"no_such_texture.png\": no such file"), std::string::npos)
      << log;

  // Without a snapshot folder a script's request lands in the data folder.
  ProgramRun plain = Client({"--frames", "4", "--script", kRenderScene});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(IsDrawnPng(data_ + "/snapshots/render_scene.png"));
}

TEST_F(GcclientProgram, SceneDumpOfAScriptedSceneMatchesItsExpectedJson) {
  std::string dump = root_ + "/scene.json";
  ProgramRun r = Client({"--frames", "6", "--script", kRenderScene, "--dump-scene", dump});
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json expected = nlohmann::json::parse(
      ReadWholeFile(std::string(GC_SOURCE_DIR) + "/tests/host/render_scene.expected.json"));
  nlohmann::json actual = nlohmann::json::parse(ReadWholeFile(dump));
  // Only objects named in the expected file are compared, so what the client adds to the scene on
  // its own does not matter. The kept objects must still agree in number, order and every field,
  // since whole arrays are compared.
  std::set<std::string> names;
  for (const auto& o : expected["objects"]) names.insert(o["name"]);
  nlohmann::json mine = nlohmann::json::array();
  for (const auto& o : actual["objects"])
    if (names.count(o["name"])) mine.push_back(o);
  EXPECT_EQ(expected["objects"], mine) << mine.dump(1);
  // The index checks the layer's place in the order as well as its name.
  EXPECT_EQ("world_text_1", actual["sorting_layers"][4]["name"]);
}

TEST_F(GcclientProgram, WindowUnderTheOffscreenDriverDrawsTakesInputAndCloses) {
  std::ofstream(root_ + "/input.txt") << "f5 focus off\nf8 focus on\nf10 key escape\n";
  // execfile builds the sample scene in this script's own namespace, and += adds the focus handler
  // beside those already there.
  std::ofstream(root_ + "/scene.py") <<
      "import gcclient\n"
      "execfile('" + kRenderScene + "')\n"
      "def on_focus(focused):\n"
      "    gcclient.GCIO.Instance.WriteLine('focus %s at %d' % (focused, gcclient.GCTime.Instance.UpdateCnt))\n"
      "gcclient.GCTime.Instance.ApplicationFocusCallback += on_focus\n";
  // The client inherits this process's environment through the shell. The variables are removed
  // right after the run so that later tests in the same process do not get them.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ProgramRun r = Client({"--frames", "20", "--window", "--script", root_ + "/scene.py", "--input",
                         root_ + "/input.txt", "--snapshot", root_ + "/shots"});
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("gcclient: window open (video driver offscreen)"), std::string::npos) << r.err;
  // No --audio was given: --window opens the sound device as well.
  EXPECT_NE(r.err.find("on the dummy driver"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("gcclient: window closed after 20 frames shown"), std::string::npos) << r.err;
  // The input lines reached the client: focus went away and came back.
  std::string log = ReadWholeFile(data_ + "/gc_output.txt");
  EXPECT_NE(log.find("focus 0 at 5"), std::string::npos) << log;
  EXPECT_NE(log.find("focus 1 at 8"), std::string::npos) << log;
  // With a snapshot folder but no chosen frames, the last frame is the one written, here 20.
  EXPECT_TRUE(IsDrawnPng(root_ + "/shots/frame_000020.png"));

  // A window that cannot open is refused like a bad option, with status 2, instead of running on
  // without one.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  ProgramRun bad = Client({"--frames", "5", "--window"});
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("gcclient: --window: SDL cannot start its video"), std::string::npos) << bad.err;
}

TEST_F(GcclientProgram, AudioAlonePlaysTheMixOnTheSoundDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ProgramRun r = Client({"--frames", "30", "--audio"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("gcclient: sound: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" frames played on the dummy driver"), std::string::npos) << r.err;
  // The number of frames played is left open; it only must not be zero, which would mean that the
  // mix never reached the device.
  EXPECT_EQ(r.err.find("gcclient: sound: 0 frames"), std::string::npos) << r.err;

  // An explicit request for sound must fail when no device opens, not go on in silence.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ProgramRun bad = Client({"--frames", "5", "--audio"});
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("gcclient: --audio: SDL cannot start its audio"), std::string::npos) << bad.err;
}

}  // namespace
