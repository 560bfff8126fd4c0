/*
 * Opens the EGL and OpenGL ES libraries and binds every function listed in the header into one
 * table. The first library or function that cannot be had ends the load with false, and later
 * binds are not tried.
 */
#include "platform/render/GlLibrary.h"

#include "platform/engine/RuntimeLibrary.h"

namespace engine {

const GlLibrary* LoadGlLibrary(std::string* error) {
  return LoadRuntimeLibraryOnce<GlLibrary>([](GlLibrary& gl, std::string* e) {
    void* egl = OpenRuntimeLibrary("libEGL.so.1", "EGL", e);
    void* gles = egl ? OpenRuntimeLibrary("libGLESv2.so.2", "OpenGL ES", e) : nullptr;
    if (!gles) return false;
    bool ok = true;
#define GC_GL_BIND_EGL(name) ok = ok && BindRuntimeFunction(egl, #name, &gl.name, "EGL library", e);
#define GC_GL_BIND_GLES(name) \
  ok = ok && BindRuntimeFunction(gles, #name, &gl.name, "OpenGL ES library", e);
    GC_EGL_FUNCTIONS(GC_GL_BIND_EGL)
    GC_GLES_FUNCTIONS(GC_GL_BIND_GLES)
#undef GC_GL_BIND_EGL
#undef GC_GL_BIND_GLES
    if (!ok) return false;
    // Extension functions are asked for at run time, which needs eglGetProcAddress bound above. A
    // null result does not fail the load; OpenDisplay tests for it.
    gl.eglGetPlatformDisplayEXT = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        gl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return true;
  }, error);
}

}  // namespace engine
