#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/stats/CareerStatsViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<CareerStatsViewController>("CareerStatsViewController");
    registry.registerController<GeneralStatsViewController>("GeneralStatsViewController");
    registry.registerController<InstrumentStatsViewController>("InstrumentStatsViewController");
}

} // namespace Vyx::Profile
