// The game window on an X server (Xvfb in the tests): the SDL window, vxg's ES 2 context on
// its EGL window surface, the context passed between threads, the frame read before the
// swap, EGL on a connection of its own, a missing display, and real X mouse presses arriving
// as one touch each.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool, ...) would change its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/vxw.h"

namespace
{

std::vector<std::string> gReports;
void record(const char* text)
{
    gReports.emplace_back(text);
}

class GameWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vxg::setReportFunction(&record);
        gReports.clear();
        ASSERT_EQ(vxw::windowOpen(vxw::WindowDesc{}, &window), vxw::kOk) << vxw::lastError();
    }
    void TearDown() override
    {
        vxg::setSwapHook(nullptr, nullptr);
        if (context)
        {
            EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
        }
        vxw::windowClose(window);
        vxg::setReportFunction(nullptr);
    }
    vxg::Result makeContext()
    {
        vxg::ContextDesc desc;
        desc.config = {8, 8, 8, 0, 16, 0};
        desc.nativeWindow = vxw::windowNativeHandle(window);
        return vxg::contextCreate(desc, &context);
    }

    vxw::Window* window = nullptr;
    vxg::Context* context = nullptr;
};

struct Pixel
{
    uint8_t rgba[4] = {};
    uint64_t swap = 0;
    bool current = false;
};

// Reads the pixel at (10, 10) of framebuffer 0 in the swap hook.
void readBeforeSwap(vxg::Context* context, void* user)
{
    auto* p = static_cast<Pixel*>(user);
    p->current = vxg::currentContext() == context;
    p->swap = vxg::swapCount(context);
    glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p->rgba);
}

