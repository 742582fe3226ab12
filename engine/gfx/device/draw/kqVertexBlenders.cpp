// The vertex blender classes, their registry and the choice of a format's blender.
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/draw/kqVertexBlend.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"
#include "engine/gfx/device/vertex/kqWiiBlending.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{

// The handle namespace: startRegistry adds it and stopRegistry removes it, so both must go on
// using this one string.
constexpr const char* kNamespace = "vertexblender";
// Element type codes that wiiScore compares with an element's _type. They must agree with the
// codes in the format tables, where 2 is FLOAT3 and 3 is FLOAT4.
constexpr uint8_t kFloat3 = 2, kFloat4 = 3, kByte3 = 50, kShort3 = 46, kUshort4n = 38, kUbyte4n = 26;

// Holds the registered blenders between startRegistry and stopRegistry. Null means the registry is
// down, and findBest then returns no blender.
kqVertexBlenderList* gRegistry = nullptr;

// Gives findBest the plain function form that kqSetVertexBlenderChooser takes.
kqVertexBlender* choose(const kqVertexFormat* format) { return kqVertexBlender::findBest(format); }

// False for a null format. wiiScore relies on a true result when it reads the weights element
// without a null check.
bool hasWeightsAndIndices(const kqVertexFormat* f)
{
    return f && f->findElement(kqUsageBlendWeights, 0) && f->findElement(kqUsageBlendIndices, 0);
}

// A WII indexed layout with weights and indices of these position, normal and weight types.
int32_t wiiScore(const kqVertexFormat* f, uint8_t position, uint8_t normal, uint8_t weights)
{
    if (!hasWeightsAndIndices(f) || !f->_platformFormat ||
        !f->_platformFormat->isOfType(kqVertexFormatWiiIndexed::getClassMetaSafe()))
        return 0;
    const kqVertexElement* p = f->findElement(kqUsagePosition, 0);
    const kqVertexElement* n = f->findElement(kqUsageNormal, 0);
    const kqVertexElement* w = f->findElement(kqUsageBlendWeights, 0);
    // A layout without normals is accepted; a normal of another type is not. So FLOAT3 positions
    // with FLOAT4 weights and no normal still score 2 for kqVertexBlenderWiiIndexed, whose blend
    // then takes the kernel without normals.
    if (!p || p->_type != position || (n && n->_type != normal) || w->_type != weights)
        return 0;
    // Higher than the default blender's 1, so a matching WII layout goes to its console kernel.
    return 2;
}

// A lock's data as the blend arithmetic walks it; pack words follow the vertex data.
bool sideOf(const kqVertexLock& lock, kqBlendSide& side, std::vector<uint32_t>& strides)
{
    const kqVertexFormat* f = lock._format;
    if (!f || !lock._data || !f->getElements())
        return false;
    side.elements = f->getElements();
    side.data = lock._data;
    side.vertexCount = lock._vertexCount;
    side.vertexSize = f->_vertexSize;
    const uint32_t streams = f->getStreamCount();
    // The strides live in the caller's vector because side.streamStrides points into it. The
    // vector must stay alive and unchanged for as long as the side is used.
    strides.clear();
    for (uint32_t s = 0; s < streams; ++s)
        strides.push_back(f->getStreamStride(s));
    side.streamStrides = streams ? strides.data() : nullptr;
    side.streamCount = streams;
    // The data size depends on the lock's runs and primitive type, and the pack words start that
    // many bytes after _data. A format with no pack data leaves packWords null.
    const uint64_t size = f->getDataSize(lock._runCounts, lock._runCount, lock._primitiveType);
    side.packWords = f->getPackDataSize() ? lock._data + size : nullptr;
    return true;
}

} // namespace

// Skips up to 15 characters, the length of "kqVertexBlender", so a class name of
// kqVertexBlenderDefault gives "Default". A shorter name stops at its terminator and gives an
// empty string. The result points into the class name and is not a copy.
const char* kqVertexBlender::getName() const
{
    const char* name = getClassName();
    size_t n = 0;
    while (name[n] && n < 15)
        ++n;
    return name + n;
}

// Zero means the format is not handled, and findBest takes only scores above zero.
int32_t kqVertexBlender::score(const kqVertexFormat*) const { return 0; }

kqResult kqVertexBlender::blend(kqVertexLock&, kqVertexLock&, const Math::kqMatrix44f*, uint32_t,
                                const Math::kqMatrix44f*)
{
    return kFailure;
}

// Accepts a format on its weights and indices alone, with the lowest score that can win, so it
// serves as the fallback for layouts no WII blender claims.
int32_t kqVertexBlenderDefault::score(const kqVertexFormat* format) const
{
    return hasWeightsAndIndices(format) ? 1 : 0;
}

