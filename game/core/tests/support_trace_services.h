#pragma once
// Every framework service as a tracer: each call writes "<service>.<operation>" into a
// shared trace, so a test reads the world's start-up, frame and shut-down as one list.
#include <cstdio>
#include <memory>

#include "game/core/GameServices.h"
#include "game/core/tests/support_trace.h"

namespace Vyx::Game::Testing {

#define VQ_TRACE_CALL(service, op)                                                                                     \
    void op() override { trace.push_back(service "." #op); }

struct TracePresentation : Presentation
{
    explicit TracePresentation(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("presentation", firstEngineSetUp)
    VQ_TRACE_CALL("presentation", loadLocalisedStrings)
    VQ_TRACE_CALL("presentation", setUpTouchDevice)
    VQ_TRACE_CALL("presentation", createWorldTables)
    VQ_TRACE_CALL("presentation", createAvatarSystem)
    VQ_TRACE_CALL("presentation", releaseAvatarSystem)
    VQ_TRACE_CALL("presentation", releaseWorldTables)
    VQ_TRACE_CALL("presentation", unloadLocalisedStrings)
    VQ_TRACE_CALL("presentation", releaseAvatarPieces)
    VQ_TRACE_CALL("presentation", reloadAvatarPieces)
    Trace& trace;
};

struct TraceShaders : ShaderService
{
    explicit TraceShaders(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("shaders", loadLibraries)
    VQ_TRACE_CALL("shaders", unloadLibraries)
    int32_t findProgram(const std::string&) const override { return -1; }
    Trace& trace;
};

struct TraceSprites : SpriteService
{
    explicit TraceSprites(Trace& t) : trace(t) {}
    void loadExternalImages(const char* archive) override
    {
        trace.push_back(std::string("sprites.loadExternalImages ") + archive);
    }
    VQ_TRACE_CALL("sprites", unloadExternalImages)
    VQ_TRACE_CALL("sprites", setUp2D)
    VQ_TRACE_CALL("sprites", release2D)
    VQ_TRACE_CALL("sprites", loadSpriteAnimations)
    VQ_TRACE_CALL("sprites", releaseSpriteAnimations)
    VQ_TRACE_CALL("sprites", flushSprites)
    VQ_TRACE_CALL("sprites", flushFonts)
    Trace& trace;
};

struct TraceCameras : CameraService
{
    explicit TraceCameras(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("cameras", createCameras)
    VQ_TRACE_CALL("cameras", releaseCameras)
    VQ_TRACE_CALL("cameras", releaseSceneModelSlots)
    Object* createCameraDirector(const std::string& level) override
    {
        trace.push_back("cameras.createCameraDirector " + level);
        return nullptr;
    }
    Object* getSceneModelSlots() override
    {
        trace.push_back("cameras.getSceneModelSlots");
        return &slots;
    }
    VQ_TRACE_CALL("cameras", clearSceneModelSlots)
    Object slots; // the presentation's own, never the mode's
    Trace& trace;
};

struct TraceLightShow : LightShowService
{
    explicit TraceLightShow(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("lightShow", createSlideShows)
    VQ_TRACE_CALL("lightShow", loadFrontEndLooks)
    VQ_TRACE_CALL("lightShow", releaseSlideShows)
    void loadSongLooks(const std::string& looks) override { trace.push_back("lightShow.loadSongLooks " + looks); }
    Object* createLightShow(const std::string& level) override
    {
        trace.push_back("lightShow.createLightShow " + level);
        return nullptr;
    }
    Trace& trace;
};

struct TraceHud : NullHudService
{
    explicit TraceHud(Trace& t) : trace(t) {}
    Object* createHudManager() override
    {
        trace.push_back("hud.createHudManager");
        return nullptr;
    }
    Object* createSustainSparks() override
    {
        trace.push_back("hud.createSustainSparks");
        return nullptr;
    }
    Object* createTouchTracer() override
    {
        trace.push_back("hud.createTouchTracer");
        return nullptr;
    }
    void setHudDisplay(bool on) override { trace.push_back(std::string("hud.setHudDisplay ") + (on ? "on" : "off")); }
    void requestWidgets(Object* manager, int32_t value, const int32_t* types) override
    {
        std::string call = "hud.requestWidgets " + std::to_string(value);
        for (const int32_t* t = types; *t != kWidgetListEnd; ++t)
            call += " " + std::to_string(*t);
        trace.push_back(call);
        NullHudService::requestWidgets(manager, value, types);
    }
    Trace& trace;
};

// A venue with a lighting manager (the tracer's own) and no world, entities or sounds.
struct TraceVenue : NullVenueService
{
    explicit TraceVenue(Trace& t) : trace(t) {}
    Object* createVenueWorld(int32_t venue) override
    {
        trace.push_back("venue.createVenueWorld " + std::to_string(venue));
        return nullptr;
    }
    Object* createLightingManager(int32_t venue) override
    {
        trace.push_back("venue.createLightingManager " + std::to_string(venue));
        lighting = std::make_unique<Object>();
        return lighting.get();
    }
    void releaseLightingManager(Object* manager) override
    {
        trace.push_back(manager == lighting.get() ? "venue.releaseLightingManager" : "venue.releaseLightingManager ?");
        lighting.reset();
    }
    std::vector<std::string> entityFiles(int32_t venue) const override
    {
        trace.push_back("venue.entityFiles " + std::to_string(venue));
        return {};
    }
    void setPlayerCreationInfo(PlayerState* state) override
    {
        trace.push_back(std::string("venue.setPlayerCreationInfo ") + (state ? "set" : "none"));
    }
    std::unique_ptr<Object> lighting;
    Trace& trace;
};

struct TraceOnlineLayer : OnlineLayer
{
    explicit TraceOnlineLayer(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("online", startCore)
    VQ_TRACE_CALL("online", stopCore)
    VQ_TRACE_CALL("online", installOfflineDemo)
    VQ_TRACE_CALL("online", createWorldObjects)
    VQ_TRACE_CALL("online", startStore)
    VQ_TRACE_CALL("online", releaseWorldObjects)
    Object* getLoginMonitor() override { return nullptr; }
    Object* getUploadQueue() override { return nullptr; }
    void requestUpload(int32_t kind) override { trace.push_back("online.requestUpload " + std::to_string(kind)); }
    void queueHighScoreUpload(int32_t instrument, int32_t song) override
    {
        trace.push_back("online.queueHighScoreUpload " + std::to_string(instrument) + " " + std::to_string(song));
    }
    Trace& trace;
};

struct TraceOnlineTasks : OnlineTaskService
{
    explicit TraceOnlineTasks(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("onlineTasks", pumpTasks)
    Trace& trace;
};

// The null connection's step (task pump, then lobby), traced.
struct TraceConnection : NullConnectionService
{
    explicit TraceConnection(Trace& t) : trace(t) {}
    void update() override
    {
        trace.push_back("connection.update");
        NullConnectionService::update();
    }
    VQ_TRACE_CALL("connection", pumpLobby)
    Trace& trace;
};

struct TraceSound : NullSoundManager
{
    explicit TraceSound(Trace& t) : trace(t) {}
    void initialiseWorldSound() override
    {
        trace.push_back("sound.initialiseWorldSound");
        NullSoundManager::initialiseWorldSound();
    }
    VQ_TRACE_CALL("sound", update)
    VQ_TRACE_CALL("sound", tick)
    VQ_TRACE_CALL("sound", stopAllSounds)
    VQ_TRACE_CALL("sound", pauseAll)
    VQ_TRACE_CALL("sound", resumeAll)
    void switchSoundSet(int32_t set) override { trace.push_back("sound.switchSoundSet " + std::to_string(set)); }
    void playVenueSound(VenueSound sound) override
    {
        static const char* const names[] = {"intro", "crowd", "ending", "pyro"};
        trace.push_back(std::string("sound.playVenueSound ") + names[int(sound)]);
    }
    void stopChannel(int32_t channel) override { trace.push_back("sound.stopChannel " + std::to_string(channel)); }
    void setChannelVolume(int32_t channel, float volume) override
    {
        char text[64];
        snprintf(text, sizeof text, "sound.setChannelVolume %d %.1f", int(channel), double(volume));
        trace.push_back(text);
    }
    void shutdown() override
    {
        trace.push_back("sound.shutdown");
        NullSoundManager::shutdown();
    }
    Trace& trace;
};

struct TraceTouchInput : NullTouchInputService
{
    explicit TraceTouchInput(Trace& t) : trace(t) {}
    void create() override
    {
        trace.push_back("touchInput.create");
        NullTouchInputService::create();
    }
    void destroy() override
    {
        trace.push_back("touchInput.destroy");
        NullTouchInputService::destroy();
    }
    VQ_TRACE_CALL("touchInput", update)
    Trace& trace;
};

// The stand-ins made at world start-up and released at shut-down.
template <class Base> struct TraceLifetime : Base
{
    TraceLifetime(Trace& t, const char* service) : trace(t), name(service) {}
    void create() override { note("create"); }
    void release() override { note("release"); }
    void note(const char* op) const { trace.push_back(name + "." + op); }
    Trace& trace;
    std::string name;
};

#define VQ_TRACE_NOTE(op)                                                                                              \
    void op() override { note(#op); }

struct TraceSongResult : TraceLifetime<SongResultService>
{
    explicit TraceSongResult(Trace& t) : TraceLifetime(t, "songResult") {}
};

struct TraceProgress : TraceLifetime<PlayerProgressService>
{
    explicit TraceProgress(Trace& t) : TraceLifetime(t, "progress") {}
    VQ_TRACE_NOTE(update)
    uint64_t getTotalGamePlayTime() const override { return playTime; }
    VQ_TRACE_NOTE(noteFirstSongPlay)
    void recordLastSong(int32_t score, const std::string& title, const std::string& artist) override
    {
        trace.push_back("progress.recordLastSong " + std::to_string(score) + " " + title + " / " + artist);
    }
    uint64_t playTime = 0;
};

struct TraceRewards : TraceLifetime<RewardService>
{
    explicit TraceRewards(Trace& t) : TraceLifetime(t, "rewards") {}
    VQ_TRACE_NOTE(load)
    VQ_TRACE_NOTE(unload)
};

struct TraceRanks : TraceLifetime<RankService>
{
    explicit TraceRanks(Trace& t) : TraceLifetime(t, "ranks") {}
    VQ_TRACE_NOTE(load)
    VQ_TRACE_NOTE(unload)
    VQ_TRACE_NOTE(clearNewRanks)
    void addExperience(int32_t instrument, int32_t experience) override
    {
        trace.push_back("ranks.addExperience " + std::to_string(instrument) + " " + std::to_string(experience));
    }
};

struct TraceChallenges : TraceLifetime<ChallengeService>
{
    explicit TraceChallenges(Trace& t) : TraceLifetime(t, "challenges") {}
    VQ_TRACE_NOTE(unloadChallenges)
    VQ_TRACE_NOTE(reloadChallenges)
    void startTracker(Object*, const std::string& level) override { trace.push_back("challenges.startTracker " + level); }
};

#undef VQ_TRACE_NOTE

struct TraceSaves : SaveBridge
{
    explicit TraceSaves(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("saves", requestSongCompletedSave)
    VQ_TRACE_CALL("saves", readSaveStore)
    VQ_TRACE_CALL("saves", requestQuitSave)
    VQ_TRACE_CALL("saves", saveAll)
    void setSavingBlocked(bool on) override { trace.push_back(std::string("saves.setSavingBlocked ") + (on ? "on" : "off")); }
    Trace& trace;
};

struct TraceContentPacks : ContentPackManager
{
    explicit TraceContentPacks(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("contentPacks", loadInstalledPacks)
    VQ_TRACE_CALL("contentPacks", releasePackState)
    VQ_TRACE_CALL("contentPacks", unloadInstalledPacks)
    Trace& trace;
};

// The null render system's frame draw, its steps traced.
struct TraceRenderSteps : RenderSystem
{
    explicit TraceRenderSteps(Trace& t) : trace(t) {}
    bool hasFixedFunction() const override { return fixedFunction; }
    bool initialiseGraphics() override
    {
        trace.push_back("render.initialiseGraphics");
        return RenderSystem::initialiseGraphics();
    }
    void shutdownGraphics() override
    {
        trace.push_back("render.shutdownGraphics");
        RenderSystem::shutdownGraphics();
    }
    VQ_TRACE_CALL("render", updateLighting)
    VQ_TRACE_CALL("render", updatePostEffectConstants)
    VQ_TRACE_CALL("render", drawSlideOverlays)
    VQ_TRACE_CALL("render", drawSceneLayers)
    VQ_TRACE_CALL("render", drawFade)
    VQ_TRACE_CALL("render", submitDisplayLists)
    VQ_TRACE_CALL("render", swapBuffers)
    void setFullScreen(bool on) override
    {
        trace.push_back(std::string("render.setFullScreen ") + (on ? "on" : "off"));
        RenderSystem::setFullScreen(on);
    }
    void setProgressiveDrawing(bool on) override
    {
        trace.push_back(std::string("render.setProgressiveDrawing ") + (on ? "on" : "off"));
        RenderSystem::setProgressiveDrawing(on);
    }
    void setSlideShowMode(bool on) override
    {
        trace.push_back(std::string("render.setSlideShowMode ") + (on ? "on" : "off"));
        RenderSystem::setSlideShowMode(on);
    }
    Trace& trace;
    bool fixedFunction = false; // a slide device
};

#undef VQ_TRACE_CALL

// All of them, installed into the services in force by install().
struct TracingServices
{
    explicit TracingServices(Trace& t)
        : render(t), presentation(t), shaders(t), sprites(t), cameras(t), lightShow(t), hud(t), sound(t), online(t),
          onlineTasks(t), connection(t), touchInput(t), songResult(t), progress(t), rewards(t), ranks(t),
          challenges(t), saves(t), contentPacks(t), venue(t)
    {
    }
    void install()
    {
        GameServices& s = gameServices();
        s.render = &render;
        s.presentation = &presentation;
        s.shaders = &shaders;
        s.sprites = &sprites;
        s.cameras = &cameras;
        s.lightShow = &lightShow;
        s.hud = &hud;
        s.sound = &sound;
        s.online = &online;
        s.onlineTasks = &onlineTasks;
        s.connection = &connection;
        s.touchInput = &touchInput;
        s.songResult = &songResult;
        s.progress = &progress;
        s.rewards = &rewards;
        s.ranks = &ranks;
        s.challenges = &challenges;
        s.saves = &saves;
        s.contentPacks = &contentPacks;
        s.venue = &venue;
    }
    TraceRenderSteps render;
    TracePresentation presentation;
    TraceShaders shaders;
    TraceSprites sprites;
    TraceCameras cameras;
    TraceLightShow lightShow;
    TraceHud hud;
    TraceSound sound;
    TraceOnlineLayer online;
    TraceOnlineTasks onlineTasks;
    TraceConnection connection;
    TraceTouchInput touchInput;
    TraceSongResult songResult;
    TraceProgress progress;
    TraceRewards rewards;
    TraceRanks ranks;
    TraceChallenges challenges;
    TraceSaves saves;
    TraceContentPacks contentPacks;
    TraceVenue venue;
};

} // namespace Vyx::Game::Testing
