#include "platform/render/GlLibrary.h"

#include <dlfcn.h>

namespace engine {
namespace {

template <class F>
bool Resolve(void* lib, const char* name, F* out, std::string* missing) {
  *out = reinterpret_cast<F>(::dlsym(lib, name));
  if (!*out) *missing = name;
  return *out != nullptr;
}

const GlLibrary* Load(std::string* error) {
  void* egl = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!egl) {
    *error = std::string("cannot load libEGL.so.1: ") + ::dlerror();
    return nullptr;
  }
  void* gles = ::dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!gles) {
    *error = std::string("cannot load libGLESv2.so.2: ") + ::dlerror();
    return nullptr;
  }
  auto* gl = new GlLibrary();
  std::string missing;
  bool ok = true;
#define GC_GL_RESOLVE_EGL(name) ok = ok && Resolve(egl, #name, &gl->name, &missing);
#define GC_GL_RESOLVE_GLES(name) ok = ok && Resolve(gles, #name, &gl->name, &missing);
  GC_EGL_FUNCTIONS(GC_GL_RESOLVE_EGL)
  GC_GLES_FUNCTIONS(GC_GL_RESOLVE_GLES)
#undef GC_GL_RESOLVE_EGL
#undef GC_GL_RESOLVE_GLES
  if (!ok) {
    *error = "the GL libraries lack " + missing;
    delete gl;
    return nullptr;
  }
  gl->eglGetPlatformDisplayEXT =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(gl->eglGetProcAddress("eglGetPlatformDisplayEXT"));
  return gl;
}

}  // namespace

const GlLibrary* LoadGlLibrary(std::string* error) {
  static std::string* load_error = new std::string();
  static const GlLibrary* gl = Load(load_error);
  if (!gl && error) *error = *load_error;
  return gl;
}

}  // namespace engine
