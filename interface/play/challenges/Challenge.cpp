/*
 * Turns one challenge description into texts, numbers and sort orders by asking the progress
 * queries and walking its reward lists. Each method that reads the description directly tests it
 * for null first. The progress number and the title's collation key are kept after the first
 * request, because sorting compares the same rows repeatedly. Where a row was given a tree shape,
 * the progress number and part counts use it in place of having the queries work from the
 * description alone.
 */
#include "interface/play/challenges/Challenge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "game/data/TextData.h"
#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/shell/Localization.h"

namespace Vyx::Play {

namespace Query = Game::Progress::Query;
using Game::Data::ChallengeDesc;

namespace {

// The 64-bit parameter lets callers subtract two 32-bit values without overflow, and only the sign
// is narrowed to int.
int sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Null for an empty slot or a reward of another class, so callers can count or skip by the result.
// The index must be within the list.
template <class T> const T* rewardAt(const Game::Data::RewardList& list, int32_t i)
{
    Core::kqObject* o = list[i].getObject();
    return o && o->isOfType(T::getClassMetaSafe()) ? static_cast<const T*>(o) : nullptr;
}

// The leading decimal integer of the text; 0 when none.
int64_t integerValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

} // namespace

std::string Challenge::title() const { return _challenge ? _challenge->getName() : ""; }

std::string Challenge::type() const
{
    // The text may be null, and a std::string must not be built from a null pointer.
    const char* text = _challenge ? Game::Data::localizedText(_challenge->_type) : nullptr;
    return text ? text : "";
}

std::string Challenge::description() const { return Query::getDescription(_challenge); }

int32_t Challenge::instrument() const
{
    if (!_challenge || !_challenge->_hasInstrumentRequirement)
        return -1;
    // Guitar is asked first, so it wins where both instruments are allowed.
    if (Query::allowsInstrument(_challenge, Game::Data::INSTRUMENT_Guitar))
        return 0;
    if (Query::allowsInstrument(_challenge, Game::Data::INSTRUMENT_Bass))
        return 1;
    return -1;
}

std::string Challenge::instrumentAsString() const
{
    switch (instrument())
    {
    case 0: return Shell::localizedString("GUITAR");
    case 1: return Shell::localizedString("BASS");
    default: return Shell::localizedString("SPECIAL");
    }
}

std::string Challenge::progressAsString() const
{
    if (_challenge && _challenge->_isTieredChallenge)
        switch (Query::getLastCompletedTier(_challenge))
        {
        case 0: return Shell::localizedString("BRONZE");
        case 1: return Shell::localizedString("SILVER");
        case 2: return Shell::localizedString("COMPLETE");
        default: return Shell::localizedString("NONE");
        }
    return Shell::localizedString(Query::isComplete(_challenge) ? "COMPLETE" : "NONE");
}

const Game::Data::RewardList* Challenge::getRewardList() const { return _challenge ? _challenge->_rewards : nullptr; }

bool Challenge::isValid() const { return _challenge && _challenge->_component; }

int32_t Challenge::numRewardAssets() const
{
    const Game::Data::RewardList* list = getRewardList();
    int32_t n = 0;
    // Each comparison adds 1 or 0, and a missing list leaves the count at 0.
    for (int32_t i = 0; list && i < list->size(); ++i)
        n += rewardAt<Game::Data::AssetReward>(*list, i) != nullptr;
    return n;
}

int32_t Challenge::rewardSP() const
{
    std::vector<const ChallengeDesc*> all;
    Query::collectTierChallenges(_challenge, all);
    // A tiered challenge's gathering starts with its tiers: its own rewards count too.
    if (_challenge && _challenge->_isTieredChallenge)
        all.insert(all.begin(), _challenge);
    // Summed in 64 bits and narrowed only at the end: a total of 4,000,000,000 comes back as
    // 2,147,483,647.
    int64_t points = 0;
    for (const ChallengeDesc* c : all)
        for (int32_t i = 0; c->_rewards && i < c->_rewards->size(); ++i)
            if (const auto* stat = rewardAt<Game::Data::StatReward>(*c->_rewards, i))
                points += stat->_statAmount;
    // Data may give more than 32 bits hold: the sum stops at the ends (it wrapped to a sign).
    return int32_t(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX));
}

