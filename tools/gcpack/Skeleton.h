// gcpack skeleton: a skeleton file (platform/skeleton/SkeletonFormat.h) from a JSON
// description.
//
//   gcpack skeleton IN.json OUT_FILE
//
// {"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 0, "y": 10,
//             "rotation": 0, "scaleX": 1, "scaleY": 1}],              // parents first
//  "slots": [{"name": "body", "bone": "root", "color": [1, 1, 1, 1], "attachment": "body"}],
//  "skins": {"default": {"body": {"body": {"x": 0, "y": 0, "rotation": 0, "width": 20,
//                                          "height": 40, "uv": [0, 0, 1, 1]}}}},
//  "animations": {"walk": {"duration": 1,                             // default: last key
//     "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}],
//                       "translate": [{"time": 0, "x": 0, "y": 0}],
//                       "scale": [{"time": 0, "x": 1, "y": 1}]}},
//     "slots": {"body": {"color": [{"time": 0, "color": [1, 0, 0, 1]}]}}}}}
//
// Skins map slot name -> attachment name -> rectangle. Every member but the names is
// optional; an unknown bone or slot name, two bones or two slots of one name, a child before
// its parent, a negative duration or falling key times are errors (one line, exit status 1, no
// file written).
#pragma once

#include <string>
#include <vector>

#include "platform/skeleton/SkeletonData.h"

namespace gcpack {

// The skeleton data a JSON description gives; throws std::runtime_error naming the fault.
skeleton::SkeletonData SkeletonFromJson(const std::string& text);

int SkeletonMain(int argc, char** argv);

}  // namespace gcpack
