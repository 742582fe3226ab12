#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registerSlideBoardClasses();
    registry.registerController<AvatarPieceViewController>("AvatarPieceViewController");
}

} // namespace Vyx::Profile
