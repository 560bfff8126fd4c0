// The log tool: the other end of the client's remote log channel.
//
// Frames, both directions: a little-endian signed 32-bit L, the frame's total length with
// these 4 bytes, then L - 4 bytes of UTF-8 text. The client's first frame on a connection is
// its name; every later frame is log text, except "ping\n", a liveness check, which the tool
// answers with an empty frame (L = 4). Frames to the client carry commands for the game
// scripts; the client's socket layer reads a frame's first two bytes as its length, so a
// command frame must be shorter than 65,536 bytes.
//
// Commands given at start are sent to every client once it has named itself; lines typed on
// standard input go to every named client, or to the next one when none is connected.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/gcdevserver/EventLoop.h"
#include "tools/gcdevserver/Recorder.h"

class LogTool : public Service {
 public:
  static constexpr int32_t kMaxIncomingFrame = 1 << 20;
  static constexpr int32_t kMaxOutgoingFrame = 0xFFFF;

  LogTool(EventLoop& loop, Recorder& recorder, std::vector<std::string> start_commands)
      : loop_(loop), recorder_(recorder), start_commands_(std::move(start_commands)) {}

  void OnOpen(Connection& c) override;
  void OnData(Connection& c) override;
  void OnClose(Connection& c) override;
  // A command typed on standard input.
  void Command(const std::string& text);

  // The frame carrying text; empty when text is too long for the client to read.
  static std::string Frame(const std::string& text);

 private:
  void SendCommand(Connection& c, const std::string& text);

  EventLoop& loop_;
  Recorder& recorder_;
  std::vector<std::string> start_commands_;
  std::vector<std::string> pending_;  // typed while no client was connected
  std::map<int, std::string> names_;  // by connection id, once named
};
