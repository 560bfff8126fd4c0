# Build helpers shared by every folder.

# Optimised builds with debug information (the default): GCC's variable tracking without its
# assignment notes. Backtraces, line tables, types and variables stay; what is lost is only the
# exact place of some optimised variables in a debugger, and a file compiles up to a fifth
# faster. -DGC_PRECISE_DEBUG=ON brings the notes back. The code generated is the same.
option(GC_PRECISE_DEBUG "GCC's variable-tracking assignment notes in debug information" OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT GC_PRECISE_DEBUG)
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-fno-var-tracking-assignments>)
endif()

# Sanitizer builds: -DGC_SANITIZE=address|undefined|thread. Undefined behaviour is fatal.
set(GC_SANITIZE "" CACHE STRING "sanitizer to build with (address, undefined, thread)")
if(GC_SANITIZE)
  set(_san_flags -fsanitize=${GC_SANITIZE} -fno-omit-frame-pointer -g)
  if(GC_SANITIZE STREQUAL "undefined")
    list(APPEND _san_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${GC_SANITIZE})
endif()

# Fuzzing builds: -DGC_FUZZ=ON with Clang. Everything gets libFuzzer's coverage hooks and
# the address and undefined-behaviour checks; only the targets under fuzz/ link the fuzzer.
option(GC_FUZZ "build the libFuzzer targets (Clang)" OFF)
if(GC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GC_FUZZ needs Clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# The client's libraries are shared: the programs and tests link them once instead of each
# carrying its own copy (a change to one client source relinks one library, not every program).
option(GC_SHARED_LIBS "build the client's libraries as shared libraries" ON)
if(GC_SHARED_LIBS)
  set(_gc_library_type SHARED)
else()
  set(_gc_library_type STATIC)
endif()

# gc_library(name folders DEPS libs...): a library of every .cpp in the folders (a ;-list).
# Folders with no sources yet give an interface library, so dependants still link.
function(gc_library name dirs)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(_srcs)
  foreach(_dir ${dirs})
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*.cpp)
    list(APPEND _srcs ${_found})
  endforeach()
  # What each library is and needs, for a program that takes the libraries' code into its own
  # file (the client program: see host/CMakeLists.txt).
  set_property(GLOBAL APPEND PROPERTY GC_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY GC_LIBRARY_DEPS ${ARG_DEPS})
  if(_srcs)
    set_property(GLOBAL APPEND PROPERTY GC_CODE_LIBRARIES ${name})
    add_library(${name} ${_gc_library_type} ${_srcs})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Calls inside a library stay direct, as in a static build (nothing interposes them).
      target_compile_options(${name} PRIVATE -fno-semantic-interposition)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# gc_test_flags(target): the flags of every program that only tests, in the default optimised
# build; GC_TEST_FULL_DEBUG keeps the build's own, for a debugger session in a test.
# - -O1: a test's own code needs no more, and compiles a quarter faster than at -O2; the code
#   under test is the libraries', built as they ship.
# - Line tables (-g1) instead of full debug information: a failing test's backtrace still names
#   each function, file and line, and test objects compile a fifth faster and link smaller.
# gc_test_program(target): a GoogleTest program; also the tests' shared precompiled header
# (gc_test_pch, tests/CMakeLists.txt).
option(GC_TEST_FULL_DEBUG "test programs with the build's own optimisation and debug flags" OFF)
function(gc_test_flags target)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT GC_TEST_FULL_DEBUG)
    target_compile_options(${target} PRIVATE -O1 -g1)
  endif()
endfunction()
function(gc_test_program target)
  gc_test_flags(${target})
  target_precompile_headers(${target} REUSE_FROM gc_test_pch)
endfunction()

# gc_test_suite(name [OWN_PCH] LIBS libs...): one GoogleTest program of every *_test.cpp in the
# calling folder and its support/ folder, with the helpers of tests/support (the library
# gc_test_support, built once for all programs); CTest runs each test case in a process of
# its own. OWN_PCH: the program's flags differ from the others' (a library's definitions), so
# it builds the tests' precompiled header for itself.
include(GoogleTest)
function(gc_test_suite name)
  cmake_parse_arguments(ARG "OWN_PCH" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  # Shared helpers are built once, by their own library (tests/CMakeLists.txt).
  get_property(_shared GLOBAL PROPERTY GC_TEST_HELPER_SOURCES)
  if(_shared)
    list(REMOVE_ITEM _srcs ${_shared})
  endif()
  add_executable(test_${name} ${_srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} gc_test_support GTest::gtest
                        GTest::gtest_main GTest::gmock Threads::Threads ZLIB::ZLIB)
  target_compile_definitions(test_${name} PRIVATE
    GC_SOURCE_DIR="${CMAKE_SOURCE_DIR}" GC_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_OWN_PCH)
    gc_test_flags(test_${name})
    target_precompile_headers(test_${name} PRIVATE ${GC_TEST_PCH_HEADERS})
  else()
    gc_test_program(test_${name})
  endif()
  set(_env "")
  if(GC_SANITIZE STREQUAL "address")
    # Also reaches the gcclient program that end-to-end tests start.
    set(_env ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${_env})
endfunction()

# gc_script_tests(area): every test_*.py of the calling folder is a Python 2.7 test script run
# inside the embedded interpreter against the real bridge by the script test runner.
function(gc_script_tests area)
  file(GLOB _scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(_s ${_scripts})
    get_filename_component(_name ${_s} NAME_WE)
    add_test(NAME ${area}.${_name} COMMAND $<TARGET_FILE:script_test_runner> ${_s})
    set_tests_properties(${area}.${_name} PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()
