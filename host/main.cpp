#include "host/Host.h"

int main(int argc, char** argv) { return RunHost(argc, argv); }

// Leak-checking builds: what CPython 2.7 still holds when the program ends is the
// interpreter's, not a leak of the client. It keeps the script module's types past
// Py_Finalize, and with them everything the bindings made while the module was set up
// (function records, enum values), and the storage of some of its own lists. Only those are
// named, so that whatever native code does under a script call stays checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:InitModule\n"
         "leak:PyList_Append\n"
         "leak:PyList_New\n";
}
