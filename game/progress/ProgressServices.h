#pragma once
// The world's progress services: the player progress with its challenges, the rewards and
// the rock ranks, put in force (in place of the null ones) for as long as this object lives.
#include "game/core/GameServices.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/Rewards.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game::Progress {

class ProgressServices
{
public:
    ProgressServices();
    ~ProgressServices();
    ProgressServices(const ProgressServices&) = delete;
    ProgressServices& operator=(const ProgressServices&) = delete;

    // Null outside the world's lifetime.
    PlayerProgress* getProgress() const { return _progress.get(); }

private:
    PlayerProgressGameService _progress;
    ChallengeGameService _challenges{&_progress};
    RewardGameService _rewards;
    RankGameService _ranks;
    PlayerProgressService* _savedProgress;
    ChallengeService* _savedChallenges;
    RewardService* _savedRewards;
    RankService* _savedRanks;
};

} // namespace Vyx::Game::Progress
