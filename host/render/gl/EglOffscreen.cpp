// An offscreen GL ES 3 context: EGL's surfaceless platform (Mesa), no surface at all, drawing
// into a framebuffer object of its own.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "host/render/gl/GlApi.h"
#include "host/render/gl/GlContext.h"
#include "host/render/gl/GlDriver.h"

namespace hp::gl {
namespace {

// Owns the EGL display, the context and the framebuffer with its two renderbuffers. Open is meant
// to be called once; the destructor releases whatever Open got as far as making.
class EglOffscreen : public GlContext {
public:
    ~EglOffscreen() override {
        if (_display == EGL_NO_DISPLAY) return;
        if (_context != EGL_NO_CONTEXT) {
            // GL deletes act on the current context, so they come before it is released and
            // destroyed.
            glDeleteFramebuffers(1, &_fbo);
            glDeleteRenderbuffers(2, _rb);
            eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(_display, _context);
        }
        eglTerminate(_display);
    }

    bool Open(int width, int height, std::string* error) {
        _width = width;
        _height = height;
        // An extension function, so its address has to be fetched at run time; null means this EGL
        // does not have it.
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return Fail(error, "EGL has no eglGetPlatformDisplayEXT");
        _display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (_display == EGL_NO_DISPLAY) return Fail(error, "EGL has no surfaceless platform");
        if (!eglInitialize(_display, nullptr, nullptr)) return Fail(error, "EGL does not initialise");
        KeepGlDriverLoaded();
        // eglCreateContext makes a context for the API bound at that moment, so this has to come
        // before it.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(error, "EGL offers no OpenGL ES");
        const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint n = 0;
        // eglChooseConfig can succeed with no match at all, so the count is checked too.
        if (!eglChooseConfig(_display, configAttrs, &config, 1, &n) || n < 1) {
            // Surfaceless displays may list configs without any surface type.
            const EGLint anyAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
            if (!eglChooseConfig(_display, anyAttrs, &config, 1, &n) || n < 1)
                return Fail(error, "EGL has no OpenGL ES 3 configuration");
        }
        const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        _context = eglCreateContext(_display, config, EGL_NO_CONTEXT, ctxAttrs);
        if (_context == EGL_NO_CONTEXT) return Fail(error, "EGL cannot make an OpenGL ES 3 context");
        // With no surface there is no default framebuffer to draw into, which is why the
        // framebuffer below is needed. The context stays current on the calling thread after Open
        // returns.
        if (!eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context))
            return Fail(error, "EGL cannot use a context without a surface");
        glGenFramebuffers(1, &_fbo);
        glGenRenderbuffers(2, _rb);
        glBindRenderbuffer(GL_RENDERBUFFER, _rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, _rb[1]);
        // Depth and stencil share one buffer, attached below at the combined attachment point.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // Stays bound when Open returns, so drawing lands here until something else is bound.
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _rb[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _rb[1]);
        // Catches a driver that cannot draw to this set of buffers, before the first frame does.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Fail(error, "the offscreen framebuffer is incomplete");
        return true;
    }

    bool Desktop() const override { return false; }
    // The size given to Open; the buffers are never resized.
    void DrawableSize(int& w, int& h) const override {
        w = _width;
        h = _height;
    }
    // Code that binds another framebuffer has to come back to this one, not to 0, to draw into the
    // image.
    unsigned Framebuffer() const override { return _fbo; }

private:
    // Returns false in every case, so that Open can report and leave in one statement; `error` may
    // be null.
    static bool Fail(std::string* error, const char* what) {
        if (error) *error = what;
        return false;
    }
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    GLuint _fbo = 0;
    // Color first, then depth with stencil.
    GLuint _rb[2] = {0, 0};
    int _width = 0, _height = 0;
};

}  // namespace

std::unique_ptr<GlContext> CreateOffscreenContext(int width, int height, std::string* error) {
    auto c = std::make_unique<EglOffscreen>();
    // Dropping the half-opened object runs its destructor, which releases what was made before the
    // failure.
    if (!c->Open(width, height, error)) return nullptr;
    return c;
}

}  // namespace hp::gl
