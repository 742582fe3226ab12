/*
 * Grants and locks rewards, and keeps the list of loaded ones with the links that lead back to
 * them. Loading passes each Reward object of a directory through take, which points assets back at
 * their rewards, names unnamed stat rewards and gives them the function that adds experience.
 * Granting a stat reward therefore runs into the rock ranks, and a rank reached there may grant
 * further rewards before the first grant returns. Unloading undoes the links before it drops the
 * references.
 */
#include "game/progress/Rewards.h"

#include <cstdio>
#include <cstring>

#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game::Progress {

using namespace Data;

namespace {
bool isStat(int32_t stat) { return stat == STAT_guitarSkill || stat == STAT_bassSkill; }

Core::kqObjectVector<RewardEvent> eventsOf(Reward* reward) { return {reward, &reward->_events, "_events"}; }

// The stat's display text from the tuning tables; "" when the stat has no entry.
const char* statNameText(int32_t stat)
{
    // The tables, the entry or its object may be absent, or the object may be of another type;
    // each case ends in "". The text still belongs to the LocalizedString, so it has to be copied
    // rather than kept.
    SystemDataManager* manager = SystemDataManager::get();
    const SystemData* data = manager ? manager->getData() : nullptr;
    const kqHandle* name = data ? data->getStatName(stat) : nullptr;
    Core::kqObject* o = name ? name->getObject() : nullptr;
    const char* text = o && o->isOfType(LocalizedString::getClassMetaSafe())
                           ? static_cast<LocalizedString*>(o)->_value.c_str()
                           : nullptr;
    return text ? text : "";
}
} // namespace

bool grantReward(Reward* reward, const RewardEvent* event)
{
    if (!reward)
        return false;
    // Stat rewards come before the _unlocked test because they pay out on each grant: two grants
    // of 250 add 500.
    if (reward->isOfType(StatReward::getClassMetaSafe()))
    {
        auto* stat = static_cast<StatReward*>(reward);
        // A stat without experience behind it changes nothing and just reports its present state.
        if (!isStat(stat->_rewardStat))
            return stat->_unlocked;
        if (stat->_rewardStatFunction.function)
            stat->_rewardStatFunction.function(stat->_rewardStat, stat->_statAmount);
        stat->_unlocked = true;
        return true;
    }
    if (reward->_unlocked)
        return true;
    if (reward->isOfType(AssetReward::getClassMetaSafe()))
    {
        // Without an asset there is nothing to make available: it stays locked.
        UnlockableAsset* asset = static_cast<AssetReward*>(reward)->_asset;
        // A refused unlock leaves the reward locked, so a later grant asks the asset again.
        reward->_unlocked = asset && asset->unlock();
    }
    else
        reward->_unlocked = true;
    // Only the grant that unlocks the reward gets here, so the first event keeps the credit. Stat
    // rewards returned earlier and record no event.
    if (reward->_unlocked && event)
    {
        const char* name = event->getName();
        reward->_earnedByEventName = kqStringRef(name && *name ? name : nullptr);
    }
    return reward->_unlocked;
}

void lockReward(Reward* reward)
{
    if (reward)
        reward->lock();
}

void linkRewardEvent(Reward* reward, RewardEvent* event)
{
    if (reward && event && eventsOf(reward).find(event) < 0)
        eventsOf(reward).append(event);
}

void unlinkRewardEvent(Reward* reward, const RewardEvent* event)
{
    if (!reward)
        return;
    auto events = eventsOf(reward);
    // Searches again after each removal, so an event listed twice is taken out completely.
    for (int32_t at = events.find(event); at >= 0; at = events.find(event))
        events.remove(at);
}

RewardManager::~RewardManager() { unload(); }

int32_t RewardManager::load()
{
    // A missing file leaves the held rewards as they are and answers their count.
    Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(kFile, nullptr, FileSystem::kWithSongPacks);
    if (!directory)
        return int32_t(_rewards.size());
    _fileLoaded = true;
    int32_t n = load(directory);
    // The rewards outlive this release through the references that take added.
    directory->release();
    return n;
}

int32_t RewardManager::load(Core::kqObjectDirectory* directory)
{
    for (int32_t i = 0; directory && i < directory->getObjectCount(); ++i)
        if (Core::kqObject* o = directory->getObject(i); o && o->isOfType(Reward::getClassMetaSafe()))
            take(static_cast<Reward*>(o));
    return int32_t(_rewards.size());
}

void RewardManager::take(Reward* reward)
{
    // Loading the same directory twice must not add a second reference or a second list entry.
    for (Reward* held : _rewards)
        if (held == reward)
            return;
    if (reward->isOfType(AssetReward::getClassMetaSafe()))
    {
        if (UnlockableAsset* asset = static_cast<AssetReward*>(reward)->_asset)
            asset->_reward = reward;
    }
    else if (reward->isOfType(StatReward::getClassMetaSafe()))
    {
        auto* stat = static_cast<StatReward*>(reward);
        // Only an unnamed reward gets a made-up name: amount 250 with the text "Guitar" gives "250
        // Guitar", or plain "250" without a text. snprintf cuts it to 23 characters and the
        // terminator.
        if (!*stat->getName())
        {
            char name[kStatNameSize];
            const char* statName = statNameText(stat->_rewardStat);
            if (*statName)
                std::snprintf(name, sizeof name, "%d %s", int(stat->_statAmount), statName);
            else
                std::snprintf(name, sizeof name, "%d", int(stat->_statAmount));
            stat->_name = kqStringRef(name);
        }
        stat->_rewardStatFunction.function = isStat(stat->_rewardStat) ? &RockRankManager::addStatExperience : nullptr;
    }
    reward->addRef();
    _rewards.push_back(reward);
}

void RewardManager::unload()
{
    // The links go before the reference, since release may free the reward. With an empty list and
    // a cleared flag a repeated call does nothing, which the destructor relies on after an
    // explicit unload.
    for (Reward* reward : _rewards)
    {
        eventsOf(reward).clear();
        // The asset may live in another file: it must not keep pointing here.
        if (reward->isOfType(AssetReward::getClassMetaSafe()))
            if (UnlockableAsset* asset = static_cast<AssetReward*>(reward)->_asset; asset && asset->_reward == reward)
                asset->_reward = nullptr;
        reward->release();
    }
    _rewards.clear();
    if (_fileLoaded)
        FileSystem::getInstance().unloadFile(kFile, FileSystem::kWithSongPacks);
    _fileLoaded = false;
}

void RewardManager::unlockAll()
{
    // The grants may add experience, which may grant more: walk a copy.
    std::vector<Reward*> all = _rewards;
    for (Reward* reward : all)
        grantReward(reward, nullptr);
}

void RewardManager::lockAll()
{
    for (Reward* reward : _rewards)
        lockReward(reward);
}

// Compares exactly, case included; among equal names the first loaded wins.
Reward* RewardManager::findReward(const char* name) const
{
    if (!name)
        return nullptr;
    for (Reward* reward : _rewards)
        if (std::strcmp(reward->getName(), name) == 0)
            return reward;
    return nullptr;
}

} // namespace Vyx::Game::Progress
