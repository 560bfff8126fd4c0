// The development game server: the sample game's protocol (tools/gcdevserver/GameProtocol.h)
// over the game connection's frames.
#pragma once

#include <map>
#include <string>

#include "tools/gcdevserver/EventLoop.h"
#include "tools/gcdevserver/Recorder.h"

class GameServer : public Service {
 public:
  // token: what LOGIN must carry; "" accepts any token.
  GameServer(Recorder& recorder, std::string token) : recorder_(recorder), token_(std::move(token)) {}

  void OnOpen(Connection& c) override;
  void OnData(Connection& c) override;
  void OnClose(Connection& c) override;

 private:
  struct Session {
    bool logged_in = false;
    std::string account;
    int32_t role_id = 0;
  };
  // false when the connection must close
  bool Handle(Connection& c, Session& s, uint16_t type, const std::string& body);
  void Error(Connection& c, int32_t code, const std::string& text);
  int32_t RoleOf(const std::string& account);

  Recorder& recorder_;
  std::string token_;
  std::map<int, Session> sessions_;  // by connection id
  std::map<std::string, int32_t> roles_;
};
