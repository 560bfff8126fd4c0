#pragma once
// Makes the module `gctest` importable; before GCPython::Start.
void AddTestModule();