std::string Challenge::rewardAsString() const
{
    // Completion hides the reward, and gear hides the points. compareAsNumbers parses this text,
    // so a change of wording here can change the sort order.
    if (Query::isComplete(_challenge))
        return Shell::localizedString("Completed");
    if (numRewardAssets() > 0)
        return Shell::localizedString("Custom Gear");
    return std::to_string(rewardSP());
}

std::string Challenge::getHandleRefName() const
{
    Core::kqObjectHandleManager* manager = Core::kqObjectHandleManager::getCurrent();
    if (!_challenge || !manager)
        return "";
    // The handle is a local: its reference goes when it does.
    Core::kqHandle handle = manager->getHandleForObject(const_cast<ChallengeDesc*>(_challenge));
    Core::kqStringRef text = handle.getText();
    // Copied into a std::string before the local handle and text reference are released.
    return text.c_str() ? text.c_str() : "";
}

const Kit::EnglishCollation::Key& Challenge::titleKey() const
{
    // The text getName answers, as its interned entry.
    const Core::kqObject* o = _challenge ? _challenge->_name.getObject() : nullptr;
    const Core::kqStringRef* text = o && o->isOfType(Game::Data::LocalizedString::getClassMetaSafe())
                                        ? &static_cast<const Game::Data::LocalizedString*>(o)->_value
                                        : nullptr;
    const char* now = text ? text->c_str() : nullptr;
    // Compares addresses, not characters: the texts are interned, so the same entry means the same
    // title. A different entry makes a new key. The returned reference holds until that happens or
    // the kept answers are cleared.
    if (!_kept.titleKey || _kept.titleText.c_str() != now)
    {
        _kept.titleText = text ? *text : Core::kqStringRef();
        _kept.titleKey = Kit::EnglishCollation::keyOf(now ? now : "");
    }
    return *_kept.titleKey;
}

int Challenge::compareByTitle(const Challenge& other) const
{
    return Kit::EnglishCollation::compare(titleKey(), other.titleKey());
}

int Challenge::compareByReverseTitle(const Challenge& other) const { return -compareByTitle(other); }

int Challenge::compareByTypeThenTitle(const Challenge& other) const
{
    // Zero means equal types, and only then does the title decide.
    if (int byType = Kit::EnglishCollation::compare(type(), other.type()))
        return byType;
    return compareByTitle(other);
}

int32_t Challenge::progressNumber() const
{
    return _kept.progress.get([this] {
        const int32_t tier = _shape ? Query::getLastCompletedTier(_challenge, *_shape) : Query::getLastCompletedTier(_challenge);
        const bool complete = _shape ? Query::isComplete(_challenge, *_shape) : Query::isComplete(_challenge);
        // A challenge with no completed tier that is nevertheless complete reads 2, level with the
        // highest tier. Tier 1 stays 1, and -1 without completion stays -1.
        return tier < 0 && complete ? 2 : tier;
    });
}

int32_t Challenge::partCount() const
{
    if (!_challenge)
        return 0;
    // A tiered challenge is represented by its tiers and does not count itself: three hidden tiers
    // give 3, while an untiered challenge with none gives 1.
    const int32_t own = _challenge->_isTieredChallenge ? 0 : 1;
    if (_shape)
        return own + Query::countHiddenTiers(*_shape);
    return own + Query::countHiddenTiers(Query::shapeOf(_challenge));
}

int32_t Challenge::partsDone() const
{
    if (!_challenge)
        return 0;
    if (_shape)
        return int32_t(!_challenge->_isTieredChallenge && Query::isComplete(_challenge, *_shape)) +
               Query::countHiddenTiersDone(*_shape);
    // Follows the same rule as partCount, so that the two can be shown as done out of total. The
    // shape made here is a temporary that lives until the whole expression is finished.
    return int32_t(!_challenge->_isTieredChallenge && Query::isComplete(_challenge)) +
           Query::countHiddenTiersDone(Query::shapeOf(_challenge));
}

int Challenge::compareProgress(const Challenge& other) const { return sign(int64_t(progressNumber()) - other.progressNumber()); }

int Challenge::compareAsNumbers(const Challenge& other) const
{
    auto value = [](const Challenge& c) {
        int64_t v = integerValue(c.rewardAsString());
        // Texts without a leading number parse to 0 and are ranked as 99999, so "250" goes before
        // "Completed". A reward of 0 points is treated the same way.
        return v == 0 ? 99999 : v;
    };
    return sign(value(*this) - value(other));
}

} // namespace Vyx::Play
