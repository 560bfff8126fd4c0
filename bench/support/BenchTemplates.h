// Templates for the map benchmarks: a string id per path, its template served to the world
// map's template loader from memory, so that a bench measures the map and not file loading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/config/GCHelp.h"
#include "client/worldmap/TemplateSource.h"
#include "platform/engine/GameObject.h"

namespace bench {

inline int32_t TemplateId(const std::string& path, std::shared_ptr<engine::GameObject> tmpl) {
  static auto* templates = [] {
    auto* t = new std::map<std::string, std::shared_ptr<engine::GameObject>>();
    worldmap::SetTemplateLoader([t](const std::string& p) -> std::shared_ptr<engine::GameObject> {
      auto it = t->find(p);
      return it == t->end() ? nullptr : it->second;
    });
    GCHelp::Instance().RegisterStringId("");
    return t;
  }();
  (*templates)[path] = std::move(tmpl);
  return GCHelp::Instance().RegisterStringId(path);
}

}  // namespace bench
