/*
 * Draws render frames into an offscreen framebuffer through an EGL context of its own. Create runs
 * the set-up as a chain of library, display, context, program and target, where each step uses
 * what the earlier ones left in Impl. Draw clears the target, uploads and draws the scene batches,
 * then does the same for the overlay with a pixel matrix, so both passes share one program, vertex
 * array and pair of buffers. Textures are cached by picture address and refreshed as batches name
 * them. GL acts on whichever context the thread has bound, so drawing and reading make this one
 * current first.
 */
#include "platform/render/GlRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "platform/engine/Debug.h"
#include "platform/render/GlLibrary.h"

namespace engine {
namespace {

// Locations 0, 1 and 2 must match the attribute numbers CreateProgram sets up; nothing looks them
// up by name.
const char* const kVertexShader = R"(#version 300 es
uniform mat4 u_matrix;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
  gl_Position = u_matrix * vec4(a_position, 1.0);
  // Texture rows are uploaded top first, and v = 0 is the bottom of a picture.
  v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
  v_color = a_color;
}
)";

const char* const kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = texture(u_texture, v_uv) * v_color; }
)";

// A GL texture with the version and size of the picture last sent to it. The weak pointer lets the
// cache notice that a picture has died without keeping it alive.
struct GlTexture {
  std::weak_ptr<Texture> source;
  GLuint id = 0;
  uint64_t version = 0;
  int width = 0, height = 0;
};

}  // namespace

// Owns the GL and EGL objects. Zero, or an EGL_NO_ value, marks one that was not made, so the
// destructor also works after a Create that stopped halfway.
struct GlRenderer::Impl {
  const GlLibrary* gl = nullptr;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // a 1x1 pbuffer where surfaceless contexts are missing
  GLuint framebuffer = 0, color = 0, depth = 0;
  GLuint program = 0;
  GLint u_matrix = -1, u_texture = -1;
  GLuint vao = 0, vbo = 0, ibo = 0;
  int width = 0, height = 0;
  double upload_ms = 0;
  // A new picture can get the address of a dead one, so a matching key alone does not prove a
  // match; TextureId checks source too.
  std::unordered_map<const Texture*, GlTexture> textures;

  ~Impl() {
    if (!gl) return;
    if (context != EGL_NO_CONTEXT) {
      // GL names belong to a context, so it has to be current for the deletes to reach them. It is
      // unbound again before it is destroyed, because EGL puts off destroying a context that is
      // still current.
      MakeCurrent();
      for (auto& [key, t] : textures) gl->glDeleteTextures(1, &t.id);
      if (program) gl->glDeleteProgram(program);
      if (vao) gl->glDeleteVertexArrays(1, &vao);
      if (vbo) gl->glDeleteBuffers(1, &vbo);
      if (ibo) gl->glDeleteBuffers(1, &ibo);
      if (framebuffer) gl->glDeleteFramebuffers(1, &framebuffer);
      if (color) gl->glDeleteRenderbuffers(1, &color);
      if (depth) gl->glDeleteRenderbuffers(1, &depth);
      gl->eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      gl->eglDestroyContext(display, context);
    }
    if (surface != EGL_NO_SURFACE) gl->eglDestroySurface(display, surface);
    // The display stays initialised: EGL displays are shared per process, and terminating
    // one under another renderer would pull its context away.
    gl->eglReleaseThread();
  }

  bool MakeCurrent() { return gl->eglMakeCurrent(display, surface, surface, context) == EGL_TRUE; }

  // eglGetError reports on the thread's latest EGL call and resets the code, so this has to be
  // called straight after the failure.
  std::string EglError(const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (EGL error 0x%04x)", gl->eglGetError());
    return std::string(what) + buf;
  }

