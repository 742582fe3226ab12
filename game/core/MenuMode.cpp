#include "game/core/MenuMode.h"

#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/presentation/MenuAvatarEntity.h"

namespace Vyx::Game {

MenuMode::MenuMode(const ModeLoadRequest& request, const Data::SongDefinition* song)
    : ThreeDeeMode(1, request, song)
{
    gameServices().sound->switchSoundSet(SoundManager::kMenuSounds);
}

const int32_t* MenuMode::hudWidgetTypes() const
{
    static constexpr int32_t kNone[] = {8};
    return kNone;
}

bool MenuMode::setUp()
{
    if (!ThreeDeeMode::setUp())
        return false;
    _gameTimer->start();
    RenderSystem& render = *gameServices().render;
    render.setFullScreen(true);
    render.setProgressiveDrawing(false);
    render.setSlideShowMode(false);
    // The venue's camera set goes into scene-model slot 2 (the presentation's); the avatar
    // is asked to load its animation set again, into the new scene's model.
    gameServices().cameras->placeMenuCameraSet(_venue);
    MenuAvatarEntity::forgetPreloadedGender();
    ObjectMessenger::getInstance().post({30, 9, nullptr});
    return true;
}

} // namespace Vyx::Game
