// tunelark --window: one song in the game window (SDL2 on X11), the main thread running the
// window's events and graphics start-up, the game and render threads the game's. The
// screenshot goes through the engine's PNG writer.
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Messages.h"
#include "app/Programs.h"
#include "app/WindowCapture.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "game/core/GameThread.h"
#include "game/core/ShaderManager.h"
#include "game/play/EngineInput.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/HudService.h"
#include "game/play/SongClock.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/ui2d/ServiceObjects.h"
#include "game/ui2d/SpriteService.h"
#include "platform/window/vxw.h"

namespace Vyx::App {

// The PNG's bytes from the engine's writer, put beside the name and renamed into place, so a
// failed write leaves the name as it was.
bool writePng(const std::filesystem::path& path, const Capture& image, std::string& problem)
{
    // The writer's memory comes from the Core's pools (registered here: the game's run may
    // have ended its own).
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Gfx::kqBufferByteTarget bytes;
    Gfx::kqPngPicture picture;
    picture.format = "r8g8b8a8";
    picture.width = uint32_t(image.width);
    picture.height = uint32_t(image.height);
    picture.pixels = image.rgba.data();
    picture.stride = size_t(image.width) * 4;
    const char* refused = Gfx::kqWritePng(picture, bytes, nullptr);
    Core::kqCoreUnregister();
    if (refused)
    {
        problem = path.string() + ": the PNG could not be made: " + refused;
        return false;
    }
    const std::filesystem::path partial = path.string() + ".partial-" + std::to_string(getpid());
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file)
    {
        problem = path.string() + ": cannot be written: " + strerror(errno);
        return false;
    }
    bool ok = fwrite(bytes.bytes.data(), 1, bytes.bytes.size(), file) == bytes.bytes.size();
    ok = fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(partial, path, error);
    if (!ok || error)
    {
        std::filesystem::remove(partial, error);
        problem = path.string() + ": the PNG could not be written";
        return false;
    }
    return true;
}

Capture readWindowFrame(vxg::Context* context)
{
    Capture c;
    vxg::contextSize(context, &c.width, &c.height);
    c.rgba.resize(size_t(c.width) * size_t(c.height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, c.rgba.data());
    // The window has no alpha to show: the PNG is opaque.
    for (size_t i = 3; i < c.rgba.size(); i += 4)
        c.rgba[i] = 255;
    return c;
}

namespace {


// What the render thread measures and captures at its swaps: the swap hook runs there with
// the window's context current and the frame still in framebuffer 0.
struct WindowFrames
{
    std::atomic<int64_t> presented{0};   // frames the render thread presented
    std::atomic<int64_t> captureAt{-1};  // the handed frame to capture (its presented number)
    std::atomic<int64_t> triangles{0};   // triangles of the handed frames' geometry
    std::atomic<int64_t> handed{0};
    std::mutex lock;
    Capture capture;
    bool captured = false;
    int32_t captureSongTimeMs = 0;
};
WindowFrames gFrames;

void onWindowSwap(vxg::Context* context, void*)
{
    if (!vxg::contextHasWindow(context))
        return;
    const int64_t frame = gFrames.presented.fetch_add(1) + 1;
    if (frame != gFrames.captureAt.load())
        return;
    Capture c = readWindowFrame(context);
    std::lock_guard<std::mutex> hold(gFrames.lock);
    gFrames.capture = std::move(c);
    gFrames.captured = true;
}

struct WindowOptions
{
    Game::HeadlessOptions run;
    bool mute = false;
    bool fpsReport = false;
    std::filesystem::path screenshot;
    int64_t screenshotFrame = -1;
};

// The main thread's run loop for the game thread, which also notices graphics that did not
// start on the window: the run then ends, naming it.
class WindowMainThread : public Game::KitMainThread
{
public:
    explicit WindowMainThread(Kit::MainThreadQueue& queue) : KitMainThread(queue) {}
    void performAndWait(const std::function<void()>& work) override
    {
        KitMainThread::performAndWait([&] {
            work();
            if (!Game::gameServices().render->isGraphicsUp() && !gameThreadDone.load())
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopReason.empty())
                    stopReason = "the window's graphics did not start (OpenGL ES 2 on its EGL surface; see above)";
            }
        });
    }
    std::string reason()
    {
        std::lock_guard<std::mutex> hold(lock);
        return stopReason;
    }
    void stop(const std::string& why)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (stopReason.empty())
            stopReason = why;
    }
    std::atomic<bool> gameThreadDone{false};