kqResult kqVertexBlenderDefault::blend(kqVertexLock& dst, kqVertexLock& src, const Math::kqMatrix44f* palette,
                                       uint32_t paletteCount, const Math::kqMatrix44f* normalMatrices)
{
    kqBlendSide d, s;
    // These vectors back the stride pointers in d and s, so they must outlive the blend call
    // below.
    std::vector<uint32_t> ds, ss;
    if (!sideOf(dst, d, ds) || !sideOf(src, s, ss))
    {
        Core::kqReportHandler::reportError("vertex blend: a lock holds no data");
        return kFailure;
    }
    return kqBlendVerticesDefault(d, s, palette, paletteCount, normalMatrices);
}

// The WII layouts blend through the console kernels, with normals when the source has them.
#define KQ_WII_BLENDER(X, P, N, W, WithNormals, WithoutNormals)                                              \
    int32_t X::score(const kqVertexFormat* format) const { return wiiScore(format, P, N, W); }             \
    kqResult X::blend(kqVertexLock& dst, kqVertexLock& src, const Math::kqMatrix44f* palette,                \
                      uint32_t paletteCount, const Math::kqMatrix44f*)                                       \
    {                                                                                                        \
        const bool normals = src._format && src._format->findElement(kqUsageNormal, 0);                     \
        return normals ? kqDoubleBufferedBlenderWii::blend<WithNormals>(dst, src, palette, paletteCount)       \
                       : kqDoubleBufferedBlenderWii::blend<WithoutNormals>(dst, src, palette, paletteCount);   \
    }
// The type codes are those of position, normal and weights, followed by the kernel for a source
// with normals and the one without. The generated blend ignores its normal matrix argument, unlike
// the default blender.
KQ_WII_BLENDER(kqVertexBlenderWiiIndexed, kFloat3, kFloat3, kFloat4, BlenderP32N32W32I8, BlenderP32W32I8)
KQ_WII_BLENDER(kqVertexBlenderWiiIndexed_P32N16W16, kFloat3, kShort3, kUshort4n, BlenderP32N16W16I8, BlenderP32W16I8)
KQ_WII_BLENDER(kqVertexBlenderWiiIndexed_P16N16W16, kShort3, kShort3, kUshort4n, BlenderP16N16W16I8, BlenderP16W16I8)
KQ_WII_BLENDER(kqVertexBlenderWiiIndexed_P16N8W8, kShort3, kByte3, kUbyte4n, BlenderP16N8W8I8, BlenderP16W8I8)
#undef KQ_WII_BLENDER

kqVertexBlender* kqVertexBlender::findBest(const kqVertexFormat* format)
{
    if (!gRegistry || !format)
        return nullptr;
    kqVertexBlender* best = nullptr;
    int32_t bestScore = 0;
    for (int32_t i = 0; i < gRegistry->getCount(); ++i)
    {
        kqVertexBlender* b = (*gRegistry)[i];
        int32_t s = b ? b->score(format) : 0;
        // The comparison is strict, so on equal scores the blender registered first stays. The
        // pointer returned is borrowed from the list, with no reference added.
        if (s > bestScore)
            best = b, bestScore = s;
    }
    return best;
}

kqResult kqVertexBlender::startRegistry()
{
    // A second start changes nothing and counts as success.
    if (gRegistry)
        return kSuccess;
    gRegistry = kqVertexBlenderList::instantiateFromPool(nullptr);
    if (!gRegistry)
        return kFailure;
    gRegistry->setCapacity(10);
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    if (handles)
        handles->addNamespace(Core::kqStringRef(kNamespace));
    kqVertexBlender* made[] = {kqVertexBlenderDefault::instantiateFromPool(nullptr),
                               kqVertexBlenderWiiIndexed::instantiateFromPool(nullptr),
                               kqVertexBlenderWiiIndexed_P16N8W8::instantiateFromPool(nullptr),
                               kqVertexBlenderWiiIndexed_P16N16W16::instantiateFromPool(nullptr),
                               kqVertexBlenderWiiIndexed_P32N16W16::instantiateFromPool(nullptr)};
    kqResult result = kSuccess;
    for (kqVertexBlender* b : made)
    {
        if (!b)
        {
            // A blender that could not be made is skipped: the others are still registered and the
            // chooser installed, but the caller gets kFailure.
            result = kFailure;
            continue;
        }
        gRegistry->append(b);
        if (handles)
            handles->add(b, Core::kqHandleName(Core::kqName(kNamespace), Core::kqName(b->getName())), false);
        b->release(); // the list holds it
    }
    // Installed after the list is filled, so a format is not matched against half a registry.
    kqSetVertexBlenderChooser(&choose);
    return result;
}

void kqVertexBlender::stopRegistry()
{
    if (!gRegistry)
        return;
    // The chooser goes first, so that no format is given a blender from a list that is being taken
    // down. The handles are then unbound while the list still holds the objects.
    kqSetVertexBlenderChooser(nullptr);
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    for (int32_t i = 0; i < gRegistry->getCount(); ++i)
        if (handles && (*gRegistry)[i])
            handles->unbindObject((*gRegistry)[i]);
    gRegistry->release();
    // Back to null, so startRegistry can build a new registry later.
    gRegistry = nullptr;
    if (handles)
        handles->removeNamespace(Core::kqStringRef(kNamespace));
}

} // namespace Vyx::Gfx
