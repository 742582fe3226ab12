#pragma once
// The sprite renderer: sprite draws append two textured triangles to a bucket, one bucket per
// sheet image, split into seven draw layers; once a frame the buckets in use are handed to
// render layer 12 and the render thread fills each bucket's geometry from its layer lists.
//
// Buckets are double-buffered by frames: a bucket drawn in frame n sits in the previous
// list during frame n + 1 (the render thread may still read it) and goes back to the free
// list at the flush of frame n + 1, to be taken again only by frame n + 2's draws, after
// the hand-off has waited for frame n. Game thread only; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/device/draw/kqFill2D.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Gfx
{
class kqImage2;
class kqVisualContext;
} // namespace Vyx::Gfx

namespace Vyx::Sg
{
class kqAttrSet;
class kqNode;
} // namespace Vyx::Sg

namespace Vyx::Game
{

class SpriteAnimationFile;
class ZorvaSpriteCell;
class ZorvaSpriteList;

// One layer's quads of one bucket: 32 quads of six vertices (3 position floats, 2 texture
// words each) and one colour each.
struct SpriteVertexArray
{
    static constexpr int32_t kQuads = 32;
    static constexpr int32_t kVertices = kQuads * 6;

    float _positions[kVertices * 3];
    uint32_t _texcoords[kVertices * 2];
    Math::kqVec4f _colors[kQuads];
    int32_t _quads = 0;
    Gfx::kqSpriteLayerLists _lists; // what the fill reads: the three arrays and their counts

    void clear();
};

struct SpriteBucketScene; // the GL side of one frame of a bucket (its attribute set)

struct SpriteBucket
{
    // At most 31 quads a layer a frame: a draw is dropped at 62 triangles.
    static constexpr int32_t kMaxLayerTriangles = 62;

    Gfx::kqImage2* _image = nullptr; // counted
    int32_t _sceneIndex = 0;
    int32_t _sortKey = 0;
    int32_t _primitiveCounts[Gfx::kqSpriteLayerCount] = {};
    SpriteVertexArray* _vertexArrays[Gfx::kqSpriteLayerCount] = {};
    Gfx::kqSpriteBucketRecord _fill; // the render thread's view of the lists
    SpriteBucketScene* _scenes[2] = {};

    ~SpriteBucket();
    // Whether this bucket sorts before the other: sort key, then the smaller image
    // (width × height × depth).
    bool sortsBefore(const SpriteBucket& other) const;
};

class SpriteRenderer
{
public:
    // The per-frame hand-over of the scene group (render layer 12).
    using LayerSink = std::function<void(Sg::kqNode*)>;

    static constexpr int32_t kFreeBuckets = 12;
    static constexpr int32_t kFreeVertexArrays = 32;
    static constexpr int32_t kOverlayLayer = 12;

    // withScene: build each bucket's attribute sets (callback, texture, geometry); without
    // it (headless) flush rotates the lists only.
    explicit SpriteRenderer(bool withScene = false);
    ~SpriteRenderer();
    SpriteRenderer(const SpriteRenderer&) = delete;
    SpriteRenderer& operator=(const SpriteRenderer&) = delete;

    // One quad of a cell on a layer: 18 position floats (six vertices of x, y, z), 12
    // texture floats and a colour. False when dropped (layer outside 0-6, no image, the layer
    // full, no record).
    bool appendQuad(const ZorvaSpriteCell& cell, int32_t layer, const float positions[18],
                    const float texcoords[12], const Math::kqVec4f& colour);
    // Room for one quad of a cell on a layer, counted as drawn: where its 18 position floats,
    // 12 texture words and colour go; null when dropped (as appendQuad).
    struct QuadSlot
    {
        float* positions;
        uint32_t* texcoords;
        Math::kqVec4f* colour;
    };
    bool reserveQuad(const ZorvaSpriteCell& cell, Gfx::kqImage2* image, int32_t layer, QuadSlot& slot)
    {
        const LastReserve r = reserveQuadInLast(image, layer, slot);
        return r == kNotLast ? reserveQuadSlow(cell, image, layer, slot) : r == kReserved;
    }
    // The same in the bucket drawn into last when it is the image's and has a record for the
    // layer (no search): reserved or dropped; kNotLast when that bucket is not the one.
    enum LastReserve
    {
        kReserved,
        kDropped,
        kNotLast,
    };
    LastReserve reserveQuadInLast(Gfx::kqImage2* image, int32_t layer, QuadSlot& slot)
    {
        SpriteBucket* b = _last;
        if (b && b->_image == image && uint32_t(layer) < Gfx::kqSpriteLayerCount && b->_vertexArrays[layer])
            return takeSlot(b, layer, slot) ? kReserved : kDropped;
        return kNotLast;
    }
    // The bucket in use for an image and a layer with room for one more record (made when
    // needed); null without an image.
    SpriteBucket* bucketFor(Gfx::kqImage2* image, int32_t sortKey, int32_t layer);

