#include "interface/online/OnlineScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"

namespace Vyx::Online {

void registerOnlineClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
}

} // namespace Vyx::Online
