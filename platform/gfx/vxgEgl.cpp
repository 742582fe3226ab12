// vxg over EGL: the process's surfaceless display and the X11 displays of windows, configs
// chosen by exact channel sizes, one context per device with its pbuffer, window surface or
// the stand-in framebuffer, and the holder of each context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gfx/vxg.h"

namespace vxg
{

struct Context
{
    EGLDisplay display = EGL_NO_DISPLAY;
    void* x11Display = nullptr; // the window's connection (its EGL display is counted per context)
    bool window = false;
    bool backKept = false; // the window's back buffer keeps its picture over a swap
    bool intervalSet = false; // the window's swap interval, set at the first makeCurrent
    std::atomic<uint64_t> swaps{0};
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLConfig config = nullptr;
    ConfigRequest chosen;
    bool fellBack = false;
    int width = 0, height = 0;
    int major = 0, minor = 0;
    bool es1 = false;
    bool versionRead = false;
    // The stand-in for framebuffer 0 on surfaceless: framebuffer, colour and depth.
    GLuint standIn = 0, standInColor = 0, standInDepth = 0;
    std::atomic<uint64_t> holder{0}; // thread id + 1 of the holder, 0 when free
    std::atomic<bool> parked{false};  // still current on the holder, which let it go
    std::atomic<uint64_t> takes{0};    // real eglMakeCurrent calls of the context
    std::atomic<ParkRequest> parkRequest{nullptr};
    std::atomic<void*> parkUser{nullptr};
    // Every change of holder is made under holdLock, so a thread that finds a keeper holding
    // it sees the keeper's mark with the holder and can wait for the let-go (holdFreed).
    std::mutex holdLock;
    std::condition_variable holdFreed;
    bool keeperHolds = false; // the holder keeps it between turns (under holdLock)
    uint64_t holdNumber = 0;  // counts the holds (under holdLock)
    std::atomic<int> asking{0}; // threads waiting for a keeper to let it go
    int requestCalls = 0;       // park requests being called, outside holdLock (under holdLock)
};

namespace
{

void defaultReport(const char* text)
{
    std::fprintf(stderr, "vxg: %s\n", text);
}

void defaultNote(const char* text)
{
    std::fprintf(stderr, "vxg: note: %s\n", text);
}

std::atomic<ReportFunction> gReport{&defaultReport};
std::atomic<ReportFunction> gNote{&defaultNote};

void say(ReportFunction fn, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void say(ReportFunction fn, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    fn(text);
}

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    say(gReport.load(), format, args);
    va_end(args);
}

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    say(gNote.load(), format, args);
    va_end(args);
}

std::mutex gDisplayLock;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
int gDisplayCount = 0;
bool gDisplayTried = false;

// The X11 EGL displays of the windows' connections, each with the contexts made on it. The
// last context's end terminates it: the connection belongs to the window layer, which closes
// it after the window, and EGL must not outlive it.
struct WindowDisplay
{
    void* x11 = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    int count = 0;
};
std::vector<WindowDisplay> gWindowDisplays;

std::atomic<SwapHook> gSwapHook{nullptr};
std::atomic<void*> gSwapHookUser{nullptr};

std::atomic<uint64_t> gNextThreadId{1};
thread_local uint64_t tThreadId = 0;
thread_local Context* tCurrent = nullptr;
thread_local bool tKeepOnRelease = false; // this thread's release parks (keepOnRelease)

uint64_t threadId()
{
    if (!tThreadId)
        tThreadId = gNextThreadId.fetch_add(1);
    return tThreadId;
}

bool hasWord(const char* list, const char* word)
{
    if (!list || !word || !*word)
        return false;
    size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// Initialises the display once; later calls answer what the first found.
EGLDisplay initDisplayLocked()
{
    if (gDisplay != EGL_NO_DISPLAY || gDisplayTried)
        return gDisplay;
    gDisplayTried = true;
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasWord(clientExt, "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    gDisplay = display;
    return gDisplay;
}

// The X11 EGL display of a window's connection, initialised and counted; none when the
// connection offers no EGL (reported).
EGLDisplay openWindowDisplay(void* x11)
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    for (WindowDisplay& w : gWindowDisplays)
        if (w.x11 == x11)
        {
            ++w.count;
            return w.display;
        }
    // The surfaceless display stays initialised for the process, and with it the driver: the
    // window's display ending then never unloads it (its threads and what it keeps stay put).
    initDisplayLocked();
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!hasWord(clientExt, "EGL_KHR_platform_x11") && !hasWord(clientExt, "EGL_EXT_platform_x11"))
    {
        report("window: this EGL has no X11 platform");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        report("window: the X11 EGL display could not be initialised (0x%x)", eglGetError());
        return EGL_NO_DISPLAY;
    }
    gWindowDisplays.push_back({x11, display, 1});
    return display;
}

void closeWindowDisplay(void* x11)
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    for (size_t i = 0; i < gWindowDisplays.size(); ++i)
        if (gWindowDisplays[i].x11 == x11)
        {
            if (--gWindowDisplays[i].count == 0)
            {
                eglTerminate(gWindowDisplays[i].display);
                gWindowDisplays.erase(gWindowDisplays.begin() + std::ptrdiff_t(i));
            }
            return;
        }
}

