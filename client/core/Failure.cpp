/*
 * Turns exceptions and call stacks into readable log text. A GCError stores its stack when it is
 * constructed; later, in a catch block, CurrentFailureText rethrows the current exception to find
 * its kind and joins type name, message and stack. LogFailureText hands the result to GCIO.
 */
#include "client/core/Failure.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "client/core/GCIO.h"

namespace {

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace

// The 2 skips the frames of NativeStackTrace and of this constructor, so the trace begins where
// the error was made.
GCError::GCError(const std::string& message)
    : std::runtime_error(message), stack_(NativeStackTrace(2)) {}

std::string NativeStackTrace(int skip_frames) {
  void* frames[48];
  int n = backtrace(frames, 48);
  // One free releases the array and its strings together; a null result gives an empty trace.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, n), std::free);
  std::string out;
  for (int i = skip_frames; i < n && symbols; ++i) {
    std::string line = symbols.get()[i];
    // "binary(mangled+0x1f) [0x...]": show the demangled function where there is one.
    size_t open = line.find('('), plus = line.find('+', open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1)
      line = Demangle(line.substr(open + 1, plus - open - 1).c_str()) + " " + line;
    out += "  at " + line + "\n";
  }
  return out;
}

std::string CurrentFailureText() {
  std::type_info* type = abi::__cxa_current_exception_type();
  std::string type_name = type ? Demangle(type->name()) : "unknown";
  std::string text;
  try {
    // Rethrowing lets the handlers sort by type. GCError must come before its base std::exception,
    // or its stored stack would be lost; the others can only show the stack of this call.
    throw;
  } catch (const GCError& e) {
    text = type_name + ": " + e.what() + "\n" + e.stack();
  } catch (const std::exception& e) {
    text = type_name + ": " + e.what() + "\n" + NativeStackTrace(2);
  } catch (...) {
    text = type_name + "\n" + NativeStackTrace(2);
  }
  // The text is written as one log line: no line end of its own at the end.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void LogFailureText(const std::string& text) { GCIO::Instance().WriteLine(text); }
