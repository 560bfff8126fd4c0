// ThreadSanitizer does not see inside the system's prebuilt cpp-httplib, so it reports races
// between two of that library's own threads. Only those are silenced.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libcpp-httplib.so\n";
}
