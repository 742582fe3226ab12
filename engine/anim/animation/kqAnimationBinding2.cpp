/*
 * Keeps, for one skeleton, an array that gives each bone the index of its transform source, plus a
 * mask of per-bone reflection codes and a log of swaps. setSkeleton sizes and zeroes the array, so
 * it must come before any source index is set or swapped. The swap and reflect methods exchange
 * entries in the array, store codes in the mask and append to the log. After the array has been
 * filled again, reapplySwaps rebuilds the mask and the swapped order from that log.
 */
#include "engine/anim/animation/kqAnimationBinding2.h"

#include <cstring>
#include <strings.h>

#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Anim
{

using Core::kFailure;
using Core::kSuccess;

KQ_IMPLEMENT_CLASS(kqAnimationBinding2)
KQ_FIELDS(kqAnimationBinding2)
{
    KQ_FIELD(_skeleton).reset(Core::kResetByReference);
    KQ_FIELD(_boneTransformSourceIndexArray)
        .elements<Core::kqIntMetaField>()
        .destruct(true)
        .releaseOnCopy(true)
        .releaseOnReset(true);
    KQ_FIELD(_bindCount);
    KQ_FIELD(_chainSwapList);
    KQ_FIELD(_reflectionMask);
}
KQ_OBJECT_LIST_ROWS(kqAnimationBinding2List, kqAnimationBinding2)

namespace
{
const char* textOf(const char* s) { return s ? s : ""; }

const char* boneName(const kqSkeleton2* s, int32_t i)
{
    const kqSkeletonBone* b = s->getBone(i);
    return b ? textOf(b->getNameOrNull()) : "";
}

// Position of the first occurrence of needle in text ignoring case; -1 when none.
int32_t findNoCase(const char* text, const char* needle)
{
    const size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, needle, n) == 0)
            return int32_t(p - text);
    // An empty needle matches at 0 even when the text is empty, a case the loop never reaches.
    return n == 0 ? 0 : -1;
}
} // namespace

int32_t kqAnimationBinding2::getBoneCount() const
{
    // The block may hold more entries than the skeleton has bones, since setSkeleton keeps a block
    // that is large enough. The smaller count bounds each access: 40 held entries and 25 bones
    // give 25.
    const int32_t held = int32_t(_boneTransformSourceIndexArray._block ? _boneTransformSourceIndexArray._size / 4 : 0);
    const int32_t bones = _skeleton ? _skeleton->getBoneCount() : 0;
    return held < bones ? held : bones;
}

int32_t kqAnimationBinding2::getSourceIndex(int32_t bone) const
{
    return bone >= 0 && bone < getBoneCount() ? static_cast<const int32_t*>(_boneTransformSourceIndexArray._block)[bone]
                                              : -1;
}

void kqAnimationBinding2::setSourceIndex(int32_t bone, int32_t source)
{
    if (bone >= 0 && bone < getBoneCount())
        static_cast<int32_t*>(_boneTransformSourceIndexArray._block)[bone] = source;
}

Core::kqResult kqAnimationBinding2::setSkeleton(kqSkeleton2* skeleton)
{
    const int32_t n = skeleton ? skeleton->getBoneCount() : 0;
    const uint32_t bytes = uint32_t(n) * 4;
    // The new block is allocated before the old one is freed, so a failed allocation returns with
    // the array and the skeleton unchanged.
    if (bytes > _boneTransformSourceIndexArray._size || !_boneTransformSourceIndexArray._block)
    {
        Core::kqMemoryRefValue block = _boneTransformSourceIndexArray;
        block._block = nullptr;
        block._size = 0;
        if (n > 0 && block.allocate(bytes, 4) != kSuccess)
            return kFailure;
        _boneTransformSourceIndexArray.freeBlock();
        _boneTransformSourceIndexArray = block;
    }
    // Every bone starts at source 0, not at -1. The swap log and the mask are left alone, which
    // lets reapplySwaps replay the log on the new array.
    if (n > 0)
        std::memset(_boneTransformSourceIndexArray._block, 0, bytes);
    // The reference is taken before the old one is released, so setting the same skeleton again
    // cannot drop its last reference in between.
    if (skeleton)
        skeleton->addRef();
    if (_skeleton)
        _skeleton->release();
    _skeleton = skeleton;
    return kSuccess;
}

int32_t kqAnimationBinding2::getBoneReflection(int32_t bone) const
{
    if (!_reflectionMask || bone < 0 || unsigned(2 * bone + 1) >= kqHeldBits(_reflectionMask))
        return kReflectNone;
    // Bit 2 * bone is the low bit and the next one the high bit. Values 2 and 3 give types 1 and
    // 2; 0 and 1 both read as no reflection.
    const int32_t c = int32_t(_reflectionMask->testBit(unsigned(2 * bone))) +
                      2 * int32_t(_reflectionMask->testBit(unsigned(2 * bone + 1)));
    return c >= 2 ? c - 1 : kReflectNone;
}

