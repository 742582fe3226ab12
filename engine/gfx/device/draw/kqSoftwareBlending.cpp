// The device's blend palette and its CPU blending step with the per-frame cache.
#include <cstring>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/draw/kqVertexBlend.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqReportHandler;
using Core::kSuccess;
using Math::kqMatrix44f;

namespace
{
// Each matrix takes three four-float vectors, one per kept column, so matrix i starts at vector 3
// * i.
constexpr uint32_t kPaletteVectors = 3 * kqBaseVisualContext::kMaxBlendMatrices;
} // namespace

// The palette is kept in two forms: the caller's pointer, which the CPU blend reads later, and a
// copy of three columns per matrix for the uniform. Because the pointer is stored as it is, the
// matrices must stay alive until the next call replaces it. A count of 0 is valid and may come
// with a null pointer.
kqResult kqBaseVisualContext::setBlendMatrices(int32_t count, const kqMatrix44f* matrices)
{
    if (count < 0 || count > kMaxBlendMatrices || (count > 0 && !matrices))
    {
        kqReportHandler::reportError("setBlendMatrices: %d matrices, the palette holds 0 to %d", count,
                                     kMaxBlendMatrices);
        return kFailure;
    }
    auto& normals = static_cast<Core::kqFieldMemory&>(_inverseTranspose);
    // The room for normal matrices grows but does not shrink: after 8 matrices, a call with 3
    // keeps the block and the recorded count of 8. A first call with 0 still reserves one matrix,
    // so the block exists while the count is 0.
    if (_inverseTransposeCount < uint32_t(count) || !normals.hasMemory())
    {
        normals.setAlignment(16);
        if (!normals.reallocate(size_t(count ? count : 1) * sizeof(kqMatrix44f)))
        {
            kqReportHandler::reportError("setBlendMatrices: no room for %d normal matrices", count);
            return kFailure;
        }
        _inverseTransposeCount = uint32_t(count);
    }
    // The programmable path's palette: the first three columns of each matrix.
    auto& vectors = static_cast<Core::kqFieldMemory&>(_blendVectors._storage);
    // Allocated once for the largest palette instead of for count, so the address the uniform is
    // bound to stays the same when the palette changes size.
    if (!vectors.hasMemory())
    {
        vectors.setAlignment(16);
        if (!vectors.allocateZeroed(kPaletteVectors * sizeof(Math::kqVec4f)))
            return kFailure;
    }
    auto* v = static_cast<float*>(vectors.get());
    // For example, matrix 1, column 2, row 3 is read from m[14] and lands in v[23], the last float
    // of vector 5.
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r)
                v[(3 * i + c) * 4 + r] = matrices[i].m[r * 4 + c];
    _blendVectors._count = uint32_t(3 * count);
    // The uniform is bound to this storage: only a marked record is uploaded again.
    if (auto* c = static_cast<kqVCConstant*>(_blendVectorsConstant); c && _shaderConstantHelper)
        _shaderConstantHelper->markChanged(c);
    _blendMatrices = const_cast<kqMatrix44f*>(matrices);
    _blendMatricesCount = count;
    _inverseTransposeState = true; // the normal matrices are stale
    if (auto* ogl = dynamic_cast<kqOglVisualContext*>(this))
        ogl->_blendMatricesDirty = true;
    return kSuccess;
}

const kqMatrix44f* kqBaseVisualContext::getNormalMatrices() const
{
    // The contents are stale after setBlendMatrices until getBlendedVertexArray recomputes them,
    // and a later, larger palette may move the block.
    return static_cast<const kqMatrix44f*>(_inverseTranspose._block);
}

