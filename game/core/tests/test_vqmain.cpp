#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameTimer.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/VQMain.h"
#include "game/core/tests/support_trace.h"
#include "game/core/tests/support_trace_services.h"
#include "game/core/tests/support_virtual_clock.h"
#include "game/data/TextData.h"
#include "game/ui2d/ServiceObjects.h"
#include "platform/posix/kqPlatformClock.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

namespace {

// Replaces drawing a frame by a single trace entry. startsUp must be set before the game is built,
// since initialiseGraphics reads it during start-up; fixedFunction may be changed between ticks.
struct TraceRender : RenderSystem
{
    explicit TraceRender(Trace& t) : trace(t) {}
    bool initialiseGraphics() override
    {
        trace.push_back("render.initialiseGraphics");
        // Stores the outcome in the base's _up as well as returning it, so both tell the same
        // story.
        return _up = startsUp;
    }
    void drawFrame() override { trace.push_back("render.drawFrame"); }
    void resetAfterLoad() override { trace.push_back("render.resetAfterLoad"); }
    bool hasFixedFunction() const override { return fixedFunction; }
    Trace& trace;
    bool startsUp = true;
    bool fixedFunction = false;
};

// Makes a frame cost time: update moves the virtual clock on by workSeconds, which is what the
// pacing then finds already used up.
struct ClockedSound : NullSoundManager
{
    explicit ClockedSound(Trace& t, VirtualClock& c) : trace(t), clock(c) {}
    void update() override
    {
        trace.push_back("sound.update");
        clock.advance(workSeconds); // the frame's work takes virtual time
    }
    void tick() override { trace.push_back("sound.tick"); }
    Trace& trace;
    VirtualClock& clock;
    double workSeconds = 0.0;
};

// Hands out its two objects as roots when withRoots is set, otherwise null. They are members here,
// so the game may update and draw them but must not delete them.
struct TraceOnline : NullOnlineLayer
{
    explicit TraceOnline(Trace& t) : loginMonitor(t, "loginMonitor"), uploadQueue(t, "uploadQueue") {}
    Object* getLoginMonitor() override { return withRoots ? &loginMonitor : nullptr; }
    Object* getUploadQueue() override { return withRoots ? &uploadQueue : nullptr; }
    TraceObject loginMonitor, uploadQueue;
    bool withRoots = false;
};

// The connection manager's frame step stands for the whole online pump here.
struct TracePump : NullConnectionService
{
    explicit TracePump(Trace& t) : trace(t) {}
    void update() override { trace.push_back("online.pump"); }
    Trace& trace;
};

struct FixtureProgress : NullPlayerProgressService
{
    explicit FixtureProgress(Trace& t) : trace(t) {}
    void update() override { trace.push_back("progress.update"); }
    Trace& trace;
};

struct TraceNotifications : NotificationCentre
{
    explicit TraceNotifications(Trace& t) : trace(t) {}
    void post(const std::string& name, const std::string& key, const std::string& value) override
    {
        trace.push_back(name + " " + key + "=" + value);
    }
    Trace& trace;
};

// A fixed date and device name make the random seed the same on every run.
struct FixedDevice : DeviceInfo
{
    LocalDate localDate() const override { return {2021, 3, 4, 5, 6, 7}; }
    std::string deviceIdentifier() const override { return "unit-test-device"; }
};

// Records a mode's life and frame steps under the name "song" for mode type 0 and "menu" for any
// other type.
class TraceMode : public GameMode
{
public:
    TraceMode(Trace& trace, const ModeLoadRequest& r) : GameMode(r.modeType, r), _trace(trace)
    {
        _name = r.modeType == 0 ? "song" : "menu";
        _trace.push_back(_name + ".created");
    }
    ~TraceMode() override { _trace.push_back(_name + ".destroyed"); }
    void update() override { _trace.push_back(_name + ".update"); }
    void draw() const override { _trace.push_back(_name + ".draw"); }
    Trace& _trace;
    std::string _name;
};

// The members are declared in the order they depend on each other: the trace and the clock before
// the services that refer to them, and main last, so that it would be destroyed first.
struct GameFixture : ::testing::Test
{
    void SetUp() override
    {
        resetGameServices();
        GameServices& s = gameServices();
        s.render = &render;
        s.sound = &sound;
        s.online = &online;
        s.connection = &pump;
        s.progress = &progress;
        s.notifications = &notifications;
        s.device = &device;
        // The mode is made in the mode manager's own pool, because the manager is the one that
        // destroys it.
        ModeManager::setModeFactory([this](const ModeLoadRequest& r) -> GameMode* {
            return gameCreate<TraceMode>(ModeManager::modePool(), trace, r);
        });
        clock.set(50.0);
    }
    void TearDown() override
    {
        // The game goes first: its shutdown still calls the services and destroys modes. The
        // factory lambda holds the fixture's address, so it is taken out before the fixture dies.
        main.reset();
        ModeManager::setModeFactory(nullptr);
        resetGameServices();
    }
    // Builds the game and then clears the trace, so a test sees what happens after start-up.
    // Services that are read during start-up must be set before this call.
    void start(std::vector<const char*> args = {"tunelark"})
    {
        main = std::make_unique<VQMain>(int(args.size()), args.data(), nullptr, thread);
        trace.clear();
    }

