// The console skinning kernels (see kqWiiBlending.h).
#include "engine/gfx/device/vertex/kqWiiBlending.h"

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx
{

namespace
{
// Looks up the source elements once, then walks source and destination in step and stops at the
// shorter one. Each vertex is summed in local floats and written only after all its weights are
// done. A destination without positions gives an empty walk, which still counts as success.
kqResult blendKernel(kqVertexLock& dst, const kqVertexLock& src, const Math::kqMatrix44f* palette,
                     uint32_t paletteCount, bool normals)
{
    const kqVertexFormat* f = src._format;
    const kqVertexElement* indices = f ? f->findElement(KQ_VERTEX_USAGE_BLENDINDICES, 0) : nullptr;
    const kqVertexElement* weights = f ? f->findElement(KQ_VERTEX_USAGE_BLENDWEIGHTS, 0) : nullptr;
    const kqVertexElement* positions = f ? f->findElement(KQ_VERTEX_USAGE_POSITION, 0) : nullptr;
    if (!indices || !weights || !positions || !palette || !dst._data || !src._data)
    {
        Core::kqReportHandler::reportError("console blend: the source lacks positions, weights or indices");
        return Core::kFailure;
    }
    // Capped at 4 because wk and the index bytes hold four entries each.
    const uint32_t count = indices->_count < 4 ? indices->_count : 4;
    kqVertexIterator p = src.beginElement(positions), pe = src.endElement(positions);
    kqVertexIterator w = src.beginElement(weights), i = src.beginElement(indices);
    kqVertexIterator n = src.begin(KQ_VERTEX_USAGE_NORMAL, 0), ne = src.end(KQ_VERTEX_USAGE_NORMAL, 0);
    kqVertexIterator dp = dst.begin(KQ_VERTEX_USAGE_POSITION, 0), dpe = dst.end(KQ_VERTEX_USAGE_POSITION, 0);
    kqVertexIterator dn = dst.begin(KQ_VERTEX_USAGE_NORMAL, 0), dne = dst.end(KQ_VERTEX_USAGE_NORMAL, 0);
    // A missing normal element gives begin equal to end, so normals are blended only if the layout
    // asks for them and both locks have some.
    const bool withNormals = normals && n != ne && dn != dne;
    // The weight and index iterators have no end test; they rely on covering the same vertices as
    // the positions of the same lock. Normals advance inside the body, since they may be absent.
    for (; p != pe && dp != dpe; p.next(), w.next(), i.next(), dp.next())
    {
        Math::kqVec4f pos, weight, normal{0, 0, 0, 0};
        p.read(pos);
        w.read(weight);
        if (withNormals)
            n.read(normal);
        // Indices are taken as raw bytes, not through the unpack function, because they must stay
        // whole numbers. For bytes 7, 5, 2, 9 the x weight uses bone 9 and the y weight bone 2.
        const uint8_t* bytes = i._pointer;
        const float wk[4] = {weight.x, weight.y, weight.z, weight.w};
        float out[3] = {0, 0, 0}, outN[3] = {0, 0, 0};
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t bone = bytes[3 - k];
            // Tested before the palette is touched, and for zero weights too, so unused index
            // slots must also hold a valid bone.
            if (bone >= paletteCount)
            {
                Core::kqReportHandler::reportError("console blend: bone %u of a palette of %u", bone, paletteCount);
                return Core::kFailure;
            }
            const float* m = palette[bone].m;
            for (int c = 0; c < 3; ++c)
            {
                // Row-vector product with the translation in m[12] to m[14]. With two unrotated
                // bones moving x by 2 and 4 at weight 0.5 each, x = 1 becomes 0.5 * 3 + 0.5 * 5 =
                // 4. Weights are used as read, so a sum below 1 pulls the vertex towards the
                // origin.
                out[c] += wk[k] * (pos.x * m[c] + pos.y * m[4 + c] + pos.z * m[8 + c] + m[12 + c]);
                // No translation term, as a normal is a direction. The result is not brought back
                // to unit length.
                outN[c] += wk[k] * (normal.x * m[c] + normal.y * m[4 + c] + normal.z * m[8 + c]);
            }
        }
        dp.write({out[0], out[1], out[2], 1.0f});
        if (withNormals)
        {
            dn.write({outN[0], outN[1], outN[2], 0.0f});
            n.next(), dn.next();
        }
    }
    return Core::kSuccess;
}
} // namespace

// The float kernels; the narrower layouts reach the same walk through their iterators.
kqResult BlenderP32N32W32I8::blend(kqVertexLock& d, const kqVertexLock& s, const Math::kqMatrix44f* m, uint32_t c)
{
    return blendKernel(d, s, m, c, true);
}
kqResult BlenderP32W32I8::blend(kqVertexLock& d, const kqVertexLock& s, const Math::kqMatrix44f* m, uint32_t c)
{
    return blendKernel(d, s, m, c, false);
}
#define KQ_WII_NARROW(X, FLOAT)                                                                              \
    kqResult X::blend(kqVertexLock& d, const kqVertexLock& s, const Math::kqMatrix44f* m, uint32_t c)        \
    {                                                                                                        \
        return FLOAT::blend(d, s, m, c);                                                                     \
    }
// The second name decides whether normals are blended, so a layout with N must forward to the
// float layout with N.
KQ_WII_NARROW(BlenderP32N16W16I8, BlenderP32N32W32I8)
KQ_WII_NARROW(BlenderP32W16I8, BlenderP32W32I8)
KQ_WII_NARROW(BlenderP16N16W16I8, BlenderP32N32W32I8)
KQ_WII_NARROW(BlenderP16W16I8, BlenderP32W32I8)
KQ_WII_NARROW(BlenderP16N8W8I8, BlenderP32N32W32I8)
KQ_WII_NARROW(BlenderP16W8I8, BlenderP32W32I8)
#undef KQ_WII_NARROW

} // namespace Vyx::Gfx
