#pragma once
// The challenge screens' stage: the song world with the rewards and the sample challenges
// loaded into the profile's tracker, found by title, and completed tier by tier as a game
// would leave them.
#include <stdexcept>
#include <string>

#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/Rewards.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/tests/support_song_world.h"

namespace Vyx::Play::Test {

struct ChallengeWorld : SongWorld
{
    ChallengeWorld()
    {
        Game::Progress::RewardManager& rewards = Game::Progress::RewardManager::getInstance();
        if (rewards.getRewards().empty())
            rewards.load();
        loaded = profile().loadChallengeFile();
    }
    ~ChallengeWorld()
    {
        profile().unloadChallengeFile();
        Game::Progress::RewardManager::destroyInstance();
    }

    // The loaded challenge of that title (hidden tiers included), or null.
    Game::Data::ChallengeDesc* find(const std::string& title)
    {
        for (Game::Data::ChallengeDesc* c : profile().tracker().snapshot()->challenges)
            if (title == c->getName())
                return c;
        return nullptr;
    }
    // The challenge of that title; a title the data lacks fails the test (thrown).
    Game::Data::ChallengeDesc& challenge(const std::string& title)
    {
        Game::Data::ChallengeDesc* c = find(title);
        if (!c)
            throw std::runtime_error("no sample challenge \"" + title + "\"");
        return *c;
    }
    // Every condition of the challenge met (a tiered one's tiers with it).
    static void complete(Game::Data::ChallengeDesc& c)
    {
        std::vector<const Game::Data::ChallengeDesc*> tiers;
        Game::Progress::Query::collectTierChallenges(&c, tiers);
        for (const Game::Data::ChallengeDesc* t : tiers)
            if (t->_component)
                Game::Progress::Component::completeTree(t->_component);
        if (c._component)
            Game::Progress::Component::completeTree(c._component);
    }
    // Tiers 0 to last of a tiered challenge done, as the tracker leaves them.
    static void completeTiers(Game::Data::ChallengeDesc& c, int32_t last)
    {
        const auto* list = Game::Progress::Query::tieredList(&c);
        for (int32_t i = 0; list && i <= last && i < list->getChildCount(); ++i)
        {
            auto* leaf = const_cast<Game::Data::ChallengeComponentBase*>(list->getChild(i));
            if (leaf->isOfType(Game::Data::ChallengeComponentChallengeCompleted::getClassMetaSafe()))
                if (auto* tier = static_cast<Game::Data::ChallengeComponentChallengeCompleted*>(leaf)->_challengeToComplete)
                    Game::Progress::Component::completeTree(tier->_component);
            Game::Progress::Component::completeTree(leaf);
        }
    }

    int32_t loaded = 0;
};

} // namespace Vyx::Play::Test
