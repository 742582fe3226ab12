// Looping fades, the crowd and the instrument-track filters, the whammy loop behind the
// held-note tracker, and the menu music controller's fades, filters and mode changes.
#include "engine/audio/context/kqSound.h"
#include "game/data/SongData.h"
#include "game/play/LoopingSoundPlayer.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongAudioController.h"
#include "game/core/ModeManager.h"
#include "game/play/SustainTracker.h"
#include "game/play/tests/support_audio.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;
using Vyx::Audio::kqAudioContext;

namespace {

const char* kLoop = "\t\t<var name=\"_looping\" value=\"true\"/>\n\t\t<var name=\"_loadInGame\" value=\"true\"/>\n";
const char* kOnce = "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n";
const char* kTrack = "Audio/Tracks/fretrunner.ogg";

// Starts the sound manager with four sounds, three of them also bound to the sound set's members
// for the missed note, the crowd and the whammy. A test calls start() itself, before it makes a
// player or an effect.
struct LoopTest : AudioTest
{
    void start()
    {
        // Loop and Whammy share one wave file but are separate sounds, so countPlaying can tell
        // the crowd's loop from the whammy's.
        startAudio({{"Loop", {"Audio/Sfx/crowd_loop.wav"}, kLoop},
                    {"Other", {"Audio/Sfx/crowd_cheer.wav"}, kLoop},
                    {"Miss", {"Audio/Sfx/miss_note.wav"}, kOnce},
                    {"Whammy", {"Audio/Sfx/crowd_loop.wav"}, kLoop}},
                   "\t\t<var name=\"_missNote\" ref=\"this.Miss\"/>\n\t\t<var name=\"_UICrowdLoop\" ref=\"this.Loop\"/>\n"
                   "\t\t<var name=\"_whammyLoop\" ref=\"this.Whammy\"/>\n");
        manager->loadSoundSet(GameSoundManager::kSetGame);
        loop = manager->findSound("Loop");
        ASSERT_NE(loop, nullptr);
    }
    void broadcast(int32_t type, int32_t value, intptr_t number = 0)
    {
        ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(type, value, number));
    }
    // Tests that shut the manager down look the sound up by name again afterwards instead of using
    // this pointer.
    Data::Sound* loop = nullptr;
};

struct FadeCase
{
    const char* name;
    int32_t firstMs;
    float firstTarget;
    int32_t afterMs;    // the time before the second fade (-1: none)
    int32_t secondMs;
    float secondTarget;
    // Compared only if a fade is still in force after the last fadeTo; it is also the time the
    // test then lets pass.
    int32_t expectDuration; // of the fade in force at the end
    LoopingSoundPlayer::State endState; // after running out the fade
};

TEST_F(LoopTest, FadesFollowTheirArithmetic)
{
    start();
    // The second duration is scaled by the share of the first fade that had run: 400 of 1000 ms
    // turns 1000 ms into 400, 500 of 1000 turns 600 into 300, and 0 of 1000 gives 0. Turning back
    // early therefore takes less than the full time.
    const FadeCase cases[] = {
        {"OutAfterPartOfAnIn", 1000, 1.0f, 400, 1000, 0.0f, 400, LoopingSoundPlayer::kIdle},
        {"OutAtTheStartOfAnIn", 1000, 1.0f, 0, 1000, 0.0f, 0, LoopingSoundPlayer::kIdle},
        {"HalfWayToAHalf", 1000, 1.0f, 500, 600, 0.5f, 300, LoopingSoundPlayer::kPlaying},
        {"ToTheVolumeItHas", 0, 0.0f, -1, 0, 0.0f, 0, LoopingSoundPlayer::kIdle},
        // A fade of no time, then another: the old duration of 0 is no divisor.
        {"AfterAFadeOfNoTime", 0, 1.0f, 0, 800, 0.0f, 0, LoopingSoundPlayer::kIdle},
    };
    for (const FadeCase& c : cases)
    {
        LoopingSoundPlayer player(loop, manager.get());
        player.fadeTo(c.firstMs, c.firstTarget);
        if (c.afterMs >= 0)
        {
            if (c.afterMs > 0)
                player.advance(c.afterMs);
            player.fadeTo(c.secondMs, c.secondTarget);
        }
        if (player.getState() == LoopingSoundPlayer::kFading)
        {
            EXPECT_EQ(player.getFadeDuration(), c.expectDuration) << c.name;
        }
        // Exactly the expected time passes, so a fade that ran longer would still be in kFading
        // and fail the state check. For an expected 0, advance(0) alone has to finish the fade.
        player.advance(std::max(c.expectDuration, 0));
        EXPECT_EQ(player.getState(), c.endState) << c.name;
        // HalfWayToAHalf ends while playing, so its loop is stopped before the next case starts a
        // player on the same sound.
        player.stop();
    }
}

