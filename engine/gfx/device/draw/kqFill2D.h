#pragma once
// The render thread's fill of the 2D layer's geometry: sprite quads from a sprite bucket's
// layer lists and glyph quads from a text owner's current half, written into the owner's
// compact vertex layouts. The owners (sprite buckets, the text layer) and the geometry
// attribute are later subsystems' classes; these records hold only what the fill reads, and
// those classes take them over.
#include <cstdint>

#include "engine/core/base/kqBase.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Gfx
{

// Sprite geometry holds 768 vertices (fewer than 256 triangles a frame), glyph geometry 1536
// vertices per half.
inline constexpr uint32_t kqSpriteGeometryVertices = 768;
inline constexpr uint32_t kqGlyphGeometryVertices = 1536;
inline constexpr uint32_t kqSpriteLayerCount = 7;

// Sprite vertex, 16 bytes; glyph vertex, 12 bytes.
struct kqSpriteVertex
{
    int16_t x, y;
    float u, v;
    uint8_t r, g, b, a;
};
struct kqGlyphVertex
{
    int16_t x, y;
    float u, v;
};
static_assert(sizeof(kqSpriteVertex) == 16 && sizeof(kqGlyphVertex) == 12);

// The geometry attribute a fill writes into: a write lock of its vertices and the number of
// triangles it draws.
struct kqFillGeometryAttr
{
    virtual ~kqFillGeometryAttr() = default;
    // The locked data and how many vertices it holds; false when the vertices cannot be locked.
    virtual bool lockVertices(void*& data, uint32_t& vertexCount) = 0;
    virtual void unlockVertices() = 0;
    uint32_t _primitiveCount = 0;
};

// One layer of a sprite bucket: 3 position floats and 2 texture-coordinate words per vertex,
// six vertices and one colour per quad. Counts are of floats, words and colours.
struct kqSpriteLayerLists
{
    const float* _positions = nullptr;
    uint32_t _positionCount = 0;
    const uint32_t* _texcoords = nullptr;
    uint32_t _texcoordCount = 0;
    const Math::kqVec4f* _colors = nullptr;
    uint32_t _colorCount = 0;
};

struct kqSpriteBucketRecord
{
    int32_t _sceneIndex = 0;
    kqFillGeometryAttr* _geometry[2] = {}; // the first child of each geometry, null when it has none
    int32_t _primitiveCounts[kqSpriteLayerCount] = {};
    const kqSpriteLayerLists* _vertexArrays[kqSpriteLayerCount] = {};
};

// A text owner's two halves: positions (2 floats per vertex) and texture coordinates (2 words
// per vertex); counts are of vertices. The game thread fills one half while the render thread
// draws the other; only the game thread switches halves and writes a half's counts, when it
// hands that half over, so the fill reads the half its callback names and writes nothing here.
struct kqGlyphListsRecord
{
    kqFillGeometryAttr* _geometry[2] = {};
    const float* _positions[2] = {};
    uint32_t _positionCount[2] = {};
    const uint32_t* _texcoords[2] = {};
    uint32_t _texcoordCount[2] = {};
};

// A float coordinate as the 16-bit screen integer: toward zero, NaN 0, past int32 saturated,
// then the low 16 bits.
int16_t kqFillCoordinate(float f);
// One colour channel as a byte: clamped to 0 to 1, times 255, plus 0.5, toward zero (NaN 0).
uint8_t kqFillChannel(float f);

Core::kqResult kqFillSpriteBucketGeometry(kqSpriteBucketRecord& bucket);
// Fills the geometry of half `half` (0 or 1) from that half's lists.
Core::kqResult kqFillGlyphGeometry(const kqGlyphListsRecord& owner, int32_t half);

} // namespace Vyx::Gfx
