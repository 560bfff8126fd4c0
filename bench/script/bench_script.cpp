// Script host costs, each side by side with its reference measured in the same run:
//   held call       CallHoldPythonFunction of an empty function  vs  raw C API call, lock per call
//   frame callback  a per-frame callback dispatched to a script   vs  the same raw call
//   call by name    CallPythonModuleFunction                      vs  raw import + getattr + call
//   script side     GCTime.Instance.UpdateCnt + a bound op(1,2,3)  vs  the same in pure Python
//   batched native  CallAll over queued op(1,2,3) calls            vs  op(1,2,3) through the bridge
//   batched script  op(1,2,3) queued from a script and run, end to end  vs  the same
//   second start    gcclient process to the interpreter ready      vs  python2.7 -S -c pre-imports
// Prints nanoseconds (microseconds for the starts) per call and the ratio, and a "result:"
// line per ratio for the benchmark runner's table (goals: bench/README.md).
//
// The batched op is the bench's own: a sum into a counter, placed in a free slot of the batch
// table, so that neither side logs and both run the same native work. A script queues a
// call as four words in a list and flushes 1000 calls with one pack_into and one CallAll (the
// cheapest way found; a pack_into per call costs about twice as much).
//
// Second start is measured as whole processes on both sides, from spawn to the moment script
// code runs after the pre-imports (a wall-clock stamp the process writes), on a data folder
// that a first run has installed: that is what a player waits for, and a process is what the
// reference is. The client's figure includes its boot steps before the interpreter (log,
// build configuration, clock) as well as the interpreter's start.
#include <Python.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchTiming.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/script/GCBatchCall.h"
#include "client/script/GCPython.h"
#include "client/script/ScriptBind.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"

namespace fs = std::filesystem;
namespace py = pybind11;

namespace {

class BenchProbe {
 public:
  static BenchProbe& Instance() {
    static BenchProbe* p = new BenchProbe();
    return *p;
  }
  int32_t Add3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
  void Sum3(int32_t a, int32_t b, int32_t c) { total += a + b + c; }
  int64_t total = 0;
};

// The batch table's slot for Sum3: its three arguments follow the call word.
constexpr int32_t kSum3Slot = GCBatchCall::FUNCTION_CNT - 1;
void Sum3Call() {
  GCBatchCall& b = GCBatchCall::Instance();
  int32_t a = b.ReadNextInt32();
  int32_t c1 = b.ReadNextInt32();
  int32_t c2 = b.ReadNextInt32();
  BenchProbe::Instance().Sum3(a, c1, c2);
}

void InitBenchModule() {
  static py::module_::module_def def;
  auto m = py::module_::create_extension_module("gcbench", nullptr, &def);
  script::Class<BenchProbe>(m, "BenchProbe")
      .Instance()
      .Method("Add3", &BenchProbe::Add3)
      .Method("Sum3", &BenchProbe::Sum3)
      .Field("total", &BenchProbe::total);
  m.attr("SUM3_SLOT") = kSum3Slot;
}

constexpr int kRounds = 7;

// One round of calls, in nanoseconds per call.
double TimeRound(int calls, const std::function<void()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) body();
  return bench::Nanos(t0, std::chrono::steady_clock::now()) / calls;
}

// Best of several rounds, in nanoseconds per call.
double Measure(int calls, const std::function<void()>& body) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) best = std::min(best, TimeRound(calls, body));
  return best;
}

// The same for two sides, in many short rounds taken in turns: this machine's speed changes
// from moment to moment (the same loop runs up to 1.7 times slower at times), and two sides
// timed one after the other, or in long rounds, land in different moments.
constexpr int kPairRounds = 8 * kRounds;
struct Pair {
  double ours, reference;  // best rounds, ns per call
  double ratio;            // median of the ratios of rounds taken together
};
Pair MeasurePair(int rounds, int calls, const std::function<void()>& ours,
                 const std::function<void()>& reference) {
  Pair p{1e30, 1e30, 0};
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double a = TimeRound(calls, ours), b = TimeRound(calls, reference);
    p.ours = std::min(p.ours, a);
    p.reference = std::min(p.reference, b);
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  p.ratio = ratios[ratios.size() / 2];
  return p;
}

