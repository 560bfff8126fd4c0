// Game-connection delivery throughput: 100,000 small frames from a loopback server, handed
// through GCNet (frame tick, delivery pass, copy into the bound read buffer, message
// callback) against a plain reader that polls the same socket with the same pattern (one
// non-blocking receive for a head, one for the rest) and calls a native callback.
// GCNet runs twice: with a native message callback, and the way the game scripts use it,
// with a Python function of the embedded interpreter as the callback, set and bound from a
// script (bytearray buffers through the gcclient module). The same Python function is also
// called from a native callback straight through the C API, the floor for the client's own
// script dispatch. Prints frames per second of each and the ratios against the plain reader.
// A first argument sets the frame count (a shorter run under a profiler).
#include <Python.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/net/FrameFormat.h"
#include "client/net/GCNet.h"
#include "client/script/GCPython.h"
#include "platform/bridge/Bridge.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"

namespace fs = std::filesystem;

namespace {

// The frame count; a first argument changes it (a smaller run under a profiler).
int frame_count = 100000;
constexpr int kBody = 12;
constexpr int kRuns = 9;

using Clock = std::chrono::steady_clock;

// A server that accepts one connection and writes the whole stream of frames to it.
class FrameServer {
 public:
  FrameServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 4);
    for (int i = 0; i < frame_count; ++i) {
      uint8_t frame[frame_format::kHeadSize + kBody];
      frame_format::WriteHead(frame, kBody, static_cast<uint16_t>(i & 0xFFFF));
      std::memset(frame + frame_format::kHeadSize, i & 0xFF, kBody);
      stream_.insert(stream_.end(), frame, frame + sizeof frame);
    }
    thread_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      size_t done = 0;
      while (done < stream_.size()) {
        ssize_t n = ::send(c, stream_.data() + done, stream_.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      // Keep the connection open until the client has read everything and gone.
      char b;
      while (::recv(c, &b, 1, 0) > 0) {
      }
      ::close(c);
    });
  }
  ~FrameServer() {
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<uint8_t> stream_;
  std::thread thread_;
};

struct Tally {
  int frames = 0;
  uint64_t check = 0;
  void Take(const uint8_t* frame) {
    ++frames;
    check += frame_format::FrameType(frame) + frame[frame_format::kHeadSize];
  }
};

// GCNet as the client runs it: one frame tick per step, the delivery pass after it.
double RunGCNet(uint64_t* check) {
  FrameServer server;
  GCNet& net = GCNet::Instance();
  std::vector<uint8_t> rbuf(1024), wbuf(1024);
  net.BindReadWriteBuffer(rbuf.data(), 1024, wbuf.data(), 1024);
  Tally tally;
  net.SetOnMsgCallback(
      GCDelegate::EmptyDelegate::Of(&tally, [&tally, &rbuf] { tally.Take(rbuf.data()); }));
  bool connected = false;
  net.SetAfterConnectCallback(GCDelegate::EmptyDelegate::Of(&connected, [&] { connected = true; }));
  net.Connect("127.0.0.1", server.port());
  while (!connected) GCTime::Instance().Update();
  // The pass that ran the after-connect notification may already have delivered frames.
  const int before = tally.frames;
  auto start = Clock::now();
  while (tally.frames < frame_count) GCTime::Instance().Update();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  net.Disconnect();
  *check = tally.check;
  return (frame_count - before) / seconds;
}

// Runs Python statements in __main__ under the lock; false (traceback printed) if they raise.
bool RunPython(const std::string& statements) {
  bridge::ScopedLock lock;
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* r = PyRun_String(statements.c_str(), Py_file_input, globals, globals);
  if (!r) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(r);
  return true;
}

// An int or long global of __main__, as an unsigned 64-bit value (0 if missing).
uint64_t PythonGlobal(const char* name) {
  bridge::ScopedLock lock;
  PyObject* v = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
  if (!v) return 0;
  unsigned long long n = PyLong_Check(v) ? PyLong_AsUnsignedLongLong(v) : PyInt_AsLong(v);
  return static_cast<uint64_t>(n);
}

// What a game script's message handler does at the least: read the frame's length and
// message type from the bound read buffer. It also counts the frames and sums the type and
// the first body byte, so the run can stop and be checked against the other readers.
const char* kScriptSetup = R"PY(
import gcclient
N = gcclient.GCNet.Instance
rbuf = bytearray(1024)
wbuf = bytearray(1024)
N.BindReadWriteBuffer(rbuf, wbuf)
frames = 0
check = 0
def on_msg():
    global frames, check
    n = rbuf[0] | (rbuf[1] << 8)
    t = rbuf[2] | (rbuf[3] << 8)
    frames += 1
    check += t + rbuf[4]
connected = 0
def on_connect():
    global connected
    connected = 1
N.OnMsgCallback = on_msg
N.AfterConnectCallback = on_connect
)PY";

