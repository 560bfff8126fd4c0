// The update head: a tab table (TabTableFormat.h) with head rows only, which tells a client
// which update table to take and is signed with the release key (Ed25519, libsodium,
// detached). Values are at index 1 of their rows:
//
//   "build_id"        BUILD_ID   identity of the table (no TAB, CR or LF)
//   "release_number"  N          the release, decimal int32 >= 0
//   "table_sha256"    HEX        SHA-256 of the exact bytes of the inflated update table,
//                                64 lowercase hexadecimal digits
//   "expires"         T          seconds since 1970-01-01 00:00 UTC; the head is refused
//                                once that time has passed
//   "head_signature"  SIG        the signature of the statement below, 128 hexadecimal
//                                digits (either case)
//
// N and T are plain decimal digits: no sign, no leading zero (0 itself excepted), no space.
// The signed statement is these exact bytes (UTF-8, each line ended by one LF):
//
//   gcclient update head 1
//   release_number<TAB>N
//   build_id<TAB>BUILD_ID
//   table_sha256<TAB>HEX
//   expires<TAB>T
//
// with the row values exactly as they stand in the head. The table is then taken only when
// its SHA-256 is the head's; its own "release_number" and "build_id" rows must be the head's.
//
// Written by the release tool (tools/gcpack release and resign-head), read by
// client/config/UpdateSignature.h.
#pragma once

#include <string>

namespace update_head_format {

inline const std::string BUILD_ID = "build_id";
inline const std::string RELEASE_NUMBER = "release_number";
inline const std::string TABLE_SHA256 = "table_sha256";
inline const std::string EXPIRES = "expires";
inline const std::string HEAD_SIGNATURE = "head_signature";
inline const std::string STATEMENT_TITLE = "gcclient update head 1";

inline std::string Statement(const std::string& release_number, const std::string& build_id,
                             const std::string& table_sha256, const std::string& expires) {
  return STATEMENT_TITLE + "\n" + RELEASE_NUMBER + "\t" + release_number + "\n" + BUILD_ID +
         "\t" + build_id + "\n" + TABLE_SHA256 + "\t" + table_sha256 + "\n" + EXPIRES + "\t" +
         expires + "\n";
}

}  // namespace update_head_format
