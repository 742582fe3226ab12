/*
 * Writes small song files into the test's data folder, lets the SongList singleton read them, and
 * checks the lookups, totals and random picks made over the loaded songs. A file has to be in
 * place before a test first asks for the instance, because there is no separate load call, and the
 * fixture destroys the instance afterwards so that the next test reads its own file. Statistics
 * and high scores are separate records of a song, and the tests fill them in by hand after
 * loading. Missing and damaged files must both end in an empty but usable list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/object/kqObjectVector.h"
#include "game/data/SongList.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;

namespace {

// A song of the file: the name, the level and, when asked, a high-score record of the
// file's own that loading must not keep.
std::string song(const std::string& refname, const std::string& songString, bool withStoredScore = false)
{
    // The arguments go into the XML unescaped, so they must not contain quotes, ampersands or
    // angle brackets. The refname doubles as the level file name.
    std::string text = "\t<object refname=\"" + refname + "\" type=\"SongDefinition\" root=\"true\">\n"
                       "\t\t<var name=\"_songString\" value=\"" + songString + "\"/>\n"
                       "\t\t<var name=\"_levelFileNoExtension\" value=\"" + refname + "\"/>\n";
    // The reference points to an object that is written further down, after the song itself. Its
    // refname is fixed, so only one song of a file should ask for a stored score.
    if (withStoredScore)
        text += "\t\t<var name=\"_highScores\" count=\"1\">\n\t\t\t<vectoritem ref=\"this.stored\"/>\n\t\t</var>\n";
    text += "\t</object>\n";
    if (withStoredScore)
        text += "\t<object refname=\"stored\" type=\"HighScoreData\">\n"
                "\t\t<var name=\"_highScore\" value=\"999999\"/>\n\t\t<var name=\"_starRank\" value=\"5\"/>\n\t</object>\n";
    return text;
}

// Fixture that ties the singleton's life to one test: loadSongs writes the file and then creates
// the list from it, and TearDown removes the list again.
struct Songs : GameDataFolder
{
    SongList* loadSongs(const std::string& body)
    {
        // The extra LocalizedString is a root object too, so the song counts in the tests also
        // show that roots of another type are passed over: three songs and this one still give a
        // count of 3.
        write("Kqx/Songlist.kqx", "<kqx>\n" + body + "\t<object refname=\"other\" type=\"LocalizedString\" root=\"true\"/>\n</kqx>\n");
        return SongList::getInstance();
    }
    void TearDown() override
    {
        // The list goes before the base class clears up, and has to go at all because a surviving
        // instance would show its old songs to the next test.
        SongList::destroyInstance();
        GameDataFolder::TearDown();
    }
    // Completions, star rank and score of one song at an instrument and difficulty.
    static void played(SongDefinition* s, int32_t instrument, int32_t difficulty, int32_t completed, int8_t stars = 0,
                       int32_t score = 0)
    {
        PersistentData* p = s->getPersistentData(instrument, difficulty);
        // An ASSERT in a helper returns from the helper only; the calling test carries on. It also
        // needs the helper to return void.
        ASSERT_NE(p, nullptr);
        p->_timesCompleted = completed;
        // Runs played and runs completed are kept equal here, so averages come out the same
        // whichever of the two they are divided by.
        p->_timesPlayed = completed;
        p->_starRank = stars;
        p->_score = score;
    }
};

} // namespace

TEST_F(Songs, EachSongGetsFreshRecordsInFileOrder)
{
    // The first and third song share the string "First" on purpose, for the duplicate lookup
    // below. Only the first brings a stored score.
    SongList* list = loadSongs(song("one", "First", true) + song("two", "Second") + song("three", "First"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getSongCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        SongDefinition* s = list->getSong(i);
        // One high-score record for each of the two instruments. The first song's file listed a
        // single record, so a count of 2 already shows that the file's vector was not taken over.
        EXPECT_EQ(s->_highScores._count, 2u);
        EXPECT_EQ(s->_persistentData._count, 2u);
        for (int32_t instrument = 0; instrument < 2; ++instrument)
        {
            EXPECT_EQ(s->getHighScore(instrument)->_highScore, 0); // the file's own record is gone
            for (int32_t d = 0; d < 4; ++d)
                EXPECT_EQ(s->getPersistentData(instrument, d)->_timesPlayed, 0);
        }
        EXPECT_EQ(s->_contentPack, nullptr);
        EXPECT_EQ(s->_genre, GENRE_Unknown);
        EXPECT_EQ(s->_intensity[1], INTENSITY_Moderate);
    }
    EXPECT_EQ(list->findSongIndex("First"), 0); // the lowest of two equal strings
    EXPECT_EQ(list->findSongIndex("Second"), 1);
    EXPECT_EQ(list->findSongIndex("Third"), -1);
    EXPECT_EQ(list->findSongIndex(nullptr), -1);
    // Indices just below and just past the three songs give null instead of reading outside the
    // list.
    EXPECT_EQ(list->getSong(-1), nullptr);
    EXPECT_EQ(list->getSong(3), nullptr);
    EXPECT_EQ(list->getLocalizedBio(7), nullptr);
    SongDefinition* first = list->getSong(0);
    // Only a plain relative path comes back unchanged. A climb to the parent folder, a leading
    // slash, a device prefix and an empty name all give an empty path.
    struct Track { const char* name; std::string path; } tracks[] = {
        {"Audio/one.ogg", "Audio/one.ogg"}, {"../one.ogg", ""}, {"/one.ogg", ""}, {"dev:one.ogg", ""}, {"", ""},
    };
    for (const Track& t : tracks)
    {
        first->_trackNames[0] = Vyx::Core::kqStringRef(t.name);
        EXPECT_EQ(first->getTrackPath(0), t.path) << t.name;
    }
    // The loop wrote slot 0 only, so this index has no name from the test and gives an empty path
    // as well.
    EXPECT_EQ(first->getTrackPath(2), "");
}

TEST_F(Songs, CountsTotalsAndAveragesFollowTheInstrumentRules)
{
    SongList* list = loadSongs(song("a", "A") + song("b", "B") + song("c", "C"));
    ASSERT_EQ(list->getSongCount(), 3);
    SongDefinition *a = list->getSong(0), *b = list->getSong(1);
    played(a, 0, 3, 2, 6, 5000); // gold stars on expert guitar
    played(a, 1, 0, 1, 4, 800);
    played(b, 0, 1, 1, 3, 1200);
    // High-score ranks are set apart from the statistics written by played(), and
    // getTotalHighScoreStarRank reads these. Song b has none on instrument 0, which therefore
    // totals 5 for a's rank of 6.
    a->getHighScore(0)->_starRank = 6;
    a->getHighScore(1)->_starRank = 2;
    b->getHighScore(1)->_starRank = 4;
    // A sum over runs, not an average: 6.0 over the two runs recorded above gives a multiplier of
    // 3.0.
    a->getPersistentData(0, 3)->_totalAverageMultiplierValue = 6.0f;

    // -2 adds both instruments: 2 + 1 = 3 completed and 5 + 6 = 11 stars. -3 takes each song once
    // with its better instrument: a and b make 2 completed, and 5 + 4 = 9 stars. Other values
    // outside 0 and 1, such as 2 and -1, give 0.
    struct Count { int32_t instrument; int32_t completed; int32_t stars; } counts[] = {
        {0, 2, 5}, {1, 1, 6}, {-2, 3, 11}, {-3, 2, 9}, {2, 0, 0}, {-1, 0, 0},
    };
    for (const Count& c : counts)
    {
        EXPECT_EQ(list->countCompletedSongs(c.instrument), c.completed) << c.instrument;
        EXPECT_EQ(list->getTotalHighScoreStarRank(c.instrument), c.stars) << c.instrument;
    }
    EXPECT_EQ(list->countSongsCompletedAtDifficulty(0, 3), 1);
    // With -2 either instrument will do: song a was completed at difficulty 0 on instrument 1
    // only, and still counts.
    EXPECT_EQ(list->countSongsCompletedAtDifficulty(-2, 0), 1);
    EXPECT_EQ(list->getTotalTimesCompleted(0), 3);
    EXPECT_EQ(list->getTotalStars(0), 8); // 6 counts as 5
    EXPECT_EQ(list->getTotalBestScore(0), 6200);
    EXPECT_EQ(list->getHighestBestScore(0), 5000);
    EXPECT_EQ(list->getHighestTotalStars(0), 5);
    EXPECT_FLOAT_EQ(list->getAverageStarRank(0, 3), 5.0f);
    EXPECT_FLOAT_EQ(list->getHighestStarRankAtDifficulty(0, 3), 5.0f);
    EXPECT_FLOAT_EQ(list->getAverageMultiplier(0), 3.0f / 2.0f); // (3.0 + 0.0) over two completed songs
    EXPECT_FLOAT_EQ(list->getHighestAverageMultiplier(0), 3.0f);
    EXPECT_EQ(list->getHighestScoreAtDifficulty(0, 1), 1200);
    list->clearHighScores();
    EXPECT_EQ(list->getTotalHighScoreStarRank(-2), 0);
    EXPECT_EQ(list->getTotalTimesCompleted(0), 3); // the statistics stay
}

TEST_F(Songs, RandomPicksStayWithinTheirRules)
{
    SongList* list = loadSongs(song("a", "A") + song("b", "B") + song("c", "C") + song("d", "D"));
    ASSERT_EQ(list->getSongCount(), 4);
    // Ranks become 5, 5, 1 and, by the next statement, 6. Only song 2 lies below five stars, so it
    // is the single candidate and the random pick has a fixed answer.
    for (int32_t i = 0; i < 4; ++i)
        list->getSong(i)->getHighScore(0)->_starRank = i == 2 ? 1 : 5;
    list->getSong(3)->getHighScore(0)->_starRank = 6;
    played(list->getSong(0), 0, 0, 1);
    // Completed on instrument 1, which shows that the play count behind pickLowPlaycountSong is
    // not limited to instrument 0.
    played(list->getSong(1), 1, 0, 9);
    played(list->getSong(2), 0, 2, 2);
    // Average (1 + 9 + 2) / 4 = 3: songs 0 and 2 qualify, song 1 is above it, song 3 unplayed.
    for (int round = 0; round < 40; ++round)
    {
        EXPECT_EQ(list->pickLowestStarRankSong(0), list->getSong(2));
        SongDefinition* low = list->pickLowPlaycountSong();
        EXPECT_TRUE(low == list->getSong(0) || low == list->getSong(2));
    }
    // Now all four songs hold five stars or gold, and with no candidate left the pick gives null.
    list->getSong(2)->getHighScore(0)->_starRank = 5;
    EXPECT_EQ(list->pickLowestStarRankSong(0), nullptr);
}

// A pick given a Random of its own draws only from it: the same seed picks the same songs
// whatever the game's numbers did in between.
TEST_F(Songs, APickGivenItsOwnRandomIsNotMovedByTheGamesDraws)
{
    SongList* list = loadSongs(song("a", "A") + song("b", "B") + song("c", "C") + song("d", "D"));
    ASSERT_EQ(list->getSongCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        played(list->getSong(i), 0, 0, 1); // all of rank 0, each completed once: every song qualifies
    // Every call builds its generator anew from 7, so two calls can differ only through the draws
    // made on the game's shared generator in between.
    auto picks = [list](int32_t gameDraws) {
        Vyx::Game::Random own(7);
        own.seed();
        for (int32_t i = 0; i < gameDraws; ++i)
            Vyx::Game::gameRandom().next();
        std::vector<SongDefinition*> out;
        for (int round = 0; round < 8; ++round)
        {
            // Both kinds of pick draw in turn from the same generator, so an extra or missing draw
            // in one shifts all that follow.
            out.push_back(list->pickLowestStarRankSong(0, own));
            out.push_back(list->pickLowPlaycountSong(own));
        }
        return out;
    };
    const std::vector<SongDefinition*> first = picks(0);
    for (int32_t draws : {1, 2, 3, 101})
        EXPECT_EQ(picks(draws), first) << draws;
    // Different songs over the rounds: the picks do draw.
    EXPECT_NE(std::count(first.begin(), first.end(), first.front()), std::ptrdiff_t(first.size()));
}

TEST_F(Songs, AMissingFileGivesAnEmptyList)
{
    SongList* list = SongList::getInstance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getSongCount(), 0);
    for (int32_t instrument : {0, 1, -2, -3})
        EXPECT_EQ(list->countCompletedSongs(instrument), 0);
    // No song was completed, so the averages must answer 0 instead of dividing by zero.
    EXPECT_EQ(list->getAverageStarRank(0, 0), 0.0f);
    EXPECT_EQ(list->getAverageMultiplier(1), 0.0f);
    EXPECT_EQ(list->getHighestAverageMultiplier(0), 0.0f);
    EXPECT_EQ(list->pickLowestStarRankSong(0), nullptr);
    EXPECT_EQ(list->pickLowPlaycountSong(), nullptr);
    EXPECT_EQ(list->getSong(0), nullptr);
}

TEST_F(Songs, ADamagedFileLeavesTheListEmpty)
{
    // The text breaks off inside a tag after a song has already begun. The list must stay empty
    // and not keep that half-read song.
    write("Kqx/Songlist.kqx", "<kqx>\n\t<object refname=\"a\" type=\"SongDefinition\" root=\"true\">\n\t\t<var name=");
    SongList* list = SongList::getInstance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getSongCount(), 0);
}
