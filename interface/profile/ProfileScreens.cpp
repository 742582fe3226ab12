#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/TutorialViewControllers.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<CreditsViewController>("CreditsViewController");
    registry.registerController<TutorialListViewController>("TutorialListViewController");
    registry.registerController<TutorialSlideshowViewController>("TutorialSlideshowViewController");
}

} // namespace Vyx::Profile
