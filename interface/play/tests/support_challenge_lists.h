#pragma once
// The challenge lists' stage: the challenge world, challenges named by title (visible ones
// only) and completed as the tracker counts a completion.
#include <memory>
#include <string>
#include <vector>

#include "game/progress/ChallengeTracker.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/tests/support_challenge_world.h"

namespace Vyx::Play::Test {

struct ListWorld : ChallengeWorld
{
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
