// The sound manager over the audio-kit layer: stereo pans, sound sets, lookups under equal
// hashes, full slots, pausing, the drift rule, the song-start shift, the stream's paths and a
// pack song's stream.
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>

#include "engine/audio/context/kqSound.h"
#include "engine/core/strings/kqName.h"
#include "game/core/ContentPacks.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"
#include "game/play/tests/support_audio.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;
using Vyx::Audio::kqAudioContext;

namespace {

// Has no _loadInMenus, so a sound with these settings belongs to the game set only. It also loops,
// so it does not end by itself while a test counts playing copies.
const char* kLoopGame = "\t\t<var name=\"_looping\" value=\"true\"/>\n\t\t<var name=\"_loadInGame\" value=\"true\"/>\n";
const char* kLoopBoth =
    "\t\t<var name=\"_looping\" value=\"true\"/>\n\t\t<var name=\"_loadInGame\" value=\"true\"/>\n\t\t<var name=\"_loadInMenus\" value=\"true\"/>\n";
// Relative to the Data folder: openStream turns it into Data/Audio/Tracks/fretrunner.ogg, and
// tests that touch the file itself put that folder in front.
const char* kTrack = "Audio/Tracks/fretrunner.ogg";

// Adds nothing to AudioTest. It only gives these tests a suite name of their own, while
// startAudio, pump, the manager and the test folder come from the base.
struct SoundManagerTest : AudioTest
{
};

TEST_F(SoundManagerTest, AStereoPairPlaysHardLeftAndHardRight)
{
    // One sound with two files: MODE_PlayStereo starts both in a single playSound call, so the
    // call answers two slots instead of one.
    startAudio({{"Stereo", {"Audio/Sfx/ui_select.wav", "Audio/Sfx/ui_back.wav"},
                 "\t\t<var name=\"_multiMode\" value=\"MODE_PlayStereo\"/>\n\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"}});
    manager->loadSoundSet(GameSoundManager::kSetGame);
    std::vector<int32_t> slots = manager->playSound(manager->findSound("Stereo"));
    // The manager is fresh, so the pair takes the two lowest slots in file order. The first file
    // must therefore be the left side (pan -1) and the second the right side (pan 1).
    ASSERT_EQ(slots, (std::vector<int32_t>{0, 1}));
    EXPECT_FLOAT_EQ(kqAudioContext::getChannelPan(manager->getSlotChannel(0)), -1.0f);
    EXPECT_FLOAT_EQ(kqAudioContext::getChannelPan(manager->getSlotChannel(1)), 1.0f);
    // Each sample plays at its own rate (the sound's speed is a frequency in Hz).
    EXPECT_FLOAT_EQ(kqAudioContext::getChannelFrequency(manager->getSlotChannel(0)), 22050.0f);
}

TEST_F(SoundManagerTest, SwitchingSetsStopsAndUnloadsGameOnlyEffects)
{
    // Both sounds loop, so neither can run out during the pumping below. A count of 0 after the
    // switch then comes from the switch and not from the end of the sample.
    startAudio({{"GameOnly", {"Audio/Sfx/crowd_loop.wav"}, kLoopGame}, {"Both", {"Audio/Sfx/crowd_cheer.wav"}, kLoopBoth}});
    manager->loadSoundSet(GameSoundManager::kSetGame);
    Data::Sound* gameOnly = manager->findSound("GameOnly");
    Data::Sound* both = manager->findSound("Both");
    ASSERT_TRUE(gameOnly && both);
    // The order matters for the last check of this test: GameOnly takes slot 0 and Both takes slot
    // 1.
    manager->playSound(gameOnly);
    manager->playSound(both);
    pump(2);
    manager->loadSoundSet(GameSoundManager::kSetMenus);
    manager->update();
    EXPECT_EQ(manager->countPlaying(gameOnly), 0);
    // Stopping is not enough: the sample pointer of the definition must be null too, which shows
    // that the effect was released and not merely silenced.
    EXPECT_EQ(gameOnly->getDefinition(0)->_sound, nullptr);
    EXPECT_EQ(manager->countPlaying(both), 1);
    // Both is in the old set and the new one, so its channel has to play straight through the
    // switch.
    EXPECT_TRUE(kqAudioContext::isChannelPlaying(manager->getSlotChannel(1)));
}

// Two different names of one name hash (found by counting up).
std::pair<std::string, std::string> searchCollision()
{
    // Maps each hash to the first name that produced it.
    std::unordered_map<uint32_t, std::string> seen;
    for (int i = 0;; ++i)
    {
        std::string name = "Sfx" + std::to_string(i);
        // emplace leaves an existing entry alone, so on a repeated hash at->second is still the
        // earlier name. The two names differ in their number, and since they hold the same letters
        // in the same case, the match cannot come from the hash ignoring case.
        auto [at, fresh] = seen.emplace(Vyx::Core::kqNameHash(name.c_str()), name);
        if (!fresh)
            return {at->second, name};
    }
}

std::pair<std::string, std::string> collidingNames()
{
    // A function-local static is initialised on the first call only, so the tests that need the
    // pair share one search.
    static const std::pair<std::string, std::string> names = searchCollision();
    return names;
}

TEST_F(SoundManagerTest, LookupsCompareTheTextUnderAnEqualHash)
{
    auto [first, second] = collidingNames();
    // Checks the premise: if the hashes differed, the lookups below would pass without the text
    // comparison ever being needed.
    ASSERT_EQ(Vyx::Core::kqNameHash(first.c_str()), Vyx::Core::kqNameHash(second.c_str()));
    startAudio({{first.c_str(), {"Audio/Sfx/ui_select.wav"}, kLoopGame},
                {second.c_str(), {"Audio/Sfx/ui_back.wav"}, kLoopGame},
                {"Other", {"Audio/Sfx/ui_back.wav"}, kLoopGame}});
    // A lookup that took the first entry with a matching hash would answer the same sound for both
    // names. One of the two rounds would then fail on the text.
    for (const std::string& name : {first, second})
    {
        Data::Sound* found = manager->findSound(name.c_str());
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->_name.c_str(), name.c_str());
    }
}

