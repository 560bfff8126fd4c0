// ThreadSanitizer does not see inside the system's prebuilt cpp-httplib (its server threads
// hand requests over through code the sanitizer cannot instrument), so it reports races
// between two of that library's own threads. Only those are silenced; the client's code and
// its hand-over to the background worker stay checked.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}
