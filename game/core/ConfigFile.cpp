#include "game/core/ConfigFile.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(ConfigEntry)
KQ_FIELDS(ConfigEntry)
{
    KQ_FIELD(_configField);
    KQ_FIELD(_configValue);
}

KQ_OBJECT_LIST_ROWS(ConfigEntryList, ConfigEntry)

KQ_IMPLEMENT_CLASS(ConfigFile)
KQ_FIELDS(ConfigFile)
{
    KQ_FIELD(_entryList); // not constructed: a file without entries has none
}

} // namespace Vyx::Game::Data
