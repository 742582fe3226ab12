// tunelark scene: one venue as a 3D mode builds it (the menu mode over that venue: pieces,
// lighting, the camera set), cut to a camera shot, under one of its lighting sets when named,
// after some game time on the virtual clock, drawn by the render system on surfaceless EGL
// and read back at the frame's end as a PNG. With --song, a song of the list played by
// auto-play as a headless run plays it (its venue, cues and performer) to a song time.
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/FramePng.h"
#include "app/Messages.h"
#include "app/Programs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameClock.h"
#include "game/core/GameThread.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/ShaderManager.h"
#include "game/core/SongMode.h"
#include "game/core/VQMain.h"
#include "game/data/SongList.h"
#include "game/play/EngineInput.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/SongClock.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "game/presentation/PerformerEntity.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SceneModelSlots.h"
#include "game/presentation/VenueManager.h"
#include "game/presentation/VenueServices.h"
#include "game/ui2d/SpriteService.h"

namespace Vyx::App {

namespace {

namespace fs = std::filesystem;

struct SceneOptions
{
    fs::path data;
    std::string venue;
    std::string camera;
    std::string lighting;
    long long atMs = 0;
    fs::path png;
    long long menuView = -1; // --menu: the main-menu venue, the menu avatar shown this view
    bool avatar = false; // the player on the venue's player spawner, or an error
    long long song = -1; // --song: the song list's song N played to song time atMs
};

int parseScene(int argc, char** argv, SceneOptions& options)
{
    constexpr Command kScene = Command::kScene;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        const char* value = nullptr;
        if (strcmp(arg, "--data") == 0)
        {
            if (!(value = optionValue(kScene, argc, argv, i, "--data needs a folder")))
                return 2;
            options.data = value;
            if (!holdsData(options.data))
            {
                fprintf(stderr, "tunelark scene: '%s' holds no Data folder\n", value);
                return 1;
            }
        }
        else if (strcmp(arg, "--venue") == 0)
        {
            if (!(value = optionValue(kScene, argc, argv, i, "--venue needs a venue's name")))
                return 2;
            options.venue = value;
        }
        else if (strcmp(arg, "--camera") == 0)
        {
            if (!(value = optionValue(kScene, argc, argv, i, "--camera needs a camera shot's key")))
                return 2;
            options.camera = value;
        }
        else if (strcmp(arg, "--lighting") == 0)
        {
            if (!(value = optionValue(kScene, argc, argv, i, "--lighting needs a lighting set's name")))
                return 2;
            options.lighting = value;
        }
        else if (strcmp(arg, "--at") == 0)
        {
            if (!optionCount(kScene, argc, argv, i, "--at", 0, 3600000, options.atMs))
                return 2;
        }
        else if (strcmp(arg, "--menu") == 0)
        {
            if (!optionCount(kScene, argc, argv, i, "--menu", 0, Game::MenuAvatarEntity::kViewCount - 1,
                             options.menuView))
                return 2;
        }
        else if (strcmp(arg, "--avatar") == 0)
            options.avatar = true;
        else if (strcmp(arg, "--song") == 0)
        {
            if (!optionCount(kScene, argc, argv, i, "--song", 0, 999, options.song))
                return 2;
        }
        else if (strcmp(arg, "--png") == 0)
        {
            if (!(value = optionValue(kScene, argc, argv, i, "--png needs a PNG file")))
                return 2;
            options.png = value;
        }
        else
            return usageError(kScene, std::string("unknown argument '") + arg + "'");
    }
    if (options.song >= 0 && (!options.venue.empty() || options.menuView >= 0 || options.avatar))
        return usageError(kScene, "--song plays in the song's own venue with its performer: no --venue, --menu or "
                                  "--avatar with it");
    if (options.venue.empty() && options.menuView < 0 && options.song < 0)
        return usageError(kScene, "--venue NAME, --menu VIEW or --song N is needed");
    if (options.png.empty())
        return usageError(kScene, "--png OUT is needed");
    return findDataFolder(kScene, argv[0], options.data);
}

// The render thread, the frame's context current, at the end of the frame it draws.
void readFrame(Gfx::kqVisualContext*, void* data)
{
    auto* capture = static_cast<Capture*>(data);
    capture->width = Game::GameRenderSystem::kScreenWidth;
    capture->height = Game::GameRenderSystem::kScreenHeight;
    capture->rgba.assign(size_t(capture->width) * size_t(capture->height) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, capture->width, capture->height, GL_RGBA, GL_UNSIGNED_BYTE, capture->rgba.data());
    // The frame has no alpha to show: the PNG is opaque.
    for (size_t i = 3; i < capture->rgba.size(); i += 4)
        capture->rgba[i] = 255;
}

// Until the render thread has drawn every frame handed to it (false after ten seconds).
bool waitForDrawnFrames(Game::GameRenderSystem& render)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (render.getDrawnFrames() < render.getSubmittedFrames())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The world is up: the venue's mode, the cut, the frames, the read-back.
int drawVenueFrame(const SceneOptions& options, Game::VQMain& game, Game::GameRenderSystem& render,
                   Game::GameTicks& now, Capture& capture)
{
    if (!render.isGraphicsUp())
    {
        fprintf(stderr, "tunelark scene: the graphics did not start (OpenGL ES 2 on surfaceless EGL; see above)\n");
        return 1;
    }
    Game::GameServices& services = Game::gameServices();
    const bool menu = options.menuView >= 0;
    const bool mainMenu = menu && options.venue.empty();
    const int32_t venue =
        mainMenu ? services.venues->getMainMenuDefaultVenue() : services.venues->findVenue(options.venue);
    if (venue < 0)
    {
        if (mainMenu)
            fprintf(stderr, "tunelark scene: %s names no main-menu venue\n", Game::GameVenueManager::kCatalogue);
        else
            fprintf(stderr, "tunelark scene: no venue '%s' in %s\n", options.venue.c_str(),
                    Game::GameVenueManager::kCatalogue);
        return 1;
    }
    const std::string venueName = mainMenu ? "main menu" : options.venue;
    // The picture is the venue's, not a fade-in: the one the graphics' start-up arms is ended
    // (it left --at 0 black and the first quarter second dark) and a mode load starts none.
    render.startFadeIn(0, 0);
    render.setLoadFadeEnabled(false);
    Game::ModeLoadRequest request{nullptr, 0, venue, 1};
    Game::ObjectMessenger::getInstance().broadcast({0, 1, &request});
    game.update(); // the mode manager carries the request out
    auto* slots = Game::SceneModelSlots::getInstance();
    auto* cameras = slots ? dynamic_cast<Game::CameraSetEntity*>(slots->at(Game::SceneModelSlots::kCameraSlot))
                          : nullptr;
    if (!Game::ThreeDeeMode::current() || !cameras)
    {
        fprintf(stderr, "tunelark scene: the venue '%s' was not built (see the errors above)\n",
                venueName.c_str());
        return 1;
    }
    // As the interface shows a view: after the menu scene's own {30, 9} (its animations), in
    // the same queue.
    if (menu)
        Game::ObjectMessenger::getInstance().post(
            {Game::MenuAvatarEntity::kMessageType, 4, reinterpret_cast<void*>(intptr_t(options.menuView))});
    if (!options.camera.empty())
    {
        const Game::Data::CameraDatum* shot = Game::CameraManager::getInstance()->findCamera(options.camera.c_str());
        if (!shot)
        {
            fprintf(stderr, "tunelark scene: no camera shot '%s' in Kqx/CameraData.kqx\n", options.camera.c_str());
            return 1;
        }
        cameras->setCamera(shot, 0, true);
    }
    if (!options.lighting.empty())
    {
        // As a light cue applies a set: the venue's lighting file keys them by _eventKey.
        Game::LightingManager* lights = Game::LightingManager::getInstance();
        const Game::Data::LightDatum* set = lights ? lights->findLighting(options.lighting.c_str()) : nullptr;
        if (!set)
        {
            fprintf(stderr, "tunelark scene: no lighting '%s' in the lighting file of venue '%s'\n",
                    options.lighting.c_str(), venueName.c_str());
            return 1;
        }
        // Broadcast, so the light cones follow the set too.
        Game::ObjectMessenger::getInstance().broadcast({12, 0, const_cast<Game::Data::LightDatum*>(set)});
    }
    if (options.avatar)
    {
        // The mode's spawn pass dressed and placed the player: its model shows the avatar.
        Game::AvatarSystem* avatars = Game::AvatarSystem::peekInstance();
        Game::Data::Avatar* player = avatars ? avatars->findAvatar(Game::AvatarSystem::kPlayerName) : nullptr;
        if (!player || !player->_modelWrapper || player->getPieceCount() == 0)
        {
            fprintf(stderr, "tunelark scene: venue '%s' puts no dressed player on a player spawner (--avatar)\n",
                    options.venue.c_str());
            return 1;
        }
        printf("avatar: %s, gender %d, %d pieces\n", Game::AvatarSystem::kPlayerName,
               int(avatars->getAvatarGender(player)), int(player->getPieceCount()));
    }
    const int64_t frames = options.atMs * Game::HeadlessOptions::kFrameRate / 1000;
    for (int64_t f = 0; f < frames; ++f)
    {
        now = Game::virtualClockAt(f + 1);
        game.runPass();
    }
    Attrs::kqCallbackAttr* read = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    if (!read)
    {
        fprintf(stderr, "tunelark scene: the frame's read-back could not be made\n");
        return 1;
    }
    read->_callbackFunction = reinterpret_cast<void*>(+readFrame);
    read->_userData = &capture;
    const int32_t hook = render.addBeforeSubmitHook([read](Game::GameRenderSystem& r) { r.appendToRenderQueue(read); });
    now = Game::virtualClockAt(frames + 1);
    game.runPass();
    render.removeFrameHook(hook);
    const bool drawn = waitForDrawnFrames(render);
    read->release();
    if (!drawn || capture.rgba.empty())
    {
        fprintf(stderr, "tunelark scene: the frame was not drawn\n");
        return 1;
    }
    return 0;
}

// The performer among the mode's members (its spawn pass adds it to a member list).
const Game::PerformerEntity* findPerformer(const Game::ObjectManagerBase* members, int depth = 0)
{
    for (auto* node = members ? members->first() : nullptr; node; node = members->nextOf(node))
    {
        if (auto* performer = dynamic_cast<const Game::PerformerEntity*>(node->object))
            return performer;
        if (auto* inner = dynamic_cast<const Game::ObjectManagerBase*>(node->object); inner && depth < 4)
            if (const Game::PerformerEntity* found = findPerformer(inner, depth + 1))
                return found;
    }
    return nullptr;
}

const char* keyOf(const Game::Data::AnimationDatum* datum)
{
    return datum && datum->_key.c_str() ? datum->_key.c_str() : "none";
}

// --song: the song played by auto-play on virtual time, as a headless run plays it; the
// frame read back is the first whose song time reaches atMs, cut to the camera shot and
// under the lighting set when named just before it.
struct SongFrame
{
    int32_t songTimeMs = 0;
    std::string song;
    std::string performer; // the performer's layers on the frame, one line
};

int drawSongFrame(const SceneOptions& options, Game::GameRenderSystem& render, Capture& capture, SongFrame& frame)
{
    Game::HeadlessOptions run;
    run.dataFolder = options.data;
    run.launch = {"songIndex=" + std::to_string(options.song)};
    run.autoplay = true;
    std::string problem;
    Attrs::kqCallbackAttr* read = nullptr;
    int32_t hook = -1;
    bool armed = false, taken = false, wasProgressive = false;
    constexpr int32_t kFrameStepMs = 1000 / Game::HeadlessOptions::kFrameRate + 1;
    // The pose as the entity holds it after the captured frame's pass.
    auto describe = [&] {
        const Game::PerformerEntity* p = findPerformer(Game::ThreeDeeMode::current());
        if (!p)
            return std::string("none in the song's venue");
        const Game::Data::SongDefinition* song = Game::ThreeDeeMode::current()->getSong();
        if (song && song->_songString.c_str())
            frame.song = song->_songString.c_str();
        return "state " + std::to_string(p->state()) + ", base " + keyOf(p->currentBase()) + ", face " +
               keyOf(p->currentFace()) + ", fret key " +
               (p->fretKey() == Game::PerformerEntity::kNoFretKey ? std::string("none")
                                                                   : std::to_string(int(p->fretKey())));
    };
    // The read-back goes while the run's engine is up (its pool is the run's).
    auto drop = [&] {
        if (hook >= 0)
            render.removeFrameHook(hook);
        if (read)
            read->release();
        hook = -1, read = nullptr;
    };
    // A read-back of the coming pass's frame (a callback runs once: one for each pass).
    auto readNext = [&] {
        read = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
        if (!read)
        {
            problem = "the frame's read-back could not be made";
            return;
        }
        read->_callbackFunction = reinterpret_cast<void*>(+readFrame);
        read->_userData = &capture;
        hook = render.addBeforeSubmitHook([r = read](Game::GameRenderSystem& system) { system.appendToRenderQueue(r); });
    };
    // Before each of the song's frames (and once after its last, with -1).
    run.onFrame = [&](int64_t f) {
        if (taken || !problem.empty() || f < 0)
            return drop();
        const int32_t nowMs = Game::gameSongTime();
        if (armed)
        {
            // The pass just over was read back: the frame wanted is the first at atMs or later.
            const bool drawn = waitForDrawnFrames(render);
            drop();
            if (nowMs < options.atMs)
                return readNext();
            frame.songTimeMs = nowMs;
            frame.performer = describe();
            render.setProgressiveDraw(wasProgressive);
            if (!drawn || capture.rgba.empty())
                problem = "the frame was not drawn";
            taken = true;
            return;
        }
        if (f == 0 && !render.isGraphicsUp())
        {
            problem = "the graphics did not start (OpenGL ES 2 on surfaceless EGL; see above)";
            return;
        }
        // Two frames before atMs: the shot and the lighting set, then the read-backs. The song
        // mode draws its scene over several frames; as the game's screenshot does, the frames
        // read are drawn whole, so they show the pass's own scene.
        if (nowMs + 2 * kFrameStepMs < options.atMs)
            return;
        wasProgressive = render.isProgressiveDraw();
        render.setProgressiveDraw(false);
        if (!options.camera.empty())
        {
            auto* slots = Game::SceneModelSlots::getInstance();
            auto* cameras = slots ? dynamic_cast<Game::CameraSetEntity*>(slots->at(Game::SceneModelSlots::kCameraSlot))
                                  : nullptr;
            const Game::Data::CameraDatum* shot =
                Game::CameraManager::getInstance() ? Game::CameraManager::getInstance()->findCamera(options.camera.c_str())
                                                   : nullptr;
            if (!shot || !cameras)
            {
                problem = "no camera shot '" + options.camera + "' in Kqx/CameraData.kqx";
                return;
            }
            cameras->setCamera(shot, 0, true);
        }
        if (!options.lighting.empty())
        {
            Game::LightingManager* lights = Game::LightingManager::getInstance();
            const Game::Data::LightDatum* set = lights ? lights->findLighting(options.lighting.c_str()) : nullptr;
            if (!set)
            {
                problem = "no lighting '" + options.lighting + "' in the lighting file of the song's venue";
                return;
            }
            Game::ObjectMessenger::getInstance().broadcast({12, 0, const_cast<Game::Data::LightDatum*>(set)});
        }
        readNext();
        armed = true;
    };
    run.leaveSong = [&] { return taken || !problem.empty(); };
    // The run's result line is a headless run's, not this program's output.
    FILE* results = tmpfile();
    Game::HeadlessResult result;
    const int status = Game::runHeadlessSong(run, results ? results : stdout, stderr, &result);
    if (results)
        fclose(results);
    if (status != 0)
        return 1; // the run said why
    if (!problem.empty())
    {
        fprintf(stderr, "tunelark scene: %s\n", problem.c_str());
        return 1;
    }
    if (!taken)
    {
        fprintf(stderr, "tunelark scene: --at %lld is past the end of song %lld (%d ms long)\n", options.atMs,
                options.song, int(result.songLengthMs));
        return 1;
    }
    return 0;
}

} // namespace

