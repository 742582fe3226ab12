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
// Counts the changes of completion flags made through setCompleted, and the sets the
// tracker publishes. An answer worked out from the flags after reading the count (acquire)
// stands while the count reads the same.
inline std::atomic<uint64_t> completionChanges{0};
inline void countCompletionChange() { completionChanges.fetch_add(1, std::memory_order_release); }
inline void setCompleted(ChallengeComponentBase* c, bool on)
{
    if (completedFlag(c) == on)
        return;
    std::atomic_ref<bool>(c->_completed).store(on, std::memory_order_relaxed);
    countCompletionChange();
}
// One answer worked out from completion flags, kept with the completion change count read
// before it was worked out: it stands while the count reads the same. Count and answer share
// one atomic word, so any thread may ask; answers from -128 to 127 are kept, others worked
// out each time. A copy starts empty.
class KeptAnswer
{
public:
    KeptAnswer() = default;
    KeptAnswer(const KeptAnswer&) {}
    KeptAnswer& operator=(const KeptAnswer&)
    {
        forget();
        return *this;
    }
    template <class Work> int32_t get(Work work) const
    {
        // 56 bits of count: a wrap would take 2^56 changes.
        const uint64_t stamp = (completionChanges.load(std::memory_order_acquire) + 1) & kStampMask;
        const uint64_t word = _word.load(std::memory_order_relaxed);
        if (stamp != 0 && word >> 8 == stamp)
            return int32_t(word & 0xFF) - 128;
        const int32_t answer = work();
        if (stamp != 0 && answer >= -128 && answer <= 127)
            _word.store(stamp << 8 | uint64_t(answer + 128), std::memory_order_relaxed);
        return answer;
    }
    void forget() { _word.store(0, std::memory_order_relaxed); }

private:
    static constexpr uint64_t kStampMask = (uint64_t(1) << 56) - 1;
    mutable std::atomic<uint64_t> _word{0};
};
// The kinds the walks branch on, as bits. A node's kind is found from its exact class: a
// pointer comparison per known component class, where isOfType takes the class registry's
// lock for each question. A class outside the known ones asks isOfType.
inline constexpr uint32_t KIND_List = 1u << 0;
inline constexpr uint32_t KIND_Or = 1u << 1;
inline constexpr uint32_t KIND_And = 1u << 2; // and-sync or and-async
inline constexpr uint32_t KIND_Tiered = 1u << 3;
inline constexpr uint32_t KIND_ChallengeCompleted = 1u << 4;
inline constexpr uint32_t KIND_Instrument = 1u << 5;
inline constexpr uint32_t KIND_Song = 1u << 6; // song currently playing
inline constexpr uint32_t KIND_Difficulty = 1u << 7;
uint32_t kindOf(const ChallengeComponentBase* c); // 0 for null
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