private:
    std::mutex lock;
    std::string stopReason;
};

// Script touches become the window's own input events: pushed from the game thread, read by
// the main thread's loop like any other, and waited for there so that each lands before the
// frame it belongs to.
class EventBridge
{
public:
    EventBridge(uint32_t windowId, WindowMainThread& main) : _windowId(windowId), _main(main)
    {
        _sync = SDL_RegisterEvents(1);
    }
    bool usable() const { return _sync != uint32_t(-1); }

    // Game thread.
    void touch(int32_t slot, bool down, int32_t x, int32_t y)
    {
        SDL_Event e{};
        if (slot == 0)
        {
            if (down && _mouseDown)
            {
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = _windowId;
                e.motion.state = SDL_BUTTON_LMASK;
                e.motion.x = x;
                e.motion.y = y;
            }
            else
            {
                e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = _windowId;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.button.clicks = 1;
                e.button.x = x;
                e.button.y = y;
            }
            _mouseDown = down;
        }
        else
        {
            const bool held = _fingerDown[slot];
            e.type = !down ? SDL_FINGERUP : held ? SDL_FINGERMOTION : SDL_FINGERDOWN;
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = slot;
            e.tfinger.x = float(x) / vxw::kPointsWide;
            e.tfinger.y = float(y) / vxw::kPointsHigh;
            e.tfinger.pressure = down ? 1.0f : 0.0f;
            e.tfinger.windowID = _windowId;
            _fingerDown[slot] = down;
        }
        SDL_PushEvent(&e);
        SDL_Event sync{};
        sync.type = _sync;
        sync.user.code = int32_t(++_pushed);
        SDL_PushEvent(&sync);
        std::unique_lock<std::mutex> hold(_lock);
        while (_handled < _pushed && _main.reason().empty())
            _done.wait_for(hold, std::chrono::milliseconds(20));
    }

    // Main thread: true for the bridge's own event.
    bool handle(const SDL_Event& e)
    {
        if (e.type != _sync)
            return false;
        {
            std::lock_guard<std::mutex> hold(_lock);
            _handled = std::max<int64_t>(_handled, e.user.code);
        }
        _done.notify_all();
        return true;
    }

private:
    uint32_t _windowId;
    WindowMainThread& _main;
    uint32_t _sync = uint32_t(-1);
    bool _mouseDown = false;
    bool _fingerDown[vxw::kTouchSlots] = {};
    int64_t _pushed = 0;
    std::mutex _lock;
    std::condition_variable _done;
    int64_t _handled = 0;
};

struct GameThreadRun
{
    const WindowOptions* options;
    WindowMainThread* main;
    int status = 1;
    std::atomic<bool> finished{false};
    // The song's frames and their wall time.
    int64_t frames = 0;
    double seconds = 0.0;
};

void* runWindowGame(void* arg)
{
    auto* run = static_cast<GameThreadRun*>(arg);
    Game::HeadlessOptions options = run->options->run;
    const int64_t shotFrame = run->options->screenshotFrame;
    std::chrono::steady_clock::time_point start;
    bool songTimeTaken = false;
    options.onFrame = [&](int64_t frame) {
        if (frame == 0)
            start = std::chrono::steady_clock::now();
        if (frame >= 0)
            run->frames = frame + 1;
        else
            run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The frame about to be drawn is the next one handed over: every handed frame is
        // presented once, in order.
        if (frame == shotFrame)
            if (Game::GameRenderSystem* render = Game::GameRenderSystem::current())
                gFrames.captureAt.store(render->getSubmittedFrames() + 1);
        // The song time the highway placed the captured frame's notes at: after its pass.
        if (!songTimeTaken && shotFrame >= 0 && (frame == shotFrame + 1 || (frame < 0 && run->frames == shotFrame + 1)))
        {
            gFrames.captureSongTimeMs = Game::gameSongTime();
            songTimeTaken = true;
        }
    };
    run->status = Game::runHeadlessSong(options, stdout, stderr);
    run->main->gameThreadDone.store(true);
    run->finished.store(true);
    return nullptr;
}

