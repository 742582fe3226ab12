#include "interface/online/OnlineScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/online/mail/ComparisonScoreListViewController.h"

namespace Vyx::Online {

void registerOnlineClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<ComparisonScoreListViewController>("ComparisonScoreListViewController");
}

} // namespace Vyx::Online
