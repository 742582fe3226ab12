#pragma once
// Skeletons: the bone hierarchy that animations bind to and combiners pose, with its bind
// pose (one inverse joint per skinned bone) and the edits that insert and remove bones.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Anim
{

using Math::kqMatrix44f;
using Math::kqVec3f;

// One bone of a skeleton as model files give it.
class kqSkeletonBone : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqSkeletonBone, kqNamedObject)
public:
    int32_t _parentIndex;      // parent's place in the bone list
    int32_t _blendMatrixIndex; // place in the skinning palette and the inverse joints, -1 for none
    kqVec3f _translation;      // bind-pose translation from the parent
};
KQ_DECLARE_OBJECT_LIST(kqSkeletonBoneList, kqSkeletonBone)

// Bone 0 is the root; parents come before their children. The root is nobody's child: the
// queries start at bone 1 and the edits leave the root's parent index alone.
class kqSkeleton2 : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqSkeleton2, kqNamedObject)
public:
    kqSkeletonBoneList* _boneList;             // in bone order, bone 0 first
    Core::kqMemoryRefValue _inverseJointArray; // kqMatrix44f, one per blend matrix index
    bool _indexError;                          // run-time: the file's indexes failed the check
    uint32_t _editCount;                       // run-time: bumped by every insert and removal

    int32_t getBoneCount() const { return _boneList ? _boneList->size() : 0; }
    const kqSkeletonBone* getBone(int32_t i) const { return (*_boneList)[i]; }
    kqSkeletonBone* getBone(int32_t i) { return (*_boneList)[i]; }
    int32_t getInverseJointCount() const { return int32_t(_inverseJointArray._size / sizeof(kqMatrix44f)); }
    const kqMatrix44f* getInverseJoints() const { return static_cast<const kqMatrix44f*>(_inverseJointArray._block); }
    kqMatrix44f* getInverseJoints() { return static_cast<kqMatrix44f*>(_inverseJointArray._block); }
    // The skinning palette a skeleton addresses: one matrix per inverse joint.
    int32_t getPaletteLength() const { return getInverseJointCount(); }

    // The first bone named so ignoring case (an unnamed bone and a null name are the empty
    // text); -1 when none.
    virtual int32_t findBone(const char* name) const;
    // From position on, the next bone whose parent is parent; position is left just after it,
    // or at the bone count when there is none (-1).
    virtual int32_t nextChild(int32_t parent, int32_t& position) const;
    virtual int32_t getChildCount(int32_t parent) const;
    // The n-th child in bone order; -1 when there are fewer.
    virtual int32_t getChild(int32_t parent, int32_t n) const;

    // Appends a bone; the inverse joints are replaced by a copy of n matrices.
    Core::kqResult appendBone(int32_t parentIndex, int32_t blendMatrixIndex);
    Core::kqResult setInverseJoints(const kqMatrix44f* joints, int32_t n);
    // n matrices: the leading ones are kept, new ones are the identity.
    Core::kqResult setInverseJointCount(int32_t n);

    // The bone's bind-pose matrix relative to its parent: the inverse of its inverse joint,
    // times the parent's inverse joint when the parent is skinned and not the root. A bone
    // without an inverse joint (or with one that has no inverse) answers the identity and
    // failure.
    void getBindPoseLocalMatrix(Core::kqResult& result, kqMatrix44f& out, int32_t bone) const;

    // Removes a bone (not the root): its inverse joint goes, later blend indexes move down,
    // its children move to its parent with their bind-pose translation from there.
    void removeBone(Core::kqResult& result, int32_t bone);
    void removeBoneByName(Core::kqResult& result, const char* name);
    // A new unskinned bone at parent + 1 that takes over the parent's children.
    void insertBone(Core::kqResult& result, const char* name, int32_t parent, const kqVec3f& translation);

    // The bind pose as local matrices, one per bone (count of them at most): the inverse of
    // each skinned bone's inverse joint, the identity otherwise, with the bone's translation.
    void writeDefaultPose(kqMatrix44f* out, int32_t count) const;

    // The indexes a model file brings: every parent before its child, every palette index
    // inside the palette, one inverse joint per skinned bone. Failure is reported; a
    // skeleton that fails is not to be animated.
    Core::kqResult checkIndices(int32_t paletteLength) const;

    // After a read: the indexes are checked against the skeleton's own palette, and a
    // skeleton that fails keeps _indexError set, so that no combiner animates it.
    void userInstantiate(bool fromFile) override;
};
KQ_DECLARE_OBJECT_LIST(kqSkeleton2List, kqSkeleton2)

// The skeletons of an object file.
class kqSkeleton2Info : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqSkeleton2Info, kqInfo)
public:
    kqSkeleton2List* _skeletonList;
};
KQ_DECLARE_OBJECT_LIST(kqSkeleton2InfoList, kqSkeleton2Info)

} // namespace Vyx::Anim