void kqBaseVisualContext::clearBlendedVertexArrayCache()
{
    if (_cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays->setCount(0);
}

// Returns the cached result for this palette tag, or blends source on the CPU into destination or,
// without one, into an array kept on the source for reuse. Null means there is nothing to draw,
// either because an input is missing or because the blend failed.
kqVertexArray* kqBaseVisualContext::getBlendedVertexArray(kqVertexArray* source, kqVertexArray* destination,
                                                         bool stale)
{
    if (!source)
        return nullptr;
    // Tag 0 turns caching off, here and at the append below. Otherwise tag and source must both
    // match, so a new tag leads to a new blend.
    if (_blendMatricesTag != 0 && _cachedBlendedVertexArrays)
        for (const kqCachedBlendedVertexArray& r : *_cachedBlendedVertexArrays)
            if (r._tag == _blendMatricesTag && r._source == source)
                return static_cast<kqVertexArray*>(r._destination);
    const auto* palette = static_cast<const kqMatrix44f*>(_blendMatrices);
    const uint32_t paletteCount = _blendMatricesCount > 0 ? uint32_t(_blendMatricesCount) : 0;
    auto* normals = static_cast<kqMatrix44f*>(_inverseTranspose._block);
    // Normal matrices are computed here on demand, so several palette changes before a draw cost
    // one pass. The stale argument forces the pass for matrices that were changed behind the
    // stored pointer.
    if ((stale || _inverseTransposeState) && normals && palette)
    {
        for (uint32_t i = 0; i < paletteCount && i < _inverseTransposeCount; ++i)
            kqComputeNormalMatrix(palette[i], normals[i]);
        _inverseTransposeState = false;
    }
    kqVertexFormat* format = source->_format;
    if (!format || !format->_softwareBlendedFormat || !format->_blender)
        return nullptr;
    kqVertexArray* dst = destination;
    if (!dst)
    {
        dst = source->_softwareBlendedVertexArray;
        if (!dst)
        {
            // With several runs the new array keeps the source's count pointer, so those counts
            // must outlive both arrays.
            dst = createVertexArrayFromData(static_cast<const uint32_t*>(source->_vertexCountArray),
                                            source->_vertexCounts, format->_softwareBlendedFormat,
                                            source->_primitiveType, 0);
            if (!dst)
                return nullptr;
            source->_softwareBlendedVertexArray = dst;
        }
    }
    kqVertexLock in, out;
    // A source whose CPU copy is gone (or never was) cannot be read: nothing to draw.
    if (source->platformLock(in, kqVertexLock::kRead) != kSuccess || !in._data)
    {
        // Unlocking after a failed lock is allowed: platformUnlock neither unmaps nor uploads when
        // _data is null.
        source->platformUnlock(in);
        kqReportHandler::reportError("getBlendedVertexArray: the skinned array's vertices cannot be read");
        return nullptr;
    }
    kqResult result = kFailure;
    if (dst->platformLock(out, kqVertexLock::kWrite) == kSuccess && out._data)
        result = format->_blender->blend(out, in, palette, paletteCount, normals);
    if (result != kSuccess)
    {
        dst->platformUnlock(out);
        // The source's own copy goes, and with it every cache entry of this frame that names it;
        // an array the caller gave stays the caller's.
        if (dst != destination)
        {
            if (source->_softwareBlendedVertexArray == dst)
                source->_softwareBlendedVertexArray = nullptr;
            // Walking backwards keeps the indices still to be visited valid after a removal.
            // Without this pass a later lookup with the same tag would return the deleted array.
            if (_cachedBlendedVertexArrays)
                for (int32_t i = _cachedBlendedVertexArrays->getCount() - 1; i >= 0; --i)
                    if ((*_cachedBlendedVertexArrays)[i]._destination == dst)
                        _cachedBlendedVertexArrays->kqDataList::remove(i, 1, int32_t(sizeof(kqCachedBlendedVertexArray)));
            deleteVertexArray(dst);
        }
        dst = nullptr;
    }
    else
    {
        // Must come before the unlock, while out._data still points at the mapped vertices.
        if (kqVertexFormatPlatform* part = dst->_format ? dst->_format->_platformFormat : nullptr)
            part->setupBuffer(dst->_format, out._data, out._runCounts, out._runCount, out._primitiveType);
        dst->platformUnlock(out);
    }
    source->platformUnlock(in);
    if (_blendMatricesTag != 0 && dst && _cachedBlendedVertexArrays)
        _cachedBlendedVertexArrays->append(kqCachedBlendedVertexArray{_blendMatricesTag, source, dst});
    return dst;
}

} // namespace Vyx::Gfx
