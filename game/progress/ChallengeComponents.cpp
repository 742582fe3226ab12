#include "game/progress/ChallengeComponents.h"

#include <cstring>

namespace Vyx::Game::Progress::Component {

using namespace Data;

namespace {

template <class T> bool is(const ChallengeComponentBase* c) { return c && c->isOfType(T::getClassMetaSafe()); }

// The running value of a counter leaf, as its 32 bits; null for other leaves.
void* runningValue(ChallengeComponentBase* c)
{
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

const ChallengeComponentListBase* asList(const ChallengeComponentBase* c)
{
    return isList(c) ? static_cast<const ChallengeComponentListBase*>(c) : nullptr;
}

} // namespace

bool isList(const ChallengeComponentBase* c) { return is<ChallengeComponentListBase>(c); }

bool isComplete(const ChallengeComponentBase* c)
{
    const ChallengeComponentListBase* list = asList(c);
    if (!c)
        return false;
    if (!list)
        return completedFlag(c);
    if (is<ChallengeComponentListOr>(c))
    {
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (isComplete(list->getChild(i)))
                return true;
        return false;
    }
    if (is<ChallengeComponentListAndSync>(c) || is<ChallengeComponentListAndAsync>(c))
    {
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (const ChallengeComponentBase* child = list->getChild(i); child && !isComplete(child))
                return false;
        return true;
    }
    return completedFlag(c);
}

bool isCounter(const ChallengeComponentBase* c) { return runningValue(const_cast<ChallengeComponentBase*>(c)) != nullptr; }

void resetState(ChallengeComponentBase* c)
{
    if (!c)
        return;
    setCompleted(c, false);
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
        if (completedFlag(c))
            setCompleted(c, c->_challenge && c->_challenge->_component && isComplete(c->_challenge->_component));
        if (!completedFlag(c))
            resetState(c);
        break;
    case RESETCON_EndSongList:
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
    for (int k = 0; k < 4; ++k) // little-endian whatever the host
        out[1 + k] = uint8_t(bits >> (8 * k));
    return 5;
}

size_t loadState(ChallengeComponentBase* c, const uint8_t* in, size_t size)
{
    if (!c || stateSize(c) > size)
        return 0;
    if (const ChallengeComponentListBase* list = asList(c))
    {
        size_t at = 0;
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            at += loadState(list->getChild(i), in + at, size - at);
        return at;
    }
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
