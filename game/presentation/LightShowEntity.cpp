/*
 * Builds light cones and keeps their animation in step with the lighting messages. Both factory
 * functions end in makeLightConeEntity(), which checks the paths, makes the cone and attaches a
 * controller as its owned child. The controller applies the default lighting once, then reacts to
 * each lighting set broadcast, and apply() either plays the named animation or hides the cone.
 */
#include "game/presentation/LightShowEntity.h"

#include <new>
#include <string>

#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/VenueData.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/VenuePieceEntity.h"

namespace Vyx::Game {

LightShowEntity::LightShowEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info)
    : ModelEntity(x, y, z, info, 1)
{
}

void LightShowEntity::draw() const
{
    if (VenuePieceEntity::isDrawVenue())
        ModelEntity::draw();
}

// Without a default lighting the cone keeps the visibility it was made with until the first
// lighting set arrives.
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
    // Other subtypes, such as the pyro cue, leave the running animation alone.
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
    // A null or empty name counts as a missing animation. Only the hidden bit changes, so the
    // entity's other flags survive.
    if (model && name && *name && model->hasAnimation(name))
    {
        model->play(name, AnimatedModel::kForward, true, AnimatedModel::kBaseChannel, -1, -1);
        _cone->flags &= ~SceneEntity::kHiddenFlag;
    }
    else
        _cone->flags |= SceneEntity::kHiddenFlag;
}

SceneEntity* makeLightConeEntity(const int32_t position[3], const AnimatedModel::ModelInfo& info)
{
    // The path comes from the venue's piece files: only a plain relative name is loaded.
    if (!position || info.modelPath.empty() || !FileSystem::isSafePath(info.modelPath) ||
        !FileSystem::isSafePath(info.listName.empty() ? info.modelPath : info.listName))
    {
        VQ_ERROR("LightShow", "light cone '%s' refused: not a plain relative name", info.modelPath.c_str());
        return nullptr;
    }
    LightShowEntity* cone = new (std::nothrow) LightShowEntity(position[0], position[1], position[2], info);
    if (!cone)
        return nullptr;
    // A cone without a model is still returned, and apply() then keeps it hidden.
    if (AnimatedModel* model = cone->model())
        model->setLayer(LightShowEntity::kLayer);
    // The cone deletes its owned children.
    LightConeController* controller = new (std::nothrow) LightConeController(cone);
    // A refused child has no owner, so it is deleted here, and its destructor unsubscribes it. The
    // cone is returned even without a controller.
    if (controller && !cone->add(controller, true))
        delete controller;
    return cone;
}

LightShowEntity* createLightConeEntity(int32_t x, int32_t y, int32_t z, const char* name)
{
    // An empty name, or one that climbs out of "Models/", names no cone of the venue's.
    if (!name || !*name || !FileSystem::isSafePath(name))
    {
        VQ_ERROR("LightShow", "light cone '%s' refused: not a plain relative name", name ? name : "");
        return nullptr;
    }
    AnimatedModel::ModelInfo info;
    // The name "beam" gives "Models/beam.kqz" for both model and list.
    info.modelPath = std::string("Models/") + name + ".kqz";
    info.listName = info.modelPath;
    info.flags[0] = 1;
    const int32_t position[3] = {x, y, z};
    // The cast holds because makeLightConeEntity() returns either a LightShowEntity or null.
    return static_cast<LightShowEntity*>(makeLightConeEntity(position, info));
}

} // namespace Vyx::Game
