// The client's failure style: every entry the engine or the scripts call catches what goes
// wrong, logs the failure's full text (type, message, call stack) and returns normally.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// An error raised by client code. It records the native call stack where it was made, so
// that the log shows where the failure happened, not only where it was caught.
class GCError : public std::runtime_error {
 public:
  explicit GCError(const std::string& message);
  const std::string& stack() const { return stack_; }

 private:
  std::string stack_;
};

// The native call stack of the calling thread, one frame per line.
std::string NativeStackTrace(int skip_frames = 1);

// Full text of the exception being handled: "type: message" and a call stack. Call only
// inside a catch block.
std::string CurrentFailureText();

// Runs f; a failure is written through GCIO::WriteLine with its full text and swallowed.
// Returns whether f completed.
template <class F>
bool GCGuard(F&& f);

void LogFailureText(const std::string& text);

template <class F>
bool GCGuard(F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    LogFailureText(CurrentFailureText());
    return false;
  }
}
