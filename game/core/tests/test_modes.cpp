/*
 * Drives the mode system through the messages the game itself sends. Load and stop requests wait
 * in the manager's ring until a frame applies them in order to a stack of modes, while audio
 * messages act at once. Trace modes write down each callback, so tests compare whole sequences,
 * and a log sink collects the refusals. The manager, services, flags and settings table are shared
 * state, which the fixture prepares before each test and clears afterwards.
 */
#include <gtest/gtest.h>

#include "game/core/GameLog.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/tests/support_trace.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

namespace {

// Counts the trace modes in existence. The fixture expects 0 after deleting the manager, so a
// leaked mode fails whichever test leaked it.
int liveModes = 0;

// Appends its name and the callback to a trace held by reference, so the trace must outlive the
// mode: even the destructor writes to it.
class TraceMode : public GameMode
{
public:
    TraceMode(Trace& trace, const ModeLoadRequest& r, std::string name)
        : GameMode(r.modeType, r), _trace(trace), _name(std::move(name))
    {
        ++liveModes;
    }
    ~TraceMode() override
    {
        --liveModes;
        _trace.push_back(_name + ".destroyed");
    }
    bool setUp() override
    {
        _trace.push_back(_name + ".setUp");
        return true;
    }
    void covered() override { _trace.push_back(_name + ".covered"); }
    void uncovered() override { _trace.push_back(_name + ".uncovered"); }
    void update() override { _trace.push_back(_name + ".update"); }

    Trace& _trace;
    std::string _name;
};

struct ModeFixture : ::testing::Test
{
    void SetUp() override
    {
        resetGameServices();
        ObjectMessenger::getInstance().initialise();
        // Captures this fixture, so TearDown restores the previous sink before the fixture is
        // gone.
        previousSink = setGameLogSink([this](const std::string& l) { errors.push_back(l); });
        setUpdateSyncList(&sync);
        ModeSettingsTable::create();
        // Copied into the mutable lambda, so the numbering restarts at m0 in each test and
        // advances only when a mode is really made. A refused request uses up no number.
        int n = 0;
        ModeManager::setModeFactory([this, n](const ModeLoadRequest& r) mutable -> GameMode* {
            // Null is how a factory says it has no mode of that type; the manager reports it as an
            // error.
            if (r.modeType != 0 && r.modeType != 1)
                return nullptr;
            return gameCreate<TraceMode>(ModeManager::modePool(), trace, r, "m" + std::to_string(n++));
        });
        manager = ModeManager::getInstance();
        gameFlags().worldInitialised = true;
    }
    void TearDown() override
    {
        // Destroys the modes still stacked, which write to the trace as they go. This works
        // because TearDown runs before the fixture's members are destroyed, and it must precede
        // the count of live modes.
        delete manager;
        ModeManager::setModeFactory(nullptr);
        ModeSettingsTable::destroy();
        setUpdateSyncList(nullptr);
        setGameLogSink(previousSink);
        gameFlags().worldInitialised = false;
        EXPECT_EQ(liveModes, 0);
    }
    // One game frame. The mode on top is updated before the waiting requests are applied, so a
    // mode loaded in a frame gets its first update in the next.
    void frame()
    {
        manager->update();
        sync.updateSync();
    }
    void send(int32_t value, void* data = nullptr) { ObjectMessenger::getInstance().broadcast({0, value, data}); }

    Trace trace;
    std::vector<std::string> errors;
    GameLogSink previousSink;
    UpdateSyncList sync;
    ModeManager* manager = nullptr;
    SongDefinition song{"s", {}};
    // The third value is the venue index and the fourth the mode type, here 0, the song mode.
    ModeLoadRequest songRequest{&song, 2, 0, 0};
};

} // namespace

TEST(ModeSettings, PlayerSlotsAndTable)
{
    resetGameServices();
    ModeSettings s;
    EXPECT_EQ(s.getDifficulty(2), 1);
    EXPECT_EQ(s.getInstrument(2), 0);
    // Difficulty is shared by both players, and 3 comes back as 2. The instrument below is kept
    // per player: 3 set for player 1 reads back as 1, while player 0 keeps 0.
    s.setDifficulty(2, 3);
    EXPECT_EQ(s.getDifficulty(0), 2);
    EXPECT_EQ(s.getDifficulty(1), 2);
    s.setInstrument(1, 3);
    EXPECT_EQ(s.getInstrument(3), 1);
    EXPECT_EQ(s.getInstrument(2), 0);
    // Slots 2 and 3 fold onto players 0 and 1; a negative value becomes 0 and one far too large
    // becomes 1. The argument is rewritten in place as well as returned, hence the copy in the
    // loop.
    struct Case { PlayerType in, out; } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {-5, 0}, {40, 1}};
    for (const Case& c : cases)
    {
        PlayerType p = c.in;
        EXPECT_EQ(s.translatePlayerType(p), c.out);
        EXPECT_EQ(p, c.out);
    }
    EXPECT_EQ(s.getSong()->name, "Headless Song");

    EXPECT_EQ(ModeSettingsTable::get(), nullptr);
    ModeSettingsTable::create();
    EXPECT_EQ(ModeSettingsTable::currentIndex(), 0);
    ModeSettingsTable::currentIndex() = 1;
    // Index -1 stands for the current entry, which the line before has just set to 1. The table
    // has two entries, so 2 gives null.
    EXPECT_EQ(ModeSettingsTable::get(-1), ModeSettingsTable::get(1));
    EXPECT_NE(ModeSettingsTable::get(0), ModeSettingsTable::get(1));
    EXPECT_EQ(ModeSettingsTable::get(2), nullptr);
    ModeSettingsTable::destroy();
}

TEST_F(ModeFixture, LoadAndStopInTheOrderReceived)
{
    send(1, &songRequest);
    send(2);
    send(1, &songRequest);
    EXPECT_EQ(manager->getPendingCount(), 3);
    // Broadcasting only queues: no mode is created before the frame.
    EXPECT_EQ(trace, Trace{});
    frame();
    // All three requests are applied in one frame. A push ends with uncovered, and a stop calls
    // covered before it destroys the mode.
    EXPECT_EQ(trace, (Trace{"m0.setUp", "m0.uncovered", "m0.covered", "m0.destroyed", "m1.setUp", "m1.uncovered"}));
    EXPECT_TRUE(manager->isSongModeActive());
    trace.clear();
    frame();
    EXPECT_EQ(trace, (Trace{"m1.update"}));
    send(2);
    frame();
    EXPECT_FALSE(manager->isSongModeActive());
    EXPECT_EQ(manager->getRunningModeType(), -1);
}

TEST_F(ModeFixture, OtherSubtypesPassThroughTheRingAndAreDropped)
{
    // Values 8 and 9 are left out because they are handled at once and never enter the ring.
    for (int32_t v : {3, 4, 5, 6, 7, 10, 11})
        send(v);
    EXPECT_EQ(manager->getPendingCount(), 7);
    frame();
    EXPECT_EQ(manager->getPendingCount(), 0);
    EXPECT_EQ(manager->getStack().getCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ModeFixture, ANinthRequestIsRefusedAndReported)
{
    // Alternates load and stop, which fills the eight places exactly. The ninth request is dropped
    // and the oldest kept, so m3 is the last mode made.
    for (int i = 0; i < 8; ++i)
        send(i % 2 ? 2 : 1, &songRequest);
    send(1, &songRequest); // would overwrite the first
    EXPECT_EQ(manager->getPendingCount(), 8);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("request ring full: request 1 dropped"), std::string::npos) << errors[0];
    frame();
    // Four loads and four stops, in order: nothing left stacked.
    EXPECT_EQ(manager->getStack().getCount(), 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "m0.setUp"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "m3.destroyed"), 1);
}

