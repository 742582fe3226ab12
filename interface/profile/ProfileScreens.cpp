#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
}

} // namespace Vyx::Profile