TEST_F(SoundManagerTest, ALookupOfAnAbsentNameUnderAPresentHashFindsNothing)
{
    auto [first, second] = collidingNames();
    // Only the first name is in the sound file. Looking up the second reaches an entry with its
    // hash but another text, and the answer has to be null, not that near match.
    startAudio({{first.c_str(), {"Audio/Sfx/ui_select.wav"}, kLoopGame}});
    EXPECT_NE(manager->findSound(first.c_str()), nullptr);
    EXPECT_EQ(manager->findSound(second.c_str()), nullptr);
}

TEST_F(SoundManagerTest, ALookupComparesTheNameExactlyThoughTheHashIgnoresCase)
{
    startAudio({{"Blip", {"Audio/Sfx/ui_select.wav"}, kLoopGame}, {"BLIP", {"Audio/Sfx/ui_back.wav"}, kLoopGame}});
    ASSERT_EQ(Vyx::Core::kqNameHash("Blip"), Vyx::Core::kqNameHash("blip"));
    // A null in found means that the lookup must fail. For example, "blip" has the hash of "Blip"
    // but equals neither stored name letter by letter.
    struct Case { const char* name; const char* found; } cases[] = {
        {"Blip", "Blip"}, {"BLIP", "BLIP"}, {"blip", nullptr}, {"BLip", nullptr},
    };
    for (const Case& c : cases)
    {
        Data::Sound* found = manager->findSound(c.name);
        if (!c.found)
            EXPECT_EQ(found, nullptr) << c.name;
        else
        {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_STREQ(found->_name.c_str(), c.found);
        }
    }
}