TEST_F(LoopTest, AFadeToTheVolumeItHasEndsAtOnce)
{
    start();
    LoopingSoundPlayer player(loop, manager.get());
    player.fadeIn(100);
    player.advance(100);
    ASSERT_EQ(player.getState(), LoopingSoundPlayer::kPlaying);
    // Five seconds are asked for, but the volume is already 1.0. Since advance(0) lets no time
    // pass, kPlaying shows that the fade was finished without running its duration.
    player.fadeTo(5000, 1.0f);
    player.advance(0);
    EXPECT_EQ(player.getState(), LoopingSoundPlayer::kPlaying);
    EXPECT_FLOAT_EQ(player.getVolume(), 1.0f);
}

TEST_F(LoopTest, APlayerLeavesASlotThatNowPlaysAnotherSound)
{
    start();
    LoopingSoundPlayer player(loop, manager.get());
    player.start();
    ASSERT_EQ(player.getSlots(), std::vector<int32_t>{0});
    // The manager frees the slot and gives it to another sound.
    manager->stopSlot(0);
    // The new sound has to land in slot 0, the number the player was given at its start; otherwise
    // the checks below would not touch the shared slot.
    ASSERT_EQ(manager->playSound(manager->findSound("Other")), std::vector<int32_t>{0});
    // Neither call may reach the new owner of the slot: its channel stays at volume 1.0 instead of
    // 0.25, and stop() leaves the slot busy.
    player.setVolume(0.25f);
    player.stop();
    EXPECT_TRUE(manager->isSlotBusy(0));
    EXPECT_FLOAT_EQ(kqAudioContext::getChannelVolume(manager->getSlotChannel(0)), 1.0f);
}

TEST_F(LoopTest, SuspendForgetsTheSoundAndResumeRestartsTheLoop)
{
    start();
    LoopingSoundPlayer player(loop, manager.get());
    player.fadeIn(200);
    // The suspend message goes out before the shutdown, so the player can let go of its slot and
    // sound while the manager still has them.
    broadcast(0, 9);
    manager->shutdown();
    EXPECT_EQ(player.getState(), LoopingSoundPlayer::kSuspended);
    EXPECT_EQ(player.getSound(), nullptr);
    ASSERT_TRUE(manager->initialize("Audio/test_sounds.kqx"));
    broadcast(0, 8);
    // The player dropped its sound on suspend, so it needs one from the newly loaded set before it
    // can play. After 50 of the 200 ms it is fading again, with one copy of the loop running.
    player.setSound(manager->findSound("Loop"));
    player.advance(50);
    EXPECT_EQ(player.getState(), LoopingSoundPlayer::kFading);
    EXPECT_EQ(manager->countPlaying(manager->findSound("Loop")), 1);
}

struct NoteCase
{
    int32_t subtype;
    bool muffled;
    int32_t missSounds; // the missed-note sounds playing afterwards
};

