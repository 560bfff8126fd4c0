/*
 * Forwards each message to the shared GCIO writer, errors going through the string overload so the
 * prefix is added in one place.
 */
#include "client/core/GCLog.h"

#include "client/core/GCIO.h"

GCLog& GCLog::Instance() {
  static GCLog* instance = new GCLog();
  return *instance;
}

void GCLog::Log(const std::string& info) { GCIO::Instance().WriteLine(info); }

void GCLog::Log(const char* info) { GCIO::Instance().WriteLine(info); }

void GCLog::LogError(const std::string& info) { GCIO::Instance().WriteLine("GE_EXC " + info); }

void GCLog::LogError(const char* info) { LogError(std::string(info ? info : "")); }
