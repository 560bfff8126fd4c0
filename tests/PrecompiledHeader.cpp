// Builds the test programs' precompiled header (see gc_test_pch in cmake/gc.cmake).
