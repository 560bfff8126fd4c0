// Whole-file reads and writes of the files the client keeps. A file is replaced whole: the new
// content goes to a temporary file in the same folder, is flushed to disk, and is renamed over
// the old file, so a crash leaves either the old content or the new, never part of either.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

// Writes the pieces, in order, as the file's whole content. Returns "" on success, else the
// reason (the old file is then untouched and no temporary file is left behind).
std::string ReplaceFileContent(const std::string& path, std::initializer_list<std::string_view> pieces);

inline std::string ReplaceFileContent(const std::string& path, std::string_view content) {
  return ReplaceFileContent(path, {content});
}

// Reads the whole file into *content; with create_if_missing, a missing file is made empty
// first (an existing one is left as it is). Returns "" on success, else the reason.
std::string ReadFileContent(const std::string& path, bool create_if_missing, std::string* content);

// Opens path for writing as a new, empty file (fopen mode "wb"); nullptr when it cannot. An
// existing file is unlinked rather than truncated: truncating a file whose last content is
// still being written out waits for that write (ext4 starts writing a truncated file's data
// when it is closed), some milliseconds on every start for a file rewritten each run.
std::FILE* OpenFreshFile(const std::string& path);