int attrib(EGLDisplay display, EGLConfig config, EGLint name)
{
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

// The config with exactly these colour sizes and the fewest depth and stencil bits that
// still cover the request (exact ones first), of the visual when one is named; null when none.
EGLConfig chooseConfig(EGLDisplay display, const ConfigRequest& want, EGLint renderable, EGLint surfaceType,
                       unsigned long visualId = 0)
{
    const EGLint attrs[] = {EGL_RED_SIZE,     want.red,       EGL_GREEN_SIZE,   want.green,   EGL_BLUE_SIZE,
                            want.blue,        EGL_ALPHA_SIZE, want.alpha,       EGL_DEPTH_SIZE, want.depth,
                            EGL_STENCIL_SIZE, want.stencil,   EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE,
                            surfaceType,      EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attrs, nullptr, 0, &count) || count <= 0)
        return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attrs, configs.data(), count, &count))
        return nullptr;
    auto attrib = [display](EGLConfig c, EGLint name) { return vxg::attrib(display, c, name); };
    EGLConfig best = nullptr;
    long bestCost = 0;
    for (EGLint i = 0; i < count; ++i)
    {
        EGLConfig c = configs[size_t(i)];
        if (attrib(c, EGL_RED_SIZE) != want.red || attrib(c, EGL_GREEN_SIZE) != want.green ||
            attrib(c, EGL_BLUE_SIZE) != want.blue || attrib(c, EGL_ALPHA_SIZE) != want.alpha)
            continue;
        if (visualId && (unsigned long)attrib(c, EGL_NATIVE_VISUAL_ID) != visualId)
            continue;
        long cost = long(attrib(c, EGL_DEPTH_SIZE) - want.depth) * 64 + (attrib(c, EGL_STENCIL_SIZE) - want.stencil);
        if (!best || cost < bestCost)
        {
            best = c;
            bestCost = cost;
        }
    }
    return best;
}

// The stand-in framebuffer of a surfaceless ES 2 context, made with the context current.
Result makeStandIn(Context* c)
{
    glGenFramebuffers(1, &c->standIn);
    glGenRenderbuffers(1, &c->standInColor);
    glGenRenderbuffers(1, &c->standInDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, c->standInColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, c->width, c->height);
    glBindRenderbuffer(GL_RENDERBUFFER, c->standInDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, c->width, c->height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, c->standIn);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->standInColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->standInDepth);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        report("stand-in framebuffer %dx%d incomplete (0x%x)", c->width, c->height, status);
        return kErrSurface;
    }
    return kOk;
}

// The calling thread's stack size, 0 when it cannot be told.
size_t threadStackSize()
{
    thread_local size_t size = SIZE_MAX;
    if (size == SIZE_MAX)
    {
        size = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
    }
    return size;
}

void readVersion(Context* c)
{
    if (c->versionRead)
        return;
    c->versionRead = true;
    bool cm = false;
    parseGlVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), &c->major, &c->minor, &cm);
    c->es1 = cm;
}

} // namespace

void setReportFunction(ReportFunction fn)
{
    gReport.store(fn ? fn : &defaultReport);
}

void setNoteFunction(ReportFunction fn)
{
    gNote.store(fn ? fn : &defaultNote);
}

Result displayOpen()
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    if (initDisplayLocked() == EGL_NO_DISPLAY)
        return kErrNoDisplay;
    ++gDisplayCount;
    return kOk;
}

void displayClose()
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    if (gDisplayCount > 0)
        --gDisplayCount;
}

