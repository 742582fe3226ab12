/*
 * Makes a small GL ES context current on the calling thread with no window system. open() goes
 * from the display to a configuration, a pbuffer and a context, and stops at the first step that
 * fails with the reason in _why. The handles of a success are kept in the members, and close(),
 * which the destructor also calls, undoes them.
 */
#include "engine/gfx/device/draw/tests/support_draw_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace Vyx::Gfx
{

kqTestGlContext::~kqTestGlContext() { close(); }

bool kqTestGlContext::open(int major)
{
    // An extension entry point has to be looked up at run time. If it is null, the display becomes
    // EGL_NO_DISPLAY and open() fails below.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                      : EGL_NO_DISPLAY;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr))
    {
        _why = "no surfaceless EGL display";
        return false;
    }
    _display = d;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint renderable = major >= 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable, EGL_RED_SIZE, 8,
                                 EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    // The call can succeed and still match nothing, so the number found is tested as well.
    if (!eglChooseConfig(d, attributes, &config, 1, &n) || n < 1)
    {
        _why = "no ES pbuffer configuration";
        return false;
    }
    const EGLint pbuffer[] = {EGL_WIDTH, 320, EGL_HEIGHT, 480, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, pbuffer);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, major >= 2 ? 2 : 1, EGL_NONE};
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, version);
    if (s == EGL_NO_SURFACE || c == EGL_NO_CONTEXT || !eglMakeCurrent(d, s, s, c))
    {
        _why = "no ES context";
        // The members don't hold these handles yet, so close() could not free them.
        if (c != EGL_NO_CONTEXT)
            eglDestroyContext(d, c);
        if (s != EGL_NO_SURFACE)
            eglDestroySurface(d, s);
        return false;
    }
    _context = c, _surface = s;
    return true;
}

void kqTestGlContext::close()
{
    // Makes a second close() harmless, such as the destructor's after an explicit one.
    if (!_display)
        return;
    // EGL puts off destroying a context that is current, so it is unbound first.
    eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_context)
        eglDestroyContext(_display, _context);
    if (_surface)
        eglDestroySurface(_display, _surface);
    eglReleaseThread();
    _display = _context = _surface = nullptr;
}

} // namespace Vyx::Gfx