TEST_F(LoopTest, MissesMuffleTheTrackOnceAndAHitClearsIt)
{
    start();
    // The stream is opened first because the effect attaches its filters to it in update().
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    CrowdAndTrackEffect effect(1, manager.get());
    effect.update();
    ASSERT_TRUE(effect.areFiltersAttached());
    ASSERT_NE(effect.getHighPass(), nullptr);
    // Attached filters start out bypassed: the track passes through unchanged until a miss
    // switches them in.
    EXPECT_TRUE(kqAudioContext::getDSPBypass(effect.getLowPass()));
    Data::Sound* miss = manager->findSound("Miss");
    for (bool option : {true, false})
    {
        setMissedNoteSoundOn(option);
        // The cases run in order on one effect, so missSounds is a running total. With the option
        // on, a broken streak makes it 1 and a broken sustain 2; a plain miss and a cut sustain
        // muffle the track without adding a sound. With the option off the muffling is the same
        // and the total stays 0. The closing input reset leaves the track clear for the second
        // round.
        const NoteCase cases[] = {
            {NOTE_Missed, true, 0},
            {NOTE_StreakBreak, true, option ? 1 : 0},
            {NOTE_SustainBroken, true, option ? 2 : 0},
            {NOTE_Hit, false, option ? 2 : 0},
            {NOTE_SustainCut, true, option ? 2 : 0},
            {NOTE_InputReset, false, option ? 2 : 0},
        };
        for (const NoteCase& c : cases)
        {
            broadcast(MessageType::kNoteEvent, c.subtype);
            EXPECT_EQ(effect.isMuffled(), c.muffled) << c.subtype;
            EXPECT_EQ(kqAudioContext::getDSPBypass(effect.getLowPass()), !c.muffled) << c.subtype;
            EXPECT_EQ(kqAudioContext::getDSPBypass(effect.getHighPass()), !c.muffled) << c.subtype;
            EXPECT_EQ(manager->countPlaying(miss), c.missSounds) << c.subtype << " option " << option;
        }
        // Ends the sounds counted so far, so the round with the option off starts from 0.
        manager->stopSound(miss);
    }
    setMissedNoteSoundOn(true);
}

TEST_F(LoopTest, TheCrowdFollowsItsMessages)
{
    start();
    CrowdAndTrackEffect effect(0, manager.get());
    effect.update(); // the crowd gets its sound
    tuning()._crowdSfxFadeInMs = 100;
    tuning()._crowdSfxFadeOutMs = 100;
    // The number is a percentage: 50 fades the crowd to 0.5. Subtype 2 then takes it to full
    // volume and subtype 3 fades it out until the player is idle. Each advance(100) covers exactly
    // one fade.
    broadcast(23, 1, 50);
    effect.getCrowd().advance(100);
    EXPECT_FLOAT_EQ(effect.getCrowd().getVolume(), 0.5f);
    broadcast(23, 2);
    effect.getCrowd().advance(100);
    EXPECT_FLOAT_EQ(effect.getCrowd().getVolume(), 1.0f);
    broadcast(23, 3);
    effect.getCrowd().advance(100);
    EXPECT_EQ(effect.getCrowd().getState(), LoopingSoundPlayer::kIdle);
    EXPECT_EQ(manager->countPlaying(loop), 0);
}

TEST_F(LoopTest, SuspendReleasesTheTrackFiltersAndTheyComeBack)
{
    start();
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    CrowdAndTrackEffect effect(0, manager.get());
    effect.update();
    ASSERT_TRUE(effect.areFiltersAttached());
    broadcast(0, 9);
    manager->shutdown();
    EXPECT_FALSE(effect.areFiltersAttached());
    EXPECT_EQ(effect.getLowPass(), nullptr);
    ASSERT_TRUE(manager->initialize("Audio/test_sounds.kqx"));
    broadcast(0, 8);
    effect.update();
    EXPECT_FALSE(effect.areFiltersAttached()); // no stream yet
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    // Filters are attached by update() and not by the resume message, so they return with the
    // first update after a stream is open.
    effect.update();
    EXPECT_TRUE(effect.areFiltersAttached());
}