void Row(const char* name, const char* key, double ours, double reference, double ratio) {
  std::printf("%-16s %10.1f ns %14.1f ns %8.2fx\n", name, ours, reference, ratio);
  std::printf("result: %s %.3f\n", key, ratio);
}
void Row(const char* name, const char* key, double ours, double reference) {
  Row(name, key, ours, reference, ours / reference);
}
// A paired row: the best rounds shown, the ratio of rounds taken together.
void Row(const char* name, const char* key, const Pair& p) { Row(name, key, p.ours, p.reference, p.ratio); }

const char* kModule = R"PY(
def empty():
    pass

class PyTime(object):
    update_cnt = 0
    @property
    def UpdateCnt(self):
        return self.update_cnt

class PyProbe(object):
    def Add3(self, a, b, c):
        return a + b + c

PyTime.Instance = PyTime()
PyProbe.Instance = PyProbe()

def script_side(n):
    import gcclient, gcbench
    for _ in xrange(n):
        gcclient.GCTime.Instance.UpdateCnt
        gcbench.BenchProbe.Instance.Add3(1, 2, 3)

def batched(n, batch):
    import struct, gcclient, gcbench
    B = gcclient.GCBatchCall.Instance
    buf = bytearray(16 * batch)
    B.BindInt32Buffer(buf)
    write = struct.Struct("<%di" % (4 * batch)).pack_into
    call = -gcbench.SUM3_SLOT
    done = 0
    while done < n:
        words = []
        queue = words.extend
        for _ in xrange(batch):
            queue((call, 1, 2, 3))
        write(buf, 0, *words)
        B.SetWriteCnt(4 * batch)
        B.CallAll()
        done += batch
    B.SetWriteCnt(0)
    B.BindInt32Buffer(bytearray())

def bridged(n, batch):
    import gcbench
    sum3 = gcbench.BenchProbe.Instance.Sum3
    for _ in xrange(n):
        sum3(1, 2, 3)

def pure_python(n):
    import benchmod
    for _ in xrange(n):
        benchmod.PyTime.Instance.UpdateCnt
        benchmod.PyProbe.Instance.Add3(1, 2, 3)
)PY";

