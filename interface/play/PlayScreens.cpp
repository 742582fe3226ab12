#include "interface/play/PlayScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/SongSelectionViewController.h"

namespace Vyx::Play {

void registerPlayClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<SongSelectionViewController>("SongSelectionViewController");
    registry.registerController<GameSettingViewController>("GameSettingViewController");
}

} // namespace Vyx::Play
