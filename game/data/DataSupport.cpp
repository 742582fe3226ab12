#include "game/data/DataSupport.h"

#include "game/core/FileSystem.h"

namespace Vyx::Game::Data {

const char* safeDataName(const char* name)
{
    return name && *name && FileSystem::isSafePath(name) ? name : nullptr;
}

} // namespace Vyx::Game::Data
