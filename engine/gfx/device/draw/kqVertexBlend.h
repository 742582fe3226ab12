#pragma once
// The CPU skinning arithmetic of the default vertex blender: blended positions and normals
// written from a skinned source into a destination layout, other attributes copied. It
// works on plain (non-segmented) layouts, which is what the running platform's formats
// give; the blender classes and the device step that calls it sit on top.
#include <cstdint>

#include "engine/core/base/kqBase.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Gfx
{

// Vertex usages and pack types the blend reads (values of KQ_VERTEX_USAGE, KQ_VERTEX_PACKTYPE).
enum : uint8_t
{
    kqUsagePosition = 0,
    kqUsageNormal = 1,
    kqUsageColor = 4,
    kqUsageTexcoord = 5,
    kqUsageBlendWeights = 6,
    kqUsageBlendIndices = 8,
    kqPackTypeFixedPoint = 2,
};

// The most influences a vertex can carry: the four bytes of its index word.
inline constexpr uint32_t kqMaxBlendInfluences = 4;

// One side of a blend: vertex data laid out by an element table (ended by type 44).
struct kqBlendSide
{
    const kqVertexElement* elements = nullptr;
    uint8_t* data = nullptr;
    uint32_t vertexCount = 0;
    uint32_t vertexSize = 0;              // the stride of a single-stream layout
    const uint32_t* streamStrides = nullptr; // per stream, or null when every element is in stream 0
    uint32_t streamCount = 0;
    uint8_t* packWords = nullptr; // the pack words after the vertex data, or null when the block has none
};

// An element's place in the data: its first vertex and the bytes to the next.
struct kqBlendCursor
{
    uint8_t* p = nullptr;
    uint32_t stride = 0;
    const kqVertexElement* element = nullptr;
};

// The first element of this usage and usage index (any index when usageIndex is negative);
// a cursor with no element when there is none.
kqBlendCursor kqFindBlendElement(const kqBlendSide& side, uint8_t usage, int32_t usageIndex);

// Blends src into dst with the palette (count matrices) and one normal matrix per palette
// entry. Fails, naming why in a report, without a source weight, index or position element
// or a destination position, with more than four influences, with a bone index outside the
// palette, with a bad pack shift, or when dst has more vertices than src. Vertices before a
// bad index are already written: the caller drops a failed destination.
Core::kqResult kqBlendVerticesDefault(const kqBlendSide& dst, const kqBlendSide& src,
                                      const Math::kqMatrix44f* palette, uint32_t paletteCount,
                                      const Math::kqMatrix44f* normalMatrices);

// The normal matrix of a palette matrix: its affine uniform-scale inverse with no
// translation, transposed.
void kqComputeNormalMatrix(const Math::kqMatrix44f& m, Math::kqMatrix44f& n);

} // namespace Vyx::Gfx