TEST_F(LoopTest, WhammyStartsAtSixteenPointsAndNotFifteen)
{
    start();
    // The comparison with the threshold is strict: a move equal to kMoveThreshold does not start
    // the whammy.
    for (int32_t move : {15, 16})
    {
        WhammyLoop whammy(manager.get());
        SustainTracker tracker;
        tracker.setArea({0, 0, 320, 480});
        tracker.setFades(100, 100);
        tracker.setSound(&whammy);
        TouchState touches[TouchInput::kTouchCount] = {};
        touches[0].down = 1;
        touches[0].x = 100;
        touches[0].y = 400;
        tracker.step(0, touches); // the loop gets its sound
        tracker.toHolding();
        // The finger rests for one step after the hold begins, so the 15 or 16 points added next
        // are its whole move.
        tracker.step(10, touches);
        touches[0].x += move;
        tracker.step(20, touches);
        const bool whammying = move > SustainTracker::kMoveThreshold;
        EXPECT_EQ(tracker.getState() == SustainTracker::kWhammying, whammying) << move;
        EXPECT_EQ(whammy.getPlayer().getState(), whammying ? LoopingSoundPlayer::kFading : LoopingSoundPlayer::kIdle)
            << move;
        // The fade runs on from the tracker's steps, also once the note has ended.
        tracker.toReleased();
        // The steps from 30 to 290 cover 270 ms, more than the 100 ms fade in and the 100 ms fade
        // out together, so the loop must be idle at the end.
        for (int32_t t = 30; t < 300; t += 10)
            tracker.step(t, touches);
        EXPECT_EQ(whammy.getPlayer().getState(), LoopingSoundPlayer::kIdle) << move;
        EXPECT_EQ(manager->countPlaying(manager->findSound("Whammy")), 0) << move;
    }
}

// The menu music controller over the stream.
struct PreviewTest : LoopTest
{
    void makeSongs(int32_t count, bool withTrack = true)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            Data::SongDefinition* song = Data::SongDefinition::instantiateFromPool(nullptr);
            song->_trackNames[0] = withTrack ? kTrack : "";
            // The preview runs from 500 to 2500 ms and so ends inside the three-second song.
            song->_demoStartMS = 500;
            song->_demoLengthMS = 2000;
            song->_songLengthInSeconds = 3;
            songs.push_back(song);
        }
    }
    void TearDown() override
    {
        // The controller goes first: its source hands out pointers to these songs, and it works on
        // the manager that the base TearDown deals with.
        controller.reset();
        for (Data::SongDefinition* song : songs)
            song->release();
        LoopTest::TearDown();
    }
    void makeController()
    {
        // Both functions capture the fixture and read the vector when called, so a test that
        // empties songs later changes what the controller sees.
        GameSongAudioController::SongSource source{[this] { return int32_t(songs.size()); },
                                                   [this](int32_t i) { return songs[size_t(i)]; }};
        controller = std::make_unique<GameSongAudioController>(manager.get(), source);
    }
    void frames(int32_t n, int32_t ms = 10)
    {
        for (int32_t i = 0; i < n; ++i)
            controller->advance(ms);
    }
    std::vector<Data::SongDefinition*> songs;
    std::unique_ptr<GameSongAudioController> controller;
};

