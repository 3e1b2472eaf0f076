// GL ES and EGL are opened when drawing first calls them, not linked: a headless run without a
// picture draws nothing, and every shared library costs a new process time to map and relocate.
// Each GL and EGL function the renderer (and imgui's OpenGL backend) calls is defined here and
// forwards to the dispatch library's own, opened on the first call. Without the library a call
// does nothing and answers 0 (no display, no context), so a picture fails with its usual message.
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include "host/OpenedLibrary.h"

namespace {

// Keeps the one handle that every HP_GL forwarder below shares. The static inside the function is
// built the first time control reaches it, not when the program loads, and C++ runs that
// construction only once even if two threads arrive together. A namespace-level object would be
// set up before main in every process, including the ones that draw nothing. The unnamed namespace
// keeps the short name Gl out of other files' way at link time.
const hp::OpenedLibrary& Gl() {
    // This is the library's runtime name with its ABI number, which is what installed systems
    // carry; the plain .so link usually comes only with development packages. On Linux the ES 3
    // functions are exported from this same library, so glGenVertexArrays and its like need no
    // other file to be opened.
    static const hp::OpenedLibrary lib("libGLESv2.so.2", "GL ES");
    return lib;
}

// The same arrangement for EGL, held apart from Gl() because the two sets of functions come from
// two libraries. Each handle is made on its own first use, so an EGL call made to set up a context
// does not by itself construct the GL one.
const hp::OpenedLibrary& Egl() {
    // As with GL ES, the versioned name is asked for, so that a machine with only the runtime
    // package still finds it.
    static const hp::OpenedLibrary lib("libEGL.so.1", "EGL");
    return lib;
}

}  // namespace

// Takes a function in five pieces. The parameter list and the argument list each sit in their own
// parentheses, so their commas do not split the macro's arguments, and the second must repeat the
// names of the first in the same order. The fallback is what the call answers without the library:
// {} gives a zero of the return type, while functions returning nothing need void(), because a
// braced value cannot be returned from them. For example, glCreateShader answers 0, and glFinish
// has (void) as parameters and () as arguments.
#define HP_GL(ret, name, params, args, fallback) \
    HP_FORWARD(Gl(), GL_APIENTRY, ret, name, params, args, fallback)
// Differs from HP_GL in the handle and in the calling-convention macro, which has to be the one
// the EGL header declares its functions with. A function listed under the wrong macro would be
// looked for in the wrong library. Each EGL function here returns something, so the fallback is {}
// throughout: EGL_FALSE for an EGLBoolean, EGL_NO_CONTEXT for eglCreateContext and a null pointer
// for eglGetProcAddress.
#define HP_EGL(ret, name, params, args, fallback) \
    HP_FORWARD(Egl(), EGLAPIENTRY, ret, name, params, args, fallback)
// From here on there is one entry a function, and their order has no effect. As neither library is
// linked, a newly used GL or EGL function needs an entry too, with the types of its header
// declaration. When the library is absent, output parameters are not written: eglInitialize leaves
// major and minor alone, and glGenBuffers leaves the names as they were, so callers should set
// them beforehand. A 0 from glCheckFramebufferStatus differs from GL_FRAMEBUFFER_COMPLETE and so
// reads as a failure.
HP_EGL(EGLBoolean, eglBindAPI, (EGLenum api), (api), {})
HP_EGL(EGLBoolean, eglChooseConfig,
       (EGLDisplay dpy, const EGLint* attrib_list, EGLConfig* configs, EGLint config_size,
        EGLint* num_config),
       (dpy, attrib_list, configs, config_size, num_config), {})
HP_EGL(EGLContext, eglCreateContext,
       (EGLDisplay dpy, EGLConfig config, EGLContext share_context, const EGLint* attrib_list),
       (dpy, config, share_context, attrib_list), {})
HP_EGL(EGLBoolean, eglDestroyContext, (EGLDisplay dpy, EGLContext ctx), (dpy, ctx), {})
HP_EGL(__eglMustCastToProperFunctionPointerType, eglGetProcAddress, (const char* procname), (procname), {})
HP_EGL(EGLBoolean, eglInitialize, (EGLDisplay dpy, EGLint* major, EGLint* minor), (dpy, major, minor), {})
HP_EGL(EGLBoolean, eglMakeCurrent, (EGLDisplay dpy, EGLSurface draw, EGLSurface read, EGLContext ctx),
       (dpy, draw, read, ctx), {})
HP_EGL(EGLBoolean, eglTerminate, (EGLDisplay dpy), (dpy), {})
HP_GL(void, glActiveTexture, (GLenum texture), (texture), void())
HP_GL(void, glAttachShader, (GLuint program, GLuint shader), (program, shader), void())
HP_GL(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name),
      void())
