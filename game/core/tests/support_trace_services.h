#pragma once
// Every framework service as a tracer: each call writes "<service>.<operation>" into a
// shared trace, so a test reads the world's start-up, frame and shut-down as one list.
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
    Trace& trace;
};

struct TraceLightShow : LightShowService
{
    explicit TraceLightShow(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("lightShow", createSlideShows)
    VQ_TRACE_CALL("lightShow", loadFrontEndLooks)
    VQ_TRACE_CALL("lightShow", releaseSlideShows)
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
};

struct TraceChallenges : TraceLifetime<ChallengeService>
{
    explicit TraceChallenges(Trace& t) : TraceLifetime(t, "challenges") {}
    VQ_TRACE_NOTE(unloadChallenges)
    VQ_TRACE_NOTE(reloadChallenges)
};

#undef VQ_TRACE_NOTE

struct TraceSaves : SaveBridge
{
    explicit TraceSaves(Trace& t) : trace(t) {}
    VQ_TRACE_CALL("saves", requestSongCompletedSave)
    VQ_TRACE_CALL("saves", readSaveStore)
    Trace& trace;
};

// The null render system's frame draw, its steps traced.
struct TraceRenderSteps : RenderSystem
{
    explicit TraceRenderSteps(Trace& t) : trace(t) {}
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
    Trace& trace;
};

#undef VQ_TRACE_CALL

// All of them, installed into the services in force by install().
struct TracingServices
{
    explicit TracingServices(Trace& t)
        : render(t), presentation(t), shaders(t), sprites(t), cameras(t), lightShow(t), sound(t), online(t),
          onlineTasks(t), connection(t), touchInput(t), songResult(t), progress(t), rewards(t), ranks(t),
          challenges(t), saves(t)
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
    }
    TraceRenderSteps render;
    TracePresentation presentation;
    TraceShaders shaders;
    TraceSprites sprites;
    TraceCameras cameras;
    TraceLightShow lightShow;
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
};

} // namespace Vyx::Game::Testing
