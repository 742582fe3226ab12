#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "game/play/ScoreMessages.h"
#include "game/play/GemSpawner.h"
#include "game/play/GemSprites.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"
#include "game/play/StarPowerLink.h"
#include "game/play/tests/support_chart.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;
using namespace Vyx::Game::Testing;

namespace {

constexpr uint16_t kStar = STAR_beat, kStarLast = STAR_beat | STAR_last;

struct SpawnerTest : PlayWorld
{
    void SetUp() override
    {
        PlayWorld::SetUp();
        tuningData()._useVibrations = false;
    }
    void TearDown() override
    {
        spawner.reset();
        PlayWorld::TearDown();
    }
    GemSpawner& make(const std::vector<NoteRow>& notes, int32_t difficulty = DIFFICULTY_Expert)
    {
        writeSong("song", INSTRUMENT_Guitar, difficulty, notes);
        spawner = std::make_unique<GemSpawner>(new SongChart("song", INSTRUMENT_Guitar, difficulty, nullptr, nullptr),
                                               difficulty);
        return *spawner;
    }
    void frame(int32_t songMs)
    {
        at(songMs);
        spawner->update();
    }
    template <class T = GemSprite>
    std::vector<const T*> objects() const
    {
        std::vector<const T*> out;
        const GemList& list = spawner->getGemList();
        for (auto* node = list.first(); node; node = list.nextOf(node))
            if (const T* o = dynamic_cast<const T*>(node->object))
                out.push_back(o);
        return out;
    }
    std::vector<int32_t> gemTypes() const
    {
        std::vector<int32_t> out;
        for (const GemSprite* g : objects())
            out.push_back(g->getType());
        return out;
    }
    void event(int32_t value, int32_t noteTime)
    {
        Beat note(Vyx::Core::kqRawInit{});
        note.mTimestamp = noteTime;
        ObjectMessenger::getInstance().broadcast({11, value, &note});
    }
    std::unique_ptr<GemSpawner> spawner;
};

} // namespace

TEST_F(SpawnerTest, NotesSpawnOneLeadTimeAheadOnePerFrame)
{
    GemSpawner& s = make({{-300, 1}, {2000, 1}, {2000, 2}, {2010, 4}});
    EXPECT_EQ(s.getLeadTimeMs(), 1100);
    EXPECT_EQ(s.getNextNote(), 1); // the note before the song is skipped
    frame(899);
    EXPECT_EQ(objects().size(), 0u);
    EXPECT_EQ(gameSongTime(), 899);
    frame(901);
    EXPECT_EQ(objects().size(), 1u);
    frame(950); // two notes are due: one per frame
    EXPECT_EQ(objects().size(), 2u);
    frame(951);
    EXPECT_EQ(objects().size(), 3u);
    EXPECT_EQ(s.getNextNote(), 4);
    // The gems travel toward the catcher; reaching it at their time.
    frame(2000);
    EXPECT_NEAR(objects()[0]->getDistance(), HighwayProjection::installed().farDistance, 1.0f);
    EXPECT_EQ(s.getCurrentNote(), 2);
    // Past the end distance every gem has left.
    for (int32_t t = 2000; t < 2400; t += 33)
        frame(t);
    EXPECT_EQ(objects().size(), 0u);
}

TEST_F(SpawnerTest, TypesFollowTheNoteFlags)
{
    struct Case
    {
        NoteRow note;
        std::vector<int32_t> types;
    } cases[] = {
        {{1000, 0x05}, {kGemTap, kGemTap}},
        {{1000, 0x02, HAMMER_on}, {kGemHammer}},
        {{1000, 0x01, kStar}, {kGemStarTap}},
        {{1000, 0x01, uint16_t(kStar | HAMMER_on)}, {kGemStarHammer}},
        {{1000, 0x10}, {kGemMute}},
        {{1000, 0x11, kStar}, {kGemStarMute}},
        {{1000, 0x03, STRUM_right}, {kGemStrumRight, kGemArrow2Right}},
        {{1000, 0x07, uint16_t(STRUM_left | kStar)}, {kGemStarStrumLeft, kGemArrow3Left}},
        {{1000, 0x09, STRUM_left}, {kGemStrumLeft, kGemTap}}, // a span of three lanes has no arrow
    };
    for (const Case& c : cases)
    {
        make({c.note});
        frame(0);
        EXPECT_EQ(gemTypes(), c.types) << "gems " << int(c.note.gems) << " flags " << c.note.flags;
        spawner.reset();
    }
}