    // The frame's flush: buckets of the previous frame go free, the buckets in use flip their
    // side and hang it under the scene group, which goes to the sink (layer 12).
    void flush();
    void setLayerSink(LayerSink sink) { _sink = std::move(sink); }

    // Sheets (the animation table's files): loads "Sprites/" + file name once.
    ZorvaSpriteList* loadSheet(SpriteAnimationFile* file);
    void unloadSheet(SpriteAnimationFile* file);
    // Empties the scene group and unloads every sheet, last loaded first.
    void clear();
    // The bucket list emptied, the sheets kept (the frame draw's clear around mode loads):
    // the scene group emptied, every bucket (this frame's and the last one's) back in the
    // free list without its sheet image or texture, every record back free. The render thread
    // is done with the last frame's buckets first: with a scene the device's bracket is taken
    // around it (its queue flush waits for the frame). False, changing nothing, when the
    // bracket is refused.
    bool clearBuckets();

    const std::vector<SpriteBucket*>& bucketsInUse() const { return _inUse; }
    const std::vector<SpriteBucket*>& previousBuckets() const { return _previous; }
    size_t freeBucketCount() const { return _freeBuckets.size(); }
    size_t freeVertexArrayCount() const { return _freeArrays.size(); }
    size_t vertexArrayCount() const { return _allArrays.size(); }
    const std::vector<SpriteAnimationFile*>& loadedSheets() const { return _loaded; }
    struct SpriteSceneGroup* getSceneGroup() const { return _group; }
    bool hasScene() const { return _withScene; }
    // Builds the scene side now (the device came up after the renderer was made): the group
    // and every bucket's two sides. False when no device is set for the scene.
    bool enableScene();
    // The scene side let go (the group and every bucket's two sides), the buckets and sheets
    // kept, as headless: its render system goes, and enableScene builds it again on the next.
    void dropScene();

private:
    bool reserveQuadSlow(const ZorvaSpriteCell& cell, Gfx::kqImage2* image, int32_t layer, QuadSlot& slot);
    static bool takeSlot(SpriteBucket* bucket, int32_t layer, QuadSlot& slot)
    {
        SpriteVertexArray* a = bucket->_vertexArrays[layer];
        if (bucket->_primitiveCounts[layer] >= SpriteBucket::kMaxLayerTriangles || a->_quads >= SpriteVertexArray::kQuads)
            return false;
        const int32_t q = a->_quads++;
        slot.positions = &a->_positions[18 * q];
        slot.texcoords = &a->_texcoords[12 * q];
        slot.colour = &a->_colors[q];
        bucket->_primitiveCounts[layer] += 2; // the fill's view takes the counts at the flush
        return true;
    }
    SpriteBucket* takeFreeBucket();
    SpriteVertexArray* takeFreeArray();
    void releaseBucketArrays(SpriteBucket* bucket);
    void makeScenes(SpriteBucket* bucket);

    bool _withScene;
    bool _started = false;
    std::vector<SpriteBucket*> _inUse;    // sorted
    SpriteBucket* _last = nullptr;        // the last one drawn into (in use)
    std::vector<SpriteBucket*> _previous; // drawn by the render thread
    std::vector<SpriteBucket*> _freeBuckets;
    std::vector<std::unique_ptr<SpriteBucket>> _allBuckets;
    std::vector<SpriteVertexArray*> _freeArrays;
    std::vector<std::unique_ptr<SpriteVertexArray>> _allArrays;
    std::vector<SpriteAnimationFile*> _loaded;
    struct SpriteSceneGroup* _group = nullptr;
    LayerSink _sink;
};

// The global sprite renderer (made by the render system, or by a test); null when none. Read
// inline: every sprite draw asks for it.
extern SpriteRenderer* gSpriteBucketList;
inline SpriteRenderer* getSpriteBucketList()
{
    return gSpriteBucketList;
}
// Installs one (not owned; null removes it) and answers the previous.
SpriteRenderer* setSpriteBucketList(SpriteRenderer* renderer);

// The render system's two screen flip flags (set together), screen 0 or 1.
bool isScreenFlipped(int32_t screen);
void setScreenFlipped(bool flipped);

} // namespace Vyx::Game
