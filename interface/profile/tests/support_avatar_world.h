#pragma once
// The avatar screens' stage: the song world (the data folder, the screens on a navigation
// controller in a window, a virtual kit clock, the posted messages recorded) with the avatar
// system loaded from the sample data and the global sounds the screens play recorded by name.
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AvatarSystem.h"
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
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        Game::AvatarSystem::destroyInstance();
        // What the screens queued for the game thread reaches nobody now.
        Game::ObjectMessenger::getInstance().drainPosted();
        Anim::kqAnimPools::releasePools();
        Play::resetPlayFlow();
        Shell::avatarStateChanged = 0;
    }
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
    std::vector<std::string> played;
};

} // namespace Vyx::Profile::Test
