/*
 * Keeps call counts in a vector, which preserves first-call order, with a hash map from key to
 * vector position for lookup; both live in one table that is dropped when counting stops.
 */
#include "client/core/GCDebug.h"

#include "client/core/GCIO.h"

GCDebug& GCDebug::Instance() {
  static GCDebug* instance = new GCDebug();
  return *instance;
}

void GCDebug::StasticsPythonCallCSharp(bool b) {
  if (!b) {
    table_.reset();
    return;
  }
  if (!table_) table_ = std::make_unique<Table>();
  for (const auto& entry : table_->entries)
    GCIO::Instance().WriteLine(entry.first + " ==> " + std::to_string(entry.second));
}

int64_t GCDebug::CallCount(const std::string& key) const {
  if (!table_) return 0;
  auto it = table_->index.find(key);
  return it == table_->index.end() ? 0 : table_->entries[it->second].second;
}

void GCDebug::Count(std::string_view type, std::string_view method) {
  std::string& key = table_->scratch;
  key.assign(type).append(":").append(method);
  auto it = table_->index.find(key);
  if (it != table_->index.end()) {
    ++table_->entries[it->second].second;
    return;
  }
  // The size before the append is the new entry's position: the third distinct method gets 2.
  table_->index.emplace(key, table_->entries.size());
  table_->entries.emplace_back(key, 1);
}
