#pragma once
// The sample performer's skeleton, as both the avatar content (its skinned parts, Avatar.avatar)
// and the animation content (every keyframed animation) read it: bone names, parents and the
// rest pose's local translations, in scene units (y up, facing +z, about 1.75 tall standing on
// y = 0). An animation's track names a bone of this table; a part skins only to these bones.
#include <cstddef>

namespace Vyx::Game::Content::Rig {

struct Bone
{
    const char* name;
    int parent; // index in kBones, -1 for the root
    float translation[3];
};

// Parents come before their children, so the list can be built in order.
inline constexpr Bone kBones[] = {
    {"Bone_Root", -1, {0.0f, 0.0f, 0.0f}},
    {"Bone_Pelvis", 0, {0.0f, 0.95f, 0.0f}},
    {"Bone_Spine", 1, {0.0f, 0.15f, 0.0f}},
    {"Bone_Chest", 2, {0.0f, 0.22f, 0.0f}},
    {"Bone_Neck", 3, {0.0f, 0.20f, 0.0f}},
    {"Bone_Head", 4, {0.0f, 0.10f, 0.0f}},
    {"Bone_L_Clavicle", 3, {0.05f, 0.16f, 0.0f}},
    {"Bone_L_UpperArm", 6, {0.15f, 0.0f, 0.0f}},
    {"Bone_L_Forearm", 7, {0.28f, 0.0f, 0.0f}},
    {"Bone_L_Hand", 8, {0.25f, 0.0f, 0.0f}},
    {"Bone_L_Fingers", 9, {0.08f, 0.0f, 0.0f}},
    {"Bone_R_Clavicle", 3, {-0.05f, 0.16f, 0.0f}},
    {"Bone_R_UpperArm", 11, {-0.15f, 0.0f, 0.0f}},
    {"Bone_R_Forearm", 12, {-0.28f, 0.0f, 0.0f}},
    {"Bone_R_Hand", 13, {-0.25f, 0.0f, 0.0f}},
    {"Bone_R_Fingers", 14, {-0.08f, 0.0f, 0.0f}},
    {"Bone_L_Thigh", 1, {0.10f, -0.05f, 0.0f}},
    {"Bone_L_Calf", 16, {0.0f, -0.45f, 0.0f}},
    {"Bone_L_Foot", 17, {0.0f, -0.42f, 0.05f}},
    {"Bone_R_Thigh", 1, {-0.10f, -0.05f, 0.0f}},
    {"Bone_R_Calf", 19, {0.0f, -0.45f, 0.0f}},
    {"Bone_R_Foot", 20, {0.0f, -0.42f, 0.05f}},
    // The instrument hangs in front of the chest; the guitar and bass parts skin to it.
    {"Bone_Guitar_Body", 3, {0.0f, -0.20f, 0.18f}},
};
inline constexpr std::size_t kBoneCount = sizeof(kBones) / sizeof(kBones[0]);

// The bones a body part's pieces skin to, and the fret arm and strum arm the performer's
// channels animate (the player holds the neck with the left hand).
inline constexpr const char* kFretArm[] = {"Bone_L_UpperArm", "Bone_L_Forearm", "Bone_L_Hand"};
inline constexpr const char* kFretFingers = "Bone_L_Fingers";
inline constexpr const char* kStrumArm[] = {"Bone_R_UpperArm", "Bone_R_Forearm", "Bone_R_Hand"};

} // namespace Vyx::Game::Content::Rig
