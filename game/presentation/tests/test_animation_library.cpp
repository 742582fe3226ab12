// The animation library over a catalogue of its own: lookups, preloads by instrument, tempo
// and gender, the special sets' entries, star-power sets and the random picks, with entries,
// zones and lists that are not there.
#include <gtest/gtest.h>

#include "game/data/AnimationData.h"
#include "game/play/SongSections.h"
#include "support_animation_library.h"

using namespace Vyx;
using Game::AnimatedModel;
using Game::AnimationLibrary;

namespace {

struct Library : Game::Test::LibraryFolder
{
};

const char* keyOf(const Game::Data::AnimationDatum* d) { return d ? d->_key.c_str() : "(null)"; }

TEST_F(Library, LookupsAndTheSpecialEntries)
{
    writeCatalogue();
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(lib->special(), nullptr);
    ASSERT_NE(lib->fingers(), nullptr);
    ASSERT_NE(lib->faces(), nullptr);
    struct Row
    {
        const char* what;
        const Game::Data::AnimationDatum* got;
        const char* key;
    };
    const Row rows[] = {
        // A later datum of the same key replaces the earlier.
        {"the later of two keys", lib->findAnimation("dup"), "dup"},
        {"an unknown name", lib->findAnimation("nothing"), "(null)"},
        {"the instrument matches", lib->findAnimationForInstrument("bassOnly", 1), "bassOnly"},
        {"another instrument", lib->findAnimationForInstrument("bassOnly", 0), "(null)"},
        {"guitar medium default", lib->getDefaultAnimation(AnimationLibrary::tempoEntry(0, 0)), "idle_medium"},
        {"guitar fast default", lib->getDefaultAnimation(AnimationLibrary::tempoEntry(0, 1)), "idle_fast"},
        {"a tempo past fast", lib->getDefaultAnimation(AnimationLibrary::tempoEntry(0, 3)), "(null)"},
        {"instrument 2", lib->getIntroAnimation(AnimationLibrary::tempoEntry(2, 0)), "(null)"},
        {"tempo all (-1)", lib->getIntroAnimation(AnimationLibrary::tempoEntry(0, -1)), "(null)"},
        {"result 5", lib->getSongOverAnimation(AnimationLibrary::resultEntry(0, 5)), "over5"},
        {"result 6 counts as 5", lib->getSongOverAnimation(AnimationLibrary::resultEntry(0, 6)), "over5"},
        {"a result past 6", lib->getSongOverAnimation(AnimationLibrary::resultEntry(0, 99)), "over5"},
        {"a negative result", lib->getSongOverAnimation(AnimationLibrary::resultEntry(0, -4)), "over0"},
        {"a song-over row of instrument 3", lib->getSongOverAnimation(AnimationLibrary::resultEntry(3, 0)), "(null)"},
        {"the neck arm", lib->getNeckArmAnimation(), "neck"},
        {"guitar strum", lib->getRandomStrumAnimation(0), "strum"},
        {"bass strum", lib->getRandomStrumAnimation(1), "bass_strum"},
        {"strum of instrument 2", lib->getRandomStrumAnimation(2), "(null)"},
        {"okay face", lib->getRandomFacialAnimation(2), "face_okay"},
        {"an empty face list", lib->getRandomFacialAnimation(0), "(null)"},
        {"a missing face list", lib->getRandomFacialAnimation(1), "(null)"},
        {"zone 4", lib->getRandomFacialAnimation(4), "(null)"},
        {"zone -1", lib->getRandomFacialAnimation(-1), "(null)"},
        {"finger of green", lib->getRandomFingerAnimation(1), "finger_g"},
        {"finger of a key without a list", lib->getRandomFingerAnimation(8), "(null)"},
        {"finger of key 0", lib->getRandomFingerAnimation(0), "(null)"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(keyOf(r.got), r.key) << r.what;
    EXPECT_STREQ(lib->findAnimation("dup")->_maleFilename.c_str(), "dup_second");
    EXPECT_EQ(AnimationLibrary::resultEntry(1, 6), 11);
    // Fret positions: the list's value; 0.5 for an empty list, a missing key and key 0.
    EXPECT_FLOAT_EQ(lib->getFretPosition(1), 0.25f);
    EXPECT_FLOAT_EQ(lib->getFretPosition(2), 0.5f);
    EXPECT_FLOAT_EQ(lib->getFretPosition(4), 0.5f);
    EXPECT_FLOAT_EQ(lib->getFretPosition(0), 0.5f);
}

TEST_F(Library, StarPowerSetsAreRememberedAndSlidesEndAtTheCount)
{
    writeCatalogue();
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    // Before any pick the remembered set is set 0.
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(0, 1, 0)), "sp_slide1");
    EXPECT_STREQ(keyOf(lib->pickStarPowerIntro(0, 1)), "sp_intro");
    EXPECT_EQ(lib->getStarPowerSet(), 0);
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(0, 0, 1)), "sp_slide0");
    // n equal to the list's count, a negative n, an empty entry and an entry outside the array.
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(0, 2, 1)), "(null)");
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(0, -1, 1)), "(null)");
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(1, 0, 0)), "(null)");
    EXPECT_STREQ(keyOf(lib->getStarPowerSlideAnimation(0, 0, 5)), "(null)");
    EXPECT_STREQ(keyOf(lib->pickStarPowerIntro(0, 7)), "(null)");
}

