/*
 * Skins vertices on the CPU: each destination position is the weighted sum of the source position
 * times the palette matrices its indices name, and each normal is turned by the first of those
 * matrices' normal matrix. kqBlendVerticesDefault finds the elements of both sides with
 * kqFindBlendElement, carries over pack shifts and the attributes from colour on, and then blends.
 * Plain float layouts go to a blendFloats instance chosen by influence count, while other layouts
 * pass through the type table's unpack and pack functions. The normal matrices come from
 * kqComputeNormalMatrix and must be ready before the blend. A bad index stops the work with
 * vertices already written, so a failed destination must not be drawn.
 */
#include "engine/gfx/device/draw/kqVertexBlend.h"

#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceEnums.h"
#include "engine/gfx/device/kqVertexTypes.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqReportHandler;
using Core::kSuccess;
using Math::kqMatrix44f;
using Math::kqVec4f;

namespace
{

// Element type codes that the fast path accepts; blendFloats copies 12 bytes for the first and 16
// for the second without consulting the type table.
constexpr uint8_t kFloat3 = 2, kFloat4 = 3;

const kqVertexTypeInfo* typeOf(const kqVertexElement* e)
{
    // Null stands for a missing element as well as for a type that cannot be converted, so callers
    // need a single test for both.
    if (!e || e->_type >= kqVertexTypeCount || e->_type == kqVertexTypeUnused)
        return nullptr;
    const kqVertexTypeInfo* t = &kqGetVertexTypeTable()[e->_type];
    return t->pack && t->unpack ? t : nullptr;
}

uint32_t elementBytes(const kqVertexTypeInfo& t)
{
    // For a colour type componentSize already covers the whole element; for others it is per
    // component, so 3 components of 4 bytes give 12.
    return uint32_t(t.isColor ? t.componentSize : t.componentCount * t.componentSize);
}

// The shift of a fixed-point element, -1 without one, -2 for a shift no float can undo.
int32_t packShift(const kqBlendSide& side, const kqVertexElement* e)
{
    if (!e || e->_packType != kqPackTypeFixedPoint || !side.packWords)
        return -1;
    // The low byte of the pack word is the shift: a word of 0x0000010C gives 12. It is copied out
    // with memcpy because packWords is a byte pointer with no promised alignment.
    uint32_t word;
    std::memcpy(&word, side.packWords + e->_packDataOffset, 4);
    uint32_t s = word & 0xffu;
    return s >= 32 ? -2 : int32_t(s);
}

// A shift of 4 gives 0.0625. The negative codes of packShift and a shift of 0 give 1, which leaves
// values unchanged.
float scaleOf(int32_t shift) { return shift > 0 ? 1.0f / float(1u << shift) : 1.0f; }

// p x M for a row vector p.
inline void rowTimes(const float* p, const float* m, float* out)
{
    // The out array must not overlap p, because p is read again for each column after out has been
    // written to.
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

// The common skin layout at full speed: float positions, weights and normals, no shift.
// Same arithmetic and order of sums as the general loop below.
struct FastCursors
{
    // The p pointers and s strides walk the source, the q pointers and d strides the destination.
    // The struct is filled by position in kqBlendVerticesDefault, so a change of member order has
    // to be made there too.
    const uint8_t *pw, *pi, *pp, *pn;
    uint8_t *qp, *qn;
    uint32_t sw, si, sp, sn, dp, dn;
};

template <uint32_t K, bool Normals>
bool blendFloats(uint32_t count, FastCursors c, const kqMatrix44f* __restrict palette, uint32_t paletteCount,
                 const kqMatrix44f* __restrict normalMatrices, uint32_t& badVertex, uint32_t& badIndex)
{
    // An influence count of 0 is treated as 1: the first index is still checked and the first
    // weight still applied.
    constexpr uint32_t used = K > 1 ? K : 1;
    for (uint32_t v = 0; v < count; ++v)
    {
        float p[3], w[4];
        uint8_t idx[4];
        std::memcpy(p, c.pp, 12);
        std::memcpy(w, c.pw, 16);
        std::memcpy(idx, c.pi, 4);
        bool bad = false;
        // The checks are gathered without a branch per influence, and the offending index is
        // looked up again on the rare failure. With 20 matrices, three influences and indices 3,
        // 25, 30, the reported one is 30.
        for (uint32_t i = 0; i < used; ++i)
            bad |= idx[i] >= paletteCount;
        if (bad) [[unlikely]]
        {
            for (uint32_t i = 0; i < used; ++i)
                if (idx[i] >= paletteCount)
                    badIndex = idx[i];
            badVertex = v;
            return false;
        }
        // The position's fourth component is taken as 1, hence the bare m[12 + j]. Weights are
        // used as stored, without normalising. With weights 0.75 and 0.25, an identity matrix and
        // one that moves x by 8, x = 1 becomes 0.75 * 1 + 0.25 * 9 = 3.
        float r[4];
        {
            const float* m = palette[idx[0]].m;
            for (int j = 0; j < 4; ++j)
                r[j] = w[0] * (p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j]);
        }
#pragma GCC unroll 4
        for (uint32_t i = 1; i < K; ++i)
        {
            const float* m = palette[idx[i]].m;
            for (int j = 0; j < 4; ++j)
                r[j] += w[i] * (p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j]);
        }
        if constexpr (Normals)
        {
            // Normals follow the first influence alone and ignore its weight. The normal cursors
            // are touched just in this branch, so they may be null in the other instances.
            float n[3];
            std::memcpy(n, c.pn, 12);
            const float* m = normalMatrices[idx[0]].m;
            float o[3] = {n[0] * m[0] + n[1] * m[4] + n[2] * m[8], n[0] * m[1] + n[1] * m[5] + n[2] * m[9],
                          n[0] * m[2] + n[1] * m[6] + n[2] * m[10]};
            std::memcpy(c.qn, o, 12);
            c.pn += c.sn, c.qn += c.dn;
        }
        std::memcpy(c.qp, r, 12);
        c.pw += c.sw, c.pi += c.si, c.pp += c.sp, c.qp += c.dp;
    }
    return true;
}

} // namespace

