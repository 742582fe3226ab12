#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/stats/CareerStatsViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/TutorialViewControllers.h"
#include "interface/profile/stats/SongStatsViewControllers.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<CareerStatsViewController>("CareerStatsViewController");
    registry.registerController<GeneralStatsViewController>("GeneralStatsViewController");
    registry.registerController<InstrumentStatsViewController>("InstrumentStatsViewController");
    registry.registerController<CreditsViewController>("CreditsViewController");
    registry.registerController<TutorialListViewController>("TutorialListViewController");
    registry.registerController<TutorialSlideshowViewController>("TutorialSlideshowViewController");
    registry.registerController<SongStatsViewController>("SongStatsViewController");
    registry.registerController<SongStatsDetailsViewController>("SongStatsDetailsViewController");
}

} // namespace Vyx::Profile
