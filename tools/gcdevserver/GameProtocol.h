// The sample game's protocol, spoken between the game scripts and the development game
// server over the game connection's frames (client/net/FrameFormat.h: 2-byte length, 2-byte
// type, body). All integers are little-endian; a "string" is a 2-byte unsigned length and
// that many UTF-8 bytes.
//
//   type  name            direction  body
//   1     LOGIN           C -> S     string account (1..64 bytes), string token
//   2     LOGIN_RESULT    S -> C     int32 result, int32 role_id, int64 server_ms
//   3     HEARTBEAT       C -> S     int64 client_ms
//   4     HEARTBEAT_ACK   S -> C     int64 client_ms (echoed), int64 server_ms
//   5     ECHO            C -> S     any bytes
//   6     ECHO_REPLY      S -> C     the same bytes
//   7     BIG_REQUEST     C -> S     int32 total (1..kMaxBigTotal)
//   8     BIG_PART        S -> C     int32 total, int32 offset, data; the parts follow one
//                                    another with rising offsets until offset + data = total
//   99    ERROR           S -> C     int32 code, then UTF-8 text to the end of the frame
//
// A connection must log in first: any other request before a successful LOGIN is answered
// with ERROR kNotLoggedIn and otherwise ignored. LOGIN results: kOk, kBadRequest (malformed
// body or account), kRefused (the server was given a token and this one differs). A second
// LOGIN on the same connection is refused with ERROR kAlreadyLoggedIn. role_id is the same for
// the same account for as long as the server runs.
//
// A big message is made of several BIG_PART frames; byte i of the message is BigByte(i), so
// the receiver can check what it assembled. A receiver keeps the parts together by asking for
// the next frame in the same delivery pass (SetWaitBigMsg) after every part but the last.
//
// A frame shorter than its head, or of an unknown type, is a protocol error: the server
// answers ERROR kBadFrame and closes the connection.
#pragma once

#include <cstdint>
#include <string>

#include "client/net/FrameFormat.h"

namespace game_protocol {

enum Type : uint16_t {
  LOGIN = 1,
  LOGIN_RESULT = 2,
  HEARTBEAT = 3,
  HEARTBEAT_ACK = 4,
  ECHO = 5,
  ECHO_REPLY = 6,
  BIG_REQUEST = 7,
  BIG_PART = 8,
  ERROR = 99,
};

enum LoginResult : int32_t { kOk = 0, kBadRequest = 1, kRefused = 2 };
enum ErrorCode : int32_t { kNotLoggedIn = 1, kAlreadyLoggedIn = 2, kBadFrame = 3, kBadSize = 4 };

constexpr int32_t kMaxAccountBytes = 64;
constexpr int32_t kMaxBigTotal = 16 * 1024 * 1024;
// Data bytes in each BIG_PART but the last: a whole frame is 65,535 bytes at most.
constexpr int32_t kBigPartData = frame_format::kMaxFrameSize - frame_format::kHeadSize - 8;

inline uint8_t BigByte(int64_t i) { return static_cast<uint8_t>((i * 31 + 7) & 0xff); }

// A body being built: little-endian integers and strings appended in order.
class Writer {
 public:
  Writer& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  Writer& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
  Writer& Str(const std::string& s) {
    Le(static_cast<uint16_t>(s.size()), 2);
    body_ += s;
    return *this;
  }
  Writer& Raw(const std::string& s) {
    body_ += s;
    return *this;
  }
  const std::string& Body() const { return body_; }
  // The whole frame with type; empty when the body is too long for one frame.
  std::string Frame(uint16_t type) const {
    std::string f(frame_format::kHeadSize, '\0');
    if (!frame_format::WriteHead(reinterpret_cast<uint8_t*>(&f[0]),
                                 static_cast<int32_t>(body_.size()), type))
      return {};
    return f + body_;
  }

 private:
  Writer& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) body_ += static_cast<char>((v >> (8 * i)) & 0xff);
    return *this;
  }
  std::string body_;
};

// Reads a body front to back; every read reports whether the bytes were there.
class Reader {
 public:
  explicit Reader(const std::string& body) : body_(body) {}
  bool I32(int32_t& v) {
    uint64_t u;
    if (!Le(u, 4)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(u));
    return true;
  }
  bool I64(int64_t& v) {
    uint64_t u;
    if (!Le(u, 8)) return false;
    v = static_cast<int64_t>(u);
    return true;
  }
  bool Str(std::string& s) {
    uint64_t n;
    if (!Le(n, 2) || pos_ + n > body_.size()) return false;
    s = body_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  std::string Rest() {
    std::string r = body_.substr(pos_);
    pos_ = body_.size();
    return r;
  }
  bool AtEnd() const { return pos_ == body_.size(); }

 private:
  bool Le(uint64_t& v, int n) {
    if (pos_ + n > body_.size()) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(body_[pos_ + i])) << (8 * i);
    pos_ += n;
    return true;
  }
  const std::string& body_;
  size_t pos_ = 0;
};

}  // namespace game_protocol
