// tunelark --window --shell: the program shell in the game window. The main thread runs the
// window's events, the kit's run loop (the queue the game thread waits on, timers,
// animations) and publishes the kit's snapshot at 60 Hz; the render thread draws that
// snapshot over the game's layers at each of its swaps and makes the kit's textures there
// (decision 392). Before the game's graphics start, the main thread presents the kit on the
// window's context itself, then hands that context to the render device (decision 454). A UI
// script (docs/formats/ui-script.md) walks the live window.
#include <GLES2/gl2.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/MessageLog.h"
#include "app/Messages.h"
#include "app/OnlineServers.h"
#include "app/Programs.h"
#include "app/ShellUiRunner.h"
#include "app/WindowCapture.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/ShaderManager.h"
#include "game/online/AccountCredentials.h"
#include "game/online/FacebookConnect.h"
#include "game/online/GameOnlineLayer.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/core/SongMode.h"
#include "game/play/GuitarInputResolver.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/SongClock.h"
#include "game/play/HudService.h"
#include "game/presentation/RenderSystem.h"
#include "game/progress/ChallengeSuggestions.h"
#include "game/progress/PlayerProgress.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/RenderThread.h"
#include "game/presentation/VenueServices.h"
#include "game/ui2d/SpriteService.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/GlesKitRenderer.h"
#include "interface/kit/draw/KitRenderer.h"
#include "interface/kit/draw/PresentHandOver.h"
#include "interface/kit/draw/SnapshotExchange.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/script/UiScript.h"
#include "interface/kit/view/SystemHost.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/GlView.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellPresentation.h"
#include "interface/shell/MainQueue.h"
#include "interface/shell/SaveDataBridge.h"
#include "interface/shell/ShellPopUps.h"
#include "interface/shell/SaveStore.h"
#include "interface/shell/ShellRandom.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/frontend/SongPreviewHelper.h"
#include "interface/shell/save/ShellSaveStore.h"
#include "interface/shell/StartUpScreen.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PlayScreens.h"
#include "interface/online/GamePlayOnline.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/mail/MailScreens.h"
#include "interface/profile/ProfileScreens.h"
#include "interface/profile/avatar/PhotoSelectionViewController.h"
#include "platform/gfx/vxg.h"
#include "platform/store/vxpStore.h"
#include "platform/window/vxw.h"

namespace Vyx::App {

namespace {

namespace fs = std::filesystem;
constexpr const char* kShell = "tunelark --window --shell";

struct ShellOptions
{
    fs::path data;
    bool mute = false;
    bool virtualTime = false;
    bool autoplay = false;  // the input resolver's auto-play switch (the debug page's switch 8)
    bool fpsReport = false; // one JSON line of frames per second at each song's end
    bool seeded = false;    // --seed N: the screens' random picks start from N
    uint64_t seed = 0;
    fs::path script;
    fs::path messageLog; // --message-log FILE: the screens' posted messages as JSON lines
    std::vector<std::string> launch;
    std::string launchURL; // the LAUNCH argument of the program's scheme
    // --servers FILE (tunelark online's): the world runs the active online layer against them.
    bool online = false;
    zqSettings servers{};
    std::string storeURL; // the file's "store HOST:PORT", when it names one
};

constexpr const char* kLaunchScheme = "tunelark://";

// The render thread's side: the kit over the game's layers at every window swap, and the
// screenshots the script asks for.
struct KitLayer
{
    Kit::SnapshotExchange snapshots;
    std::atomic<Gfx::kqVisualContext*> device{nullptr};
    // Made, used and deleted on the render thread only (its textures need that thread's
    // context): the program asks for its end at a swap before the game stops.
    Kit::KitRenderer* renderer = nullptr;
    std::atomic<bool> rendererMade{false};
    std::atomic<bool> dropRenderer{false};
    std::atomic<bool> rendererDropped{false};
    std::atomic<int64_t> presented{0};
    // The last game frame's picture, copied at its swap before the kit goes on, which the
    // idle present shows under the kit (used by the context's holder only).
    GLuint scene = 0;
    int sceneWide = 0, sceneHigh = 0;
    bool sceneHeld = false;
    bool sceneInBack = false; // the last game frame's picture is still the kept back buffer, uncopied
    GLuint sceneProgram = 0;
    bool sceneProgramFailed = false;
    std::mutex lock;
    // A capture is wanted of a swap that draws this kit snapshot or a later one (the newest
    // when it was asked): a swap that took its list before the ask shows an older screen.
    uint64_t shotWanted = 0;
    uint64_t mainListNumber = 0; // the snapshot the main thread's own presents draw (its thread only)
    bool shotAsked = false;
    bool shotTaken = false;
    Capture shot;
    // The main thread presents until the render device's start-up takes the context.
    Kit::PresentHandOver handOver;
};
KitLayer gKit;
// Set on the thread of the idle present during its swap: that swap is no game frame.
thread_local bool tIdleSwap = false;
// Set on the main thread during its own presents (before the hand-over): the kit is drawn.
thread_local bool tMainSwap = false;

// The GL state the kit's drawing changes behind the device's back, put back after it.
struct KeptGlState
{
    GLint framebuffer = 0;
    GLint viewport[4] = {};
    KeptGlState()
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    ~KeptGlState()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

// The raw GL state the scene picture's copy and drawing touch, put back after them, so the
// device's cached state stays true.
struct KeptSceneState
{
    GLint program = 0, arrayBuffer = 0, activeTexture = 0, texture = 0;
    GLboolean colourMask[4] = {};
    bool blend = false, depth = false, cull = false, stencil = false, scissor = false;
    struct Attribute
    {
        GLint enabled = 0, size = 0, type = 0, normalized = 0, stride = 0, buffer = 0;
        void* pointer = nullptr;
    } first;
    std::vector<GLuint> enabledOthers;
    KeptSceneState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &first.enabled);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &first.size);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &first.type);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &first.normalized);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &first.stride);
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &first.buffer);
        glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &first.pointer);
        GLint attributes = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        for (GLuint i = 1; i < GLuint(attributes); ++i)
        {
            GLint enabled = 0;
            glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (enabled)
                enabledOthers.push_back(i);
        }
    }
    ~KeptSceneState()
    {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(first.buffer));
        glVertexAttribPointer(0, first.size, GLenum(first.type), GLboolean(first.normalized), first.stride,
                              first.pointer);
        if (first.enabled)
            glEnableVertexAttribArray(0);
        else
            glDisableVertexAttribArray(0);
        for (GLuint i : enabledOthers)
            glEnableVertexAttribArray(i);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        glUseProgram(GLuint(program));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(activeTexture));
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        const std::pair<GLenum, bool> flags[] = {{GL_BLEND, blend},
                                                 {GL_DEPTH_TEST, depth},
                                                 {GL_CULL_FACE, cull},
                                                 {GL_STENCIL_TEST, stencil},
                                                 {GL_SCISSOR_TEST, scissor}};
        for (const auto& [flag, on] : flags)
            on ? glEnable(flag) : glDisable(flag);
    }
};

