#include "interface/play/PlayScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"

namespace Vyx::Play {

void registerPlayClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
}

} // namespace Vyx::Play