int drawScene(int argc, char** argv)
{
    SceneOptions options;
    if (int status = parseScene(argc, argv, options))
        return status;
    std::error_code error;
    const fs::path absolute = fs::absolute(options.data, error);
    Core::kqSetFileAppFolder((error ? options.data : absolute).c_str());
    ShownMessages shown(options.data);
    Game::GameTicks now = Game::virtualClockAt(0);
    Game::GameClockSource previousClock = Game::setGameClockSource([&now] { return now; });
    Game::GameSleep previousSleep = Game::setGameSleep([](float) {});
    const Game::GameServices saved = Game::gameServices();
    Capture capture;
    SongFrame songFrame;
    int status = 1;
    {
        // The presentation without a window: the shader libraries, the render targets and
        // the render system on surfaceless EGL, the venue's services.
        Game::ShaderManager shaders;
        Game::gameServices().shaders = &shaders;
        Game::installRenderTargets();
        Game::GameRenderSystem render;
        Game::ScopedGameVenueServices venues;
        // The image system's link to the render system, without its hooks: the avatar system
        // loads its parts' textures through it once a part is read, and they are registered
        // for the parts to draw what it composites.
        Game::ExternalImageSystem& images = Game::ExternalImageSystem::getInstance();
        images.setRenderer(Game::GameSpriteService::renderSystemImages());
        if (options.song >= 0)
            status = drawSongFrame(options, render, capture, songFrame); // the run sets up its own world
        else
        {
            Game::EngineInput input;
            Game::gameServices().input = &input;
            // A fixed date and device: the start-up seed, and so the random animation picks
            // that now show in the avatar's pose, are the same on every run.
            struct FixedDevice : Game::DeviceInfo
            {
                Game::LocalDate localDate() const override { return Game::LocalDate{2000, 1, 1, 12, 0, 0}; }
                std::string deviceIdentifier() const override { return "tunelark-scene"; }
            } device;
            Game::gameServices().device = &device;
            Game::gameServices().touchInput = &input;
            Game::SongMode::installModes();
            Game::GameThreadState thread;
            const char* words[] = {"tunelark"};
            {
                Game::VQMain game(1, words, nullptr, thread);
                game.runPass();
                status = drawVenueFrame(options, game, render, now, capture);
                // The mode ends first (its end reads the song list), then the song list, which
                // lives in a pool of the game's, before the game goes.
                Game::ObjectMessenger::getInstance().broadcast({0, 2});
                game.update();
                Game::Data::SongList::destroyInstance();
            }
            Game::ModeManager::setModeFactory(nullptr);
            // The input and the device go with this block: nothing after it may reach them.
            Game::gameServices().input = saved.input;
            Game::gameServices().touchInput = saved.touchInput;
            Game::gameServices().device = saved.device;
        }
        images.setRenderer({});
    }
    Game::gameServices() = saved;
    Game::setGameClockSource(previousClock);
    Game::setGameSleep(previousSleep);
    Core::kqSetFileAppFolder(nullptr);
    if (status != 0)
        return status;
    std::string problem;
    if (!writePng(options.png, capture, problem))
    {
        fprintf(stderr, "tunelark scene: %s\n", problem.c_str());
        return 1;
    }
    if (options.song >= 0)
    {
        printf("performer: %s\n", songFrame.performer.c_str());
        printf("scene: %s (song %lld \"%s\", camera %s, lighting %s, song time %d ms)\n", options.png.c_str(),
               options.song, songFrame.song.c_str(), options.camera.empty() ? "the song's" : options.camera.c_str(),
               options.lighting.empty() ? "the song's" : options.lighting.c_str(), int(songFrame.songTimeMs));
        return 0;
    }
    const std::string venue = (options.venue.empty() ? std::string("main menu") : "venue " + options.venue) +
                              (options.menuView >= 0 ? ", view " + std::to_string(options.menuView) : std::string());
    printf("scene: %s (%s, camera %s, lighting %s, %lld ms)\n", options.png.c_str(), venue.c_str(),
           options.camera.empty() ? "default" : options.camera.c_str(),
           options.lighting.empty() ? "default" : options.lighting.c_str(), options.atMs);
    return 0;
}

} // namespace Vyx::App
