// The challenge tracker's per-event cost: a note event touches only the pending list of its
// kind, so it follows the pending note components, not the number of challenges loaded.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/bench_core.h"
#include "game/core/GameRegistration.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/progress/ChallengeTracker.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;
using Vyx::Game::Progress::ChallengeTracker;

namespace
{

constexpr int32_t kNeverReached = 1 << 30;

void startGame()
{
    vyxBenchStartCore();
    static const bool registered = []
    {
        registerGameClasses();
        return true;
    }();
    benchmark::DoNotOptimize(registered);
}

// A challenge of one counting leaf whose target is never reached.
template <class Leaf> ChallengeDesc* makeChallenge()
{
    Leaf* leaf = Leaf::instantiateFromPool(nullptr);
    if constexpr (std::is_same_v<Leaf, ChallengeComponentSongNotesHit>)
        leaf->_targetCount = kNeverReached;
    else
        leaf->_targetPoints = kNeverReached;
    ChallengeDesc* c = ChallengeDesc::instantiateFromPool(nullptr);
    c->_component = leaf; // the challenge holds the creation reference
    ChallengeTree::attach(c);
    return c;
}

// challenges loaded, of which notes are note-counting (the rest count points).
struct Loaded
{
    Loaded(int32_t challenges, int32_t notes)
    {
        std::vector<ChallengeDesc*> made;
        for (int32_t i = 0; i < challenges; ++i)
            made.push_back(i < notes ? makeChallenge<ChallengeComponentSongNotesHit>()
                                     : makeChallenge<ChallengeComponentPointCounter>());
        tracker.loadChallenges(made);
        for (ChallengeDesc* c : made)
            c->release(); // the tracker holds them now
        tracker.startSong("bench", 0, 3);
    }
    ~Loaded() { tracker.unloadChallenges(); }
    ChallengeTracker tracker;
};

void runNoteEvents(benchmark::State& state, int32_t challenges, int32_t notes)
{
    startGame();
    Loaded loaded(challenges, notes);
    const size_t pending = loaded.tracker.pending(Progress::PENDING_SongNotesHit).size();
    if (pending != size_t(notes))
    {
        state.SkipWithError("the note components are not all pending");
        return;
    }
    Beat* note = Beat::instantiateFromPool(nullptr); // a plain tap note
    note->mGems = 1;
    for (auto _ : state)
        loaded.tracker.addNotesHit(*note, false);
    note->release();
    state.counters["pending"] = double(pending);
    state.counters["challenges"] = double(challenges);
    state.SetItemsProcessed(state.iterations());
}

// 10 or 1,000 challenges loaded, 5 of them counting notes.
void BM_ChallengeTracker_NoteEvent(benchmark::State& state) { runNoteEvents(state, int32_t(state.range(0)), 5); }
BENCHMARK(BM_ChallengeTracker_NoteEvent)->Arg(10)->Arg(1000);

// 1,000 challenges loaded, the pending note components swept.
void BM_ChallengeTracker_NoteEventPending(benchmark::State& state) { runNoteEvents(state, 1000, int32_t(state.range(0))); }
BENCHMARK(BM_ChallengeTracker_NoteEventPending)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// A points event against the same sets: it walks the point counters only.
void BM_ChallengeTracker_PointsEvent(benchmark::State& state)
{
    startGame();
    Loaded loaded(1000, int32_t(state.range(0)));
    for (auto _ : state)
        loaded.tracker.addPoints(1);
    state.counters["pending"] = double(loaded.tracker.pending(Progress::PENDING_PointCounter).size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChallengeTracker_PointsEvent)->Arg(0)->Arg(500)->Arg(990);

} // namespace
