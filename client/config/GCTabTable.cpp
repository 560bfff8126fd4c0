/*
 * Cuts a tab table file into head rows, body rows and tail bytes, each section preceded by its own
 * 32-bit length. The constructor parses at once: SectionLength checks a section's bounds before
 * StoreRows or the tail copy touches its bytes. An exception on the way ends in MakeEmpty, so a
 * table is either wholly parsed or wholly empty, and the getters need no error state.
 */
#include "client/config/GCTabTable.h"

#include "client/config/TabTableFormat.h"
#include "client/core/Failure.h"

namespace {

std::shared_ptr<GCBytes> OneZeroByte() { return std::make_shared<GCBytes>(1, 0); }

// Rows of one text: split at LF, empty lines skipped, fields split at TAB with empty fields
// kept, the whole row stored under field 0.
void StoreRows(const uint8_t* data, int64_t size, GCTabTable::Rows& rows) {
  const char* p = reinterpret_cast<const char*>(data);
  int64_t start = 0;
  while (start < size) {
    int64_t end = start;
    while (end < size && p[end] != tab_table_format::kRowSeparator) ++end;
    if (end > start) {
      GCTabTable::Row row;
      int64_t f = start;
      // Running i up to end itself closes the last field, which has no separator after it: a row
      // of 5 bytes holding two separators gives three fields.
      for (int64_t i = start; i <= end; ++i) {
        if (i == end || p[i] == tab_table_format::kFieldSeparator) {
          row.emplace_back(p + f, p + i);
          f = i + 1;
        }
      }
      std::string key = row[0];
      // A later row with the same key replaces the earlier one.
      rows[key] = std::move(row);
    }
    start = end + 1;
  }
}

// Reads the 32-bit length at offset and checks that the section after it lies in the file.
int64_t SectionLength(const GCBytes& b, int64_t offset, const char* what) {
  const int64_t size = static_cast<int64_t>(b.size());
  if (offset < 0 || offset + 4 > size)
    throw GCError(std::string("tab table: no room for the ") + what + " length at offset " +
                  std::to_string(offset) + " of " + std::to_string(size) + " bytes");
  int64_t n = tab_table_format::ReadInt32(b.data() + offset);
  if (n < 0 || offset + 4 + n > size)
    throw GCError(std::string("tab table: ") + what + " length " + std::to_string(n) +
                  " at offset " + std::to_string(offset) + " points outside the " +
                  std::to_string(size) + "-byte file");
  return n;
}

}  // namespace

GCTabTable::GCTabTable(std::shared_ptr<GCBytes> file) : bytes(std::move(file)) {
  if (!bytes) bytes = std::make_shared<GCBytes>();
  tail = OneZeroByte();
  Parse();
}

void GCTabTable::Parse() {
  head.clear();
  body.clear();
  // Too short to hold a length: the table stays without rows and nothing is logged. The
  // one-zero-byte file of an emptied table ends here too.
  if (bytes->size() < 2) return;
  bool ok = GCGuard([this] {
    const GCBytes& b = *bytes;
    // With a = 10, n = 20 and t = 5, the head text starts at 4, the body length is at 14, its text
    // at 18, the tail length at 38 and the tail at 42, ending at 47.
    const int64_t a = SectionLength(b, 0, "head");
    StoreRows(b.data() + 4, a, head);
    const int64_t n = SectionLength(b, 4 + a, "body");
    StoreRows(b.data() + 8 + a, n, body);
    const int64_t t = SectionLength(b, 8 + a + n, "tail");
    tail = std::make_shared<GCBytes>(b.begin() + 12 + a + n, b.begin() + 12 + a + n + t);
  });
  // The head may already be filled when the body or tail fails, so everything is reset together.
  if (!ok) MakeEmpty();
}

void GCTabTable::MakeEmpty() {
  bytes = OneZeroByte();
  tail = OneZeroByte();
  head.clear();
  body.clear();
}

std::string GCTabTable::GetHeadString(const std::string& key, int32_t index) const {
  auto it = head.find(key);
  // The negative test must come before the cast, which would turn -1 into a huge index.
  if (it == head.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return "";
  return it->second[index];
}

const GCTabTable::Row* GCTabTable::GetBodyList(const std::string& key) const {
  auto it = body.find(key);
  return it == body.end() ? nullptr : &it->second;
}