void clearTo(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

TEST_F(GameWindow, OpensAnX11WindowOfTheScreenSize)
{
    int w = 0, h = 0;
    vxw::windowSize(window, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    vxg::NativeWindow* native = vxw::windowNative(window);
    ASSERT_NE(native, nullptr);
    EXPECT_NE(native->x11Display, nullptr);
    EXPECT_NE(native->x11Window, 0u);
    EXPECT_NE(native->visualId, 0u);
    EXPECT_NE(vxw::windowId(window), 0u);
}

TEST_F(GameWindow, AnEs2ContextDrawsOnTheWindowAndTheHookReadsTheFrameBeforeTheSwap)
{
    ASSERT_EQ(makeContext(), vxg::kOk);
    EXPECT_TRUE(vxg::contextHasWindow(context));
    ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
    EXPECT_GE(vxg::contextMajorVersion(context), 2);
    EXPECT_FALSE(vxg::contextIsES1(context));
    EXPECT_EQ(vxg::defaultFramebuffer(context), 0u); // the window is framebuffer 0
    int w = 0, h = 0;
    vxg::contextSize(context, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    Pixel pixel;
    vxg::setSwapHook(&readBeforeSwap, &pixel);
    for (int frame = 1; frame <= 3; ++frame)
    {
        clearTo(frame == 2 ? 1.0f : 0.0f, frame == 3 ? 1.0f : 0.0f, frame == 1 ? 1.0f : 0.0f);
        ASSERT_EQ(vxg::swap(context), vxg::kOk);
        EXPECT_TRUE(pixel.current);
        EXPECT_EQ(pixel.swap, uint64_t(frame));
        const uint8_t want[3] = {uint8_t(frame == 2 ? 255 : 0), uint8_t(frame == 3 ? 255 : 0),
                                 uint8_t(frame == 1 ? 255 : 0)};
        EXPECT_EQ(pixel.rgba[0], want[0]) << "frame " << frame;
        EXPECT_EQ(pixel.rgba[1], want[1]) << "frame " << frame;
        EXPECT_EQ(pixel.rgba[2], want[2]) << "frame " << frame;
    }
    EXPECT_EQ(vxg::swapCount(context), 3u);
    // The swap interval of 0 was taken (a refusal is reported).
    EXPECT_TRUE(gReports.empty()) << gReports.front();
    EXPECT_EQ(vxg::release(context), vxg::kOk);
}

namespace
{
struct Hand
{
    vxg::Context* context;
    vxg::Result took = -1;
    vxg::Result swapped = -1;
    vxg::Result released = -1;
    bool draw = false;
};
void* takeDrawRelease(void* arg)
{
    auto* h = static_cast<Hand*>(arg);
    h->took = vxg::makeCurrent(h->context);
    if (h->took == vxg::kOk && h->draw)
    {
        clearTo(0.0f, 1.0f, 0.0f);
        h->swapped = vxg::swap(h->context);
    }
    if (h->took == vxg::kOk)
        h->released = vxg::release(h->context);
    return nullptr;
}
} // namespace

TEST_F(GameWindow, TheContextPassesBetweenThreadsAndASecondHolderIsReported)
{
    ASSERT_EQ(makeContext(), vxg::kOk);
    // The start-up thread makes it current first and gives it up.
    ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
    clearTo(1.0f, 0.0f, 0.0f);
    // While held here, another thread is refused, with a report.
    Hand refused{context};
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &takeDrawRelease, &refused), vxg::kOk);
    vxg::threadJoin(&t);
    EXPECT_EQ(refused.took, vxg::kErrHeld);
    ASSERT_FALSE(gReports.empty());
    EXPECT_NE(gReports.back().find("another thread"), std::string::npos);
    ASSERT_EQ(vxg::release(context), vxg::kOk);
    EXPECT_FALSE(vxg::isHeld(context));
    // Released, a drawing thread takes it, presents a frame and releases it in turn.
    Pixel pixel;
    vxg::setSwapHook(&readBeforeSwap, &pixel);
    Hand drawer{context};
    drawer.draw = true;
    vxg::Thread r;
    ASSERT_EQ(vxg::threadStart(&r, &takeDrawRelease, &drawer), vxg::kOk);
    vxg::threadJoin(&r);
    EXPECT_EQ(drawer.took, vxg::kOk);
    EXPECT_EQ(drawer.swapped, vxg::kOk);
    EXPECT_EQ(drawer.released, vxg::kOk);
    EXPECT_EQ(pixel.rgba[1], 255);
    EXPECT_EQ(pixel.rgba[0], 0);
    EXPECT_FALSE(vxg::isHeld(context));
    // And this thread may take it back.
    EXPECT_EQ(vxg::makeCurrent(context), vxg::kOk);
    EXPECT_EQ(vxg::release(context), vxg::kOk);
}

TEST_F(GameWindow, AWindowIsDrawnOnTheEs2PathOnly)
{
    struct Case
    {
        int clientVersion;
        bool pbuffer;
    };
    for (const Case c : {Case{1, true}, Case{1, false}, Case{2, true}})
    {
        vxg::ContextDesc desc;
        desc.clientVersion = c.clientVersion;
        desc.pbuffer = c.pbuffer;
        desc.nativeWindow = vxw::windowNativeHandle(window);
        vxg::Context* refused = nullptr;
        gReports.clear();
        EXPECT_EQ(vxg::contextCreate(desc, &refused), vxg::kErrInvalidParam);
        EXPECT_EQ(refused, nullptr);
        ASSERT_EQ(gReports.size(), 1u);
        EXPECT_NE(gReports[0].find("ES 2 path only"), std::string::npos);
    }
    vxg::NativeWindow empty;
    vxg::ContextDesc desc;
    desc.nativeWindow = &empty;
    vxg::Context* refused = nullptr;
    EXPECT_EQ(vxg::contextCreate(desc, &refused), vxg::kErrInvalidParam);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(GameWindow, AContextCanBeMadeAgainAfterTheLastOneOnTheWindowEnded)
{
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ(makeContext(), vxg::kOk) << "round " << round;
        ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
        clearTo(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(vxg::swap(context), vxg::kOk);
        EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
        context = nullptr;
    }
}

// The shell leaves a frame it draws nothing over in the back buffer and copies it later: a
// window that says it keeps its back buffer must hold each frame's whole picture over the
// swap, and a frame drawn over part of it keeps the rest.
TEST_F(GameWindow, AKeptBackBufferHoldsTheLastFrameOverTheSwap)
{
    ASSERT_EQ(makeContext(), vxg::kOk);
    ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
    if (!vxg::contextKeepsBackBuffer(context))
        GTEST_SKIP() << "the window's config offers no back buffer kept over the swap";
    auto expectEverywhere = [](const uint8_t (&want)[3], const char* what) {
        std::vector<uint8_t> rows(320 * 480 * 4);
        glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        size_t wrong = 0;
        for (size_t i = 0; i < rows.size(); i += 4)
            wrong += rows[i] != want[0] || rows[i + 1] != want[1] || rows[i + 2] != want[2];
        EXPECT_EQ(wrong, 0u) << what << ": pixels not (" << int(want[0]) << ", " << int(want[1]) << ", "
                             << int(want[2]) << ")";
    };
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    clearTo(1.0f, 0.0f, 0.0f);
    ASSERT_EQ(vxg::swap(context), vxg::kOk);
    expectEverywhere(red, "after the first swap");
    ASSERT_EQ(vxg::swap(context), vxg::kOk); // a frame that draws nothing
    expectEverywhere(red, "after a frame that drew nothing");
    clearTo(0.0f, 0.0f, 1.0f);
    ASSERT_EQ(vxg::swap(context), vxg::kOk);
    expectEverywhere(blue, "after a blue frame");
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, 480);
    clearTo(0.0f, 1.0f, 0.0f);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(vxg::swap(context), vxg::kOk);
    uint8_t left[4] = {}, right[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(300, 470, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[1], 0);
    EXPECT_EQ(right[2], 255);
    EXPECT_EQ(vxg::release(context), vxg::kOk);
}

// The window's EGL display is a connection of its own or SDL's as asked, and a green clear
// drawn through it reads back before the swap.
namespace
{
void expectGreenOnItsConnection(vxw::Window* window, bool own)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(vxw::windowSdl(window), &info));
    EXPECT_EQ(vxw::windowNative(window)->x11Display != static_cast<void*>(info.info.x11.display), own);
    vxg::ContextDesc cd;
    cd.config = {8, 8, 8, 0, 16, 0};
    cd.nativeWindow = vxw::windowNativeHandle(window);
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(cd, &context), vxg::kOk);
    ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
    Pixel pixel;
    vxg::setSwapHook(&readBeforeSwap, &pixel);
    clearTo(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(vxg::swap(context), vxg::kOk);
    vxg::setSwapHook(nullptr, nullptr);
    EXPECT_EQ(pixel.rgba[0], 0) << "own connection " << own;
    EXPECT_EQ(pixel.rgba[1], 255) << "own connection " << own;
    EXPECT_EQ(vxg::release(context), vxg::kOk);
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
}
} // namespace