// Copies the window's picture, as the game drew it, into the scene texture.
void keepScenePicture(vxg::Context* context, int w, int h)
{
    KeptSceneState kept;
    if (!gKit.scene)
        glGenTextures(1, &gKit.scene);
    glBindTexture(GL_TEXTURE_2D, gKit.scene);
    if (gKit.sceneWide != w || gKit.sceneHigh != h)
    {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // RGB: a window with no alpha can be copied from too.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gKit.sceneWide = w;
        gKit.sceneHigh = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    gKit.sceneHeld = true;
}

GLuint compileShader(GLenum kind, const char* text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The program that draws the scene texture over the whole window; 0 where it did not build
// (the idle present is black then).
GLuint sceneProgram()
{
    if (gKit.sceneProgram || gKit.sceneProgramFailed)
        return gKit.sceneProgram;
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, "attribute vec2 corner;\n"
                                                          "varying vec2 place;\n"
                                                          "void main() {\n"
                                                          "  place = corner * 0.5 + 0.5;\n"
                                                          "  gl_Position = vec4(corner, 0.0, 1.0);\n"
                                                          "}\n");
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, "precision mediump float;\n"
                                                              "uniform sampler2D picture;\n"
                                                              "varying vec2 place;\n"
                                                              "void main() {\n"
                                                              "  gl_FragColor = vec4(texture2D(picture, place).rgb, 1.0);\n"
                                                              "}\n");
    GLint linked = 0;
    GLuint program = 0;
    if (vertex && fragment)
    {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "corner");
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    if (!linked)
    {
        if (program)
            glDeleteProgram(program);
        fprintf(stderr, "%s: the last scene picture cannot be drawn (its shaders did not build)\n", kShell);
        gKit.sceneProgramFailed = true;
        return 0;
    }
    gKit.sceneProgram = program;
    return program;
}

// Draws the kept scene picture over the bound framebuffer's viewport.
void drawScenePicture()
{
    KeptSceneState kept;
    const GLuint program = sceneProgram();
    if (!program)
        return;
    for (GLuint i : kept.enabledOthers)
        glDisableVertexAttribArray(i);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glBindTexture(GL_TEXTURE_2D, gKit.scene);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (GLenum flag : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST})
        glDisable(flag);
    static const GLfloat kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The scene picture's GL objects, at the end (render thread).
void dropScenePicture()
{
    if (gKit.scene)
        glDeleteTextures(1, &gKit.scene);
    if (gKit.sceneProgram)
        glDeleteProgram(gKit.sceneProgram);
    gKit.scene = gKit.sceneProgram = 0;
    gKit.sceneWide = gKit.sceneHigh = 0;
    gKit.sceneHeld = false;
}

// The context's window size; false for a context with no window.
bool windowPixels(vxg::Context* context, int& w, int& h)
{
    if (!vxg::contextHasWindow(context))
        return false;
    vxg::contextSize(context, &w, &h);
    return true;
}

void onShellSwap(vxg::Context* context, void*)
{
    int w = 0, h = 0;
    if (!windowPixels(context, w, h))
        return;
    KeptGlState kept;
    if (gKit.dropRenderer.load())
    {
        dropScenePicture();
        delete gKit.renderer;
        gKit.renderer = nullptr;
        gKit.rendererDropped.store(true);
        return;
    }
    // Where the back buffer outlives the swap and the kit draws nothing over a game frame,
    // the picture is left there and the first idle present copies it.
    const bool gameFrame = !tIdleSwap && !tMainSwap;
    bool copied = false;
    auto keep = [&] {
        if (gameFrame && !copied)
            keepScenePicture(context, w, h);
        copied = true;
    };
    if (!vxg::contextKeepsBackBuffer(context))
        keep();
    uint64_t drawn = tMainSwap ? gKit.mainListNumber : 0; // the kit snapshot this swap shows
    if (Gfx::kqVisualContext* device = gKit.device.load(); device && !tMainSwap)
        gKit.handOver.presentOnRender([&] {
            if (!gKit.renderer)
            {
                gKit.renderer = new Kit::KitRenderer(*device);
                gKit.rendererMade.store(true);
            }
            if (std::shared_ptr<const Kit::DisplayList> list = gKit.snapshots.take(&drawn))
            {
                const float scale = float(w) / vxw::kPointsWide;
                if (gKit.renderer->drawsAnything(*list, w, h, scale))
                    keep();
                glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
                glViewport(0, 0, w, h);
                gKit.renderer->draw(*list, w, h, scale);
            }
        });
    if (gameFrame)
        gKit.sceneInBack = !copied;
    gKit.presented.fetch_add(1);
    std::lock_guard<std::mutex> hold(gKit.lock);
    if (gKit.shotAsked && !gKit.shotTaken && drawn >= gKit.shotWanted)
    {
        gKit.shot = readWindowFrame(context);
        gKit.shotTaken = true;
    }
}

