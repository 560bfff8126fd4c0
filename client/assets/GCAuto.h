// Constants written into the client when the package is built. Warning reports and the debug
// text carry them so that a report can be traced to the build it came from.
#pragma once

#include <cstdint>

class GCAuto {
 public:
  // Date and hour of the build, YYYYMMDDHH.
  static constexpr int32_t package_compile_time = 2018101809;
  // The release the package was built for (the field keeps the name the scripts know).
  static constexpr int32_t pacakge_release_number = 2018101809;
};
