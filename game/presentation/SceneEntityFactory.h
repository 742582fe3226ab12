#pragma once
// The entity factory of a 3D mode's spawn pass: avatar spawners become the menu avatar,
// player spawners the performer, light cones a light-show entity with its controller; then
// the spawner's flag rule. The avatar and the light cone are made by their own makers, which
// their subsystems install (none: nothing is made for them).
#include <cstdint>
#include <string>

#include "game/play/EntityPlacement.h"
#include "game/presentation/AnimatedModel.h"

namespace Vyx::Game {

class SceneEntity;
struct PlayerState;

// The game's default-avatar model-info record: "Avatars/DefaultAvatar.kqz", its animation
// list "SharedFemale.kqz", lit.
AnimatedModel::ModelInfo defaultAvatarModelInfo();

// Avatar spawner: (position, default-avatar record, content pack); light cone: (position,
// its model-info record {"Models/<name>.kqz", list the same, flags 1, 0, 0}). Each answers
// an entity made with new (the spawn pass deletes what it owns) or null.
using AvatarEntityMaker = SceneEntity* (*)(const int32_t position[3], const AnimatedModel::ModelInfo& info,
                                            const ContentPack* pack);
using LightConeEntityMaker = SceneEntity* (*)(const int32_t position[3], const AnimatedModel::ModelInfo& info);
// The player avatar's gender (0 male, 1 female); none installed: 1.
using PlayerGenderSource = int32_t (*)();
// Each answers the one it replaces, for its installer to put back.
AvatarEntityMaker setAvatarEntityMaker(AvatarEntityMaker maker);
LightConeEntityMaker setLightConeEntityMaker(LightConeEntityMaker maker);
PlayerGenderSource setPlayerGenderSource(PlayerGenderSource source);

// The performer's song file "<level>_anims<_3GS on ES 2 without a forced slide show>_guitar.kqz"
// (empty without a level).
std::string performerAnimationFile(const char* level);

// Types 1 avatar, 2 performer, 3 light cone; any other type, or a failed allocation, null.
// The player-creation record gives the performer its rock meter.
SceneEntity* createSceneEntity(int32_t type, const Data::SongDefinition* song, int32_t flags,
                               const int32_t position[3], const char* name, const ContentPack* pack,
                               PlayerState* creation);

// The 3D mode's factory over createSceneEntity with the venue service's creation record.
class SceneEntityFactory : public EntityFactory
{
public:
    explicit SceneEntityFactory(PlayerState* const* creation) : _creation(creation) {}
    Object* createEntity(const EntityPlacementInfo& info, const Data::SongDefinition* song,
                         const ContentPack* pack) override;

private:
    PlayerState* const* _creation;
};

} // namespace Vyx::Game
