/*
 * Builds run-time descriptions of the four animation enumerations from parallel tables of names
 * and values, one getter per pair of tables, with one function that calls the four getters.
 */
#include "engine/anim/animation/kqAnimationEnums.h"

#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Anim
{

namespace
{
// Names and values pair by position, so a new enumerator needs an entry at the same index in both
// tables: index 2 gives kAwaitingTransitionPoint its 2.
const char* const kStatusNames[] = {"kPlaying", "kPaused", "kAwaitingTransitionPoint", "kFinished"};
const int32_t kStatusValues[] = {0, 1, 2, 3};
const char* const kTransitionNames[] = {"kEaseIn",  "kEaseInReplace", "kEaseInToBlend",   "kEaseOut",
                                        "kManual", "kNone",          "kEaseInReplaceAll"};
const int32_t kTransitionValues[] = {0, 1, 2, 3, 4, 5, 6};
const char* const kCombineNames[] = {"kOverride", "kBlend"};
const int32_t kCombineValues[] = {0, 1};
const char* const kReflectionNames[] = {"kReflectNone", "kReflectPlaneYZ", "kReflectPlaneXZ", "kReflectPlaneXY"};
const int32_t kReflectionValues[] = {0, 1, 2, 3};
} // namespace

KQ_META_ENUM_GETTER(getStatusEnum, "Status", kStatusNames, kStatusValues, false)
KQ_META_ENUM_GETTER(getTransitionModeEnum, "TransitionMode", kTransitionNames, kTransitionValues, false)
KQ_META_ENUM_GETTER(getCombineModeEnum, "CombineMode", kCombineNames, kCombineValues, false)
KQ_META_ENUM_GETTER(getReflectionTypeEnum, "ReflectionType", kReflectionNames, kReflectionValues, false)

void registerAnimationEnums()
{
    // The returned pointers are dropped; the calls matter for the making they cause on first use.
    getStatusEnum();
    getTransitionModeEnum();
    getCombineModeEnum();
    getReflectionTypeEnum();
}

} // namespace Vyx::Anim