// Gameplay's role sounds (scoring, star power, the highway intro, the resume countdown, the
// light show's cheer and snapshots) play the sound file's entries through the game's sound
// manager; an entry left unset is skipped.
TEST_F(SoundManagerTest, RoleSoundsPlayTheirGlobalEntries)
{
    const char* inGame = "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n";
    // Entry is the name of the global variable and sound is the name of the sound it refers to.
    // They differ in places, such as _starPowerActivate and StarPowerOn, so a lookup by the wrong
    // one of the two is noticed.
    struct Role { GlobalSound role; const char* entry; const char* sound; } roles[] = {
        {GlobalSound::LoseMulti, "_loseMulti", "LoseMulti"},
        {GlobalSound::StarRankGain, "_starRankGain", "StarRankGain"},
        {GlobalSound::FiveStarRankGain, "_fiveStarRankGain", "FiveStarRankGain"},
        {GlobalSound::StarPowerActivate, "_starPowerActivate", "StarPowerOn"},
        {GlobalSound::StarPowerDeactivate, "_starPowerDeactivate", "StarPowerOff"},
        {GlobalSound::StarPowerAcquireFull, "_starPowerAcquireFull", "StarPowerFull"},
        {GlobalSound::StarPower50, "_starPower50", "StarPowerHalf"},
        {GlobalSound::HighwayIntro, "_highwayIntro", "HighwayIntro"},
        {GlobalSound::PauseDrumstickClick, "_pauseDrumstickClick", "Click"},
        {GlobalSound::LightningBolts, "_lightningBolts", "LightningBolts"},
        {GlobalSound::CrowdTrigger, "_crowdTrigger", "CrowdCheer"},
        {GlobalSound::StarPowerSnapshot, "_starPowerSnapshot", "Snapshot"},
        {GlobalSound::StarPowerSnapshotFinal, "_starPowerSnapshotFinal", "SnapshotFinal"},
    };
    // All rows use the same sample but have their own sound names, because countPlaying tells them
    // apart by sound and not by file.
    std::vector<SoundRow> rows;
    std::string globals;
    for (const Role& r : roles)
    {
        // The sound is declared for the unset role too. Its lookup below therefore succeeds, and
        // the count of 0 is due to the missing global reference alone.
        rows.push_back({r.sound, {"Audio/Sfx/ui_select.wav"}, inGame});
        // The five-star gain is left unset.
        if (r.role != GlobalSound::FiveStarRankGain)
            globals += std::string("\t\t<var name=\"") + r.entry + "\" ref=\"this." + r.sound + "\"/>\n";
    }
    startAudio(rows, globals);
    manager->loadSoundSet(GameSoundManager::kSetGame);
    // playGlobalSound takes no manager and reaches it through the game services, so it has to be
    // registered before the first role is played.
    gameServices().sound = manager.get();
    for (const Role& r : roles)
    {
        playGlobalSound(r.role);
        Data::Sound* sound = manager->findSound(r.sound);
        ASSERT_NE(sound, nullptr) << r.sound;
        EXPECT_EQ(manager->getGlobalSound(r.role), r.role == GlobalSound::FiveStarRankGain ? nullptr : sound) << r.sound;
        EXPECT_EQ(manager->countPlaying(sound), r.role == GlobalSound::FiveStarRankGain ? 0 : 1) << r.sound;
        // Clears the slots between roles, so that each count starts from nothing.
        manager->stopAll();
    }
    // A sink installed in its place takes the sounds instead.
    std::vector<GlobalSound> heard;
    // The sink captures heard by reference, so the previous sink must be put back before heard
    // goes out of scope.
    GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound s) { heard.push_back(s); });
    playGlobalSound(GlobalSound::HighwayIntro);
    setGlobalSoundSink(previous);
    EXPECT_EQ(heard, std::vector<GlobalSound>{GlobalSound::HighwayIntro});
    EXPECT_EQ(manager->countPlaying(manager->findSound("HighwayIntro")), 0);
    // Shut down, the manager plays nothing.
    manager->shutdown();
    // The manager is still registered but shut down. Nothing is checked afterwards: the test
    // passes if the call returns.
    playGlobalSound(GlobalSound::LoseMulti);
    resetGameServices();
}

