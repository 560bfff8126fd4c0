/*
 * Builds a small scene graph in memory, dumps it to JSON and checks the fields one object and
 * component at a time. The parent carries a mesh filter and a mesh renderer; its inactive child
 * carries a line renderer, so nesting and the active flag are tested together. The same dump is
 * then written to disk and compared with the in-memory one, which needs the scene to stay
 * unchanged in between.
 */
#include "platform/render/SceneDump.h"

#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

TEST(SceneDump, ObjectsTransformsAndRendererFields) {
  auto root = GameObject::Create("root");
  root->transform().SetPosition({1, 2, 3});
  auto child = GameObject::Create("child");
  child->transform().SetParent(&root->transform(), false);
  child->transform().SetLocalPosition({0, 0.123456f, 0});
  child->SetActive(false);
  auto line = child->AddComponent<LineRenderer>();
  line->SetSortingLayerName("world_text_1");
  line->sorting_order = 7;
  auto mesh = std::make_shared<Mesh>("grid");
  mesh->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  root->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
  auto material = std::make_shared<Material>("Unlit/Texture");
  material->main_texture = Texture::Create(1, 1, {{0, 0, 0, 255}}, "atlas");
  root->AddComponent<MeshRenderer>()->material = material;

  nlohmann::json j = DumpScene();
  // The child is parented, so it must appear under its parent's "children" and not as a second
  // top-level object.
  ASSERT_EQ(1u, j["objects"].size());
  const auto& r = j["objects"][0];
  EXPECT_EQ("root", r["name"]);
  EXPECT_EQ(nlohmann::json::parse(R"([1.0, 2.0, 3.0])"), r["transform"]["position"]);
  // Three indices make one triangle; uv and colors are 0 because the mesh was given neither.
  EXPECT_EQ(nlohmann::json::parse(R"({"type":"MeshFilter","enabled":true,
      "mesh":{"name":"grid","vertices":3,"triangles":1,"uv":0,"colors":0}})"), r["components"][0]);
  EXPECT_EQ("atlas", r["components"][1]["material"]["texture"]);
  const auto& c = r["children"][0];
  EXPECT_FALSE(c["active"]);
  // The dump rounds to four decimals: 0.123456 becomes 0.1235.
  EXPECT_EQ(0.1235, c["transform"]["local_position"][1]);
  EXPECT_EQ("LineRenderer", c["components"][0]["type"]);
  EXPECT_EQ("world_text_1", c["components"][0]["sorting_layer"]);
  EXPECT_EQ(4, c["components"][0]["sorting_layer_id"]);
  EXPECT_EQ(7, c["components"][0]["sorting_order"]);

  TempFolder dir;
  ASSERT_TRUE(WriteSceneDump(dir / "scene.json"));
  EXPECT_EQ(j, nlohmann::json::parse(ReadWholeFile(dir / "scene.json")));
  // The parent folders do not exist, and the writer reports that as false.
  EXPECT_FALSE(WriteSceneDump(dir / "no/such/folder/scene.json"));
}

}  // namespace
}  // namespace engine