// Must match the pre-imports GCPython::Start runs.
const char* kPreImport =
    "import cPickle;import cStringIO;import binascii;import strop;import math;import time;"
    "import datetime;import itertools;import operator;import _socket;import _collections;"
    "import _bisect;import _json;import _struct;import _random;import _heapq;import _functools;";

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Runs argv with stdout and stderr discarded; false unless it exited with 0.
bool RunQuiet(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Spawn to ready, in microseconds: the process writes its wall-clock stamp into stamp_file
// once ready. Best and median of the runs; 0 when a run failed.
struct Starts {
  double best = 0, median = 0, whole_best = 0;
};
struct StartRuns {
  std::vector<double> ready, whole;
  bool Run(const std::vector<std::string>& argv, const std::string& stamp_file) {
    std::remove(stamp_file.c_str());
    double t0 = WallSeconds();
    bool ok = RunQuiet(argv);
    double t1 = WallSeconds();
    std::ifstream in(stamp_file);
    double stamp = 0;
    if (!ok || !(in >> stamp)) return false;
    ready.push_back((stamp - t0) * 1e6);
    whole.push_back((t1 - t0) * 1e6);
    return true;
  }
  Starts Figures() {
    std::sort(ready.begin(), ready.end());
    std::sort(whole.begin(), whole.end());
    return {ready.front(), ready[ready.size() / 2], whole.front()};
  }
};

void SecondStart(const std::string& root) {
  const std::string data = root + "/client";
  const std::string stamp = root + "/ready_stamp";
  const std::string ready_script = root + "/ready.py";
  std::ofstream(ready_script) << "import time\nopen(" << std::quoted(stamp)
                              << ", 'w').write(repr(time.time()))\n";
  std::vector<std::string> client = {std::string(GC_BINARY_DIR) + "/bin/gcclient", "--data", data,
                                     "--frames", "1", "--virtual-clock", "--script", ready_script};
  // The first run installs the Python home into the data folder; every later one is a second
  // start.
  if (!RunQuiet(client)) {
    std::fprintf(stderr, "second start: the first gcclient run failed\n");
    return;
  }
  std::vector<std::string> reference = {
      "/usr/bin/python2.7", "-S", "-c",
      std::string(kPreImport) + "open(" + "'" + stamp + "', 'w').write(repr(time.time()))"};
  const int runs = 40;
  // Taken in turns, so that both see the same moments of a machine whose speed drifts.
  StartRuns our_runs, their_runs;
  for (int i = 0; i < runs; ++i) {
    if (!our_runs.Run(client, stamp) || !their_runs.Run(reference, stamp)) {
      std::fprintf(stderr, "second start: a run failed\n");
      return;
    }
  }
  Starts ours = our_runs.Figures(), theirs = their_runs.Figures();
  // The loader's share: the same program doing nothing but print its usage.
  std::vector<double> usage;
  for (int i = 0; i < runs; ++i) {
    double t0 = WallSeconds();
    RunQuiet({client[0], "--help"});
    usage.push_back((WallSeconds() - t0) * 1e6);
  }
  std::sort(usage.begin(), usage.end());
  double ratio = ours.best / theirs.best;
  std::printf("%-16s %10.0f us %14.0f us %8.2fx   (medians %.0f / %.0f us,"
              " whole process %.0f / %.0f us)\n",
              "second start", ours.best, theirs.best, ratio, ours.median, theirs.median,
              ours.whole_best, theirs.whole_best);
  std::printf("result: second_start_interpreter %.3f\n", ratio);
  std::printf("%-16s %10.0f us   (gcclient --help: process start and exit, no boot)\n",
              "  loader share", usage.front());
}

}  // namespace

