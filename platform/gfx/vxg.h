#pragma once
// vxg: the graphics platform layer the render device runs on, over EGL and OpenGL ES. One
// surfaceless EGL display per process (Mesa's surfaceless platform) and, beside it, one X11
// EGL display per X connection that a window is drawn on; one context per device: OpenGL ES 2
// (client version 2; the driver may give a later 3.x) on no surface or on a window, or
// OpenGL ES 1.1 (always on a pbuffer, its framebuffer 0).
//
// A surfaceless ES 2 context has no framebuffer 0: the layer makes an RGBA8 + depth16
// framebuffer of the asked size the first time the context is made current, and
// `defaultFramebuffer` names it; everything that would bind framebuffer 0 binds that name.
//
// A context is held by at most one thread at a time: `makeCurrent` from another thread
// while one holds it is refused (kErrHeld) with a report (a keeping thread's hold is waited
// out instead, see below), `release` lets go. Every call answers a Result (0 success);
// out-pointers are left untouched on failure.
#include <cstddef>
#include <cstdint>

namespace vxg
{

using Result = int;
inline constexpr Result kOk = 0;
inline constexpr Result kErrNoDisplay = 1;     // no EGL display (no surfaceless platform here)
inline constexpr Result kErrNoConfig = 2;      // no config of the asked channel sizes
inline constexpr Result kErrNoContext = 3;     // the driver offers no context of that version
inline constexpr Result kErrHeld = 4;          // the context is current on another thread
inline constexpr Result kErrInvalidHandle = 5; // null context
inline constexpr Result kErrInvalidParam = 6;
inline constexpr Result kErrSurface = 7;   // the pbuffer or stand-in framebuffer failed
inline constexpr Result kErrEgl = 8;       // an EGL call failed (the report names it)
inline constexpr Result kErrNotCurrent = 9; // the call needs the context current on this thread
inline constexpr Result kErrStack = 10;     // the calling thread's stack is below kMinGlThreadStack

// Reports of faults go to this function (default: standard error, one line each).
using ReportFunction = void (*)(const char* text);
void setReportFunction(ReportFunction fn);
// Notes (a fallback taken, nothing wrong: a colour config the display lacks) go to this one
// (default: standard error, one line each).
void setNoteFunction(ReportFunction fn);

// ---- display ---------------------------------------------------------------------------
// The process's display, opened on first use and counted; the last close keeps it
// initialised (the driver's threads live for the process) but drops nothing else.
Result displayOpen();
void displayClose();
// True when a display can be opened here (a test skips without one).
bool displayAvailable();
void* displayNative();                       // the EGLDisplay
const char* displayExtensions();             // EGL_EXTENSIONS of the display, "" without one
bool displayHasExtension(const char* name);  // exact word match

// ---- contexts --------------------------------------------------------------------------
struct Context;

// Channel sizes of the config: colour sizes are matched exactly; depth and stencil take the
// smallest config that has at least as many bits (exactly when one exists).
struct ConfigRequest
{
    int red = 5, green = 6, blue = 5, alpha = 0;
    int depth = 16, stencil = 0;
};

struct ContextDesc
{
    int clientVersion = 2; // 2: ES 2 or later; 1: ES 1.1
    ConfigRequest config;
    int width = 320, height = 480; // framebuffer 0 (pbuffer or stand-in) size
    bool pbuffer = false;          // give the context a pbuffer (always for ES 1.1)
    // A `NativeWindow` to draw on (ES 2 only): the context's framebuffer 0 is the window.
    void* nativeWindow = nullptr;
};

// An X11 window as the window layer gives it (from the window system's own connection): the
// context is made on the X11 EGL display of that connection, with a config of the window's
// visual, and presents into the window at no swap interval (the game paces itself).
struct NativeWindow
{
    void* x11Display = nullptr;  // Display*
    unsigned long x11Window = 0; // Window
    unsigned long visualId = 0;  // the window's visual; 0: any config that draws on windows
};

// Opens the display when needed. A colour request that no config matches exactly falls back
// to RGBA8 with a note (configFellBack answers true); without RGBA8 either: kErrNoConfig.
// On a window the configs are those of its visual, and a window's display that cannot be
// initialised is kErrNoDisplay, a surface that cannot be made kErrSurface (each reported).
Result contextCreate(const ContextDesc& desc, Context** out);
// Lets the context go for real on the calling thread when it holds it (parked too); refused
// (kErrHeld) while another thread holds it. The stand-in framebuffer is deleted with the
// context current.
Result contextDestroy(Context* context);

// eglMakeCurrent of the context (with its pbuffer or no surface) on the calling thread.
// Already current here: success, nothing done. Held by another thread: kErrHeld, reported
// (held by a keeping thread: the call asks it and waits for its let-go, see below).
// Another context this thread has (parked or not) is let go for real first.
// A thread whose stack is below kMinGlThreadStack is refused (kErrStack), reported.
Result makeCurrent(Context* context);
// Makes nothing current on the calling thread when it holds the context.
Result release(Context* context);
// The context the calling thread holds, null when none.
Context* currentContext();
// True when some thread holds the context.
bool isHeld(const Context* context);

// Keeping a context between turns. A thread that draws every frame (the render thread) can keep
// the context current across its `release`: after `keepOnRelease(true)` on that thread (and
// with a park request set on the context), its release parks the context (still current
// there, nothing called) unless a thread is waiting for it, and its next makeCurrent takes
// nothing. A makeCurrent from another thread that finds a keeping thread holding the context
// (parked, or inside its turn) is never refused: it calls the context's park request (set
// with `setParkRequest`) once per hold, which wakes the holder, and waits, without a time
// limit, until the holder lets go; then it takes the context. The keeper lets go at the end
// of each turn while `isAskedFor` answers true (`releaseParked` when parked; its release is
// real then). The request may return at once; it must not set a park request itself.
// `setParkRequest` waits for a call of the request in progress, so its `user` may go after.
// A keeper's own take, finding the context free while a thread asks, waits for that thread's
// take (then it is refused as by any plain holder), so back-to-back turns cannot starve it.
using ParkRequest = void (*)(Context* context, void* user);
void setParkRequest(Context* context, ParkRequest request, void* user);
// On a keeping thread, for a context with a park request: takes it when nobody holds it and
// no thread waits for it, parked from the first moment (a thread asking now waits for the
// let-go as for any parked context). False, quietly, otherwise (true: already here).
bool takeParked(Context* context);
// True while a thread waits for a keeping thread to let the context go.
bool isAskedFor(const Context* context);
// For the calling thread; off again, a context it has parked stays parked until releaseParked.
void keepOnRelease(bool keep);
// On the holder's thread: lets a parked context go (eglMakeCurrent of nothing). Not parked or
// not held here: nothing.
Result releaseParked(Context* context);
// True while the context is parked on its holder.
bool isParked(const Context* context);
// How many times a thread has really taken the context (eglMakeCurrent) so far.
uint64_t takeCount(const Context* context);

// Presents framebuffer 0: eglSwapBuffers on a surface, glFinish on surfaceless. The swap hook,
// when one is set, runs first on the calling thread with the context current and framebuffer
// 0 still holding the frame (a window's back buffer is undefined after the swap).
Result swap(Context* context);
using SwapHook = void (*)(Context* context, void* user);
void setSwapHook(SwapHook hook, void* user);
// Swaps done on the context so far (counted before the hook runs, so the hook sees its own).
uint64_t swapCount(const Context* context);
// True for a context drawing on a window.
bool contextHasWindow(const Context* context);
// True for a window whose back buffer keeps its picture over a swap (asked for where the
// config offers it).
bool contextKeepsBackBuffer(const Context* context);

// eglGetProcAddress (core and extension entry points alike).
void* getProcAddress(const char* name);

// ---- queries (the context must be current on the calling thread) -----------------------
// GL_VERSION, GL_VENDOR, GL_RENDERER, GL_EXTENSIONS; "" when not current.
const char* glVersionString(Context* context);
const char* glVendorString(Context* context);
const char* glRendererString(Context* context);
const char* glExtensions(Context* context);
bool glHasExtension(Context* context, const char* name); // exact word match
// "OpenGL ES M.m" gives M, m; "OpenGL ES-CM 1.x" gives 1, x; anything else 0, 0.
void parseGlVersion(const char* version, int* major, int* minor, bool* commonProfile);
// The version the context reports (read once at the first makeCurrent).
int contextMajorVersion(const Context* context);
int contextMinorVersion(const Context* context);
// True for an "OpenGL ES-CM 1.x" context (the fixed-function path).
bool contextIsES1(const Context* context);

// The GL name that stands for framebuffer 0: 0 with a real surface, the layer's framebuffer
// on surfaceless (0 until the first makeCurrent).
uint32_t defaultFramebuffer(const Context* context);
// The framebuffer 0 size: the asked one, or on a window the surface's as EGL reports it.
void contextSize(const Context* context, int* width, int* height);
// The config's channel sizes as chosen.
ConfigRequest contextConfig(const Context* context);
bool configFellBack(const Context* context);
void* contextNative(const Context* context); // the EGLContext

// ---- threads ---------------------------------------------------------------------------
// Threads that run GL need at least this much stack (the software rasteriser's shader code
// runs on the caller's stack).
inline constexpr size_t kMinGlThreadStack = size_t(1) << 20;
struct Thread
{
    uint64_t native = 0; // pthread_t
    bool started = false;
};
// A thread of at least kMinGlThreadStack (stackSize 0: that size).
Result threadStart(Thread* thread, void* (*entry)(void*), void* arg, size_t stackSize = 0);
Result threadJoin(Thread* thread);

// ---- memory ----------------------------------------------------------------------------
// Free physical memory in bytes (sysconf pages times page size, 64 bits); 0 when unknown.
uint64_t availablePhysicalMemory();

} // namespace vxg