// GCNet with the scripts' own callback: the same frame tick loop, the frame count read from
// the script once per tick. With through_bridge false the callback is instead a native one
// that calls the same Python function straight through the C API (lock, call, unlock): the
// floor for any script callback, which shows what the client's dispatch adds on top.
double RunGCNetScript(bool through_bridge, uint64_t* check) {
  FrameServer server;
  if (!RunPython(kScriptSetup)) return 0;
  PyObject* handler = nullptr;
  if (!through_bridge) {
    RunPython("N.OnMsgCallback = None\n");
    bridge::ScopedLock lock;
    handler = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "on_msg");
    Py_INCREF(handler);
  }
  if (handler) {
    GCNet::Instance().SetOnMsgCallback(GCDelegate::EmptyDelegate::Of(handler, [handler] {
      PyGILState_STATE s = PyGILState_Ensure();
      PyObject* r = PyObject_CallObject(handler, nullptr);
      if (!r) PyErr_Print();
      Py_XDECREF(r);
      PyGILState_Release(s);
    }));
  }
  RunPython("N.Connect('127.0.0.1', " + std::to_string(server.port()) + ")\n");
  while (!PythonGlobal("connected")) GCTime::Instance().Update();
  const uint64_t before = PythonGlobal("frames");
  auto start = Clock::now();
  while (PythonGlobal("frames") < static_cast<uint64_t>(frame_count)) GCTime::Instance().Update();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  GCNet::Instance().Disconnect();
  *check = PythonGlobal("check");
  // The script's callables go before the native runs set their own.
  RunPython("N.OnMsgCallback = None\nN.AfterConnectCallback = None\n");
  if (handler) {
    bridge::ScopedLock lock;
    Py_DECREF(handler);
  }
  return (frame_count - static_cast<double>(before)) / seconds;
}

// The reference: a plain non-blocking reader with the same one-receive-per-step pattern.
double RunPlainReader(uint64_t* check) {
  FrameServer server;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(server.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Tally tally;
  std::function<void(const uint8_t*)> on_frame = [&tally](const uint8_t* f) { tally.Take(f); };
  std::vector<uint8_t> buf(65536);
  int pos = 0, want = frame_format::kHeadSize;
  bool in_body = false;
  // One receive towards the current target per step; a completed head moves on to the body
  // in the same step, like the client's receive state machine.
  auto step = [&]() -> bool {
    for (int part = 0; part < 2; ++part) {
      if (pos < want) {
        ssize_t n = ::recv(fd, buf.data() + pos, static_cast<size_t>(want - pos), MSG_DONTWAIT);
        if (n > 0) pos += static_cast<int>(n);
      }
      if (pos < want) return false;
      if (!in_body) {
        want = frame_format::FrameLength(buf.data());
        in_body = true;
        continue;
      }
      on_frame(buf.data());
      pos = 0;
      want = frame_format::kHeadSize;
      in_body = false;
      return true;
    }
    return false;
  };
  auto start = Clock::now();
  while (tally.frames < frame_count) {
    for (int i = 0; i < 99 && step(); ++i) {
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(fd);
  *check = tally.check;
  return frame_count / seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) frame_count = std::max(1, std::atoi(argv[1]));
  // The embedded interpreter as the client starts it, from the built Python home, in a
  // scratch folder for its log and script package.
  std::string root = (fs::temp_directory_path() / "gc_bench_net_XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  auto& app = engine::Application::Instance();
  app.persistent_data_path = root;
  app.internal_files_path = root;
  app.resources_path = std::string(GC_BINARY_DIR) + "/resources";
  fs::create_directories(root + "/pycode");
  GCIO::Instance().StartFileLog();
  engine::Time::Instance().Configure(engine::ClockMode::RealTime, 60);
  GCTime::Instance().Start();
  GCPython& python = GCPython::Instance();
  python.Start();
  if (!python.IsRunning()) {
    std::fprintf(stderr, "bench_net: the interpreter did not start; see %s\n",
                 GCIO::Instance().LogFilePath().c_str());
    return 1;
  }

  std::vector<double> net_rates, plain_rates, script_rates, raw_rates;
  uint64_t net_check = 0, plain_check = 0, script_check = 0, raw_check = 0;
  for (int run = 0; run < kRuns; ++run) {
    plain_rates.push_back(RunPlainReader(&plain_check));
    net_rates.push_back(RunGCNet(&net_check));
    script_rates.push_back(RunGCNetScript(true, &script_check));
    raw_rates.push_back(RunGCNetScript(false, &raw_check));
  }
  python.Stop();
  GCIO::Instance().Stop();
  std::error_code ec;
  fs::remove_all(root, ec);
  if (net_check != plain_check || script_check != plain_check || raw_check != plain_check) {
    std::printf("bench_net: the readers saw different frames\n");
    return 1;
  }
  double net = Median(net_rates), plain = Median(plain_rates), script = Median(script_rates),
         raw = Median(raw_rates);
  std::printf("bench_net: %d frames of %d bytes over loopback, median of %d runs\n", frame_count,
              frame_format::kHeadSize + kBody, kRuns);
  std::printf("  GCNet delivery to a native callback  %12.0f frames/s\n", net);
  std::printf("  plain polled reader (reference)      %12.0f frames/s\n", plain);
  std::printf("  ratio GCNet / reference              %12.2fx\n", net / plain);
  std::printf("  GCNet delivery to a script callback  %12.0f frames/s\n", script);
  std::printf("    (a Python 2.7 function set as OnMsgCallback from the script, buffers bound\n"
              "     as bytearrays; it reads the length and the message type from the read\n"
              "     buffer, counts the frame and sums type + first body byte as a check)\n");
  std::printf("  same function by a raw C API call    %12.0f frames/s\n", raw);
  std::printf("    (a native callback: lock, PyObject_CallObject, unlock; no client dispatch)\n");
  std::printf("  ratio script / native callback       %12.2fx\n", script / net);
  std::printf("  ratio script / raw C API call        %12.2fx\n", script / raw);
  std::printf("  ratio script / reference             %12.2fx\n", script / plain);
  std::printf("result: net_native_callback %.3f\n", net / plain);
  std::printf("result: net_script_callback_vs_c_api %.3f\n", script / raw);
  std::printf("result: net_script_callback %.3f\n", script / plain);
  return 0;
}

// The interpreter is finalised before the end, but CPython 2.7 keeps some of its own
// allocations past Py_Finalize by design; those are not leaks of the code measured here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }
