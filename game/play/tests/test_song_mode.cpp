#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "game/core/GameTimer.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/SongMode.h"
#include "game/core/tests/support_trace_services.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "engine/audio/context/kqAudioContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/VQMain.h"
#include "game/play/EngineInput.h"
#include "game/play/GameplayObjects.h"
#include "game/play/GemSpawner.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/hud/Hud.h"
#include "game/play/HudService.h"
#include "game/play/SoundManager.h"
#include "game/play/NoteHighway.h"
#include "game/play/PlayerState.h"
#include "game/play/SongResult.h"
#include "game/play/TouchInput.h"
#include "game/play/TouchScript.h"

using namespace Vyx::Game;

namespace {

struct Watch : Object
{
    Watch() { ObjectMessenger::getInstance().subscribe(this, 0); }
    ~Watch() override { ObjectMessenger::getInstance().unsubscribe(this, 0); }
    void receive(const ObjectMessage& m) override { values.push_back(m.mValue); }
    std::vector<int32_t> values;
};

int run(HeadlessOptions options, HeadlessResult& result)
{
    options.dataFolder = VQ_SAMPLE_DATA;
    FILE* sink = fopen("/dev/null", "w");
    int status = runHeadlessSong(options, sink, stderr, &result);
    fclose(sink);
    return status;
}

SongMode* songMode() { return dynamic_cast<SongMode*>(ThreeDeeMode::current()); }

} // namespace

TEST(SongMode, SetUpBuildsThePlayAndStartsTheClockAfterTheIntro)
{
    HeadlessOptions options;
    options.autoplay = true;
    bool checked = false;
    int32_t playedAtStart = -1;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        ASSERT_NE(mode, nullptr);
        if (frame == 0)
        {
            ASSERT_NE(mode->getGemSpawner(), nullptr);
            ASSERT_NE(mode->getInputResolver(), nullptr);
            ASSERT_NE(mode->getSections(), nullptr);
            EXPECT_TRUE(mode->isSongMode());
            EXPECT_TRUE(mode->hasStream()); // the sample song's track, on the runner's null sink
            EXPECT_TRUE(mode->getGameTimer()->isRunning());
            EXPECT_FALSE(mode->audioStarted);
            playedAtStart = mode->getSong()->getPersistentData(0, 3)->_timesPlayed;
        }
        // The audio start comes when the song time reaches 0; the shift (t + 0 + the null
        // sink's latency 0) puts song time 0 where the track starts, and the track plays.
        const int32_t intro = Data::SystemDataManager::get()->getData()->_totalIntroTimeMs;
        int32_t t = timerMs(mode->getGameTimer()) - intro;
        if (!checked && mode->audioStarted)
        {
            EXPECT_GE(t, 0);
            EXPECT_LT(t, 40);
            EXPECT_TRUE(GameSoundManager::getInstance().isStreamPlaying(0));
            checked = true;
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(playedAtStart, 1);
}

TEST(SongMode, CompletionCountsTheSongAndItsExperience)
{
    HeadlessOptions options;
    options.autoplay = true;
    int32_t completed = -1, bestScore = -1, streak = -1, experience = -1, expected = -2;
    bool scoreRecord = false;
    options.onFrame = [&](int64_t frame) {
        if (frame != -1)
            return;
        SongMode* mode = songMode();
        ASSERT_NE(mode, nullptr);
        EXPECT_TRUE(mode->completed);
        const Data::SystemData& tuning = *Data::SystemDataManager::get()->getData();
        const Data::PersistentData* data = mode->getSong()->getPersistentData(0, 3);
        const SongResult& r = SongResult::get();
        completed = data->_timesCompleted;
        bestScore = data->_score;
        streak = data->_noteStreak;
        experience = r.experienceEarned;
        scoreRecord = r.scoreRecord;
        // The first completion counts n = 1 in the decay's power.
        expected = int32_t(std::trunc(float(r.notesHit) * tuning._songCompletionMultipliers[3]) *
                           float(std::pow(double(tuning._songCompletionStatDecay), 1.0)));
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(bestScore, result.score);
    EXPECT_EQ(streak, result.bestStreak);
    EXPECT_TRUE(scoreRecord);
    EXPECT_EQ(experience, expected);
    EXPECT_GT(experience, 0);
}

TEST(SongMode, APauseWhileFinishedAsksForAResumeInstead)
{
    HeadlessOptions options;
    options.autoplay = true;
    Watch watch;
    bool asked = false;
    options.onFrame = [&](int64_t) {
        SongMode* mode = songMode();
        if (mode && mode->finished && !mode->completed && !asked)
        {
            asked = true;
            watch.values.clear();
            ObjectMessenger::getInstance().broadcast({0, 3});
            EXPECT_FALSE(mode->paused);
            EXPECT_EQ(watch.values, (std::vector<int32_t>{3, 4}));
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(asked);
}

TEST(SongMode, APauseRewindsFiveBeatsAndTheResumeCountsBackIn)
{
    HeadlessOptions options;
    options.autoplay = true;
    int32_t pausedAt = -1, rewind = 1, resumedFrame = -1;
    int64_t pauseFrame = -1;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 600)
        {
            ObjectMessenger::getInstance().broadcast({0, 3});
            ASSERT_TRUE(mode->paused);
            pausedAt = mode->pauseTimeMs;
            rewind = mode->rewindMs;
            pauseFrame = frame;
        }
        if (frame == 660)
        {
            ObjectMessenger::getInstance().broadcast({0, 4});
            EXPECT_TRUE(mode->resuming);
        }
        if (frame > 660 && resumedFrame < 0 && !mode->resuming)
        {
            resumedFrame = int32_t(frame);
            EXPECT_FALSE(mode->paused);
            EXPECT_GE(timerMs(mode->getGameTimer()), pausedAt);
        }
    };
    HeadlessResult result, plain;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_LT(rewind, 0); // five beats back
    EXPECT_GT(pausedAt, 0);
    ASSERT_GT(resumedFrame, 660);
    // The countdown runs the rewound time again before play goes on.
    EXPECT_NEAR(double(resumedFrame - 660) * 1000.0 / 60.0, -double(rewind), 40.0);
    HeadlessOptions straight;
    straight.autoplay = true;
    ASSERT_EQ(run(straight, plain), 0);
    EXPECT_EQ(result.score, plain.score);
    EXPECT_EQ(result.notesMissed, 0);
    EXPECT_NEAR(double(result.frames - plain.frames), double(resumedFrame - pauseFrame), 1.0);
}

TEST(SongMode, AnInterruptionEndingWhileItPausedTheSongLeavesItPaused)
{
    HeadlessOptions options;
    options.autoplay = true;
    bool stillPaused = false;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 300)
        {
            ObjectMessenger::getInstance().broadcast({0, 6});
            EXPECT_TRUE(mode->paused);
            EXPECT_TRUE(mode->interrupted);
        }
        if (frame == 330)
        {
            ObjectMessenger::getInstance().broadcast({0, 7});
            stillPaused = mode->paused && !mode->resuming && !mode->interrupted;
            ObjectMessenger::getInstance().broadcast({0, 4});
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(stillPaused);
    EXPECT_TRUE(result.completed);
}

// The kit loses the track during an interruption: when it ends the track is opened again and
// starts once the resume countdown is over, lined up with the song clock.
TEST(SongMode, ATrackLostToAnInterruptionPlaysAgainAfterTheCountdown)
{
    HeadlessOptions options;
    options.autoplay = true;
    GameSoundManager& sound = GameSoundManager::getInstance();
    bool reopened = false, playingAfter = false;
    int32_t lag = 1 << 30;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 600)
        {
            ASSERT_TRUE(mode->audioStarted);
            ObjectMessenger::getInstance().broadcast({0, 6});
            sound.stopStream(0);
            ASSERT_FALSE(sound.isStreamReady(0));
        }
        if (frame == 630)
        {
            ObjectMessenger::getInstance().broadcast({0, 7});
            reopened = sound.hasStream(0) && sound.isStreamReady(0) && mode->paused;
            ObjectMessenger::getInstance().broadcast({0, 4});
        }
        if (frame == 1100)
        {
            EXPECT_FALSE(mode->resuming);
            playingAfter = sound.isStreamPlaying(0) && !mode->audioRestart &&
                           !Vyx::Audio::kqAudioContext::getChannelPaused(sound.getStreamer()->getChannel());
            lag = sound.getGameSongTime() - sound.getStreamSongTime();
        }
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(playingAfter);
    // The drift rule has pulled the reopened track up to the clock.
    EXPECT_LE(std::abs(lag), Data::SystemDataManager::get()->getData()->_maxAudioDriftMs + 50);
    EXPECT_TRUE(result.completed);
}

// A track that is no longer playing when the song pauses (it ended, or the kit lost it) is
// not restarted by the resume: all sounds stop and the song goes on on its clock.
TEST(SongMode, APauseAfterTheTrackStoppedLeavesTheSongSilent)
{
    HeadlessOptions options;
    options.autoplay = true;
    GameSoundManager& sound = GameSoundManager::getInstance();
    bool stopped = false, silent = false;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame == 600)
        {
            ASSERT_TRUE(mode->audioStarted);
            sound.stopStream(0);
            ObjectMessenger::getInstance().broadcast({0, 3});
            stopped = mode->paused && mode->audioStopped;
        }
        if (frame == 630)
            ObjectMessenger::getInstance().broadcast({0, 4});
        if (frame == 1100)
            silent = !mode->resuming && !mode->paused && !sound.hasStream(0);
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(silent);
    EXPECT_TRUE(result.completed);
}

// Gameplay is marked inactive from the pause until its resume countdown has run out, an
// interruption during the countdown included.
TEST(SongMode, GameplayIsInactiveFromThePauseToTheEndOfTheCountdown)
{
    HeadlessOptions options;
    options.autoplay = true;
    // Frame by frame: 'A' active, 'p' paused, 'c' counting down (resuming); '?' anything else.
    std::string seen;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame < 595 || frame > 1000 || !mode)
            return;
        // The resume message leaves the mode paused until its countdown has run out.
        seen += mode->gameplayActive ? (mode->paused || mode->resuming ? '?' : 'A')
                : !mode->paused       ? '?'
                : mode->resuming      ? 'c'
                                      : 'p';
        if (frame == 600)
            ObjectMessenger::getInstance().broadcast({0, 3});
        if (frame == 620 || frame == 660)
            ObjectMessenger::getInstance().broadcast({0, 4});
        if (frame == 630)
            ObjectMessenger::getInstance().broadcast({0, 6}); // an interruption mid-countdown
        if (frame == 640)
            ObjectMessenger::getInstance().broadcast({0, 7});
    };
    HeadlessResult result;
    ASSERT_EQ(run(options, result), 0);
    EXPECT_TRUE(result.completed);
    // Each message is seen the frame after it: active, paused, counting down, paused again by
    // the interruption (its end leaves the song paused), counting down, active once more.
    const size_t firstPaused = seen.find('p');
    ASSERT_EQ(firstPaused, 6u) << seen;
    EXPECT_EQ(seen.find('?'), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, 6), "AAAAAA") << seen;
    EXPECT_EQ(seen.substr(6, 20), std::string(20, 'p')) << seen;
    EXPECT_EQ(seen.substr(26, 10), std::string(10, 'c')) << seen;
    EXPECT_EQ(seen.substr(36, 30), std::string(30, 'p')) << seen;
    const size_t back = seen.find('A', 66);
    ASSERT_NE(back, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(66, back - 66), std::string(back - 66, 'c')) << seen;
    EXPECT_GT(back - 66, 0u) << seen;
    EXPECT_EQ(seen.substr(back), std::string(seen.size() - back, 'A')) << seen;
}

// The idle count: a song left alone asks for a pause once the timeout has passed (notes
// that were hit, held or swiped at keep it from doing so); in the background the song asks
// for the interruption's pause instead.
TEST(SongMode, InactivityAsksForAPauseAndTheBackgroundForAnInterruption)
{
    struct Row
    {
        bool autoplay;
        float timeoutMs;
        bool background;
        int32_t request;  // the flow message asked for (0: none)
        int64_t earliest; // the first frame that sees it, at the earliest and the latest
        int64_t latest;
    };
    // A frame sees what the one before it broadcast; the song's first updates (before the
    // timeout is set at frame 0) count towards the idle time too.
    const Row rows[] = {
        {false, 1000.0f, false, 3, 55, 61},
        // The intro has no notes: 8 s outlasts it and the gaps between the hits.
        {true, 8000.0f, false, 0, 0, 0},
        {true, 1.0e9f, true, 6, 101, 101},
    };
    // Each run loads the system data again: the timeout is set inside the run.
    for (const Row& row : rows)
    {
        HeadlessOptions options;
        options.autoplay = row.autoplay;
        Watch watch;
        int64_t askedAt = -1;
        int32_t asked = 0;
        options.onFrame = [&](int64_t frame) {
            SongMode* mode = songMode();
            if (frame == 0)
                Data::SystemDataManager::get()->getData()->_inactivityTimeoutMs = row.timeoutMs;
            if (row.background && frame == 100)
                gameFlags().applicationInactive = true;
            bool request = false;
            for (int32_t v : watch.values)
                if (v == 3 || v == 6)
                {
                    request = true;
                    if (askedAt < 0)
                        askedAt = frame, asked = v;
                }
            watch.values.clear();
            if (request)
            {
                EXPECT_TRUE(mode->paused);
                // The request cleared the count; the frame's time was added after it.
                EXPECT_LT(mode->idleMs, 20.0f);
                gameFlags().applicationInactive = false;
                ObjectMessenger::getInstance().broadcast({0, row.background ? 7 : 4});
                ObjectMessenger::getInstance().broadcast({0, 4});
            }
        };
        HeadlessResult result;
        ASSERT_EQ(run(options, result), 0);
        EXPECT_EQ(asked, row.request) << row.timeoutMs;
        if (row.request)
        {
            EXPECT_GE(askedAt, row.earliest) << row.timeoutMs;
            EXPECT_LE(askedAt, row.latest) << row.timeoutMs;
        }
        EXPECT_TRUE(result.completed);
    }
    gameFlags().applicationInactive = false;
}

namespace {

// The calls a song makes of the later subsystems, without the per-frame ones.
std::vector<std::string> songCalls(const Testing::Trace& trace)
{
    static const char* const kPerFrame[] = {"sound.update", "sound.tick", "connection.update", "connection.pumpLobby",
                                            "onlineTasks.pumpTasks", "touchInput.update", "progress.update",
                                            "sprites.flushSprites", "sprites.flushFonts"};
    std::vector<std::string> calls;
    bool inSong = false;
    for (const std::string& call : trace)
    {
        if (call == "sound.switchSoundSet 1")
            inSong = true;
        if (!inSong || (call.rfind("render.", 0) == 0 && call.find(" ") == std::string::npos))
            continue;
        if (std::find(std::begin(kPerFrame), std::end(kPerFrame), call) == std::end(kPerFrame))
            calls.push_back(call);
        if (call == "render.setFullScreen on")
            break;
    }
    return calls;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// Slide-show mode is for slide devices: on ES 2 the song draws the live scene (decision 1240).
TEST(SongMode, SlideShowModeIsTurnedOnOnlyOnFixedFunctionDevices)
{
    for (bool fixed : {false, true})
    {
        Testing::Trace trace;
        Testing::TracingServices tracing(trace);
        tracing.render.fixedFunction = fixed;
        tracing.install();
        HeadlessOptions options;
        options.autoplay = true;
        options.gameSound = false;
        options.maxFrames = 2;
        bool slideShowAtStart = true;
        options.onFrame = [&](int64_t frame) {
            if (frame == 0)
                slideShowAtStart = gameServices().render->isSlideShowMode();
        };
        HeadlessResult result;
        int status = run(options, result);
        resetGameServices();
        ASSERT_EQ(status, 0);
        EXPECT_EQ(slideShowAtStart, fixed) << "fixed function " << fixed;
        const std::vector<std::string> calls = songCalls(trace);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "render.setSlideShowMode on"), fixed ? 1 : 0)
            << joined(calls);
    }
}

// --hide-scene: the song's settings flag hides the scene from the song's start.
TEST(SongMode, TheHideSceneOptionHidesTheSceneForTheSong)
{
    for (bool hide : {false, true})
    {
        HeadlessOptions options;
        options.autoplay = true;
        options.maxFrames = 2;
        options.hideScene = hide;
        bool hidden = !hide;
        options.onFrame = [&](int64_t frame) {
            if (frame == 0)
                hidden = gameServices().render->isSceneHidden();
        };
        HeadlessResult result;
        ASSERT_EQ(run(options, result), 0);
        EXPECT_EQ(hidden, hide);
    }
}

TEST(SongMode, SetUpPlayAndCompletionCallTheLaterSubsystemsInOrder)
{
    Testing::Trace trace;
    Testing::TracingServices tracing(trace);
    tracing.install();
    HeadlessOptions options;
    options.autoplay = true;
    options.gameSound = false; // the traced sound service answers
    std::string level, title;
    int32_t experience = -1, score = -1;
    options.onFrame = [&](int64_t frame) {
        if (frame == 0)
        {
            const Data::SongDefinition* song = songMode()->getSong();
            level = song->_levelFileNoExtension.c_str();
            title = std::string(song->_songString.c_str()) + " / " + song->_artistString.c_str();
        }
        if (frame == -1)
            experience = SongResult::get().experienceEarned, score = SongResult::get().score;
    };
    HeadlessResult result;
    int status = run(options, result);
    resetGameServices();
    ASSERT_EQ(status, 0);
    ASSERT_GT(level.size(), 2u);
    const std::vector<std::string> expected = {
        "sound.switchSoundSet 1",
        "hud.createHudManager",
        "hud.requestWidgets 0 0 1 2 3 4 5 7",
        "cameras.getSceneModelSlots",
        "venue.createLightingManager 0",
        "venue.createVenueWorld 0",
        "venue.setPlayerCreationInfo set",
        "venue.entityFiles 0",
        "lightShow.loadSongLooks " + level.substr(2),
        "cameras.createCameraDirector " + level,
        "lightShow.createLightShow " + level,
        "hud.createSustainSparks",
        "hud.createTouchTracer",
        "render.setFullScreen off",
        "render.setProgressiveDrawing on",
        "sound.playVenueSound intro",
        "sound.stopChannel 0",
        "sound.setChannelVolume 0 1.0",
        "ranks.clearNewRanks",
        "challenges.startTracker " + level,
        "sound.playVenueSound crowd",
        "progress.noteFirstSongPlay",
    };
    std::vector<std::string> calls = songCalls(trace);
    // Completion: the last song, the experience, the save and the uploads, then song over.
    const std::vector<std::string> completion = {
        "ranks.addExperience 0 " + std::to_string(experience),
        "saves.requestSongCompletedSave",
        "online.requestUpload 1",
        "online.requestUpload 3",
        "sound.stopChannel 0", // the song's stream, not the venue's sounds
        "sound.playVenueSound ending",
        "hud.setHudDisplay off",
        "render.setFullScreen on",
    };
    ASSERT_GE(calls.size(), expected.size() + completion.size()) << joined(calls);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected)
        << joined(calls);
    EXPECT_EQ(std::vector<std::string>(calls.end() - long(completion.size()), calls.end()), completion) << joined(calls);
    // The statistics note the last song and queue the new high score before the experience.
    auto at = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(*at("progress.recordLastSong"), "progress.recordLastSong " + std::to_string(score) + " " + title);
    EXPECT_LT(at("progress.recordLastSong"), at("online.queueHighScoreUpload 0 0"));
    EXPECT_LT(at("online.queueHighScoreUpload 0 0"), at("ranks.addExperience"));
    // The base teardown: the player-creation info, the lighting manager, the slots.
    auto from = std::find(trace.begin(), trace.end(), "venue.setPlayerCreationInfo none");
    const std::vector<std::string> teardown = {"venue.setPlayerCreationInfo none", "venue.releaseLightingManager",
                                               "cameras.clearSceneModelSlots"};
    ASSERT_GE(trace.end() - from, long(teardown.size())) << joined(trace);
    EXPECT_EQ(std::vector<std::string>(from, from + long(teardown.size())), teardown) << joined(trace);
}

// The debug score is three times the base score of the mode's difficulty, in the first
// list of base scores, rounded down to a multiple of 5.
TEST(SongMode, TheDebugScoreIsThreeTimesTheDifficultysBaseScore)
{
    for (int32_t difficulty : {0, 2, 3})
    {
        HeadlessOptions options;
        options.autoplay = true;
        options.difficulty = difficulty;
        int32_t score = -1, expected = -2;
        options.onFrame = [&](int64_t frame) {
            SongMode* mode = songMode();
            if (frame != 0 || !mode)
                return;
            mode->setDebugScore();
            score = mode->getPlayerState()->score.shownScore;
            expected = mode->getSong()->getBaseScore(0, difficulty) * 3 / 5 * 5;
        };
        HeadlessResult result;
        ASSERT_EQ(run(options, result), 0);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(score, expected) << "difficulty " << difficulty;
    }
}

// The 2D set-up makes the HUD's manager before the gameplay objects: the HUD is the mode's
// first member, updated and drawn before the meters and the score keeper.
TEST(SongMode, TheHudManagerIsTheModesFirstMemberAheadOfTheGameplayObjects)
{
    struct MadeHud : NullHudService
    {
        Object manager;
        bool released = false;
        Object* createHudManager() override { return &manager; }
        void releaseHudManager(Object* m) override { released = m == &manager; }
    } hud;
    gameServices().hud = &hud;
    HeadlessOptions options;
    options.autoplay = true;
    options.gameSound = false;
    const Object* first = nullptr;
    const Object* second = nullptr;
    const Object* gameplay = nullptr;
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame != 0 || !mode || !mode->first())
            return;
        first = mode->first()->object;
        const ObjectManagerBase::Node* next = mode->nextOf(mode->first());
        second = next ? next->object : nullptr;
        gameplay = mode->getGameplayObjects();
    };
    HeadlessResult result;
    const int status = run(options, result);
    resetGameServices();
    ASSERT_EQ(status, 0);
    EXPECT_EQ(first, &hud.manager);
    EXPECT_EQ(second, gameplay);
    EXPECT_TRUE(hud.released);
}

// Every sample song opens with a note at -500 ms that nobody plays: the resolver steps past
// it when it is made, and the HUD counted it, so a full combo's accuracy text read 94%
// while the result said 100.
TEST(SongMode, TheHudsAccuracyOfAFullComboIsTheResults)
{
    for (int32_t song = 0; song < 3; ++song)
    {
        SCOPED_TRACE("song " + std::to_string(song));
        ScopedGameHudService hud;
        HeadlessOptions options;
        options.autoplay = true;
        options.gameSound = false;
        options.launch = {"songIndex=" + std::to_string(song)};
        std::string shown;
        int32_t accuracy = -1;
        options.onFrame = [&](int64_t frame) {
            if (frame != -1 || !hud.service().current())
                return;
            if (const auto* meter = dynamic_cast<const SongProgressMeter*>(hud.service().current()->widget(1)))
                shown = meter->accuracyText();
            accuracy = SongResult::get().accuracy;
        };
        HeadlessResult result;
        ASSERT_EQ(run(options, result), 0);
        EXPECT_TRUE(result.completed);
        EXPECT_EQ(result.notesMissed, 0);
        EXPECT_EQ(accuracy, 100);
        EXPECT_EQ(shown, "100%");
    }
}

// Recreating the gameplay objects builds types 1 to 4 afresh (the rock meter stays) and
// has the HUD release and ask again for widgets 1, 3, 4 and 5.
TEST(SongMode, RecreatedGameplayObjectsAndWidgetsAreBuiltAfresh)
{
    struct Manager : Object
    {
        std::vector<std::string> asked;
        void receive(const ObjectMessage& m) override
        {
            std::string call = std::to_string(m.mType) + "," + std::to_string(m.mValue);
            for (const int32_t* t = m.data<int32_t>(); t && *t != HudService::kWidgetListEnd; ++t)
                call += " " + std::to_string(*t);
            asked.push_back(call);
        }
    };
    struct MadeHud : NullHudService
    {
        Manager manager;
        Object* createHudManager() override { return &manager; }
        void releaseHudManager(Object*) override {}
    } hud;
    gameServices().hud = &hud;
    HeadlessOptions options;
    options.autoplay = true;
    options.gameSound = false;
    std::array<const Object*, 5> before{}, after{};
    std::array<int32_t, 5> counts{};
    options.onFrame = [&](int64_t frame) {
        SongMode* mode = songMode();
        if (frame != 100 || !mode)
            return;
        GameplayObjectManager& objects = *mode->getGameplayObjects();
        for (int32_t t = 0; t < 5; ++t)
            before[size_t(t)] = objects.get(t);
        hud.manager.asked.clear();
        mode->recreateGameplayObjects();
        for (int32_t t = 0; t < 5; ++t)
            after[size_t(t)] = objects.get(t), counts[size_t(t)] = objects.getRequestCount(t);
    };
    HeadlessResult result;
    const int status = run(options, result);
    const std::vector<std::string> asked = hud.manager.asked;
    resetGameServices();
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(after[0], before[0]);
    for (size_t t = 0; t < 5; ++t)
    {
        EXPECT_NE(after[t], nullptr) << t;
        EXPECT_EQ(counts[t], 1) << t;
        if (t > 0)
        {
            EXPECT_NE(after[t], before[t]) << t;
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"2,1 1 3 4 5", "2,0 1 3 4 5"}));
}

TEST(SongMode, CompletionKeepsTheBestOfEachRecord)
{
    // The scores of a full combo and of the imperfect golden script, learned from first runs.
    TouchScript imperfect;
    std::string error;
    std::ifstream file(std::string(VQ_PLAY_GOLDEN) + "/imperfect.script");
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_TRUE(imperfect.parse(text.str(), error)) << error;
    HeadlessOptions learn;
    learn.autoplay = true;
    HeadlessResult perfectRun, imperfectRun;
    ASSERT_EQ(run(learn, perfectRun), 0);
    learn.autoplay = false;
    learn.script = &imperfect;
    ASSERT_EQ(run(learn, imperfectRun), 0);
    ASSERT_GT(perfectRun.score, 0);
    ASSERT_GT(imperfectRun.score, 0);
    struct Row
    {
        const char* what;
        bool perfect;        // auto-play: accuracy 100, else the imperfect script
        float stars;         // the score state's stars at completion
        int32_t scoreBefore; // stored before, relative to the run's score
        int8_t rankBefore;
        int32_t scoreAfter; // relative to the run's score
        bool scoreRecord;
        int8_t rankAfter;
    };
    const Row rows[] = {
        {"a perfect 5-star song stores rank 6", true, 5.0f, -1000, 0, 0, true, 6},
        {"a perfect song under 5 stars stores its stars", true, 4.5f, -1000, 0, 0, true, 4},
        {"5 stars below 100% accuracy stay 5", false, 5.0f, -100, 0, 0, true, 5},
        {"an equal score is no record and stays", true, 3.0f, 0, 4, 0, false, 4},
        {"a higher stored score stays", true, 3.0f, 5, 2, 5, false, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        HeadlessOptions options;
        options.autoplay = row.perfect;
        options.script = row.perfect ? nullptr : &imperfect;
        const int32_t base = row.perfect ? perfectRun.score : imperfectRun.score;
        int32_t score = -1, accuracy = -1;
        int8_t rank = -1;
        bool record = !row.scoreRecord;
        options.onFrame = [&](int64_t frame) {
            SongMode* mode = songMode();
            ASSERT_NE(mode, nullptr);
            Data::PersistentData* data = mode->getSong()->getPersistentData(0, 3);
            if (frame == 0)
            {
                data->_score = base + row.scoreBefore;
                data->_starRank = row.rankBefore;
            }
            if (frame >= 0 && !mode->completed)
                mode->getPlayerState()->score.stars = row.stars;
            if (frame == -1)
            {
                score = data->_score;
                rank = data->_starRank;
                record = SongResult::get().scoreRecord;
                accuracy = SongResult::get().accuracy;
            }
        };
        HeadlessResult result;
        ASSERT_EQ(run(options, result), 0);
        EXPECT_EQ(accuracy == 100, row.perfect);
        EXPECT_EQ(result.score, base);
        EXPECT_EQ(score, base + row.scoreAfter);
        EXPECT_EQ(record, row.scoreRecord);
        EXPECT_EQ(rank, row.rankAfter);
    }
}

TEST(WorldStartUp, InstallsTheHighwayProjectionAndStepsTheEngineInputOnceAFrame)
{
    HighwayProjection::install(HighwayProjection{});
    ASSERT_EQ(HighwayProjection::installed().difficulty, -1);
    EngineInput input;
    GameServices saved = gameServices();
    gameServices().input = &input;
    gameServices().touchInput = &input;
    Vyx::Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
    {
        GameThreadState thread;
        const char* argv[] = {"tunelark"};
        VQMain game(1, argv, nullptr, thread);
        // Installed before any song, so the lead time is never 0.
        EXPECT_GE(HighwayProjection::installed().difficulty, 0);
        EXPECT_GT(highwayLeadTimeMs(HighwayProjection::installed()), 1);
        // Headless the input context opens without a window.
        ASSERT_NE(EngineInput::getCurrentContext(), nullptr);
        ASSERT_TRUE(input.exists());
        thread.startMode(GameThreadState::kLoadFrontEnd);
        game.runPass();
        game.runPass();
        // The tick reads the touch device after stepping the touch input: the press shows
        // the frame after, and for that one frame only (a second step would lose it).
        EngineInput::writeTouch(1, true, 100.0f, 200.0f);
        std::vector<int> pressed;
        for (int frame = 0; frame < 3; ++frame)
        {
            game.runPass();
            pressed.push_back(TouchInput::getInstance()->getTouch(1).pressed);
        }
        EXPECT_EQ(pressed, (std::vector<int>{0, 1, 0}));
        EXPECT_TRUE(TouchInput::getInstance()->getTouch(1).down);
        EXPECT_EQ(TouchInput::getInstance()->getTouch(1).x, 100);
    }
    EXPECT_EQ(EngineInput::getCurrentContext(), nullptr);
    EXPECT_EQ(TouchInput::getInstance(), nullptr);
    Vyx::Core::kqSetFileAppFolder(nullptr);
    gameServices() = saved;
}