int playWindowSong(WindowOptions& options)
{
    const auto began = std::chrono::steady_clock::now();
    vxw::Window* window = nullptr;
    vxw::WindowDesc desc;
    desc.ownPresentConnection = true; // the render thread presents, the main thread takes the events
    if (vxw::windowOpen(desc, &window) != vxw::kOk)
    {
        fprintf(stderr, "tunelark --window: %s\n", vxw::lastError());
        return 1;
    }
    Game::GameServices saved = Game::gameServices();
    Kit::MainThreadQueue mainQueue;
    WindowMainThread main(mainQueue);
    Game::gameServices().mainThread = &main;
    // The presentation over the window: the shader libraries, the render targets (the scene
    // target shown on the window through layer 11) and the render system (in force while it
    // lives; all of them outlive the game thread).
    Game::ShaderManager shaders;
    Game::gameServices().shaders = &shaders;
    Game::installRenderTargets();
    Game::GameRenderSystem render;
    // The 2D layer (sprites, fonts) on the render system's device, and the HUD over it.
    Game::GameSpriteService::install();
    Game::ScopedGameHudService hud;
    render.addSubmitHook([&render](int64_t) {
        gFrames.handed.fetch_add(1);
        gFrames.triangles.fetch_add(render.getLastFrameTriangles());
    });
    EventBridge bridge(vxw::windowId(window), main);
    if (options.run.script)
        options.run.writeTouch = [&](int32_t slot, bool down, int32_t x, int32_t y) { bridge.touch(slot, down, x, y); };
    options.run.nativeLayer = vxw::windowNativeHandle(window);
    options.run.stopReason = [&] { return main.reason(); };
    vxg::setSwapHook(&onWindowSwap, nullptr);

    GameThreadRun run{&options, &main};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, Game::GameThread::kStackBytes);
    pthread_t game;
    const bool started = pthread_create(&game, &attributes, &runWindowGame, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        fprintf(stderr, "tunelark --window: the game thread could not be started\n");
        vxg::setSwapHook(nullptr, nullptr);
        Game::gameServices() = saved;
        vxw::windowClose(window);
        return 1;
    }
    vxw::TouchMapper touches;
    int w = 0, h = 0;
    vxw::windowSize(window, &w, &h);
    touches.setWindowSize(w, h);
    while (!run.finished.load())
    {
        SDL_Event e;
        // Pushed events wake the wait at once; the timeout only bounds how late the game
        // thread's main-thread work (graphics start-up, saves) is picked up.
        if (SDL_WaitEventTimeout(&e, 4))
            do
            {
                if (bridge.handle(e))
                    continue;
                if (e.type == SDL_QUIT)
                    main.stop("the window was closed before the song's end");
                vxw::TouchWrite writes[vxw::kTouchSlots];
                for (int i = 0, n = touches.translate(e, writes); i < n; ++i)
                    Game::EngineInput::writeTouch(writes[i].slot, writes[i].down, writes[i].x, writes[i].y);
            } while (SDL_PollEvent(&e));
        mainQueue.drain();
    }
    pthread_join(game, nullptr);
    Game::GameSpriteService::uninstall();
    vxg::setSwapHook(nullptr, nullptr);
    Game::gameServices() = saved;
    vxw::windowClose(window);
    (void)began;

    int status = run.status;
    if (!options.screenshot.empty())
    {
        std::lock_guard<std::mutex> hold(gFrames.lock);
        std::string problem;
        if (!gFrames.captured)
        {
            fprintf(stderr, "tunelark --window: %s: no frame %lld was drawn (the run had %lld of the song's frames)\n",
                    options.screenshot.c_str(), (long long)options.screenshotFrame, (long long)run.frames);
            status = status ? status : 1;
        }
        else if (!writePng(options.screenshot, gFrames.capture, problem))
        {
            fprintf(stderr, "tunelark --window: %s\n", problem.c_str());
            status = status ? status : 1;
        }
        else
        {
            std::error_code error;
            std::filesystem::path shown = std::filesystem::absolute(options.screenshot, error);
            printf("screenshot: %s (frame %lld, song time %d ms, %dx%d)\n", (error ? options.screenshot : shown).c_str(),
                   (long long)options.screenshotFrame, int(gFrames.captureSongTimeMs), gFrames.capture.width,
                   gFrames.capture.height);
        }
    }
    if (options.fpsReport)
    {
        const int64_t frames = run.frames;
        const int64_t presented = gFrames.presented.load();
        const int64_t handed = gFrames.handed.load();
        printf("{\"fps_report\":{\"frames\":%lld,\"seconds\":%.3f,\"mean_fps\":%.1f,\"handed\":%lld,"
               "\"presented\":%lld,\"triangles_per_frame\":%.1f}}\n",
               (long long)frames, run.seconds, run.seconds > 0 ? double(frames) / run.seconds : 0.0,
               (long long)handed, (long long)presented,
               handed > 0 ? double(gFrames.triangles.load()) / double(handed) : 0.0);
    }
    fflush(stdout);
    return status;
}