    Trace trace;
    VirtualClock clock;
    TraceRender render{trace};
    ClockedSound sound{trace, clock};
    TraceOnline online{trace};
    TracePump pump{trace};
    FixtureProgress progress{trace};
    TraceNotifications notifications{trace};
    FixedDevice device;
    GameThreadState thread;
    std::unique_ptr<VQMain> main;
};

} // namespace

TEST_F(GameFixture, UpdateRunsInItsOrder)
{
    start();
    EXPECT_TRUE(VQMain::isWorldInitialised());
    SongDefinition song{"s", {}};
    ModeLoadRequest request{&song, 1, 0, 0};
    // A message of type 0 with value 1 asks for a mode and carries the request's address. The
    // broadcast only records the wish; the mode is made in the next update.
    ObjectMessenger::getInstance().broadcast({0, 1, &request});
    main->update(); // the mode loads in the synchronous update
    // One posted message and one deferred deletion are queued so that both show their place in the
    // frame: posts are delivered before anything else, and deferred objects die after the updates
    // and before the drawing.
    TraceObject listener(trace, "listener");
    ObjectMessenger::getInstance().subscribe(&listener, 24);
    ObjectMessenger::getInstance().post({24, 1});
    DeferredDeleteList::getInstance()->add(new TraceObject(trace, "deferred"), true);
    trace.clear();
    main->update();
    EXPECT_EQ(trace, (Trace{"listener.receive 24/1", "sound.update", "song.update", "online.pump",
                            "deferred.destroyed", "song.draw", "render.drawFrame", "progress.update"}));

    // No drawing while the application is inactive.
    gameFlags().applicationInactive = true;
    trace.clear();
    main->update();
    EXPECT_EQ(trace, (Trace{"sound.update", "song.update", "online.pump", "progress.update"}));
    gameFlags().applicationInactive = false;
    // The listener is a local, and the messenger would keep its address.
    ObjectMessenger::getInstance().unsubscribe(&listener, 24);
}

TEST_F(GameFixture, ThreadModeSwitchCycle)
{
    start();
    thread.startMode(GameThreadState::kKeepRunning); // the mode it has: nothing pending
    EXPECT_FALSE(thread.threadModePending);

    thread.startMode(GameThreadState::kStartSong);
    // One pass runs two frames here. The first carries out the stop and ends with the sound tick;
    // the second loads the song, with a draw before the mode is made and another after it. The
    // "requested" and "loaded" notices frame that second part.
    main->runPass();
    // The stop {0, 2} runs in the switch's frame (nothing to pop yet), then the song loads.
    EXPECT_EQ(trace, (Trace{"sound.update", "online.pump", "gameNotifyXcode VQgame_message=stopGame",
                            "render.drawFrame", "progress.update", "sound.tick",
                            "gameNotifyXcode VQgame_message=newGameModeRequested", "sound.update",
                            "online.pump", "render.resetAfterLoad", "render.drawFrame", "song.created",
                            "song.draw", "render.drawFrame", "progress.update",
                            "gameNotifyXcode VQgame_message=newGameModeLoaded"}));
    EXPECT_TRUE(ModeManager::getInstance()->isSongModeActive());

    trace.clear();
    thread.startMode(GameThreadState::kLoadFrontEnd);
    main->runPass();
    // The stop {0, 2} queued by the switch runs in the tick's synchronous update.
    ASSERT_GE(trace.size(), 4u);
    // The old mode has to be gone before the new one is made. If "song.destroyed" were missing,
    // find would return the end and the comparison would fail; a missing menu is caught by the
    // mode type check below.
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "song.destroyed") <
                  std::find(trace.begin(), trace.end(), "menu.created"),
              true);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "gameNotifyXcode VQgame_message=stopGame"), trace.end());
    EXPECT_EQ(ModeManager::getInstance()->getStack().top()->getModeType(), 1);
    EXPECT_EQ(ModeSettingsTable::currentIndex(), 1);

    // Restart: the first pass stops the game and runs a frame, the next starts the song.
    trace.clear();
    // A restart takes two passes. The first empties the mode stack and changes the thread mode to
    // kStartSong, leaving it pending, and no song is made yet; the second pass makes it.
    thread.startMode(GameThreadState::kRestartSong);
    main->runPass();
    EXPECT_EQ(ModeManager::getInstance()->getStack().getCount(), 0);
    EXPECT_EQ(thread.currentThreadMode.load(), GameThreadState::kStartSong);
    EXPECT_TRUE(thread.threadModePending);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "song.created"), 0);
    main->runPass();
    EXPECT_TRUE(ModeManager::getInstance()->isSongModeActive());
    EXPECT_FALSE(thread.threadModePending);

    // An ordinary pass copies the render switch first.
    thread.setRenderEnabled(false);
    trace.clear();
    main->runPass();
    // The switch is copied before the pass runs its frame, so turning drawing off already holds
    // for this pass.
    EXPECT_FALSE(main->isRenderEnabled());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "render.drawFrame"), 0);
}