HP_GL(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer), void())
HP_GL(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer), void())
HP_GL(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer), void())
HP_GL(void, glBindTexture, (GLenum target, GLuint texture), (target, texture), void())
HP_GL(void, glBindVertexArray, (GLuint array), (array), void())
HP_GL(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor), void())
HP_GL(void, glBlendFuncSeparate,
      (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),
      (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha), void())
HP_GL(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
      (target, size, data, usage), void())
HP_GL(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),
      (target, offset, size, data), void())
HP_GL(GLenum, glCheckFramebufferStatus, (GLenum target), (target), {})
HP_GL(void, glClear, (GLbitfield mask), (mask), void())
HP_GL(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),
      (red, green, blue, alpha), void())
HP_GL(void, glCompileShader, (GLuint shader), (shader), void())
HP_GL(GLuint, glCreateProgram, (void), (), {})
HP_GL(GLuint, glCreateShader, (GLenum type), (type), {})
HP_GL(void, glCullFace, (GLenum mode), (mode), void())
HP_GL(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers), void())
HP_GL(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), void())
HP_GL(void, glDeleteProgram, (GLuint program), (program), void())
HP_GL(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers), void())
HP_GL(void, glDeleteShader, (GLuint shader), (shader), void())
HP_GL(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures), void())
HP_GL(void, glDeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays), void())
HP_GL(void, glDepthFunc, (GLenum func), (func), void())
HP_GL(void, glDepthMask, (GLboolean flag), (flag), void())
HP_GL(void, glDisable, (GLenum cap), (cap), void())
HP_GL(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), void())
HP_GL(void, glDrawBuffers, (GLsizei n, const GLenum* bufs), (n, bufs), void())
HP_GL(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),
      (mode, count, type, indices), void())
HP_GL(void, glEnable, (GLenum cap), (cap), void())
HP_GL(void, glEnableVertexAttribArray, (GLuint index), (index), void())
HP_GL(void, glFinish, (void), (), void())
HP_GL(void, glFramebufferRenderbuffer,
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),
      (target, attachment, renderbuffertarget, renderbuffer), void())
HP_GL(void, glFramebufferTexture2D,
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
      (target, attachment, textarget, texture, level), void())
HP_GL(void, glFrontFace, (GLenum mode), (mode), void())
HP_GL(void, glGenBuffers, (GLsizei n, GLuint* buffers), (n, buffers), void())
HP_GL(void, glGenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers), void())
HP_GL(void, glGenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers), void())
HP_GL(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures), void())
HP_GL(void, glGenVertexArrays, (GLsizei n, GLuint* arrays), (n, arrays), void())
HP_GL(void, glGenerateMipmap, (GLenum target), (target), void())
HP_GL(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data), void())
HP_GL(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog),
      (program, bufSize, length, infoLog), void())
HP_GL(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params), void())
HP_GL(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog),
      (shader, bufSize, length, infoLog), void())
HP_GL(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params), void())
HP_GL(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name), {})
HP_GL(void, glLinkProgram, (GLuint program), (program), void())
HP_GL(void, glPixelStorei, (GLenum pname, GLint param), (pname, param), void())
HP_GL(void, glReadBuffer, (GLenum src), (src), void())
HP_GL(void, glReadPixels,
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),
      (x, y, width, height, format, type, pixels), void())
HP_GL(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),
      (target, internalformat, width, height), void())
HP_GL(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), void())
HP_GL(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),
      (shader, count, string, length), void())
HP_GL(void, glTexImage2D,
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
       GLenum format, GLenum type, const void* pixels),
      (target, level, internalformat, width, height, border, format, type, pixels), void())
HP_GL(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param), void())
HP_GL(void, glTexSubImage2D,
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
       GLenum type, const void* pixels),
      (target, level, xoffset, yoffset, width, height, format, type, pixels), void())
HP_GL(void, glUniform1f, (GLint location, GLfloat v0), (location, v0), void())
HP_GL(void, glUniform1i, (GLint location, GLint v0), (location, v0), void())
HP_GL(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1), void())
HP_GL(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2), void())
HP_GL(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),
      void())
HP_GL(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),
      (location, v0, v1, v2, v3), void())
HP_GL(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value),
      void())
HP_GL(void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),
      (location, count, transpose, value), void())
HP_GL(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),
      (location, count, transpose, value), void())
HP_GL(void, glUseProgram, (GLuint program), (program), void())
HP_GL(void, glVertexAttribPointer,
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),
      (index, size, type, normalized, stride, pointer), void())
HP_GL(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height), void())
#undef HP_GL
#undef HP_EGL
