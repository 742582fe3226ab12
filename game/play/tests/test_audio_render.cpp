// Rendered through the WAV sink: the layer's start delay (what a play call waits for its first
// audible frame), and a song run on its clock whose track starts at song time 0 and whose
// missed-note sounds sound at the frames of their notes.
#include <cmath>
#include <map>

#include "game/play/LoopingSoundPlayer.h"
#include "game/play/NoteEvents.h"
#include "game/play/tests/support_audio.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

constexpr int64_t kBlock = 512; // frames per block of the context
constexpr double kRate = 48000.0;

struct RenderTest : AudioTest
{
    RenderTest()
    {
        sink = vxa::OutputType::kWavWriterManual;
        wavFile = "render.wav";
    }
    void start()
    {
        startAudio({{"Blip", {"Audio/Sfx/ui_select.wav"}, "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"},
                    {"Miss", {"Audio/Sfx/miss_note.wav"}, "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"}},
                   "\t\t<var name=\"_missNote\" ref=\"this.Miss\"/>\n");
        manager->loadSoundSet(GameSoundManager::kSetGame);
    }
    // Closes the file (the sink writes it out as the context ends) and reads it back.
    std::vector<float> finish()
    {
        manager->shutdown();
        return readWavFloats(wavFile);
    }
};

TEST_F(RenderTest, ThePlayCallsOfTheLayerSoundInTheNextBlock)
{
    start();
    pump(3);
    const int64_t effectAt = int64_t(framesMixed());
    manager->playSound(manager->findSound("Blip"));
    pump(20);
    ASSERT_EQ(manager->openStream(0, "Audio/Sfx/crowd_loop.wav", false, nullptr), 0);
    pump(3);
    const int64_t streamAt = int64_t(framesMixed());
    manager->playStream(0);
    pump(4);
    std::vector<float> samples = finish();
    const int64_t effectDelay = firstLoudFrame(samples, size_t(effectAt)) - effectAt;
    const int64_t streamDelay = firstLoudFrame(samples, size_t(streamAt)) - streamAt;
    RecordProperty("effectDelayFrames", int(effectDelay));
    RecordProperty("streamDelayFrames", int(streamDelay));
    // The first frames of a wave start at zero crossings: a few frames, far below a millisecond.
    EXPECT_GE(effectDelay, 0);
    EXPECT_LT(effectDelay, 48);
    EXPECT_GE(streamDelay, 0);
    EXPECT_LT(streamDelay, 48);
    EXPECT_EQ(GameSoundManager::kStartDelayMs, 0);
    EXPECT_EQ(firstLoudFrame(samples), effectDelay + effectAt);
}

// One song run on a simulated game timer 0, a block per frame: the song mode's start of the
// song audio, the spawner's song time and the note events of three misses.
struct SongRun
{
    int64_t trackStartFrame = -1;     // frames mixed when the stream was started
    std::vector<int64_t> noteFrames; // frames mixed when each note's event went out
};

SongRun runSong(AudioTest& test, GameSoundManager& manager, int32_t introMs, const std::vector<std::pair<int32_t, int32_t>>& notes,
                int32_t endMs)
{
    SongRun run;
    CrowdAndTrackEffect effect(0, &manager);
    EXPECT_EQ(manager.openStream(0, "Audio/Tracks/fretrunner.ogg", false, nullptr), 0);
    double timerMs = 0;
    size_t next = 0;
    bool started = false;
    for (int frame = 0; frame < 100000; ++frame)
    {
        const int32_t songMs = int32_t(timerMs) - introMs;
        if (!started && songMs >= 0)
        {
            timerMs -= manager.songStartShiftMs(songMs);
            if (manager.waitForStreamReady())
                manager.playStream(0);
            run.trackStartFrame = int64_t(test.framesMixed());
            started = true;
        }
        const int32_t now = int32_t(timerMs) - introMs;
        manager.setGameSongTime(now);
        while (started && next < notes.size() && now >= notes[next].first)
        {
            ObjectMessenger::getInstance().broadcast(ObjectMessage(MessageType::kNoteEvent, notes[next].second));
            run.noteFrames.push_back(int64_t(test.framesMixed()));
            ++next;
        }
        effect.update();
        manager.update();
        manager.syncStream();
        if (started && now >= endMs)
            break;
        test.pump(1);
        timerMs += double(kBlock) * 1000.0 / kRate;
    }
    return run;
}

