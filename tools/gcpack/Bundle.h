// gcpack bundle: builds an asset bundle container (platform/assets/AssetBundleFormat.h)
// from a readable source folder.
//
//   gcpack bundle SOURCE_DIR OUT_FILE
//
// Every file below SOURCE_DIR becomes one entry, named by its path relative to the folder
// (with "/" between folders) behind an optional prefix and without its last extension, its
// kind told by its ending:
//
//   NAME.prefab.json   object template NAME.prefab (one root object)
//   NAME.scene.json    scene NAME.scene: {"objects": [object, ...]}
//   NAME.asset.json    data asset NAME.asset: {"kind": K, field: value, ...}
//   NAME.png           texture NAME (PNG bytes, checked)
//   NAME.wav|ogg|flac  audio clip NAME (bytes checked to be of that format)
//   NAME.skel.json     skeleton NAME.skel, described as for `gcpack skeleton`, stored as its file
//   NAME.skel.bytes    skeleton NAME.skel, a skeleton file as it is
//   NAME.uipkg.bytes   UI package NAME.uipkg
//   anything else      text asset under its whole name, extension included
//
// So the asset path "units/army.prefab.ab" (template name "units/army.prefab") is the bundle
// of "units/army.prefab.json".
//
// An object is {"name", "tag", "active", "position": [x,y,z], "rotation": [x,y,z] (Euler
// degrees) or {"quat": [x,y,z,w]}, "scale", "components": [{"kind": K, field: value, ...}],
// "children": [object, ...]}, every member optional. Field values: null, true/false,
// integers, numbers, strings, lists [..], and the one-member objects {"vec2"|"vec3"|"vec4":
// [..]}, {"color": [r,g,b(,a)]}, {"ref": "Child/Grandchild"} (an object of the same template,
// "" its root; in a scene the path starts with a root's name) and {"asset": NAME}.
//
// The optional SOURCE_DIR/bundle.json (not itself an entry) says:
//   {"prefix": "Assets/Resources/Public/OperatingSystem/",
//    "dependencies": {"-ui/a.tpl": {"external": ["-ui/common.prefab.ab"],
//                                   "internal": ["-ui/a_atlas"]}}}
// For each template named there, the two dependency lists become text entries named
// lower-cased (prefix + name) + "@dep.bytes" and + "@depinternal.bytes", each one value of
// the script packing format: a list of strings. Internal names get the prefix too.
//
// Entries are written in sorted name order, so the same folder always gives the same bytes.
#pragma once

namespace gcpack {

int BundleMain(int argc, char** argv);

}  // namespace gcpack
