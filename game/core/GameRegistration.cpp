#include "game/core/GameRegistration.h"

#include <iterator>

#include "game/core/ConfigFile.h"

namespace Vyx::Game {

namespace {
const GameClassGetter kOrder[] = {
    &ConfigEntry::getClassMetaSafe,
    &ConfigEntryList::getClassMetaSafe,
    &ConfigFile::getClassMetaSafe,
};
} // namespace

const GameClassGetter* getGameClassOrder(int32_t* count)
{
    if (count)
        *count = int32_t(std::size(kOrder));
    return kOrder;
}

void registerGameClasses()
{
    for (GameClassGetter get : kOrder)
        get();
}

} // namespace Vyx::Game
