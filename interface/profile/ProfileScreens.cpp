#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/AvatarHomeViewController.h"
#include "interface/profile/avatar/AvatarGeneticViewController.h"
#include "interface/profile/avatar/AvatarOutfitsViewController.h"
#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/avatar/PhotoSelectionViewController.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<AvatarHomeViewController>("AvatarHomeViewController");
    registry.registerController<PhotoSelectionViewController>("PhotoSelectionViewController");
    registry.registerController<AvatarOutfitsViewController>("AvatarOutfitsViewController");
    registry.registerController<AvatarPartTypeViewController>("AvatarPartTypeViewController");
    registerSlideBoardClasses();
    registry.registerController<AvatarPieceViewController>("AvatarPieceViewController");
    registry.registerController<AvatarGeneticViewController>("AvatarGeneticViewController");
}

} // namespace Vyx::Profile