void kqAnimationBinding2::setBoneReflection(int32_t bone, int32_t type)
{
    const int32_t bones = _skeleton ? _skeleton->getBoneCount() : 0;
    if (bone < 0 || bone >= bones)
        return;
    if (!_reflectionMask)
    {
        _reflectionMask = Core::kqBitMask::instantiateFromPool(getMemoryPool());
        if (!_reflectionMask || _reflectionMask->setBitCount(unsigned(2 * bones)) != kSuccess)
            return;
        // Bones that have not been given a type must read as unreflected, so the bits are cleared
        // before the first write.
        _reflectionMask->clearAll();
    }
    if (unsigned(2 * bone + 1) >= kqHeldBits(_reflectionMask))
        return;
    // Type 1 stores low 0 and high 1, which reads back as 2 - 1 = 1. Type 2 stores both bits,
    // which reads back as 3 - 1 = 2. Type 3 stores neither bit and so reads back as no reflection.
    const bool low = type != 0 && !(type & 1);
    const bool high = type != 0 && (((type + 1) >> 1) & 1);
    _reflectionMask->setBit(unsigned(2 * bone), low);
    _reflectionMask->setBit(unsigned(2 * bone + 1), high);
}

int32_t kqAnimationBinding2::getReflectionType() const
{
    if (!_reflectionMask)
        return kReflectNone;
    // The lowest bone with a code answers for the whole binding, even if later bones carry another
    // type.
    const int32_t bones = int32_t(kqHeldBits(_reflectionMask) / 2);
    for (int32_t i = 0; i < bones; ++i)
        if (const int32_t t = getBoneReflection(i))
            return t;
    return kReflectNone;
}

bool kqAnimationBinding2::recordSwap(int32_t a, int32_t b, int32_t type)
{
    if (!_chainSwapList)
    {
        _chainSwapList = Core::kqIntList::instantiateFromPool(getMemoryPool());
        if (!_chainSwapList)
            return false;
    }
    // The log is a flat run of triples: first bone, second bone, type. Their order matters because
    // reapplySwaps replays them from the front.
    return _chainSwapList->append(a) == kSuccess && _chainSwapList->append(b) == kSuccess &&
           _chainSwapList->append(type) == kSuccess;
}

void kqAnimationBinding2::exchange(int32_t i, int32_t j)
{
    const int32_t s = getSourceIndex(i);
    setSourceIndex(i, getSourceIndex(j));
    setSourceIndex(j, s);
}

void kqAnimationBinding2::swapBones(int32_t i, int32_t j, int32_t type)
{
    if (i < 0 || j < 0 || i >= getBoneCount() || j >= getBoneCount())
    {
        Core::kqReportHandler::reportError("kqAnimationBinding2::swapBones: bones %d and %d are not both in the %d bones",
                                           i, j, getBoneCount());
        return;
    }
    // Negated indices mark a swap of two single bones; swapping bones 3 and 7 logs -3, -7. A
    // positive pair would be replayed as two whole chains.
    recordSwap(-i, -j, type);
    setBoneReflection(i, type);
    setBoneReflection(j, type);
    exchange(i, j);
}

void kqAnimationBinding2::swapBonesByName(const char* a, const char* b, int32_t type)
{
    if (_skeleton)
        swapBones(_skeleton->findBone(a), _skeleton->findBone(b), type);
}

void kqAnimationBinding2::reflectBone(int32_t i, int32_t type)
{
    if (i < 0 || i >= getBoneCount())
    {
        Core::kqReportHandler::reportError("kqAnimationBinding2::reflectBone: bone %d is not in the %d bones", i,
                                           getBoneCount());
        return;
    }
    // Logged as a swap of the bone with itself: on replay the exchange changes nothing and only
    // the reflection code is set.
    recordSwap(-i, -i, type);
    setBoneReflection(i, type);
}

void kqAnimationBinding2::reflectBoneByName(const char* name, int32_t type)
{
    if (_skeleton)
        reflectBone(_skeleton->findBone(name), type);
}