TEST_F(RenderTest, ASongRunStartsItsTrackAtSongTimeZeroAndSoundsItsMissesOnTheirNotes)
{
    start();
    tuning()._maxAudioDriftMs = 50;
    // The music alone: nothing sounds before the track starts, and it starts in its block.
    SongRun music = runSong(*this, *manager, 400, {}, 600);
    std::vector<float> samples = finish();
    const int64_t firstLoud = firstLoudFrame(samples);
    ASSERT_GE(music.trackStartFrame, int64_t(0.4 * kRate) - kBlock);
    EXPECT_GE(firstLoud, music.trackStartFrame - GameSoundManager::kStartDelayMs * 48);
    EXPECT_LT(firstLoud, music.trackStartFrame + kBlock);

    // The effects alone (the music factor 0): two missed-note sounds on their notes; the
    // plain miss only muffles the track.
    wavFile = (folder / "effects.wav").string();
    Vyx::Audio::kqSetLayerSink(vxa::OutputType::kWavWriterManual, wavFile.c_str());
    ASSERT_TRUE(manager->initialize("Audio/test_sounds.kqx"));
    manager->setCategoryVolumes(GameSoundManager::kMaskStream, 0.0f);
    SongRun effects = runSong(*this, *manager, 400, {{300, NOTE_StreakBreak}, {1000, NOTE_SustainBroken}, {2000, NOTE_Missed}}, 2600);
    samples = finish();
    ASSERT_EQ(effects.noteFrames.size(), 3u);
    EXPECT_GE(firstLoudFrame(samples), effects.noteFrames[0]);
    for (size_t i = 0; i < 2; ++i)
    {
        const int64_t onset = firstLoudFrame(samples, size_t(effects.noteFrames[i]));
        EXPECT_GE(onset, effects.noteFrames[i]) << i;
        EXPECT_LT(onset, effects.noteFrames[i] + kBlock) << i;
    }
    // The second sound lasts 0.35 s; after it nothing sounds, the plain miss included.
    const int64_t quietFrom = effects.noteFrames[1] + int64_t(0.4 * kRate);
    ASSERT_LT(quietFrom, effects.noteFrames[2]);
    EXPECT_EQ(firstLoudFrame(samples, size_t(quietFrom)), -1);
}

} // namespace

namespace {

// A venue naming sounds of the test's table.
struct NamingVenue : NullVenueService
{
    std::map<Sound, std::string> names;
    std::string soundName(Sound sound) const override
    {
        auto it = names.find(sound);
        return it == names.end() ? std::string() : it->second;
    }
};

} // namespace

TEST_F(RenderTest, TheVenueSoundsAreTheTableEntriesTheVenueNames)
{
    const char* inGame = "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n";
    startAudio({{"Intro", {"Audio/Sfx/ui_select.wav"}, inGame},
                {"Crowd", {"Audio/Sfx/crowd_loop.wav"}, inGame},
                {"End", {"Audio/Sfx/song_complete.wav"}, inGame},
                {"EndOther", {"Audio/Sfx/crowd_cheer.wav"}, inGame},
                {"Pyro", {"Audio/Sfx/ui_back.wav"}, inGame}});
    manager->loadSoundSet(GameSoundManager::kSetGame);
    NamingVenue venue;
    gameServices().venue = &venue;
    using Played = SoundManager::VenueSound;
    using Named = VenueService::Sound;
    // A venue that names nothing (the null one) plays nothing.
    for (Played s : {Played::Intro, Played::Crowd, Played::Ending, Played::Pyro})
        manager->playVenueSound(s);
    pump(6);
    const int64_t silentUntil = int64_t(framesMixed());
    struct Case
    {
        Played played;
        std::map<Named, std::string> names;
        const char* heard; // null: nothing
    } cases[] = {
        {Played::Intro, {{Named::Intro, "Intro"}}, "Intro"},
        {Played::Crowd, {{Named::Crowd, "Crowd"}}, "Crowd"},
        {Played::Ending, {{Named::Ending, "End"}, {Named::EndingAlternative, "EndOther"}}, "End"},
        // An ending sound that does not start: its alternative.
        {Played::Ending, {{Named::Ending, "NoSuchSound"}, {Named::EndingAlternative, "EndOther"}}, "EndOther"},
        {Played::Ending, {{Named::EndingAlternative, "EndOther"}}, "EndOther"},
        {Played::Pyro, {{Named::Pyro, "Pyro"}}, "Pyro"},
        {Played::Intro, {{Named::Crowd, "Crowd"}}, nullptr},
    };
    std::vector<std::pair<int64_t, bool>> calls;
    for (const Case& c : cases)
    {
        venue.names = c.names;
        pump(2);
        calls.push_back({int64_t(framesMixed()), c.heard != nullptr});
        manager->playVenueSound(c.played);
        int32_t playing = 0;
        for (const char* name : {"Intro", "Crowd", "End", "EndOther", "Pyro"})
            playing += manager->countPlaying(manager->findSound(name));
        EXPECT_EQ(playing, c.heard ? 1 : 0) << (c.heard ? c.heard : "nothing");
        if (c.heard)
        {
            EXPECT_EQ(manager->countPlaying(manager->findSound(c.heard)), 1) << c.heard;
        }
        pump(4);
        manager->stopAll();
        pump(2);
    }
    resetGameServices();
    std::vector<float> samples = finish();
    EXPECT_EQ(firstLoudFrame(samples), firstLoudFrame(samples, size_t(silentUntil)));
    for (auto [at, heard] : calls)
    {
        const int64_t loud = firstLoudFrame(samples, size_t(at));
        if (heard)
        {
            EXPECT_LT(loud - at, kBlock) << at;
        }
        else
        {
            EXPECT_TRUE(loud == -1 || loud - at >= 2 * kBlock) << at;
        }
    }
}
