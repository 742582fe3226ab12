#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/TutorialViewControllers.h"
#include "interface/profile/stats/SongStatsViewControllers.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<CreditsViewController>("CreditsViewController");
    registry.registerController<TutorialListViewController>("TutorialListViewController");
    registry.registerController<TutorialSlideshowViewController>("TutorialSlideshowViewController");
    registry.registerController<SongStatsViewController>("SongStatsViewController");
    registry.registerController<SongStatsDetailsViewController>("SongStatsDetailsViewController");
}

} // namespace Vyx::Profile
