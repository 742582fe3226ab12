#pragma once
// Rewards in play: granting and locking them, and the manager that loads every reward of the
// game and its content packs, links assets to their rewards and names the stat rewards.
#include <cstdint>
#include <vector>

#include "game/core/GameplayServices.h"
#include "game/core/Object.h"
#include "game/data/ChallengeData.h"
#include "game/progress/LoadedOnFirstUse.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Progress {

// Grants a reward for an event (null: none, as the debug unlock does); answers whether it is
// unlocked now. An asset is asked once; a stat reward adds its amount every time.
bool grantReward(Data::Reward* reward, const Data::RewardEvent* event);
void lockReward(Data::Reward* reward);

// Every reward an event's list names that resolves to a loaded Reward, in list order.
template <class Fn> void forEachReward(const Data::RewardEvent* event, Fn fn)
{
    if (!event || !event->_rewards)
        return;
    for (int32_t i = 0; i < event->_rewards->size(); ++i)
        if (Core::kqObject* o = (*event->_rewards)[i].getObject(); o && o->isOfType(Data::Reward::getClassMetaSafe()))
            fn(static_cast<Data::Reward*>(o));
}

// Adds the event to the reward's _events once / takes it out.
void linkRewardEvent(Data::Reward* reward, Data::RewardEvent* event);
void unlinkRewardEvent(Data::Reward* reward, const Data::RewardEvent* event);

class RewardManager : public Object, public LoadedOnFirstUse<RewardManager>
{
public:
    static constexpr const char* kFile = "Kqx/RewardData.kqx";
    static constexpr int32_t kStatNameSize = 24;

    RewardManager() = default;
    ~RewardManager() override;
    RewardManager(const RewardManager&) = delete;
    RewardManager& operator=(const RewardManager&) = delete;

    // The reward file with every pack's version merged; answers the number of rewards.
    int32_t load();
    // The rewards of a directory the caller keeps loaded.
    int32_t load(Core::kqObjectDirectory* directory);
    void unload();

    void unlockAll();
    void lockAll();

    const std::vector<Data::Reward*>& getRewards() const { return _rewards; }
    // By the reward's display name; null when none has it.
    Data::Reward* findReward(const char* name) const;

private:
    void take(Data::Reward* reward);

    std::vector<Data::Reward*> _rewards; // load order, one reference each
    bool _fileLoaded = false;
};

// The world's reward service: the manager made at start-up, reloaded around pack changes.
class RewardGameService : public RewardService
{
public:
    void create() override { RewardManager::getInstance(); }
    void release() override { RewardManager::destroyInstance(); }
    void load() override { RewardManager::getInstance().load(); }
    void unload() override
    {
        if (RewardManager* m = RewardManager::getInstanceIfCreated())
            m->unload();
    }
};

} // namespace Vyx::Game::Progress
