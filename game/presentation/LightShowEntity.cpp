#include "game/presentation/LightShowEntity.h"

#include <string>

#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/VenueData.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/VenuePieceEntity.h"

namespace Vyx::Game {

namespace {
GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }
} // namespace

LightShowEntity::LightShowEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info)
    : ModelEntity(x, y, z, info, 1)
{
}

void LightShowEntity::draw() const
{
    if (VenuePieceEntity::isDrawVenue())
        ModelEntity::draw();
}

LightConeController::LightConeController(LightShowEntity* cone) : _cone(cone)
{
    LightingManager* lighting = LightingManager::getInstance();
    const Data::SpecialLighting* special = lighting ? lighting->getSpecialLighting() : nullptr;
    if (special && special->_defaultLighting)
        apply(special->_defaultLighting->_lightconeAnimName.c_str());
    ObjectMessenger::getInstance().subscribe(this, kLightingMessage);
}

LightConeController::~LightConeController() { ObjectMessenger::getInstance().unsubscribe(this, kLightingMessage); }

void LightConeController::receive(const ObjectMessage& message)
{
    if (message.mType != kLightingMessage || message.mValue != 0)
        return;
    if (const Data::LightDatum* datum = message.data<const Data::LightDatum>())
        apply(datum->_lightconeAnimName.c_str());
}

void LightConeController::apply(const char* name)
{
    if (!_cone)
        return;
    AnimatedModel* model = _cone->model();
    if (model && name && *name && model->hasAnimation(name))
    {
        model->play(name, AnimatedModel::kForward, true, AnimatedModel::kBaseChannel, -1, -1);
        _cone->flags &= ~SceneEntity::kHiddenFlag;
    }
    else
        _cone->flags |= SceneEntity::kHiddenFlag;
}

LightShowEntity* createLightConeEntity(int32_t x, int32_t y, int32_t z, const char* name)
{
    // The name comes from the venue's piece files: it names a file under "Models/" only.
    if (!name || !*name || !FileSystem::isSafePath(name))
    {
        VQ_ERROR("LightShow", "light cone '%s' refused: not a plain relative name", name ? name : "");
        return nullptr;
    }
    AnimatedModel::ModelInfo info;
    info.modelPath = std::string("Models/") + name + ".kqz";
    info.listName = info.modelPath;
    info.flags[0] = 1;
    GamePool* pool = gameplayPool();
    LightShowEntity* cone = gameCreate<LightShowEntity>(pool, x, y, z, info);
    if (!cone)
        return nullptr;
    if (AnimatedModel* model = cone->model())
        model->setLayer(LightShowEntity::kLayer);
    LightConeController* controller = gameCreate<LightConeController>(pool, cone);
    if (controller && !cone->add(controller, true, pool))
        gameDestroy(controller, pool);
    return cone;
}

} // namespace Vyx::Game
