/*
 * Keeps the sorting layers as a single list of names in which a layer's index is both its id and
 * its value.
 */
#include "platform/render/SortingLayer.h"

namespace engine {
namespace {

// Ids are the places in this list, which only grows: a layer's id and value never change.
std::vector<std::string>& Names() {
  static std::vector<std::string>* names = new std::vector<std::string>{
      "Default", "world_image", "world_text", "world_image_1", "world_text_1"};
  return *names;
}

}  // namespace

// Answers 0 for "Default" and for an unknown name alike, so the result cannot tell the two apart.
int SortingLayer::NameToID(const std::string& name) {
  const auto& names = Names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return 0;
}

// The range check comes before the indexing, so a negative or too large id never reaches the list.
std::string SortingLayer::IDToName(int id) { return IsValid(id) ? Names()[id] : std::string(); }

int SortingLayer::GetLayerValueFromID(int id) { return IsValid(id) ? id : 0; }

bool SortingLayer::IsValid(int id) { return id >= 0 && id < static_cast<int>(Names().size()); }

int SortingLayer::Add(const std::string& name) {
  auto& names = Names();
  // With the five built-in names, adding "world_text" answers 2 and a new name answers 5.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  names.push_back(name);
  return static_cast<int>(names.size() - 1);
}

std::vector<SortingLayer> SortingLayer::Layers() {
  std::vector<SortingLayer> out;
  const auto& names = Names();
  for (size_t i = 0; i < names.size(); ++i) {
    SortingLayer l;
    l.id = static_cast<int>(i);
    l.name = names[i];
    l.value = static_cast<int>(i);
    out.push_back(l);
  }
  return out;
}

}  // namespace engine
