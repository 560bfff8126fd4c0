/*
 * Replaces chosen answers of the update server with faulty ones. The constructor checks the mode
 * text and loads what the mode needs; Answer then filters each request by mode and path, asks
 * Applies whether this one gets the fault, and builds the answer from a served file, a fixed value
 * or a generated stream. A false return leaves the request to the usual handling, also when the
 * file to spoil is missing or empty. Requests come on several threads, so mutex_ guards seen_ and
 * the making of bomb_.
 */
#include "tools/gcdevserver/UpdateFaults.h"

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/config/GCTabTable.h"
#include "client/config/UpdateHeadFormat.h"
#include "tools/gcpack/Keygen.h"
#include "tools/gcpack/PackUtil.h"
#include "tools/gcpack/UpdateHead.h"

namespace {

const std::string kBuildRoot = "/Develop/Client/Build/";
const std::string kHead = "client_update_info_head.bin";
const std::string kTable = "client_update_info_table.bin";
const std::string kDefault = "default_release_number.bin";
constexpr size_t kBombBytes = size_t{512} << 20;

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsHeadOrTable(const std::string& path) {
  // rfind with position 0 looks only at the start, so it is a prefix test. The slash before each
  // name keeps out longer file names that merely end in it.
  return path.rfind(kBuildRoot, 0) == 0 && (EndsWith(path, "/" + kHead) || EndsWith(path, "/" + kTable));
}

// A gzip stream of n zero bytes, made a chunk at a time.
std::string GzipOfZeros(size_t n) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out;
  std::vector<unsigned char> zeros(1 << 20, 0), buf(1 << 16);
  for (size_t left = n;;) {
    // For 512 MiB this runs 512 times with 1 MiB each; the last pass brings left to 0 and so asks
    // for Z_FINISH.
    size_t now = std::min(left, zeros.size());
    left -= now;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(now);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      rc = deflate(&z, flush);
      // A full buffer may mean that more output is waiting, so deflate runs again until it leaves
      // room.
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

}  // namespace

UpdateFaults::UpdateFaults(const std::string& mode, bool once, const std::string& root,
                           const std::string& secret_key_path)
    : once_(once), root_(root) {
  if (mode.empty()) return;
  std::string name = mode, arg;
  size_t colon = mode.find(':');
  if (colon != std::string::npos) {
    name = mode.substr(0, colon);
    arg = mode.substr(colon + 1);
  }
  const bool takes_release = name == "old-release" || name == "table-of";
  if (takes_release) {
    // At most nine digits keep stoi in range: 999,999,999 fits an int32_t.
    if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos)
      throw std::invalid_argument("--fault " + name + " needs a release number (" + name + ":N)");
    release_ = std::stoi(arg);
  } else if (!arg.empty()) {
    throw std::invalid_argument("--fault " + name + " takes no value");
  }
  static const char* kModes[] = {"old-release", "table-of", "expired-head", "broken",
                                 "stall", "endless", "gzip-bomb", "refuse-all"};
  bool known = false;
  for (const char* m : kModes) known = known || name == m;
  if (!known) throw std::invalid_argument("unknown --fault " + name);
  if (name == "expired-head") {
    if (secret_key_path.empty())
      throw std::invalid_argument("--fault expired-head needs --secret-key");
    secret_key_ = gcpack::ReadSecretKey(secret_key_path);
  }
  if (root_.empty() && name != "refuse-all")
    throw std::invalid_argument("--fault " + name + " needs --root");
  mode_ = name;
}

bool UpdateFaults::Applies(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With once_, the first request of a path counts 1 and gets the fault, the second counts 2 and
  // does not. Counting and testing under one lock lets just one of two simultaneous requests be
  // the first.
  return ++seen_[path] == 1 || !once_;
}

