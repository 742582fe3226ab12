// tunelark: the game program. "--window" plays one song in the game window (SDL2 on X11), the
// main thread running the window's events and graphics start-up, the game and render threads
// the game's; "--headless" plays it without one; "run" drives the game object's frame loop with
// its null presentation; "classes" lists the classes it links, as kq classes does.
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameThread.h"
#include "game/core/GameRegistration.h"
#include "game/play/HeadlessRunner.h"
#include "game/core/VQMain.h"
#include "game/play/EngineInput.h"
#include "game/progress/ProgressServices.h"
#include "game/data/GameEnums.h"
#include "engine/core/object/kqMetaObject.h"
#include "game/play/SongClock.h"
#include "game/core/ShaderManager.h"
#include "game/play/HudService.h"
#include "game/ui2d/SpriteService.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/ui2d/ServiceObjects.h"
#include "platform/window/vxw.h"
#include "tools/kq/kqCommands.h"

namespace {

int usage(FILE* to)
{
    fprintf(to,
            "usage: tunelark --help\n"
            "       tunelark classes [--all] [NAME...]   list classes with parents and fields\n"
            "       tunelark run [--frames N] [--data DIR] [LAUNCH...]\n"
            "                                            run N frames headless (launch options as the game takes);\n"
            "                                            DIR holds the game's Data folder (default: the build's data)\n"
            "       tunelark --headless [--data DIR] [--autoplay] [--script FILE] [--events]\n"
            "                [--chart FILE] [--difficulty N] [--wav OUT] [LAUNCH...]\n"
            "                                            play one song on virtual time and print its result as JSON;\n"
            "                                            --script: timed touches (docs/formats/touch-script.md);\n"
            "                                            --chart: a note chart outside the song list;\n"
            "                                            --difficulty: 0 Easy to 3 Expert (default 3);\n"
            "                                            --events: every note event as one JSON line;\n"
            "                                            --wav: render the song's sound (music and effects) into OUT\n"
            "       tunelark --window [--data DIR] [--frames N] [--autoplay] [--mute] [--virtual-time]\n"
            "                [--fps-report] [--screenshot FILE --at-frame K] [--script FILE] [--events]\n"
            "                [--difficulty N] [LAUNCH...]\n"
            "                                            play one song in a 320x480 window, the left mouse button\n"
            "                                            touch 0 and fingers touches 1-4, and print its result as JSON;\n"
            "                                            --frames: leave the song after N frames;\n"
            "                                            --mute: no sound device; --virtual-time: 1/60 s of game time\n"
            "                                            a frame, unpaced, the sound mixed as headless (not heard);\n"
            "                                            --fps-report: mean frames per second, triangles a frame;\n"
            "                                            --screenshot: the window at the song's frame K as a PNG;\n"
            "                                            --script: the touches played as mouse and finger events\n"
            "       tunelark --window --check-display    exit 0 when the game window can open here, else 1\n"
            "       LAUNCH: smoke smokeLite songIndex=N venueIndex=N instrument=N fastForward=N profile autoplaypoorly\n");
    return to == stdout ? 0 : 2;
}

bool holdsData(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(folder / "Data", error);
}

// The folder holding "Data": the program's own folder when it has one, else the build's data
// folder beside the program's (<build>/game/tunelark reads <build>/data). Empty when neither.
std::filesystem::path defaultDataFolder(const char* argv0)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        program = std::filesystem::absolute(argv0 ? argv0 : "", error);
    std::filesystem::path folder = program.parent_path();
    if (holdsData(folder))
        return folder;
    if (holdsData(folder.parent_path() / "data"))
        return folder.parent_path() / "data";
    return {};
}