bool displayAvailable()
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    return initDisplayLocked() != EGL_NO_DISPLAY;
}

void* displayNative()
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    return gDisplay;
}

const char* displayExtensions()
{
    std::lock_guard<std::mutex> lock(gDisplayLock);
    const char* ext = gDisplay != EGL_NO_DISPLAY ? eglQueryString(gDisplay, EGL_EXTENSIONS) : nullptr;
    return ext ? ext : "";
}

bool displayHasExtension(const char* name)
{
    return hasWord(displayExtensions(), name);
}

Result contextCreate(const ContextDesc& desc, Context** out)
{
    if (!out || (desc.clientVersion != 1 && desc.clientVersion != 2) || desc.width <= 0 || desc.height <= 0 ||
        desc.width > 16384 || desc.height > 16384)
        return kErrInvalidParam;
    const auto* window = static_cast<const NativeWindow*>(desc.nativeWindow);
    if (window && (!window->x11Display || !window->x11Window))
    {
        report("contextCreate: the window names no X11 display or window");
        return kErrInvalidParam;
    }
    const bool es1 = desc.clientVersion == 1;
    if (window && (es1 || desc.pbuffer))
    {
        report("contextCreate: a window is drawn on the OpenGL ES 2 path only (no ES 1.1 or pbuffer on it)");
        return kErrInvalidParam;
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    if (window)
    {
        display = openWindowDisplay(window->x11Display);
        if (display == EGL_NO_DISPLAY)
            return kErrNoDisplay;
    }
    else
    {
        Result r = displayOpen();
        if (r != kOk)
            return r;
        display = gDisplay;
    }
    auto close = [&] {
        if (window)
            closeWindowDisplay(window->x11Display);
        else
            displayClose();
    };
    const bool pbuffer = es1 || desc.pbuffer;
    const EGLint renderable = es1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint surfaceType = window ? EGL_WINDOW_BIT : pbuffer ? EGL_PBUFFER_BIT : 0;
    const unsigned long visual = window ? window->visualId : 0;
    ConfigRequest want = desc.config;
    EGLConfig config = chooseConfig(display, want, renderable, surfaceType, visual);
    bool fellBack = false;
    if (!config)
    {
        ConfigRequest rgba8 = want;
        rgba8.red = rgba8.green = rgba8.blue = rgba8.alpha = 8;
        config = chooseConfig(display, rgba8, renderable, surfaceType, visual);
        if (!config)
        {
            report("no config r%dg%db%da%d d%d s%d, nor RGBA8%s", want.red, want.green, want.blue, want.alpha,
                   want.depth, want.stencil, window ? " for the window's visual" : "");
            close();
            return kErrNoConfig;
        }
        // Expected where the display has no such config (a window's 24-bit visual): a note.
        note("no config r%dg%db%da%d: RGBA8 instead", want.red, want.green, want.blue, want.alpha);
        fellBack = true;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        report("eglBindAPI failed (0x%x)", eglGetError());
        close();
        return kErrEgl;
    }
    const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, desc.clientVersion, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttrs);
    if (context == EGL_NO_CONTEXT)
    {
        close();
        return kErrNoContext;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    bool backKept = false;
    if (window)
    {
        EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window->x11Window);
        surface = eglCreateWindowSurface(display, config, native, nullptr);
        if (surface == EGL_NO_SURFACE)
        {
            report("eglCreateWindowSurface on window 0x%lx failed (0x%x)", window->x11Window, eglGetError());
            eglDestroyContext(display, context);
            close();
            return kErrSurface;
        }
        EGLint types = 0;
        backKept = eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &types) &&
                   (types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) &&
                   eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED);
    }
    else if (pbuffer)
    {
        const EGLint pbAttrs[] = {EGL_WIDTH, desc.width, EGL_HEIGHT, desc.height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbAttrs);
        if (surface == EGL_NO_SURFACE)
        {
            report("eglCreatePbufferSurface %dx%d failed (0x%x)", desc.width, desc.height, eglGetError());
            eglDestroyContext(display, context);
            close();
            return kErrSurface;
        }
    }
    auto* c = new Context;
    c->display = display;
    c->window = window != nullptr;
    c->backKept = backKept;
    c->x11Display = window ? window->x11Display : nullptr;
    c->context = context;
    c->surface = surface;
    c->config = config;
    c->chosen = ConfigRequest{attrib(display, config, EGL_RED_SIZE),   attrib(display, config, EGL_GREEN_SIZE),
                              attrib(display, config, EGL_BLUE_SIZE),  attrib(display, config, EGL_ALPHA_SIZE),
                              attrib(display, config, EGL_DEPTH_SIZE), attrib(display, config, EGL_STENCIL_SIZE)};
    c->fellBack = fellBack;
    c->width = desc.width;
    c->height = desc.height;
    if (window)
    {
        EGLint w = 0, h = 0;
        if (eglQuerySurface(display, surface, EGL_WIDTH, &w) && eglQuerySurface(display, surface, EGL_HEIGHT, &h) &&
            w > 0 && h > 0)
            c->width = w, c->height = h;
    }
    *out = c;
    return kOk;
}

