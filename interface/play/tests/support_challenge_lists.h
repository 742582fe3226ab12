#pragma once
// The challenge lists' stage: the challenge world, challenges named by title (visible ones
// only) and completed as the tracker counts a completion, and a stand-in details screen that
// records what its opener set.
#include <memory>
#include <string>
#include <vector>

#include "game/progress/ChallengeTracker.h"
#include "interface/play/challenges/ChallengeDetailsSettings.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/tests/support_challenge_world.h"

namespace Vyx::Play::Test {

class StandInDetails : public Shell::VQViewController, public ChallengeDetailsSettings
{
public:
    const char* className() const override { return "ChallengeDetailsViewController"; }
    void setChallenge(std::shared_ptr<Challenge> c) override { challenge = std::move(c); }
    void setPlayButtonEnabled(bool on) override { playButtonEnabled = on; }
    void setRewardButtonsEnabled(bool on) override { rewardButtonsEnabled = on; }
    void setPlayBackgroundMusic(bool on) override { playBackgroundMusic = on; }
    std::shared_ptr<Challenge> challenge;
    bool playButtonEnabled = false, rewardButtonsEnabled = true, playBackgroundMusic = false;
};

struct ListWorld : ChallengeWorld
{
    ListWorld()
    {
        Kit::ClassRegistry::shared().registerController("ChallengeDetailsViewController",
                                                        [] { return std::make_shared<StandInDetails>(); });
    }
    // The registry is the process's: the stand-in goes (a factory of none answers as no class),
    // and the play classes come back.
    ~ListWorld()
    {
        Kit::ClassRegistry::shared().registerController("ChallengeDetailsViewController", [] { return nullptr; });
        registerPlayClasses();
    }

    Game::Progress::ChallengeTracker& tracker() { return profile().tracker(); }
    // The visible challenge of that title (null for none).
    Game::Data::ChallengeDesc* named(const std::string& title)
    {
        for (Game::Data::ChallengeDesc* c : tracker().snapshot()->challenges)
            if (!c->_isHidden && title == c->getName())
                return c;
        return nullptr;
    }
    // Done, and counted in the tracker's tallies.
    void completeCounted(Game::Data::ChallengeDesc* c)
    {
        complete(*c);
        tracker().recordCompletion(c);
    }
    static std::vector<std::string> titles(const ChallengeListViewController::Challenges& list)
    {
        std::vector<std::string> out;
        for (const auto& c : list)
            out.push_back(c->title());
        return out;
    }
};

} // namespace Vyx::Play::Test