TEST_F(SoundManagerTest, RandomPlayStaysInsideTheFilesAndASoundWithoutFilesPlaysNothing)
{
    // Three has several files but no multi mode, so each play picks a single file. Empty is
    // reached through _missNote, as gameplay would reach it.
    startAudio({{"Three", {"Audio/Sfx/ui_select.wav", "Audio/Sfx/ui_back.wav", "Audio/Sfx/miss_note.wav"},
                 "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"},
                {"Empty", {}, "\t\t<var name=\"_loadInGame\" value=\"true\"/>\n"}},
               "\t\t<var name=\"_missNote\" ref=\"this.Empty\"/>\n");
    manager->loadSoundSet(GameSoundManager::kSetGame);
    for (int i = 0; i < 20; ++i)
    {
        std::vector<int32_t> slots = manager->playSound(manager->findSound("Three"));
        ASSERT_EQ(slots.size(), 1u);
        // Frees the slot at once, so that repeated plays cannot fill the slots and turn the answer
        // into -1.
        manager->stopSlot(slots[0]);
    }
    ASSERT_NE(manager->getGlobalSounds(), nullptr);
    // The reference must resolve to a real sound. Otherwise the empty answer below could come from
    // a null argument instead of a sound without files.
    ASSERT_NE(manager->getGlobalSounds()->_missNote, nullptr);
    // No files gives an empty list. This differs from a sound that has a file but finds no free
    // slot, which answers a list holding -1.
    EXPECT_TRUE(manager->playSound(manager->getGlobalSounds()->_missNote).empty());
}

TEST_F(SoundManagerTest, AFullSetOfSlotsDropsTheNewSound)
{
    startAudio({{"Loop", {"Audio/Sfx/crowd_loop.wav"}, kLoopGame}});
    manager->loadSoundSet(GameSoundManager::kSetGame);
    Data::Sound* loop = manager->findSound("Loop");
    // Slots are handed out from the lowest up: play number i gets slot i. The sound loops, so no
    // slot comes free in between.
    for (int32_t i = 0; i < GameSoundManager::kSlotCount; ++i)
        EXPECT_EQ(manager->playSound(loop), std::vector<int32_t>{i});
    EXPECT_EQ(manager->playSound(loop), std::vector<int32_t>{-1});
    EXPECT_EQ(manager->countPlaying(loop), GameSoundManager::kSlotCount);
    // Playing once ends the copies that are already sounding and then starts one. That is why it
    // gets slot 0 although every slot was taken, and why the count drops to 1.
    EXPECT_EQ(manager->playSoundOnce(loop), 0);
    EXPECT_EQ(manager->countPlaying(loop), 1);
}

TEST_F(SoundManagerTest, ASecondPauseIsRefusedAndOneResumeResumesTheStream)
{
    startAudio({});
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    manager->playStream(0);
    manager->pauseAll();
    // If pauses were counted, the single resume below would leave the channel paused.
    manager->pauseAll();
    Vyx::Audio::kqChannelHandle channel = manager->getStreamer()->getChannel();
    EXPECT_TRUE(kqAudioContext::getChannelPaused(channel));
    manager->resumeAll();
    EXPECT_FALSE(kqAudioContext::getChannelPaused(channel));
    EXPECT_FALSE(manager->isPaused());
}

// With the limit of 50 ms set below, a lag of 60 or 75 is made up in full, a lag of exactly 50 is
// still tolerated, and audio that is 60 ahead is left alone.
struct DriftCase
{
    int32_t audioBehindMs; // positive: the audio lags the game clock
    int32_t expectedJumpMs;
};

TEST_F(SoundManagerTest, TheAudioCatchesUpButIsNeverHeldBack)
{
    startAudio({});
    tuning()._maxAudioDriftMs = 50;
    for (DriftCase c : {DriftCase{60, 60}, DriftCase{-60, 0}, DriftCase{50, 0}, DriftCase{75, 75}})
    {
        ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
        // Uses the position that setPosition answers, not the 1000 asked for, as the base from
        // which the jump is measured.
        const int32_t at = manager->getStreamer()->setPosition(1000);
        // The stream song time follows the last reported position. Without this report the game
        // time set next would be based on the position of an earlier round.
        manager->reportStreamPosition(manager->getStreamer()->getPosition());
        // Sets the game clock relative to the stream song time, so the difference syncStream sees
        // is exactly the case's value. For 60 the stream moves from about 1000 to about 1060.
        manager->setGameSongTime(manager->getStreamSongTime() + c.audioBehindMs);
        manager->syncStream();
        // Positions are whole milliseconds of the track's own rate.
        EXPECT_NEAR(manager->getStreamer()->getPosition() - at, c.expectedJumpMs, 1) << c.audioBehindMs;
    }
    // Outside the song mode there is no check.
    songMode = false;
    const int32_t at = manager->getStreamer()->setPosition(1000);
    // A gap of 500 ms is far beyond the limit of 50, so an unchanged position can only mean that
    // the song mode decides whether the check runs.
    manager->setGameSongTime(at + 500);
    manager->syncStream();
    EXPECT_EQ(manager->getStreamer()->getPosition(), at);
}

