#include "interface/online/OnlineScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/online/store/StoreViewController.h"

namespace Vyx::Online {

void registerOnlineClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<StoreViewController>(StoreViewController::kClass);
}

} // namespace Vyx::Online