// The sleep is the frame's length at the wanted rate less the time the work took: at 40 per second
// 0.025 - 0.010 = 0.015 s. Time left over that is as short as 0.004 s is not slept at all.
TEST_F(GameFixture, PacingSleepsTheRemainingTime)
{
    start();
    struct Case { double work; bool hidden, fixedFunction, inactive; float sleep; } cases[] = {
        {0.010, false, false, false, 0.015f}, // 40 per second
        {0.010, true, false, false, 0.010f},  // 50 while the 3D scene is hidden
        {0.010, false, true, false, 1.0f / 30 - 0.010f},
        {0.010, false, false, true, 0.490f},  // 2 while inactive
        {0.021, false, false, false, 0.0f},   // 0.004 s left: no sleep
        {0.030, false, false, false, 0.0f},   // late
    };
    for (const Case& c : cases)
    {
        // Each case sets all four inputs, so nothing carries over from the one before; the
        // recorded sleeps are cleared for the same reason.
        sound.workSeconds = c.work;
        render.setSceneHidden(c.hidden);
        render.fixedFunction = c.fixedFunction;
        gameFlags().applicationInactive = c.inactive;
        clock.sleeps.clear();
        main->frameTick();
        if (c.sleep == 0.0f)
            EXPECT_TRUE(clock.sleeps.empty()) << c.work;
        else
        {
            ASSERT_EQ(clock.sleeps.size(), 1u) << c.work;
            EXPECT_NEAR(clock.sleeps[0], c.sleep, 1e-5f);
        }
    }
    gameFlags().applicationInactive = false;
}

TEST_F(GameFixture, FirstTickAndZeroFrameTimesKeepTheStatisticsFinite)
{
    // With the clock at 0 both ticks have a length of 0, so a frame rate worked out as 1 divided
    // by that length must not get into the sums.
    clock.set(0.0);
    start();
    // An empty sleep keeps pacing from moving the virtual clock, so the frame times below come
    // from the test's own steps. The earlier sleep is put back at the end.
    GameSleep previous = setGameSleep([](float) {}); // virtual time stands still
    main->frameTick(); // the first tick, with the clock at 0
    main->frameTick(); // no time has passed
    const FrameStatistics& s = main->getFrameStatistics();
    EXPECT_TRUE(std::isfinite(s.frameRateSum));
    EXPECT_TRUE(std::isfinite(s.maxFrameRate));
    EXPECT_EQ(s.frameTimeSum, 0.0f);
    EXPECT_EQ(s.minFrameRate, 1000.0f);

    clock.set(1000.0);
    main->restartGraphics(nullptr); // statistics reset: the next tick is a first tick again
    main->frameTick();
    EXPECT_NEAR(main->getFrameStatistics().frameTimeSum, 1000.0f, 1e-3f); // measured from 0
    clock.advance(0.025);
    main->frameTick();
    EXPECT_NEAR(main->getFrameStatistics().lastFrameTime, 0.025f, 1e-5f);
    // The sum holds two ticks: 1 / 1000 for the first and 1 / 0.025 = 40 for the second, together
    // 40.001.
    EXPECT_NEAR(main->getFrameStatistics().frameRateSum, 40.001f, 0.01f);
    setGameSleep(previous);
}

// One tick of 2.5 s gives a rate of 1 / 2.5 = 0.4, and with a single tick the sum, the lowest and
// the highest rate are all that same value.
TEST_F(GameFixture, AFirstTickMeasuresItsFrameTimeFromZero)
{
    clock.set(2.5);
    start();
    GameSleep previous = setGameSleep([](float) {});
    main->frameTick();
    const FrameStatistics& s = main->getFrameStatistics();
    EXPECT_NEAR(s.lastFrameTime, 2.5f, 1e-5f);
    EXPECT_NEAR(s.frameTimeSum, 2.5f, 1e-5f);
    EXPECT_NEAR(s.frameRateSum, 0.4f, 1e-5f);
    EXPECT_NEAR(s.minFrameRate, 0.4f, 1e-5f);
    EXPECT_NEAR(s.maxFrameRate, 0.4f, 1e-5f);
    setGameSleep(previous);
}