// The game thread's loop on this thread, for a number of passes, then shut-down.
int runHeadless(int argc, char** argv)
{
    long frames = 100;
    std::filesystem::path data;
    std::vector<const char*> launch{"tunelark"};
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--data") == 0)
        {
            if (i + 1 >= argc || !*argv[i + 1])
            {
                fprintf(stderr, "tunelark run: --data needs a folder\n");
                return 2;
            }
            data = argv[++i];
            if (!holdsData(data))
            {
                fprintf(stderr, "tunelark run: '%s' holds no Data folder\n", data.c_str());
                return 1;
            }
            continue;
        }
        if (strcmp(argv[i], "--frames") == 0)
        {
            char* end = nullptr;
            frames = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || *end || frames < 0 || frames > 1000000)
            {
                fprintf(stderr, "tunelark run: --frames needs a count from 0 to 1000000\n");
                return 2;
            }
            ++i;
        }
        else
            launch.push_back(argv[i]);
    }
    if (data.empty())
        data = defaultDataFolder(argv[0]);
    if (data.empty())
        fprintf(stderr, "tunelark run: no Data folder beside the program or in the build's data; "
                        "the tuning defaults stand in (name one with --data DIR)\n");
    else
    {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(data, error);
        Vyx::Core::kqSetFileAppFolder((error ? data : absolute).c_str());
    }
    // The packs in the data folder's "Documents" are mounted with the world and go with it.
    Vyx::Game::ArchiveContentPackManager packs;
    Vyx::Game::gameServices().contentPacks = &packs;
    // The engine input is the game's input and touch input; with no window here its context
    // opens without one.
    Vyx::Game::EngineInput input;
    Vyx::Game::gameServices().input = &input;
    Vyx::Game::gameServices().touchInput = &input;
    // The player progress, challenges, rewards and rock ranks the world brings up.
    Vyx::Game::Progress::ProgressServices progress;
    Vyx::Game::GameThreadState thread;
    Vyx::Game::VQMain game(int(launch.size()), launch.data(), nullptr, thread);
    thread.startMode(Vyx::Game::GameThreadState::kLoadFrontEnd);
    int start = Vyx::Game::FrameCounter::getCount();
    for (long i = 0; i < frames; ++i)
        game.runPass();
    // Every pass ran one frame tick, the first one too (it measures from start-up).
    const Vyx::Game::FrameStatistics& s = game.getFrameStatistics();
    int counted = Vyx::Game::FrameCounter::getCount() - start;
    printf("%ld frames (%d updates), %.3f s, %.1f frames per second on average\n", frames, counted,
           double(s.frameTimeSum), s.frameTimeSum > 0 ? double(s.frameRateSum) / double(frames > 0 ? frames : 1) : 0.0);
    if (!data.empty())
        printf("data: %s\n", Vyx::Core::kqGetFileAppFolder());
    std::string names;
    for (const Vyx::Game::ContentPack* pack : packs.getInstalledPacks())
        names += " " + pack->deviceName;
    printf("content packs: %d%s\n", int(packs.getContentPackCount()), names.c_str());
    if (Vyx::Game::Progress::PlayerProgress* p = progress.getProgress())
    {
        Vyx::Game::Progress::ChallengeTracker& t = p->tracker();
        printf("challenges: %d loaded, %d complete\n", t.countChallenges(true) + t.countTieredChallenges(true),
               t.countCompletedChallenges(true));
    }
    else
        printf("challenges: no player progress\n");
    return 0;
}

bool isLaunchArgument(const char* arg)
{
    static const char* const kWords[] = {"smoke", "smokeLite", "profile", "autoplaypoorly"};
    static const char* const kNumbers[] = {"songIndex=", "venueIndex=", "instrument=", "fastForward="};
    for (const char* w : kWords)
        if (strcasecmp(arg, w) == 0)
            return true;
    for (const char* n : kNumbers)
        if (strncasecmp(arg, n, strlen(n)) == 0)
        {
            char* end = nullptr;
            const char* digits = arg + strlen(n);
            strtol(digits, &end, 10);
            return *digits && !*end;
        }
    return false;
}

// Why a launch argument names nothing a run can play, or null when it is playable.
const char* launchArgumentProblem(const char* arg)
{
    const long value = strchr(arg, '=') ? strtol(strchr(arg, '=') + 1, nullptr, 10) : 0;
    if (strncasecmp(arg, "instrument=", 11) == 0 && value != 0 && value != 1)
        return "instrument= needs 0 (guitar) or 1 (bass)";
    if (strncasecmp(arg, "songIndex=", 10) == 0 && value < 0)
        return "songIndex= needs a song's place in the song list, from 0";
    return nullptr;
}

bool readFile(const char* path, std::string& text)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// A touch script named on the command line, read and parsed; a problem is one line naming it.
bool loadScript(const char* mode, const char* path, Vyx::Game::TouchScript& script)
{
    std::string text, problem;
    if (!readFile(path, text))
    {
        fprintf(stderr, "tunelark %s: %s: cannot be read\n", mode, path);
        return false;
    }
    if (!script.parse(text, problem))
    {
        fprintf(stderr, "tunelark %s: %s: %s\n", mode, path, problem.c_str());
        return false;
    }
    return true;
}

