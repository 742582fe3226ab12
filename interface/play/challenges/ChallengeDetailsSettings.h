#pragma once
// What a challenge details screen made by class name takes before its push (the list rows, the
// suggestion and the mail screens open it so).
#include <memory>

namespace Vyx::Play {

class Challenge;

class ChallengeDetailsSettings
{
public:
    virtual ~ChallengeDetailsSettings() = default;
    virtual void setChallenge(std::shared_ptr<Challenge> challenge) = 0;
    virtual void setPlayButtonEnabled(bool on) = 0;
    virtual void setRewardButtonsEnabled(bool on) = 0;
    virtual void setPlayBackgroundMusic(bool on) = 0;
};

} // namespace Vyx::Play
