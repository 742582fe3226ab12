// A challenge, reward or rank file from a content pack, whatever its bytes: the tracker arms
// and feeds its challenges, states go out and back in (and are refused at any other length),
// the rewards and ranks load, grant and unload, without crashing, leaking or hanging.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/ChartData.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/Rewards.h"
#include "game/progress/RockRanks.h"
#include "game/data/tests/support_fuzz_folder.h"

using namespace Vyx::Game::Data;
using namespace Vyx::Game::Progress;
using Vyx::Game::FileSystem;

namespace {
// putFuzzInput, loadFile and unloadFile share this path, so the bytes written are the ones loaded
// and later unloaded.
constexpr const char* kFile = "Kqx/Fuzzed.kqx";

// Plays one whole song: start, three rounds of every feed, then a result. The challenges must be
// loaded first, as their conditions are what the feeds reach.
void play(ChallengeTracker& tracker, int32_t instrument, int32_t difficulty)
{
    tracker.startSong("openstrings", instrument, difficulty);
    Beat* note = Beat::instantiateFromPool(nullptr);
    note->addRef();
    note->mFlags = STRUM_left;
    note->mGems = 3;
    // The rounds take the rock meter zone through 0, 1 and 2. The flag for notes is true only in
    // round 1 and the flag for holds is false only in round 0, so both values of each are fed.
    for (int32_t i = 0; i < 3; ++i)
    {
        tracker.setRockMeterZone(i);
        tracker.addNotesHit(*note, i == 1);
        tracker.addSustainsWhammied(1);
        tracker.addHoldDuration(4000);
        tracker.addHoldOrWhammyDuration(3000, i != 0);
        tracker.setMultiplier(4);
        tracker.setNoteStreak(60);
        tracker.addPoints(30000);
        tracker.addStarPowerSequences(2);
        tracker.addStarPowerEarned(1.0f);
        tracker.addStarPowerActivations(2);
        tracker.setNotesHitInStarPower(25);
    }
    note->release();
    // Instrument 0 ends with 1 and instrument 1 with 0, so the two songs played below cover both
    // values.
    tracker.songResult(instrument == 0 ? 1 : 0, 90, 5);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the folder is set up at the first input and kept for the later ones in the same
    // process.
    static const std::filesystem::path app = startFuzzAppFolder("fuzz_progress_data");
    putFuzzInput(app, kFile, data, size);
    Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(kFile, nullptr, FileSystem::kPlain);
    if (!d)
        return 0;
    {
        // All three get the same directory, so each input is tried as a reward, a rank and a
        // challenge file. They live in this inner block so that their destructors run before the
        // directory is released and the file unloaded.
        RewardManager rewards;
        rewards.load(d);
        RockRankManager ranks;
        ranks.load(d);
        ChallengeTracker tracker;
        tracker.loadChallenges(d);
        play(tracker, 0, 2);
        play(tracker, 1, 3);
        std::shared_ptr<const ChallengeSet> set = tracker.snapshot();
        for (ChallengeDesc* c : set->challenges)
        {
            std::vector<uint8_t> state = Query::saveState(c);
            // The saved length must match the size asked for separately, and a challenge with a
            // tree must take back its own bytes. A mismatch aborts, which the fuzzer reports as a
            // crash. Without a component the result of the load is not judged.
            if (state.size() != Query::getStateSize(c) || (c->_component && !Query::loadState(c, state.data(), state.size())))
                abort();
            // One byte short must be refused. An empty state is left out because its size minus
            // one would wrap to the largest size_t.
            if (!state.empty() && Query::loadState(c, state.data(), state.size() - 1))
                abort();
            // One byte too many must be refused as well, also for a challenge without a component.
            state.push_back(0);
            if (Query::loadState(c, state.data(), state.size()))
                abort();
            (void)Query::getProgress(c);
            (void)Query::getDescription(c);
            // Tiers -1 to 3 go past both ends of a short tier list, and tier & 1 gives 1, 0, 1, 0,
            // 1 for the icon's other argument.
            for (int32_t tier = -1; tier < 4; ++tier)
            {
                (void)Query::getTierIcon(c, tier & 1, tier);
                (void)Query::getTierDescription(c, tier);
            }
            (void)ChallengeTracker::getVisibleChallenge(c);
        }
        (void)tracker.findFavoriteChallengeType(1);
        (void)tracker.countCompleteTierChallenges(true);
        tracker.completeAllChallenges();
        tracker.resetAllChallenges();
        // The snapshot shares ownership of the set, so it is dropped before the tracker unloads.
        set.reset();
        rewards.unlockAll();
        rewards.lockAll();
        for (int32_t i = 0; i < 2; ++i)
        {
            ranks.addExperience(i, 1 << 20);
            (void)ranks.setExperience(i, 5000);
            (void)ranks.findRankForExperience(i, -1);
        }
        ranks.maxOutRanks();
        ranks.resetRanks();
        tracker.unloadChallenges();
        ranks.unload();
        rewards.unload();
    }
    RockRankManager::destroyInstance(); // a stat reward's experience makes the shared one
    d->release();
    FileSystem::getInstance().unloadFile(kFile);
    return 0;
}