TEST_F(PreviewTest, AModeChangeInMidFadeFadesOutTheRestThenOpensThePreviewMuffled)
{
    start();
    // The delay counts from the mode change: it still runs when the preview opens.
    tuning()._dspFadeDelayMs = 200;
    tuning()._dspFadeMs = 200;
    makeSongs(2);
    makeController();
    ASSERT_NE(controller->getLowPass(), nullptr);
    controller->setMode(GameSongAudioController::kRandomPreview);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kOpening);
    frames(2); // opening, starting
    ASSERT_EQ(controller->getPlayState(), GameSongAudioController::kFadingIn);
    EXPECT_TRUE(manager->isStreamPlaying());
    frames(10);
    ASSERT_EQ(controller->getFadeStep(), 10);
    GameSongAudioController::setSong(songs[1]);
    controller->setMode(GameSongAudioController::kChosenPreview);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kFadingOut);
    // The fade has 30 steps, and the way out enters at the mirrored place: 10 steps in leaves 10
    // to go down, so it starts at 30 - 10 = 20. The volume goes on from where it was instead of
    // jumping to full.
    EXPECT_EQ(controller->getFadeStep(), 20);
    frames(11); // steps 20 to 30
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kFadingOut);
    EXPECT_FLOAT_EQ(manager->getStreamVolume(), 0.0f);
    frames(1);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kOpening);
    // Only 12 frames, 120 ms, have passed since the mode change, less than the 200 ms delay, so
    // the cutoff is still at its muffled value.
    EXPECT_FLOAT_EQ(controller->getLowPassCutoff(), tuning()._lowPassFrequencyMusicUI);
    // The muffling opens after the delay, over the fade time.
    frames(12, 10);
    // Now 240 ms have passed: 40 ms into the 200 ms filter fade, so the cutoff lies between its
    // two ends. Thirty frames more make 540 ms, past the 400 ms at which the fade is complete.
    EXPECT_GT(controller->getLowPassCutoff(), tuning()._lowPassFrequencyMusicUI);
    EXPECT_LT(controller->getLowPassCutoff(), GameSongAudioController::kOpenLowPass);
    frames(30, 10);
    EXPECT_FLOAT_EQ(controller->getLowPassCutoff(), GameSongAudioController::kOpenLowPass);
    EXPECT_FLOAT_EQ(controller->getHighPassCutoff(), 0.0f);
    EXPECT_FALSE(controller->isFilterFadeArmed());
}

TEST_F(PreviewTest, EdgeModesAndListsNeverLoopOrDivideByNothing)
{
    start();
    tuning()._dspFadeMs = 0;
    tuning()._dspFadeDelayMs = 0;
    makeSongs(1);
    makeController();
    // One song: drawn again and again.
    controller->setMode(GameSongAudioController::kRandomSong);
    // With a single song, a draw that insisted on a different one could not end, so index 0 has to
    // be accepted twice in a row.
    EXPECT_EQ(controller->getLastSongIndex(), 0);
    controller->setMode(GameSongAudioController::kRandomPreview);
    EXPECT_EQ(controller->getLastSongIndex(), 0);
    // 7 is silence.
    controller->setMode(7);
    // Forty frames are more than the 30 steps of a full fade, enough to reach idle from wherever
    // the preview was.
    frames(40);
    EXPECT_EQ(controller->getMode(), GameSongAudioController::kSilence);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kIdle);
    // A filter fade of no time opens at once.
    GameSongAudioController::setSong(songs[0]);
    controller->setMode(GameSongAudioController::kChosenPreview);
    frames(1);
    EXPECT_FLOAT_EQ(controller->getLowPassCutoff(), GameSongAudioController::kOpenLowPass);
    // An empty list plays nothing.
    songs[0]->release();
    songs.clear();
    // Passing through silence takes the controller out of the chosen preview first, so the song
    // mode is then entered with nothing to draw from.
    controller->setMode(GameSongAudioController::kSilence);
    controller->setMode(GameSongAudioController::kRandomSong);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kIdle);
    EXPECT_FALSE(manager->hasStream());
}

TEST_F(PreviewTest, APreviewWithoutATrackWaitsInTheOpeningState)
{
    start();
    makeSongs(1, false);
    makeController();
    GameSongAudioController::setSong(songs[0]);
    controller->setMode(GameSongAudioController::kChosenPreview);
    // With a track the opening state is over within two frames. Without one, twenty frames change
    // nothing: the controller neither opens a stream nor moves on to a fade.
    frames(20);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kOpening);
    EXPECT_FALSE(manager->hasStream());
}

