// Errors that native operations raise to the game scripts on purpose: byte array read
// errors, packing errors, file errors of the byte array. Everything else the client catches
// and logs; only these reach a script, where the bridge turns each into the Python exception
// its kind names.
#pragma once

#include <string>

#include "client/core/Failure.h"

enum class GCScriptErrorKind {
  Index,    // IndexError: a read or write outside the storage
  Value,    // ValueError: a value the operation cannot take (too long, bad size)
  Type,     // TypeError: a value of a type the operation does not know
  IO,       // IOError: a file could not be opened, read or written
  Runtime,  // RuntimeError: anything else (nesting too deep)
  ZeroDivision,  // ZeroDivisionError: a divisor of 0 (a map split into views of size 0)
  // The interpreter's error indicator is already set (the failure came from Python itself,
  // with its own exception type); the bridge raises it as it stands.
  PythonErrorSet,
};

class GCScriptError : public GCError {
 public:
  GCScriptError(GCScriptErrorKind kind, const std::string& message)
      : GCError(message), kind_(kind) {}
  GCScriptErrorKind kind() const { return kind_; }

 private:
  GCScriptErrorKind kind_;
};
