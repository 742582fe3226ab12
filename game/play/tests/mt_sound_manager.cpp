// The sound manager's lock against the layer's own threads: with the real-time sink mixing
// and the stream thread filling a streamed track, the game thread starts, changes, stops
// and frees slots and reopens the stream while another thread reads the slots.
#include <atomic>
#include <chrono>
#include <thread>

#include "game/core/ContentPacks.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/play/LoopingSoundPlayer.h"
#include "game/play/NoteEvents.h"
#include "game/play/tests/support_audio.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

struct SoundManagerThreads : AudioTest
{
    SoundManagerThreads() { sink = vxa::OutputType::kNoSound; }
};

TEST_F(SoundManagerThreads, SlotAndStreamChangesRaceNeitherTheLayerNorAReader)
{
    startAudio({{"Blip", {"Audio/Sfx/ui_select.wav"}, "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"},
                {"Loop", {"Audio/Sfx/crowd_loop.wav"},
                 "\t\t<var name=\"_looping\" value=\"true\"/>\n\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"}});
    manager->loadSoundSet(GameSoundManager::kSetGame);
    Data::Sound* blip = manager->findSound("Blip");
    Data::Sound* loop = manager->findSound("Loop");
    ASSERT_TRUE(blip && loop);
    ASSERT_EQ(manager->openStream(0, "Audio/Tracks/fretrunner.ogg", true, nullptr), 0);
    manager->playStream(0);

    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    std::thread reader([&] {
        while (!done.load())
        {
            int32_t busy = 0;
            for (int32_t i = 0; i < GameSoundManager::kSlotCount; ++i)
                busy += manager->isSlotBusy(i) + manager->slotPlays(i, loop);
            reads += busy + manager->countPlaying(blip);
        }
    });
    for (int round = 0; round < 400; ++round)
    {
        std::vector<int32_t> slots = manager->playSound(round % 3 ? blip : loop);
        for (int32_t slot : slots)
        {
            manager->setSlotVolume(slot, 0.5f);
            manager->setSlotFrequency(slot, 22050.0f + float(round));
        }
        manager->setMasterVolume(round % 2 ? 1.0f : 0.8f);
        if (round % 5 == 0)
            manager->stopSound(loop);
        if (round % 50 == 0)
        {
            ASSERT_EQ(manager->openStream(0, "Audio/Tracks/fretrunner.ogg", true, nullptr), 0);
            manager->playStream(0);
        }
        if (round % 7 == 0)
        {
            manager->pauseAll();
            manager->resumeAll();
        }
        manager->update();
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    manager->stopAll();
    manager->update();
    EXPECT_EQ(manager->countPlaying(blip) + manager->countPlaying(loop), 0);
    EXPECT_GE(reads.load(), 0);
}

// The song's steps against the mixer and the stream thread: the drift jump moves the stream,
// the bass filters are attached, muffled and cleared, the stream is paused, resumed, stopped
// and reopened, and the preview's step volumes are set, while the layer mixes it.
TEST_F(SoundManagerThreads, TheDriftJumpAndTheTrackFiltersRaceNothingOfTheLayer)
{
    startAudio({});
    tuning()._maxAudioDriftMs = 50;
    ASSERT_EQ(manager->openStream(0, "Audio/Tracks/fretrunner.ogg", false, nullptr), 0);
    manager->playStream(0);
    CrowdAndTrackEffect effect(1, manager.get());
    int32_t jumps = 0;
    for (int round = 0; round < 300; ++round)
    {
        effect.update();
        effect.receive(ObjectMessage{MessageType::kNoteEvent, round % 2 ? 3 : 1});
        manager->update();
        // Every third round the audio lags by more than the allowed drift: the stream jumps
        // (the kit seeks on its own thread).
        manager->setGameSongTime(manager->getStreamSongTime() + (round % 3 ? 10 : 200));
        manager->syncStream();
        jumps += manager->getDrift() < -tuning()._maxAudioDriftMs;
        manager->setStreamVolume(0, float(round % 30) / 30.0f);
        if (round % 11 == 0)
        {
            manager->pauseAll();
            manager->resumeAll();
        }
        if (round % 60 == 59)
        {
            // The track goes: the effect lets its filters go with it and makes them again.
            effect.receive(ObjectMessage{0, 6});
            manager->stopStream(0);
            ASSERT_EQ(manager->openStream(0, "Audio/Tracks/fretrunner.ogg", false, nullptr), 0);
            manager->playStream(0);
        }
        std::this_thread::yield();
    }
    effect.update();
    EXPECT_TRUE(effect.areFiltersAttached());
    EXPECT_GT(jumps, 0);
    manager->stopAll();
}

} // namespace

namespace {

// A pack song's stream against the changes of the packs: while the stream thread reads the
// pack's archive, the game thread refreshes the packs, deletes the pack's file and puts it
// back, and stops and reopens the song, which lets the held pack go (it is mounted again
// under the reads' feet) and holds it anew.
TEST_F(SoundManagerThreads, APackSongsHoldRacesNeitherTheStreamThreadNorTheRemount)
{
    startAudio({});
    const std::filesystem::path sample = VQ_SAMPLE_DATA;
    const std::filesystem::path packFile = copySamplePack();
    ArchiveContentPackManager packs;
    gameServices().contentPacks = &packs;
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    ASSERT_NE(Data::SongList::getInstance(), nullptr);
    ASSERT_NE(findPackSong(), nullptr);
    ASSERT_EQ(manager->openSongStream(0, findPackSong(), true), 0);
    manager->playStream(0);
    for (int round = 0; round < 60; ++round)
    {
        manager->update();
        if (round % 3 == 0)
            packs.refreshPacks();
        if (round % 10 == 4)
        {
            packs.deletePack(1);
            std::filesystem::copy_file(sample / "Documents/ContentPack0001.kqa", packFile);
            packs.refreshPacks();
        }
        if (round % 4 == 1)
        {
            manager->stopStream(0); // the hold goes: the pack is mounted again
            // A pack put back while held comes into the song list at the refresh after its
            // hold goes (each refresh reads the list again).
            if (!findPackSong())
                packs.refreshPacks();
            ASSERT_EQ(manager->openSongStream(0, findPackSong(), true), 0) << round;
            manager->playStream(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    manager->update();
    EXPECT_TRUE(manager->isStreamPlaying());
    manager->stopAll();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_TRUE(FileSystem::getInstance().fileExists("Audio/Tracks/nightbus.ogg", packs.getInstalledPacks()[0]));
    Data::SongList::destroyInstance();
    packs.unloadInstalledPacks();
    resetGameServices();
}

} // namespace
