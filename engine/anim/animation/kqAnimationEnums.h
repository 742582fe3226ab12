#pragma once
// The animation library's enumerations. The state's status and mode fields hold these values
// in unsigned bytes; only the bone element's reflection type is an enumeration field.
#include <cstdint>

namespace Vyx::Core
{
class kqMetaEnum;
}

namespace Vyx::Anim
{

enum Status : uint8_t
{
    kPlaying = 0,
    kPaused = 1,
    kAwaitingTransitionPoint = 2,
    kFinished = 3,
};

enum TransitionMode : uint8_t
{
    kEaseIn = 0,
    kEaseInReplace = 1,
    kEaseInToBlend = 2,
    kEaseOut = 3,
    kManual = 4,
    kNone = 5,
    kEaseInReplaceAll = 6,
};

enum CombineMode : uint8_t
{
    kOverride = 0,
    kBlend = 1,
};

enum ReflectionType : int32_t
{
    kReflectNone = 0,
    kReflectPlaneYZ = 1,
    kReflectPlaneXZ = 2,
    kReflectPlaneXY = 3,
};

// Each made on first use and kept.
Core::kqMetaEnum* getStatusEnum();
Core::kqMetaEnum* getTransitionModeEnum();
Core::kqMetaEnum* getCombineModeEnum();
Core::kqMetaEnum* getReflectionTypeEnum();
// Makes all four.
void registerAnimationEnums();

} // namespace Vyx::Anim
