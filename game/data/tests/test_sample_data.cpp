/*
 * Loads the game's built sample data in place and checks it end to end: songs, charts, tuning
 * values, challenges, ranks, sounds, a content pack and the shader libraries. The charts are also
 * compared note by note with the text sources they were built from, parsed again here. The fixture
 * starts the Core, the classes and the file system in that order, records what each test loads,
 * and undoes it all in reverse. Expected names and numbers belong to the sample content, so a
 * change to that content has to be followed here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ShaderManager.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/DataSupport.h"
#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/data/ChartSource.h"

using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;

namespace {
// The data folder the build wrote, read in place.
struct SampleData : ::testing::Test
{
    void SetUp() override
    {
        // A file context left from before would not know the new folder, so it is dropped first.
        // The folder is then set before anything opens a file.
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Game::registerGameClasses();
        FileSystem::getInstance().init();
        Vyx::Game::resetGameServices();
        // Loaded ahead of the other files because songs and tuning data look up their texts. A
        // failure only leaves texts null, which the song test checks.
        texts = load("Localized/en.lproj/Localizable.kqx");
    }
    void TearDown() override
    {
        // The song list goes first, while the files and classes its records depend on are still
        // there.
        SongList::destroyInstance();
        // One release and one unload for each recorded load, so a path loaded twice is also
        // unloaded twice. This has to come before the file system shuts down.
        for (auto& [path, d] : loaded)
        {
            d->release();
            FileSystem::getInstance().unloadFile(path);
        }
        FileSystem::getInstance().shutdown();
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    Vyx::Core::kqObjectDirectory* load(const std::string& path)
    {
        Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
        // Failed loads are not recorded, so TearDown has no null directory to release; the caller
        // must check the result itself.
        if (d)
            loaded.emplace_back(path, d);
        return d;
    }
    std::vector<std::pair<std::string, Vyx::Core::kqObjectDirectory*>> loaded;
    Vyx::Core::kqObjectDirectory* texts = nullptr;
};
} // namespace

TEST_F(SampleData, SongsAnswerTheirLookups)
{
    ASSERT_NE(texts, nullptr);
    SongList* songs = SongList::getInstance();
    ASSERT_NE(songs, nullptr);
    ASSERT_GE(songs->getSongCount(), 3);
    EXPECT_EQ(songs->findSongIndex("Fret Runner"), 1);
    EXPECT_EQ(songs->findSongIndex("fret runner"), -1); // bytes, not case
    EXPECT_STREQ(songs->getLocalizedBio(0), "A warm-up in open position, written for the first evening with the game.");
    for (int32_t i = 0; i < songs->getSongCount(); ++i)
    {
        SongDefinition* s = songs->getSong(i);
        // The indices are instrument 1 (bass) and difficulty 3 (expert), the same numbering that
        // the chart names use.
        EXPECT_GT(s->getBaseScore(1, 3), 0);
        EXPECT_FALSE(s->getTrackPath(0).empty());
        EXPECT_TRUE(FileSystem::getInstance().fileExists(s->getTrackPath(0)));
        EXPECT_EQ(s->_highScores._count, 2u);
    }
    SongDefinition* runner = songs->getSong(1);
    EXPECT_EQ(runner->_genre, GENRE_HardRock);
    EXPECT_EQ(runner->_intensity[1], INTENSITY_Tough);
    EXPECT_EQ(runner->_tempo, TEMPO_Fast);
    ASSERT_NE(runner->_genreTags, nullptr);
    ASSERT_EQ(runner->_genreTags->size(), 2);
    EXPECT_EQ(runner->_genreTags->data()[1], GENRE_PopRock);
    EXPECT_EQ(runner->getBaseScore(0, 3), 1005); // a full combo (3015) earns 5 stars
    // Nothing has been played, so no song counts as completed and there is no low playcount song
    // to offer. A pick by star rank still works.
    EXPECT_EQ(songs->countCompletedSongs(INSTRUMENT_Any), 0);
    EXPECT_EQ(songs->pickLowPlaycountSong(), nullptr);
    EXPECT_NE(songs->pickLowestStarRankSong(0), nullptr); // every rank is 0: any song
}

TEST_F(SampleData, ChartsHoldWhatTheirSourceSays)
{
    // Instrument 0 and difficulty 3: the expert guitar chart, which is expected to show every kind
    // of note at least once.
    Vyx::Core::kqObjectDirectory* chart = load(ChartFiles::gems("fretrunner", 0, 3));
    ASSERT_NE(chart, nullptr);
    BeatList* beats = findFirst<BeatList>(chart);
    ASSERT_NE(beats, nullptr);
    ASSERT_GE(beats->size(), 20);
    EXPECT_LT((*beats)[0]->mTimestamp, 0); // the note before the song starts
    bool lanes[4] = {}, chord = false, sustain = false, strum = false, hammer = false, mute = false, star = false;
    for (int32_t i = 0; i < beats->size(); ++i)
    {
        Beat* b = (*beats)[i];
        // Times may repeat but must not go back. The first beat has no predecessor and is skipped.
        if (i)
        {
            EXPECT_LE((*beats)[i - 1]->mTimestamp, b->mTimestamp);
        }
        // A lane counts only when a beat's gems are exactly its one bit. Gems of 6, a chord of
        // lanes 1 and 2, mark neither lane.
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = lanes[lane] || b->mGems == (1u << lane);
        // Bits outside the lane mask are removed before counting, so a mark such as the mute
        // cannot turn a single note into a chord. Gems of 6 have two lane bits and are one.
        chord = chord || __builtin_popcount(b->mGems & Beat::kLaneMask) > 1;
        sustain = sustain || b->isSustain();
        strum = strum || b->isStrum();
        hammer = hammer || (b->mFlags & HAMMER_on);
        mute = mute || b->isMuted();
        star = star || (b->mFlags & STAR_last);
    }
    // The flags have gathered over the whole chart, so these lines ask whether each kind occurs
    // somewhere, not where.
    EXPECT_TRUE(lanes[0] && lanes[1] && lanes[2] && lanes[3]);
    EXPECT_TRUE(chord && sustain && strum && hammer && mute && star);
    Vyx::Core::kqObjectDirectory* sections = load(ChartFiles::sections("fretrunner"));
    ASSERT_NE(sections, nullptr);
    auto* list = findFirst<TimedSectionList>(sections);
    ASSERT_NE(list, nullptr);
    // The last section is a marker named "end", not a playable part.
    EXPECT_STREQ((*list)[list->size() - 1]->mSectionName.c_str(), "end");
    TimeSig* sig = findTimeSignature(load(ChartFiles::timeSignature("fretrunner")));
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(sig->mNumerator, 4);
}

TEST_F(SampleData, EveryChartReadsBackAsItsSource)
{
    for (const char* level : {"openstrings", "fretrunner", "midnightstrum"})
    {
        std::ifstream in(std::string(VQ_CONTENT_SOURCE) + "/charts/" + level + ".chart");
        std::stringstream text;
        text << in.rdbuf();
        Vyx::Game::Content::ChartSource source;
        std::string error;
        ASSERT_TRUE(Vyx::Game::Content::parseChart(text.str(), source, &error)) << error;
        // c runs over two instruments with four difficulties each: c / 4 is the instrument and c %
        // 4 the difficulty, so c = 6 is bass (1) at difficulty 2. source.notes is indexed by the
        // same c.
        for (int32_t c = 0; c < 8; ++c)
        {
            BeatList* beats = findFirst<BeatList>(load(ChartFiles::gems(level, c / 4, c % 4)));
            ASSERT_NE(beats, nullptr) << level << " " << c;
            // An ASSERT, because the loop below indexes the source notes by the beat list's size
            // and must not run past their end.
            ASSERT_EQ(size_t(beats->size()), source.notes[c].size()) << level << " " << c;
            for (int32_t i = 0; i < beats->size(); ++i)
            {
                const Vyx::Game::Content::ChartNote& n = source.notes[c][size_t(i)];
                Beat* b = (*beats)[i];
                EXPECT_EQ(b->mTimestamp, n.time);
                EXPECT_EQ(b->mHoldLength, n.hold);
                EXPECT_EQ(b->mFlags, n.flags);
                EXPECT_EQ(b->mGems, n.gems);
            }
        }
        FretList* frets = findFirst<FretList>(load(ChartFiles::frets(level)));
        ASSERT_NE(frets, nullptr);
        // For the frets only the number of entries is compared, not their times.
        EXPECT_EQ(size_t(frets->size()), source.fretTimes().size());
    }
}

TEST(ChartSourceText, BadLinesNameTheirLine)
{
    // Each message begins with the line, counted from 1, at which the parser stopped. The cases
    // cover a note before its chart line, an unknown lane, a level name with a path, an incomplete
    // chart line, a missing level, and a hold of 70000, which is over the limit of 65535.
    struct Case { const char* text; const char* error; } cases[] = {
        {"level a\nlength 10\nnote 5 G\n", "line 3: a note before any 'chart' line"},
        {"level a\nlength 10\nchart all\nnote 5 X\n", "line 4: unknown lane 'X' (lanes are G R Y B, M mutes)"},
        {"level ../a\n", "line 1: 'level' needs one plain file name"},
        {"level a\nchart bass loud\n", "line 2: 'chart' needs 'all', or guitar or bass and one or more of easy medium hard expert"},
        {"length 10\n", "line 1: no 'level' line"},
        {"level a\nlength 10\nchart all\nnote 5 G hold 70000\n", "line 4: 'hold' needs milliseconds from 1 to 65535"},
    };
    for (const Case& c : cases)
    {
        Vyx::Game::Content::ChartSource source;
        std::string error;
        EXPECT_FALSE(Vyx::Game::Content::parseChart(c.text, source, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(SampleData, TuningChallengesRanksAndSounds)
{
    SystemDataManager* manager = SystemDataManager::get();
    ASSERT_TRUE(manager->load());
    SystemData* d = manager->getData();
    EXPECT_EQ(d->getEarlyWindowMs(DIFFICULTY_Expert, false), 110); // set by the file
    EXPECT_EQ(d->getEarlyWindowMs(DIFFICULTY_Easy, false), 130);   // a default
    EXPECT_STREQ(localizedText(*d->getDifficultyName(DIFFICULTY_Hard)), "Hard");
    // MEDAL_COUNT is one past the last medal, so there is no name and the answer is null.
    EXPECT_EQ(d->getMedalName(MEDAL_COUNT), nullptr);

    // Loaded before the challenge file, so the reward objects already exist when the challenges
    // are read.
    load("Kqx/RewardData.kqx");
    Vyx::Core::kqObjectDirectory* challengeFile = load("Kqx/ChallengeData.kqz");
    ASSERT_NE(challengeFile, nullptr);
    std::vector<std::string> refused;
    // Challenges that cannot be used are named in refused instead of being returned. Each returned
    // challenge carries a reference, given back in the loop further down.
    std::vector<ChallengeDesc*> challenges = ChallengeTree::collect(challengeFile, &refused);
    EXPECT_TRUE(refused.empty());
    ASSERT_GE(challenges.size(), 5u);
    std::set<std::string> kinds, largeIcons;
    // Visits a component and everything below it. It is a std::function because a lambda held in
    // an auto variable cannot call itself by name. The set keeps each class name once, however
    // often the class occurs.
    std::function<void(ChallengeComponentBase*)> walk = [&](ChallengeComponentBase* c) {
        if (!c)
            return;
        kinds.insert(c->getMeta()->getName());
        // The type check comes before static_cast, which checks nothing by itself. This test and
        // the next are separate ifs, so a tiered list has its icon read and can still have its
        // children walked.
        if (c->isOfType(ChallengeComponentListAndSyncTiered::getClassMetaSafe()))
        {
            auto* tiered = static_cast<ChallengeComponentListAndSyncTiered*>(c);
            largeIcons.insert(tiered->getIconFile(ICON_Large));
            EXPECT_EQ(tiered->getIconFile(ICON_TYPE_COUNT), nullptr);
        }
        if (c->isOfType(ChallengeComponentListBase::getClassMetaSafe()))
            for (int32_t i = 0; i < static_cast<ChallengeComponentListBase*>(c)->getChildCount(); ++i)
                walk(static_cast<ChallengeComponentListBase*>(c)->getChild(i));
    };
    for (ChallengeDesc* c : challenges)
    {
        EXPECT_STRNE(c->getName(), "");
        // Attached before the walk, and for all challenges before the two flags of the first one
        // are read.
        ChallengeTree::attach(c);
        walk(c->_component);
    }
    EXPECT_EQ(kinds.size(), 28u); // the 24 leaf kinds and the 4 list kinds
    // The Climb's two names and Medal Run's six (a small and a large per tier).
    EXPECT_EQ(largeIcons, (std::set<std::string>{"Textures/tier_large.png", "Challenge_TierBronze_Lrg.png"}));
    EXPECT_TRUE(challenges[0]->_hasSongComponent);
    EXPECT_TRUE(challenges[0]->_hasDifficultyRequirement);
    for (ChallengeDesc* c : challenges)
        c->release();

    Vyx::Core::kqObjectDirectory* rankFile = load("Kqx/RockRanks.kqx");
    auto* ranks = findFirst<RockRankInstrumentLists>(rankFile);
    ASSERT_NE(ranks, nullptr);
    // Ranks are chosen by instrument and experience: 2500 points on instrument 0 reach rank 2,
    // instrument 1 has names of its own, and instrument 2 does not exist, so it gives null.
    EXPECT_EQ(ranks->getRankForXp(0, 2500)->_number, 2);
    EXPECT_STREQ(ranks->getRankForXp(1, 0)->getName(), "Garage Hero");
    EXPECT_EQ(ranks->getRankForXp(2, 0), nullptr);

    SoundSet sounds;
    sounds.take(load("Audio/sound_global.kqx"));
    ASSERT_NE(sounds.global, nullptr);
    ASSERT_NE(sounds.global->_missNote, nullptr);
    EXPECT_EQ(sounds.find("MissNote"), sounds.global->_missNote);
    // Neighbours may share a hash here, hence less or equal; only the ascending order is required.
    for (size_t i = 1; i < sounds.sounds.size(); ++i)
        EXPECT_LE(sounds.sounds[i - 1]->_sortHash, sounds.sounds[i]->_sortHash);
}

TEST_F(SampleData, TheContentPackAddsItsSongsWithTheirCharts)
{
    // Initialized only if that has not happened yet. The matching shutdown at the end comes after
    // the archive is unmounted and released.
    ASSERT_TRUE(Vyx::Core::kqArchive::isInitialized() || Vyx::Core::kqArchive::initialize() == Vyx::Core::kSuccess);
    Vyx::Core::kqArchive* archive = Vyx::Core::kqArchive::instantiateFromPool(nullptr);
    // The mount name is the same one given to the pack below, which ties the pack to the archive's
    // contents.
    ASSERT_EQ(archive->mount("Documents/ContentPack0001.kqa", "ContentPack0001"), Vyx::Core::kSuccess);
    ContentPackInfo* info = ContentPackInfo::instantiateFromPool(nullptr);
    info->_id = 1;
    Vyx::Game::ContentPack pack{"ContentPack0001", 1, info};
    struct Packs : Vyx::Game::ContentPackManager
    {
        std::vector<const Vyx::Game::ContentPack*> getInstalledPacks() const override { return list; }
        std::vector<const Vyx::Game::ContentPack*> list;
    } packs;
    packs.list = {&pack};
    // Set before the song list is first asked for, because the list gathers the pack songs when it
    // is created.
    Vyx::Game::gameServices().contentPacks = &packs;
    {
        SongList* songs = SongList::getInstance();
        ASSERT_NE(songs, nullptr);
        // Three songs of the game and two of the pack. The game's own come first at 0 to 2 without
        // a pack pointer; the pack's follow at 3 and 4 and point to info.
        ASSERT_EQ(songs->getSongCount(), 5);
        EXPECT_EQ(songs->getSong(0)->_contentPack, nullptr);
        SongDefinition* added = songs->getSong(3);
        EXPECT_EQ(added->_contentPack, info);
        EXPECT_STREQ(added->_songString.c_str(), "Night Bus");
        EXPECT_EQ(songs->getSong(4)->_contentPack, info);
        EXPECT_STREQ(songs->getSong(4)->_songString.c_str(), "Last Stop");
        EXPECT_EQ(added->_highScores._count, 2u);
        std::string chart = ChartFiles::gems(added->_levelFileNoExtension.c_str(), 1, 2);
        // Loaded directly, not through the fixture, whose clean-up knows only plain paths. The
        // unload below therefore repeats the same mode and pack.
        Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(chart, nullptr, FileSystem::kOneContentPack, &pack);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(findFirst<BeatList>(d), nullptr);
        d->release();
        FileSystem::getInstance().unloadFile(chart, FileSystem::kOneContentPack, &pack);
        EXPECT_TRUE(FileSystem::getInstance().fileExists(added->getTrackPath(0), &pack));
        // The pack's songs point to info and the list was built from packs, so the list goes
        // before the service is reset and info is released.
        SongList::destroyInstance();
    }
    Vyx::Game::resetGameServices();
    info->release();
    archive->unmount();
    archive->release();
    Vyx::Core::kqArchive::shutdown();
}

// The build's shader libraries load with only the game's classes registered (as the game
// starts): nothing reported, each buffer reachable as "<library>.<name>" and holding its
// shader's text, the programs listed.
TEST_F(SampleData, TheShaderLibrariesLoadWithTheirBuffersAndPrograms)
{
    std::vector<std::string> errors;
    // The sink writes into the local vector by reference, so the previous one has to be put back
    // before this test returns.
    Vyx::Game::GameLogSink old = Vyx::Game::setGameLogSink([&](const std::string& l) { errors.push_back(l); });
    {
        Vyx::Game::ShaderManager shaders;
        shaders.loadLibraries();
        // Comparing with an empty vector, not just testing for empty, makes gtest print the
        // reported messages when it fails.
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(shaders.getLoadedFiles(), (std::vector<std::string>{"ShaderLibrary/Avatar.kqz", "ShaderLibrary/Slide.kqz",
                                                                      "ShaderLibrary/Venue.kqz"}));
        const struct
        {
            const char* library;
            const char* program;
            const char* vertex;
            const char* pixel;
        } programs[] = {{"Avatar", "avatar", "avatarVS", "avatarPS"},
                        {"Avatar", "lightmap", "lightmapVS", "lightmapPS"},
                        {"Slide", "slide", "slideVS", "slidePS"},
                        {"Venue", "venue", "venueVS", "venuePS"},
                        {"Venue", "downsample", "postVS", "downsamplePS"},
                        {"Venue", "blur", "postVS", "blurPS"},
                        {"Venue", "compose", "postVS", "composePS"}};
        // One handle a buffer: the post chain's three programs share their vertex shader.
        std::set<std::string> buffers;
        // The seven programs name 14 buffers, but postVS occurs three times, so the set ends with
        // 12. The library prefix keeps equal names in different libraries apart.
        for (const auto& p : programs)
            buffers.insert(std::string(p.library) + "." + p.vertex), buffers.insert(std::string(p.library) + "." + p.pixel);
        EXPECT_EQ(shaders.getHandles().size(), buffers.size());
        for (const auto& p : programs)
        {
            EXPECT_GE(shaders.findProgram(std::string(p.library) + "." + p.program), 0) << p.library;
            // Each program is checked for its two stages, with the number its buffer must carry: 1
            // for the vertex shader, 0 for the pixel shader.
            for (auto [name, type] : {std::pair{p.vertex, 1}, std::pair{p.pixel, 0}})
            {
                // The buffer is looked up by library and name alone, without asking the shader
                // manager, so this shows that the handles work for other code.
                Vyx::Core::kqObject* o = Vyx::Core::kqObjectHandleManager::getCurrent()
                                             ->lookupHandle(Vyx::Core::kqHandleName(Vyx::Core::kqName(p.library),
                                                                                     Vyx::Core::kqName(name)))
                                             .getObject();
                ASSERT_TRUE(o && o->isOfType(Vyx::Gfx::kqShaderBuffer::getClassMetaSafe())) << p.library << "." << name;
                auto* buffer = static_cast<Vyx::Gfx::kqShaderBuffer*>(o);
                EXPECT_EQ(int32_t(buffer->_shaderType), type) << name;
                EXPECT_GT(buffer->getDataSize(), 0u) << name;
            }
        }
        // Unloaded while the recording sink is still in place and before the manager is destroyed.
        shaders.unloadLibraries();
    }
    Vyx::Game::setGameLogSink(old);
}