// No game frame for a while (the world's start-up, the save load, loading, rendering off):
// the render thread presents the kit over the last game frame's picture (black before the
// first) at 30 fps.
void onShellIdle(vxg::Context* context, void*)
{
    int w = 0, h = 0;
    // Before the main thread has the device (just after the hand-over) an idle frame would be
    // black without the kit: the main thread's last picture stays up until then.
    if (!gKit.device.load() || !windowPixels(context, w, h))
        return;
    {
        KeptGlState kept;
        if (gKit.sceneInBack && !gKit.dropRenderer.load())
            keepScenePicture(context, w, h);
        gKit.sceneInBack = false;
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(context));
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        if (gKit.sceneHeld && !gKit.dropRenderer.load())
            drawScenePicture();
    }
    tIdleSwap = true;
    vxg::swap(context); // the swap hook draws the kit first
    tIdleSwap = false;
}

// The main thread's side before the hand-over: the window's context, made and held here, on
// which it presents the kit (over black) in plain GL ES 2 until the render device adopts it.
struct MainPresent
{
    vxg::Context* context = nullptr;
    std::unique_ptr<Kit::GlesKitRenderer> renderer;
    std::shared_ptr<const Kit::DisplayList> list; // the newest snapshot
    bool trace = false; // a script runs: the hand-over is printed with its lines
    std::chrono::steady_clock::time_point last; // the last frame
};
MainPresent gMain;

// One frame of the main thread: black, the kit, the swap (whose hook takes a screenshot the
// script asked for). At most 60 a second, unless a picture is waited for.
void presentOnMain(bool now = false)
{
    if (!now)
    {
        std::lock_guard<std::mutex> hold(gKit.lock);
        now = gKit.shotAsked && !gKit.shotTaken;
    }
    if (!now && std::chrono::steady_clock::now() - gMain.last < std::chrono::microseconds(16667))
        return;
    gMain.last = std::chrono::steady_clock::now();
    gKit.handOver.presentOnMain([] {
        int w = 0, h = 0;
        if (!gMain.list || !windowPixels(gMain.context, w, h))
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, vxg::defaultFramebuffer(gMain.context));
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0); // as a fresh context has it
        gMain.renderer->draw(*gMain.list, w, h, float(w) / vxw::kPointsWide);
        tMainSwap = true;
        vxg::swap(gMain.context);
        tMainSwap = false;
    });
}

// The hand-over, on the main thread as the render device starts: a picture the script asked
// for is taken of the main thread's frame first; then its GL objects go and it lets the
// context go, for the device to adopt.
void handOverToRender(bool announce = true)
{
    if (gKit.handOver.mainStopped())
        return;
    bool shotPending = false;
    {
        std::lock_guard<std::mutex> hold(gKit.lock);
        shotPending = gKit.shotAsked && !gKit.shotTaken;
    }
    if (shotPending)
        presentOnMain(true);
    gKit.handOver.handOver([] {
        gMain.renderer.reset();
        vxg::release(gMain.context);
    });
    if (gMain.trace && announce)
        printf("kit: the main thread hands the window over to the render thread\n");
}

// The game's render system in the shell: its device adopts the window's context, which the
// main thread hands over at the start of the first start-up.
class ShellRenderSystem : public Game::GameRenderSystem
{
public:
    explicit ShellRenderSystem(vxg::Context* context) { setGivenContext(context); }
    bool initialiseGraphics() override
    {
        handOverToRender();
        return GameRenderSystem::initialiseGraphics();
    }
};

// The game's view of the main thread: notices graphics that did not start on the window.
class ShellGameMain : public Shell::GameMainThread
{
public:
    ShellGameMain(Shell::MainQueue& queue, Shell::AppDelegate& delegate) : GameMainThread(queue), _delegate(delegate)
    {
    }
    void performAndWait(const std::function<void()>& work) override
    {
        GameMainThread::performAndWait([&] {
            work();
            if (Game::gameServices().render->isGraphicsUp())
                _delegate.graphicsInit();
            else if (!_delegate.initialized())
                failed.store(true);
        });
    }
    std::atomic<bool> failed{false};

private:
    Shell::AppDelegate& _delegate;
};

int parseShell(int argc, char** argv, ShellOptions& options)
{
    constexpr Command kWindow = Command::kWindow;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        bool known = false;
        if (strcmp(arg, "--shell") == 0)
            continue;
        if (strncasecmp(arg, kLaunchScheme, strlen(kLaunchScheme)) == 0)
        {
            if (!options.launchURL.empty())
                return usageError(kWindow, std::string("one launch URL only, not '") + arg + "' too");
            options.launchURL = arg;
            continue;
        }
        if (strcmp(arg, "--data") == 0)
        {
            const char* value = optionValue(kWindow, argc, argv, i, "--data DIR");
            if (!value)
                return 2;
            options.data = value;
        }
        else if (strcmp(arg, "--ui-script") == 0)
        {
            const char* value = optionValue(kWindow, argc, argv, i, "--ui-script FILE");
            if (!value)
                return 2;
            options.script = value;
        }
        else if (strcmp(arg, "--message-log") == 0)
        {
            const char* value = optionValue(kWindow, argc, argv, i, "--message-log FILE");
            if (!value)
                return 2;
            options.messageLog = value;
        }
        else if (strcmp(arg, "--servers") == 0)
        {
            const char* value = optionValue(kWindow, argc, argv, i, "--servers FILE");
            if (!value)
                return 2;
            options.servers = zqGetSettings();
            if (!readServers(kShell, value, options.servers, options.storeURL))
                return 1;
            options.online = true;
        }
        else if (strcmp(arg, "--mute") == 0)
            options.mute = true;
        else if (strcmp(arg, "--virtual-time") == 0)
            options.virtualTime = true;
        else if (strcmp(arg, "--autoplay") == 0)
            options.autoplay = true;
        else if (strcmp(arg, "--fps-report") == 0)
            options.fpsReport = true;
        else if (strcmp(arg, "--seed") == 0)
        {
            long long value = 0;
            if (!optionCount(kWindow, argc, argv, i, "--seed", 0, 4294967295ll, value))
                return 2;
            options.seeded = true;
            options.seed = uint64_t(value);
        }
        else if (const std::string problem = launchArgumentProblem(arg, known); known)
        {
            if (!problem.empty())
                return usageError(kWindow, problem + ", not '" + arg + "'");
            options.launch.push_back(arg);
        }
        else
            return usageError(kWindow, std::string("--shell takes no '") + arg + "'");
    }
    if (options.data.empty())
        return findDataFolder(kWindow, argv[0], options.data);
    if (!holdsData(options.data))
    {
        fprintf(stderr, "%s: %s holds no Data folder\n", kShell, options.data.c_str());
        return 1;
    }
    return 0;
}