// tunelark --window's arguments: the headless ones it shares, then its own.
int parseWindow(int argc, char** argv, WindowOptions& options, Game::TouchScript& script)
{
    Game::HeadlessOptions& run = options.run;
    constexpr Command kWindow = Command::kWindow;
    bool virtualTime = false;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        long long value = 0;
        if (const int taken = parseSongArgument(kWindow, argc, argv, i, run, script); taken != kNotShared)
        {
            if (taken != 0)
                return taken;
        }
        else if (strcmp(arg, "--frames") == 0)
        {
            if (!optionCount(kWindow, argc, argv, i, "--frames", 1, 1000000, value))
                return 2;
            run.maxFrames = value;
        }
        else if (strcmp(arg, "--at-frame") == 0)
        {
            if (!optionCount(kWindow, argc, argv, i, "--at-frame", 0, 1000000, value))
                return 2;
            options.screenshotFrame = value;
        }
        else if (strcmp(arg, "--screenshot") == 0)
        {
            const char* file = optionValue(kWindow, argc, argv, i, "--screenshot needs a PNG file");
            if (!file)
                return 2;
            options.screenshot = file;
        }
        else if (strcmp(arg, "--mute") == 0)
            options.mute = true;
        else if (strcmp(arg, "--virtual-time") == 0)
            virtualTime = true;
        else if (strcmp(arg, "--fps-report") == 0)
            options.fpsReport = true;
        else
            return usageError(kWindow, std::string("unknown argument '") + arg + "'");
    }
    if (options.screenshot.empty() != (options.screenshotFrame < 0))
        return usageError(kWindow, "--screenshot FILE and --at-frame K go together");
    if (!options.screenshot.empty())
    {
        // Said before the song, not after it: the picture's folder must take a file.
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(options.screenshot, error).parent_path();
        const char* why = nullptr;
        if (std::filesystem::is_directory(options.screenshot, error))
            why = "is a folder";
        else if (!std::filesystem::is_directory(folder, error))
            why = "its folder does not exist";
        else if (access(folder.c_str(), W_OK | X_OK) != 0)
            why = strerror(errno);
        else
        {
            // The folder's permissions do not say everything (root passes them, and a folder
            // such as /proc still takes no file): make the file the PNG is written to, once.
            const std::string partial = options.screenshot.string() + ".partial-" + std::to_string(getpid());
            const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                why = strerror(errno);
            else
            {
                close(fd);
                unlink(partial.c_str());
            }
        }
        if (why)
        {
            fprintf(stderr, "tunelark --window: %s: cannot be written: %s\n", options.screenshot.c_str(), why);
            return 1;
        }
    }
    run.virtualTime = virtualTime;
    run.sound = virtualTime    ? Game::HeadlessOptions::Sound::kPumped
                : options.mute ? Game::HeadlessOptions::Sound::kSilent
                               : Game::HeadlessOptions::Sound::kDevice;
    return findDataFolder(kWindow, argv[0], run.dataFolder);
}

} // namespace

int playWindow(int argc, char** argv)
{
    WindowOptions options;
    Game::TouchScript script;
    if (int status = parseWindow(argc, argv, options, script))
        return status;
    ShownMessages shown(options.run.dataFolder);
    return playWindowSong(options);
}

int checkDisplay()
{
    vxw::WindowDesc desc;
    desc.hidden = true;
    vxw::Window* window = nullptr;
    if (vxw::windowOpen(desc, &window) != vxw::kOk)
    {
        fprintf(stderr, "tunelark --window: %s\n", vxw::lastError());
        return 1;
    }
    vxw::windowClose(window);
    return 0;
}

} // namespace Vyx::App
