// `gcpack release`: a game folder made into the tree an update server serves as static files.
//
//   OUT/Develop/Client/Build/ping.txt                              network check file
//   OUT/Develop/Client/Build/LOGIC/default_release_number.bin      decimal release number
//   OUT/Develop/Client/Build/LOGIC/RELEASE/client_update_info_head.bin    update head, gzip
//   OUT/Develop/Client/Build/LOGIC/RELEASE/client_update_info_table.bin   update table, gzip
//   OUT/Develop/Client/Build/LOGIC/RELEASE/files/PATH              the release's files
//
// Both .bin files are tab tables (client/config/TabTableFormat.h).
//
// Update head: the signed rows of client/config/UpdateHeadFormat.h (build id, release, the
// SHA-256 of the exact inflated update table, expiry, signature), so a client can check the
// head, then the table (and the code in its tail) before using either.
//
// Update table head rows: "build_id" BUILD_ID, "game_operator" OPERATOR (may be empty),
// "game_logic" LOGIC, "release_number" RELEASE, "file_root" the URL path of the files folder
// ("/Develop/Client/Build/LOGIC/RELEASE/files/"). Body: one row per file of the release,
// "PATH" SIZE SHA256 (PATH relative to the game folder with "/" separators, SIZE in decimal
// bytes, SHA256 in lowercase hexadecimal). Tail: Download.pyc, the game folder's Download.py
// compiled by /usr/bin/python2.7.
//
// The release's files are every regular file below the game folder except Download.py (it
// travels as the tail), compiled Python files and names beginning with "."; and, by the same
// rules, those below each --with folder (built data), by their paths inside it. A path that
// two folders both hold is refused.
//
// The release folder is built beside its final place and renamed into it, and the default
// release number is written last, so a server never points clients at a half-written release.
#pragma once

namespace gcpack {

int ReleaseMain(int argc, char** argv);

}  // namespace gcpack
