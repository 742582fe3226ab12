/*
 * Walks the component tree of a challenge to answer completion, clear or set it, apply the
 * end-of-song rule, and turn progress into bytes and back. kindOf sorts a node into kind bits,
 * which decide whether a walk goes on to children or reads the node's own flag. runningValue finds
 * the counter field of a leaf for reset, size, save and load alike. Saving and loading visit the
 * leaves in the same order and store no names, so the bytes fit only a tree of the same shape. The
 * walks do not mark the nodes they have met and need a tree without cycles.
 */
#include "game/progress/ChallengeComponents.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace Vyx::Game::Progress::Component {

using namespace Data;

namespace {

template <class T> bool is(const ChallengeComponentBase* c) { return c && c->isOfType(T::getClassMetaSafe()); }

// is_base_of_v also holds for a class and itself, so T gets its own bit together with those of its
// bases. askedKind asks the same questions at run time; a new kind has to go into both.
template <class T> constexpr uint32_t kindBits()
{
    uint32_t k = 0;
    k |= std::is_base_of_v<ChallengeComponentListBase, T> ? KIND_List : 0;
    k |= std::is_base_of_v<ChallengeComponentListOr, T> ? KIND_Or : 0;
    k |= std::is_base_of_v<ChallengeComponentListAndSync, T> || std::is_base_of_v<ChallengeComponentListAndAsync, T> ? KIND_And : 0;
    k |= std::is_base_of_v<ChallengeComponentListAndSyncTiered, T> ? KIND_Tiered : 0;
    k |= std::is_base_of_v<ChallengeComponentChallengeCompleted, T> ? KIND_ChallengeCompleted : 0;
    k |= std::is_base_of_v<ChallengeComponentInstrument, T> ? KIND_Instrument : 0;
    k |= std::is_base_of_v<ChallengeComponentSongCurrentlyPlaying, T> ? KIND_Song : 0;
    k |= std::is_base_of_v<ChallengeComponentDifficulty, T> ? KIND_Difficulty : 0;
    return k;
}

// A known class: its meta slot (what getMeta answers for its instances) and its kind.
struct KnownClass
{
    // The address of the slot, not its content: the table is built at compile time, while the slot
    // is read at each lookup. A slot still null matches nothing, as kindOf turns null metas away
    // first.
    const std::atomic<Core::kqMetaObject*>* meta;
    uint32_t kind;
};

template <class... T> constexpr std::array<KnownClass, sizeof...(T)> knownClasses()
{
    return {KnownClass{&T::_classMeta, kindBits<T>()}...};
}

// Every component class (the registered parents follow the C++ bases), lists first: they
// are met most.
constexpr auto kKnown = knownClasses<
    ChallengeComponentListAndSync, ChallengeComponentListAndSyncTiered, ChallengeComponentListOr,
    ChallengeComponentListAndAsync, ChallengeComponentListBase, ChallengeComponentBase,
    ChallengeComponentChallengeCompleted, ChallengeComponentInstrument, ChallengeComponentSongCurrentlyPlaying,
    ChallengeComponentDifficulty, ChallengeComponentRockMeterMaintained, ChallengeComponentRockMeterChanged,
    ChallengeComponentPercentageNotesHit, ChallengeComponentStarsAchieved, ChallengeComponentNoteStreak,
    ChallengeComponentMultiplier, ChallengeComponentNotesHitInStarPower, ChallengeComponentStarPowerActivationCounter,
    ChallengeComponentPointCounter, ChallengeComponentSongsCompleted, ChallengeComponentHoldNoteDuration,
    ChallengeComponentSongNotesHit, ChallengeComponentSustainNotesWhammied, ChallengeComponentHoldOrWhammyDuration,
    ChallengeComponentUniqueSongsCompleted, ChallengeComponentSongCompletedCount,
    ChallengeComponentStarPowerSequenceCounter, ChallengeComponentStarPowerEarned,
    ChallengeComponentHighScoreTotalAchieved, ChallengeComponentHighScoreStarsAchieved>();

uint32_t askedKind(const ChallengeComponentBase* c)
{
    uint32_t k = 0;
    k |= is<ChallengeComponentListBase>(c) ? KIND_List : 0;
    k |= is<ChallengeComponentListOr>(c) ? KIND_Or : 0;
    k |= is<ChallengeComponentListAndSync>(c) || is<ChallengeComponentListAndAsync>(c) ? KIND_And : 0;
    k |= is<ChallengeComponentListAndSyncTiered>(c) ? KIND_Tiered : 0;
    k |= is<ChallengeComponentChallengeCompleted>(c) ? KIND_ChallengeCompleted : 0;
    k |= is<ChallengeComponentInstrument>(c) ? KIND_Instrument : 0;
    k |= is<ChallengeComponentSongCurrentlyPlaying>(c) ? KIND_Song : 0;
    k |= is<ChallengeComponentDifficulty>(c) ? KIND_Difficulty : 0;
    return k;
}

// The running value of a counter leaf, as its 32 bits; null for other leaves.
void* runningValue(ChallengeComponentBase* c)
{
    // The field's type is dropped so that int and float counters share one path. Callers clear or
    // copy exactly four bytes, so a field added here must be four bytes wide.
    auto bits = [](auto& field) { return static_cast<void*>(&field); };
    if (auto* x = dynamic_cast<ChallengeComponentSongNotesHit*>(c)) return bits(x->_noteCount);
    if (auto* x = dynamic_cast<ChallengeComponentSustainNotesWhammied*>(c)) return bits(x->_noteCount);
    if (auto* x = dynamic_cast<ChallengeComponentHoldNoteDuration*>(c)) return bits(x->_currentDurationMs);
    if (auto* x = dynamic_cast<ChallengeComponentHoldOrWhammyDuration*>(c)) return bits(x->_currentDurationMs);
    if (auto* x = dynamic_cast<ChallengeComponentPointCounter*>(c)) return bits(x->_numPoints);
    if (auto* x = dynamic_cast<ChallengeComponentStarPowerSequenceCounter*>(c)) return bits(x->_sequenceCount);
    if (auto* x = dynamic_cast<ChallengeComponentStarPowerEarned*>(c)) return bits(x->_earnedSP);
    if (auto* x = dynamic_cast<ChallengeComponentStarPowerActivationCounter*>(c)) return bits(x->_numActivations);
    if (auto* x = dynamic_cast<ChallengeComponentSongsCompleted*>(c)) return bits(x->_numCompleted);
    if (auto* x = dynamic_cast<ChallengeComponentUniqueSongsCompleted*>(c)) return bits(x->_numCompleted);
    if (auto* x = dynamic_cast<ChallengeComponentSongCompletedCount*>(c)) return bits(x->_numCompleted);
    if (auto* x = dynamic_cast<ChallengeComponentHighScoreTotalAchieved*>(c)) return bits(x->_currentScore);
    if (auto* x = dynamic_cast<ChallengeComponentHighScoreStarsAchieved*>(c)) return bits(x->_currentStars);
    return nullptr;
}

// KIND_List is given only to classes derived from the list base, which makes the static_cast
// valid. Null has no kind and answers null.
const ChallengeComponentListBase* asList(const ChallengeComponentBase* c)
{
    return isList(c) ? static_cast<const ChallengeComponentListBase*>(c) : nullptr;
}

} // namespace