int main() {
  std::string root = (fs::temp_directory_path() / "gc_bench_XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  auto& app = engine::Application::Instance();
  app.persistent_data_path = root;
  app.internal_files_path = root;
  app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
  GCIO::Instance().StartFileLog();
  fs::create_directories(root + "/pycode");
  std::ofstream(root + "/pycode/benchmod.py") << kModule;
  bridge::AddBuiltinModule("gcbench", &InitBenchModule);
  GCPython& python = GCPython::Instance();
  // Not for the second start, whose client runs threads beside its main one.
  auto stay = std::make_unique<bench::StayOnThisProcessor>();
  python.Start();
  if (!python.IsRunning()) {
    std::fprintf(stderr, "the interpreter did not start; see %s\n", GCIO::Instance().LogFilePath().c_str());
    return 1;
  }

  int held = python.HoldPythonModuleFunction("benchmod", "empty");
  PyObject* empty = python.python_hold_functions[held].get();
  auto raw_call = [empty] {
    PyGILState_STATE s = PyGILState_Ensure();
    PyObject* r = PyObject_CallObject(empty, nullptr);
    Py_XDECREF(r);
    PyGILState_Release(s);
  };
  const int n = 200000;
  std::printf("%-16s %13s %17s %9s\n", "", "client", "reference", "ratio");
  Row("held call", "held_call",
      MeasurePair(kPairRounds, n / 8, [&] { python.CallHoldPythonFunction(held); }, raw_call));

  {
    bridge::ScopedLock lock;
    GCTime::Instance().update_driven =
        script::DelegateFromCallable<GCDelegate::EmptyDelegate>(empty);
  }
  const GCDelegate::EmptyDelegate& frame = GCTime::Instance().update_driven;
  Row("frame callback", "frame_callback", MeasurePair(kPairRounds, n / 8, [&] { frame(); }, raw_call));
  python.TryDisposePythonHandle(GCTime::Instance().update_driven);

  Pair by_name = MeasurePair(kPairRounds, n / 32, [&] {
    python.CallPythonModuleFunction("benchmod", "empty", nullptr, GCPython::NO_INT_ARG);
  }, [] {
    PyGILState_STATE s = PyGILState_Ensure();
    PyObject* args = PyTuple_New(0);
    PyObject* mod = PyImport_ImportModule("benchmod");
    PyObject* fn = mod ? PyObject_GetAttrString(mod, "empty") : nullptr;
    PyObject* r = fn ? PyObject_CallObject(fn, args) : nullptr;
    Py_XDECREF(r);
    Py_XDECREF(fn);
    Py_XDECREF(mod);
    Py_XDECREF(args);
    PyGILState_Release(s);
  });
  Row("call by name", "call_by_name", by_name);

  const int loops = 100000;
  Pair script_side{};
  {
    bridge::ScopedLock lock;
    PyObject* mod = PyImport_ImportModule("benchmod");
    PyObject* ours = PyObject_GetAttrString(mod, "script_side");
    PyObject* theirs = PyObject_GetAttrString(mod, "pure_python");
    auto run = [](PyObject* f, int count) {
      PyObject* r = PyObject_CallFunction(f, const_cast<char*>("i"), count);
      if (!r) PyErr_Print();
      Py_XDECREF(r);
    };
    script_side = MeasurePair(kRounds, 1, [&] { run(ours, loops); }, [&] { run(theirs, loops); });
    script_side.ours /= loops;
    script_side.reference /= loops;
    Py_DECREF(ours);
    Py_DECREF(theirs);
    Py_DECREF(mod);
  }
  Row("script side", "script_side", script_side);

  GCBatchCall::Instance().SetFunction(
      kSum3Slot, GCDelegate::EmptyDelegate::Of(reinterpret_cast<const void*>(&Sum3Call), &Sum3Call));
  const int batch = 1000, queued = 200000;
  double batched = 0, bridged = 0, native = 0;
  int64_t batched_total = 0, bridged_total = 0, native_total = 0;
  {
    bridge::ScopedLock lock;
    PyObject* mod = PyImport_ImportModule("benchmod");
    PyObject* ours = PyObject_GetAttrString(mod, "batched");
    PyObject* theirs = PyObject_GetAttrString(mod, "bridged");
    auto run = [](PyObject* f, int count) {
      PyObject* r = PyObject_CallFunction(f, const_cast<char*>("ii"), count, batch);
      if (!r) PyErr_Print();
      Py_XDECREF(r);
    };
    BenchProbe& probe = BenchProbe::Instance();
    probe.total = 0;
    batched = Measure(1, [&] { run(ours, queued); }) / queued;
    batched_total = probe.total;
    probe.total = 0;
    bridged = Measure(1, [&] { run(theirs, queued); }) / queued;
    bridged_total = probe.total;
    // The native side alone: the same calls, queued once, walked by CallAll.
    std::vector<int32_t> words;
    for (int i = 0; i < batch; ++i) words.insert(words.end(), {-kSum3Slot, 1, 2, 3});
    GCBatchCall& channel = GCBatchCall::Instance();
    channel.BindInt32Buffer(words.data(), static_cast<int32_t>(words.size() * 4));
    probe.total = 0;
    native = Measure(1, [&] {
      for (int done = 0; done < queued; done += batch) {
        channel.SetWriteCnt(4 * batch);
        channel.CallAll();
      }
    }) / queued;
    native_total = probe.total;
    channel.SetWriteCnt(0);
    channel.BindInt32Buffer(nullptr, 0);
    Py_DECREF(ours);
    Py_DECREF(theirs);
    Py_DECREF(mod);
  }
  // Both sides did the same work (a round of 6 per call each), or the figures mean nothing.
  const int64_t expected = int64_t{kRounds} * queued * 6;
  if (batched_total != expected || bridged_total != expected || native_total != expected) {
    std::fprintf(stderr, "batched call: sums %lld, %lld and %lld, expected %lld\n",
                 static_cast<long long>(batched_total), static_cast<long long>(bridged_total),
                 static_cast<long long>(native_total), static_cast<long long>(expected));
    return 1;
  }
  Row("batched native", "batched_native", native, bridged);
  Row("batched script", "batched_script", batched, bridged);

  python.Stop();
  GCIO::Instance().Stop();
  stay.reset();

  SecondStart(root);

  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
