/*
 * Counts experience for each instrument and moves its rank index up through the loaded tables.
 * Play and stat rewards both add through addExperience, which notes each rank reached and grants
 * its rewards; setExperience only places the index. The new-rank lists hold bare pointers into the
 * tables, so they are emptied before the tables are released. Loading starts both instruments
 * again at zero, so stored experience has to be set after it.
 */
#include "game/progress/RockRanks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/SystemData.h"
#include "game/progress/Rewards.h"

namespace Vyx::Game::Progress {

using namespace Data;

namespace {
// Gives getNewRanks something to refer to when the instrument is out of range.
const std::vector<RockRank*> kNoRanks;
} // namespace

int32_t songExperience(const SystemData& tuning, int32_t notesHit, int32_t difficulty, int32_t n)
{
    if (difficulty < 0 || difficulty >= int32_t(std::size(tuning._songCompletionMultipliers)))
        return 0;
    // With a decay of 0.5, a multiplier of 2 and 100 notes, the second completion gives 0.25 * 200
    // = 50.
    const float decay = float(std::pow(double(tuning._songCompletionStatDecay), double(n)));
    // The negated comparison below also catches NaN. The int32_t maximum rounds up to 2147483648
    // as a float, so >= is needed to keep the cast in range.
    const float xp = decay * (tuning._songCompletionMultipliers[difficulty] * float(notesHit));
    // A tuning that makes the amount meaningless adds nothing rather than overflowing.
    if (!(xp >= 0.0f) || xp >= float(std::numeric_limits<int32_t>::max()))
        return 0;
    return int32_t(xp);
}

RockRankManager::~RockRankManager() { unload(); }

bool RockRankManager::load()
{
    unload();
    Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(kFile, nullptr, FileSystem::kPlain);
    // Without the file the null load still resets experience and ranks, and answers false.
    if (!directory)
        return load(nullptr);
    _fileLoaded = true;
    bool found = load(directory);
    directory->release();
    return found;
}

bool RockRankManager::load(Core::kqObjectDirectory* directory)
{
    for (int32_t i = 0; i < kInstruments; ++i)
    {
        _experience[i] = 0;
        _rankIndex[i] = 0;
        _newRanks[i].clear();
    }
    // The old ranks must leave their rewards' event lists while the tables still exist to walk.
    if (_tables)
    {
        linkRewards(false);
        _tables->release();
        _tables = nullptr;
    }
    // The first matching object wins; the reference taken on it lets the caller release the
    // directory.
    for (int32_t i = 0; directory && i < directory->getObjectCount() && !_tables; ++i)
        if (Core::kqObject* o = directory->getObject(i); o && o->isOfType(RockRankInstrumentLists::getClassMetaSafe()))
        {
            _tables = static_cast<RockRankInstrumentLists*>(o);
            _tables->addRef();
        }
    linkRewards(true);
    return _tables != nullptr;
}

// Reaches only rewards that resolve at the time of the call; the others are skipped without
// notice.
void RockRankManager::linkRewards(bool link)
{
    for (int32_t i = 0; i < kInstruments; ++i)
        for (int32_t at = 0; at < getRankCount(i); ++at)
            if (RockRank* rank = getRockRank(i, at))
                forEachReward(rank, [&](Reward* reward) {
                    if (link)
                        linkRewardEvent(reward, rank);
                    else
                        unlinkRewardEvent(reward, rank);
                });
}

// Leaves experience and rank index standing; until the next load there are no ranks for them to
// name.
void RockRankManager::unload()
{
    clearNewRanks();
    if (_tables)
    {
        // Rewards still loaded must not keep ranks about to be freed among their events.
        linkRewards(false);
        _tables->release();
        _tables = nullptr;
    }
    if (_fileLoaded)
        FileSystem::getInstance().unloadFile(kFile, FileSystem::kPlain);
    _fileLoaded = false;
}

void RockRankManager::clearNewRanks()
{
    for (auto& list : _newRanks)
        list.clear();
}

// Names both instruments by index, so it has to change along with kInstruments.
int32_t RockRankManager::countNewRanks() const { return int32_t(_newRanks[0].size() + _newRanks[1].size()); }

const std::vector<RockRank*>& RockRankManager::getNewRanks(int32_t instrument) const
{
    return valid(instrument) ? _newRanks[instrument] : kNoRanks;
}

int32_t RockRankManager::getRankCount(int32_t instrument) const
{
    if (!valid(instrument) || !_tables || instrument >= int32_t(std::size(_tables->_list)) || !_tables->_list[instrument])
        return 0;
    return _tables->_list[instrument]->size();
}

RockRank* RockRankManager::getRockRank(int32_t instrument, int32_t index) const
{
    if (index < 0 || index >= getRankCount(instrument))
        return nullptr;
    return (*_tables->_list[instrument])[index];
}

void RockRankManager::addExperience(int32_t instrument, int32_t amount)
{
    if (!valid(instrument))
        return;
    // Summed in 64 bits and clamped, so a large amount stops at the limit instead of wrapping. A
    // negative amount lowers the experience but never the rank index.
    const int64_t sum = int64_t(_experience[instrument]) + amount;
    _experience[instrument] = int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    // The next position is read again each time: a granted stat reward may have added
    // experience (and reached ranks) on this instrument meanwhile.
    for (;;)
    {
        // With requirements 0, 100 and 300, going from 50 to 350 reaches positions 1 and 2 in
        // turn, then stops as position 3 does not exist. Position 0 is held from the start and is
        // not reported.
        const int32_t next = _rankIndex[instrument] + 1;
        RockRank* rank = getRockRank(instrument, next);
        if (!rank || _experience[instrument] < rank->_xpRequired)
            break;
        // The index moves before the grants: a stat reward can call back into this method, which
        // would otherwise reach the same rank again.
        _rankIndex[instrument] = next;
        _newRanks[instrument].push_back(rank);
        forEachReward(rank, [&](Reward* reward) { grantReward(reward, rank); });
    }
}

// Searches from the top: with requirements 0, 100 and 300, an experience of 150 fails 300, meets
// 100 and gives 1.
int32_t RockRankManager::findPosition(int32_t instrument, int32_t experience) const
{
    for (int32_t at = getRankCount(instrument) - 1; at >= 0; --at)
        if (RockRank* rank = getRockRank(instrument, at); rank && rank->_xpRequired <= experience)
            return at;
    return -1;
}

int32_t RockRankManager::setExperience(int32_t instrument, int32_t experience)
{
    if (!valid(instrument))
        return 0;
    _experience[instrument] = experience;
    // The position found, not the rank's own number: numbers from data may skip or repeat.
    const int32_t at = findPosition(instrument, experience);
    // Experience below the first requirement still gives index 0, whereas findRankForExperience
    // answers null for it.
    _rankIndex[instrument] = at < 0 ? 0 : at;
    return _rankIndex[instrument];
}

RockRank* RockRankManager::findRankForExperience(int32_t instrument, int32_t experience) const
{
    return getRockRank(instrument, findPosition(instrument, experience));
}

void RockRankManager::addStatExperience(int32_t stat, int32_t amount) { getInstance().addExperience(stat, amount); }

void RockRankManager::maxOutRanks()
{
    for (int32_t i = 0; i < kInstruments; ++i)
    {
        const int32_t last = getRankCount(i) - 1;
        RockRank* top = getRockRank(i, last);
        // An instrument without ranks has last at -1 and no top rank, so it is skipped.
        if (!top || _rankIndex[i] == last)
            continue;
        // Adds just what is missing, 180 for a top rank at 300 and an experience of 120, so the
        // ranks between are reached and rewarded as in play.
        const int64_t missing = int64_t(top->_xpRequired) - _experience[i];
        addExperience(i, int32_t(std::clamp<int64_t>(missing, 0, std::numeric_limits<int32_t>::max())));
    }
}

void RockRankManager::resetRanks()
{
    clearNewRanks();
    for (int32_t i = 0; i < kInstruments; ++i)
    {
        _experience[i] = 0;
        _rankIndex[i] = 0;
        for (int32_t at = 0; at < getRankCount(i); ++at)
            forEachReward(getRockRank(i, at), [](Reward* reward) { lockReward(reward); });
    }
}

} // namespace Vyx::Game::Progress
