/*
 * Stores a skeleton as a bone list in which a parent comes before its children, beside an array of
 * inverse joint matrices that bones name by their blend matrix index. Queries scan the list.
 * removeBone and insertBone first check everything and get their memory, then change the list and
 * renumber the indexes, and raise the edit count once the edit is complete. Removal relies on
 * getBindPoseLocalMatrix to place the orphaned children under their new parent. After loading from
 * a file, checkIndices decides whether the skeleton is flagged as faulty.
 */
#include "engine/anim/skeleton/kqSkeleton2.h"

#include <cstring>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Anim
{

using Core::kFailure;
using Core::kSuccess;

KQ_IMPLEMENT_CLASS(kqSkeletonBone)
KQ_FIELDS(kqSkeletonBone)
{
    KQ_FIELD(_parentIndex);
    // -1 means that the bone has no inverse joint matrix; 0 would name the first one.
    KQ_FIELD(_blendMatrixIndex).setDefault(-1);
    KQ_FIELD(_translation);
}

KQ_OBJECT_LIST_ROWS(kqSkeletonBoneList, kqSkeletonBone)

KQ_IMPLEMENT_CLASS(kqSkeleton2)
KQ_FIELDS(kqSkeleton2)
{
    KQ_FIELD(_boneList).construct(true).reconstruct(true);
    KQ_FIELD(_inverseJointArray).elements<Math::kqMatrix44fMetaField>().alignment(4);
    // Neither value is written to a file: the error flag is worked out again on loading, and the
    // count covers edits made in memory.
    KQ_FIELD(_indexError).persistent(false);
    KQ_FIELD(_editCount).persistent(false);
}

KQ_OBJECT_LIST_ROWS(kqSkeleton2List, kqSkeleton2)

KQ_IMPLEMENT_CLASS(kqSkeleton2Info)
KQ_FIELDS(kqSkeleton2Info)
{
    KQ_FIELD(_skeletonList).construct(true).reconstruct(true);
}

KQ_OBJECT_LIST_ROWS(kqSkeleton2InfoList, kqSkeleton2Info)

namespace
{
const char* textOf(const char* name) { return name ? name : ""; }

// p x m for a point p (row vector, translation row 12-14).
kqVec3f transformPoint(const kqVec3f& p, const kqMatrix44f& m)
{
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}
} // namespace

// Case is ignored and the first match wins when names repeat. A null name counts as empty text, so
// asking for null finds the first unnamed bone.
int32_t kqSkeleton2::findBone(const char* name) const
{
    const int32_t n = getBoneCount();
    for (int32_t i = 0; i < n; ++i)
    {
        const kqSkeletonBone* b = getBone(i);
        if (b && Core::kqCompareStringsNoCase(textOf(b->getNameOrNull()), textOf(name)) == 0)
            return i;
    }
    return -1;
}

// position is the caller's cursor: start it at 0 and pass it back unchanged. With parent indexes
// 0, 0, 1, 0, the children of bone 0 come out as 1, then 3, then -1.
int32_t kqSkeleton2::nextChild(int32_t parent, int32_t& position) const
{
    const int32_t n = getBoneCount();
    // The root's parent index (0 by default) does not make it a child of itself.
    for (int32_t i = position < 1 ? 1 : position; i < n; ++i)
    {
        const kqSkeletonBone* b = getBone(i);
        if (b && b->_parentIndex == parent)
        {
            position = i + 1;
            return i;
        }
    }
    position = n;
    return -1;
}

int32_t kqSkeleton2::getChildCount(int32_t parent) const
{
    int32_t count = 0;
    for (int32_t position = 0; nextChild(parent, position) != -1;)
        ++count;
    return count;
}

int32_t kqSkeleton2::getChild(int32_t parent, int32_t n) const
{
    if (n < 0)
        return -1;
    int32_t position = 0;
    // n counts down as children pass: with children 1 and 3, n = 1 skips bone 1 and returns 3, and
    // n = 2 runs out and gives -1.
    for (int32_t child; (child = nextChild(parent, position)) != -1; --n)
        if (n == 0)
            return child;
    return -1;
}

// The indexes are stored unchecked; the caller has to name an earlier bone as parent, which
// checkIndices can confirm later. The edit count is not raised here.
Core::kqResult kqSkeleton2::appendBone(int32_t parentIndex, int32_t blendMatrixIndex)
{
    kqSkeletonBone* b = kqSkeletonBone::instantiateFromPool(getMemoryPool());
    if (!_boneList || !b)
    {
        Core::kqReleaseObject(b);
        return kFailure;
    }
    b->_parentIndex = parentIndex;
    b->_blendMatrixIndex = blendMatrixIndex;
    const Core::kqResult r = _boneList->append(b);
    // The list keeps its own reference, so the one from instantiation is given up whether or not
    // the append worked.
    b->release();
    return r;
}

Core::kqResult kqSkeleton2::setInverseJoints(const kqMatrix44f* joints, int32_t n)
{
    // As setInverseJointCount: more matrices than a block's 32-bit size holds are refused.
    if (n < 0 || (n > 0 && !joints) || uint64_t(n) * sizeof(kqMatrix44f) > UINT32_MAX)
    {
        Core::kqReportHandler::reportError("kqSkeleton2::setInverseJoints: %d inverse joints cannot be held", n);
        return kFailure;
    }
    // The old block goes before the new one is allocated, so joints must not point into the
    // current array, and after a failed allocation the old matrices are gone.
    _inverseJointArray.freeBlock();
    if (n == 0)
        return kSuccess;
    if (_inverseJointArray.allocate(uint32_t(n) * sizeof(kqMatrix44f), 4) != kSuccess)
        return kFailure;
    std::memcpy(_inverseJointArray._block, joints, size_t(n) * sizeof(kqMatrix44f));
    return kSuccess;
}

Core::kqResult kqSkeleton2::setInverseJointCount(int32_t n)
{
    // A block's size is 32 bits: more matrices than fit are refused.
    if (n < 0 || uint64_t(n) * sizeof(kqMatrix44f) > UINT32_MAX)
    {
        Core::kqReportHandler::reportError("kqSkeleton2::setInverseJointCount: %d inverse joints cannot be held", n);
        return kFailure;
    }
    const int32_t old = getInverseJointCount();
    if (n == old)
        return kSuccess;
    // Copying the descriptor carries over its other settings. The block, size and the in-place and
    // not-owned flags are reset, because the new block is a fresh allocation that this array has
    // to free.
    Core::kqMemoryRefValue block = _inverseJointArray;
    block._block = nullptr;
    block._size = 0;
    block._properties &= ~(Core::kqMemoryRefValue::kInPlace | Core::kqMemoryRefValue::kNotOwned);
    if (n > 0 && block.allocate(uint32_t(n) * sizeof(kqMatrix44f), 4) != kSuccess)
        return kFailure; // the old matrices stay
    kqMatrix44f* to = static_cast<kqMatrix44f*>(block._block);
    // Going from 3 to 5 copies three matrices and fills two with the identity; going from 5 to 3
    // copies the first three.
    const int32_t kept = n < old ? n : old;
    if (kept > 0)
        std::memcpy(to, getInverseJoints(), size_t(kept) * sizeof(kqMatrix44f));
    for (int32_t i = kept; i < n; ++i)
        to[i] = Math::kqMatrix44fIdentity;
    // The old block can go only now, after its matrices were copied.
    _inverseJointArray.freeBlock();
    _inverseJointArray = block;
    return kSuccess;
}

// Inverting a bone's inverse joint gives its bind pose in model space, and multiplying by the
// parent's inverse joint makes that relative to the parent. With plain translations, a bone at x =
// 5 under a parent at x = 3 gives 5 - 3 = 2. On failure out is the identity.
void kqSkeleton2::getBindPoseLocalMatrix(Core::kqResult& result, kqMatrix44f& out, int32_t bone) const
{
    out = Math::kqMatrix44fIdentity;
    result = kFailure;
    if (bone < 0 || bone >= getBoneCount() || !getBone(bone))
        return;
    const int32_t a = getBone(bone)->_blendMatrixIndex;
    const int32_t joints = getInverseJointCount();
    if (a < 0 || a >= joints)
        return;
    kqMatrix44f w;
    if (w.invert(getInverseJoints()[a]) != kSuccess)
        return; // no inverse: the identity
    w.m[15] = 1.0f;
    const int32_t p = getBone(bone)->_parentIndex;
    // Bone 0 is not used as a parent here, so a child of the root, or of a bone without a matrix,
    // gets its model-space pose.
    const kqSkeletonBone* parent = p > 0 && p < getBoneCount() ? getBone(p) : nullptr;
    const int32_t b = parent ? parent->_blendMatrixIndex : -1;
    if (b >= 0 && b < joints)
        Math::multiply(out, w, getInverseJoints()[b]);
    else
        out = w;
    result = kSuccess;
}

void kqSkeleton2::removeBone(Core::kqResult& result, int32_t bone)
{
    result = kFailure;
    const int32_t n = getBoneCount();
    // Bone and parent indexes come from callers and files: an edit that cannot be made
    // whole changes nothing.
    if (bone < 1 || bone >= n || !getBone(bone))
    {
        Core::kqReportHandler::reportError("kqSkeleton2::removeBone: no bone %d to remove (bones 1 to %d)", bone,
                                           n - 1);
        return;
    }
    kqSkeletonBone* removed = getBone(bone);
    const int32_t m = removed->_blendMatrixIndex;
    const int32_t p = removed->_parentIndex;
    const int32_t joints = getInverseJointCount();
    // The parent must be an earlier bone, which also means that its index stays valid when the
    // bone is taken out.
    if (p < 0 || p >= bone || (m != -1 && (m < 0 || m >= joints)))
    {
        Core::kqReportHandler::reportError("kqSkeleton2::removeBone: bone %d has parent %d and inverse joint %d of %d",
                                           bone, p, m, joints);
        return;
    }
    for (int32_t k = bone + 1; k < n; ++k)
        if (!getBone(k))
        {
            Core::kqReportHandler::reportError("kqSkeleton2::removeBone: bone %d is missing", k);
            return;
        }

    // Children without an inverse joint have no bind pose of their own: they keep their
    // place by their translation through the removed bone's bind pose.
    kqMatrix44f through;
    Core::kqResult skinned;
    // Taken before the matrices and the list change, since it needs the removed bone and its
    // matrix at their old indexes.
    getBindPoseLocalMatrix(skinned, through, bone);
    if (skinned != kSuccess)
    {
        through = Math::kqMatrix44fIdentity;
        through.m[12] = removed->_translation.x;
        through.m[13] = removed->_translation.y;
        through.m[14] = removed->_translation.z;
    }

    // The kept matrices go to a block of the skeleton's pool first, so that a failed
    // allocation leaves the skeleton as it was.
    if (m != -1)
    {
        Core::kqMemoryRefValue kept = _inverseJointArray;
        kept._block = nullptr;
        kept._size = 0;
        kept._properties &= ~(Core::kqMemoryRefValue::kInPlace | Core::kqMemoryRefValue::kNotOwned);
        // When the last matrix goes, kept stays an empty block and nothing is allocated.
        if (joints > 1)
        {
            if (kept.allocate(uint32_t(joints - 1) * sizeof(kqMatrix44f), 4) != kSuccess)
            {
                Core::kqReportHandler::reportError("kqSkeleton2::removeBone: no memory for %d inverse joints",
                                                   joints - 1);
                return;
            }
            kqMatrix44f* to = static_cast<kqMatrix44f*>(kept._block);
            const kqMatrix44f* from = getInverseJoints();
            // Closes the gap at m: with four matrices and m = 1, matrix 0 is copied to 0, and
            // matrices 2 and 3 to 1 and 2.
            std::memcpy(to, from, size_t(m) * sizeof(kqMatrix44f));
            std::memcpy(to + m, from + m + 1, size_t(joints - 1 - m) * sizeof(kqMatrix44f));
        }
        _inverseJointArray.freeBlock();
        _inverseJointArray = kept;
    }

    // The list may hold the last reference to the bone, so its indexes and translation were read
    // before this.
    _boneList->remove(bone);
    // In bone order, so that a child's new parent (an earlier bone) is renumbered before the
    // child's bind pose is taken under it.
    const int32_t left = n - 1;
    // With parent indexes 0, 0, 1, 2, 3 and bone 2 removed, old bone 3 becomes bone 2 and takes
    // parent 1, and old bone 4 becomes bone 3 with its parent lowered from 3 to 2.
    for (int32_t k = 0; k < left; ++k)
    {
        kqSkeletonBone* b = getBone(k);
        if (!b)
            continue; // a list entry a file left empty
        // Done before the root is skipped, because the root can name a matrix too.
        if (m != -1 && b->_blendMatrixIndex > m)
            --b->_blendMatrixIndex;
        if (k == 0)
            continue; // the root's parent index is not a parent
        if (b->_parentIndex == bone)
        {
            b->_parentIndex = p;
            kqMatrix44f local;
            Core::kqResult r;
            getBindPoseLocalMatrix(r, local, k);
            if (r == kSuccess)
                b->_translation = {local.m[12], local.m[13], local.m[14]};
            else
                b->_translation = transformPoint(b->_translation, through);
        }
        else if (b->_parentIndex > bone)
            --b->_parentIndex;
    }
    ++_editCount;
    result = kSuccess;
}

// An unknown name fails without a report. A name that matches bone 0 is refused by removeBone, as
// the root cannot be removed.
void kqSkeleton2::removeBoneByName(Core::kqResult& result, const char* name)
{
    const int32_t bone = findBone(name);
    if (bone == -1)
    {
        result = kFailure;
        return;
    }
    removeBone(result, bone);
}

// The new bone goes in right behind its parent and takes over all the parent's children, whose
// translations stay as they are and now count from the new bone. With parent indexes 0, 0, 1, 0,
// inserting under bone 1 gives 0, 0, 1, 2, 0. The new bone keeps the default matrix index -1, so
// no matrix moves.
void kqSkeleton2::insertBone(Core::kqResult& result, const char* name, int32_t parent, const kqVec3f& translation)
{
    result = kFailure;
    const int32_t n = getBoneCount();
    if (parent < 0 || parent >= n)
    {
        Core::kqReportHandler::reportError("kqSkeleton2::insertBone: no parent bone %d (bones 0 to %d)", parent,
                                           n - 1);
        return;
    }
    // The renumbering below uses each bone after the root without a null test, so a gap has to be
    // found before anything changes.
    for (int32_t k = 0; k < n; ++k)
        if (!getBone(k))
        {
            Core::kqReportHandler::reportError("kqSkeleton2::insertBone: bone %d is missing", k);
            return;
        }
    // A full fixed pool gives no bone: nothing changes.
    kqSkeletonBone* b = kqSkeletonBone::instantiateFromPool(getMemoryPool());
    if (!b)
    {
        Core::kqReportHandler::reportError("kqSkeleton2::insertBone: no memory for a bone");
        return;
    }
    if (name)
        b->setName(name);
    b->_parentIndex = parent;
    b->_translation = translation;
    const Core::kqResult inserted = _boneList->insertObject(parent + 1, b);
    b->release();
    if (inserted != kSuccess)
    {
        Core::kqReportHandler::reportError("kqSkeleton2::insertBone: the bone list cannot grow");
        return;
    }
    // n is the count before the insertion, so it is now the last index. The new bone is skipped:
    // its parent is already right, and the test below would make it its own parent.
    for (int32_t k = 1; k <= n; ++k)
    {
        if (k == parent + 1)
            continue;
        kqSkeletonBone* other = getBone(k);
        if (other->_parentIndex == parent)
            other->_parentIndex = parent + 1;
        else if (other->_parentIndex > parent)
            ++other->_parentIndex;
    }
    ++_editCount;
    result = kSuccess;
}

// Writes the smaller of the bone count and count, and leaves further entries of out untouched. A
// missing bone gets the identity.
void kqSkeleton2::writeDefaultPose(kqMatrix44f* out, int32_t count) const
{
    const int32_t n = getBoneCount() < count ? getBoneCount() : count;
    const int32_t joints = getInverseJointCount();
    for (int32_t i = 0; i < n; ++i)
    {
        kqMatrix44f& m = out[i];
        m = Math::kqMatrix44fIdentity;
        const kqSkeletonBone* b = getBone(i);
        if (!b)
            continue;
        const int32_t a = b->_blendMatrixIndex;
        if (a >= 0 && a < joints && m.invert(getInverseJoints()[a]) != kSuccess)
            m = Math::kqMatrix44fIdentity; // no inverse: the identity
        // The bone's own translation replaces the one from the inverted matrix, so just the
        // rotation and scale part of the bind pose remains.
        m.m[12] = b->_translation.x;
        m.m[13] = b->_translation.y;
        m.m[14] = b->_translation.z;
    }
}

// Stops at the first fault and reports it. The root is not checked, and a skeleton without bones
// passes. Parents must be earlier bones, so that a pass in bone order meets a parent before its
// children and a parent chain cannot loop.
Core::kqResult kqSkeleton2::checkIndices(int32_t paletteLength) const
{
    const int32_t n = getBoneCount();
    int32_t skinned = 0;
    for (int32_t i = 1; i < n; ++i)
    {
        const kqSkeletonBone* b = getBone(i);
        if (!b)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d is missing", i);
            return kFailure;
        }
        if (b->_parentIndex < 0 || b->_parentIndex >= i)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d names parent %d, not an earlier bone", i,
                                               b->_parentIndex);
            return kFailure;
        }
        if (b->_blendMatrixIndex == -1)
            continue;
        if (b->_blendMatrixIndex < 0 || b->_blendMatrixIndex >= paletteLength)
        {
            Core::kqReportHandler::reportError("kqSkeleton2: bone %d names palette entry %d of %d", i,
                                               b->_blendMatrixIndex, paletteLength);
            return kFailure;
        }
        ++skinned;
    }
    // This counts bones, not distinct entries: two bones naming the same palette entry count as
    // two.
    if (skinned > getInverseJointCount())
    {
        Core::kqReportHandler::reportError("kqSkeleton2: %d skinned bones but %d inverse joint matrices", skinned,
                                           getInverseJointCount());
        return kFailure;
    }
    return kSuccess;
}

void kqSkeleton2::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    // A bad index does not stop the load; it is reported and left in the flag for users of the
    // skeleton to look at. A skeleton made in code is not checked here.
    if (fromFile)
        _indexError = checkIndices(getPaletteLength()) != kSuccess;
}

} // namespace Vyx::Anim