// A negative usageIndex matches the first element of the usage. When nothing matches, or the
// stream number is out of range, the cursor comes back as constructed, and callers test its
// element. The element list must end with kqVertexTypeUnused, since no count is passed.
kqBlendCursor kqFindBlendElement(const kqBlendSide& side, uint8_t usage, int32_t usageIndex)
{
    kqBlendCursor c;
    if (!side.elements || !side.data)
        return c;
    for (const kqVertexElement* e = side.elements; e->_type != kqVertexTypeUnused; ++e)
    {
        if (e->_usage != usage || (usageIndex >= 0 && e->_usageIndex != usageIndex))
            continue;
        uint32_t stream = side.streamStrides ? e->_stream : 0;
        if (side.streamStrides && stream >= side.streamCount)
            return c;
        // Streams lie one after another, each padded to a multiple of 4 bytes. With 5 vertices and
        // a stride of 6, stream 0 takes 30 bytes and stream 1 starts at 32. Without stride data
        // the vertices are interleaved and the base is 0.
        uint64_t base = 0;
        for (uint32_t s = 0; s < stream; ++s)
            base += (uint64_t(side.vertexCount) * side.streamStrides[s] + 3) & ~uint64_t(3);
        c.stride = side.streamStrides ? side.streamStrides[stream] : side.vertexSize;
        c.p = side.data + base + e->_offset;
        c.element = e;
        return c;
    }
    return c;
}

void kqComputeNormalMatrix(const kqMatrix44f& m, kqMatrix44f& n)
{
    // Rotation times uniform scale: the inverse 3x3 is the transpose over the squared scale.
    const float* a = m.m;
    // The scale is measured on the first row alone, which is enough when it is uniform. A zero row
    // gives k = 0 and so a zero 3x3 instead of a division by zero. For a scale of 2, l2 is 4, k is
    // 0.25 and each diagonal 2 becomes 0.5.
    float l2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    float k = l2 != 0.0f ? 1.0f / l2 : 0.0f;
    kqMatrix44f inv;
    // Starting from identity leaves the matrix's translation out of the result.
    inv.makeIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inv.m[r * 4 + c] = a[c * 4 + r] * k;
    n.transpose(inv);
}