// The options a headless song and a window song share. Answers kNotShared for any other
// argument, 0 when it was taken (i moved past its value), else the exit status.
constexpr int kNotShared = -1;
int parseSongArgument(const char* mode, int argc, char** argv, int& i, Vyx::Game::HeadlessOptions& run,
                      Vyx::Game::TouchScript& script)
{
    const char* arg = argv[i];
    auto value = [&](const char* what) -> const char*
    {
        if (i + 1 < argc && *argv[i + 1])
            return argv[++i];
        fprintf(stderr, "tunelark %s: %s\n", mode, what);
        usage(stderr);
        return nullptr;
    };
    if (strcmp(arg, "--data") == 0)
    {
        const char* folder = value("--data needs a folder");
        if (!folder)
            return 2;
        run.dataFolder = folder;
        if (!holdsData(run.dataFolder))
        {
            fprintf(stderr, "tunelark %s: '%s' holds no Data folder\n", mode, folder);
            return 1;
        }
    }
    else if (strcmp(arg, "--script") == 0)
    {
        const char* file = value("--script needs a file");
        if (!file)
            return 2;
        if (!loadScript(mode, file, script))
            return 1;
        run.script = &script;
    }
    else if (strcmp(arg, "--difficulty") == 0)
    {
        char* end = nullptr;
        long d = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : -1;
        if (i + 1 >= argc || !*argv[i + 1] || *end || d < 0 || d > 3)
        {
            fprintf(stderr, "tunelark %s: --difficulty needs 0 (Easy) to 3 (Expert)\n", mode);
            usage(stderr);
            return 2;
        }
        run.difficulty = int32_t(d);
        ++i;
    }
    else if (strcmp(arg, "--autoplay") == 0)
        run.autoplay = true;
    else if (strcmp(arg, "--events") == 0)
        run.events = true;
    else if (isLaunchArgument(arg))
    {
        // A song plays what these name: a value that names nothing is a usage error.
        if (const char* problem = launchArgumentProblem(arg))
        {
            fprintf(stderr, "tunelark %s: %s, not '%s'\n", mode, problem, arg);
            usage(stderr);
            return 2;
        }
        run.launch.push_back(arg);
    }
    else
        return kNotShared;
    return 0;
}

// One song on virtual time: the interface's start of a song, then frames until its result.
int playHeadless(int argc, char** argv)
{
    Vyx::Game::HeadlessOptions options;
    Vyx::Game::TouchScript script;
    auto needs = [&](int i, const char* what) {
        if (i + 1 < argc && *argv[i + 1])
            return true;
        fprintf(stderr, "tunelark --headless: %s\n", what);
        usage(stderr);
        return false;
    };
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (const int taken = parseSongArgument("--headless", argc, argv, i, options, script);
            taken != kNotShared)
        {
            if (taken != 0)
                return taken;
        }
        else if (strcmp(arg, "--chart") == 0)
        {
            if (!needs(i, "--chart needs a note chart file"))
                return 2;
            options.chart = argv[++i];
        }
        else if (strcmp(arg, "--wav") == 0)
        {
            if (!needs(i, "--wav needs an output file"))
                return 2;
            options.wav = argv[++i];
        }
        else
        {
            fprintf(stderr, "tunelark --headless: unknown argument '%s'\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (options.dataFolder.empty())
        options.dataFolder = defaultDataFolder(argv[0]);
    if (options.dataFolder.empty())
    {
        fprintf(stderr, "tunelark --headless: no Data folder beside the program or in the build's data "
                        "(name one with --data DIR)\n");
        return 1;
    }
    return Vyx::Game::runHeadlessSong(options, stdout, stderr);
}

// ---- the window ---------------------------------------------------------------------------

// One frame of the window read before its swap (rows top first, RGBA), written as a PNG.
struct Capture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// libpng's errors return here by longjmp: nothing of the caller's lives in this frame.
bool encodePng(png_structp png, png_infop info, FILE* file, const Capture& image)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgba.data() + size_t(y) * size_t(image.width) * 4);
    png_write_end(png, info);
    return true;
}

// Writes beside the name and renames into place, so a failed write leaves the name as it was.
bool writePng(const std::filesystem::path& path, const Capture& image, std::string& problem)
{
    const std::filesystem::path partial = path.string() + ".partial-" + std::to_string(getpid());
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file)
    {
        problem = path.string() + ": cannot be written: " + strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && encodePng(png, info, file, image);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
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
    Capture c;
    vxg::contextSize(context, &c.width, &c.height);
    c.rgba.resize(size_t(c.width) * size_t(c.height) * 4);
    std::vector<uint8_t> bottomFirst(c.rgba.size());
    glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    const size_t row = size_t(c.width) * 4;
    for (int y = 0; y < c.height; ++y)
        memcpy(c.rgba.data() + size_t(y) * row, bottomFirst.data() + size_t(c.height - 1 - y) * row, row);
    // The window has no alpha to show: the PNG is opaque.
    for (size_t i = 3; i < c.rgba.size(); i += 4)
        c.rgba[i] = 255;
    std::lock_guard<std::mutex> hold(gFrames.lock);
    gFrames.capture = std::move(c);
    gFrames.captured = true;
}