TEST_F(Library, AnEmptyStarPowerListHasNoSetZero)
{
    writeCatalogue(Game::Test::performerCatalogue("this.noSets"));
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    EXPECT_EQ(lib->pickStarPowerIntro(0, 0), nullptr);
    // The remembered set 0 is no set of an empty list: nothing, not the slot past its end.
    EXPECT_EQ(lib->getStarPowerSlideAnimation(0, 0, 0), nullptr);
}

TEST_F(Library, WithoutTheCatalogueEveryLookupIsEmpty)
{
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->count(), 0);
    EXPECT_EQ(lib->findAnimation("idle"), nullptr);
    EXPECT_EQ(lib->getDefaultAnimation(0), nullptr);
    EXPECT_EQ(lib->pickStarPowerIntro(0, 0), nullptr);
    EXPECT_EQ(lib->getStarPowerSlideAnimation(0, 0, 0), nullptr);
    EXPECT_EQ(lib->getNeckArmAnimation(), nullptr);
    EXPECT_EQ(lib->getRandomStrumAnimation(0), nullptr);
    EXPECT_EQ(lib->getRandomFacialAnimation(2), nullptr);
    EXPECT_EQ(lib->getRandomFingerAnimation(1), nullptr);
    EXPECT_FLOAT_EQ(lib->getFretPosition(1), 0.5f);
    EXPECT_EQ(lib->makeEventDatum("idle", 100), nullptr);
}

TEST_F(Library, PreloadsFollowInstrumentTempoAndGender)
{
    writeCatalogue();
    for (const char* name : {"idle", "idle_fast", "idle_medium", "bassOnly", "maleOnly", "over0", "over5", "neck"})
        writeAnimation(name);
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    {
        AnimatedModel model(nullptr);
        model.loadAnimationList("");
        lib->preloadAnimations(&model, 0, false, 1);
        // Tempo 1 loads the data of tempo 1 or all and skips tempo 0; bass and the male-only
        // datum stay out for a female guitarist.
        EXPECT_TRUE(model.hasAnimation("idle"));
        EXPECT_TRUE(model.hasAnimation("idle_fast"));
        EXPECT_TRUE(model.hasAnimation("neck"));
        EXPECT_FALSE(model.hasAnimation("idle_medium"));
        EXPECT_FALSE(model.hasAnimation("bassOnly"));
        EXPECT_FALSE(model.hasAnimation("maleOnly"));
        // A second preload loads nothing twice.
        lib->preloadAnimations(&model, 0, false, 1);
        int32_t idles = 0;
        for (const AnimatedModel::ListNode* n = model.getAnimationList(); n; n = n->next)
            idles += std::string(n->name) == "idle";
        EXPECT_EQ(idles, 1);
    }
    {
        AnimatedModel model(nullptr);
        model.loadAnimationList("");
        lib->preloadAnimations(&model, 0, true, 0);
        EXPECT_TRUE(model.hasAnimation("maleOnly"));
        EXPECT_TRUE(model.hasAnimation("idle_medium"));
    }
    {
        AnimatedModel model(nullptr);
        model.loadAnimationList("");
        lib->preloadSongOverAnimations(&model, 0, true);
        EXPECT_TRUE(model.hasAnimation("over0"));
        EXPECT_TRUE(model.hasAnimation("over5"));
        EXPECT_TRUE(model.hasAnimation("idle_fast")); // default entry row x 2 + 1
        EXPECT_FALSE(model.hasAnimation("idle"));
        // A row outside the two instruments loads nothing.
        AnimatedModel other(nullptr);
        other.loadAnimationList("");
        lib->preloadSongOverAnimations(&other, 2, true);
        EXPECT_EQ(other.getAnimationList(), nullptr);
    }
}

TEST_F(Library, TimedEventsGetACopyWithTheirDuration)
{
    writeCatalogue();
    AnimationLibrary* lib = AnimationLibrary::getInstance();
    Game::Data::AnimationDatum* event = lib->makeEventDatum("rocking", 1500);
    ASSERT_NE(event, nullptr);
    EXPECT_NE(event, lib->findAnimation("rocking"));
    EXPECT_EQ(event->_scaledDuration, 1500);
    EXPECT_EQ(lib->findAnimation("rocking")->_scaledDuration, -1);
    // A receiver that keeps the datum holds it past the next event.
    Core::kqSmartPointer<Game::Data::AnimationDatum> kept = event;
    ASSERT_NE(lib->makeEventDatum("idle", 20), nullptr);
    EXPECT_STREQ(kept->_key.c_str(), "rocking");
    EXPECT_EQ(lib->makeEventDatum("no such event", 20), nullptr);
}

} // namespace