  bool OpenDisplay(std::string* error) {
    // Surfaceless first: no display server, no device files beyond the render node. Then
    // the default display, which a desktop session answers.
    if (gl->eglGetPlatformDisplayEXT) {
      display = gl->eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      // Going back to EGL_NO_DISPLAY after a failed initialise is what sends control on to the
      // default display below.
      if (display != EGL_NO_DISPLAY && !gl->eglInitialize(display, nullptr, nullptr)) display = EGL_NO_DISPLAY;
    }
    if (display == EGL_NO_DISPLAY) {
      display = gl->eglGetDisplay(EGL_DEFAULT_DISPLAY);
      if (display == EGL_NO_DISPLAY || !gl->eglInitialize(display, nullptr, nullptr)) {
        *error = EglError("no EGL display");
        return false;
      }
    }
    return true;
  }

  bool CreateContext(std::string* error) {
    if (!gl->eglBindAPI(EGL_OPENGL_ES_API)) {
      *error = EglError("EGL has no OpenGL ES");
      return false;
    }
    const char* extensions = gl->eglQueryString(display, EGL_EXTENSIONS);
    bool surfaceless = extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context");
    // A surface type of 0 demands no kind of surface. Leaving the attribute out would make EGL ask
    // for window support, its default, which a headless display may lack.
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                              EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
                              EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!gl->eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) {
      *error = EglError("no EGL configuration for OpenGL ES 3");
      return false;
    }
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    context = gl->eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT) {
      *error = EglError("cannot create an OpenGL ES 3.0 context");
      return false;
    }
    // The pbuffer only satisfies eglMakeCurrent. Its size does not limit drawing, since frames go
    // to the framebuffer object.
    if (!surfaceless) {
      const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      surface = gl->eglCreatePbufferSurface(display, config, pbuffer);
      if (surface == EGL_NO_SURFACE) {
        *error = EglError("cannot create a pbuffer");
        return false;
      }
    }
    if (!MakeCurrent()) {
      *error = EglError("cannot make the context current");
      return false;
    }
    return true;
  }

  // Returns 0 on failure, with the driver's log in error, cut to the 1023 characters the buffer
  // holds.
  GLuint Compile(GLenum kind, const char* source, std::string* error) {
    GLuint s = gl->glCreateShader(kind);
    gl->glShaderSource(s, 1, &source, nullptr);
    gl->glCompileShader(s);
    GLint ok = 0;
    gl->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {0};
      gl->glGetShaderInfoLog(s, sizeof log, nullptr, log);
      *error = std::string("shader does not compile: ") + log;
      gl->glDeleteShader(s);
      return 0;
    }
    return s;
  }

  bool CreateProgram(std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fs) {
      gl->glDeleteShader(vs);
      return false;
    }
    program = gl->glCreateProgram();
    gl->glAttachShader(program, vs);
    gl->glAttachShader(program, fs);
    gl->glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it along with the program, so the shader
    // names need not be kept.
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    GLint ok = 0;
    gl->glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // A program that does not link stays in the field, and the destructor deletes it.
    if (!ok) {
      char log[1024] = {0};
      gl->glGetProgramInfoLog(program, sizeof log, nullptr, log);
      *error = std::string("program does not link: ") + log;
      return false;
    }
    u_matrix = gl->glGetUniformLocation(program, "u_matrix");
    u_texture = gl->glGetUniformLocation(program, "u_texture");
    gl->glGenVertexArrays(1, &vao);
    gl->glGenBuffers(1, &vbo);
    gl->glGenBuffers(1, &ibo);
    // The vertex array records the attribute layout and the index buffer binding, so Draw gets
    // both back by binding vao alone.
    gl->glBindVertexArray(vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    // Position takes bytes 0 to 11, texture coordinates 12 to 19 and colour 20 to 23. The offsets
    // below are written by hand and must follow any change to DrawVertex.
    static_assert(sizeof(DrawVertex) == 24, "vertex layout");
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(0));
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(12));
    gl->glEnableVertexAttribArray(2);
    // GL_TRUE scales each byte to 0..1, so 255 reaches the shader as 1.0.
    gl->glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex), reinterpret_cast<void*>(20));
    gl->glBindVertexArray(0);
    return true;
  }

  // Makes the target on the first call; later calls give the same GL names new storage. The size
  // is recorded only once the framebuffer is complete.
  bool CreateTarget(int w, int h, std::string* error) {
    if (!framebuffer) {
      gl->glGenFramebuffers(1, &framebuffer);
      gl->glGenRenderbuffers(1, &color);
      gl->glGenRenderbuffers(1, &depth);
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, color);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Depth and stencil share one buffer: depth-tested batches need the first, DrawMasks the
    // second.
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    GLenum status = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      *error = "offscreen target " + std::to_string(w) + "x" + std::to_string(h) + " incomplete (" +
               std::to_string(status) + ")";
      return false;
    }
    width = w;
    height = h;
    return true;
  }

  // Returns the GL name for a picture, uploading it when it is new or its version has changed. An
  // upload leaves the texture bound but a cache hit does not, so DrawBatches binds the result
  // either way.
  GLuint TextureId(const std::shared_ptr<Texture>& t) {
    GlTexture& e = textures[t.get()];
    // A fresh entry has an empty weak pointer, which counts as expired, so it takes the full
    // upload. So does an entry left by a dead picture at the same address.
    bool stale = e.source.expired() || e.source.lock() != t;
    if (e.id && !stale && e.version == t->Version()) return e.id;
    if (!e.id) gl->glGenTextures(1, &e.id);
    gl->glBindTexture(GL_TEXTURE_2D, e.id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    int first = 0, end = t->Height();
    if (!stale && e.width == t->Width() && e.height == t->Height()) {
      // Pictures that change a little at a time (the glyph atlas) send only the changed rows.
      if (!t->ChangedRowsSince(e.version, &first, &end)) {
        // With no row range to go by, the whole picture is sent into the existing storage.
        first = 0;
        end = t->Height();
      }
      if (end > first) {
        // With first 10, end 14 and a width of 256, four rows are sent, starting at pixel 2560.
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, t->Width(), end - first, GL_RGBA, GL_UNSIGNED_BYTE,
                            t->Pixels().data() + static_cast<size_t>(first) * t->Width());
      }
    } else {
      gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->Width(), t->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       t->Pixels().data());
    }
    GLint filter = t->filter_mode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint wrap = t->wrap_mode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    e.source = t;
    e.version = t->Version();
    e.width = t->Width();
    e.height = t->Height();
    return e.id;
  }

  // Textures whose pictures are gone give their GL names back.
  void DropExpiredTextures() {
    for (auto it = textures.begin(); it != textures.end();) {
      if (it->second.source.expired()) {
        gl->glDeleteTextures(1, &it->second.id);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Fills whichever buffers are bound, so vao and vbo must be bound first. The time is added up
  // because a frame can upload twice, once for the scene and once for the overlay.
  void Upload(const std::vector<DrawVertex>& vertices, const std::vector<uint32_t>& indices) {
    auto start = std::chrono::steady_clock::now();
    // New storage each frame: the driver need not wait for the last frame's draws.
    gl->glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(DrawVertex), vertices.data(), GL_STREAM_DRAW);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data(), GL_STREAM_DRAW);
    upload_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  // Leaves the stencil passing only where every mask of b covers: each mask in turn raises the
  // count where all before it passed (the clear and the masks stay inside the scissor).
  void DrawMasks(const DrawBatch& b) {
    gl->glEnable(GL_STENCIL_TEST);
    gl->glStencilMask(0xff);
    gl->glClearStencil(0);
    // Counts left by an earlier masked batch would corrupt this one, so each starts from zero.
    gl->glClear(GL_STENCIL_BUFFER_BIT);
    // Masks mark the stencil only; colour writes stay off until the last one is drawn.
    gl->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    for (size_t k = 0; k < b.masks.size(); ++k) {
      // With two masks, a pixel inside both goes from 0 to 1 to 2. One inside only the second
      // stays at 0, because mask 1 asks for a count of 1. Each mask is a quad of 6 indices.
      gl->glStencilFunc(GL_EQUAL, static_cast<GLint>(k), 0xff);
      gl->glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(b.mask_first_index + 6 * k) * sizeof(uint32_t)));
    }
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The batch itself passes only where the count equals the number of masks, 2 in that example,
    // and KEEP stops it from changing the counts.
    gl->glStencilFunc(GL_EQUAL, static_cast<GLint>(b.masks.size()), 0xff);
  }

  void DrawBatches(const std::vector<DrawBatch>& batches) {
    for (const DrawBatch& b : batches) {
      // Skipping here also avoids uploading a texture that nothing would show.
      if (b.index_count == 0) continue;
      gl->glBindTexture(GL_TEXTURE_2D, TextureId(b.texture));
      if (b.blend) {
        gl->glEnable(GL_BLEND);
        // Alpha has its own factors so that coverage adds up in the target: 0.5 drawn over 0.5
        // gives 0.5 + 0.5 × 0.5 = 0.75. With the colour factors it would stay at 0.5.
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        gl->glDisable(GL_BLEND);
      }
      if (b.depth_test) {
        gl->glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a later batch in the same plane draws over an earlier one.
        gl->glDepthFunc(GL_LEQUAL);
        // A blended surface that wrote depth would hide whatever is drawn behind it afterwards.
        gl->glDepthMask(b.blend ? GL_FALSE : GL_TRUE);
      } else {
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDepthMask(GL_FALSE);
      }
      if (b.cull_back_faces) gl->glEnable(GL_CULL_FACE);
      else gl->glDisable(GL_CULL_FACE);
      if (b.clipped) {
        gl->glEnable(GL_SCISSOR_TEST);
        // Clip rectangles count y down from the top, GL counts up from the bottom. In a target 750
        // high, a clip at y 100 with height 50 starts at 750 - 150 = 600.
        gl->glScissor(b.clip.x, height - (b.clip.y + b.clip.height), b.clip.width, b.clip.height);
      } else {
        gl->glDisable(GL_SCISSOR_TEST);
      }
      if (!b.masks.empty()) DrawMasks(b);
      else gl->glDisable(GL_STENCIL_TEST);
      // GL takes the start of the range as a byte offset into the bound index buffer, so
      // first_index is multiplied by 4.
      gl->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.index_count), GL_UNSIGNED_INT,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(b.first_index) * sizeof(uint32_t)));
    }
  }

  void Draw(const RenderFrame& frame) {
    MakeCurrent();
    upload_ms = 0;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, width, height);
    // glClear obeys the scissor and the depth mask, and the last batch drawn may have left either
    // one limiting it. Both are reset so that the whole target is cleared.
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDepthMask(GL_TRUE);
    const Color& c = frame.clear_color;
    gl->glClearColor(c.r, c.g, c.b, c.a);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->glUseProgram(program);
    gl->glUniform1i(u_texture, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glFrontFace(GL_CW);
    gl->glCullFace(GL_BACK);
    gl->glBindVertexArray(vao);
    // The vertex array does not record this binding, and Upload writes through it.
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (!frame.batches.empty()) {
      gl->glUniformMatrix4fv(u_matrix, 1, GL_FALSE, &frame.view.view_projection[0][0]);
      Upload(frame.vertices, frame.indices);
      DrawBatches(frame.batches);
    }
    if (!frame.overlay_batches.empty()) {
      // Pixels, origin top-left, y down, to clip space.
      Matrix4x4 ortho(1.0f);
      // For a width of 1334, x 0 maps to -1, 667 to 0 and 1334 to 1; the negative y scale puts row
      // 0 at +1, the top. The first index is the column, so ortho[3] holds the translation.
      ortho[0][0] = 2.0f / width;
      ortho[1][1] = -2.0f / height;
      ortho[3][0] = -1.0f;
      ortho[3][1] = 1.0f;
      gl->glUniformMatrix4fv(u_matrix, 1, GL_FALSE, &ortho[0][0]);
      // This replaces the scene's data in the same buffers. Scene draws already issued still use
      // the old contents, as GL keeps commands in order.
      Upload(frame.overlay_vertices, frame.overlay_indices);
      DrawBatches(frame.overlay_batches);
    }
    gl->glBindVertexArray(0);
    DropExpiredTextures();
    // Errors are looked for once a frame, so the message cannot tell which call failed, and an
    // error from a GL call made since the last Draw shows up here too.
    GLenum err = gl->glGetError();
    if (err != GL_NO_ERROR) Debug::LogError("[GlRenderer] GL error " + std::to_string(err) + " in a frame");
  }
};

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the full Impl, which the header only
// declares.
GlRenderer::~GlRenderer() = default;

