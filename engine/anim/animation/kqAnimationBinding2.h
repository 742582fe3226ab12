#pragma once
// A binding maps every bone of one skeleton to the track that drives it (-1 for none),
// optionally mirrored: swapped left/right pairs and a per-bone reflection code.
#include "engine/anim/animation/kqAnimationEnums.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqBitMask.h"

namespace Vyx::Anim
{

class kqSkeleton2;

class kqAnimationBinding2 : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAnimationBinding2, kqObject)
public:
    kqSkeleton2* _skeleton;
    Core::kqMemoryRefValue _boneTransformSourceIndexArray; // int32 per bone
    int32_t _bindCount;
    Core::kqIntList* _chainSwapList; // triples (a, b, type); negative a, b: single bones -a, -b
    Core::kqBitMask* _reflectionMask; // 2 bits per bone

    // Bones the index array holds whole (at most the skeleton's bone count).
    int32_t getBoneCount() const;
    // Bone i's track, -1 for none or a bone outside the array.
    int32_t getSourceIndex(int32_t bone) const;
    void setSourceIndex(int32_t bone, int32_t source);
    // Sizes the array to the skeleton's bones (growing only), zeroes that many entries.
    Core::kqResult setSkeleton(kqSkeleton2* skeleton);

    // The reflection type a bone's code reads as (kReflectNone without a mask).
    int32_t getBoneReflection(int32_t bone) const;
    // Writes a bone's code; kReflectPlaneXY has no code and reads back as none.
    void setBoneReflection(int32_t bone, int32_t type);
    // The first non-zero bone code in bone order; 0 without a mask.
    int32_t getReflectionType() const;

    void swapBones(int32_t i, int32_t j, int32_t type);
    void swapBonesByName(const char* a, const char* b, int32_t type);
    void reflectBone(int32_t i, int32_t type);
    void reflectBoneByName(const char* name, int32_t type);
    // Pairs bones by their left and right texts (mode 0: anywhere in the name; mode 1:
    // prefixes); answers the number of pairs swapped.
    int32_t swapByNames(const char* left, const char* right, int32_t mode, int32_t type);
    void reapplySwaps();
    // The first bone driven by the source, -1 when none.
    int32_t findBoneForSource(int32_t source) const;

private:
    bool recordSwap(int32_t a, int32_t b, int32_t type);
    void exchange(int32_t i, int32_t j);
};
KQ_DECLARE_OBJECT_LIST(kqAnimationBinding2List, kqAnimationBinding2)

} // namespace Vyx::Anim