bool readScript(const fs::path& file, Kit::UiScript& script)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "%s: %s: cannot be read\n", kShell, file.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!script.parse(text.str(), error))
    {
        fprintf(stderr, "%s: %s: %s\n", kShell, file.c_str(), error.c_str());
        return false;
    }
    return true;
}

// The kit's asks of the platform: SDL's text input for an editor, the screen saver for the
// idle timer.
class SdlSystemHost : public Kit::SystemHost
{
public:
    void startTextInput(const Kit::Rect& area) override
    {
        SDL_Rect r{int(area.origin.x), int(area.origin.y), int(area.size.width), int(area.size.height)};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    }
    void stopTextInput() override { SDL_StopTextInput(); }
    void setIdleTimerDisabled(bool disabled) override
    {
        if (disabled)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
};

// The keys the kit takes, from SDL's; false for the others.
bool kitKey(SDL_Keycode code, Kit::Key& key)
{
    switch (code)
    {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: key = Kit::Key::Return; return true;
    case SDLK_BACKSPACE: key = Kit::Key::Backspace; return true;
    case SDLK_DELETE: key = Kit::Key::Delete; return true;
    case SDLK_LEFT: key = Kit::Key::Left; return true;
    case SDLK_RIGHT: key = Kit::Key::Right; return true;
    case SDLK_HOME: key = Kit::Key::Home; return true;
    case SDLK_END: key = Kit::Key::End; return true;
    case SDLK_ESCAPE: key = Kit::Key::Escape; return true;
    default: return false;
    }
}

// The first scroll view at or above the view.
Kit::ScrollView* scrollViewAt(Kit::View* view)
{
    for (; view; view = view->superview())
        if (auto* scroll = dynamic_cast<Kit::ScrollView*>(view))
            return scroll;
    return nullptr;
}

// The window's events as the shell's: the mouse as one finger, the wheel scrolling the view
// under the pointer, typed text and keys to the first responder, minimise and restore as the
// life cycle.
class WindowEvents
{
public:
    static constexpr float kWheelPoints = 40; // one wheel step

