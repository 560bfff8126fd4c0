// Runs a developer's Python 2.7 file inside the client's embedded interpreter, as the main
// module, so a script can be tried against the live client without an update server.
#pragma once

#include <string>

// Returns whether the script ran to its end; a Python exception is logged with its
// traceback and the client carries on.
bool RunMainScript(const std::string& path);