TEST_F(SoundManagerTest, TheStreamSongTimeStandsStillWhilePaused)
{
    startAudio({});
    // No stream is open here: the reported position alone drives the song time.
    manager->reportStreamPosition(400);
    manager->pauseAll();
    // This report arrives during the pause and must not move the song time. The same value counts
    // when it is reported again after the resume.
    manager->reportStreamPosition(900);
    EXPECT_EQ(manager->getStreamSongTime(), 400);
    manager->resumeAll();
    manager->reportStreamPosition(900);
    EXPECT_EQ(manager->getStreamSongTime(), 900);
}

TEST_F(SoundManagerTest, TheSongStartShiftAddsTheStartDelayAndTheOutputLatency)
{
    startAudio({});
    // The sink of the test queues nothing ahead of the speaker.
    EXPECT_EQ(manager->getOutputLatency(), 0.0f);
    manager->injectOutputLatency(0.1f);
    // The latency is given in seconds and the shift in milliseconds: 0.1 adds 100 to the start
    // delay and the 12 passed in.
    EXPECT_EQ(manager->songStartShiftMs(12), 12 + GameSoundManager::kStartDelayMs + 100);
    manager->reportStreamPosition(1000);
    // The reverse direction: what the shift adds at the song start is taken off the reported
    // position again.
    EXPECT_EQ(manager->getStreamSongTime(), 1000 - 100 - GameSoundManager::kStartDelayMs);
}

struct PathCase
{
    const char* track;
    bool withPack;
    bool opens;
    const char* path; // the engine path tried last ("" when refused)
};

TEST_F(SoundManagerTest, StreamPathsStayInsideTheirFolders)
{
    startAudio({});
    // Places the file in the core packs' folder under a name of its own, so that only the fallback
    // from Data to the core packs can find it.
    std::filesystem::copy_file(std::string(VQ_SAMPLE_DATA) + "/Data/" + kTrack, folder / "Documents/CorePacks/Audio/core_only.ogg");
    ContentPack pack;
    // Nothing is mounted under this device name. Opening from the pack must fail, yet the path
    // that was tried can still be checked.
    pack.deviceName = "pack9";
    // The refused rows expect an empty path, so they are turned down by their form before a file
    // is looked for. Seen from Data, "../Documents/CorePacks/Audio/core_only.ogg" even names the
    // file copied above.
    const PathCase cases[] = {
        {kTrack, false, true, "Data/Audio/Tracks/fretrunner.ogg"},
        {"Audio/core_only.ogg", false, true, "Documents/CorePacks/Audio/core_only.ogg"},
        // A pack song plays its own file or nothing: never the core packs' copy.
        {"Audio/core_only.ogg", true, false, "pack9:/Data/Audio/core_only.ogg"},
        {"../Documents/CorePacks/Audio/core_only.ogg", false, false, ""},
        {"Audio/../../secret.ogg", true, false, ""},
        {"/etc/passwd", false, false, ""},
        {"host:/Data/Audio/Tracks/fretrunner.ogg", false, false, ""},
    };
    for (const PathCase& c : cases)
    {
        EXPECT_EQ(manager->openStream(0, c.track, false, c.withPack ? &pack : nullptr) == 0, c.opens) << c.track;
        // One streamer serves all cases, so an empty path after an earlier successful open also
        // shows that a refusal clears the old path.
        EXPECT_STREQ(manager->getStreamer()->getOpenedPath(), c.path) << c.track;
    }
    // The track is one that opens on stream 0, so the refusal comes from the stream number.
    EXPECT_EQ(manager->openStream(1, kTrack, false, nullptr), -1);
}