    WindowEvents(vxw::Window* window, Kit::Window& kit, Shell::AppDelegate& delegate)
        : _window(window), _kit(kit), _delegate(delegate)
    {
    }
    // False once the window was closed.
    bool handle(const SDL_Event& e)
    {
        switch (e.type)
        {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            {
                _delegate.willResignActive();
                _delegate.didEnterBackground();
            }
            else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            {
                _delegate.willEnterForeground();
                _delegate.didBecomeActive();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
            {
                _down = true;
                _kit.touchBegan(kMouse, points(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            _pointer = points(e.motion.x, e.motion.y);
            if (_down)
                _kit.touchMoved(kMouse, _pointer);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && _down)
            {
                _down = false;
                _kit.touchEnded(kMouse, points(e.button.x, e.button.y));
            }
            break;
        case SDL_TEXTINPUT:
            _kit.typeText(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (Kit::Key key; kitKey(e.key.keysym.sym, key))
                _kit.pressKey(key);
            break;
        case SDL_MOUSEWHEEL:
            if (Kit::ScrollView* scroll = scrollViewAt(_kit.hitTest(_pointer)))
            {
                Kit::Point offset = scroll->contentOffset();
                offset.x -= float(e.wheel.x) * kWheelPoints;
                offset.y -= float(e.wheel.y) * kWheelPoints;
                const Kit::Size content = scroll->contentSize(), shown = scroll->bounds().size;
                offset.x = std::max(0.0f, std::min(offset.x, content.width - shown.width));
                offset.y = std::max(0.0f, std::min(offset.y, content.height - shown.height));
                scroll->setContentOffset(offset, false);
            }
            break;
        default:
            break;
        }
        return true;
    }

private:
    static constexpr int64_t kMouse = 1;
    Kit::Point points(int32_t x, int32_t y) const
    {
        int w = 0, h = 0;
        vxw::windowSize(_window, &w, &h);
        return {w > 0 ? float(x) * vxw::kPointsWide / float(w) : float(x),
                h > 0 ? float(y) * vxw::kPointsHigh / float(h) : float(y)};
    }
    vxw::Window* _window;
    Kit::Window& _kit;
    Shell::AppDelegate& _delegate;
    bool _down = false;
    Kit::Point _pointer;
};

// The songs the shell plays, watched on the game thread as a headless run watches its one:
// at "songOver" the result line that run prints (and the song's frames per second when
// asked), before any screen reads the song's result. Under virtual time it also mixes the
// sound with the passes, aligned at each song's start as that run's.
class SongWatch
{
public:
    SongWatch(const ShellOptions& options, Game::GameWorldScope& world, std::atomic<int64_t>& presented)
        : _options(options), _world(world), _presented(presented)
    {
    }

    // Game thread, inside a pass (given the passes before it).
    void beforePass(int64_t pass, const Game::GameThreadState& state)
    {
        _pass = pass;
        const bool switching = state.threadModePending.load();
        const int32_t mode = state.currentThreadMode.load();
        // A song ended or was left: its watch goes between passes, never inside a broadcast.
        if (_watch && (_reported || (switching && mode != Game::GameThreadState::kKeepRunning)))
            _watch.reset();
        if (switching && mode == Game::GameThreadState::kStartSong)
        {
            _watch = std::make_unique<Game::SongResultWatch>();
            _startPass = pass;
            _reported = false;
            _startWall = std::chrono::steady_clock::now();
            _startPresented = _presented.load();
            if (_options.virtualTime)
            {
                _soundOffset = _world.soundFramesForSongStart(pass + _soundOffset) - pass;
                _world.pumpSound(pass + _soundOffset);
            }
        }
    }
    void afterPass(int64_t pass)
    {
        if (_options.virtualTime)
            _world.pumpSound(pass + 1 + _soundOffset);
        if (_watch && !_reported && pass > _startPass)
            _watch->frameDone(pass - _startPass);
        // The song's time for `wait song`, while its mode plays.
        auto* mode = dynamic_cast<Game::SongMode*>(Game::ThreeDeeMode::current());
        _songMs.store(Game::songTimeMs());
        _playing.store(mode != nullptr && !mode->completed);
    }
    // Any thread: the game's events as they are posted.
    void gameEvent(const std::string& event)
    {
        if (event != "songOver" || !_watch || _reported)
            return;
        _watch->frameDone(_pass - _startPass);
        const std::string line = _watch->resultLine();
        if (!line.empty())
            printf("%s\n", line.c_str());
        if (_options.fpsReport)
        {
            const int64_t frames = _pass - _startPass;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - _startWall).count();
            printf("{\"fps_report\":{\"frames\":%lld,\"seconds\":%.3f,\"mean_fps\":%.1f,\"presented\":%lld}}\n",
                   (long long)frames, seconds, seconds > 0 ? double(frames) / seconds : 0.0,
                   (long long)(_presented.load() - _startPresented));
        }
        fflush(stdout);
        _reported = true;
    }
    // Any thread: the song's time in ms while one plays.
    bool songTime(int32_t& ms) const
    {
        ms = _songMs.load();
        return _playing.load();
    }

private:
    const ShellOptions& _options;
    Game::GameWorldScope& _world;
    std::atomic<int64_t>& _presented;
    // Game thread only.
    std::unique_ptr<Game::SongResultWatch> _watch;
    int64_t _pass = 0, _startPass = 0, _soundOffset = 0, _startPresented = 0;
    bool _reported = false;
    std::chrono::steady_clock::time_point _startWall;
    std::atomic<int32_t> _songMs{0};
    std::atomic<bool> _playing{false};
};

int runShell(const ShellOptions& options, const Kit::UiScript* script)
{
    vxw::Window* window = nullptr;
    vxw::WindowDesc desc;
    desc.ownPresentConnection = true; // the render thread presents, the main thread takes the events
    if (vxw::windowOpen(desc, &window) != vxw::kOk)
    {
        fprintf(stderr, "%s: %s\n", kShell, vxw::lastError());
        return 1;
    }
    // The window's one context, as the render device would make it: the main thread holds it
    // and presents the kit until the device's start-up (decision 454).
    {
        vxg::ContextDesc cd;
        cd.nativeWindow = vxw::windowNativeHandle(window);
        gMain.context = nullptr;
        if (vxg::contextCreate(cd, &gMain.context) != vxg::kOk || vxg::makeCurrent(gMain.context) != vxg::kOk)
        {
            fprintf(stderr, "%s: the window's graphics did not start (OpenGL ES 2 on its EGL surface; see above)\n",
                    kShell);
            if (gMain.context)
                vxg::contextDestroy(gMain.context);
            gMain.context = nullptr;
            vxw::windowClose(window);
            return 1;
        }
        gMain.renderer = std::make_unique<Kit::GlesKitRenderer>();
        gMain.trace = script != nullptr;
    }
    Game::GameServices saved = Game::gameServices();
    Kit::RunLoop loop(options.virtualTime ? Kit::KitClock::Mode::Virtual : Kit::KitClock::Mode::Real);
    Kit::ScopedMainRunLoop mainLoop(loop);
    Kit::Bundle bundle((options.data / "Data" / "Interface").string());
    Kit::Bundle::installMain(&bundle);
    Shell::MainQueue mainQueue(loop.queue());
    // Under a script the delegate's messages to the game are also printed, as the script's
    // trace (the life cycle's order is what a script checks).
    Shell::AppDelegate::Hooks hooks;
    // The user defaults over the data folder (DATA/Library/Preferences), where the launch
    // forces the English localisation; unreadable lines are reported and kept.
    Kit::UserDefaults defaults(options.data.string());
    if (std::vector<std::string> errors; !defaults.load(errors))
        for (const std::string& e : errors)
            fprintf(stderr, "%s: %s\n", kShell, e.c_str());
    hooks.defaults = &defaults;
    // No stream for a downloaded preview on this host (nothing asks for one yet): a delivered
    // file cannot be opened and the preview stops.
    hooks.stopSongPreview = [] {
        if (Shell::SongPreviewHelper* previews = Shell::SongPreviewHelper::instance())
            previews->stopPreview();
    };
    if (script)
        hooks.post = [](const Game::ObjectMessage& m) {
            printf("posted {%d, %d}\n", int(m.mType), int(m.mValue));
            Game::ObjectMessenger::getInstance().post(m);
        };
    Shell::AppDelegate delegate(loop, std::move(hooks));
    // The main interface file: the window and the screens rooted at the start-up screen,
    // which asks for the front end as it appears.
    Shell::StartUpViewController::registerClass();
    Shell::registerFrontEndClasses();
    Play::registerPlayClasses();
    Profile::registerProfileClasses();
    Online::registerOnlineClasses();
    Shell::installFrontEndDelegate(&delegate);
    // The pause overlay's pop-ups and its pre-play memory warning are the delegate's.
    Play::installPlayFlowDelegate(
        [&delegate](const std::string& text, std::function<void()> action) {
            delegate.showOkPopUp(text, std::move(action));
        },
        [&delegate](const std::string& text, std::function<void()> yes, std::function<void()> no) {
            delegate.showYesNoPopUp(text, std::move(yes), std::move(no));
        },
        [&delegate] { delegate.closePopUp(); }, [&delegate] { delegate.didReceiveMemoryWarning(); });
    if (std::string problem; !delegate.loadMainWindow(problem))
    {
        fprintf(stderr, "%s: %s\n", kShell, problem.empty() ? "MainWindow.kqx: no window or navigation controller" : problem.c_str());
        Kit::Bundle::installMain(nullptr);
        gMain.renderer.reset();
        vxg::contextDestroy(gMain.context);
        gMain.context = nullptr;
        vxw::windowClose(window);
        return 1;
    }
    ShellGameMain gameMain(mainQueue, delegate);
    Game::LocalNotificationCentre notifications(Kit::NotificationCentre::defaultCentre());

    // The presentation over the window, as a song in the window has it.
    Game::ShaderManager shaders;
    // The post chain's materials are read before the shader libraries: their classes first.
    Game::ShaderManager::registerLibraryClasses();
    Game::gameServices().shaders = &shaders;
    Game::installRenderTargets();
    ShellRenderSystem render(gMain.context);
    Game::GameSpriteService::install();
    Game::ScopedGameHudService hud;
    // The front end's and the songs' venues: pieces, lighting, cameras, the menu avatar.
    Game::ScopedGameVenueServices venues;
    Shell::ShellPresentation presentation;
    Game::gameServices().presentation = &presentation;
    int status = 0;
    {
        // Virtual time mixes the sound with the frames, as a headless run does (not heard).
        Game::GameWorldScope world(options.data, options.virtualTime ? Game::HeadlessOptions::Sound::kPumped
                                                 : options.mute      ? Game::HeadlessOptions::Sound::kSilent
                                                                     : Game::HeadlessOptions::Sound::kDevice);
        Game::gameServices().mainThread = &gameMain;
        Game::gameServices().notifications = &notifications;
        // The run's account record (with --servers the active online layer takes it over and ends
        // it with its world): the store keeps its names, flags and prompt states; its install key
        // is made only with a password.
        struct RunAccount
        {
            const bool made = !Game::AccountCredentials::getInstance();
            RunAccount()
            {
                if (made)
                    Game::AccountCredentials::create();
            }
            ~RunAccount()
            {
                if (made)
                    Game::AccountCredentials::destroy();
            }
        } account;
        // With --servers the world's online layer is the active one (the connection manager,
        // the login monitor and the tasks against those servers) and the screens ask it
        // through the game's online form; without, the dormant layer and the null form.
        Game::GameOnlineLayer::Settings onlineSettings;
        onlineSettings.active = options.online;
        onlineSettings.watchAuthHost = true;
        Game::GameOnlineLayer onlineLayer(onlineSettings);
        // The connection manager's announcements, one line each ("online: NAME").
        std::vector<int> connectionLog;
        if (options.online)
        {
            for (const char* name : {"OrbweaveOnline", "OrbweaveConnected", "OrbweaveConnectFailed",
                                     "OrbweaveAuthenticateFailed", "OrbweaveDisconnected", "OrbweaveOffline"})
                connectionLog.push_back(notifications.addInfoObserver(name, [name](const Game::NotificationInfo&) {
                    printf("online: %s\n", name);
                    fflush(stdout);
                }));
            zqSetSettings(options.servers);
            Game::gameServices().online = &onlineLayer;
            Play::PlayOnline::install(std::make_shared<Online::GamePlayOnline>());
        }
        // The file's store: the purchase manager over its payment queue, whose answers come
        // through the main queue; closed after the game has stopped.
        struct PurchaseScope
        {
            std::unique_ptr<Platform::Store::PaymentQueue> payments;
            PurchaseScope(const std::string& url, Shell::MainQueue& queue)
            {
                if (url.empty())
                    return;
                payments = Platform::Store::makePaymentQueue(url, "tunelark", [&queue](std::function<void()> f) {
                    queue.post(std::move(f));
                });
                Game::InAppPurchaseManager::open(Game::InAppPurchaseManager::Settings{payments.get()});
            }
            ~PurchaseScope()
            {
                if (!payments)
                    return;
                Game::InAppPurchaseManager::close();
                payments->drain();
            }
        } purchases(options.online ? options.storeURL : std::string(), mainQueue);
        Shell::SaveDataBridge* storeBridge = nullptr;
        Shell::Save::ShellSaveStore store(loop, delegate, [&storeBridge](bool on) {
            if (storeBridge)
                storeBridge->setSavingBlocked(on);
        });
        Shell::SaveDataBridge bridge(store, mainQueue);
        // The declined promotions are the store's list (saved with the time data); links
        // leave for the system's opener only as web addresses.
        Shell::FrontEndServices& front = Shell::frontEnd();
        front.isPromoAllowed = [&store](const std::string& url) {
            const std::vector<std::string>& declined = store.records().declinedPromos;
            return std::find(declined.begin(), declined.end(), url) == declined.end();
        };
        front.declinePromo = [&store](const std::string& url) {
            store.editRecords([&url](Shell::Save::GameRecords& records) {
                std::vector<std::string>& declined = records.declinedPromos;
                if (std::find(declined.begin(), declined.end(), url) == declined.end())
                    declined.push_back(url);
            });
        };
        // The booth's upload requests, one line each (a failed headshot write asks none).
        Profile::PhotoBoothServices& booth = Profile::photoBooth();
        booth.requestUpload = [upload = booth.requestUpload] {
            printf("upload: avatar pictures\n");
            fflush(stdout);
            if (upload)
                upload();
        };
        front.openURL = [](const std::string& url) {
            if (!Shell::isWebAddress(url))
                return false;
            printf("open in the system: %s\n", url.c_str());
            return SDL_OpenURL(url.c_str()) == 0;
        };
        // The main menu's profile is the store's records (the run counter saved with the time
        // data); its pop-ups, launch URL and interruptions are the delegate's.
        Shell::MainMenuServices& menu = Shell::mainMenu();
        menu.startRun = [&store, &bridge, &delegate] {
            const int32_t runs = store.startRun(Shell::hostRunStart(delegate.startedFromPushNotification()));
            bridge.saveUserSpentTime();
            return runs;
        };
        menu.counter = [&store](const std::string& name) {
            const Shell::Save::GameRecords& records = store.records();
            if (name == "gameRunCount")
                return records.runCount;
            const std::map<std::string, int64_t>& stats = records.playerStats;
            auto found = stats.find(name);
            return found == stats.end() ? 0 : int32_t(found->second);
        };
        menu.setCounter = [&store](const std::string& name, int32_t value) {
            store.editRecords([&](Shell::Save::GameRecords& records) { records.playerStats[name] = value; });
        };
        auto stamp = [&store](const char* name) {
            const std::map<std::string, int64_t>& stats = store.records().playerStats2;
            auto found = stats.find(name);
            return found == stats.end() ? uint64_t(0) : uint64_t(found->second);
        };
        menu.featuredArtistTimeStamp = [stamp] { return stamp("featuredArtistTimeStamp"); };
        menu.popularArtistTimeStamp = [stamp] { return stamp("popularArtistTimeStamp"); };
        menu.saveAccount = [&store] { store.saveAccountInfo(); };
        // The survey's consent is the user default; the survey itself needs a connection,
        // which the shell never has, so it is never due here.
        menu.surveyConsent = [&defaults] { return defaults.flag("ipod_var"); };
        menu.setSurveyConsent = [&defaults](bool on) {
            defaults.set("ipod_var", on);
            if (std::string error; !defaults.synchronize(error))
                fprintf(stderr, "%s: %s\n", kShell, error.c_str());
        };
        menu.launchURL = [&delegate] { return delegate.urlString(); };
        menu.handlingInterruption = [&delegate] { return delegate.handlingInterruption(); };
        menu.showOkPopUp = [&delegate](const std::string& text, std::function<void()> action) {
            delegate.showOkPopUp(text, std::move(action));
        };
        menu.showYesNoPopUp = [&delegate](const std::string& text, std::function<void()> yes, std::function<void()> no) {
            delegate.showYesNoPopUp(text, std::move(yes), std::move(no));
        };
        menu.closePopUp = [&delegate] { delegate.closePopUp(); };
        storeBridge = &bridge;
        // The game's own gender switch wears the store's outfit of the new gender again.
        store.followGameGender(bridge);
        // The mail message screen saves the read states and link counts as it opens.
        Online::mailScreens().saveMailData = [&bridge] { bridge.saveMailData(); };
        Game::gameServices().saves = &bridge;
        // The store's, the mailer's and the survey's pop-ups go to the delegate.
        Shell::ShellPopUps popUps(delegate);
        Game::gameServices().popUps = &popUps;
        vxg::setSwapHook(&onShellSwap, nullptr);
        Game::RenderThread::setIdlePresent(&onShellIdle, nullptr, 33);

        Kit::Window& kitWindow = *delegate.window();
        Kit::NavigationController& navigation = *delegate.navigation();
        Shell::GameThreadHost game(mainQueue, &bridge);
        store.setPassLock(&game.passLock());
        SongWatch songs(options, world, gKit.presented);
        game.setFrameStepped(options.virtualTime);
        game.setPassObserver([&songs, &game](bool before, int64_t pass) {
            if (before)
                songs.beforePass(pass, game.thread()->state());
            else
                songs.afterPass(pass);
        });
        // Every kit pass steps the game once under virtual time (a nested loop's too).
        const int32_t stepper = options.virtualTime ? loop.addPassObserver([&game](double) { game.stepFrame(); }) : 0;
        // Before the delegate's observer: the result line is printed on the game thread as
        // the song ends, before any screen is told.
        const int32_t songEvents = Kit::NotificationCentre::defaultCentre().addObserver(
            "gameNotifyXcode", [&songs](const Kit::Notification& n) { songs.gameEvent(n.userInfo.text("VQgame_message")); });
        std::vector<std::string> arguments{"tunelark"};
        arguments.insert(arguments.end(), options.launch.begin(), options.launch.end());
        if (options.seeded)
        {
            Shell::ShellRandom::seed(options.seed);
            // The suggestion service's own Random, so the game thread's draws do not move it.
            Game::Progress::ChallengeSuggestionManager::setRandomSeed(int32_t(uint32_t(options.seed)));
        }
        Game::GuitarInputResolver::setAutoPlay(options.autoplay);
        game.init(arguments, vxw::windowNativeHandle(window));
        const int32_t gameEvents = Kit::NotificationCentre::defaultCentre().addObserver(
            "gameNotifyXcode", [&](const Kit::Notification& n) { delegate.gameMessage(n.userInfo.text("VQgame_message")); });

        ShellUiRunner runner(script, options.script, kitWindow, navigation, delegate, loop, gKit.presented,
                             [&kitWindow](bool ask, Capture* out) {
                                 if (ask)
                                 {
                                     // The kit as it is now (in real time the newest published
                                     // snapshot may be a pass or more older).
                                     auto list = std::make_shared<Kit::DisplayList>();
                                     Kit::snapshotViewTree(kitWindow, *list);
                                     gMain.list = list;
                                     gKit.snapshots.publish(std::move(list));
                                     gKit.snapshots.take(&gKit.mainListNumber);
                                 }
                                 std::lock_guard<std::mutex> hold(gKit.lock);
                                 if (ask)
                                 {
                                     gKit.shotWanted = gKit.mainListNumber;
                                     gKit.shotAsked = true;
                                     gKit.shotTaken = false;
                                     return false;
                                 }
                                 if (!gKit.shotTaken)
                                     return false;
                                 *out = std::move(gKit.shot);
                                 gKit.shotAsked = gKit.shotTaken = false;
                                 return true;
                             });
        runner.setGame({[&songs](int32_t& ms) { return songs.songTime(ms); }, [&game] { return game.passCount(); }});
        delegate.setLaunchURL(options.launchURL);
        // The social key and provider are user defaults (none: no session, nothing contacted).
        Game::FacebookConnect* social = Game::FacebookConnect::instance();
        social->configure(Game::readSocialDefaults(defaults, social->settings()));
        Shell::SongPreviewHelper::open();
        delegate.didFinishLaunching(kitWindow, Shell::GlView::open(kitWindow.bounds()), delegate.navigation(), &game,
                                    &bridge);

        // Text input runs only while an editor is first responder.
        SDL_StopTextInput();
        SdlSystemHost host;
        Kit::SystemHost::install(&host);
        WindowEvents events(window, kitWindow, delegate);
        auto lastPublish = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        bool open = true;
        while (open)
        {
            SDL_Event e;
            // While the game steps with the kit under virtual time no event is waited for; a
            // kit stepping alone (the game starting up, or waiting on this thread) waits 2 ms a
            // pass as in real time, so its clock does not run far ahead of the game's start.
            if (options.virtualTime && game.lastStepGranted() ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, 2))
                do
                    open = events.handle(e) && open;
                while (SDL_PollEvent(&e));
            if (options.virtualTime && runner.awaitsPicture())
                loop.queue().drain();
            else
                loop.runPass();
            kitWindow.layoutPass();
            if (!gKit.device.load() && delegate.initialized())
                gKit.device.store(render.getVisualContext());
            if (gameMain.failed.load())
            {
                fprintf(stderr, "%s: the window's graphics did not start (OpenGL ES 2 on its EGL surface; see above)\n",
                        kShell);
                status = 1;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (options.virtualTime || now - lastPublish >= std::chrono::microseconds(16667))
            {
                auto list = std::make_shared<Kit::DisplayList>();
                Kit::snapshotViewTree(kitWindow, *list);
                gMain.list = list;
                gKit.snapshots.publish(std::move(list));
                gKit.snapshots.take(&gKit.mainListNumber);
                lastPublish = now;
                presentOnMain(); // until the hand-over
            }
            if (runner.active())
            {
                const ShellUiRunner::Step step = runner.step();
                if (step == ShellUiRunner::Step::kFailed)
                {
                    status = 1;
                    break;
                }
                if (step == ShellUiRunner::Step::kFinished)
                    break;
            }
        }
        Kit::NotificationCentre::defaultCentre().removeObserver(gameEvents);
        Kit::NotificationCentre::defaultCentre().removeObserver(songEvents);
        store.stopFollowingGameGender();
        for (int id : connectionLog)
            notifications.removeObserver(id);
        Play::PlayOnline::install(nullptr);
        Game::GuitarInputResolver::setAutoPlay(false);
        if (stepper)
            loop.removePassObserver(stepper);
        // The kit's textures go at the next swap, while the render thread still has the
        // context; without one within a second (nothing drawn) they stay to the end.
        gKit.dropRenderer.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (gKit.rendererMade.load() && !gKit.rendererDropped.load() && std::chrono::steady_clock::now() < until)
        {
            loop.queue().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The screens go before the game they show: the artist screens hold the store
        // catalogue's artists by counted reference, and the game's shutdown frees the memory
        // they live in (a run ending on an artist screen crashed at exit).
        delegate.releaseScreens();
        delegate.willTerminate();
        Shell::SongPreviewHelper::close();
        Shell::resetFrontEnd();
        Shell::resetMainMenu();
        Profile::resetPhotoBooth();
        Online::resetMailScreens();
        Shell::installFrontEndDelegate(nullptr);
        Play::installPlayFlowDelegate({}, {}, {}, {});
        // The session posts to this run loop's queue: it goes with it.
        Game::FacebookConnect::instance()->setSession(nullptr);
        Game::RenderThread::setIdlePresent(nullptr, nullptr, 0);
        Kit::SystemHost::install(nullptr);
        vxg::setSwapHook(nullptr, nullptr);
        gKit.device.store(nullptr);
        mainQueue.stop();
    }
    // Graphics that never started leave the context here; a started device let it go.
    handOverToRender(false);
    gMain.list.reset();
    if (vxg::contextDestroy(gMain.context) != vxg::kOk)
        fprintf(stderr, "%s: the window's context is still held elsewhere; it stays to the end\n", kShell);
    gMain.context = nullptr;
    Game::GameSpriteService::uninstall();
    Game::gameServices() = saved;
    Kit::Bundle::installMain(nullptr);
    vxw::windowClose(window);
    fflush(stdout);
    return status;
}

} // namespace

int playShell(int argc, char** argv)
{
    // A peer that goes away must not end the program.
    signal(SIGPIPE, SIG_IGN);
    Shell::detectLowEndDevice(Shell::hardwareModel());
    ShellOptions options;
    if (int status = parseShell(argc, argv, options))
        return status;
    Kit::UiScript script;
    if (!options.script.empty() && !readScript(options.script, script))
        return 1;
    ShownMessages shown(options.data);
    MessageLog messages;
    if (std::string error; !options.messageLog.empty() && !messages.open(options.messageLog.string(), error))
    {
        fprintf(stderr, "%s: %s\n", kShell, error.c_str());
        return 1;
    }
    return runShell(options, options.script.empty() ? nullptr : &script);
}

} // namespace Vyx::App