TEST_F(SpawnerTest, AChordExplodesOnOneHitAndTheExplosionEnds)
{
    make({{1000, 0x07}});
    frame(0);
    ASSERT_EQ(objects().size(), 3u);
    frame(1000);
    event(1, 1000);
    for (const GemSprite* g : objects())
    {
        EXPECT_EQ(g->getStatus(), GemSprite::kHit);
        EXPECT_EQ(g->getType(), kGemFinished);
        EXPECT_STREQ(g->getSprite().animation, "_explosions");
        EXPECT_EQ(g->getSprite().entry, g->getLane());
        EXPECT_EQ(g->getSprite().x, HighwayProjection::installed().lanePoint(g->getLane()).x);
    }
    // The null sprites' explosion lasts the fixed frame count, then the gems leave.
    for (int32_t i = 0; i < PlaySprite::kAnimationFrames - 1; ++i)
        frame(1000);
    EXPECT_EQ(objects().size(), 3u);
    frame(1000);
    EXPECT_EQ(objects().size(), 0u);
}

TEST_F(SpawnerTest, StrumLeftOverThreeLanesShowsOneGemAnArrowAndItsExplosions)
{
    make({{1000, 0x07, STRUM_left}});
    frame(0);
    auto gems = objects();
    ASSERT_EQ(gems.size(), 2u);
    EXPECT_EQ(gems[0]->getLane(), 2);
    auto arrows = objects<StrumArrowSprite>();
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0]->getType(), kGemArrow3Left);
    EXPECT_EQ(arrows[0]->getFromLane(), 2);
    EXPECT_EQ(arrows[0]->getToLane(), 0);
    event(1, 1000);
    EXPECT_STREQ(arrows[0]->getSprite().animation, "_leftExplosions");
    EXPECT_EQ(arrows[0]->getSprite().entry, 4); // lane + 2
    EXPECT_EQ(arrows[0]->getExtraCount(), 3);
    EXPECT_EQ(arrows[0]->getExtra(0).y, float(HighwayProjection::installed().lanePoint(2).y - 10));
}

TEST_F(SpawnerTest, MissesDimAndTheInputResetRemovesThem)
{
    make({{1000, 0x01}, {1500, 0x02, 0, 400}});
    frame(0);
    frame(500);
    ASSERT_EQ(objects().size(), 3u); // two gems and a tail
    event(3, 1000);
    EXPECT_EQ(objects()[0]->getStatus(), GemSprite::kMissed);
    EXPECT_FALSE(objects()[0]->hasEnabledLook());
    event(1, 1500);
    auto tails = objects<TailedGemSprite>();
    ASSERT_EQ(tails.size(), 1u);
    EXPECT_TRUE(tails[0]->tailWasHit());
    event(5, 1500);
    EXPECT_TRUE(tails[0]->isHeld());
    EXPECT_EQ(tails[0]->getSprite().look, 1); // a held tail shows the star-power look
    event(12, 0);
    frame(600);
    EXPECT_EQ(gemTypes(), (std::vector<int32_t>{kGemFinished})); // only the exploding gem is left
}

TEST_F(SpawnerTest, ALostPhraseTurnsItsStarGemsIntoNormalOnes)
{
    GemSpawner& s =
        make({{1000, 1, kStar}, {1200, 1, kStar}, {3000, 1, kStar}, {3200, 1, kStarLast}, {5000, 1}, {7000, 1, kStar}});
    frame(0);
    frame(101);
    EXPECT_EQ(gemTypes(), (std::vector<int32_t>{kGemStarTap, kGemStarTap}));
    frame(1000);
    EXPECT_EQ(s.getCurrentNote(), 0);
    event(11, 0);
    EXPECT_TRUE(s.isPhraseBroken());
    EXPECT_EQ(gemTypes(), (std::vector<int32_t>{kGemTap, kGemTap}));
    EXPECT_EQ(s.getChart()->getNote(3)->mFlags, 0); // cleared to the phrase's end
    frame(1950);
    frame(2150);
    EXPECT_EQ(gemTypes().back(), kGemTap);
    frame(3901); // a note outside any phrase ends the broken state
    EXPECT_FALSE(s.isPhraseBroken());
    frame(5901);
    EXPECT_EQ(gemTypes().back(), kGemStarTap); // the next phrase shows star gems again
}