namespace
{
// The holder goes before the park ends: a taker's park request may return the moment it sees
// the park over, and its take must then find the context free.
void letGoHere(Context* c)
{
    {
        std::lock_guard<std::mutex> hold(c->holdLock);
        c->holder.store(0);
        c->parked.store(false);
        c->keeperHolds = false;
    }
    c->holdFreed.notify_all();
}

// Makes nothing current on this thread and frees the context it had.
void letGoCurrent()
{
    Context* c = tCurrent;
    eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    tCurrent = nullptr;
    letGoHere(c);
}
} // namespace

Result contextDestroy(Context* c)
{
    if (!c)
        return kErrInvalidHandle;
    uint64_t holder = c->holder.load();
    if (holder && holder != threadId() + 1)
    {
        report("contextDestroy: the context is current on another thread");
        return kErrHeld;
    }
    // Delete the stand-in with the context current, then let go of it.
    if (c->standIn && makeCurrent(c) == kOk)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &c->standIn);
        glDeleteRenderbuffers(1, &c->standInColor);
        glDeleteRenderbuffers(1, &c->standInDepth);
    }
    // For real, also on a keeping thread: a park would leave this thread current on freed memory.
    if (tCurrent == c)
        letGoCurrent();
    if (c->surface != EGL_NO_SURFACE)
        eglDestroySurface(c->display, c->surface);
    eglDestroyContext(c->display, c->context);
    const bool window = c->window;
    void* x11 = c->x11Display;
    delete c;
    if (window)
        closeWindowDisplay(x11);
    else
        displayClose();
    return kOk;
}

namespace
{
// Under holdLock: this thread holds the context from now on.
void becomeHolder(Context* c, uint64_t me, bool keeps, bool parked)
{
    c->holder.store(me);
    c->keeperHolds = keeps;
    c->parked.store(parked);
    ++c->holdNumber;
}

// Makes this thread the holder. A keeper's hold (parked or inside its turn) is asked for and
// waited out, however long: the keeper lets go at its turn's end, and a thread refused here
// would lose the work it took the context for. A plain holder's is refused.
Result takeHolder(Context* c, uint64_t me)
{
    const bool keeps = tKeepOnRelease && c->parkRequest.load();
    std::unique_lock<std::mutex> lock(c->holdLock);
    // A keeper's next turn taking the context at once after its let-go beat the woken asker
    // turn after turn: it waits for the asker's take (never for its release: a plain holder
    // refuses it as before).
    if (keeps)
        c->holdFreed.wait(lock, [c] { return c->holder.load() != 0 || c->asking.load() == 0; });
    if (c->holder.load() == 0)
    {
        becomeHolder(c, me, keeps, false);
        return kOk;
    }
    if (!c->keeperHolds)
    {
        lock.unlock();
        report("makeCurrent: the context is current on another thread; release it there first");
        return kErrHeld;
    }
    // Counted before the request, so the keeper finds the ask at its turn's end; no keeper
    // takes it again for itself (takeParked) while one waits.
    c->asking.fetch_add(1);
    uint64_t askedOf = 0;
    bool slowReported = false;
    while (c->holder.load() != 0)
    {
        if (c->keeperHolds && c->holdNumber != askedOf)
        {
            // Each hold of a keeper is asked for once (it may have taken it again meanwhile).
            askedOf = c->holdNumber;
            ParkRequest request = c->parkRequest.load();
            void* user = c->parkUser.load();
            if (request)
            {
                // Counted so that clearing the request waits: `user` may go once it is cleared.
                ++c->requestCalls;
                lock.unlock();
                request(c, user);
                lock.lock();
                if (--c->requestCalls == 0)
                    c->holdFreed.notify_all();
            }
            continue;
        }
        const bool freed = c->holdFreed.wait_for(lock, std::chrono::seconds(10), [&] {
            return c->holder.load() == 0 || (c->keeperHolds && c->holdNumber != askedOf);
        });
        if (!freed && !slowReported)
        {
            slowReported = true;
            report("makeCurrent: the context's keeping thread has not let it go for 10 s; still waiting");
        }
    }
    c->asking.fetch_sub(1);
    becomeHolder(c, me, keeps, false);
    c->holdFreed.notify_all(); // a keeper waiting for this take
    return kOk;
}

// The holder is this thread: the EGL side of the take.
Result takeHeld(Context* c)
{
    // The context this thread had goes for real, also when this thread keeps: parked, it would
    // stay marked held here while current nowhere, and no request could have it let go.
    if (tCurrent)
        letGoCurrent();
    if (!eglMakeCurrent(c->display, c->surface, c->surface, c->context))
    {
        report("eglMakeCurrent failed (0x%x)", eglGetError());
        letGoHere(c);
        return kErrEgl;
    }
    tCurrent = c;
    c->takes.fetch_add(1);
    readVersion(c);
    // The interval belongs to the surface: set once, it holds on every thread that draws on it.
    if (c->window && !c->intervalSet)
    {
        c->intervalSet = true;
        if (!eglSwapInterval(c->display, 0))
            report("eglSwapInterval 0 failed (0x%x): swaps may wait for the display", eglGetError());
    }
    if (c->surface == EGL_NO_SURFACE && !c->standIn && !c->es1)
        if (Result r = makeStandIn(c); r != kOk)
            return r;
    return kOk;
}
} // namespace

