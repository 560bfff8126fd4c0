// Stateless helpers over the Android Java runtime: the app's internal files folder, the OS build
// fields, and calls of the current activity's methods by name. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AndroidSpecified {
 public:
  // Canonical path of the current activity's internal files folder; "" after logging the
  // failure.
  static std::string GetInternalFileDir();
  // The static string field field_name of android/os/Build; "" after logging the failure.
  static std::string GetOSBuildInfo(const std::string& field_name);

  // Call the current activity's method function with the string arguments param (signature
  // "(Ljava/lang/String;...)V" or "...I"). Failures reach the caller as java::JavaException.
  static void CallVoid(const std::string& function, const std::vector<std::string>& param);
  static int32_t CallInt(const std::string& function, const std::vector<std::string>& param);
};
