/*
 * Turns the spawners of a scene into live entities. SceneEntityFactory unpacks a placement record
 * and passes it to createSceneEntity, which picks the maker by type, puts the model on its layer
 * and then merges the spawner's flags. Avatars and light cones come through replaceable function
 * pointers that start out null, while the performer is built here from the song, mode settings and
 * creation record. A null result means that nothing was made, and callers must expect it.
 */
#include "game/presentation/SceneEntityFactory.h"

#include <new>
#include <utility>

#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ModeManager.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "game/play/PlayerState.h"
#include "game/presentation/PerformerEntity.h"

namespace Vyx::Game {

namespace {
AvatarEntityMaker theAvatarMaker = nullptr;
LightConeEntityMaker theLightConeMaker = nullptr;
PlayerGenderSource theGenderSource = nullptr;

constexpr int32_t kPlayerInstrumentSlot = 2;
constexpr int32_t kModelOption = 2;
constexpr int32_t kPlayerLayer = 2;
constexpr int32_t kLightConeLayer = 3;
constexpr int32_t kDefaultGender = 1;

// A missing data manager or missing data counts as not forced.
bool forcedSlideShow()
{
    Data::SystemDataManager* m = Data::SystemDataManager::get();
    const Data::SystemData* t = m ? m->getData() : nullptr;
    return t && t->_forceSlideShowEnable;
}

void setModelLayer(SceneEntity* entity, int32_t layer)
{
    // The cast gives null both for a null entity and for one that is not a ModelEntity, so makers'
    // results can be passed in before they are checked.
    if (auto* e = dynamic_cast<ModelEntity*>(entity); e && e->model())
        e->model()->setLayer(layer);
}
} // namespace

AvatarEntityMaker setAvatarEntityMaker(AvatarEntityMaker maker) { return std::exchange(theAvatarMaker, maker); }
LightConeEntityMaker setLightConeEntityMaker(LightConeEntityMaker maker)
{
    return std::exchange(theLightConeMaker, maker);
}
PlayerGenderSource setPlayerGenderSource(PlayerGenderSource source) { return std::exchange(theGenderSource, source); }

AnimatedModel::ModelInfo defaultAvatarModelInfo()
{
    AnimatedModel::ModelInfo info;
    info.modelPath = "Avatars/DefaultAvatar.kqz";
    info.listName = "SharedFemale.kqz";
    info.flags[1] = 1;
    return info;
}

std::string performerAnimationFile(const char* level)
{
    // Returns before the render service is touched; with a level given, that service must already
    // exist.
    if (!level || !*level)
        return {};
    const bool variant = gameServices().render->isProgrammablePipeline() && !forcedSlideShow();
    return std::string(level) + "_anims" + (variant ? "_3GS" : "") + "_guitar.kqz";
}

SceneEntity* createSceneEntity(int32_t type, const Data::SongDefinition* song, int32_t flags,
                               const int32_t position[3], const char* name, const ContentPack* pack,
                               PlayerState* creation)
{
    SceneEntity* entity = nullptr;
    switch (type)
    {
    case kEntityAvatarSpawner:
        MemorySystem::logMilestone("Avatar Creation Started");
        entity = theAvatarMaker ? theAvatarMaker(position, defaultAvatarModelInfo(), pack) : nullptr;
        setModelLayer(entity, kPlayerLayer);
        MemorySystem::logMilestone("Avatar Creation Done");
        break;
    case kEntityPlayerSpawner: {
        const std::string file = performerAnimationFile(song ? song->_levelFileNoExtension.c_str() : nullptr);
        const ModeSettings* settings = ModeSettingsTable::get(0);
        // Without mode settings the performer gets instrument 0.
        const int32_t instrument = settings ? settings->getInstrument(kPlayerInstrumentSlot) : 0;
        const int32_t gender = theGenderSource ? theGenderSource() : kDefaultGender;
        MemorySystem::logMilestone("Player Creation Started");
        // Made with new: the spawn pass owns what it adds and deletes it.
        entity = new (std::nothrow) PerformerEntity(instrument, gender, song ? int32_t(song->_tempo) : 0, position,
                                                    defaultAvatarModelInfo(), creation ? &creation->rockMeter : nullptr,
                                                    creation, file, kModelOption, name, pack);
        setModelLayer(entity, kPlayerLayer);
        MemorySystem::logMilestone("Player Creation Done");
        break;
    }
    case kEntityLightCone: {
        AnimatedModel::ModelInfo info;
        // A null name still yields a path, "Models/.kqz", rather than building a string from null.
        info.modelPath = std::string("Models/") + (name ? name : "") + ".kqz";
        info.listName = info.modelPath;
        info.flags[0] = 1;
        entity = theLightConeMaker ? theLightConeMaker(position, info) : nullptr;
        setModelLayer(entity, kLightConeLayer);
        break;
    }
    default:
        return nullptr;
    }
    // Covers a maker that is not installed, a maker that answered null and a failed allocation. In
    // the merge below the entity keeps its bits above the lowest two, and the spawner's higher
    // bits are dropped: spawner flags 0 give 2, 1 gives 1, 3 gives 3, and 4 gives 0 because it is
    // not zero yet has neither bit.
    if (!entity)
        return nullptr;
    // Bit 0 from the spawner; bit 1 from it too unless it gave no flags, then set.
    entity->flags = (entity->flags & ~3u) | (uint32_t(flags) & 1u) | (flags != 0 ? uint32_t(flags) & 2u : 2u);
    return entity;
}

Object* SceneEntityFactory::createEntity(const EntityPlacementInfo& info, const Data::SongDefinition* song,
                                         const ContentPack* pack)
{
    // The creation record is read through the outer pointer on each call, so a record put in place
    // after the factory was built is still found.
    return createSceneEntity(info.kind, song, info.number, info.fixedPosition, info.hardText.c_str(), pack,
                             _creation ? *_creation : nullptr);
}

} // namespace Vyx::Game
