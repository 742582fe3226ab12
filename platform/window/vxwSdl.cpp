// The window: SDL2's X11 video, one window, and its X connection and window for EGL.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/window/vxw.h"

namespace vxw
{

struct Window
{
    SDL_Window* sdl = nullptr;
    vxg::NativeWindow native;
    Display* present = nullptr; // the presents' own connection (ownPresentConnection)
};

namespace
{

// The window is the main thread's: one text serves.
char tError[512] = "";

Result fail(Result r, const char* format, ...) __attribute__((format(printf, 2, 3)));
Result fail(Result r, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(tError, sizeof tError, format, args);
    va_end(args);
    return r;
}

} // namespace

const char* lastError()
{
    return tError;
}

Result windowOpen(const WindowDesc& desc, Window** out)
{
    if (!out || desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
        return fail(kErrInvalidParam, "windowOpen: no result pointer or a size outside 1-16384");
    tError[0] = '\0';
    // The render and game threads present through EGL on the connection SDL uses here: Xlib
    // must lock it, and that is switched on before any other Xlib call.
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
    // Each press arrives once: no touches made from the mouse, no mouse made from touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The game runs in the background too (a test's window never has focus).
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        const char* display = SDL_getenv("DISPLAY");
        return fail(kErrNoDisplay, "no X display%s%s%s: %s", display ? " '" : " (DISPLAY is not set)",
                    display ? display : "", display ? "'" : "", SDL_GetError());
    }
    Uint32 flags = desc.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* sdl = SDL_CreateWindow(desc.title ? desc.title : "", SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, desc.width, desc.height, flags);
    if (!sdl)
    {
        Result r = fail(kErrWindow, "the %dx%d window could not be made: %s", desc.width, desc.height,
                        SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return r;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
    {
        Result r = fail(kErrNotX11, "the window is not an X11 window (video driver '%s'): EGL has nothing to draw on",
                        SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
        SDL_DestroyWindow(sdl);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return r;
    }
    auto* window = new Window;
    window->sdl = sdl;
    window->native.x11Display = info.info.x11.display;
    if (desc.ownPresentConnection)
        if ((window->present = XOpenDisplay(XDisplayString(info.info.x11.display))))
            window->native.x11Display = window->present;
    window->native.x11Window = info.info.x11.window;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) && attributes.visual)
        window->native.visualId = XVisualIDFromVisual(attributes.visual);
    *out = window;
    return kOk;
}

void windowClose(Window* window)
{
    if (!window)
        return;
    SDL_DestroyWindow(window->sdl);
    // Its EGL display went with the last context on it, before this.
    if (window->present)
        XCloseDisplay(window->present);
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

vxg::NativeWindow* windowNative(Window* window)
{
    return window ? &window->native : nullptr;
}

void* windowNativeHandle(Window* window)
{
    return windowNative(window);
}

SDL_Window* windowSdl(Window* window)
{
    return window ? window->sdl : nullptr;
}

void windowSize(const Window* window, int* width, int* height)
{
    int w = 0, h = 0;
    if (window)
        SDL_GetWindowSize(window->sdl, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

uint32_t windowId(const Window* window)
{
    return window ? SDL_GetWindowID(window->sdl) : 0;
}

} // namespace vxw