TEST_F(SoundManagerTest, AStreamThatCannotOpenIsNotWaitedFor)
{
    startAudio({});
    ASSERT_EQ(manager->openStream(0, "Audio/Tracks/none.ogg", false, nullptr), -1);
    EXPECT_FALSE(manager->isStreamReady());
    // With no stream opened there is nothing that could become ready, so the wait answers false
    // despite its large bound.
    EXPECT_FALSE(manager->waitForStreamReady(100000));
    // A freshly opened paused stream is ready at once.
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    EXPECT_TRUE(manager->waitForStreamReady());
}

TEST_F(SoundManagerTest, RequestsWithoutAContextDoNothing)
{
    startAudio({{"Loop", {"Audio/Sfx/crowd_loop.wav"}, kLoopGame}});
    // The sound was loaded before the shutdown, so the failed lookup below is the effect of the
    // shutdown and not of a missing entry.
    manager->shutdown();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(manager->findSound("Loop"), nullptr);
    EXPECT_TRUE(manager->playSound(nullptr).empty());
    EXPECT_EQ(manager->openStream(0, kTrack, false, nullptr), -1);
    // These three calls have no result to check: they must simply return.
    manager->update();
    manager->syncStream();
    manager->stopSlot(9);
    EXPECT_FALSE(manager->isSlotBusy(9));
}

} // namespace