// Returns null on failure, with the reason of the step that failed in error, which may itself be
// null. Sizes below 1 are raised to 1.
std::unique_ptr<GlRenderer> GlRenderer::Create(int width, int height, std::string* error) {
  std::string why;
  auto impl = std::make_unique<Impl>();
  impl->gl = LoadGlLibrary(&why);
  // The order matters: && stops at the first failure, and what was made by then is released when
  // impl goes out of scope.
  bool ok = impl->gl && impl->OpenDisplay(&why) && impl->CreateContext(&why) &&
            impl->CreateProgram(&why) && impl->CreateTarget(std::max(1, width), std::max(1, height), &why);
  if (!ok) {
    if (error) *error = why;
    return nullptr;
  }
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

int GlRenderer::Width() const { return impl_->width; }
double GlRenderer::LastUploadMillis() const { return impl_->upload_ms; }
int GlRenderer::Height() const { return impl_->height; }

bool GlRenderer::Resize(int width, int height) {
  // An unchanged size costs nothing, so this can be called every frame.
  if (width == impl_->width && height == impl_->height) return true;
  impl_->MakeCurrent();
  std::string error;
  if (!impl_->CreateTarget(std::max(1, width), std::max(1, height), &error)) {
    Debug::LogError("[GlRenderer] " + error);
    return false;
  }
  return true;
}

void GlRenderer::Draw(const RenderFrame& frame) { impl_->Draw(frame); }

// Replaces the contents of out with width × height pixels of the target.
void GlRenderer::ReadPixels(std::vector<Color32>* out) {
  Impl& r = *impl_;
  r.MakeCurrent();
  r.gl->glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  r.gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL writes straight into the vector, so it must have its full size first. Rows of 4-byte pixels
  // already meet the alignment of 4, so no padding comes between them.
  out->resize(static_cast<size_t>(r.width) * r.height);
  r.gl->glReadPixels(0, 0, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
  // GL reads bottom row first; pictures are stored top row first.
  for (int y = 0; y < r.height / 2; ++y) {
    // Row y changes places with its mirror row. With a height of 5, rows 0 and 4 swap, then 1 and
    // 3, and row 2 stays where it is.
    std::swap_ranges(out->begin() + static_cast<size_t>(y) * r.width,
                     out->begin() + static_cast<size_t>(y + 1) * r.width,
                     out->begin() + static_cast<size_t>(r.height - 1 - y) * r.width);
  }
}

void GlRenderer::Finish() {
  impl_->MakeCurrent();
  impl_->gl->glFinish();
}

std::string GlRenderer::RendererName() const {
  impl_->MakeCurrent();
  const GLubyte* s = impl_->gl->glGetString(GL_RENDERER);
  // glGetString can return null, which must not reach the std::string constructor.
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace engine
