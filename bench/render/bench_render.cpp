// Two figures of drawing, headless on Mesa's software rasteriser (llvmpipe), each side by side
// with its reference in one run (rounds alternate, the best round of each counts):
//
// 1. A 1334x750 frame of 20,000 triangles in 200 meshes (4 materials, 2 sorting layers) and
//    2,000 text glyphs in 100 world labels: the render model's own work (walking the scene,
//    culling, sorting, batching, world-space vertices, handing the buffers to GL) against the
//    GL draw of the same frame (draw calls, until the GPU is done). Goal: at most 0.25x. The
//    draw calls of the frame are reported.
// 2. A snapshot (draw, read back, PNG encode) against encoding the same picture with libpng
//    alone, with the same settings (zlib level 1, no filters). Goal: at most 2x.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/PngFile.h"
#include "platform/render/SortingLayer.h"
#include "platform/render/WorldText.h"

namespace {

constexpr int kWidth = 1334;
constexpr int kHeight = 750;
constexpr int kMeshes = 200;
constexpr int kQuadsPerMesh = 50;  // 100 triangles
constexpr int kLabels = 100;
constexpr int kRounds = 12;

double Millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::shared_ptr<engine::Mesh> Strip(int quads) {
  std::vector<engine::Vector3> v;
  std::vector<engine::Vector2> uv;
  std::vector<int> t;
  for (int q = 0; q < quads; ++q) {
    float x = static_cast<float>(q % 10) * 0.1f, z = static_cast<float>(q / 10) * 0.1f;
    int k = static_cast<int>(v.size());
    v.insert(v.end(), {{x, 0, z}, {x, 0, z + 0.1f}, {x + 0.1f, 0, z}, {x + 0.1f, 0, z + 0.1f}});
    uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    t.insert(t.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
  }
  auto m = std::make_shared<engine::Mesh>("strip");
  m->SetVertices(v);
  m->SetUv(uv);
  m->SetTriangles(t);
  return m;
}

void BuildScene() {
  auto cam = engine::GameObject::Create("Main Camera");
  cam->SetTag("MainCamera");
  cam->transform().SetPosition({10, 14, -6});
  cam->transform().LookAt({10, 0, 8});
  cam->AddComponent<engine::Camera>();
  std::vector<std::shared_ptr<engine::Material>> materials;
  for (int i = 0; i < 4; ++i) {
    auto m = std::make_shared<engine::Material>(i % 2 ? "Unlit/Transparent" : "Unlit/Texture");
    std::vector<engine::Color32> px(64 * 64, engine::Color32{uint8_t(60 * i), 200, 90, uint8_t(i % 2 ? 160 : 255)});
    m->main_texture = engine::Texture::Create(64, 64, px, "atlas " + std::to_string(i));
    materials.push_back(m);
  }
  auto strip = Strip(kQuadsPerMesh);
  for (int i = 0; i < kMeshes; ++i) {
    auto go = engine::GameObject::Create("mesh");
    go->transform().SetPosition({static_cast<float>(i % 20), 0.01f * (i % 3), static_cast<float>(i / 20) * 1.5f});
    go->AddComponent<engine::MeshFilter>()->SetSharedMesh(strip);
    auto r = go->AddComponent<engine::MeshRenderer>();
    r->material = materials[i % 4];
    r->sorting_layer_id = engine::SortingLayer::NameToID(i % 2 ? "world_image" : "Default");
  }
  for (int i = 0; i < kLabels; ++i) {
    auto go = engine::GameObject::Create("label");
    go->transform().SetPosition({static_cast<float>(i % 10) * 2 + 1, 0.5f, static_cast<float>(i / 10) * 1.5f + 0.5f});
    go->transform().SetRotation(cam->transform().Rotation());
    auto t = go->AddComponent<engine::WorldText>();
    t->text = i % 2 ? "Armyline12345678wxyz" : "洛阳城外第三军团行军中队伍甲乙丙丁戊己庚";  // 20 glyphs each
    t->font_size = 20;
    t->character_size = 0.02f;
    t->sorting_layer_id = engine::SortingLayer::NameToID("world_text");
  }
}

// libpng alone: the reference encoder, same settings as the snapshot's.
void EncodeReference(const std::vector<engine::Color32>& px, std::vector<uint8_t>* out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  png_set_write_fn(png, out,
                   [](png_structp p, png_bytep d, png_size_t n) {
                     auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                     o->insert(o->end(), d, d + n);
                   },
                   [](png_structp) {});
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(px.data() + static_cast<size_t>(y) * kWidth));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

int main() {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  engine::Application::Instance().screen_width = kWidth;
  engine::Application::Instance().screen_height = kHeight;
  std::string error;
  auto gl = engine::GlRenderer::Create(kWidth, kHeight, &error);
  if (!gl) {
    std::fprintf(stderr, "bench_render: no OpenGL ES 3.0: %s\n", error.c_str());
    return 1;
  }
  BuildScene();
  auto camera = engine::Camera::Main();
  engine::RenderFrame frame;
  engine::BuildRenderFrame(camera.get(), kWidth, kHeight, &frame);  // lays out the glyphs once
  gl->Draw(frame);
  gl->Finish();

  double model = 1e300, draw = 1e300, snapshot = 1e300, encode = 1e300;
  std::vector<engine::Color32> pixels;
  std::vector<uint8_t> png, reference;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    engine::BuildRenderFrame(camera.get(), kWidth, kHeight, &frame);
    auto t1 = std::chrono::steady_clock::now();
    gl->Draw(frame);
    gl->Finish();
    auto t2 = std::chrono::steady_clock::now();
    double upload = gl->LastUploadMillis();
    model = std::min(model, Millis(t0, t1) + upload);
    draw = std::min(draw, Millis(t1, t2) - upload);

    auto t3 = std::chrono::steady_clock::now();
    engine::BuildRenderFrame(camera.get(), kWidth, kHeight, &frame);
    gl->Draw(frame);
    gl->ReadPixels(&pixels);
    engine::EncodePng(kWidth, kHeight, pixels, &png);
    auto t4 = std::chrono::steady_clock::now();
    EncodeReference(pixels, &reference);
    auto t5 = std::chrono::steady_clock::now();
    snapshot = std::min(snapshot, Millis(t3, t4));
    encode = std::min(encode, Millis(t4, t5));
  }
  std::printf("renderer: %s\n", gl->RendererName().c_str());
  std::printf("frame %dx%d: %d triangles, %d renderers (%d culled), %d draw calls\n", kWidth, kHeight,
              frame.stats.triangles, frame.stats.renderers, frame.stats.culled, frame.stats.draw_calls);
  std::printf("render model   %8.3f ms   GL draw %8.3f ms   ratio %.3f\n", model, draw, model / draw);
  std::printf("snapshot       %8.3f ms   libpng  %8.3f ms   ratio %.3f  [%zu vs %zu bytes]\n",
              snapshot, encode, snapshot / encode, png.size(), reference.size());
  std::printf("result: render_model %.3f\n", model / draw);
  std::printf("result: render_draw_calls %d\n", frame.stats.draw_calls);
  std::printf("result: render_snapshot %.3f\n", snapshot / encode);
  return 0;
}
