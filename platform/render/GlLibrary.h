// EGL and OpenGL ES 3.0, loaded when the first frame is drawn rather than linked: a client
// that never draws (the usual headless run) does not pay for the GL libraries at start-up.
//
//   std::string error;
//   const engine::GlLibrary* gl = engine::LoadGlLibrary(&error);   // null: error says why
//   gl->glClear(GL_COLOR_BUFFER_BIT);
//
// Loads once; main thread.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <string>

namespace engine {

#define GC_EGL_FUNCTIONS(X)                                                                  \
  X(eglGetProcAddress) X(eglGetDisplay) X(eglInitialize) X(eglTerminate) X(eglBindAPI)      \
  X(eglChooseConfig) X(eglCreateContext) X(eglDestroyContext) X(eglCreatePbufferSurface)    \
  X(eglDestroySurface) X(eglMakeCurrent) X(eglGetError) X(eglQueryString) X(eglReleaseThread)

#define GC_GLES_FUNCTIONS(X)                                                                 \
  X(glGetError) X(glGetString) X(glViewport) X(glScissor) X(glClearColor) X(glClear)        \
  X(glEnable) X(glDisable) X(glBlendFuncSeparate) X(glDepthFunc) X(glDepthMask)             \
  X(glCullFace) X(glFrontFace) X(glCreateShader) X(glShaderSource) X(glCompileShader)       \
  X(glGetShaderiv) X(glGetShaderInfoLog) X(glDeleteShader) X(glCreateProgram)               \
  X(glAttachShader) X(glBindAttribLocation) X(glLinkProgram) X(glGetProgramiv)              \
  X(glGetProgramInfoLog) X(glDeleteProgram) X(glUseProgram) X(glGetUniformLocation)         \
  X(glUniformMatrix4fv) X(glUniform1i) X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer)   \
  X(glBufferData) X(glGenVertexArrays) X(glDeleteVertexArrays) X(glBindVertexArray)         \
  X(glEnableVertexAttribArray) X(glVertexAttribPointer) X(glGenTextures)                    \
  X(glDeleteTextures) X(glBindTexture) X(glActiveTexture) X(glTexImage2D)                   \
  X(glTexSubImage2D) X(glTexParameteri) X(glPixelStorei) X(glDrawElements)                  \
  X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer)                         \
  X(glFramebufferRenderbuffer) X(glCheckFramebufferStatus) X(glGenRenderbuffers)            \
  X(glDeleteRenderbuffers) X(glBindRenderbuffer) X(glRenderbufferStorage) X(glReadPixels)   \
  X(glReadBuffer) X(glFinish) X(glFlush) X(glStencilFunc) X(glStencilOp) X(glStencilMask)            \
  X(glClearStencil) X(glColorMask)

struct GlLibrary {
#define GC_GL_MEMBER(name) decltype(&::name) name = nullptr;
  GC_EGL_FUNCTIONS(GC_GL_MEMBER)
  GC_GLES_FUNCTIONS(GC_GL_MEMBER)
#undef GC_GL_MEMBER
  PFNEGLGETPLATFORMDISPLAYEXTPROC eglGetPlatformDisplayEXT = nullptr;  // may stay null
};

const GlLibrary* LoadGlLibrary(std::string* error);

}  // namespace engine
