// A scripted series of songs on the sample challenges, as the song's messages reach the
// profile; the record and the challenge states after each song match the checked-in run.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/play/SongResult.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/Rewards.h"
#include "game/progress/RockRanks.h"
#include "game/data/SystemData.h"
#include "game/progress/tests/support_sample_data.h"

using namespace Vyx::Game::Progress;
using namespace Vyx::Game::Data;
using Vyx::Game::ObjectMessage;

namespace {
struct Series : ProgressTest::SampleDataFixture
{
};

// One row of the script. Note counts, not single notes, are given here; play() expands them into
// messages. The table below fills the rows by position, so the field order matters.
struct Song
{
    const char* title;
    int32_t instrument, difficulty;
    bool passed;
    int32_t strums, taps, holds, whammies; // notes hit by kind; held notes of 600 ms
    int32_t streak, points, multiplier, stars, accuracy;
    // Sent after all the notes, on top of the zone 2 sent at the start, so an empty list leaves
    // the meter in the middle zone for the whole song.
    std::vector<int32_t> zones;
    // The last count is per activation: 6 activations of 20 notes give 120 extra hits.
    int32_t phrases, activations, notesInStarPower;
};

// Every song's messages in the order the song sends them.
void play(PlayerProgress& p, const Song& s, const std::function<void()>& songListUpdate, std::vector<Beat*>& notes)
{
    p.setPlay({s.instrument, s.difficulty});
    p.receive(ObjectMessage(19, 0));
    Vyx::Game::ModeLoadRequest request;
    p.receive(ObjectMessage(0, 1, &request));
    p.receive(ObjectMessage::withNumber(14, 0, 2)); // the meter starts in the middle zone
    p.tracker().startSong(s.title, s.instrument, s.difficulty);
    // Each note sends two messages about the same beat. The beat also goes into the caller's list,
    // which keeps it until the test ends, and is returned so that a held note can send its closing
    // message with it.
    auto hit = [&](uint16_t flags, uint16_t hold) {
        Beat* b = Beat::instantiateFromPool(nullptr);
        b->mFlags = flags, b->mGems = 1, b->mHoldLength = hold;
        notes.push_back(b);
        p.receive(ObjectMessage(11, 0, b));
        p.receive(ObjectMessage(11, 1, b));
        return b;
    };
    for (int32_t i = 0; i < s.strums; ++i)
        hit(STRUM_left, 0);
    for (int32_t i = 0; i < s.taps; ++i)
        hit(0, 0);
    // The first `whammies` holds send number 3 and the rest number 5, both with the full 600 ms;
    // with 7 holds and 5 whammies, i = 0 to 4 take the first branch and 5 and 6 the second. The
    // count is a subset of the holds and adds no notes.
    for (int32_t i = 0; i < s.holds; ++i)
    {
        Beat* b = hit(0, 600);
        if (i < s.whammies)
            p.receive(ObjectMessage::withNumber(13, 3, 600));
        else
            p.receive(ObjectMessage::withNumber(13, 5, 600));
        p.receive(ObjectMessage(11, 7, b));
    }
    for (int32_t i = 0; i < s.phrases; ++i)
        p.receive(ObjectMessage(13, 0));
    float energy = 0.25f;
    for (int32_t i = 0; i < s.activations; ++i)
    {
        p.receive(ObjectMessage(13, 7, &energy));
        p.receive(ObjectMessage(13, 8));
        // These hits fall between messages 8 and 9 of the activation and are strums, so the first
        // song sends 40 + 10 = 50 strums in all.
        for (int32_t n = 0; n < s.notesInStarPower; ++n)
            hit(STRUM_left, 0);
        p.receive(ObjectMessage(13, 9));
    }
    p.receive(ObjectMessage::withNumber(15, 0, s.streak));
    p.receive(ObjectMessage::withNumber(15, 1, s.multiplier));
    int32_t pair[2] = {s.points, s.points};
    p.receive(ObjectMessage(15, 3, pair));
    for (int32_t z : s.zones)
        p.receive(ObjectMessage::withNumber(14, 0, z));
    // Runs before the result message, so whatever reads songFigures while that message is handled
    // already finds this song in the totals. A failed song skips it: no best score, stars,
    // completion or experience.
    if (s.passed)
        songListUpdate();
    // The result is a shared object, not part of a message, so accuracy and stars must be written
    // before message 17 is sent.
    Vyx::Game::SongResult& result = Vyx::Game::SongResult::get();
    result.accuracy = s.accuracy, result.wholeStars = s.stars;
    p.receive(ObjectMessage::withNumber(17, s.passed ? 1 : 0, s.stars));
    p.receive(ObjectMessage(0, 2));
}
} // namespace

