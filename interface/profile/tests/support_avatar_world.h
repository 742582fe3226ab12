#pragma once
// The avatar screens' stage: the song world (the data folder, the screens on a navigation
// controller in a window, a virtual kit clock, the posted messages recorded) with the avatar
// system loaded from the sample data and the global sounds the screens play recorded by name.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/data/TextData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AvatarSystem.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/Rewards.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/profile/ProfileScreens.h"

namespace Vyx::Profile::Test {

// The global sound's field name ("_UISelect"), or "?".
inline std::string soundName(Play::PlayFlowHost::SoundField field)
{
#define VQ_SOUND_NAME(name)                                                                                            \
    if (field == &Game::Data::GlobalSounds::name)                                                                       \
        return #name;
    VQ_GLOBAL_SOUNDS(VQ_SOUND_NAME)
#undef VQ_SOUND_NAME
    return "?";
}

struct AvatarWorld : Play::Test::SongWorld
{
    AvatarWorld()
    {
        registerProfileClasses();
        Play::playFlow().playSound = [this](Play::PlayFlowHost::SoundField f) { played.push_back(soundName(f)); };
        Shell::avatarStateChanged = 0;
        // The rig and animation files name the animation classes.
        Game::AnimatedModel::registerModelClasses();
        Anim::kqAnimPools::createPools();
        Game::ObjectMessenger::getInstance().initialise();
        system = Game::AvatarSystem::getInstance();
    }
    ~AvatarWorld()
    {
        if (rewardsLoaded)
        {
            profile().unloadChallengeFile();
            Game::Progress::RewardManager::destroyInstance();
        }
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        Game::AvatarSystem::destroyInstance();
        // What the screens queued for the game thread reaches nobody now.
        Game::ObjectMessenger::getInstance().drainPosted();
        Anim::kqAnimPools::releasePools();
        Play::resetPlayFlow();
        Shell::avatarStateChanged = 0;
    }
    // The rewards (which lock pieces) and the challenges that grant them, after the pieces.
    void loadRewards()
    {
        Game::Progress::RewardManager& rewards = Game::Progress::RewardManager::getInstance();
        if (rewards.getRewards().empty())
            rewards.load();
        profile().loadChallengeFile();
        // The ranks name their rewards' events (a locked instrument's rank tab).
        Game::gameServices().ranks->load();
        rewardsLoaded = true;
    }
    // The loaded challenge of that title, or null.
    Game::Data::ChallengeDesc* challenge(const std::string& title)
    {
        for (Game::Data::ChallengeDesc* c : profile().tracker().snapshot()->challenges)
            if (title == c->getName())
                return c;
        return nullptr;
    }
    // The sample data's piece type of that name; one the data lacks fails the test (thrown).
    Game::Data::AvatarPieceType& type(const char* name)
    {
        Game::Data::AvatarPieceType* t = system->findPieceType(name);
        if (!t)
            throw std::runtime_error(std::string("no piece type ") + name);
        return *t;
    }
    // The nth piece of the type for a gender, or null.
    Game::Data::AvatarPiece* pieceOf(const char* typeName, int32_t gender, int32_t nth = 0)
    {
        Game::Data::AvatarPieceType& t = type(typeName);
        for (int32_t i = 0; i < t.getPieceCount(); ++i)
            if (int32_t(t.getPiece(i)->_gender) == gender && nth-- == 0)
                return t.getPiece(i);
        return nullptr;
    }
    // The piece of that display text, or null.
    Game::Data::AvatarPiece* pieceNamed(const char* typeName, int32_t gender, const std::string& text)
    {
        Game::Data::AvatarPieceType& t = type(typeName);
        for (int32_t i = 0; i < t.getPieceCount(); ++i)
            if (Game::Data::AvatarPiece* p = t.getPiece(i); int32_t(p->_gender) == gender && p->_displayName &&
                                                            text == p->_displayName->_value.c_str())
                return p;
        return nullptr;
    }
    // As the game thread applies them: a wear and a gender switch, at once.
    void wear(Game::Data::AvatarPiece* piece) { system->receive(Game::ObjectMessage(30, 1, piece)); }
    void setGender(int32_t gender) { system->receive(Game::ObjectMessage::withNumber(30, 10, gender)); }
    // The messages posted since the last call, then forgotten.
    std::vector<std::string> takePosted()
    {
        std::vector<std::string> out;
        out.swap(posted);
        return out;
    }
    std::vector<std::string> takePlayed()
    {
        std::vector<std::string> out;
        out.swap(played);
        return out;
    }

    Game::AvatarSystem* system = nullptr;
    bool rewardsLoaded = false;
    std::vector<std::string> played;
};

} // namespace Vyx::Profile::Test
