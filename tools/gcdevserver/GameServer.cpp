/*
 * Plays the server side of the sample game protocol. OnData cuts whole frames from a connection's
 * input and passes each to Handle, which queues the reply. Handle returns false only for an
 * unknown type; OnData then drops the remaining input and has the connection close once the error
 * is sent. Login state lives by connection id from OnOpen to OnClose, while role ids are kept by
 * account and outlast connections.
 */
#include "tools/gcdevserver/GameServer.h"

#include <algorithm>
#include <chrono>

#include "tools/gcdevserver/GameProtocol.h"

using namespace game_protocol;

namespace {

// Wall-clock time, which can jump when the system clock is set.
int64_t ServerMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void GameServer::OnOpen(Connection& c) {
  sessions_[c.id] = Session{};
  recorder_.Record({{"kind", "game_connect"}, {"conn", c.id}, {"peer", c.peer}});
}

void GameServer::OnClose(Connection& c) {
  sessions_.erase(c.id);
  recorder_.Record({{"kind", "game_disconnect"}, {"conn", c.id}});
}

// Only queues and records the error. Closing is left to the caller: kBadFrame leads to it, the
// other codes leave the connection open.
void GameServer::Error(Connection& c, int32_t code, const std::string& text) {
  c.Send(Writer().I32(code).Raw(text).Frame(ERROR));
  recorder_.Record({{"kind", "game_error"}, {"conn", c.id}, {"code", code}, {"text", text}});
}

int32_t GameServer::RoleOf(const std::string& account) {
  auto it = roles_.find(account);
  if (it != roles_.end()) return it->second;
  // The first account gets 1001, the second 1002. Ids stay unique only as long as no entry is
  // removed from roles_.
  int32_t role = 1001 + static_cast<int32_t>(roles_.size());
  roles_[account] = role;
  return role;
}

void GameServer::OnData(Connection& c) {
  Session& s = sessions_[c.id];
  // One read may bring several frames or part of one. With 30 bytes buffered and n = 12, the body
  // is 8 bytes and 18 bytes stay for the next round.
  while (c.in.size() >= static_cast<size_t>(frame_format::kHeadSize) && !c.close_after_write) {
    const uint8_t* head = reinterpret_cast<const uint8_t*>(c.in.data());
    const uint16_t n = frame_format::FrameLength(head);
    const uint16_t type = frame_format::FrameType(head);
    // Must come before the body is cut out, since n minus the head size would be negative.
    if (n < frame_format::kHeadSize) {
      Error(c, kBadFrame, "frame length " + std::to_string(n) + " is shorter than its head");
      c.in.clear();
      c.close_after_write = true;
      return;
    }
    if (c.in.size() < n) return;
    std::string body = c.in.substr(frame_format::kHeadSize, n - frame_format::kHeadSize);
    c.in.erase(0, n);
    if (!Handle(c, s, type, body)) {
      c.in.clear();
      c.close_after_write = true;
      return;
    }
  }
}

bool GameServer::Handle(Connection& c, Session& s, uint16_t type, const std::string& body) {
  Reader r(body);
  if (type == LOGIN) {
    if (s.logged_in) {
      Error(c, kAlreadyLoggedIn, "already logged in as " + s.account);
      return true;
    }
    std::string account, token;
    int32_t result = kOk;
    // Bytes left over after the token make the login malformed too. A failed login keeps the
    // connection open, so the client may try again.
    if (!r.Str(account) || !r.Str(token) || !r.AtEnd() || account.empty() ||
        account.size() > static_cast<size_t>(kMaxAccountBytes)) {
      result = kBadRequest;
    } else if (!token_.empty() && token != token_) {
      result = kRefused;
    }
    int32_t role = 0;
    if (result == kOk) {
      s.logged_in = true;
      s.account = account;
      s.role_id = role = RoleOf(account);
    }
    c.Send(Writer().I32(result).I32(role).I64(ServerMs()).Frame(LOGIN_RESULT));
    recorder_.Record({{"kind", "game_login"}, {"conn", c.id}, {"account", account},
                      {"result", result}, {"role_id", role}});
    return true;
  }
  // Tested before the login check, so an unknown type ends the connection even when nobody is
  // logged in, while a known request without login only gets an error.
  if (type != HEARTBEAT && type != ECHO && type != BIG_REQUEST) {
    Error(c, kBadFrame, "unknown message type " + std::to_string(type));
    return false;
  }
  if (!s.logged_in) {
    Error(c, kNotLoggedIn, "log in first");
    return true;
  }
  switch (type) {
    case HEARTBEAT: {
      int64_t client_ms = 0;
      if (!r.I64(client_ms)) {
        Error(c, kBadSize, "heartbeat without a time");
        return true;
      }
      c.Send(Writer().I64(client_ms).I64(ServerMs()).Frame(HEARTBEAT_ACK));
      return true;
    }
    case ECHO:
      c.Send(Writer().Raw(body).Frame(ECHO_REPLY));  // a body that fit in one frame fits again
      return true;
    case BIG_REQUEST: {
      int32_t total = 0;
      if (!r.I32(total) || total < 1 || total > kMaxBigTotal) {
        Error(c, kBadSize, "big message size must be 1.." + std::to_string(kMaxBigTotal));
        return true;
      }
      int parts = 0;
      // A part holds 65523 data bytes (65535 less 4 for the head and 8 for total and offset), so a
      // total of 100000 gives parts of 65523 and 34477. All parts are queued at once; the largest
      // total, 16 MiB, stays well below the event loop's output limit.
      for (int32_t offset = 0; offset < total; offset += kBigPartData) {
        const int32_t n = std::min(kBigPartData, total - offset);
        std::string data(static_cast<size_t>(n), '\0');
        for (int32_t i = 0; i < n; ++i) data[i] = static_cast<char>(BigByte(int64_t{offset} + i));
        c.Send(Writer().I32(total).I32(offset).Raw(data).Frame(BIG_PART));
        ++parts;
      }
      recorder_.Record({{"kind", "game_big"}, {"conn", c.id}, {"total", total}, {"parts", parts}});
      return true;
    }
  }
  return true;
}