TEST_F(SpawnerTest, BeatLinesDrainStarPowerAndTheRewindGoesFiveBeatsBack)
{
    MessageLog beats({13});
    GemSpawner& s = make({{1000, 1}});
    frame(-1200);
    EXPECT_EQ(beats.messages.size(), 0u);
    frame(-1099); // the beat at 0 comes into reach
    ASSERT_EQ(beats.messages.size(), 1u);
    EXPECT_EQ(beats.messages[0].mValue, 1);
    EXPECT_EQ(beats.messages[0].number(), 4);
    EXPECT_EQ(objects<FretObject>().size(), 1u);
    for (int32_t t = -1000; t <= 3100; t += 33)
        frame(t);
    EXPECT_EQ(s.getBeatCursor(), 7); // beats 0 .. 3000 have passed
    EXPECT_EQ(s.rewindForResume(), -2500);
    EXPECT_EQ(s.getCountdownCursor(), 2);
    // The countdown shows 3, 2, 1 on the last three beats before the resume point, each
    // with the drumstick click.
    std::vector<int32_t> shown, clicked;
    GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound sound) {
        EXPECT_EQ(sound, GlobalSound::PauseDrumstickClick);
        clicked.push_back(s.getCountdown().frame);
    });
    for (int32_t t = 600; t <= 3100; t += 50)
    {
        at(t);
        int32_t clicks = s.getCountdownClicks();
        s.updateResumeCountdown();
        if (s.getCountdownClicks() != clicks)
            shown.push_back(s.getCountdown().frame);
    }
    setGlobalSoundSink(previous);
    EXPECT_EQ(shown, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(clicked, shown);
}

TEST_F(SpawnerTest, ChartsWithoutBeatsOrTimeSignatureSpawnNoBeatLines)
{
    MessageLog beats({13});
    writeNotes(ChartFiles::gems("bare", 0, 3), {{500, 1}});
    spawner = std::make_unique<GemSpawner>(new SongChart("bare", 0, 3, nullptr, nullptr), 3);
    for (int32_t t = -2000; t < 2000; t += 100)
        frame(t);
    EXPECT_EQ(beats.messages.size(), 0u);
    EXPECT_EQ(spawner->rewindForResume(), 0);
    spawner->updateResumeCountdown();
    EXPECT_FALSE(spawner->getCountdown().visible);
}

TEST_F(SpawnerTest, TheAudioWaitHidesOnlyWhenThereIsAStream)
{
    GemSpawner& s = make({{1000, 1}, {1500, 1}});
    s.waitForAudio(false);
    EXPECT_FALSE(s.isHidden());
    frame(0);
    EXPECT_EQ(objects().size(), 1u);
    s.waitForAudio(true);
    frame(500); // hidden: the note passes without an object
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_EQ(s.getNextNote(), 2);
    s.resetAudioWait();
    EXPECT_FALSE(s.isHidden());
}

TEST_F(SpawnerTest, VibrationsGiveEachSustainedFretTwoObjects)
{
    tuningData()._useVibrations = true;
    make({{1000, 0x03, 0, 500}});
    frame(0);
    EXPECT_EQ(objects<TailVibrationSprite>().size(), 2u);
    EXPECT_EQ(objects<TailedGemSprite>().size(), 4u);
}

TEST_F(SpawnerTest, TheSongResultStopsTheSpawner)
{
    GemSpawner& s = make({{1000, 1}, {3000, 1}});
    frame(0);
    ObjectMessenger::getInstance().broadcast({17, 1});
    EXPECT_EQ(s.getState(), GemSpawner::kStopped);
    frame(2500);
    EXPECT_EQ(s.getNextNote(), 1);
}

namespace {
struct Power : StarPowerLink
{
    bool isStarPowerActive() const override { return true; }
};
} // namespace

TEST_F(SpawnerTest, GemsMadeDuringStarPowerStartInItsLook)
{
    Power power;
    setStarPowerLink(&power);
    make({{1000, 1}});
    frame(0);
    EXPECT_EQ(objects()[0]->getLook(), 1);
    ObjectMessenger::getInstance().broadcast({13, 9});
    EXPECT_EQ(objects()[0]->getLook(), 0);
    setStarPowerLink(nullptr);
}

TEST_F(SpawnerTest, TheRewindOfAPackWithFarApartBeatsStaysInRange)
{
    // Beats from a pack file may lie anywhere in the int32 range; the rewind is their distance.
    writeNotes(ChartFiles::gems("wide", 0, 3), {{500, 1}});
    writeBeats(ChartFiles::frets("wide"), {INT32_MIN, INT32_MIN + 1, -5, 0, INT32_MAX});
    writeTimeSig(ChartFiles::timeSignature("wide"), 4);
    spawner = std::make_unique<GemSpawner>(new SongChart("wide", 0, 3, nullptr, nullptr), 3);
    frame(-2000);
    EXPECT_EQ(spawner->rewindForResume(), INT32_MIN); // from the beat at 0 back to the first: clamped
    for (int32_t t = 0; t < 200; t += 33)
        frame(t);
    EXPECT_EQ(spawner->getBeatCursor(), 4);
    EXPECT_EQ(spawner->rewindForResume(), INT32_MIN); // from the last beat back to the first
}

