// gzip streams for test fixtures (servers that serve gzip files, checks of what a tool wrote).
// Built into every test program.
#pragma once

#include <string>

// The data as one gzip stream (header and trailer around a deflate stream).
std::string Gzip(const std::string& data);
// The inflated content of one gzip stream; throws std::runtime_error on a malformed stream.
std::string Gunzip(const std::string& gz);