std::string UpdateFaults::ReadServed(const std::string& path) const {
  std::ifstream in(root_ + path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool UpdateFaults::Answer(const httplib::Request& req, httplib::Response& res) {
  if (mode_.empty()) return false;
  const std::string& path = req.path;
  if (mode_ == "refuse-all") {
    // The network check file still answers: the client sees a reachable server that fails,
    // rather than a network that is down (which holds its requests without retrying).
    if (path.rfind(kBuildRoot, 0) != 0 || path == kBuildRoot + "ping.txt" || !Applies(path))
      return false;
    res.status = 503;
    res.set_content("refused (fault mode)", "text/plain");
    return true;
  }
  if (mode_ == "old-release") {
    if (path.rfind(kBuildRoot, 0) != 0 || !EndsWith(path, "/" + kDefault) || !Applies(path))
      return false;
    res.set_content(std::to_string(release_), "application/octet-stream");
    return true;
  }
  if (!IsHeadOrTable(path)) return false;
  const bool is_table = EndsWith(path, "/" + kTable);
  if (mode_ == "table-of") {
    if (!is_table || !Applies(path)) return false;
    // .../LOGIC/RELEASE/client_update_info_table.bin -> .../LOGIC/N/...
    std::string other = path.substr(0, path.rfind('/'));
    // With release 12, /a/RELEASE/ plus the table's name was cut to /a/RELEASE above; here it is
    // cut to /a/ and becomes /a/12/ plus the table's name.
    other = other.substr(0, other.rfind('/') + 1) + std::to_string(release_) + "/" + kTable;
    const std::string content = ReadServed(other);
    if (content.empty()) return false;
    res.set_content(content, "application/octet-stream");
    return true;
  }
  if (mode_ == "expired-head") {
    if (is_table || !Applies(path)) return false;
    const std::string served = ReadServed(path);
    if (served.empty()) return false;
    // The head is served as gzip, so it is unpacked and read, then built again with the same
    // release, build id and table hash. Only the expiry is new, 3600 seconds in the past.
    const gcpack::Bytes plain = gcpack::Gunzip(gcpack::Bytes(served.begin(), served.end()));
    GCTabTable head(plain);
    namespace fmt = update_head_format;
    const std::string release = head.GetHeadString(fmt::RELEASE_NUMBER, 1);
    if (release.empty() || release.size() > 9) return false;
    const gcpack::Bytes again = gcpack::SignedHead(
        std::stoi(release), head.GetHeadString(fmt::BUILD_ID, 1),
        head.GetHeadString(fmt::TABLE_SHA256, 1), static_cast<int64_t>(std::time(nullptr)) - 3600,
        secret_key_);
    const gcpack::Bytes gz = gcpack::Gzip(again);
    res.set_content(std::string(gz.begin(), gz.end()), "application/octet-stream");
    return true;
  }
  if (mode_ == "stall" && is_table) return false;
  if (!Applies(path)) return false;
  if (mode_ == "broken") {
    std::string content = ReadServed(path);
    if (content.empty()) return false;
    // XOR with a nonzero value always changes the byte, and the length stays the same. In a 1-byte
    // file it is the byte at index 0.
    content[content.size() / 2] ^= 0x5a;
    res.set_content(content, "application/octet-stream");
    return true;
  }
  if (mode_ == "gzip-bomb") {
    {
      // Concurrent first requests wait here while one makes the stream. bomb_ never changes after
      // that, so reading it below needs no lock.
      std::lock_guard<std::mutex> lock(mutex_);
      if (bomb_.empty()) bomb_ = GzipOfZeros(kBombBytes);
    }
    res.set_content(bomb_, "application/octet-stream");
    return true;
  }
  if (mode_ == "stall") {
    const std::string content = ReadServed(path);
    if (content.empty()) return false;
    // content is captured by value because the library calls the provider after Answer has
    // returned. A 1000-byte file is announced as 1000 bytes, 500 are sent, then the provider
    // sleeps in 20 ms steps until Stop; returning false ends the answer short.
    res.set_content_provider(content.size(), "application/octet-stream",
                             [this, content](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < content.size() / 2) {
                                 sink.write(content.data() + offset, content.size() / 2 - offset);
                                 return true;
                               }
                               while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return false;
                             });
    return true;
  }
  if (mode_ == "endless") {
    res.set_chunked_content_provider("application/octet-stream",
                                     [this](size_t, httplib::DataSink& sink) {
                                       static const std::string kPiece(1 << 16, 'e');
                                       // No length is announced and no end is marked, so pieces of
                                       // 65,536 bytes go out until Stop is called or a write
                                       // fails.
                                       return !stopping_ && sink.write(kPiece.data(), kPiece.size());
                                     });
    return true;
  }
  return false;
}