namespace {

// A song of the sample content pack streams from the pack's own archive device.
TEST_F(SoundManagerTest, APackSongStreamsFromItsPack)
{
    startAudio({});
    copySamplePack();
    ArchiveContentPackManager packs;
    // The services hold a plain pointer to a local object, so they are reset at the end before
    // packs is destroyed.
    gameServices().contentPacks = &packs;
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    // Fetched after the packs are loaded, so that the songs of the pack are in the list.
    Data::SongList* list = Data::SongList::getInstance();
    ASSERT_NE(list, nullptr);
    const Data::SongDefinition* packSong = nullptr;
    const Data::SongDefinition* dataSong = nullptr;
    // The conditional chooses which of the two pointers is assigned. If there are several songs of
    // a kind, the last one stays.
    for (int32_t i = 0; i < list->getSongCount(); ++i)
        (list->getSong(i)->_contentPack ? packSong : dataSong) = list->getSong(i);
    ASSERT_TRUE(packSong && dataSong);
    const std::string device = packs.getInstalledPacks()[0]->deviceName;
    ASSERT_EQ(manager->openSongStream(0, packSong, false), 0);
    // rfind with start position 0 can only match at the beginning, so this tests for the prefix:
    // the path must begin with the pack's own device.
    EXPECT_EQ(std::string(manager->getStreamer()->getOpenedPath()).rfind(device + ":/Data/", 0), 0u)
        << manager->getStreamer()->getOpenedPath();
    manager->playStream(0);
    pump(4);
    EXPECT_TRUE(manager->isStreamPlaying());
    EXPECT_GT(manager->getStreamer()->getPosition(), 0);
    // Opened over the pack song that is still playing: the new song replaces it and comes from the
    // plain Data folder again.
    ASSERT_EQ(manager->openSongStream(0, dataSong, false), 0);
    EXPECT_EQ(std::string(manager->getStreamer()->getOpenedPath()).rfind("Data/Audio/Tracks/", 0), 0u);
    manager->stopAll();
    // The songs point to their content pack, so the list goes before the packs are unloaded, and
    // the stream has been stopped before both.
    Data::SongList::destroyInstance();
    packs.unloadInstalledPacks();
    resetGameServices();
}

// A refresh of the packs while a pack song plays keeps the song's pack mounted: the track
// sounds on to its end, and the pack is mounted again once the stream stops.
TEST_F(SoundManagerTest, APackSongSoundsOnThroughARefreshOfThePacks)
{
    // The output type and file name are set before startAudio, which opens the output. The written
    // file lets the test examine afterwards what was really heard.
    sink = vxa::OutputType::kWavWriterManual;
    wavFile = "refresh.wav";
    startAudio({});
    copySamplePack();
    ArchiveContentPackManager packs;
    gameServices().contentPacks = &packs;
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    const ContentPack* pack = packs.getInstalledPacks()[0];
    ASSERT_NE(Data::SongList::getInstance(), nullptr);
    ASSERT_NE(findPackSong(), nullptr);
    // The song is looked up again for every open, so no song pointer is carried across the
    // refresh.
    ASSERT_EQ(manager->openSongStream(0, findPackSong(), false), 0);
    ASSERT_TRUE(manager->waitForStreamReady());
    manager->playStream(0);
    // Whole blocks only: 48000 / 512 is 93.75 and becomes 93, so a second here is 47616 frames,
    // slightly short.
    constexpr unsigned kBlocksPerSecond = 48000 / 512;
    auto play = [&](unsigned blocks) {
        for (unsigned i = 0; i < blocks; ++i)
        {
            // Updates the manager before every block, as a running game would, so that work it
            // does over time gets its turn during playback.
            manager->update();
            pump(1);
        }
    };
    play(kBlocksPerSecond);
    // Frames mixed so far, which is also the place in the written file where the refresh happens.
    const int64_t refreshedAt = int64_t(framesMixed());
    packs.refreshPacks();
    play(4 * kBlocksPerSecond);
    const int64_t end = int64_t(framesMixed());
    EXPECT_TRUE(manager->isStreamPlaying());
    // The refresh must keep the same pack object while its song plays, and not replace it by an
    // equal one.
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    manager->stopStream(0); // the song ends: its pack is mounted again
    EXPECT_NE(static_cast<const Data::ContentPackInfo*>(pack->descriptor)->_archive, nullptr);
    EXPECT_TRUE(FileSystem::getInstance().fileExists("Audio/Tracks/nightbus.ogg", pack));
    ASSERT_EQ(manager->openSongStream(0, findPackSong(), false), 0); // and its track opens again
    manager->stopAll();
    // The audio is shut down before the file is read, so that the writer has finished with it.
    manager->shutdown();
    // Every quarter second after the refresh sounds (the pad holds through the whole track).
    std::vector<float> samples = readWavFloats(wavFile);
    // The samples are interleaved stereo, so half their number is the number of frames.
    ASSERT_GE(int64_t(samples.size() / 2), end);
    int64_t quiet = 0;
    // Steps in windows of 12000 frames, a quarter second at 48000 Hz. Four seconds of 93 blocks
    // give 190464 frames, so 15 full windows are checked and the shorter rest is left out.
    for (int64_t at = refreshedAt; at + 12000 <= end; at += 12000)
    {
        const int64_t loud = firstLoudFrame(samples, size_t(at), 1e-3f);
        // The search may run past the window, so a loud frame at or after its end counts as
        // silence too. The truth value adds 0 or 1 to the count.
        quiet += loud < 0 || loud >= at + 12000;
    }
    EXPECT_EQ(quiet, 0);
    Data::SongList::destroyInstance();
    packs.unloadInstalledPacks();
    resetGameServices();
}

} // namespace

