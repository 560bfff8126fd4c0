// The remote log channel: a TCP link to the log tool on a development host. Every log text
// goes to it in frames of client/netlog/NetLogFormat.h; the tool's frames are liveness
// answers and text commands for the game scripts. The channel starts when the log tool's host
// is first set (GCIO::SetHost), reconnects at most once a second, and drops a tool that leaves
// a ping unanswered for 3 s. Main thread.
//
// The channel and the warning filter (GCIOWarn.h) attach themselves to the log (GCIO's hooks)
// when either is first reached; the boot reaches them before the log's first line. Scripts see
// both as part of gcclient.GCIO.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/GCIO.h"

class GCSocket;

class GCIONetLog : public GCIOHook {
 public:
  static GCIONetLog& Instance();
  GCIONetLog(const GCIONetLog&) = delete;
  GCIONetLog& operator=(const GCIONetLog&) = delete;

  // Creates the channel and subscribes its per-frame step and focus handler, once.
  void StartNetLog();
  // Sends a liveness check to the tool unless one is outstanding.
  void Ping();
  // The per-frame channel step (on GCTime's per-frame list while the channel exists).
  void UpdateIOCommand();
  bool HasNetLog() const { return socket != nullptr; }
  const GCSocket* NetLogSocket() const { return socket.get(); }

  void OnText(const std::string& text) override;
  void OnHostSet() override { StartNetLog(); }
  void OnStop() override { StopNetLog(); }

  // Channel state.
  std::unique_ptr<GCSocket> socket;
  int32_t connect_version = 0;
  int32_t ping_time = 0;  // client ms of the unanswered ping; 0 = none outstanding
  int32_t connect_time = 0;

 private:
  GCIONetLog();
  ~GCIONetLog() override;
  friend void AttachNetLog();

  void ChannelWrite(const std::string& text);
  void ChannelWritePiece(const char* text, size_t bytes);
  void SendIOToolName();
  void ApplicationFocus(int32_t i);
  bool ReportLeaks();
  void PassCommandToScripts(const std::string& command);
  void StopNetLog();
  int32_t IOToolPort() const;
};

// Attaches the channel, then the warning filter, to the log, once. Reaching either does it.
void AttachNetLog();