Result makeCurrent(Context* c)
{
    if (!c)
        return kErrInvalidHandle;
    if (tCurrent == c)
    {
        c->parked.store(false);
        return kOk;
    }
    if (size_t stack = threadStackSize(); stack && stack < kMinGlThreadStack)
    {
        report("makeCurrent: this thread's stack of %zu bytes is below the %zu GL needs", stack, kMinGlThreadStack);
        return kErrStack;
    }
    if (Result r = takeHolder(c, threadId() + 1); r != kOk)
        return r;
    return takeHeld(c);
}

bool takeParked(Context* c)
{
    if (!c || !tKeepOnRelease || !c->parkRequest.load())
        return false;
    if (tCurrent == c)
        return true;
    if (size_t stack = threadStackSize(); stack && stack < kMinGlThreadStack)
        return false;
    {
        std::lock_guard<std::mutex> hold(c->holdLock);
        if (c->holder.load() != 0 || c->asking.load() != 0)
            return false;
        // Parked from the first moment it is held: a thread asking now waits for the let-go.
        becomeHolder(c, threadId() + 1, true, true);
    }
    return takeHeld(c) == kOk;
}

bool isAskedFor(const Context* c)
{
    return c && c->asking.load() != 0;
}

Result release(Context* c)
{
    if (!c)
        return kErrInvalidHandle;
    if (tCurrent != c)
        return kOk;
    // The end of a keeper's turn: parked, unless a thread waits for it.
    if (tKeepOnRelease && c->parkRequest.load() && c->asking.load() == 0)
    {
        c->parked.store(true);
        return kOk;
    }
    letGoCurrent();
    return kOk;
}

void setParkRequest(Context* c, ParkRequest request, void* user)
{
    if (!c)
        return;
    // A request an asker is calling now uses the old `user`, whose owner may go once this
    // returns (the render thread's stop): wait for the call's end.
    std::unique_lock<std::mutex> lock(c->holdLock);
    c->holdFreed.wait(lock, [c] { return c->requestCalls == 0; });
    c->parkUser.store(user);
    c->parkRequest.store(request);
}

void keepOnRelease(bool keep)
{
    tKeepOnRelease = keep;
}

Result releaseParked(Context* c)
{
    if (!c)
        return kErrInvalidHandle;
    if (tCurrent != c || !c->parked.load())
        return kOk;
    letGoCurrent();
    return kOk;
}

bool isParked(const Context* c)
{
    return c && c->parked.load();
}

uint64_t takeCount(const Context* c)
{
    return c ? c->takes.load() : 0;
}

Context* currentContext()
{
    return tCurrent;
}

