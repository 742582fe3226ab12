#pragma once
// The venue's entity placement: the avatar, the player and the light cones are made where the
// venue's entity files put them. The entity records (class "EntityInfo") and the entities
// belong to the 3D presentation; the records are read here by their field names, so a file
// of a presentation that is not built yet simply places nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"

namespace Vyx::Core {
class kqObject;
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game::Data {
class SongDefinition;
}

namespace Vyx::Game {

struct ContentPack;

enum EntityKind : int32_t
{
    kEntityUnknown = -1, // any other type: nothing is made
    kEntityNone = 0,     // "none"
    kEntityAvatarSpawner = 1,
    kEntityPlayerSpawner = 2,
    kEntityLightCone = 3,
};
EntityKind entityKindOf(const char* entityType);

struct EntityPlacementInfo
{
    EntityKind kind = kEntityUnknown;
    std::string entityType, hardText;
    int32_t number = 0;
    float position[3] = {0, 0, 0};
    int32_t fixedPosition[3] = {0, 0, 0}; // 12-bit fixed point, truncated
};

// Every "EntityInfo" of a loaded file, in the directory's order.
std::vector<EntityPlacementInfo> readEntityInfos(Core::kqObjectDirectory* directory);

// What the presentation makes of a record: an entity for the mode (owned by it) or null.
class EntityFactory
{
public:
    virtual ~EntityFactory() = default;
    virtual Object* createEntity(const EntityPlacementInfo& info, const Data::SongDefinition* song,
                                 const ContentPack* pack)
    {
        (void)info, (void)song, (void)pack;
        return nullptr;
    }
    // An avatar or player entity becomes the current player entity.
    virtual void setCurrentPlayerEntity(Object* entity) { (void)entity; }
};

// Loads each file (plain, gameplay pool), makes the entities of kinds 1 to 3 and adds them,
// owned, to the mode. Answers how many were added.
int32_t placeEntities(ObjectManagerBase& mode, const std::vector<std::string>& venueFiles,
                      const Data::SongDefinition* song, const ContentPack* pack, EntityFactory& factory,
                      GamePool* pool = nullptr);

// The 3D mode's teardown: unloads each file placeEntities loaded.
void unloadEntityFiles(const std::vector<std::string>& venueFiles);

} // namespace Vyx::Game
