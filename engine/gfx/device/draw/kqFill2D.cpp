/*
 * Packs 2D quads from float lists into the small vertices of a geometry: positions become 16-bit
 * integers, colours bytes, and texture coordinates are copied bit for bit. Both fills check the
 * index that picks the geometry, lock its vertices, cut the work down to what the lists and the
 * lock hold, write, unlock, and then set the triangle count. Lists that are too short or too long
 * are not a failure: the fill writes what fits, warns and returns kSuccess.
 */
#include "engine/gfx/device/draw/kqFill2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqReportHandler;
using Core::kSuccess;

int16_t kqFillCoordinate(float f)
{
    int32_t i;
    // The range is settled before the cast, because converting a NaN or an out-of-range float to
    // int32_t is undefined.
    if (f != f)
        i = 0;
    else if (f >= 2147483648.0f)
        i = INT32_MAX;
    else if (f <= -2147483648.0f)
        i = INT32_MIN;
    else
        i = int32_t(f);
    // The low bits wrap rather than clamp: 40000.0 gives -25536, and anything saturated at
    // INT32_MAX gives -1.
    return int16_t(uint16_t(uint32_t(i) & 0xffffu));
}

uint8_t kqFillChannel(float f)
{
    if (!(f > 0.0f)) // NaN too
        return 0;
    if (f > 1.0f)
        f = 1.0f;
    // Adding 0.5 before the truncation rounds to the nearest byte, so 0.5 gives 128.
    return uint8_t(f * 255.0f + 0.5f);
}

Core::kqResult kqFillSpriteBucketGeometry(kqSpriteBucketRecord& bucket)
{
    if (bucket._sceneIndex != 0 && bucket._sceneIndex != 1)
    {
        kqReportHandler::reportError("fillSpriteBucketGeometry: scene index %d is neither 0 nor 1",
                                     bucket._sceneIndex);
        return kFailure;
    }
    kqFillGeometryAttr* geometry = bucket._geometry[bucket._sceneIndex];
    // A bucket without geometry counts as nothing to fill, whereas the glyph fill returns kFailure
    // for it.
    if (!geometry)
        return kSuccess;
    void* data = nullptr;
    uint32_t capacity = 0;
    if (!geometry->lockVertices(data, capacity) || !data)
        return kFailure;
    if (capacity > kqSpriteGeometryVertices)
        capacity = kqSpriteGeometryVertices;
    auto* out = static_cast<kqSpriteVertex*>(data);
    uint32_t t = 0, written = 0;
    bool clamped = false;
    for (int32_t L = int32_t(kqSpriteLayerCount) - 1; L >= 0; --L)
    {
        const kqSpriteLayerLists* layer = bucket._vertexArrays[L];
        if (!layer)
            continue;
        uint32_t c = bucket._primitiveCounts[L] > 0 ? uint32_t(bucket._primitiveCounts[L]) : 0;
        // A layer that would bring the total to 256 is left out whole, but the walk goes on, so a
        // smaller one after it can still fit: counts of 200, 100 and 40 give 240.
        if (t + uint64_t(c) >= 256)
            continue;
        t += c;
        // Quads the lists and the geometry really hold; the odd triangle writes no quad.
        uint32_t quads = c / 2;
        uint32_t have = layer->_positions ? layer->_positionCount / 18 : 0;
        have = std::min(have, layer->_texcoords ? layer->_texcoordCount / 12 : 0);
        have = std::min(have, layer->_colors ? layer->_colorCount : 0);
        // Recomputed per layer from the vertices already written; since no layer writes more than
        // this, the subtraction cannot wrap.
        have = std::min(have, (capacity - written) / 6);
        if (quads > have)
            quads = have, clamped = true;
        for (uint32_t j = 0; j < quads; ++j)
        {
            const Math::kqVec4f& col = layer->_colors[j];
            const uint8_t r = kqFillChannel(col.x), g = kqFillChannel(col.y), b = kqFillChannel(col.z),
                          a = kqFillChannel(col.w);
            for (uint32_t k = 0; k < 6; ++k)
            {
                kqSpriteVertex& v = out[written++];
                // For quad 1, vertex 2, x is float 24 and y float 25; the third float of each
                // position is not used.
                v.x = kqFillCoordinate(layer->_positions[18 * j + 3 * k]);
                v.y = kqFillCoordinate(layer->_positions[18 * j + 3 * k + 1]);
                // The list holds the float's bits in a uint32_t, so they are copied without a
                // numeric conversion.
                std::memcpy(&v.u, &layer->_texcoords[12 * j + 2 * k], 4);
                std::memcpy(&v.v, &layer->_texcoords[12 * j + 2 * k + 1], 4);
                v.r = r, v.g = g, v.b = b, v.a = a;
            }
        }
    }
    geometry->unlockVertices();
    geometry->_primitiveCount = t;
    if (clamped)
        kqReportHandler::reportWarning("fillSpriteBucketGeometry: a layer counts more quads than its lists or "
                                       "the geometry hold; only those were written");
    return kSuccess;
}

Core::kqResult kqFillGlyphGeometry(const kqGlyphListsRecord& owner, int32_t half)
{
    if (half != 0 && half != 1)
    {
        kqReportHandler::reportError("fillGlyphGeometry: half %d is neither 0 nor 1", half);
        return kFailure;
    }
    const int32_t h = half;
    kqFillGeometryAttr* geometry = owner._geometry[h];
    void* data = nullptr;
    uint32_t capacity = 0;
    if (!geometry || !geometry->lockVertices(data, capacity) || !data)
        return kFailure;
    uint32_t n = owner._positions[h] ? owner._positionCount[h] : 0;
    // A null texture coordinate list makes the limit 0, so the loop never reads through it.
    const uint32_t limit = std::min({owner._texcoords[h] ? owner._texcoordCount[h] : 0u, capacity,
                                     kqGlyphGeometryVertices});
    if (n > limit)
    {
        kqReportHandler::reportWarning("fillGlyphGeometry: %u glyph vertices, %u written", n, limit);
        n = limit;
    }
    auto* out = static_cast<kqGlyphVertex*>(data);
    for (uint32_t i = 0; i < n; ++i)
    {
        out[i].x = kqFillCoordinate(owner._positions[h][2 * i]);
        out[i].y = kqFillCoordinate(owner._positions[h][2 * i + 1]);
        std::memcpy(&out[i].u, &owner._texcoords[h][2 * i], 4);
        std::memcpy(&out[i].v, &owner._texcoords[h][2 * i + 1], 4);
    }
    geometry->unlockVertices();
    geometry->_primitiveCount = n / 3;
    return kSuccess;
}

} // namespace Vyx::Gfx