uint32_t kindOf(const ChallengeComponentBase* c)
{
    if (!c)
        return 0;
    const Core::kqMetaObject* meta = c->getMeta();
    if (!meta)
        return askedKind(c);
    // Where the class was last found, by the meta's address: a hint, checked before use.
    static std::array<std::atomic<uint8_t>, 256> hints{};
    // The top 8 bits of the product give 0 to 255, exactly the size of the table. Two metas that
    // share a place overwrite each other's hint, which costs a new scan but never a wrong kind.
    std::atomic<uint8_t>& hint = hints[(uint64_t(reinterpret_cast<uintptr_t>(meta)) * 0x9E3779B97F4A7C15u) >> 56];
    // An unset hint reads 0 and is checked against the first entry like any other. Relaxed order
    // is enough for it because the comparison with the slot decides.
    if (const size_t at = hint.load(std::memory_order_relaxed);
        at < kKnown.size() && kKnown[at].meta->load(std::memory_order_acquire) == meta)
        return kKnown[at].kind;
    for (size_t at = 0; at < kKnown.size(); ++at)
        if (kKnown[at].meta->load(std::memory_order_acquire) == meta)
        {
            hint.store(uint8_t(at), std::memory_order_relaxed);
            return kKnown[at].kind;
        }
    // A class that is not in the table, such as one derived from a known class, gets here after
    // the full scan and leaves no hint.
    return askedKind(c);
}

bool isList(const ChallengeComponentBase* c) { return (kindOf(c) & KIND_List) != 0; }

