/*
 * Checks how songs are compared and shown in lists, and how a set of game restrictions is read and
 * changed. Sort keys drop a leading article and ignore case, and comparisons give -1, 0 or 1.
 * Several tests feed values from outside the expected range, such as oversized scores or unknown
 * intensities, which must give a defined result.
 */
#include <gtest/gtest.h>

#include "interface/play/GameRestrictions.h"
#include "interface/play/Song.h"
#include "interface/play/tests/support_song_world.h"

namespace Vyx::Play {
namespace {

// The score text and the remaining fields are fixed, so two songs differ just in what a test
// passes.
Song song(const std::string& title, const std::string& artist, int32_t stars = 0, int32_t intensity = 0)
{
    return Song(title, artist, "0", stars, intensity, "0", "Easy", "");
}

struct SongKeys : ::testing::Test
{
    Play::Test::SongWorld world;
};

TEST_F(SongKeys, ALeadingArticleAndLetterCaseLeaveTheKeyAlone)
{
    // The article goes only as a whole word. If "An" were cut from "Anthem", "THEM" would sort
    // after "BRIDGE" and the last row would give 1.
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"The Tuning Forks", "Tuning Forks", 0}, {"open strings", "Open Strings", 0}, {"A Minor", "Minor", 0},
        {"An Echo", "Echo", 0},                  {"Theory", "Echo", 1},                {"Anthem", "Bridge", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(song(c.a, "").compareByTitle(song(c.b, "")), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(song("", c.a).compareByArtist(song("", c.b)), c.order) << c.a << " / " << c.b;
    }
    EXPECT_EQ(song("The Tuning Forks", "").songTitleToCompare(), "TUNING FORKS");
    // The order above cannot show this: "ORY" would sort after "ECHO" just as "THEORY" does.
    EXPECT_EQ(song("Theory", "").songTitleToCompare(), "THEORY");
}

TEST_F(SongKeys, TheSameArtistOrdersByTitleOnlyWhenAsked)
{
    const Song a = song("Open Strings", "The Tuning Forks"), b = song("Fret Runner", "Tuning Forks");
    // Both artists reduce to "TUNING FORKS", so the result is a tie until the titles decide: "OPEN
    // STRINGS" comes after "FRET RUNNER".
    EXPECT_EQ(a.compareByArtist(b), 0);
    EXPECT_EQ(a.compareByArtistThenTitle(b), 1);
    EXPECT_EQ(b.compareByArtistThenTitle(a), -1);
}

TEST_F(SongKeys, TheGoldenFiveSortsAboveFiveAndReadsGolden)
{
    const Song golden = song("x", "", Song::kGoldenStars), five = song("y", "", 5);
    EXPECT_EQ(golden.compareByStarRank(five), 1);
    EXPECT_EQ(five.compareByStarRank(song("z", "", 5)), 0);
    EXPECT_EQ(golden.highStarRankAsString(), "Golden");
    EXPECT_EQ(five.highStarRankAsString(), "5");
}

TEST_F(SongKeys, TheHighScoreTextGivesItsIntegerOnce)
{
    // Text without a number gives 0, and a number too large for 32 bits is held at the maximum
    // instead of wrapping round.
    struct Case
    {
        const char* text;
        int32_t value;
    } cases[] = {{"0", 0}, {"12345", 12345}, {"no number", 0}, {"", 0}, {"99999999999", INT32_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(Song("t", "a", c.text, 0, 0, "0", "Easy", "").highScoreInteger(), c.value) << c.text;
}

TEST_F(SongKeys, EqualProgressOrdersByTitle)
{
    Song a = song("Bravo", ""), b = song("Alpha", ""), c = song("Zulu", "");
    a.setChallengeProgress(2), b.setChallengeProgress(2), c.setChallengeProgress(1);
    // Both stand at 2, so the titles decide. Zulu has progress 1 and comes first in the next
    // check, although its title is last.
    EXPECT_EQ(a.compareByProgress(b), 1);
    EXPECT_EQ(c.compareByProgress(b), -1);
    EXPECT_EQ(a.challengeProgressAsString(), "2");
    // The viewer gives shares: a half orders before one whole and reads as a decimal.
    Song half = song("Yankee", "");
    half.setChallengeProgress(0.5f);
    EXPECT_EQ(half.compareByProgress(c), -1);
    EXPECT_EQ(half.challengeProgressAsString(), "0.5");
}

// The intensity comes from data: a value past the four names has an empty name, no read
// past the table.
TEST_F(SongKeys, AnIntensityOutsideTheGamesFourHasAnEmptyName)
{
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(song("t", "", 0, i).intensityAsString().empty()) << i;
    // The values just outside either end, and one far beyond.
    for (int32_t i : {-1, 4, 1000})
        EXPECT_EQ(song("t", "", 0, i).intensityAsString(), "") << i;
}

TEST(GameRestrictions, FreshOneAllowsEverythingAndOutsideIndexesAreIgnored)
{
    GameRestrictions r;
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(r.getInstrumentEnabled(i));
    for (int32_t d = 0; d < 4; ++d)
        EXPECT_TRUE(r.getDifficultyEnabled(d));
    EXPECT_TRUE(r.songArray().empty());
    // Asks for true on purpose: an ignored index must still read as false afterwards.
    r.setInstrument(2, true), r.setDifficulty(-1, true), r.setDifficulty(4, true);
    EXPECT_FALSE(r.getInstrumentEnabled(2));
    EXPECT_FALSE(r.getDifficultyEnabled(-1));
    EXPECT_FALSE(r.getDifficultyEnabled(4));
    r.setInstrument(0, false);
    EXPECT_FALSE(r.getInstrumentEnabled(0));
    r.addSong("Open Strings", true), r.addSong("Fret Runner", false);
    ASSERT_EQ(r.songArray().size(), 2u);
    EXPECT_EQ(r.songArray()[1]->name(), "Fret Runner");
    EXPECT_FALSE(r.songArray()[1]->enabled());
}

} // namespace
} // namespace Vyx::Play