TEST_F(ModeFixture, ARefusedPushTellsNothingAndLeaksNothing)
{
    // Declared before the stack so that it is destroyed after it: the stack deletes the modes it
    // accepted, and they still write here.
    Trace t;
    ModeStack stack;
    std::vector<TraceMode*> modes;
    for (int i = 0; i < 5; ++i)
        modes.push_back(new TraceMode(t, songRequest, "s" + std::to_string(i)));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stack.push(modes[size_t(i)], true));
    t.clear();
    EXPECT_FALSE(stack.push(modes[4], true));
    EXPECT_EQ(t, Trace{}); // the top was not told it is covered
    EXPECT_EQ(stack.top(), modes[3]);
    // A refused push leaves ownership with the caller; the other four belong to the stack and must
    // not be deleted here.
    delete modes[4];

    // Through the manager: a fifth stacked mode is refused, reported and destroyed.
    for (int i = 0; i < 4; ++i)
        manager->getStack().push(new TraceMode(trace, songRequest, "pre" + std::to_string(i)), true);
    trace.clear();
    send(1, &songRequest);
    frame();
    // The new mode is set up before the push is tried, so a refusal comes after setUp and the
    // manager has to destroy the mode. The absence of pre3.covered shows that the running mode was
    // not disturbed.
    EXPECT_EQ(trace, (Trace{"pre3.update", "m0.setUp", "m0.destroyed"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("4 modes already stacked"), std::string::npos);
}

TEST_F(ModeFixture, LoadsWithoutASongOrOfAnUnknownTypeAreRefused)
{
    ModeLoadRequest noSong{nullptr, 0, 0, 0}, badType{&song, 0, 0, 7};
    struct Case { ModeLoadRequest* request; const char* error; } cases[] = {
        {nullptr, "no request"}, {&noSong, "mode type 0 needs a song"}, {&badType, "no mode of type 7"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that exactly one error per request can be demanded.
        errors.clear();
        send(1, c.request);
        frame();
        EXPECT_EQ(manager->getStack().getCount(), 0);
        ASSERT_EQ(errors.size(), 1u) << c.error;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
    EXPECT_EQ(trace, Trace{});
}

// Before: refused, so with one venue the gameplay default (1) started no song at all.
TEST_F(ModeFixture, AVenueIndexOutsideTheCatalogueLoadsTheModeWithoutAStage)
{
    // The catalogue here holds one venue, so 0 is the only valid index. The second request is of
    // type 1, which shows that the check also applies to the menu mode.
    ModeLoadRequest badVenue{&song, 0, 5, 0}, negativeVenue{&song, 0, -1, 1};
    struct Case { ModeLoadRequest* request; const char* error; } cases[] = {
        {&badVenue, "venue index 5 outside 0 to 0: the mode has no stage"}, {&negativeVenue, "venue index -1 outside"},
    };
    for (const Case& c : cases)
    {
        errors.clear();
        send(1, c.request);
        frame();
        ASSERT_EQ(manager->getStack().getCount(), 1) << c.error;
        // The request keeps the index as sent; it is not moved into range.
        EXPECT_EQ(manager->getStack().top()->getRequest().venueIndex, c.request->venueIndex);
        ASSERT_EQ(errors.size(), 1u) << c.error;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        // Empties the stack again, or the next case would count two modes.
        send(2, nullptr);
        frame();
    }
}

TEST_F(ModeFixture, TheMenuModeLoadsWithoutASong)
{
    // The front end before any song list: the menu needs none, the song mode does.
    ModeLoadRequest menu{nullptr, 1, 0, 1}, songless{nullptr, 1, 0, 0};
    send(1, &songless);
    send(1, &menu);
    frame();
    // The songless request is refused before the factory is called, so the menu mode is still m0.
    EXPECT_EQ(trace, (Trace{"m0.setUp", "m0.uncovered"}));
    ASSERT_EQ(manager->getStack().getCount(), 1);
    EXPECT_EQ(manager->getRunningModeType(), 1);
    EXPECT_FALSE(manager->isSongModeActive());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("mode type 0 needs a song"), std::string::npos) << errors[0];
    send(2);
    frame();
}

TEST_F(ModeFixture, AudioSuspendAndResume)
{
    struct Recorder : SongAudioController
    {
        void resume() override { calls.push_back("resume"); }
        void stop() override { calls.push_back("stop"); }
        std::vector<std::string> calls;
    } audio;
    // Points at a local object, so it has to be cleared before the test returns; the fixture does
    // not reset the services afterwards.
    gameServices().songAudio = &audio;
    SoundManager& sound = *gameServices().sound;
    // Message 8 starts the sound and 9 stops it, without a frame in between. Each acts only on a
    // real change, and 8 is ignored while the application is inactive, so six messages lead to
    // just one resume and one stop.
    send(9); // stopped already: nothing
    EXPECT_FALSE(sound.isStarted());
    gameFlags().applicationInactive = true;
    send(8); // inactive: nothing
    EXPECT_FALSE(sound.isStarted());
    gameFlags().applicationInactive = false;
    send(8);
    EXPECT_TRUE(sound.isStarted());
    send(8); // started already: nothing
    send(9);
    EXPECT_FALSE(sound.isStarted());
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"resume", "stop"}));
    EXPECT_EQ(manager->getPendingCount(), 0); // never queued
    gameServices().songAudio = nullptr;
}

TEST_F(ModeFixture, ContentPackAndScreenshotMessages)
{
    struct Packs : ContentPackManager
    {
        void refreshPacks() override { ++refreshed; }
        bool deletePack(int32_t number) override
        {
            deleted = number;
            return true;
        }
        int refreshed = 0;
        int32_t deleted = -1;
    } packs;
    gameServices().contentPacks = &packs;
    // The screens name the pack to delete by its number in the data word.
    ObjectMessenger::getInstance().broadcast({32, 1});
    // Under type 32, value 1 refreshes the packs and value 0 deletes the one whose number is
    // carried along. Value 5 does neither, so the counts stay at one refresh and pack 12.
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(32, 0, 12));
    ObjectMessenger::getInstance().broadcast({32, 5});
    EXPECT_EQ(packs.refreshed, 1);
    EXPECT_EQ(packs.deleted, 12);
    // Drops the pointer to the local pack manager before it goes out of scope.
    resetGameServices();
}