// On the machine's own clock the first tick measures from the game clock's 0, the Core's
// start, not from the machine's boot: a machine up for half an hour gives a first frame of
// the time since start-up, not of half an hour.
TEST_F(GameFixture, OnTheMachineClockTheFirstTickMeasuresFromStartUp)
{
    // Static because the clock lambda captures nothing and still has to reach it; atomic so that
    // readings from several threads each get their own value.
    static std::atomic<uint64_t> machine{0};
    machine = 1828ull * 1000000000ull; // up since boot
    // Each reading moves on a microsecond: nothing waiting on the clock stands still.
    Vyx::Platform::ClockSource previousSource = Vyx::Platform::setClockSource([] { return machine += 1000; });
    Vyx::Core::kqSystemTime::initializeClock(); // the Core's start
    // An empty source takes the virtual clock out, so the game clock reads the machine clock set
    // above. The returned source is kept for putting back.
    GameClockSource virtualClock = setGameClockSource({});
    GameSleep previousSleep = setGameSleep([](float) {});
    start();
    machine += 500000000ull; // half a second of start-up
    main->frameTick();
    // Copied now because the statistics belong to main, which is destroyed before the checks.
    const float first = main->getFrameStatistics().lastFrameTime;
    setGameSleep(previousSleep);
    setGameClockSource(virtualClock);
    // The game is destroyed while the test's machine clock is still in place. After that the real
    // clock returns and the Core's start is set anew, or later times would be measured from the
    // made-up 1828 s.
    main.reset();
    Vyx::Platform::setClockSource(previousSource);
    Vyx::Core::kqSystemTime::initializeClock();
    // The expected value is 0.5 s plus a microsecond for each reading, so the upper limit leaves
    // room for about 100000 readings.
    EXPECT_GT(first, 0.499f);
    EXPECT_LT(first, 0.6f) << "measured from the machine's boot";
}

