// The host program: builds the start scene, runs frames until a signal or the stop condition,
// then destroys the boot object so that the client's shutdown sequence runs.
#pragma once

// Returns the process exit status: 0 after a clean run, 2 on a bad option or folder.
int RunHost(int argc, const char* const* argv);