bool isComplete(const ChallengeComponentBase* c)
{
    if (!c)
        return false;
    const uint32_t kind = kindOf(c);
    if (!(kind & KIND_List))
        return completedFlag(c);
    const auto* list = static_cast<const ChallengeComponentListBase*>(c);
    if (kind & KIND_Or)
    {
        // One complete child is enough. An or-list without children is incomplete, and a null
        // child counts as incomplete.
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (isComplete(list->getChild(i)))
                return true;
        return false;
    }
    if (kind & KIND_And)
    {
        // Null children are skipped, so an and-list that is empty or holds only nulls is complete.
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (const ChallengeComponentBase* child = list->getChild(i); child && !isComplete(child))
                return false;
        return true;
    }
    // A list that is neither or nor and goes by its own flag.
    return completedFlag(c);
}

bool isCounter(const ChallengeComponentBase* c) { return runningValue(const_cast<ChallengeComponentBase*>(c)) != nullptr; }

void resetState(ChallengeComponentBase* c)
{
    if (!c)
        return;
    setCompleted(c, false);
    // Four zero bytes read as 0 for an int and as 0.0 for a float.
    if (void* v = runningValue(c))
        std::memset(v, 0, 4);
}

void reset(ChallengeComponentBase* c)
{
    resetState(c);
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            reset(list->getChild(i));
}

// Running values stay as they are; only the flags change.
void completeTree(ChallengeComponentBase* c)
{
    if (!c)
        return;
    setCompleted(c, true);
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            completeTree(list->getChild(i));
}

void checkEndOfSong(ChallengeComponentBase* c)
{
    if (!c)
        return;
    switch (c->_resetCondition)
    {
    case RESETCON_EndSong:
        // A set flag survives only when the whole challenge is complete at this moment. With A
        // done and B not done under an and-list, A is cleared here. A node without a challenge or
        // root component is cleared too.
        if (completedFlag(c))
            setCompleted(c, c->_challenge && c->_challenge->_component && isComplete(c->_challenge->_component));
        // The flag is read again because the lines above may have just cleared it; the counter
        // then goes with it.
        if (!completedFlag(c))
            resetState(c);
        break;
    case RESETCON_EndSongList:
        // The parent's answer replaces the node's own flag in both directions: under an or-list
        // completed by one child, an unfinished sibling with this condition becomes complete as
        // well. Without a parent the flag stands.
        if (c->_parent)
            setCompleted(c, isComplete(c->_parent));
        if (!completedFlag(c))
            resetState(c);
        break;
    default:
        break;
    }
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            checkEndOfSong(list->getChild(i));
}

// Lists add no bytes of their own: a counter and a plain leaf under one list make 5 + 1 = 6.
size_t stateSize(const ChallengeComponentBase* c)
{
    if (!c)
        return 0;
    if (const ChallengeComponentListBase* list = asList(c))
    {
        size_t sum = 0;
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            sum += stateSize(list->getChild(i));
        return sum;
    }
    return isCounter(c) ? 5 : 1;
}

size_t saveState(const ChallengeComponentBase* c, uint8_t* out, size_t capacity)
{
    // The whole subtree is measured before a byte is written, so no child fails halfway and
    // capacity - at cannot wrap. With 6 bytes, the counter takes 0 to 4 and the plain leaf gets
    // the one left.
    if (!c || stateSize(c) > capacity)
        return 0;
    if (const ChallengeComponentListBase* list = asList(c))
    {
        size_t at = 0;
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            at += saveState(list->getChild(i), out + at, capacity - at);
        return at;
    }
    out[0] = completedFlag(c) ? 1 : 0;
    const void* v = runningValue(const_cast<ChallengeComponentBase*>(c));
    if (!v)
        return 1;
    uint32_t bits = 0; // an int or a float's bits
    std::memcpy(&bits, v, 4);
    // A count of 300, 0x0000012C, is written as 2C 01 00 00.
    for (int k = 0; k < 4; ++k) // little-endian whatever the host
        out[1 + k] = uint8_t(bits >> (8 * k));
    return 5;
}

size_t loadState(ChallengeComponentBase* c, const uint8_t* in, size_t size)
{
    // Too few bytes leave the whole subtree untouched; bytes beyond its size are not read.
    if (!c || stateSize(c) > size)
        return 0;
    if (const ChallengeComponentListBase* list = asList(c))
    {
        // The list's own flag is not among the bytes, so loading leaves it as it was.
        size_t at = 0;
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            at += loadState(list->getChild(i), in + at, size - at);
        return at;
    }
    // Only the lowest bit counts. Going through setCompleted makes kept answers expire when the
    // flag changes.
    setCompleted(c, (in[0] & 1) != 0);
    void* v = runningValue(c);
    if (!v)
        return 1;
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= uint32_t(in[1 + k]) << (8 * k);
    std::memcpy(v, &value, 4);
    return 5;
}

} // namespace Vyx::Game::Progress::Component