TEST_F(Series, SampleSongsCompleteEveryKind)
{
    // The first clock moves on 1000 with every call and the second stands still, so the run does
    // not depend on real time. Figures taken from the first clock depend on how often it is read,
    // so an added or removed read can change the checked-in text.
    PlayerProgress p({[] { static uint64_t t = 1; return t += 1000; }, [] { return int64_t(1'700'000'000); }});
    // The songs the challenges name.
    Vyx::Core::kqObjectDirectory* songList =
        Vyx::Game::FileSystem::getInstance().loadFile("Kqx/Songlist.kqx", nullptr, Vyx::Game::FileSystem::kWithSongPacks);
    ASSERT_NE(songList, nullptr);
    // The world's order: rewards, ranks, then the challenges (their rewards resolve by name).
    ASSERT_TRUE(SystemDataManager::get()->load());
    RewardManager& rewards = RewardManager::getInstance();
    ASSERT_GE(rewards.getRewards().size(), 3u);
    RockRankManager& ranks = RockRankManager::getInstance();
    ASSERT_EQ(ranks.getRankCount(0), 3);
    ASSERT_GE(p.loadChallengeFile(), 6);
    std::map<std::string, std::map<int32_t, int32_t>> best; // title -> instrument -> best score
    std::map<int32_t, int32_t> timesCompleted;
    std::map<int32_t, int32_t> stars;
    // Keyed by difficulty as well, since the experience award takes the completion number of
    // exactly this combination.
    std::map<std::tuple<std::string, int32_t, int32_t>, int32_t> completions;
    // Answers from the maps above, which only passed songs fill. Kind 0 counts distinct titles, 1
    // completions, 2 the sum of best scores and 3 the stars; a negative instrument means all of
    // them.
    p.songFigures = [&](int32_t kind, int32_t instrument) {
        int32_t n = 0;
        for (auto& [title, perInstrument] : best)
        {
            // Keeps a title played on both instruments from counting twice for kind 0. After the
            // fifth song, kind 0 gives 3 titles over all instruments but 1 for guitar, while kind
            // 2 adds every best score: 180000 over all.
            bool counted = false;
            for (auto& [i, score] : perInstrument)
                if (instrument < 0 || i == instrument)
                {
                    n += kind == 0 && !counted ? 1 : kind == 2 ? score : 0;
                    counted = true;
                }
        }
        if (kind == 1)
            for (auto& [i, c] : timesCompleted)
                n += instrument < 0 || i == instrument ? c : 0;
        // Stars add up over repeats instead of keeping the best: the two guitar runs of Open
        // Strings give 5 + 3 = 8.
        if (kind == 3)
            for (auto& [i, c] : stars)
                n += instrument < 0 || i == instrument ? c : 0;
        return n;
    };
    // title, instrument, difficulty, passed, strums, taps, holds, whammies, streak, points,
    // multiplier, stars, accuracy, zones, phrases, activations, notes per activation
    const Song songs[] = {
        {"Open Strings", 0, 2, true, 40, 30, 7, 5, 30, 30000, 3, 5, 92, {3}, 2, 1, 10},
        {"Fret Runner", 0, 3, false, 20, 10, 0, 0, 12, 8000, 2, 1, 40, {1, 0}, 0, 0, 0},
        {"Midnight Strum", 1, 3, true, 10, 20, 4, 4, 40, 20000, 2, 4, 88, {2, 3}, 2, 6, 20},
        {"Fret Runner", 1, 2, true, 10, 10, 2, 2, 35, 70000, 4, 4, 85, {2}, 1, 1, 5},
        {"Open Strings", 1, 2, true, 40, 10, 7, 5, 30, 60000, 4, 5, 90, {}, 1, 1, 3},
        {"Open Strings", 0, 2, true, 30, 10, 2, 0, 30, 10000, 2, 3, 70, {}, 0, 0, 0},
        // A long expert song: guitar reaches its second rank, whose reward adds more.
        {"Midnight Strum", 0, 3, true, 1000, 200, 0, 0, 60, 90000, 4, 5, 96, {}, 0, 0, 0},
        // Every note on expert guitar: Medal Run's gold, after its silver in the song before.
        {"Fret Runner", 0, 3, true, 30, 10, 0, 0, 40, 20000, 2, 4, 100, {}, 0, 0, 0},
    };
    std::vector<Beat*> notes;
    std::ostringstream run;
    int index = 0;
    for (const Song& s : songs)
    {
        // Without this, the "new" list printed below would still hold ranks from earlier songs.
        // Experience carries over.
        ranks.clearNewRanks();
        play(p, s, [&] {
            // A weaker repeat leaves the best score alone: the sixth song's 10000 does not replace
            // 30000.
            int32_t& b = best[s.title][s.instrument];
            b = std::max(b, s.points);
            ++timesCompleted[s.instrument], stars[s.instrument] += s.stars;
            // The song mode's award, before the result message.
            int32_t n = ++completions[{s.title, s.instrument, s.difficulty}];
            // Whammied holds are already among the holds, so they are not added again. The first
            // song gives 40 + 30 + 7 + 1 * 10 = 87.
            int32_t hit = s.strums + s.taps + s.holds + s.activations * s.notesInStarPower;
            // n starts at 1 and is 2 for the second guitar run of Open Strings, which lowers its
            // award through the decay.
            ranks.addExperience(s.instrument, songExperience(*SystemDataManager::get()->getData(), hit, s.difficulty, n));
        }, notes);
        const ProgressRecord& r = p.record();
        run << "song " << ++index << " " << s.title << (s.passed ? " passed" : " failed") << "\n";
        run << "  seen " << r.notesSeen << " hit " << r.notesHit << " strum " << r.strumGemsHit << " tap " << r.tapGemsHit
            << " holds " << r.holdNotesHit << " whammied " << r.holdNotesWhammied << " completed " << p.getSongsCompleted()
            << " guitar " << p.getSongsCompletedOnInstrument(0) << " bass " << p.getSongsCompletedOnInstrument(1)
            << " sp-used " << p.starPowerUsedStat(-1) << " streak " << r.longestStreak << " points " << r.pointsTotal
            << " play-ms " << p.getTotalGamePlayTime() << "\n";
        // Labels go by position in the snapshot, so a changed challenge order changes the printed
        // text; any past the sixth print as "more".
        const char* names[] = {"first", "tour", "flash", "climb", "power", "feel"};
        int32_t at = 0;
        for (ChallengeDesc* c : p.tracker().snapshot()->challenges)
            run << "  " << (at < 6 ? names[at++] : "more") << ": " << (Query::isComplete(c) ? "complete" : "open") << " progress "
                << Query::getProgress(c) << " tier " << Query::getLastCompletedTier(c) << "\n";
        // Prints to standard output and not into `run`, so switching it on cannot affect the
        // comparison.
        if (getenv("VQ_DUMP"))
            for (ChallengeDesc* c : p.tracker().snapshot()->challenges)
                if (auto* l = dynamic_cast<ChallengeComponentListBase*>(c->_component))
                    for (int32_t k = 0; k < l->getChildCount(); ++k)
                        printf("%s %d: %s %d %g/%g\n", c->_name.getText().c_str(), k, l->getChild(k)->getMeta()->getName(),
                               l->getChild(k)->_completed, l->getChild(k)->getCurrWeight(), l->getChild(k)->getTotalWeight());
        run << "  completed this song:";
        for (ChallengeDesc* c : p.tracker().completedThisSong())
        {
            const auto& all = p.tracker().snapshot()->challenges;
            size_t i = size_t(std::find(all.begin(), all.end(), c) - all.begin());
            run << " " << (i < 6 ? names[i] : "more");
        }
        run << "\n";
        for (int32_t i = 0; i < 2; ++i)
        {
            // With no current rank the number is printed as 0.
            run << "  " << (i == 0 ? "guitar" : "bass") << " xp " << ranks.getExperience(i) << " rank "
                << (ranks.getCurrentRank(i) ? ranks.getCurrentRank(i)->_number : 0) << " new";
            for (RockRank* r : ranks.getNewRanks(i))
                run << " " << r->_number;
            run << "\n";
        }
        for (Reward* reward : rewards.getRewards())
            run << "  reward " << reward->getName() << ": " << (reward->_unlocked ? "unlocked" : "locked") << "\n";
    }
    // Checked apart from the golden text, so refreshing that file cannot hide a challenge the
    // series leaves open.
    for (ChallengeDesc* c : p.tracker().snapshot()->challenges)
        EXPECT_TRUE(Query::isComplete(c)) << c->_name.getText().c_str();
    // Teardown runs in the reverse of the loading order: challenges, ranks, rewards, system data,
    // song list. Ranks go before rewards so that the rewards drop their links to them first.
    for (Beat* b : notes)
        b->release();
    p.unloadChallengeFile();
    RockRankManager::destroyInstance();
    RewardManager::destroyInstance();
    SystemDataManager::get()->unload();
    songList->release();
    Vyx::Game::FileSystem::getInstance().unloadFile("Kqx/Songlist.kqx", Vyx::Game::FileSystem::kWithSongPacks);
    const std::string golden = std::string(VQ_PROGRESS_GOLDEN) + "/sample_series.txt";
    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // it is read back below.
    if (getenv("VQ_UPDATE_GOLDEN"))
        std::ofstream(golden) << run.str();
    // A file that cannot be opened leaves `expected` empty, so the comparison fails instead of
    // passing unnoticed.
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(run.str(), expected.str());
}
