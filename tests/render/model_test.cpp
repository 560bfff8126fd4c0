// The render model without a GPU: meshes, textures, sorting, culling, batching, the overlay.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <zlib.h>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Overlay.h"
#include "platform/render/PngFile.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/WorldText.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

// Collects the engine's log lines while it lives. The sink is one for the whole process and the
// destructor sets it to null, so two captures must not overlap: the inner one would end the outer
// one's logging.
class LogCapture {
 public:
  LogCapture() { Debug::SetSink([this](const std::string& s) { lines.push_back(s); }); }
  ~LogCapture() { Debug::SetSink(nullptr); }
  // Counts lines that contain needle, not occurrences; two hits in one line count once.
  int Count(const std::string& needle) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

// size is half the side: the default quad runs from -1 to 1 on both axes. It has 4 vertices and 6
// indices, numbers the tests below rely on.
std::shared_ptr<Mesh> Quad(float size = 1) {
  auto m = std::make_shared<Mesh>("quad");
  m->SetVertices({{-size, -size, 0}, {-size, size, 0}, {size, -size, 0}, {size, size, 0}});
  m->SetUv({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  m->SetTriangles({0, 1, 2, 2, 1, 3});
  return m;
}

std::shared_ptr<GameObject> MeshObject(const std::string& name, std::shared_ptr<Mesh> mesh,
                                       std::shared_ptr<Material> material, Vector3 pos) {
  auto go = GameObject::Create(name);
  go->transform().SetPosition(pos);
  go->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
  go->AddComponent<MeshRenderer>()->material = std::move(material);
  return go;
}

// From the default place, objects around z = 0 are 10 units ahead, and those below z = -10 are
// behind the camera.
std::shared_ptr<Camera> MainCamera(Vector3 pos = {0, 0, -10}) {
  auto go = GameObject::Create("Main Camera");
  go->SetTag("MainCamera");
  go->transform().SetPosition(pos);
  return go->AddComponent<Camera>();
}

TEST(SortingLayer, BuiltInLayersInDrawOrder) {
  struct Case { const char* name; int id; };
  const Case cases[] = {{"Default", 0}, {"world_image", 1}, {"world_text", 2},
                        {"world_image_1", 3}, {"world_text_1", 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.id, SortingLayer::NameToID(c.name)) << c.name;
    EXPECT_EQ(c.name, SortingLayer::IDToName(c.id));
    EXPECT_EQ(c.id, SortingLayer::GetLayerValueFromID(c.id));
  }
  // Unknown names and ids do not fail: the name falls back to 0, the id of "Default", and an
  // unknown id has an empty name and the value 0.
  EXPECT_EQ(0, SortingLayer::NameToID("no such layer"));
  EXPECT_EQ("", SortingLayer::IDToName(99));
  EXPECT_EQ(0, SortingLayer::GetLayerValueFromID(-1));
  int added = SortingLayer::Add("effects");
  EXPECT_EQ(5, added);
  // Adding a name a second time returns the id it already has, so the count goes from 5 to 6 and
  // no further.
  EXPECT_EQ(added, SortingLayer::Add("effects"));
  EXPECT_EQ(6u, SortingLayer::Layers().size());
}

TEST(Mesh, RefusesTrianglesThatLeaveTheVertices) {
  LogCapture log;
  auto m = Quad();
  struct Case { std::vector<int> triangles; const char* why; };
  const Case cases[] = {{{0, 1, 4}, "out of range"}, {{0, 1, -1}, "out of range"}, {{0, 1}, "multiple of 3"}};
  for (const Case& c : cases) {
    // Cleared on each pass, so that the count of 1 means one message for this refusal and not a
    // sum over the cases.
    log.lines.clear();
    EXPECT_FALSE(m->SetTriangles(c.triangles));
    EXPECT_EQ(1, log.Count("GE_EXC")) << c.why;
    EXPECT_EQ(1, log.Count(c.why));
    EXPECT_EQ(6u, m->Triangles().size()) << "the old list stays";
  }
  log.lines.clear();
  // One coordinate pair for 4 vertices is refused, since the array must match the vertices one to
  // one.
  EXPECT_FALSE(m->SetUv({{0, 0}}));
  EXPECT_EQ(1, log.Count("texture coordinates for 4 vertices"));
}

TEST(Mesh, FewerVerticesLaterMakeItUndrawableWithOneLine) {
  LogCapture log;
  auto cam = MainCamera();
  auto mesh = Quad();
  MeshObject("bad", mesh, nullptr, {0, 0, 0});
  // The triangles still name vertex 3, but only 0 to 2 are left. SetVertices() accepts this; the
  // mesh is turned away when a frame is built.
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  EXPECT_TRUE(mesh->Uv().empty()) << "arrays that no longer match are dropped";
  RenderFrame frame;
  for (int i = 0; i < 3; ++i) BuildRenderFrame(cam.get(), 64, 64, &frame);
  EXPECT_TRUE(frame.batches.empty());
  // The statistics belong to one frame, so three builds leave 1 here and not 3. The log line is
  // also written once, not with each frame.
  EXPECT_EQ(1, frame.stats.refused);
  EXPECT_EQ(1, log.Count("GE_EXC [Mesh] \"quad\": not drawn"));
}

TEST(MeshFilter, InstanceGetsItsOwnMeshOnFirstUse) {
  auto tmpl = GameObject::CreateTemplate("overlay");
  auto shared = Quad();
  tmpl->AddComponent<MeshFilter>()->SetSharedMesh(shared);
  auto a = Instantiate(tmpl);
  auto b = Instantiate(tmpl);
  auto fa = a->GetComponent<MeshFilter>();
  // SharedMesh() hands out the template's mesh without copying it, so it is asked before GetMesh()
  // makes the instance's own copy.
  EXPECT_EQ(shared, fa->SharedMesh());
  auto own = fa->GetMesh();
  EXPECT_NE(shared, own);
  EXPECT_EQ(own, fa->GetMesh());
  // Shrinks the copy to one triangle. The shared mesh and the other instance must keep their 6
  // indices, which shows that neither is tied to this copy.
  own->SetTriangles({2, 1, 0});
  EXPECT_EQ(6u, shared->Triangles().size());
  EXPECT_EQ(6u, b->GetComponent<MeshFilter>()->GetMesh()->Triangles().size());
}

TEST(Texture, LoadsPngAndFallsBackToAVisiblePlaceholder) {
  TempFolder dir;
  std::vector<Color32> px = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
  ASSERT_TRUE(WritePngFile(dir / "ok.png", 2, 2, px));
  auto ok = Texture::LoadFile(dir / "ok.png");
  EXPECT_FALSE(ok->IsPlaceholder());
  EXPECT_EQ(2, ok->Width());
  EXPECT_EQ(px, ok->Pixels());
  // The last pixel's alpha of 128 is what makes the picture count as transparent.
  EXPECT_TRUE(ok->HasTransparency());

  // A built-in resource by name, without its extension.
  ::mkdir((dir / "res").c_str(), 0755);
  ::mkdir((dir / "res/ui").c_str(), 0755);
  ASSERT_TRUE(WritePngFile(dir / "res/ui/atlas.png", 2, 2, px));
  Application::Instance().resources_path = dir / "res";
  auto res = Texture::LoadResource("ui/atlas");
  EXPECT_FALSE(res->IsPlaceholder());
  EXPECT_EQ("ui/atlas", res->Name());

  std::string png = ReadWholeFile(dir / "ok.png");
  WriteWholeFile(dir / "cut.png", png.substr(0, png.size() / 2));
  WriteWholeFile(dir / "text.png", "not a picture");
  // A header that claims 8000x8000 pixels in a file of a few bytes.
  std::string huge = png;
  // 0x1f40 is 8000, written with the high byte first, as PNG stores its numbers.
  const unsigned char side[4] = {0, 0, 0x1f, 0x40};
  // The width starts at byte 16, after the 8-byte signature, the chunk length and the chunk type;
  // the height follows at byte 20.
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  // The checksum covers 4 bytes of type and 13 of data, from byte 12 to 28. Without a matching one
  // at byte 29, the file could be refused for its checksum before its size is looked at.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);  // IHDR type + data
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  WriteWholeFile(dir / "huge.png", huge);
  {
    LogCapture log;
    Texture::LoadFile(dir / "huge.png");
    EXPECT_EQ(1, log.Count("size 8000x8000 does not fit in")) << (log.lines.empty() ? "" : log.lines[0]);
  }
  {
    LogCapture log;
    EXPECT_TRUE(Texture::LoadResource("ui/none")->IsPlaceholder());
    EXPECT_EQ(1, log.Count("GE_EXC [Texture] cannot load \"ui/none\": no such resource"));
  }
  for (const std::string name : {"cut.png", "text.png", "missing.png", "huge.png"}) {
    // A new capture on each pass, so that exactly one line per failed load can be checked.
    LogCapture log;
    auto t = Texture::LoadFile(dir / name);
    EXPECT_TRUE(t->IsPlaceholder()) << name;
    EXPECT_EQ(1u, log.lines.size()) << name;
    EXPECT_EQ(1, log.Count("GE_EXC [Texture] cannot load \"" + dir / name + "\"")) << name;
    EXPECT_NE(t->GetPixel(0, 0), t->GetPixel(2, 0)) << "a checker, not a plain colour";
  }
}

TEST(RenderFrame, SortsTransparentByLayerThenOrderAndSwapsWithThem) {
  auto cam = MainCamera();
  auto red = std::make_shared<Material>("Unlit/Transparent");
  red->color = {1, 0, 0, 1};
  // The two textures have the same pixel. Their names are what tells the batches apart, and being
  // different textures they keep the quads from being merged into one batch.
  red->main_texture = Texture::Create(1, 1, {{255, 255, 255, 255}}, "red");
  auto blue = std::make_shared<Material>("Unlit/Transparent");
  blue->main_texture = Texture::Create(1, 1, {{255, 255, 255, 255}}, "blue");
  auto a = MeshObject("a", Quad(), red, {0, 0, 0})->GetComponent<MeshRenderer>();
  auto b = MeshObject("b", Quad(), blue, {0, 0, 0})->GetComponent<MeshRenderer>();
  RenderFrame frame;
  // Builds the frame anew and names the texture drawn first, that is, the one furthest below.
  auto first_texture = [&] {
    BuildRenderFrame(cam.get(), 64, 64, &frame);
    EXPECT_EQ(2u, frame.batches.size());
    return frame.batches.empty() ? std::string() : frame.batches[0].texture->Name();
  };
  // "a" has order 1 against 0 for "b", so blue is drawn first and red lies over it. With -1 this
  // turns round.
  a->sorting_order = 1;
  EXPECT_EQ("blue", first_texture());
  a->sorting_order = -1;
  EXPECT_EQ("red", first_texture());
  // The layer comes before the order.
  a->sorting_order = 5;
  b->SetSortingLayerName("world_text");
  // Red stays below in spite of its order 5, because its layer "Default" comes before
  // "world_text".
  EXPECT_EQ("red", first_texture());
}

// Seen from z = -10, the glass quads are 10 and 15 away and the solid one 20. The solid one comes
// first although it is furthest; then the far glass goes before the near one, so that the near one
// blends over it.
TEST(RenderFrame, OpaqueBeforeTransparentAndFarToNearForTransparent) {
  auto cam = MainCamera();
  auto glass = std::make_shared<Material>("Unlit/Transparent");
  auto solid = std::make_shared<Material>();
  glass->main_texture = Texture::Create(1, 1, {{9, 9, 9, 255}}, "glass");
  auto glass2 = std::make_shared<Material>("Unlit/Transparent");
  glass2->main_texture = Texture::Create(1, 1, {{9, 9, 9, 255}}, "glass far");
  MeshObject("near glass", Quad(), glass, {0, 0, 0});
  MeshObject("far glass", Quad(), glass2, {0, 0, 5});
  MeshObject("solid", Quad(), solid, {0, 0, 10});
  RenderFrame frame;
  BuildRenderFrame(cam.get(), 64, 64, &frame);
  ASSERT_EQ(3u, frame.batches.size());
  EXPECT_FALSE(frame.batches[0].blend);
  EXPECT_EQ("glass far", frame.batches[1].texture->Name());
  EXPECT_EQ("glass", frame.batches[2].texture->Name());
}

TEST(RenderFrame, CullsWhatTheCameraCannotSeeAndBatchesOneMaterial) {
  auto cam = MainCamera();
  auto m = std::make_shared<Material>();
  // The centres run from x = -1.5 to 1.2 in steps of 0.3, all in view and with one material, so
  // they can share a batch.
  for (int i = 0; i < 10; ++i) MeshObject("in", Quad(0.2f), m, {i * 0.3f - 1.5f, 0, 0});
  MeshObject("behind", Quad(), m, {0, 0, -20});
  MeshObject("far left", Quad(), m, {-100, 0, 0});
  auto off = MeshObject("disabled", Quad(), m, {0, 0, 0});
  off->GetComponent<MeshRenderer>()->SetEnabled(false);
  RenderFrame frame;
  BuildRenderFrame(cam.get(), 64, 64, &frame);
  // 10 visible, 1 behind the camera and 1 far to the left make 12. The disabled renderer is not
  // counted at all, not even as culled.
  EXPECT_EQ(12, frame.stats.renderers);
  EXPECT_EQ(2, frame.stats.culled);
  ASSERT_EQ(1u, frame.batches.size());
  EXPECT_EQ(10, frame.batches[0].renderer_count);
  // Two triangles for each of the 10 quads that were kept.
  EXPECT_EQ(20, frame.stats.triangles);
  // Vertices are in world space, indices point inside the frame's vertices.
  for (uint32_t i : frame.indices) EXPECT_LT(i, frame.vertices.size());
  float left = 0;
  for (const DrawVertex& v : frame.vertices) left = std::min(left, v.position.x);
  EXPECT_FLOAT_EQ(-1.5f - 0.2f, left);
  // Opaque ones go near to far: the middle quad first.
  EXPECT_NEAR(0, frame.vertices[0].position.x + 0.2f, 1e-4);
}

TEST(RenderFrame, LineFacesTheCameraWithItsWidthsAndColours) {
  // The camera stands 10 above the origin. The line runs along x in the y = 0 plane, so its width
  // has to open along z to face the camera.
  auto cam = MainCamera({0, 10, 0});
  cam->transform().SetEulerAngles({90, 0, 0});  // looking straight down
  auto line = GameObject::Create("line")->AddComponent<LineRenderer>();
  line->SetPositions({-2, 0, 0}, {2, 0, 0});
  line->start_width = 0.2f;
  line->end_width = 0.6f;
  line->start_color = {1, 0, 0, 1};
  line->end_color = {0, 0, 1, 1};
  RenderFrame frame;
  BuildRenderFrame(cam.get(), 64, 64, &frame);
  ASSERT_EQ(4u, frame.vertices.size());
  EXPECT_TRUE(frame.batches[0].blend);
  // Seen from above the band spreads along z, not y.
  EXPECT_NEAR(0.2f, std::abs(frame.vertices[0].position.z - frame.vertices[1].position.z), 1e-5);
  // Vertices 0 and 1 are the two edges at the start, 2 and 3 those at the end, so each pair is
  // apart by the width set for its end.
  EXPECT_NEAR(0.6f, std::abs(frame.vertices[2].position.z - frame.vertices[3].position.z), 1e-5);
  EXPECT_FLOAT_EQ(0, frame.vertices[0].position.y);
  EXPECT_EQ((Color32{255, 0, 0, 255}), frame.vertices[0].color);
  EXPECT_EQ((Color32{0, 0, 255, 255}), frame.vertices[3].color);
  LogCapture log;
  // A line of two positions has the indices 0 and 1, so 2 is reported.
  line->SetPosition(2, {0, 0, 0});
  EXPECT_EQ(1, log.Count("GE_EXC [LineRenderer] SetPosition index 2"));
}

// The four quads make three batches: the first two are alike and merge, the third differs by its
// clip, and the fourth by having no texture. Batches follow the order in which the quads were
// added.
TEST(Overlay, BelongsToOneFrameAndBatchesByTextureAndClip) {
  auto& overlay = Overlay::Instance();
  auto atlas = Texture::Create(1, 1, {{1, 2, 3, 255}}, "atlas");
  OverlayQuad q;
  q.rect = {10, 20, 30, 40};
  q.texture = atlas;
  overlay.AddQuad(q);
  overlay.AddQuad(q);
  q.clipped = true;
  q.clip = {0, 0, 15.5f, 100};
  overlay.AddQuad(q);
  q.texture = nullptr;
  overlay.AddQuad(q);
  RenderFrame frame;
  // The overlay is placed in pixels, so it is built even without a camera.
  BuildRenderFrame(nullptr, 64, 64, &frame);
  ASSERT_EQ(3u, frame.overlay_batches.size());
  EXPECT_EQ(2, frame.overlay_batches[0].renderer_count);
  // The clip's right edge at 15.5 is widened to the whole pixel 16.
  EXPECT_EQ((PixelRect{0, 0, 16, 100}), frame.overlay_batches[1].clip);
  EXPECT_EQ((Vector3{10, 20, 0}), frame.overlay_vertices[0].position);
  // Overlay y grows downwards while the texture's v grows upwards, so the top corner takes v = 1.
  EXPECT_EQ((Vector2{0, 1}), frame.overlay_vertices[0].uv) << "top-left shows the texture's top";
  Engine::Instance().Frame();
  EXPECT_TRUE(overlay.Items().empty()) << "a new frame starts empty";
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(Texture, KnowsWhichRowsChangedSinceAVersion) {
  auto t = Texture::Create(4, 10, std::vector<Color32>(40), "atlas");
  uint64_t v0 = t->Version();
  t->ApplyRows(2, 4);
  uint64_t v1 = t->Version();
  t->ApplyRows(7, 8);
  int first = -1, end = -1;
  ASSERT_TRUE(t->ChangedRowsSince(v0, &first, &end));
  // The end row is exclusive. Changes to rows 2 to 3 and row 7 come back as one span, 2 to 8,
  // which also takes in the untouched rows between them.
  EXPECT_EQ(2, first);
  EXPECT_EQ(8, end);
  ASSERT_TRUE(t->ChangedRowsSince(v1, &first, &end));
  EXPECT_EQ(7, first);
  // No change is still a valid answer, given as an empty span. False is kept for "the rows are not
  // known", when the caller needs the whole picture.
  ASSERT_TRUE(t->ChangedRowsSince(t->Version(), &first, &end));
  EXPECT_EQ(first, end) << "nothing changed";
  t->Apply();  // a whole new picture
  EXPECT_FALSE(t->ChangedRowsSince(v1, &first, &end));
  for (int i = 0; i < 40; ++i) t->ApplyRows(0, 1);
  // The history has a limit: going back 39 versions is refused, going back 3 is answered.
  EXPECT_FALSE(t->ChangedRowsSince(t->Version() - 39, &first, &end)) << "too long ago";
  EXPECT_TRUE(t->ChangedRowsSince(t->Version() - 3, &first, &end));
}

TEST(PngFile, LargePicturesRoundTripThroughTheStripEncoder) {
  // Tall enough to be deflated in strips; odd sizes so that strips differ in length.
  const int w = 333, h = 401;
  std::vector<Color32> px(static_cast<size_t>(w) * h);
  // The fixed seed gives the same noise in each run, so a failure can be repeated. Unsigned
  // overflow in the step below wraps by definition.
  uint32_t seed = 12345;
  for (auto& p : px) {
    seed = seed * 1103515245u + 12345u;
    p = {uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t((seed >> 8) & 0xF0), 255};
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(EncodePng(w, h, px, &png));
  auto back = Texture::LoadPng(png, "strips");
  ASSERT_FALSE(back->IsPlaceholder());
  EXPECT_EQ(w, back->Width());
  EXPECT_EQ(h, back->Height());
  EXPECT_TRUE(back->Pixels() == px);
  // 5 pixels cannot fill 333 x 401, which needs 133533, so the encoder refuses.
  EXPECT_FALSE(EncodePng(w, h, std::vector<Color32>(5), &png));
}

}  // namespace
}  // namespace engine
