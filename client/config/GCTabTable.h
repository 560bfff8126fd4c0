// A tab table (client/config/TabTableFormat.h): head rows, body rows and an embedded tail
// file, parsed at once from the whole file. The update flow reads the machine-info file, the
// update head and the update table this way.
//
// A malformed file never raises: the failure is logged with its full text and the table is
// empty (no rows; bytes and tail are one zero byte). A plain object, main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/script/GCByteArray.h"

class GCTabTable {
 public:
  using Row = std::vector<std::string>;
  using Rows = std::map<std::string, Row>;

  // bytes is kept as the table's file (none counts as no bytes).
  explicit GCTabTable(std::shared_ptr<GCBytes> bytes);
  explicit GCTabTable(const GCBytes& bytes) : GCTabTable(std::make_shared<GCBytes>(bytes)) {}

  // The whole file passed in, or one zero byte after a failed parse.
  const std::shared_ptr<GCBytes>& GetBytes() const { return bytes; }
  // The value at index of the head row key (index 0 is the key itself); "" when there is no
  // such row or index.
  std::string GetHeadString(const std::string& key, int32_t index) const;
  // The body row key, key included; none when there is no such row.
  const Row* GetBodyList(const std::string& key) const;
  // The embedded file; one zero byte when the table is empty.
  const std::shared_ptr<GCBytes>& GetTail() const { return tail; }

  std::shared_ptr<GCBytes> bytes;
  Rows head;
  Rows body;
  std::shared_ptr<GCBytes> tail;

 private:
  void Parse();
  void MakeEmpty();
};