// The window presented from another thread than its events' gets its own X connection for
// EGL (the events stay on SDL's); the window's own is SDL's by default.
TEST(WindowConnection, APresentConnectionOfItsOwnDrawsOnTheWindow)
{
    vxg::setReportFunction(&record);
    gReports.clear();
    for (bool own : {false, true})
    {
        vxw::WindowDesc desc;
        desc.ownPresentConnection = own;
        vxw::Window* window = nullptr;
        ASSERT_EQ(vxw::windowOpen(desc, &window), vxw::kOk) << vxw::lastError();
        expectGreenOnItsConnection(window, own);
        vxw::windowClose(window);
    }
    EXPECT_TRUE(gReports.empty()) << gReports.front();
    vxg::setReportFunction(nullptr);
}

// When the server refuses a second connection the window presents on SDL's, as before.
TEST(WindowConnection, APresentConnectionTheServerRefusesFallsBackToSdls)
{
    // SDL's video connections are made first and kept (the subsystem is counted), then the
    // server's client slots filled, so only the window's own connection is refused.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<Display*> filler;
    while (filler.size() < 4096)
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            break;
        filler.push_back(d);
    }
    ASSERT_LT(filler.size(), 4096u) << "the server took every connection";
    vxw::WindowDesc desc;
    desc.ownPresentConnection = true;
    vxw::Window* window = nullptr;
    const vxw::Result opened = vxw::windowOpen(desc, &window);
    for (Display* d : filler)
        XCloseDisplay(d);
    ASSERT_EQ(opened, vxw::kOk) << vxw::lastError();
    expectGreenOnItsConnection(window, false);
    vxw::windowClose(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(WindowDisplay, AMissingDisplayFailsAtOnceNamingIt)
{
    const char* was = std::getenv("DISPLAY");
    const std::string saved = was ? was : "";
    setenv("DISPLAY", ":64999", 1);
    vxw::Window* window = nullptr;
    const auto start = std::chrono::steady_clock::now();
    vxw::Result r = vxw::windowOpen(vxw::WindowDesc{}, &window);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (was)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(r, vxw::kErrNoDisplay);
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(std::string(vxw::lastError()).find("no X display ':64999'"), std::string::npos) << vxw::lastError();
    EXPECT_LT(seconds, 1.0);
    // The real display still opens afterwards.
    ASSERT_EQ(vxw::windowOpen(vxw::WindowDesc{}, &window), vxw::kOk) << vxw::lastError();
    vxw::windowClose(window);
}

namespace
{
// Every touch write of the events SDL has within the time.
std::vector<vxw::TouchWrite> touchesFor(vxw::TouchMapper& mapper, int milliseconds, int* fingerEvents)
{
    std::vector<vxw::TouchWrite> out;
    const Uint32 end = SDL_GetTicks() + Uint32(milliseconds);
    while (SDL_GetTicks() < end)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
        {
            if (e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION)
                ++*fingerEvents;
            vxw::TouchWrite w[vxw::kTouchSlots];
            int n = mapper.translate(e, w);
            out.insert(out.end(), w, w + n);
        }
        SDL_Delay(5);
    }
    return out;
}
} // namespace

TEST_F(GameWindow, ARealMousePressIsOneTouchAndNoFinger)
{
    auto* display = static_cast<Display*>(vxw::windowNative(window)->x11Display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "the X server has no XTEST extension";
    vxw::TouchMapper mapper;
    int fingers = 0;
    touchesFor(mapper, 200, &fingers); // the window is mapped and shown
    int x = 0, y = 0;
    SDL_GetWindowPosition(vxw::windowSdl(window), &x, &y);
    XTestFakeMotionEvent(display, -1, x + 100, y + 300, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeMotionEvent(display, -1, x + 120, y + 310, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XTestFakeButtonEvent(display, 3, True, CurrentTime); // the right button makes no touch
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XFlush(display);
    std::vector<vxw::TouchWrite> w = touchesFor(mapper, 300, &fingers);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].slot, 0);
    EXPECT_TRUE(w[0].down);
    EXPECT_FLOAT_EQ(w[0].x, 100.0f);
    EXPECT_FLOAT_EQ(w[0].y, 300.0f);
    EXPECT_TRUE(w[1].down);
    EXPECT_FLOAT_EQ(w[1].x, 120.0f);
    EXPECT_FALSE(w[2].down);
    EXPECT_EQ(fingers, 0);
}
