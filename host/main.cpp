#include "host/Host.h"

int main(int argc, char** argv) { return RunHost(argc, argv); }

// Leak-checking builds: what CPython 2.7 still holds when the program ends is the
// interpreter's, not a leak of the client. It keeps the script module's types past
// Py_Finalize, with everything the bindings made while the module was set up, and objects of
// its own whose owners live in its arenas, which the checker does not scan. The interpreter
// is built without frame pointers, so its allocations can only be named by its library; the
// same rule the test programs carry, so that a run outside the test runner is judged alike.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython2.7.so\n"; }