TEST_F(PreviewTest, SuspendAndResumeRemakeTheFiltersAndTheModeGoesOn)
{
    start();
    makeSongs(2);
    makeController();
    GameSongAudioController::setSong(songs[0]);
    controller->setMode(GameSongAudioController::kChosenPreview);
    frames(5);
    // The audio suspension as the mode manager runs it.
    controller->stop();
    manager->stopAllSounds();
    manager->shutdown();
    EXPECT_EQ(controller->getMode(), GameSongAudioController::kNotStarted);
    EXPECT_EQ(controller->getPendingMode(), GameSongAudioController::kChosenPreview);
    EXPECT_EQ(controller->getLowPass(), nullptr);
    // Frames go on while the audio is down; the controller has to take them without filters or a
    // stream.
    frames(5);
    manager->initialiseWorldSound();
    manager->loadSoundSet(GameSoundManager::kSetGame);
    // The manager has to be up and its sounds loaded before this, since resume() makes the filters
    // anew and enters the pending mode again, which reopens the preview.
    controller->resume();
    EXPECT_NE(controller->getLowPass(), nullptr);
    EXPECT_EQ(controller->getMode(), GameSongAudioController::kChosenPreview);
    frames(3);
    EXPECT_EQ(controller->getPlayState(), GameSongAudioController::kFadingIn);
    EXPECT_TRUE(manager->isStreamPlaying());
}

} // namespace

namespace {

// {0, 9} and {0, 8} as the mode manager runs them, during a song run: the stream, the crowd
// and track filters, a looping player and the preview controller all go and come back.
TEST_F(PreviewTest, SuspendAndResumeDuringASongRunThroughTheModeManager)
{
    start();
    makeSongs(1);
    makeController();
    GameSongAudioController::setSong(songs[0]);
    controller->setMode(GameSongAudioController::kChosenPreview);
    frames(3);
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    manager->playStream(0);
    CrowdAndTrackEffect effect(0, manager.get());
    effect.update();
    effect.update();
    ASSERT_TRUE(effect.areFiltersAttached());
    // Crowd and muffling are both switched on before the first suspension, so there is a playing
    // loop and active filters to take down.
    broadcast(23, 2);
    broadcast(MessageType::kNoteEvent, NOTE_Missed);

    // The mode manager reaches the audio through the game services, so the fixture's manager and
    // controller are entered there before it is made.
    gameServices().sound = manager.get();
    gameServices().songAudio = controller.get();
    gameFlags().worldInitialised = true;
    ModeManager* modes = ModeManager::getInstance();
    // Repeating the cycle shows that a resumed state can be suspended again, not just the first
    // one.
    for (int round = 0; round < 3; ++round)
    {
        broadcast(0, 9);
        EXPECT_FALSE(manager->isStarted());
        EXPECT_FALSE(effect.areFiltersAttached());
        EXPECT_EQ(controller->getLowPass(), nullptr);
        // Effect and controller are run while suspended, as a game loop would, and must cope with
        // a manager that is not started.
        effect.update();
        frames(2);
        broadcast(0, 9); // suspended already: nothing
        broadcast(0, 8);
        ASSERT_TRUE(manager->isStarted());
        broadcast(0, 8); // started already: nothing
        // The resume does not bring the song's stream back, so the test opens it again; without it
        // the effect would have nothing to attach its filters to.
        ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
        manager->playStream(0);
        for (int i = 0; i < 3; ++i)
        {
            effect.update();
            manager->update();
            frames(1);
        }
        EXPECT_TRUE(effect.areFiltersAttached());
        EXPECT_NE(controller->getLowPass(), nullptr);
        // The message that raises the crowd was sent once, before the first round, so a fade in
        // force here comes from the resume restarting the loop.
        EXPECT_EQ(effect.getCrowd().getState(), LoopingSoundPlayer::kFading);
    }
    // The mode manager goes first, while the services it uses are still set. Resetting them
    // afterwards drops the pointers to the manager and controller before the fixture destroys
    // those.
    delete modes;
    gameFlags().worldInitialised = false;
    resetGameServices();
}

} // namespace