namespace {

// The spawner over the sample data folder's sprite table and sheets, drawing into a headless
// sprite renderer whose quads a test counts by layer.
struct SpawnerDrawTest : SpawnerTest
{
    void SetUp() override
    {
        SpawnerTest::SetUp();
        const std::filesystem::path sprites = std::filesystem::path(VQ_SAMPLE_DATA) / "Data/Sprites";
        if (!std::filesystem::exists(sprites / "Animations_3gs.kqx"))
            GTEST_SKIP() << "no sample data folder at " << VQ_SAMPLE_DATA;
        std::filesystem::copy(sprites, app / "Data/Sprites", std::filesystem::copy_options::recursive);
        registerSpriteDataClasses();
        _old = setSpriteBucketList(_renderer.get());
        ASSERT_TRUE(SpriteAnimationSystem::getInstance().load(true));
    }
    void TearDown() override
    {
        SpriteAnimationSystem::getInstance().clear();
        _renderer->flush();
        _renderer->flush();
        _renderer->clear();
        setSpriteBucketList(_old);
        _renderer.reset();
        SpawnerTest::TearDown();
    }
    // Quads drawn on a layer since the last flush.
    int32_t quads(int32_t layer) const
    {
        int32_t n = 0;
        for (const SpriteBucket* b : _renderer->bucketsInUse())
            n += b->_primitiveCounts[layer] / 2;
        return n;
    }
    std::unique_ptr<SpriteRenderer> _renderer = std::make_unique<SpriteRenderer>();
    SpriteRenderer* _old = nullptr;
};

} // namespace

// The resume countdown's background and numbers were updated but never drawn, and the
// countdown's own draw of the spawner came on top of the frame's draw (every gem twice).
TEST_F(SpawnerDrawTest, TheResumeCountdownDrawsItsSpritesAndEachGemOnce)
{
    GemSpawner& s = make({{1000, 1}, {1000, 8}});
    for (int32_t t = -1000; t <= 500; t += 33)
        frame(t);
    ASSERT_EQ(objects().size(), 2u);
    _renderer->flush();
    s.draw();
    const int32_t gems = quads(4), plain = quads(0);
    EXPECT_EQ(gems, 2);
    EXPECT_EQ(plain, 0) << "no countdown outside a resume";
    _renderer->flush();
    s.updateResumeCountdown();
    s.draw();
    EXPECT_EQ(quads(4), gems) << "each gem drawn once in a countdown frame";
    EXPECT_EQ(quads(0), 1) << "the resume background (the numbers still hidden)";
    _renderer->flush();
    s.draw();
    EXPECT_EQ(quads(0), 0) << "a frame without the countdown's step shows none of it";
}

// A struck tail fades as every highway object does: from its note time on its alpha runs
// back to the tuning's start alpha over the fade-out; only an exploding gem turns its fade
// off. (The tail switched its fade off when struck and stayed opaque.)
TEST_F(SpawnerTest, AStruckTailFadesOutFromItsNoteTimeAsEveryHighwayObjectDoes)
{
    const Data::SystemData& t = tuningData();
    ASSERT_GT(t._gemsFadeOutMS, 0);
    make({{1500, 0x02, 0, 2000}});
    frame(0);
    frame(500);
    auto tails = objects<TailedGemSprite>();
    ASSERT_EQ(tails.size(), 1u);
    for (int32_t ms = 500; ms < 1500; ms += 50)
        frame(ms);
    EXPECT_FLOAT_EQ(tails[0]->getSprite().alpha, t._gemsEndAlpha);
    frame(1500);
    event(1, 1500);
    event(5, 1500);
    ASSERT_TRUE(tails[0]->tailWasHit());
    for (int32_t ms = 1550; ms <= 1500 + t._gemsFadeOutMS + 100; ms += 50)
        frame(ms);
    EXPECT_FLOAT_EQ(tails[0]->getSprite().alpha, t._gemsStartAlpha);
    EXPECT_FLOAT_EQ(tails[0]->getCap().alpha, t._gemsStartAlpha);
}