// Pairs bones whose names differ only in the left and right text, and returns the number of pairs
// swapped. Mode 1 looks for the text at the start of the name, any other mode at its first
// occurrence. Bones with neither text are reflected in place.
int32_t kqAnimationBinding2::swapByNames(const char* left, const char* right, int32_t mode, int32_t type)
{
    if (!_skeleton || !left || !right)
        return 0;
    const size_t ll = std::strlen(left), rl = std::strlen(right);
    const int32_t bones = getBoneCount();
    int32_t pairs = 0;
    for (int32_t i = 0; i < bones; ++i)
    {
        const char* n = boneName(_skeleton, i);
        int32_t partner = -1;
        if (mode == 1)
        {
            const bool isLeft = strncasecmp(n, left, ll) == 0;
            if (!isLeft)
            {
                if (strncasecmp(n, right, ll) != 0)
                {
                    recordSwap(-i, -i, type);
                    setBoneReflection(i, type);
                }
                // A bone on the right side is passed over here because its left partner handles
                // it; handling it from both sides would exchange the pair twice and undo the swap.
                continue;
            }
            for (int32_t j = 0; j < bones && partner < 0; ++j)
            {
                const char* m = boneName(_skeleton, j);
                // With left "L_" and right "R_", "L_Arm" leaves "Arm" and pairs with "r_arm". The
                // prefix test comes first, so m + rl stays inside the name.
                if (strncasecmp(m, right, rl) == 0 && strcasecmp(m + rl, n + ll) == 0)
                    partner = j;
            }
        }
        else
        {
            const int32_t c = findNoCase(n, left);
            if (c < 0)
            {
                if (findNoCase(n, right) < 0)
                {
                    recordSwap(-i, -i, type);
                    setBoneReflection(i, type);
                }
                continue;
            }
            // For "Bip L Arm" with left " L ", c is 3 and rest is "Arm". A partner such as "Bip R
            // Arm" needs its right text at 3 as well, and the same "Bip" before it.
            const char* rest = n + c + ll;
            const size_t restLength = std::strlen(rest);
            for (int32_t j = 0; j < bones && partner < 0; ++j)
            {
                const char* m = boneName(_skeleton, j);
                if (findNoCase(m, right) == c && strncasecmp(m, n, size_t(c)) == 0 &&
                    strncasecmp(m + c + rl, rest, restLength) == 0)
                    partner = j;
            }
        }
        // A left bone without a partner keeps its source and its reflection code, and nothing is
        // logged.
        if (partner < 0)
            continue;
        recordSwap(-i, -partner, type);
        setBoneReflection(i, type);
        setBoneReflection(partner, type);
        exchange(i, partner);
        ++pairs;
    }
    return pairs;
}

// Each replayed record exchanges entries, so the array must hold the plain, unswapped binding on
// entry. Replaying a single pair twice would put both bones back where they started.
void kqAnimationBinding2::reapplySwaps()
{
    if (_reflectionMask)
        _reflectionMask->clearAll(); // over its words
    if (!_chainSwapList || !_skeleton)
        return;
    const int32_t bones = getBoneCount();
    // Stops before an incomplete triple at the end of the log.
    for (int32_t k = 0; k + 2 < _chainSwapList->size(); k += 3)
    {
        const int32_t a = (*_chainSwapList)[k], b = (*_chainSwapList)[k + 1], type = (*_chainSwapList)[k + 2];
        // Single bones are recorded negated; bone 0 (the root) is 0 either way, so a record
        // of two non-positive bones is single bones, never a chain from the root.
        if (a <= 0 && b <= 0)
        {
            // INT32_MIN is ruled out first because negating it overflows. Records beyond the
            // present bone count are skipped, as the skeleton may have fewer bones than when they
            // were logged.
            if (a == INT32_MIN || b == INT32_MIN || -a >= bones || -b >= bones)
                continue;
            exchange(-a, -b);
            setBoneReflection(-a, type);
            setBoneReflection(-b, type);
            continue;
        }
        if (a < 0 || b < 0 || a >= bones || b >= bones)
            continue;
        // Children come after their parents: the walk ends within the bone count.
        for (int32_t x = a, y = b; x >= 0 && y >= 0;)
        {
            exchange(x, y);
            setBoneReflection(x, type);
            setBoneReflection(y, type);
            // The child search starts just past the current bone. Both chains advance in step, and
            // the swap stops as soon as either has no further child, leaving the rest of the
            // longer one as it was.
            int32_t px = x + 1, py = y + 1;
            x = _skeleton->nextChild(x, px);
            y = _skeleton->nextChild(y, py);
        }
    }
}

int32_t kqAnimationBinding2::findBoneForSource(int32_t source) const
{
    // Several bones can share a source, and the lowest index wins. Right after setSkeleton, source
    // 0 therefore gives bone 0.
    for (int32_t i = 0; i < getBoneCount(); ++i)
        if (getSourceIndex(i) == source)
            return i;
    return -1;
}

} // namespace Vyx::Anim
