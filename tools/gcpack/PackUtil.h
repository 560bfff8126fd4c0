// Helpers shared by the release subcommands: whole-file reads and replacing writes, gzip,
// SHA-256, hexadecimal, and running a program without a shell.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gcpack {

using Bytes = std::vector<uint8_t>;

Bytes ReadFileBytes(const std::string& path);
// Writes to a temporary file beside path with the given mode, then renames it over path, so
// a reader sees the old or the new content, never a part.
void WriteFileReplacing(const std::string& path, const Bytes& content, mode_t mode = 0644);
void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode = 0644);
// Writes path unless it exists, never replacing it: the content goes to a temporary file
// that is then linked into place. False when path was already there (its content is kept).
bool WriteFileOnce(const std::string& path, const std::string& content, mode_t mode);

// A gzip stream (RFC 1952) of data, with no name and a zero time stamp, so the same input
// always gives the same bytes.
Bytes Gzip(const Bytes& data);
// The data of a gzip stream; throws on a malformed or truncated one.
Bytes Gunzip(const Bytes& gz);

std::string Sha256Hex(const Bytes& data);
std::string ToHex(const uint8_t* data, size_t n);
// Throws std::runtime_error unless text is exactly n bytes of hexadecimal (either case).
Bytes FromHex(const std::string& text, size_t n, const std::string& what);

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string output;  // standard output and standard error together
};
// Runs argv[0] (an absolute path) with argv, no shell, standard input from /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace gcpack
