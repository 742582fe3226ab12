/*
 * Turns playing animations into matrices for a skeleton: local ones per bone, then model-space and
 * skinning ones. A combiner holds a list of animation states and, per bone, a priority-ordered
 * list of elements with a base index below which nothing is blended. The skeleton has to be set
 * first, as it sizes the arrays and lists; addAnimation then adds a state with its elements, and
 * update advances clocks and blend ratios, removes finished states, evaluates, and concatenates
 * parent by parent. States and elements are borrowed from shared pools and go back when removed.
 * The external combiner has no states and only concatenates local matrices that were written into
 * it.
 */
#include "engine/anim/system/kqAnimationSystem2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/transform/kqTransformFunctions.h"

namespace Vyx::Anim
{

using Core::kFailure;
using Core::kSuccess;
using Math::kqQuaternionf;

KQ_IMPLEMENT_ABSTRACT_CLASS(kqAnimationSystem2)
KQ_FIELDS(kqAnimationSystem2)
{
    KQ_FIELD(_skeleton).reset(Core::kResetByReference);
    KQ_FIELD(_concatenatedBoneMatrixArray)
        .elements<Math::kqMatrix44fMetaField>()
        .alignment(4)
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    KQ_FIELD(_concatenatedBlendMatrixArray)
        .elements<Math::kqMatrix44fMetaField>()
        .alignment(4)
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    // update does nothing when its time equals this field, so the starting value has to be one
    // that no ordinary update passes. With 0 as default a first update at time 0 would be skipped.
    KQ_FIELD(_matrixArrayTime).setDefault(int32_t(INT_MIN));
}
KQ_OBJECT_LIST_ROWS(kqAnimationSystem2List, kqAnimationSystem2)

namespace
{
// The library's object pools are made when the class registers (without them no animation
// state could be taken: nothing would play) and go when the engine shuts down.
void combinerHook()
{
    kqAnimLibrary::createPools();
    Core::kqCoreAddShutdownCallback(&kqAnimLibrary::releasePools);
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqAnimationCombiner2, &combinerHook)
KQ_FIELDS(kqAnimationCombiner2)
{
    KQ_FIELD(_boneElementListList).construct(true).reconstruct(true);
    KQ_FIELD(_boneElementBaseList).construct(true).reconstruct(true);
    KQ_FIELD(_animationStateList).construct(true).reconstruct(true);
    KQ_FIELD(_unconcatenatedMatrixArray)
        .elements<Math::kqMatrix44fMetaField>()
        .alignment(4)
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
}
KQ_OBJECT_LIST_ROWS(kqAnimationCombiner2List, kqAnimationCombiner2)

KQ_IMPLEMENT_CLASS(kqExternalAnimationCombiner)
KQ_FIELDS(kqExternalAnimationCombiner)
{
    KQ_FIELD(_unconcatenatedMatrixArray)
        .elements<Math::kqMatrix44fMetaField>()
        .alignment(4)
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
}
KQ_OBJECT_LIST_ROWS(kqExternalAnimationCombinerList, kqExternalAnimationCombiner)

KQ_IMPLEMENT_CLASS(kqAnimationSystem2Info)
KQ_FIELDS(kqAnimationSystem2Info)
{
    KQ_FIELD(_animationSystemList).construct(true).reconstruct(true);
}
KQ_OBJECT_LIST_ROWS(kqAnimationSystem2InfoList, kqAnimationSystem2Info)

namespace
{

// Integer division drops a partial matrix at the end, so the count never reaches past the block.
int32_t matrixCount(const Core::kqMemoryRefValue& m) { return int32_t(m._size / sizeof(kqMatrix44f)); }

// n identity matrices in the block (none for n 0); false when they cannot be had.
bool sizeIdentity(Core::kqMemoryRefValue& m, int32_t n)
{
    // A block of the right size is kept and only reset, so pointers into it stay valid. Any other
    // size frees the old block before the new one is requested, and a failure therefore leaves the
    // old contents lost.
    if (matrixCount(m) != n)
    {
        m.freeBlock();
        if (n > 0 && m.allocate(uint32_t(n) * uint32_t(sizeof(kqMatrix44f)), 4) != kSuccess)
            return false;
    }
    kqMatrix44f* p = static_cast<kqMatrix44f*>(m._block);
    for (int32_t i = 0; i < n; ++i)
        p[i].makeIdentity();
    return true;
}

// Writes elements 12 to 14 only; the other thirteen are left as they are.
void writeTranslation(kqMatrix44f& m, const Math::kqVec3f& t)
{
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
}

// a x q, a on the left.
kqQuaternionf hamilton(const kqQuaternionf& a, const kqQuaternionf& q)
{
    // Built in a separate value because each component needs all four of both inputs. With a the
    // identity (0, 0, 0, 1) the sum reduces to q, so an empty additive part changes nothing.
    kqQuaternionf r;
    r.x = a.w * q.x + a.x * q.w + a.y * q.z - a.z * q.y;
    r.y = a.w * q.y - a.x * q.z + a.y * q.w + a.z * q.x;
    r.z = a.w * q.z + a.x * q.y - a.y * q.x + a.z * q.w;
    r.w = a.w * q.w - a.x * q.x - a.y * q.y - a.z * q.z;
    return r;
}

// Returns by value, so a caller can write q = slerpOf(m, q, o) without the destination being one
// of the inputs while it is computed.
kqQuaternionf slerpOf(float t, const kqQuaternionf& from, const kqQuaternionf& to)
{
    kqQuaternionf r;
    r.slerp(t, from, to);
    return r;
}

constexpr kqQuaternionf kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// Tells whether elements are evaluated in this update. A paused or waiting state keeps the values
// its elements last had, but a new state counts whatever its status, so that its elements get a
// first value.
bool shows(const kqAnimationState2* s) { return s->_new || s->_status == kPlaying; }
// Such an element covers all that lies beneath it in a bone's list and can serve as the base. An
// additive one cannot, since it needs the pose below to add to.
bool hidesBelow(const kqAnimationState2* s) { return s->_combineMode == kOverride && !s->_additive; }

// The new reference is added before the old one is released: assigning the pointer the field
// already holds would otherwise drop the last reference. userInstantiate relies on this when it
// passes _skeleton to setSkeleton.
template <class T> void assignRef(T*& field, T* value)
{
    Core::kqAddRefObject(value);
    Core::kqReleaseObject(field);
    field = value;
}

// Bones first to n - 1 into model space (c) and the skinning palette (b). A parent before
// first, or not before its bone, makes the bone a root that keeps its local matrix; each
// bone with a blend index takes the next inverse joint. l may be c.
void concatenateBones(const kqSkeleton2& s, int32_t first, int32_t n, const kqMatrix44f* l, kqMatrix44f* c,
                      kqMatrix44f* b, int32_t blends)
{
    const kqMatrix44f* j = s.getInverseJoints();
    const int32_t joints = s.getInverseJointCount();
    if (n <= first || !s._boneList)
        return;
    // Read once: the products are calls, after which the list would be read again per bone.
    const kqSkeletonBone* const* bones = s._boneList->data();
    // Index of the next inverse joint. It counts bones that have a blend index, in bone order, and
    // is independent of that index: if only bones 2 and 4 have one, they take joints 0 and 1.
    int32_t k = 0;
    for (int32_t i = first; i < n; ++i)
    {
        const kqSkeletonBone* entry = bones[i];
        if (!entry) // a null bone from a file keeps its matrices
            continue;
        const kqSkeletonBone& bone = *entry;
        const int32_t p = bone._parentIndex;
        // c is filled in ascending order, so only a parent with a lower index is already in model
        // space when its child reads it. With first 1, a bone 3 under bone 1 becomes l[3] combined
        // with c[1], while a bone under bone 0 just copies its local matrix.
        if (p < first || p >= i)
            c[i] = l[i];
        else
            Math::multiply(c[i], l[i], c[p]); // in place when l is c
        const int32_t bi = bone._blendMatrixIndex;
        if (bi != -1)
        {
            // An index outside the palette writes nothing, yet k still moves on afterwards;
            // otherwise every later bone would be paired with the wrong inverse joint.
            if (bi >= 0 && bi < blends && k < joints)
                Math::multiply(b[bi], j[k], c[i]);
            ++k;
        }
    }
}

// Bone b's elements from its base up: the ones its blend shows (none without elements).
std::span<kqBoneElement* const> fromBase(kqBoneElementList* const* lists, const int32_t* bases, int32_t b)
{
    const kqBoneElementList& list = *lists[b];
    const int32_t count = list.size();
    if (count == 0)
        return {};
    // Keeps a stale base inside the list: base 5 with 3 elements becomes 2. The empty list has
    // returned already, so the upper bound is at least 0 as clamp requires.
    const int32_t base = std::clamp(bases[b], 0, count - 1);
    return {list.data() + base, size_t(count - base)};
}

// Per bone, from its base element up: the shown elements blended by their states' ratios,
// additive ones into A (q = A x blend), into the bone's local matrix. The elements are
// already evaluated; Additive false when no state is additive (every element's state is
// one of the combiner's: checked on reading), which keeps A and its translation out.
template <bool Additive>
void blendBones(kqBoneElementList* const* lists, const int32_t* bases, int32_t n, kqMatrix44f* local)
{
    for (int32_t b = 0; b < n; ++b)
    {
        const std::span<kqBoneElement* const> shown = fromBase(lists, bases, b);
        // Without elements there is nothing to write, and this pass leaves the bone's local matrix
        // as it found it.
        if (shown.empty())
            continue;
        // The base element starts at full strength, whatever its ratio or status. Ratios count
        // from the next element up, or here too when the base is additive.
        const kqBoneElement* e = shown[0];
        const kqAnimationState2* s = e->_animationState;
        kqQuaternionf q = e->_quaternion, a = kIdentity;
        Math::kqVec3f tr = e->_translation, add{0.0f, 0.0f, 0.0f};
        bool additive = Additive && s->_additive; // without additive states A stays the identity
        // An additive base has no pose under it, so the pose starts as identity and zero, and the
        // element goes into the additive part scaled by its ratio. Ratio 0.25 and an x translation
        // of 8 give add.x 2.
        if (additive)
        {
            const float m = s->_currentBlendRatio;
            tr = {0.0f, 0.0f, 0.0f};
            q = kIdentity;
            a = slerpOf(m, kIdentity, e->_quaternion);
            add = {m * e->_translation.x, m * e->_translation.y, m * e->_translation.z};
        }
        for (const kqBoneElement* o : shown.subspan(1))
        {
            const kqAnimationState2* os = o->_animationState;
            // A waiting state has not begun, so it takes no share and what is below shows through
            // unchanged.
            if (os->_status == kAwaitingTransitionPoint)
                continue;
            // The element takes the share m and everything blended so far keeps 1 - m. With 10
            // accumulated, ratio 0.25 and a value of 2 the result is 0.75 * 10 + 0.25 * 2 = 8.
            const float m = os->_currentBlendRatio, k = 1.0f - m;
            const Math::kqVec3f& v = o->_translation;
            if (Additive && os->_additive)
            {
                // Additive elements blend with each other in the same way and are not summed. A
                // first one of 4 at ratio 1 and a second of 8 at ratio 0.5 give 6, not 8 or 12.
                additive = true;
                a = slerpOf(m, a, o->_quaternion);
                add = {k * add.x + m * v.x, k * add.y + m * v.y, k * add.z + m * v.z};
            }
            else
            {
                q = slerpOf(m, q, o->_quaternion);
                tr = {k * tr.x + m * v.x, k * tr.y + m * v.y, k * tr.z + m * v.z};
            }
        }
        // The additive part is applied once, after all layers, so its place among the ordinary
        // elements does not matter. Its translation is added directly and is not turned by the
        // blended rotation.
        if (Additive && additive)
        {
            q = hamilton(a, q);
            tr = {tr.x + add.x, tr.y + add.y, tr.z + add.z};
        }
        Sg::kqRotationBlock(local[b], q);
        writeTranslation(local[b], tr);
    }
}

} // namespace

// ---- kqAnimationSystem2 ----------------------------------------------------------------

void kqAnimationSystem2::setSkeleton(kqSkeleton2* skeleton)
{
    assignRef(_skeleton, skeleton);
    // A null skeleton gives zero counts, which empties both arrays below.
    const int32_t bones = skeleton ? skeleton->getBoneCount() : 0;
    const int32_t joints = skeleton ? skeleton->getInverseJointCount() : 0;
    if (!sizeIdentity(_concatenatedBoneMatrixArray, bones) || !sizeIdentity(_concatenatedBlendMatrixArray, joints))
    {
        Core::kqReportHandler::reportError("kqAnimationSystem2::setSkeleton: no memory for the matrices of %d bones",
                                           bones);
        // One array is of no use to concatenate without the other, so both are given up if either
        // could not be had. The skeleton stays set, and later code has to go by the matrix counts
        // and not by the bone count.
        _concatenatedBoneMatrixArray.freeBlock();
        _concatenatedBlendMatrixArray.freeBlock();
    }
    // Makes the next update compute again even when it is called with the same time as the last
    // one.
    _matrixArrayTime = kNotComputed;
}

// Writes local matrices only; the model-space ones follow when the bones are next concatenated. A
// bone of 0 or less means all bones from 1 on, so bone 0 itself is never written: with 5 bones,
// setBindPose(0) writes 1 to 4. An index past the end does nothing.
void kqAnimationSystem2::setBindPose(int32_t bone)
{
    kqMatrix44f* local = getLocalMatrices();
    const int32_t n = _skeleton ? std::min(_skeleton->getBoneCount(), getBoneMatrixCount()) : 0;
    if (!local)
        return;
    Core::kqResult r = kSuccess;
    if (bone <= 0)
    {
        for (int32_t i = 1; i < n; ++i)
            _skeleton->getBindPoseLocalMatrix(r, local[i], i);
    }
    else if (bone < n)
        _skeleton->getBindPoseLocalMatrix(r, local[bone], bone);
}

void kqAnimationSystem2::concatenate()
{
    // A skeleton with an index error is not walked, and the matrices keep their last values.
    if (!_skeleton || _skeleton->_indexError)
        return;
    // A skeleton edited after setSkeleton may have grown: only the bones the arrays hold.
    const int32_t n = std::min(_skeleton->getBoneCount(), getBoneMatrixCount());
    if (n < 2)
        return;
    // Starting at 1 leaves bone 0 with the matrix it has and makes its children roots. When no
    // separate local array exists, source and destination are the same block, and the local
    // matrices are overwritten by the model-space ones.
    concatenateBones(*_skeleton, 1, n, getLocalMatrices(), getBoneMatrices(), getBlendMatrices(), getBlendMatrixCount());
}

// ---- kqAnimationPlayParameters ---------------------------------------------------------

kqAnimationPlayParameters::~kqAnimationPlayParameters()
{
    // These give back the references taken by setAnimation and setBinding. A pointer put into a
    // field directly, with no reference added, would be released once too often here.
    Core::kqReleaseObject(animation);
    Core::kqReleaseObject(binding);
}

void kqAnimationPlayParameters::setAnimation(kqAnimation2* a) { assignRef(animation, a); }
void kqAnimationPlayParameters::setBinding(kqAnimationBinding2* b) { assignRef(binding, b); }

// ---- kqAnimationCombiner2 --------------------------------------------------------------

kqMatrix44f* kqAnimationCombiner2::getLocalMatrices() const
{
    // The separate array is used only if it covers every bone matrix, otherwise callers writing
    // per bone would run past its end. The fallback is the bone matrix block, where local matrices
    // last only until the next concatenate.
    if (_unconcatenatedMatrixArray._block && matrixCount(_unconcatenatedMatrixArray) >= getBoneMatrixCount())
        return static_cast<kqMatrix44f*>(_unconcatenatedMatrixArray._block);
    return getBoneMatrices();
}

bool kqAnimationCombiner2::sizeLocalArray(int32_t bones)
{
    // With the pool setting off the wanted size is 0: an existing block is freed and the call
    // still succeeds, so false always means that memory ran out.
    return sizeIdentity(_unconcatenatedMatrixArray, kqAnimPools::storeUnconcatenated() ? bones : 0);
}

void kqAnimationCombiner2::setSkeleton(kqSkeleton2* skeleton)
{
    if (!ensureLists())
        return;
    // Has to come before the skeleton changes, since the elements and bone index lists of the
    // states are laid out for the old one.
    removeAllAnimationStates();
    kqAnimationSystem2::setSkeleton(skeleton);
    // The per-bone arrays follow the bone matrices that could be had.
    const int32_t bones = getBoneMatrixCount();
    // This failure is not fatal: getLocalMatrices falls back to the bone matrices.
    if (!sizeLocalArray(bones))
    {
        Core::kqReportHandler::reportError("kqAnimationCombiner2::setSkeleton: no memory for %d local matrices", bones);
        _unconcatenatedMatrixArray.freeBlock();
    }
    kqBoneElementListList* lists = _boneElementListList;
    // Surplus lists can simply be cut off because all were emptied above.
    while (lists->size() > bones)
        lists->remove(lists->size() - 1);
    while (lists->size() < bones)
    {
        kqBoneElementList* list = kqBoneElementList::instantiateFromPool(getMemoryPool());
        // The reference from creation is released in either case. After a successful append the
        // one held by the outer list remains; after a failure the loop stops with fewer lists than
        // bones, which is why the evaluation takes the smaller of the two counts.
        if (!list || lists->append(list) != kSuccess)
        {
            Core::kqReleaseObject(list);
            break;
        }
        list->release();
    }
    // Follows the number of lists really made, not the bone count, so that both can be indexed
    // together. All bases are 0, as the lists are empty.
    _boneElementBaseList->setCount(lists->size());
    for (int32_t& base : *_boneElementBaseList)
        base = 0;
}

// Keeps a bone's list in ascending priority and its base correct without a full rescan. The
// element needs its state and priority set before the call, since both are read here.
void kqAnimationCombiner2::insertElement(int32_t bone, kqBoneElement* element)
{
    kqBoneElementList& list = *(*_boneElementListList)[bone];
    int32_t& base = (*_boneElementBaseList)[bone];
    const int32_t n = list.size();
    int32_t at = n;
    // The place is before the first higher priority and so after equal ones, which puts the later
    // of two equals on top. In priorities 1, 3, 3 a new 2 goes to index 1 and a new 3 to index 3.
    for (int32_t i = 0; i < n; ++i)
        if (list[i]->_priority > element->_priority)
        {
            at = i;
            break;
        }
    list.insertObject(at, element);
    if (n == 0)
    {
        base = 0;
        return;
    }
    // Inserting at or below the base pushes the base element up by one, and the index follows it:
    // base 2 and an insertion at 1 give base 3.
    if (at < n && base >= at)
        ++base;
    // Only a covering element above the current base raises it. One inserted further down is
    // itself hidden and changes nothing.
    if (hidesBelow(element->_animationState) && at > base)
        base = at;
}

void kqAnimationCombiner2::recomputeBase(int32_t bone)
{
    const kqBoneElementList& list = *(*_boneElementListList)[bone];
    int32_t base = 0;
    // Searches from the top for the highest covering element. Index 0 is not tested because it is
    // the base anyway when nothing above it covers; an empty list also gets 0.
    for (int32_t i = list.size() - 1; i >= 1; --i)
        if (hidesBelow(list[i]->_animationState))
        {
            base = i;
            break;
        }
    (*_boneElementBaseList)[bone] = base;
}

// Needed whenever a state's _combineMode changes, since that can turn its elements into covering
// ones in any bone.
void kqAnimationCombiner2::recomputeAllBases()
{
    for (int32_t b = 0; b < getBoneListCount(); ++b)
        recomputeBase(b);
}

// Finds the elements through the state's own bone index list, so a bone missing from that list
// would keep its element. The list is emptied at the end, which makes a second call harmless.
void kqAnimationCombiner2::dropElementsOf(kqAnimationState2* state)
{
    const int32_t lists = getBoneListCount();
    for (int32_t b : *state->_boneIndexList)
    {
        if (b < 0 || b >= lists)
            continue;
        kqBoneElementList& list = *(*_boneElementListList)[b];
        // Runs downwards so that a removal does not shift the entries still to be visited.
        for (int32_t i = list.size() - 1; i >= 0; --i)
        {
            kqBoneElement* e = list[i];
            if (e->_animationState != state)
                continue;
            // list.remove gives up the list's reference; this extra one keeps the element alive
            // until it has been returned to its pool.
            e->addRef();
            list.remove(i);
            e->returnToPool();
            e->release();
        }
        recomputeBase(b);
    }
    state->_boneIndexList->setCount(0);
}

void kqAnimationCombiner2::addAnimation(Core::kqResult& out, const kqAnimationPlayParameters& p)
{
    // Stays a failure through every early return below and becomes success only after the last
    // element is in place.
    out = kFailure;
    kqAnimation2* animation = p.animation;
    if (!animation || !_skeleton || !_animationStateList || !_boneElementListList || !_boneElementBaseList)
        return;
    kqAnimationBinding2* binding = p.binding;
    // Without an explicit binding, the animation's own one for this skeleton and reflection type
    // is used.
    if (!binding)
        binding = animation->getBinding(animation->getBindingIndex(_skeleton, p.reflectionType));
    if (!binding)
        return;
    // A binding made for a larger skeleton would address element lists this combiner lacks.
    const int32_t bound = binding->getBoneCount();
    const int32_t bindingBones = binding->_skeleton ? binding->_skeleton->getBoneCount() : 0;
    if (bindingBones > getBoneListCount() || bound > getBoneListCount())
    {
        Core::kqReportHandler::reportError(
            "kqAnimationCombiner2::addAnimation: a binding for %d bones does not fit a combiner of %d", bindingBones,
            getBoneListCount());
        return;
    }

    // Kept so that each failure path can put it back: a call that added nothing need not force the
    // next update to compute again. On success kNotComputed stays, and the new animation shows
    // even at an unchanged time.
    const int32_t savedTime = _matrixArrayTime;
    _matrixArrayTime = kNotComputed;
    // The first state has nothing below it to blend with, so it overrides whatever mode was asked
    // for.
    const int32_t combine = _animationStateList->size() > 0 ? p.combineMode : int32_t(kOverride);
    kqAnimationState2* state = kqAnimPools::takeState(animation);
    if (!state)
    {
        Core::kqReportHandler::reportError("kqAnimationCombiner2::addAnimation: no animation state is free");
        _matrixArrayTime = savedTime;
        return;
    }
    state->setup(animation, combine, p.transitionMode, p.status);
    state->activate();
    state->_boneIndexList->setCount(0);
    if (state->isOfType(kqAnimationState2Ombrel::getClassMetaSafe()) &&
        !static_cast<kqAnimationState2Ombrel*>(state)->_context)
    {
        // The context pool has said why.
        state->returnToPool();
        _matrixArrayTime = savedTime;
        return;
    }

    const float s = p.blendStartRatio, e = p.blendEndRatio;
    // Start and end ratio both at -1, within 5e-7, mean that no blend was given. Any other pair is
    // stored as start and range: 0 to 1 gives range 1, and 1 to 0.25 gives range -0.75. The
    // additive flag is taken only in that case.
    if (!(std::fabs(s - e) <= 5e-7f && std::fabs(s + 1.0f) <= 5e-7f))
    {
        state->_animationStartTime = p.animationStartTime;
        state->_blendStartRatio = s;
        state->_blendRatioRange = e - s;
        state->_blendDuration = p.blendDuration;
        state->_additive = p.additive;
        // Not a real time yet, only a non-zero mark that the caller gave the blend. advance
        // replaces it with the time of the first update, and a 0 makes it look for a transition
        // instead.
        state->_blendStartTime = 1;
    }
    else
        state->_blendStartTime = 0;
    // For these cases advance returns before it computes a ratio, so the ratio has to be set here.
    if (combine == kOverride || p.transitionMode == kNone)
        state->_currentBlendRatio = state->_blendStartRatio;
    if (_animationStateList->append(state) != kSuccess)
    {
        state->deactivate();
        state->returnToPool();
        _matrixArrayTime = savedTime;
        return;
    }
    // A priority of 0 or less means the animation's own.
    const int32_t priority = p.priority > 0 ? p.priority : animation->_priority;
    const int32_t sources = animation->getTransformSourceCount();
    for (int32_t b = 0; b < bindingBones; ++b)
    {
        const int32_t track = binding->getSourceIndex(b);
        // A bone the animation has no track for gets no element, and lower states go on showing
        // there.
        if (track < 0 || track >= sources)
            continue;
        kqBoneElement* element = kqAnimPools::takeElement(state, track);
        // The bone is recorded before its element is inserted, because dropElementsOf finds
        // elements through this list. On failure the current element is in no list yet and is
        // returned directly, the earlier ones through dropElementsOf.
        if (!element || state->_boneIndexList->append(b) != kSuccess)
        {
            // A fixed pool ran out: give back everything this call took.
            if (element)
                element->returnToPool();
            Core::kqReportHandler::reportError(
                "kqAnimationCombiner2::addAnimation: no bone element is free for bone %d of %d", b, bindingBones);
            dropElementsOf(state);
            state->deactivate();
            state->addRef();
            // The state was appended by this call and nothing has been appended since, so it is
            // the last entry.
            _animationStateList->remove(_animationStateList->size() - 1);
            state->returnToPool();
            state->release();
            _matrixArrayTime = savedTime;
            return;
        }
        // Must precede insertElement, which sorts by the priority and looks at the state set here.
        element->setup(state, b, binding, priority);
        insertElement(b, element);
    }
    out = kSuccess;
}

void kqAnimationCombiner2::removeAnimationState(kqAnimationState2* state)
{
    if (!_animationStateList || !_boneElementListList || !_boneElementBaseList || !state)
        return;
    kqAnimationState2List& states = *_animationStateList;
    int32_t at = -1;
    for (int32_t i = 0; i < states.size(); ++i)
        if (states[i] == state)
        {
            at = i;
            break;
        }
    // A state this combiner does not hold is ignored, so its elements and pool place are left
    // alone.
    if (at < 0)
        return;
    _matrixArrayTime = kNotComputed;
    dropElementsOf(state);
    // The state goes back to its pool and may come out as another one: nobody waits on it.
    for (kqAnimationState2* other : states)
        if (other->_baseState == state)
            assignRef<kqAnimationState2>(other->_baseState, nullptr);
    assignRef<kqAnimationState2>(state->_baseState, nullptr);
    state->deactivate();
    // Holds the state between its removal from the list and its return to the pool; the list's
    // reference may be the last one.
    state->addRef();
    states.remove(at);
    state->returnToPool();
    state->release();
    // A lone state has nothing to blend with. As an override it runs no ratio in advance, and if
    // it was still waiting for a transition point it is set playing at the next update.
    if (states.size() == 1)
        states[0]->_combineMode = kOverride;
}

void kqAnimationCombiner2::removeAnimation(const kqAnimation2* animation)
{
    if (!_animationStateList)
        return;
    for (kqAnimationState2* s : *_animationStateList)
        if (s && s->_animation == animation)
        {
            // Returns at once because the removal changes the list being walked. Only the first
            // state of the animation goes: one that was added twice needs two calls.
            removeAnimationState(s);
            return;
        }
}

void kqAnimationCombiner2::removeAllAnimationStates()
{
    if (!_boneElementListList || !_animationStateList)
        return;
    // Elements are emptied out bone by bone, which avoids searching and recomputing a base for
    // every state as removeAnimationState would.
    _matrixArrayTime = kNotComputed;
    for (kqBoneElementList* list : *_boneElementListList)
    {
        for (int32_t i = (list ? list->size() : 0) - 1; i >= 0; --i)
        {
            kqBoneElement* e = (*list)[i];
            Core::kqAddRefObject(e);
            list->remove(i);
            if (e)
            {
                e->returnToPool();
                e->release();
            }
        }
    }
    if (_boneElementBaseList)
        for (int32_t& base : *_boneElementBaseList)
            base = 0;
    kqAnimationState2List& states = *_animationStateList;
    // References between states are dropped before any state is returned, so none goes back to the
    // pool while another still points to it as its base.
    for (kqAnimationState2* s : states)
        if (s)
            assignRef<kqAnimationState2>(s->_baseState, nullptr);
    while (states.size() > 0)
    {
        kqAnimationState2* s = states[states.size() - 1];
        Core::kqAddRefObject(s);
        states.remove(states.size() - 1);
        if (!s)
            continue;
        s->deactivate();
        if (s->_boneIndexList)
            s->_boneIndexList->setCount(0);
        s->returnToPool();
        s->release();
    }
}

float kqAnimationCombiner2::getBoneBlendWeight(const kqAnimation2* animation, int32_t bone) const
{
    if (bone < 0 || bone >= getBoneListCount())
        return 0.0f;
    const kqBoneElementList& list = *(*_boneElementListList)[bone];
    if (list.size() == 0)
        return 0.0f;
    const int32_t base = std::min((*_boneElementBaseList)[bone], list.size() - 1);
    // rest is the share that the layers above leave over. With ratios 0.25 on top and 0.5 below,
    // the top weighs 0.25 and the next 0.5 * 0.75 = 0.375. The walk stops at the animation asked
    // for.
    float w = 1.0f, rest = 1.0f;
    for (int32_t i = list.size() - 1; i >= base; --i)
    {
        const kqAnimationState2* s = list[i]->_animationState;
        const float r = s ? s->_currentBlendRatio : 0.0f;
        w = r * rest;
        rest = (1.0f - r) * rest;
        if (s && s->_animation == animation)
            break;
    }
    return w;
}

// Looks for the state to transition from: among visible elements beneath this state's own, over
// all bones, the one of highest priority whose animation is named as base by one of its
// transitions. The early return leaves *transition unwritten, so the caller initialises it.
kqAnimationState2* kqAnimationCombiner2::findTransitionBase(const kqAnimationState2* state,
                                                            kqAnimationTransition** transition) const
{
    const kqAnimation2* animation = state ? state->_animation : nullptr;
    if (!animation || !animation->_transitionList || animation->_transitionList->size() == 0 || !_skeleton ||
        _skeleton->getBoneCount() < 1)
        return nullptr;
    kqAnimationState2* best = nullptr;
    kqAnimationTransition* bestTransition = nullptr;
    int32_t bestPriority = 0;
    for (int32_t b = 0; b < getBoneListCount(); ++b)
    {
        const kqBoneElementList& list = *(*_boneElementListList)[b];
        const int32_t base = (*_boneElementBaseList)[b];
        bool below = false;
        for (int32_t i = list.size() - 1; i >= base && i >= 0; --i)
        {
            const kqBoneElement* e = list[i];
            // Going down from the top, elements are passed over up to and including the state's
            // own; only those after it are candidates.
            if (!below)
            {
                below = e->_animationState == state;
                continue;
            }
            kqAnimationState2* s = e->_animationState;
            // An equal priority does not replace the best so far, so ties go to the lowest bone,
            // and within it to the uppermost element.
            if (!s || !s->_animation || (best && e->_priority <= bestPriority))
                continue;
            for (kqAnimationTransition* t : *animation->_transitionList)
                if (t && t->_baseAnimation == s->_animation)
                {
                    best = s;
                    bestTransition = t;
                    bestPriority = e->_priority;
                    break;
                }
        }
    }
    if (transition)
        *transition = bestTransition;
    return best;
}

// Sets up the blend of n over base. A transition without points starts now with its default
// parameters; one with points makes n wait until the base's clock reaches the next of them.
void kqAnimationCombiner2::beginTransition(kqAnimationState2* n, kqAnimationState2* base, kqAnimationTransition* tr,
                                           int32_t t)
{
    assignRef(n->_baseState, base);
    const int32_t points = tr->getPointCount();
    if (points < 1)
    {
        const kqAnimationTransitionParameters* p = tr->_defaultParameters;
        if (p)
        {
            n->_animationStartTime = p->_targetStartTime;
            n->_blendStartRatio = p->_startRatio;
            n->_blendRatioRange = p->_endRatio - p->_startRatio;
            n->_blendDuration = p->_duration;
        }
        // Local time is later computed as update time plus this bias. Start time 200 at t 1000
        // gives -800, so an update at 1100 reads local time 300. The subtraction is done in 64
        // bits so that it cannot overflow.
        n->_timeBias = int32_t(int64_t(n->_animationStartTime) - t);
        n->_localTime = n->_animationStartTime;
        n->_blendStartTime = t;
        n->_status = kPlaying;
        return;
    }
    n->_status = kAwaitingTransitionPoint;
    // A base without length has no cycle: its points lie on its one pass.
    const int64_t length = base->_animation ? base->_animation->getDuration() : 0;
    const int64_t c = base->_localTime;
    // Whole passes the base has completed. Local time 2500 with length 1000 gives q 2 and position
    // 500 within the current pass.
    int64_t q = length > 0 ? (c < 0 ? -c : c) / length : 0;
    const int64_t position = c - q * length;
    const kqAnimationTransitionPoint2* chosen = nullptr;
    int64_t nearest = 0;
    for (int32_t i = 0; i < points; ++i)
    {
        const kqAnimationTransitionPoint2* pt = tr->getPoint(i);
        if (!pt)
            continue;
        const int64_t d = int64_t(pt->_transitionTime) - position;
        // Takes the nearest point not yet passed. At position 500, points 300 and 800 give
        // distances -200 and 300, so 800 is chosen and the transition time becomes 2 * 1000 + 800
        // = 2800.
        if (d >= 0 && (!chosen || d < nearest))
        {
            chosen = pt;
            nearest = d;
        }
    }
    // All points are behind, so the earliest one in the next pass is used: position 500 with a
    // single point at 300 gives 3 * 1000 + 300 = 3300. A base without length has no next pass; its
    // point is already behind, so the wait ends at once.
    if (!chosen)
    {
        for (int32_t i = 0; i < points; ++i)
        {
            const kqAnimationTransitionPoint2* pt = tr->getPoint(i);
            if (pt && (!chosen || pt->_transitionTime < chosen->_transitionTime))
                chosen = pt;
        }
        if (length > 0)
            ++q;
    }
    if (!chosen)
    {
        n->_baseTransitionTime = INT_MIN; // no usable point: begins at once
        return;
    }
    const int64_t at = q * length + chosen->_transitionTime;
    // Compared in advance with the base's local time, which keeps counting over passes, so this is
    // a running total and not a position within one pass. The clamp keeps a large total from
    // wrapping round.
    n->_baseTransitionTime = int32_t(std::clamp<int64_t>(at, INT_MIN, INT_MAX));
    // Only the shape of the blend is stored here. Its start time and the time bias are set in
    // advance when the wait is over.
    if (const kqAnimationTransitionParameters* p = chosen->_parameters)
    {
        n->_animationStartTime = p->_targetStartTime;
        n->_blendStartRatio = p->_startRatio;
        n->_blendRatioRange = p->_endRatio - p->_startRatio;
        n->_blendDuration = p->_duration;
    }
}

// Finishes the states that lie beneath n in any bone and lets n cover the rest. They are only
// marked, because update is still walking the state list; it removes them after all states have
// advanced. A state that shares no bone with n is not touched.
void kqAnimationCombiner2::completeReplaceAll(kqAnimationState2* n)
{
    for (kqBoneElementList* list : *_boneElementListList)
    {
        int32_t top = -1;
        for (int32_t i = list->size() - 1; i >= 0; --i)
            if ((*list)[i]->_animationState == n)
            {
                top = i;
                break;
            }
        for (int32_t i = 0; i < top; ++i)
            if (kqAnimationState2* s = (*list)[i]->_animationState; s && s != n)
                s->_status = kFinished;
    }
    n->_combineMode = kOverride;
    assignRef<kqAnimationState2>(n->_baseState, nullptr);
    recomputeAllBases();
}

bool kqAnimationCombiner2::advance(kqAnimationState2* s, int32_t t)
{
    // Values as they were on entry. The test after the block for new states uses these, not what
    // that block may have written.
    const uint8_t combine = s->_combineMode, mode = s->_transitionMode, status = s->_status;
    if (s->_new)
    {
        kqAnimationTransition* tr = nullptr;
        kqAnimationState2* base = nullptr;
        // The blend was given in addAnimation, so it starts now and no transition is looked for.
        if (s->_blendStartTime != 0)
        {
            s->_timeBias = int32_t(int64_t(s->_animationStartTime) - t);
            s->_localTime = s->_animationStartTime;
            s->_blendStartTime = t;
            s->_status = kPlaying;
        }
        else if ((base = findTransitionBase(s, &tr)) != nullptr)
            beginTransition(s, base, tr, t);
        else
        {
            s->_animationStartTime = 0;
            s->_blendStartRatio = 0.0f;
            s->_blendRatioRange = 1.0f;
            // Default when neither a blend nor a transition exists: ratio 0 to 1 over a third of
            // the animation, so a duration of 900 blends for 300. The ratio itself is first
            // computed at the next update.
            s->_blendDuration = s->_animation ? s->_animation->getDuration() / 3 : 0;
            s->_timeBias = int32_t(-int64_t(t));
            s->_localTime = 0;
            s->_blendStartTime = t;
            s->_status = kPlaying;
            return true;
        }
    }
    // These states run no timed blend and keep their ratio. There is also nothing for them to wait
    // for, so a waiting one is set playing.
    if (combine == kOverride || status == kFinished || (combine == kBlend && (mode == kManual || mode == kNone)))
    {
        if (status == kAwaitingTransitionPoint)
            s->_status = kPlaying;
        return true;
    }
    if (s->_status == kPaused)
        return true;
    if (s->_status == kAwaitingTransitionPoint)
    {
        // Waits while the base's clock is short of the transition point. If the base has been
        // removed in the meantime, _baseState is null and the blend begins at once.
        if (s->_baseState && s->_baseState->_localTime < s->_baseTransitionTime)
            return true;
        s->_timeBias = int32_t(int64_t(s->_animationStartTime) - t);
        s->_localTime = s->_animationStartTime;
        s->_blendStartTime = t;
        s->_status = kPlaying;
    }
    // Outside the blend's time window the ratio counts as 1, which is how the end of a blend is
    // noticed. With start 1000, duration 400, start ratio 0.2 and range 0.6, time 1100 gives 0.2 +
    // 0.25 * 0.6 = 0.35 and time 1500 gives 1.
    float r = 1.0f;
    const int64_t start = s->_blendStartTime, end = start + int64_t(s->_blendDuration);
    if (t >= start && t <= end)
    {
        // A blend of zero duration is complete at its start; dividing would give 0 / 0.
        float f = s->_blendDuration == 0 ? 1.0f : float(int64_t(t) - start) / float(s->_blendDuration);
        if (f > 1.0f)
            f = 1.0f;
        r = s->_blendStartRatio + f * s->_blendRatioRange;
    }
    // Easing out runs the same ratio backwards. Once it reaches 0 the state is marked finished,
    // and update removes it in the same call.
    if (s->_transitionMode == kEaseOut)
    {
        r = 1.0f - r;
        if (r <= 0.0f)
        {
            s->_status = kFinished;
            assignRef<kqAnimationState2>(s->_baseState, nullptr);
        }
        s->_currentBlendRatio = r;
        return true;
    }
    if (r < 1.0f)
    {
        s->_currentBlendRatio = r;
        return true;
    }
    // The blend has reached full strength, and the mode decides what becomes of the states
    // beneath. Each change to kOverride is followed by new bases, since these depend on the
    // combine mode.
    switch (s->_transitionMode)
    {
    // The states beneath are hidden but stay in the list and keep running, so they show again if
    // this one is removed.
    case kEaseIn:
        s->_combineMode = kOverride;
        recomputeAllBases();
        assignRef<kqAnimationState2>(s->_baseState, nullptr);
        break;
    // Also ends the state that was eased from. Without a known base, all states beneath are ended
    // as in kEaseInReplaceAll.
    case kEaseInReplace:
        if (!s->_baseState)
            completeReplaceAll(s);
        else
        {
            s->_combineMode = kOverride;
            recomputeAllBases();
            s->_baseState->_status = kFinished;
            assignRef<kqAnimationState2>(s->_baseState, nullptr);
        }
        break;
    case kEaseInToBlend:
        // This mode settles at its end ratio: start 0 and range 0.6 keep blending at 0.6 from then
        // on. Only an end ratio of 1 or more makes it cover what is below.
        if (s->_blendStartRatio + s->_blendRatioRange >= 1.0f)
        {
            s->_combineMode = kOverride;
            recomputeAllBases();
            assignRef<kqAnimationState2>(s->_baseState, nullptr);
        }
        s->_currentBlendRatio = s->_blendStartRatio + s->_blendRatioRange;
        return true;
    case kEaseInReplaceAll:
        completeReplaceAll(s);
        break;
    default:
        break;
    }
    s->_currentBlendRatio = r;
    return true;
}

// Shortcut for one state: no bases and no ratios, each element's value goes straight into the
// local matrix. Taking list[0] is enough because addAnimation gives a state one element per bone.
void kqAnimationCombiner2::evaluateSingle()
{
    kqMatrix44f* local = getLocalMatrices();
    const int32_t n = std::min(getBoneListCount(), getBoneMatrixCount());
    // Read once: nothing an element or the state evaluates changes the lists.
    kqBoneElementList* const* lists = _boneElementListList->data();
    // The lists are searched for the first element, since the leading bones may have none; the
    // state is reached through that element.
    int32_t first = 0;
    while (first < n && lists[first]->size() == 0)
        ++first;
    if (first == n)
        return;
    kqAnimationState2* s = (*lists[first])[0]->_animationState;
    // A paused or waiting state leaves the local matrices untouched.
    if (!s || !shows(s))
        return;
    // The state is evaluated before its elements and finished after the last one; evaluateBlended
    // keeps the same order.
    s->evaluate();
    for (int32_t b = first; b < n; ++b)
    {
        const kqBoneElementList& list = *lists[b];
        if (list.size() == 0)
            continue;
        kqBoneElement* e = list[0];
        e->evaluate();
        Sg::kqRotationBlock(local[b], e->_quaternion);
        writeTranslation(local[b], e->_translation);
    }
    s->finishEvaluate();
    s->_new = false;
}

void kqAnimationCombiner2::evaluateBlended()
{
    kqMatrix44f* local = getLocalMatrices();
    const int32_t n = std::min(getBoneListCount(), getBoneMatrixCount());
    // Read once: nothing an element or a state evaluates changes the lists.
    kqBoneElementList* const* lists = _boneElementListList->data();
    const int32_t* bases = _boneElementBaseList->data();
    bool anyNew = false;
    for (kqAnimationState2* s : *_animationStateList)
    {
        s->evaluate();
        anyNew = anyNew || s->_new;
    }
    // Every shown element first, in bone and list order, as the blend would meet them: the
    // blend below then runs without calls, its values in registers. An element's value
    // depends only on its state, so reading it after the pass reads what it held then.
    // _new is left alone during the pass: cleared at a state's first element, it would
    // hide that state's other elements (a waiting one) and leave them their old values.
    for (int32_t b = 0; b < n; ++b)
        for (kqBoneElement* e : fromBase(lists, bases, b))
            if (shows(e->_animationState))
                e->evaluate();
    // Then a new state is no longer new when any of its elements was shown; one hidden below
    // every base stays new and starts again next update.
    if (anyNew)
        for (int32_t b = 0; b < n; ++b)
            for (kqBoneElement* e : fromBase(lists, bases, b))
                e->_animationState->_new = false;
    // Additive states keep a second rotation and translation per bone: only when one plays.
    bool anyAdditive = false;
    for (const kqAnimationState2* s : *_animationStateList)
        anyAdditive = anyAdditive || s->_additive;
    if (anyAdditive)
        blendBones<true>(lists, bases, n, local);
    else
        blendBones<false>(lists, bases, n, local);
    // Runs for every state, shown or not, to match the evaluate call each one got above.
    for (kqAnimationState2* s : *_animationStateList)
        s->finishEvaluate();
}

void kqAnimationCombiner2::update(int32_t t)
{
    // A repeated call at the same time costs nothing. Adding or removing states and setting a
    // skeleton reset the stored time, which forces a new pass.
    if (t == _matrixArrayTime || !_animationStateList || !_boneElementListList || !_boneElementBaseList)
        return;
    kqAnimationState2List& states = *_animationStateList;
    const int32_t n = states.size();
    if (n > 0)
    {
        // All clocks move before any state advances: a waiting state compares its base's local
        // time, and the result would otherwise depend on which of the two comes first in the list.
        for (kqAnimationState2* s : states)
            if (s->_status == kPlaying || s->_new)
                s->_localTime = int32_t(int64_t(t) + s->_timeBias);
        for (int32_t i = 0; i < states.size(); ++i)
            advance(states[i], t);
        // Runs downwards because removeAnimationState shortens the list.
        for (int32_t i = states.size() - 1; i >= 0; --i)
            if (states[i]->_status == kFinished)
                removeAnimationState(states[i]);
        // The size is read again, as removals may have left one state or none.
        if (states.size() == 1)
            evaluateSingle();
        else if (states.size() > 1)
            evaluateBlended();
        concatenate();
    }
    // Stored last, because removeAnimationState above may have reset it to kNotComputed.
    _matrixArrayTime = t;
}

template <class L> static bool ensureList(L*& list, Core::kqMemoryPool* pool)
{
    if (!list)
        list = L::instantiateFromPool(pool);
    return list != nullptr;
}

bool kqAnimationCombiner2::ensureLists()
{
    // Each is made even when an earlier one could not be.
    bool ok = ensureList(_boneElementListList, getMemoryPool());
    ok = ensureList(_boneElementBaseList, getMemoryPool()) && ok;
    ok = ensureList(_animationStateList, getMemoryPool()) && ok;
    if (!ok)
        Core::kqReportHandler::reportError("kqAnimationCombiner2: no memory for its lists");
    return ok;
}

// Checks what the rest of the class takes for granted without testing: no null entries, equal list
// lengths, and elements that refer only to states held here. Each element's state is looked up
// before its bone index list is read, since only the combiner's own states are known to have one.
bool kqAnimationCombiner2::isWellFormed() const
{
    if (!_boneElementListList || !_boneElementBaseList || !_animationStateList)
        return false;
    const kqAnimationState2List& states = *_animationStateList;
    for (const kqAnimationState2* s : states)
        if (!s || !s->_boneIndexList)
            return false;
    const int32_t lists = _boneElementListList->size();
    if (_boneElementBaseList->size() != lists)
        return false;
    for (int32_t b = 0; b < lists; ++b)
    {
        const kqBoneElementList* list = (*_boneElementListList)[b];
        if (!list)
            return false;
        for (const kqBoneElement* e : *list)
        {
            if (!e || !e->_animationState)
                return false;
            bool known = false;
            for (const kqAnimationState2* s : states)
                known = known || s == e->_animationState;
            if (!known)
                return false;
            // Removing a state gives back the elements of the bones it lists: one it does not
            // list would stay behind holding a state that went back to its pool.
            bool listed = false;
            for (int32_t k : *e->_animationState->_boneIndexList)
                listed = listed || k == b;
            if (!listed)
                return false;
        }
    }
    return true;
}

// Unlike removeAllAnimationStates this also gives up the per-bone lists and tests each member list
// on its own, so it works when only some of them exist.
void kqAnimationCombiner2::dropEverything()
{
    if (_boneElementListList)
    {
        for (kqBoneElementList* list : *_boneElementListList)
            if (list)
                while (list->size() > 0)
                {
                    kqBoneElement* e = (*list)[list->size() - 1];
                    Core::kqAddRefObject(e);
                    list->remove(list->size() - 1);
                    if (e)
                    {
                        e->returnToPool();
                        e->release();
                    }
                }
        _boneElementListList->releaseAll();
    }
    if (_boneElementBaseList)
        _boneElementBaseList->setCount(0);
    if (_animationStateList)
    {
        kqAnimationState2List& states = *_animationStateList;
        for (kqAnimationState2* s : states)
            if (s)
                assignRef<kqAnimationState2>(s->_baseState, nullptr);
        while (states.size() > 0)
        {
            kqAnimationState2* s = states[states.size() - 1];
            Core::kqAddRefObject(s);
            states.remove(states.size() - 1);
            if (s)
            {
                s->deactivate();
                s->returnToPool();
                s->release();
            }
        }
    }
}

void kqAnimationCombiner2::userInstantiate(bool fromFile)
{
    kqAnimationSystem2::userInstantiate(fromFile);
    if (!fromFile)
        return;
    // States and element lists from a file are not trusted: null entries, elements of states
    // the combiner does not hold, lists and base indices of different lengths, or any of them
    // without a skeleton drop every state (reported) and the lists are made again.
    const bool any = getStateCount() > 0 || getBoneListCount() > 0;
    if (!isWellFormed() || (!_skeleton && any))
    {
        Core::kqReportHandler::reportError("kqAnimationCombiner2: the states and bone lists read do not fit; dropped");
        dropEverything();
        // A file may name no list at all where the combiner owns one.
        if (ensureLists() && _skeleton)
            setSkeleton(_skeleton);
        return;
    }
    if (!_skeleton)
        return;
    // Per-bone lists from a file that do not match the skeleton are not trusted: start over.
    const int32_t bones = _skeleton->getBoneCount();
    if (getBoneListCount() != bones || !_boneElementBaseList || _boneElementBaseList->size() != bones ||
        getBoneMatrixCount() != bones)
    {
        // Sizes everything anew and drops the states that were read, as their elements belong to
        // the mismatched lists.
        setSkeleton(_skeleton);
        return;
    }
    // Also resets the local matrices to identity, or frees them when the pool setting keeps none.
    if (!sizeLocalArray(bones))
        _unconcatenatedMatrixArray.freeBlock();
}

void kqAnimationCombiner2::userRelease()
{
    // States have to go back to their pools before the base class lets go of the rest.
    // addAnimation refuses to work without a skeleton, so without one it has added none.
    if (_skeleton)
        removeAllAnimationStates();
    kqAnimationSystem2::userRelease();
}

// ---- kqExternalAnimationCombiner -------------------------------------------------------

kqMatrix44f* kqExternalAnimationCombiner::getLocalMatrices() const
{
    // There is no fallback to the bone matrices here: the result is null if the block could not be
    // had, and a writer has to check for that.
    return static_cast<kqMatrix44f*>(_unconcatenatedMatrixArray._block);
}

void kqExternalAnimationCombiner::setSkeleton(kqSkeleton2* skeleton)
{
    kqAnimationSystem2::setSkeleton(skeleton);
    if (!sizeIdentity(_unconcatenatedMatrixArray, getBoneMatrixCount()))
        _unconcatenatedMatrixArray.freeBlock();
}

void kqExternalAnimationCombiner::update(int32_t timeMs)
{
    // No time is compared or stored. The local matrices can be changed from outside at any moment,
    // so every call concatenates again.
    KQ_UNUSED(timeMs);
    if (!_skeleton || _skeleton->_indexError)
        return;
    // The smallest of the three counts keeps every index inside both arrays and the bone list. If
    // it is 0, concatenateBones returns at once.
    const int32_t n = std::min({_skeleton->getBoneCount(), getBoneMatrixCount(), matrixCount(_unconcatenatedMatrixArray)});
    // Starts at 0, unlike kqAnimationSystem2::concatenate, so bone 0 is included and its matrix
    // carries on to its children. Source and destination are separate blocks, and the local
    // matrices survive for the next call.
    concatenateBones(*_skeleton, 0, n, getLocalMatrices(), getBoneMatrices(), getBlendMatrices(), getBlendMatrixCount());
}

// Changes the local matrices only; the bone and skinning matrices follow at the next update.
void kqExternalAnimationCombiner::setDefaultPose()
{
    if (_skeleton)
        _skeleton->writeDefaultPose(getLocalMatrices(), matrixCount(_unconcatenatedMatrixArray));
}

} // namespace Vyx::Anim