Core::kqResult kqBlendVerticesDefault(const kqBlendSide& dst, const kqBlendSide& src, const kqMatrix44f* palette,
                                      uint32_t paletteCount, const kqMatrix44f* normalMatrices)
{
    kqBlendCursor sw = kqFindBlendElement(src, kqUsageBlendWeights, -1);
    kqBlendCursor si = kqFindBlendElement(src, kqUsageBlendIndices, -1);
    kqBlendCursor sp = kqFindBlendElement(src, kqUsagePosition, -1);
    kqBlendCursor sn = kqFindBlendElement(src, kqUsageNormal, -1);
    kqBlendCursor dp = kqFindBlendElement(dst, kqUsagePosition, -1);
    kqBlendCursor dn = kqFindBlendElement(dst, kqUsageNormal, -1);
    const kqVertexTypeInfo *tw = typeOf(sw.element), *ti = typeOf(si.element), *tsp = typeOf(sp.element),
                           *tdp = typeOf(dp.element), *tsn = typeOf(sn.element), *tdn = typeOf(dn.element);
    if (!tw || !ti || !tsp || !tdp)
    {
        kqReportHandler::reportError("vertex blend: the source lacks weights, indices or position, or the "
                                     "destination a position");
        return kFailure;
    }
    const uint32_t k = si.element->_count;
    // The limit guards two fixed sizes below: the function table has entries for 0 to 4
    // influences, and idx and w hold four values each.
    if (k > kqMaxBlendInfluences)
    {
        kqReportHandler::reportError("vertex blend: %u influences per vertex, at most %u", k, kqMaxBlendInfluences);
        return kFailure;
    }
    // Fewer destination vertices are fine, and the rest of the source is ignored; more would read
    // past the source's end.
    if (dst.vertexCount > src.vertexCount)
    {
        kqReportHandler::reportError("vertex blend: %u destination vertices for %u source vertices",
                                     dst.vertexCount, src.vertexCount);
        return kFailure;
    }
    if (!palette || paletteCount == 0)
    {
        kqReportHandler::reportError("vertex blend: no blend matrices");
        return kFailure;
    }
    // Normals are optional: if either side or the matrices are missing, positions are still
    // blended and the destination's normals stay unwritten.
    const bool normals = tsn && tdn && normalMatrices;

    // Fixed-point shifts follow the source; attributes from colour on are copied.
    for (const kqVertexElement* e = dst.elements; e->_type != kqVertexTypeUnused; ++e)
    {
        kqBlendCursor from = kqFindBlendElement(src, e->_usage, e->_usageIndex);
        if (e->_packType)
        {
            int32_t shift = packShift(src, from.element);
            if (shift == -2)
            {
                kqReportHandler::reportError("vertex blend: the source's pack shift of usage %u is 32 or more",
                                             e->_usage);
                return kFailure;
            }
            if (e->_packType == kqPackTypeFixedPoint && dst.packWords)
            {
                // The blended position is stored in the source's fixed-point units, so the
                // destination has to carry the same shift. Without a usable shift the word is set
                // to 0.
                uint32_t word = shift > 0 ? uint32_t(shift) : 0;
                std::memcpy(dst.packWords + e->_packDataOffset, &word, 4);
            }
        }
        if (e->_usage < kqUsageColor || !from.element)
            continue;
        const kqVertexTypeInfo* td = typeOf(e);
        const kqVertexTypeInfo* ts = typeOf(from.element);
        if (!td || !ts)
            continue;
        kqBlendCursor to = kqFindBlendElement(dst, e->_usage, e->_usageIndex);
        uint8_t* d = to.p;
        const uint8_t* s = from.p;
        // Equal types are copied byte for byte, which keeps their values exact; different types go
        // through four floats.
        if (e->_type == from.element->_type)
        {
            uint32_t bytes = elementBytes(*td);
            for (uint32_t v = 0; v < dst.vertexCount; ++v, d += to.stride, s += from.stride)
                std::memcpy(d, s, bytes);
        }
        else
        {
            kqVec4f x;
            for (uint32_t v = 0; v < dst.vertexCount; ++v, d += to.stride, s += from.stride)
                ts->unpack(x, s), td->pack(x, d);
        }
    }

    int32_t posShift = sp.element->_packType ? packShift(src, sp.element) : -1;
    const float s = scaleOf(posShift), invS = 1.0f / s;
    // At most four index bytes are read per vertex, as raw bytes and not through the type's unpack
    // function.
    const uint32_t indexBytes = elementBytes(*ti) < 4 ? elementBytes(*ti) : 4;
    // blendFloats applies no scale and has its sizes built in, so one differing type, a positive
    // shift or a shorter index element sends the whole array to the general loop. Normals matter
    // to the choice only when they are blended.
    if (posShift <= 0 && sp.element->_type == kFloat3 && dp.element->_type == kFloat3 &&
        sw.element->_type == kFloat4 && indexBytes == 4 &&
        (!normals || (sn.element->_type == kFloat3 && dn.element->_type == kFloat3)))
    {
        using Fast = bool (*)(uint32_t, FastCursors, const kqMatrix44f*, uint32_t, const kqMatrix44f*, uint32_t&,
                              uint32_t&);
        static constexpr Fast table[2][5] = {
            {blendFloats<0, false>, blendFloats<1, false>, blendFloats<2, false>, blendFloats<3, false>,
             blendFloats<4, false>},
            {blendFloats<0, true>, blendFloats<1, true>, blendFloats<2, true>, blendFloats<3, true>,
             blendFloats<4, true>}};
        FastCursors fc{sw.p, si.p, sp.p, sn.p, dp.p, dn.p, sw.stride, si.stride, sp.stride, sn.stride, dp.stride,
                       dn.stride};
        uint32_t badVertex = 0, badIndex = 0;
        if (table[normals][k](dst.vertexCount, fc, palette, paletteCount, normalMatrices, badVertex, badIndex))
            return kSuccess;
        kqReportHandler::reportError("vertex blend: vertex %u uses blend matrix %u of %u", badVertex, badIndex,
                                     paletteCount);
        return kFailure;
    }
    const uint8_t *pw = sw.p, *pi = si.p, *pp = sp.p, *pn = sn.p;
    uint8_t *qp = dp.p, *qn = dn.p;
    for (uint32_t v = 0; v < dst.vertexCount; ++v)
    {
        alignas(16) float p[4], w[4], r[4], t[4];
        kqVec4f x;
        tsp->unpack(x, pp);
        // Stored units become real ones here and are turned back by invS before packing. With a
        // shift of 4, a stored 40 is blended as 2.5, and a result of 2.5 is stored as 40.
        p[0] = x.x * s, p[1] = x.y * s, p[2] = x.z * s, p[3] = x.w * s;
        tw->unpack(x, pw);
        w[0] = x.x, w[1] = x.y, w[2] = x.z, w[3] = x.w;
        // Zeroed first, so an index element of fewer than four bytes leaves the remaining
        // influences on matrix 0.
        uint8_t idx[4] = {0, 0, 0, 0};
        std::memcpy(idx, pi, indexBytes);
        const uint32_t used = k > 1 ? k : 1;
        // Indices are checked before they address the palette or the normal matrices, the latter
        // having no bounds check of their own.
        for (uint32_t i = 0; i < used; ++i)
            if (idx[i] >= paletteCount)
            {
                kqReportHandler::reportError("vertex blend: vertex %u uses blend matrix %u of %u", v, idx[i],
                                             paletteCount);
                return kFailure;
            }
        if (normals)
        {
            tsn->unpack(x, pn);
            const float* m = normalMatrices[idx[0]].m;
            kqVec4f o;
            o.x = x.x * m[0] + x.y * m[4] + x.z * m[8];
            o.y = x.x * m[1] + x.y * m[5] + x.z * m[9];
            o.z = x.x * m[2] + x.y * m[6] + x.z * m[10];
            o.w = x.w;
            tdn->pack(o, qn);
            pn += sn.stride, qn += dn.stride;
        }
        // The first influence sets the sum and the loop below adds the others, so with k = 0 or 1
        // the result is the first matrix times the first weight.
        rowTimes(p, palette[idx[0]].m, t);
        for (int c = 0; c < 4; ++c)
            r[c] = w[0] * t[c];
        for (uint32_t i = 1; i < k; ++i)
        {
            rowTimes(p, palette[idx[i]].m, t);
            for (int c = 0; c < 4; ++c)
                r[c] += w[i] * t[c];
        }
        x.x = r[0] * invS, x.y = r[1] * invS, x.z = r[2] * invS, x.w = r[3] * invS;
        tdp->pack(x, qp);
        pw += sw.stride, pi += si.stride, pp += sp.stride, qp += dp.stride;
    }
    return kSuccess;
}

} // namespace Vyx::Gfx