bool isHeld(const Context* c)
{
    return c && c->holder.load() != 0;
}

void setSwapHook(SwapHook hook, void* user)
{
    gSwapHookUser.store(user);
    gSwapHook.store(hook);
}

uint64_t swapCount(const Context* c)
{
    return c ? c->swaps.load() : 0;
}

bool contextHasWindow(const Context* c)
{
    return c && c->window;
}

bool contextKeepsBackBuffer(const Context* c)
{
    return c && c->window && c->backKept;
}

Result swap(Context* c)
{
    if (!c)
        return kErrInvalidHandle;
    if (tCurrent != c)
        return kErrNotCurrent;
    c->swaps.fetch_add(1);
    if (SwapHook hook = gSwapHook.load())
        hook(c, gSwapHookUser.load());
    if (c->surface == EGL_NO_SURFACE)
    {
        glFinish();
        return kOk;
    }
    if (!eglSwapBuffers(c->display, c->surface))
    {
        report("eglSwapBuffers failed (0x%x)", eglGetError());
        return kErrEgl;
    }
    return kOk;
}

void* getProcAddress(const char* name)
{
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

namespace
{
const char* glString(Context* c, GLenum name)
{
    if (!c || tCurrent != c)
        return "";
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}
} // namespace

const char* glVersionString(Context* c)
{
    return glString(c, GL_VERSION);
}
const char* glVendorString(Context* c)
{
    return glString(c, GL_VENDOR);
}
const char* glRendererString(Context* c)
{
    return glString(c, GL_RENDERER);
}
const char* glExtensions(Context* c)
{
    return glString(c, GL_EXTENSIONS);
}
bool glHasExtension(Context* c, const char* name)
{
    return hasWord(glExtensions(c), name);
}

void parseGlVersion(const char* version, int* major, int* minor, bool* commonProfile)
{
    int ma = 0, mi = 0;
    bool cm = false;
    if (version)
    {
        const char* p = nullptr;
        if (std::strncmp(version, "OpenGL ES-CM ", 13) == 0)
        {
            p = version + 13;
            cm = true;
        }
        else if (std::strncmp(version, "OpenGL ES ", 10) == 0)
            p = version + 10;
        int a = 0, b = 0;
        if (p && std::sscanf(p, "%d.%d", &a, &b) == 2 && a >= 0 && b >= 0)
        {
            // ES-CM is the 1.x profile only; a plain "OpenGL ES 1.x" is not one we use.
            if ((cm && a == 1) || (!cm && a >= 2))
            {
                ma = a;
                mi = b;
            }
            else
                cm = false;
        }
        else
            cm = false;
    }
    if (major)
        *major = ma;
    if (minor)
        *minor = mi;
    if (commonProfile)
        *commonProfile = cm;
}

int contextMajorVersion(const Context* c)
{
    return c ? c->major : 0;
}
int contextMinorVersion(const Context* c)
{
    return c ? c->minor : 0;
}
bool contextIsES1(const Context* c)
{
    return c && c->es1;
}
uint32_t defaultFramebuffer(const Context* c)
{
    return c ? c->standIn : 0;
}
void contextSize(const Context* c, int* width, int* height)
{
    if (!c)
        return;
    if (width)
        *width = c->width;
    if (height)
        *height = c->height;
}
ConfigRequest contextConfig(const Context* c)
{
    return c ? c->chosen : ConfigRequest{};
}
bool configFellBack(const Context* c)
{
    return c && c->fellBack;
}
void* contextNative(const Context* c)
{
    return c ? c->context : nullptr;
}

Result threadStart(Thread* thread, void* (*entry)(void*), void* arg, size_t stackSize)
{
    if (!thread || !entry || thread->started)
        return kErrInvalidParam;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return kErrInvalidParam;
    size_t size = std::max(stackSize, kMinGlThreadStack);
    pthread_attr_setstacksize(&attr, size);
    pthread_t native;
    int rc = pthread_create(&native, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        report("threadStart: pthread_create failed (%d)", rc);
        return kErrInvalidParam;
    }
    thread->native = uint64_t(native);
    thread->started = true;
    return kOk;
}

Result threadJoin(Thread* thread)
{
    if (!thread || !thread->started)
        return kErrInvalidParam;
    pthread_join(pthread_t(thread->native), nullptr);
    thread->started = false;
    return kOk;
}

uint64_t availablePhysicalMemory()
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

} // namespace vxg
