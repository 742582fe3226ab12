#pragma once
// What the challenge components do: completion of lists from their children, the end-of-song
// resets, and the saved progress string (little-endian, unaligned, leaf by leaf). The data
// classes stay plain records; these free functions carry their behaviour.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/data/ChallengeData.h"

namespace Vyx::Game::Progress {

using Data::ChallengeComponentBase;
using Data::ChallengeDesc;

namespace Component {
// The completion flag: the screens count completions on the main thread while the game
// thread sets and clears flags, so each access is one atomic load or store.
inline bool completedFlag(const ChallengeComponentBase* c)
{
    return std::atomic_ref<bool>(const_cast<bool&>(c->_completed)).load(std::memory_order_relaxed);
}
inline void setCompleted(ChallengeComponentBase* c, bool on)
{
    std::atomic_ref<bool>(c->_completed).store(on, std::memory_order_relaxed);
}
bool isList(const ChallengeComponentBase* c);
// Lists answer from their children: or = any, and-lists = every non-null child.
bool isComplete(const ChallengeComponentBase* c);
// Clears _completed and, for counters, the running value.
void resetState(ChallengeComponentBase* c);
// resetState down the whole tree.
void reset(ChallengeComponentBase* c);
// Sets _completed on every node: a list's completion comes from its children, so marking
// its own flag alone would leave it incomplete.
void completeTree(ChallengeComponentBase* c);
// The end-of-song rule of each node's _resetCondition, lists first then their children.
void checkEndOfSong(ChallengeComponentBase* c);
// True for the leaves that save a running value (5 bytes instead of 1).
bool isCounter(const ChallengeComponentBase* c);
size_t stateSize(const ChallengeComponentBase* c);
// Writes at most capacity bytes; answers the bytes written (0 when it does not fit).
size_t saveState(const ChallengeComponentBase* c, uint8_t* out, size_t capacity);
// Reads exactly stateSize bytes; answers the bytes read (0 when fewer are given).
size_t loadState(ChallengeComponentBase* c, const uint8_t* in, size_t size);
} // namespace Component

} // namespace Vyx::Game::Progress