TEST_F(GameFixture, StartUpCopiesTheDataFoldersIntoTheCorePacks)
{
    namespace fs = std::filesystem;
    // The process number keeps test programs that run at the same time out of each other's folder,
    // and what an earlier run left is removed first.
    const fs::path app = fs::temp_directory_path() / ("tunelark_startup_" + std::to_string(getpid()));
    fs::remove_all(app);
    auto write = [](const fs::path& path, const char* text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    // The folders as the data holds them: the tables in "Kqx", the charts in "Audio/KQZ".
    write(app / "Data/Kqx/Tables.kqx", "<kqx>\n</kqx>\n");
    write(app / "Data/Audio/KQZ/chart.kqz", "chart");
    // The file context is dropped around both changes of the app folder, so neither the start-up
    // here nor a later test works with a context made for the other folder.
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(app.c_str());
    start();
    // Destroying the game before the folder is reset keeps its shutdown on the same paths as its
    // start-up.
    main.reset();
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(nullptr);
    // The tables carry the core-pack version; the charts keep their names.
    EXPECT_TRUE(fs::exists(app / "Documents/CorePacks/Kqx/Tables.kqx.v1_0"));
    EXPECT_TRUE(fs::exists(app / "Documents/CorePacks/Audio/KQZ/chart.kqz"));
    // The folder's spelling is kept as well: Kqx is not turned into KQX.
    EXPECT_FALSE(fs::exists(app / "Documents/CorePacks/KQX"));
    fs::remove_all(app);
}

// The second tick goes from 16383.99 to 0.01, which must count as 0.02 s and so as 1 / 0.02 = 50
// frames per second, not as a huge or negative time.
TEST_F(GameFixture, ATickAcrossTheClockWrap)
{
    clock.set(16383.99);
    start();
    GameSleep previous = setGameSleep([](float) {});
    main->frameTick();
    clock.set(0.01);
    main->frameTick();
    EXPECT_NEAR(main->getFrameStatistics().lastFrameTime, 0.02f, 1e-5f);
    EXPECT_NEAR(main->getFrameStatistics().maxFrameRate, 50.0f, 0.05f);
    setGameSleep(previous);
}

// Follows the application clock and the game clock through limited, paused and scaled steps. Each
// step is capped at 0.1 s, so the 50 s of the first tick and the later 1 s both count as 0.1.
TEST_F(GameFixture, TheStartUpClocksMoveWithFrames)
{
    start();
    Vyx::Game::Data::GameTime* clocks = Vyx::Core::kqTSingleton<Vyx::Game::Data::GameTime>::getInstanceIfCreated();
    ASSERT_NE(clocks, nullptr); // made by Core start-up, not by a first use
    GameSleep previous = setGameSleep([](float) {});
    main->frameTick(); // measured from the reset's reading 0: the 0.1 s limit
    EXPECT_FLOAT_EQ(clocks->getAppDelta(), 0.1f);
    clock.advance(0.05);
    main->frameTick();
    EXPECT_NEAR(clocks->getAppDelta(), 0.05f, 1e-5f);
    EXPECT_EQ(clocks->getGameDeltaMs(), 49); // truncated toward zero from 49.99...
    clock.advance(1.0);
    main->frameTick();
    EXPECT_FLOAT_EQ(clocks->getDeltaTime(), 0.1f);
    clocks->pauseGameTime();
    clock.advance(0.05);
    main->frameTick();
    EXPECT_EQ(clocks->getDeltaTime(), 0.0f);
    // The application clock runs on during the pause: 0.1 + 0.05 + 0.1 + 0.05 = 0.3. The game
    // clock lacks the last step and stays at 0.25.
    EXPECT_NEAR(clocks->getAppTime(), 0.3f, 1e-4f);
    EXPECT_NEAR(clocks->getGameTime(), 0.25f, 1e-4f);
    clocks->resumeGameTime();
    clocks->_gameTime->_scale = 0.5f;
    clock.advance(0.02);
    main->frameTick();
    // At scale 0.5 a step of 0.02 s adds 0.01 to the game time, while the application time takes
    // the full step and reaches 0.32.
    EXPECT_NEAR(clocks->getGameTime(), 0.26f, 1e-4f);
    // The float sum may land just below or just above 0.32, and the milliseconds are truncated, so
    // the expected value is 319 or 320 according to the sum itself.
    EXPECT_EQ(clocks->getAppTimeMs(), 320 - 1 + (clocks->getAppTime() >= 0.32f));

    // Across the wrap the step is the tick difference, not that of two rounded float readings.
    clock.set(16383.99);
    main->frameTick();
    clock.set(0.01);
    main->frameTick();
    EXPECT_NEAR(clocks->getAppDelta(), 0.02f, 1e-5f);
    EXPECT_NEAR(clocks->_appTime->_lastUpdateTime, 0.01f, 1e-5f);
    setGameSleep(previous);
}

// Until the graphics are up a tick does nothing but the sound's tick. It does not measure time
// either: the second that passes between the two ticks is missing from the statistics.
TEST_F(GameFixture, BeforeGraphicsAreUpOnlyTheSoundTicks)
{
    render.startsUp = false;
    start();
    main->frameTick();
    clock.advance(1.0);
    main->frameTick();
    EXPECT_EQ(trace, (Trace{"sound.tick", "sound.tick"}));
    EXPECT_EQ(main->getFrameStatistics().frameTimeSum, 0.0f);
}

// Checks that the configuration document built in code is well formed and reaches the engine's
// registry, where an attribute is found as "Element/@name". The second half works out the random
// seed by hand.
TEST_F(GameFixture, EngineConfigurationAndSeed)
{
    start();
    Vyx::Core::kqRegistry* registry = Vyx::Core::kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    struct Case { const char* path; const char* value; } cases[] = {
        {"Core/@jobqueueProfileEventCount", "1"}, {"Anim/@ombrelPoolAutoExpand", "true"},
        {"Sg/@traversalBlockCount", "256"}, {"Gfx/@forceOpenGLES11", "false"},
        {"Gfx/@discardOriginalTextureImages", "false"},
    };
    for (const Case& c : cases)
    {
        const char* value = registry->findValue(c.path);
        ASSERT_NE(value, nullptr) << c.path;
        EXPECT_STREQ(value, c.value) << c.path;
    }
    std::string doc = engineConfigurationDocument();
    // A search that may match at position 0 alone, so this says that the document starts with the
    // text. The 13 characters below are the length of the closing text.
    EXPECT_EQ(doc.rfind("<Quorin>\n<Core\n", 0), 0u);
    EXPECT_EQ(doc.substr(doc.size() - 13), "/>\n</Quorin>\n");
    EXPECT_NE(doc.find("\nuseNameObjectHashTable = \"false\"\n/>\n<Anim\n"), std::string::npos);

    // For the fixed date 2021-03-04 05:06:07 the seconds are counted with months of 31 days and
    // years of 12 such months, the year 2021 counting as 1. That sum is 40539967, and the hash of
    // the device identifier is mixed in with an exclusive or.
    uint32_t expected = (7 + 6 * 60 + 5 * 3600 + 4 * 86400 + 3 * 2678400u + 1 * 32140800u) ^ fnv1a32("unit-test-device");
    EXPECT_EQ(main->clockSeed(), expected);
    EXPECT_EQ(gameRandom().getSeed(), int(expected));
    Random same{int(expected)};
    // A second generator with the same seed must give the same first number, which shows that the
    // game's generator was seeded at start-up and that no number has been drawn from it yet.
    same.seed();
    EXPECT_EQ(gameRandom().next(), same.next());
}

// The wanted values are the song, venue, instrument and fast-forward numbers, then the smoke,
// profile and poor-autoplay flags. A negative song index, an empty value or a word leaves -1,
// while fastForward accepts -20. SMOKE and smokeLite both count but "smoker" does not, and
// songindex is not taken for songIndex.
TEST(LaunchOptions, Parsing)
{
    struct Case { std::vector<const char*> args; LaunchSettings want; } cases[] = {
        {{"p", "SMOKE"}, {-1, -1, -1, 0, true, false, false}},
        {{"p", "smokeLite"}, {-1, -1, -1, 0, true, false, false}},
        {{"p", "songIndex=12", "venueIndex=3", "instrument=1"}, {12, 3, 1, 0, false, false, false}},
        {{"p", "songIndex=-4", "fastForward=-20"}, {-1, -1, -1, -20, false, false, false}},
        {{"p", "Profile", "AUTOPLAYPOORLY", "smoker", "songindex=5"}, {-1, -1, -1, 0, false, true, true}},
        {{"p", "songIndex=", "venueIndex=x"}, {-1, -1, -1, 0, false, false, false}},
    };
    for (const Case& c : cases)
    {
        LaunchSettings got;
        // Parsing also sets a flag shared by the whole program, so it is cleared before each case
        // and once more after the loop.
        VQMain::setSmoke(false);
        VQMain::parseLaunchOptions(int(c.args.size()), c.args.data(), got);
        EXPECT_EQ(got.songIndex, c.want.songIndex) << c.args[1];
        EXPECT_EQ(got.venueIndex, c.want.venueIndex) << c.args[1];
        EXPECT_EQ(got.instrument, c.want.instrument) << c.args[1];
        EXPECT_EQ(got.fastForward, c.want.fastForward) << c.args[1];
        EXPECT_EQ(got.smoke, c.want.smoke) << c.args[1];
        EXPECT_EQ(VQMain::isSmoke(), c.want.smoke) << c.args[1];
        EXPECT_EQ(got.profile, c.want.profile) << c.args[1];
        EXPECT_EQ(got.autoplayPoorly, c.want.autoplayPoorly) << c.args[1];
    }
    VQMain::setSmoke(false);
}

// The hook is in place from start-up until the game is destroyed, and then the earlier one
// returns. Memory printing and the smoke flag outlive the game, so the test turns them off itself.
TEST_F(GameFixture, SmokeInstallsTheReportHookAndMemoryPrinting)
{
    auto before = Vyx::Core::kqReportHandler::getOutputFunction();
    MemorySystem::getInstance().setMemoryPrinting(false);
    start({"tunelark", "smokeLite"});
    EXPECT_TRUE(VQMain::isSmoke());
    EXPECT_TRUE(MemorySystem::getInstance().isMemoryPrinting());
    auto hook = Vyx::Core::kqReportHandler::getOutputFunction();
    EXPECT_NE(hook, before);
    // Reports go to the error stream: standard output holds the run's results alone.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The hook returns 3 in all four calls, whether or not it prints. Only the error text comes
    // out; the info and detail lines are held back, and a null message prints nothing.
    EXPECT_EQ(hook(Vyx::Core::kError, "shown\n"), 3);
    EXPECT_EQ(hook(Vyx::Core::kInfo, "hidden\n"), 3);
    EXPECT_EQ(hook(Vyx::Core::kDetail, "hidden\n"), 3);
    EXPECT_EQ(hook(Vyx::Core::kWarning, nullptr), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    main.reset();
    EXPECT_EQ(Vyx::Core::kqReportHandler::getOutputFunction(), before);
    VQMain::setSmoke(false);
    MemorySystem::getInstance().setMemoryPrinting(false);
}

// Input is read at the head of the tick, the touch service before the device, so that the update
// that follows works with this frame's values.
TEST_F(GameFixture, EachTickReadsButtonsAndTouchPoints)
{
    struct FakeTouch : NullTouchInputService
    {
        void update() override { trace->push_back("touchInput.update"); }
        bool isTouch0Down() const override { return true; }
        uint32_t getTouchButtonBits() const override { return 0x4; }
        Trace* trace = nullptr;
    } touch;
    struct FakeInput : InputDevice
    {
        void updateDevice() override { trace->push_back("device.update"); }
        const float* getSignals(size_t& count) const override
        {
            // The game gets the address of the array and not a copy, so the device has to live as
            // long as the game may ask for signals.
            count = kTouchSignalCount;
            return signals;
        }
        float signals[kTouchSignalCount] = {1.0f, 0, 0, 0, 0, 160.5f, 240.25f};
        Trace* trace = nullptr;
    } input;
    touch.trace = &trace;
    input.trace = &trace;
    gameServices().touchInput = &touch;
    gameServices().input = &input;
    start();
    main->frameTick();
    EXPECT_EQ(trace[0], "touchInput.update");
    EXPECT_EQ(trace[1], "device.update");
    EXPECT_EQ(trace[2], "sound.update"); // then the update
    // The 0x4 is the bit returned by getTouchButtonBits. The 0x1000 does not come from that call;
    // it is joined to it from the rest of the touch state.
    EXPECT_EQ(main->getButtons().pressed, 0x1004u);
    // The position comes from the last two values given above, and the fraction is gone: 160.5
    // becomes 160 and 240.25 becomes 240.
    EXPECT_EQ(main->getTouchPoint(0).x, 160);
    EXPECT_EQ(main->getTouchPoint(0).y, 240);
    EXPECT_TRUE(main->getTouchPoint(0).down);
    // touch and input are locals and die before TearDown runs, so the game has to be destroyed
    // here.
    main.reset();
}

// The pool lives as long as the game object. While it does, at least three blocks are taken from
// it, and the engine's lookup and the MemorySystem name the same gameplay pool. After the reset
// the pool is gone, and the random generator made in it counts as not seeded.
TEST_F(GameFixture, WorldServicesLiveInThePermanentPool)
{
    start();
    GamePool* permanent = MemorySystem::getInstance().getPool(MP_PERMANENT);
    ASSERT_NE(permanent, nullptr);
    // The settings table, the deferred-delete list and the random generator (pools routed to
    // malloc keep their statistics but answer no owner by address).
    if (!Vyx::Core::kqPoolsUseMalloc())
    {
        EXPECT_EQ(Vyx::Core::kqGetOwningMemoryPool(ModeSettingsTable::get(0)), permanent);
        EXPECT_EQ(Vyx::Core::kqGetOwningMemoryPool(DeferredDeleteList::getInstance()), permanent);
    }
    EXPECT_GE(permanent->getBlocksAllocated(), 3u);
    EXPECT_EQ(Vyx::Core::kqGetMemoryPool(MP_GAMEPLAY), MemorySystem::getInstance().getPool(MP_GAMEPLAY));
    main.reset();
    EXPECT_EQ(MemorySystem::getInstance().getPool(MP_PERMANENT), nullptr);
    EXPECT_FALSE(gameRandom().isSeeded());
}

// Records the full start-up, one frame and the shutdown. The shutdown is not simply the start-up
// read backwards, so moving a step in one list needs a look at what depends on it in the other.
TEST_F(GameFixture, WorldStartsRunsFramesAndStopsInItsOrder)
{
    TracingServices services(trace); // every service traced, in place of the fixture's
    services.install();
    // Built directly because start would clear the trace that is compared next. The temporary
    // argument list lives until the end of this statement, which covers the constructor.
    main = std::make_unique<VQMain>(1, std::vector<const char*>{"tunelark"}.data(), nullptr, thread);
    EXPECT_EQ(trace, (Trace{"online.startCore", "contentPacks.loadInstalledPacks", "presentation.firstEngineSetUp", "presentation.loadLocalisedStrings",
                            "sprites.loadExternalImages Data/Textures.kqa", "render.initialiseGraphics",
                            "sprites.setUp2D", "presentation.setUpTouchDevice", "shaders.loadLibraries",
                            "sound.initialiseWorldSound", "presentation.createWorldTables", "cameras.createCameras",
                            "lightShow.createSlideShows", "songResult.create", "lightShow.loadFrontEndLooks",
                            "online.createWorldObjects", "online.startStore", "sprites.loadSpriteAnimations",
                            "presentation.createAvatarSystem", "rewards.create", "ranks.create", "progress.create",
                            "challenges.create", "touchInput.create"}));

    // One frame: touch input, the update (sound, connection step with its task pump and
    // lobby step, the render system's frame steps), the pacing sleep, the sound tick.
    trace.clear();
    main->frameTick();
    const Trace frame{"touchInput.update", "sound.update", "connection.update", "onlineTasks.pumpTasks",
                      "connection.pumpLobby", "render.updateLighting", "render.updatePostEffectConstants",
                      "render.drawSlideOverlays", "render.drawSceneLayers", "sprites.flushSprites",
                      "sprites.flushFonts", "render.drawFade", "render.submitDisplayLists", "render.swapBuffers",
                      "progress.update", "sound.tick"};
    EXPECT_EQ(trace, frame);
    // A hidden scene skips the lighting, post-effect and slide steps only.
    services.render.setSceneHidden(true);
    trace.clear();
    main->frameTick();
    Trace hidden = frame;
    // Entries 5, 6 and 7 are the lighting, post-effect and slide steps. Taking them out of the
    // full frame leaves the scene layers and all later steps as they were.
    hidden.erase(hidden.begin() + 5, hidden.begin() + 8);
    EXPECT_EQ(trace, hidden);

    trace.clear();
    // Destroyed here both to record the shutdown and because the traced services are locals of
    // this test.
    main.reset();
    EXPECT_EQ(trace, (Trace{"sprites.unloadExternalImages", "challenges.release", "ranks.release", "rewards.release",
                            "presentation.releaseAvatarSystem", "lightShow.releaseSlideShows", "cameras.releaseCameras",
                            "presentation.releaseWorldTables", "progress.release", "sprites.releaseSpriteAnimations",
                            "online.releaseWorldObjects", "contentPacks.releasePackState", "render.shutdownGraphics", "sprites.release2D",
                            "sound.shutdown", "shaders.unloadLibraries", "presentation.unloadLocalisedStrings",
                            "touchInput.destroy", "cameras.releaseSceneModelSlots", "online.stopCore",
                            "contentPacks.unloadInstalledPacks", "songResult.release"}));
}

// Resetting throws out the fixture's services, so the defaults carry the game; the fixed device is
// put back alone. The virtual clock is still at 50, which is where the first frame time of 50 s
// comes from.
TEST_F(GameFixture, TheNullServicesRunTheGameOnTheShaderPath)
{
    // The headless game's own services: graphics up at once on the ES 2.0 path, the
    // version data loaded, 40 frames a second while the scene shows.
    resetGameServices();
    gameServices().device = &device;
    start();
    RenderSystem& render = *gameServices().render;
    EXPECT_TRUE(render.isGraphicsUp());
    EXPECT_TRUE(render.isProgrammablePipeline());
    EXPECT_FALSE(render.hasFixedFunction());
    EXPECT_FLOAT_EQ(main->targetFrameRate(), 40.0f);
    EXPECT_EQ(gameServices().shaders->findProgram("Venue.lit"), -1);
    EXPECT_EQ(gameServices().hud->createHudManager(), nullptr);
    EXPECT_FALSE(gameServices().connection->isConnected());
    EXPECT_TRUE(gameServices().touchInput->exists());
    main->frameTick();
    EXPECT_NEAR(main->getFrameStatistics().lastFrameTime, 50.0f, 1e-3f); // the first tick measures from 0
    main.reset();
    // The touch input exists from the game's start-up to its shutdown, not for as long as its
    // service does.
    EXPECT_FALSE(gameServices().touchInput->exists());
}

TEST(ShaderLibraries, FilesByDeviceKind)
{
    EXPECT_EQ(ShaderService::libraryPath("Avatar", false), "ShaderLibrary/Avatar.kqz");
    EXPECT_EQ(ShaderService::libraryPath("Venue", true), "ShaderLibrary/Venue_fixedFunction.kqz");
}

TEST_F(GameFixture, RootObjectsUpdateInListOrder)
{
    struct Preview : SongAudioController
    {
        explicit Preview(Trace& t) : trace(t) {}
        void update() override { trace.push_back("songAudio.update"); }
        Trace& trace;
    } preview(trace);
    // The song audio and the two online objects are in place before start, as the game collects
    // its root objects while it is being built.
    gameServices().songAudio = &preview;
    online.withRoots = true;
    start();
    SongDefinition song{"s", {}};
    ModeLoadRequest request{&song, 1, 0, 0};
    ObjectMessenger::getInstance().broadcast({0, 1, &request});
    main->update();
    trace.clear();
    main->update();
    // The mode manager (its song mode), the frame counter, the song audio, the two online roots.
    EXPECT_EQ(trace, (Trace{"sound.update", "song.update", "songAudio.update", "loginMonitor.update",
                            "uploadQueue.update", "online.pump", "song.draw", "loginMonitor.draw",
                            "uploadQueue.draw", "render.drawFrame", "progress.update"}));
    // The preview object is a local, so the game that updates it is destroyed first.
    main.reset();
    online.withRoots = false;
}

// Loading a mode takes exactly one block from the gameplay pool. The message {0, 2} asks for a
// stop, and after the next update the count is back where it was.
TEST_F(GameFixture, ModesLiveInTheGameplayPool)
{
    start();
    GamePool* gameplay = MemorySystem::getInstance().getPool(MP_GAMEPLAY);
    ASSERT_NE(gameplay, nullptr);
    uint32_t before = gameplay->getBlocksAllocated();
    SongDefinition song{"s", {}};
    ModeLoadRequest request{&song, 1, 0, 0};
    ObjectMessenger::getInstance().broadcast({0, 1, &request});
    main->update();
    EXPECT_EQ(gameplay->getBlocksAllocated(), before + 1);
    ObjectMessenger::getInstance().broadcast({0, 2});
    main->update();
    EXPECT_EQ(gameplay->getBlocksAllocated(), before); // back to its pool
    main.reset();
}

// A song's venue replaces the one in the settings when the venue list knows it: "Dock" gives 2. A
// song without venues, or with the unknown "Roof", leaves the 4 that was set before. With one
// venue per song at most, the pick cannot vary between runs.
TEST_F(GameFixture, SongStartPicksOneOfTheSongsVenuesThatTheVenueListKnows)
{
    struct Venues : VenueManager
    {
        int32_t getVenueCount() const override { return 5; }
        int32_t findVenue(const std::string& name) const override { return name == "Dock" ? 2 : -1; }
    } venues;
    SongList songs;
    songs.songs = {{"No venues", {}}, {"Unknown venue", {"Roof"}}, {"Known venue", {"Dock"}}};
    gameServices().venues = &venues;
    gameServices().songs = &songs;
    start();
    struct Case { int32_t song; int32_t venue; } cases[] = {{0, 4}, {1, 4}, {2, 2}};
    for (const Case& c : cases)
    {
        ModeSettings& settings = *ModeSettingsTable::get(0);
        settings.setSongIndex(c.song);
        // Set again for each case, so an unchanged 4 shows that the start left the venue alone.
        settings.setVenue(4);
        thread.startMode(GameThreadState::kStartSong);
        main->runPass();
        EXPECT_EQ(settings.getVenue(), c.venue) << songs.songs[size_t(c.song)].name;
        ASSERT_TRUE(ModeManager::getInstance()->isSongModeActive());
        EXPECT_EQ(ModeManager::getInstance()->getStack().top()->getRequest().venueIndex, c.venue);
        // Going back to kKeepRunning lets the next case ask for kStartSong again; asking for the
        // mode the thread already has would leave nothing pending.
        thread.startMode(GameThreadState::kKeepRunning);
        main->runPass();
    }
}
