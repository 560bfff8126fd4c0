// Sorting layers: named draw layers that order renderers before their sorting order and their
// distance to the camera. A renderer names its layer by id; the layer's value (its place in
// the list) decides the order. The built-in list, back to front:
//
//   value  id  name
//   0      0   "Default"        everything that names no layer
//   1      1   "world_image"    images of UI drawn in the world (grid UI)
//   2      2   "world_text"     their text, above every world image
//   3      3   "world_image_1"  images of the front-most world UI (army line panels)
//   4      4   "world_text_1"   their text, above everything else
//
//   int id = engine::SortingLayer::NameToID("world_text");      // 2
//   int v  = engine::SortingLayer::GetLayerValueFromID(id);    // 2
//
// An unknown name gives id 0 (the default layer), an unknown id value 0 and name "", as the
// phone engine answers. Add appends a layer in front of all others. Main thread.
#pragma once

#include <string>
#include <vector>

namespace engine {

class SortingLayer {
 public:
  int id = 0;
  std::string name;
  int value = 0;

  static int NameToID(const std::string& name);
  static std::string IDToName(int id);
  static int GetLayerValueFromID(int id);
  static bool IsValid(int id);
  // Appends a layer (drawn after every existing one) and answers its id; an existing name
  // keeps its layer and answers its id.
  static int Add(const std::string& name);
  static std::vector<SortingLayer> Layers();
};

}  // namespace engine