struct WindowOptions
{
    Vyx::Game::HeadlessOptions run;
    bool mute = false;
    bool fpsReport = false;
    std::filesystem::path screenshot;
    int64_t screenshotFrame = -1;
};

// The main thread's run loop for the game thread, which also notices graphics that did not
// start on the window: the run then ends, naming it.
class WindowMainThread : public Vyx::Game::MainThreadQueue
{
public:
    void performAndWait(const std::function<void()>& work) override
    {
        MainThreadQueue::performAndWait([&] {
            work();
            if (!Vyx::Game::gameServices().render->isGraphicsUp() && !gameThreadDone.load())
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
    Vyx::Game::HeadlessOptions options = run->options->run;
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
            if (Vyx::Game::GameRenderSystem* render = Vyx::Game::GameRenderSystem::current())
                gFrames.captureAt.store(render->getSubmittedFrames() + 1);
        // The song time the highway placed the captured frame's notes at: after its pass.
        if (!songTimeTaken && shotFrame >= 0 && (frame == shotFrame + 1 || (frame < 0 && run->frames == shotFrame + 1)))
        {
            gFrames.captureSongTimeMs = Vyx::Game::gameSongTime();
            songTimeTaken = true;
        }
    };
    run->status = Vyx::Game::runHeadlessSong(options, stdout, stderr);
    run->main->gameThreadDone.store(true);
    run->finished.store(true);
    return nullptr;
}

int playWindow(WindowOptions& options)
{
    const auto began = std::chrono::steady_clock::now();
    vxw::Window* window = nullptr;
    if (vxw::windowOpen(vxw::WindowDesc{}, &window) != vxw::kOk)
    {
        fprintf(stderr, "tunelark --window: %s\n", vxw::lastError());
        return 1;
    }
    Vyx::Game::GameServices saved = Vyx::Game::gameServices();
    WindowMainThread main;
    Vyx::Game::gameServices().mainThread = &main;
    // The presentation over the window: the shader libraries, the render targets (the scene
    // target shown on the window through layer 11) and the render system (in force while it
    // lives; all of them outlive the game thread).
    Vyx::Game::ShaderManager shaders;
    Vyx::Game::gameServices().shaders = &shaders;
    Vyx::Game::installRenderTargets();
    Vyx::Game::GameRenderSystem render;
    // The 2D layer (sprites, fonts) on the render system's device, and the HUD over it.
    Vyx::Game::GameSpriteService::install();
    Vyx::Game::ScopedGameHudService hud;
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
    pthread_attr_setstacksize(&attributes, Vyx::Game::GameThread::kStackBytes);
    pthread_t game;
    const bool started = pthread_create(&game, &attributes, &runWindowGame, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
    {
        fprintf(stderr, "tunelark --window: the game thread could not be started\n");
        vxg::setSwapHook(nullptr, nullptr);
        Vyx::Game::gameServices() = saved;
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
                    Vyx::Game::EngineInput::writeTouch(writes[i].slot, writes[i].down, writes[i].x, writes[i].y);
            } while (SDL_PollEvent(&e));
        main.runPending();
    }
    pthread_join(game, nullptr);
    Vyx::Game::GameSpriteService::uninstall();
    vxg::setSwapHook(nullptr, nullptr);
    Vyx::Game::gameServices() = saved;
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
int parseWindow(int argc, char** argv, WindowOptions& options, Vyx::Game::TouchScript& script)
{
    Vyx::Game::HeadlessOptions& run = options.run;
    auto needs = [&](int i, const char* what) {
        if (i + 1 < argc && *argv[i + 1])
            return true;
        fprintf(stderr, "tunelark --window: %s\n", what);
        usage(stderr);
        return false;
    };
    auto count = [&](int i, const char* what, long long low, long long high, long long& value) {
        char* end = nullptr;
        value = i + 1 < argc ? strtoll(argv[i + 1], &end, 10) : -1;
        if (i + 1 < argc && *argv[i + 1] && !*end && value >= low && value <= high)
            return true;
        fprintf(stderr, "tunelark --window: %s needs a number from %lld to %lld\n", what, low, high);
        usage(stderr);
        return false;
    };
    bool virtualTime = false;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        long long value = 0;
        if (const int taken = parseSongArgument("--window", argc, argv, i, run, script); taken != kNotShared)
        {
            if (taken != 0)
                return taken;
        }
        else if (strcmp(arg, "--frames") == 0)
        {
            if (!count(i, "--frames", 1, 1000000, value))
                return 2;
            run.maxFrames = value;
            ++i;
        }
        else if (strcmp(arg, "--at-frame") == 0)
        {
            if (!count(i, "--at-frame", 0, 1000000, value))
                return 2;
            options.screenshotFrame = value;
            ++i;
        }
        else if (strcmp(arg, "--screenshot") == 0)
        {
            if (!needs(i, "--screenshot needs a PNG file"))
                return 2;
            options.screenshot = argv[++i];
        }
        else if (strcmp(arg, "--mute") == 0)
            options.mute = true;
        else if (strcmp(arg, "--virtual-time") == 0)
            virtualTime = true;
        else if (strcmp(arg, "--fps-report") == 0)
            options.fpsReport = true;
        else
        {
            fprintf(stderr, "tunelark --window: unknown argument '%s'\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (options.screenshot.empty() != (options.screenshotFrame < 0))
    {
        fprintf(stderr, "tunelark --window: --screenshot FILE and --at-frame K go together\n");
        usage(stderr);
        return 2;
    }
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
    run.sound = virtualTime    ? Vyx::Game::HeadlessOptions::Sound::kPumped
                : options.mute ? Vyx::Game::HeadlessOptions::Sound::kSilent
                               : Vyx::Game::HeadlessOptions::Sound::kDevice;
    if (run.dataFolder.empty())
        run.dataFolder = defaultDataFolder(argv[0]);
    if (run.dataFolder.empty())
    {
        fprintf(stderr, "tunelark --window: no Data folder beside the program or in the build's data "
                        "(name one with --data DIR)\n");
        return 1;
    }
    return 0;
}

// The game's classes in catalogue order (their fields are listed with the tool's other
// registered classes) and its enumerations with their values.
void listGameLibrary(FILE* out)
{
    int32_t classCount = 0, enumCount = 0;
    const Vyx::Game::GameClassGetter* classes = Vyx::Game::getGameClassOrder(&classCount);
    const Vyx::Core::kqMetaEnumGetter* enums = Vyx::Game::Data::getGameEnumOrder(&enumCount);
    fprintf(out, "library Game: %d classes, %d enumerations\n", classCount, enumCount);
    for (int32_t i = 0; i < classCount; ++i)
        if (Vyx::Core::kqMetaObject* meta = classes[i]())
            fprintf(out, "class %s : %s\n", meta->getName(), meta->_parent ? meta->_parent->getName() : "-");
    for (int32_t i = 0; i < enumCount; ++i)
        if (Vyx::Core::kqMetaEnum* e = enums[i]())
        {
            fprintf(out, "enum %s", e->_name.c_str() ? e->_name.c_str() : "?");
            for (int32_t v = 0; v < e->getCount(); ++v)
            {
                const char* name = e->getValueName(v).c_str();
                fprintf(out, "%s%s=%d", v ? " " : ": ", name ? name : "?", e->getValue(v));
            }
            fprintf(out, "\n");
        }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0)
        Vyx::Core::kqCoreSetExecutablePath(argv[0]);
    if (argc < 2)
        return usage(stderr);
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help")
        return usage(stdout);
    if (command == "classes")
    {
        // The game's own classes join what the tool lists; with --all its enumerations follow.
        // They register inside a Core run, so their meta data goes with it.
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Game::registerGameClasses();
        std::vector<const char*> args{"kq"};
        bool all = false;
        for (int i = 1; i < argc; ++i)
        {
            args.push_back(argv[i]);
            all = all || strcmp(argv[i], "--all") == 0;
        }
        int status = Vyx::Tools::runKq(int(args.size()), args.data(), stdout, stderr);
        if (status == 0 && all && argc == 3)
            listGameLibrary(stdout);
        Vyx::Core::kqCoreUnregister();
        return status;
    }
    if (command == "run")
        return runHeadless(argc, argv);
    if (command == "--headless")
        return playHeadless(argc, argv);
    if (command == "--window" && argc == 3 && strcmp(argv[2], "--check-display") == 0)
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
    if (command == "--window")
    {
        WindowOptions options;
        Vyx::Game::TouchScript script;
        if (int status = parseWindow(argc, argv, options, script))
            return status;
        return playWindow(options);
    }
    fprintf(stderr, "tunelark: unknown command '%s'\n", command.c_str());
    return usage(stderr);
}