namespace {

// Every operation of the stream player but open and hasSound does nothing without a sound and
// answers 0; the reserved ones answer 0 with a sound too.
TEST_F(SoundManagerTest, TheStreamPlayerWithoutASoundDoesNothingAndItsReservedOperationsAnswerZero)
{
    startAudio({});
    ZorvaAudioStreamer& s = *manager->getStreamer();
    // The streamer exists before any stream is opened, but it holds no sound yet, which is the
    // state the first half of the test needs.
    ASSERT_FALSE(s.hasSound());
    s.play();
    s.pause();
    s.resume();
    s.setVolume(0.5f);
    s.setPan(1.0f);
    s.setFrequency(8000.0f);
    s.reserved32();
    s.stop();
    EXPECT_EQ(s.addDsp(nullptr), nullptr);
    // The operations answer different types. Returning double lets one table hold them all and
    // compare each with 0.
    struct Answer
    {
        const char* name;
        std::function<double()> call;
    };
    // A row for an operation of the stream player, named as the operation.
#define STREAMER_ANSWER(op, ...) {#op, [&] { return s.op(__VA_ARGS__); }}
    const Answer answers[] = {
        STREAMER_ANSWER(getVolume),
        STREAMER_ANSWER(getPan),
        STREAMER_ANSWER(getFrequency),
        STREAMER_ANSWER(reserved20),
        STREAMER_ANSWER(reserved21),
        STREAMER_ANSWER(getPosition),
        STREAMER_ANSWER(setPosition, 500),
        STREAMER_ANSWER(getOpenProgress),
        STREAMER_ANSWER(isPlaying),
        STREAMER_ANSWER(isReady),
        STREAMER_ANSWER(isChannelPlaying),
        STREAMER_ANSWER(reserved29),
        STREAMER_ANSWER(reserved30),
        STREAMER_ANSWER(getTrackCount),
        STREAMER_ANSWER(reserved33),
        STREAMER_ANSWER(reserved34),
    };
#undef STREAMER_ANSWER
    // setPosition is among them: asked for 500, it must still answer 0.
    for (const Answer& a : answers)
        EXPECT_EQ(a.call(), 0.0) << a.name;
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    manager->playStream(0);
    for (const Answer& a : answers)
    {
        // The table is run again with a sound playing, this time only for rows whose name begins
        // with "reserved". The other operations may now answer real values.
        if (std::string(a.name).rfind("reserved", 0) == 0)
        {
            EXPECT_EQ(a.call(), 0.0) << a.name;
        }
    }
    // These three gave 0 above and now answer otherwise, which shows that the zeros came from the
    // missing sound.
    EXPECT_EQ(s.getTrackCount(), 3);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_TRUE(s.isChannelPlaying());
    manager->stopAll();
}

} // namespace

namespace {

// A track the kit has given up on (a read error under the stream) can never become ready: the
// wait answers at once, whatever its bound, and the song goes on on its clock.
TEST_F(SoundManagerTest, AStreamTheKitHasGivenUpOnIsNotWaitedFor)
{
    startAudio({});
    ASSERT_EQ(manager->openStream(0, kTrack, false, nullptr), 0);
    manager->playStream(0);
    // Lets the track play for a while first, so that the file is cut under a running stream and
    // not before its start.
    pump(20);
    const std::filesystem::path file = folder / "Data" / kTrack;
    // Cuts the file to a quarter of its length, so that reading on fails partway through the
    // track.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 4);
    // The error shows only once playback reaches the missing data. The bound ends the loop even if
    // the stream keeps playing.
    for (int i = 0; i < 40000 && manager->isStreamPlaying(); ++i)
        pump(1);
    // Giving up does not close the stream: the manager still has it, in the error state, so the
    // wait cannot rely on the stream being gone.
    ASSERT_TRUE(manager->hasStream());
    ASSERT_EQ(manager->getStreamer()->getOpenProgress(), int32_t(Vyx::Audio::kOpenStateError));
    EXPECT_FALSE(manager->isStreamReady());
    // With the largest possible bound, a wait that ran to its end would hold up the test run.
    EXPECT_FALSE(manager->waitForStreamReady(std::numeric_limits<int32_t>::max()));
    manager->stopAll();
}

} // namespace

namespace {

// The song-start shift and the stream song time take the latency off in the same whole
// milliseconds, so that song time 0 lies where the stream says it does.
TEST_F(SoundManagerTest, TheStartShiftAndTheStreamSongTimeAgreeOnTheLatency)
{
    startAudio({});
    // Most values are not whole milliseconds: 512 / 48000 s is about 10.67 ms. If one side cut
    // this to 10 and the other rounded it to 11, they would be 1 ms apart.
    for (float seconds : {0.1f, 512.0f / 48000.0f, 1024.0f / 48000.0f, 0.0215f, 0.0f})
    {
        manager->injectOutputLatency(seconds);
        manager->reportStreamPosition(1000);
        // 1000 minus the song time is all that was taken off the reported position, and it must
        // equal the shift added to a start at 0.
        EXPECT_EQ(manager->songStartShiftMs(0), 1000 - manager->getStreamSongTime()) << seconds;
    }
}

} // namespace
