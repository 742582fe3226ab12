/*
 * Collects textured quads into buckets, one per image, over a frame and hands them to a scene
 * group at the flush; it also loads the sheets whose cells supply those images. A draw goes
 * through reserveQuad, which tries the bucket used last and otherwise reaches bucketFor by way of
 * reserveQuadSlow. The renderer owns buckets and vertex records through _allBuckets and
 * _allArrays, while the other lists hold plain pointers that move between free, in use and
 * previous. flush has to end each frame, since it publishes the counts and rotates those lists.
 * Sheets live apart from this cycle: clear unloads them, clearBuckets empties only the buckets.
 */
#include "game/ui2d/SpriteRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteScene.h"

namespace Vyx::Game
{

namespace
{

bool gScreenFlipped[2] = {false, false};

// Tie-breaker for sortsBefore. A depth of 0 counts as 1, so a flat 256 x 128 image gives 32768
// rather than 0; the product is taken in 64 bits, and no image gives 0.
uint64_t imageVolume(const Gfx::kqImage2* image)
{
    return image ? uint64_t(image->_width) * image->_height * std::max<uint16_t>(image->_depth, 1) : 0;
}

// The sheet picture as the device takes it: r8g8b8a8_zorva, the rows reversed so the
// picture's top row is first in memory. A picture saved with a palette, without alpha or in
// grey decodes to a form of its own and is converted first (the copy reads four bytes a
// pixel). Null when it does not convert to 32-bit colour or the copy cannot be made.
Gfx::kqImage2* makeUploadImage(Gfx::kqImage2& picture)
{
    Gfx::kqMetaImage* form = Gfx::kqMetaImage::findByName("r8g8b8a8_zorva");
    if (!form || picture._width == 0 || picture._height == 0)
        return nullptr;
    // The canonical 32-bit form: the reader's own forms convert to it (not all to this
    // platform's), and its bytes are this platform's.
    Gfx::kqMetaImage* rgba = Gfx::kqMetaImage::findByName("r8g8b8a8");
    // The conversion works on the picture itself, so the lock below reads the converted bytes. A
    // picture already in either of the two forms skips it.
    if (picture._format != form && picture._format != rgba &&
        (!rgba || picture.convert(rgba, MemorySystem::getInstance().getPool(MP_GRAPHICS_2D)) != Core::kSuccess))
        return nullptr;
    auto* copy = static_cast<Gfx::kqImage2*>(
        Gfx::kqImage2::instantiateFromPool(MemorySystem::getInstance().getPool(MP_GRAPHICS_2D)));
    // Zero bytes stands for both a missing copy and a refused configure, so the test below never
    // reaches through a null copy.
    const uint32_t bytes = copy ? copy->configure(picture._width, picture._height, 1, 1, 1, form) : 0;
    Gfx::kqImageLevel from{}, to{};
    bool done = false;
    // The picture is locked last, so a failed allocation leaves nothing to unlock.
    if (bytes && copy->allocatePixelData(bytes) == Core::kSuccess && picture.lock(&from, nullptr, true) == Core::kSuccess)
    {
        if (copy->lock(&to, nullptr, true) == Core::kSuccess)
        {
            const uint64_t row = uint64_t(picture._width) * 4, rows = picture._height;
            // Both levels must hold every row before any byte moves, or the loop would run past
            // one of them.
            if (from.getLevelSize() >= row * rows && to.getLevelSize() >= row * rows)
            {
                const uint8_t* in = from.getLevelData();
                uint8_t* out = to.getLevelData();
                // For a 64 x 32 picture a row is 256 bytes: the first output row comes from offset
                // 31 * 256 = 7936, the last from offset 0.
                for (uint64_t y = 0; y < rows; ++y)
                    std::memcpy(out + y * row, in + (rows - 1 - y) * row, size_t(row));
                done = true;
            }
            copy->unlock();
        }
        picture.unlock();
    }
    // A copy that was made but not filled is released here; a finished one passes to the caller
    // with its reference.
    if (!done && copy)
        copy->release();
    return done ? copy : nullptr;
}

// Cells that carry no image of their own show the sheet's picture: the sheet file's name with
// ".png" in place of its extension, beside it.
void attachSheetImage(ZorvaSpriteList& list, const std::string& sheetPath)
{
    // A first pass looks for a cell without an image, so a sheet whose cells all have one never
    // touches the picture file.
    bool needed = false;
    for (ZorvaSprite* s : list)
        for (int32_t i = 0; s && s->_cellList && i < s->_cellList->size(); ++i)
            if (ZorvaSpriteCell* c = (*s->_cellList)[i]; c && !c->getImage())
                needed = true;
    if (!needed)
        return;
    // Only the part after the last dot is replaced: "Sprites/hud.abc" becomes "Sprites/hud.png",
    // and a path without a dot just gains the ending.
    const size_t dot = sheetPath.find_last_of('.');
    const std::string png = (dot == std::string::npos ? sheetPath : sheetPath.substr(0, dot)) + ".png";
    const std::string enginePath = FileSystem::dataPath(png);
    if (enginePath.empty())
        return;
    auto* image = static_cast<Gfx::kqImage2*>(
        Gfx::kqImage2::instantiateFromPool(MemorySystem::getInstance().getPool(MP_GRAPHICS_2D)));
    if (!image)
        return;
    Gfx::kqPngLoader::getClassMetaSafe(); // the reader is found by its registered class
    const Gfx::kqImageReadStatus status = Gfx::kqLoadImageFileStatus(enginePath.c_str(), image, true);
    if (!status.ok())
    {
        VQ_ERROR("Sprites", "%s: the sheet picture does not load (%s at byte %lld); its sprites draw nothing",
                 png.c_str(), status.problem, (long long)status.offset);
        image->release();
        return;
    }
    // The device takes the picture top row first, this platform's form of 32-bit colour: the
    // cells' texture coordinates count down from the sheet's top (as the turned cells' inset
    // does), while the reader leaves the rows bottom first in memory.
    Gfx::kqImage2* upload = makeUploadImage(*image);
    // The decoded picture is finished with whether or not the upload copy was made.
    image->release();
    if (!upload)
    {
        VQ_ERROR("Sprites", "%s: the sheet picture does not convert to 32-bit colour; its sprites draw nothing",
                 png.c_str());
        return;
    }
    image = upload;
    for (ZorvaSprite* s : list)
        for (int32_t i = 0; s && s->_cellList && i < s->_cellList->size(); ++i)
            if (ZorvaSpriteCell* c = (*s->_cellList)[i]; c && !c->getImage())
            {
                // Each cell takes a reference of its own. The one this function holds is dropped
                // after the loop, so the image then lives as long as the cells that use it.
                image->addRef();
                c->_image = image;
            }
    image->release();
}

} // namespace

SpriteRenderer* gSpriteBucketList = nullptr;

SpriteRenderer* setSpriteBucketList(SpriteRenderer* renderer)
{
    SpriteRenderer* old = gSpriteBucketList;
    gSpriteBucketList = renderer;
    return old;
}

bool isScreenFlipped(int32_t screen) { return screen >= 0 && screen < 2 && gScreenFlipped[screen]; }

void setScreenFlipped(bool flipped) { gScreenFlipped[0] = gScreenFlipped[1] = flipped; }

// ---- records --------------------------------------------------------------------------

void SpriteVertexArray::clear()
{
    // Only the counts are reset; old vertex data stays in the arrays and is overwritten as quads
    // are reserved. The list pointers lead into this same object, so a record must not be copied
    // or moved while a bucket uses it.
    _quads = 0;
    _lists = {_positions, 0, _texcoords, 0, _colors, 0};
}

SpriteBucket::~SpriteBucket()
{
    // The scenes go first: each keeps a pointer back to this bucket, and its texture was bound to
    // the image released below.
    for (SpriteBucketScene*& scene : _scenes)
    {
        destroySpriteBucketScene(scene);
        scene = nullptr;
    }
    if (_image)
        _image->release();
}

bool SpriteBucket::sortsBefore(const SpriteBucket& other) const
{
    // A lower key sorts first. With equal keys, a 64 x 64 image (4096) comes before a 128 x 64 one
    // (8192).
    if (_sortKey != other._sortKey)
        return _sortKey < other._sortKey;
    return imageVolume(_image) < imageVolume(other._image);
}

// ---- the renderer ---------------------------------------------------------------------

SpriteRenderer::SpriteRenderer(bool withScene) : _withScene(withScene)
{
    if (_withScene)
        _group = makeSpriteSceneGroup();
}

bool SpriteRenderer::enableScene()
{
    if (_withScene)
        return true;
    // Tested before anything changes, so a refusal leaves the renderer headless and the call can
    // be repeated later.
    if (!getSpriteSceneDevice().device)
        return false;
    _withScene = true;
    _group = makeSpriteSceneGroup();
    for (auto& b : _allBuckets)
    {
        // Buckets made while headless have no sides yet. Those already holding an image need it
        // bound here, because bucketFor binds only when it sets a bucket up for an image.
        makeScenes(b.get());
        for (SpriteBucketScene* scene : b->_scenes)
            bindSpriteBucketScene(scene, b->_image);
    }
    return true;
}

void SpriteRenderer::dropScene()
{
    if (!_withScene)
        return;
    // A device still up is held across the whole scene side: the render thread may be drawing
    // the group (the bucket sides take the bracket only when there are some).
    const SpriteSceneDevice& d = getSpriteSceneDevice();
    const bool live = d.device && (!d.alive || d.alive());
    const bool take = live && d.acquire && !Attrs::kqGeometryAttr::callingThreadHoldsDevice(d.device);
    const bool held = take && d.acquire();
    // The group is emptied before the sides are destroyed, so none of them is still hung under it.
    clearSpriteSceneGroup(_group);
    for (auto& b : _allBuckets)
        for (SpriteBucketScene*& scene : b->_scenes)
        {
            destroySpriteBucketScene(scene);
            scene = nullptr;
        }
    releaseSpriteSceneGroup(_group);
    _group = nullptr;
    _withScene = false;
    if (held && d.release)
        d.release();
}

SpriteRenderer::~SpriteRenderer()
{
    // Sheets are unloaded first, then the pointer lists are emptied before the buckets they point
    // to. The group goes after the buckets' scenes, and the vertex records last of all, with the
    // members.
    clear();
    if (getSpriteBucketList() == this)
        setSpriteBucketList(nullptr);
    _inUse.clear();
    _previous.clear();
    _freeBuckets.clear();
    _allBuckets.clear();
    releaseSpriteSceneGroup(_group);
    _group = nullptr;
}

SpriteVertexArray* SpriteRenderer::takeFreeArray()
{
    if (_freeArrays.empty())
    {
        // Every record is attached to a bucket drawing this frame or the last one: a new
        // record, never this frame's (that would lose the quads already drawn into it).
        _allArrays.push_back(std::make_unique<SpriteVertexArray>());
        _freeArrays.push_back(_allArrays.back().get());
    }
    // The record returned last is taken first, and its counts are zeroed here rather than when it
    // is given back.
    SpriteVertexArray* a = _freeArrays.back();
    _freeArrays.pop_back();
    a->clear();
    return a;
}

// Gives the bucket's records back and blanks both its own view and the fill's. Flush does not call
// this: a bucket keeps its records in the free list until bucketFor reuses it or clearBuckets
// runs.
void SpriteRenderer::releaseBucketArrays(SpriteBucket* bucket)
{
    for (uint32_t L = 0; L < Gfx::kqSpriteLayerCount; ++L)
    {
        if (bucket->_vertexArrays[L])
            _freeArrays.push_back(bucket->_vertexArrays[L]);
        bucket->_vertexArrays[L] = nullptr;
        bucket->_fill._vertexArrays[L] = nullptr;
        bucket->_primitiveCounts[L] = 0;
        bucket->_fill._primitiveCounts[L] = 0;
    }
}

SpriteBucket* SpriteRenderer::takeFreeBucket()
{
    if (_freeBuckets.empty())
    {
        // The first call makes a stock of 12; after that the pool grows by one whenever it runs
        // dry, and buckets are kept until the renderer is destroyed.
        const int32_t n = _allBuckets.empty() ? kFreeBuckets : 1;
        for (int32_t i = 0; i < n; ++i)
        {
            _allBuckets.push_back(std::make_unique<SpriteBucket>());
            SpriteBucket* b = _allBuckets.back().get();
            if (_withScene)
                makeScenes(b);
            _freeBuckets.push_back(b);
        }
    }
    SpriteBucket* b = _freeBuckets.back();
    _freeBuckets.pop_back();
    return b;
}

void SpriteRenderer::makeScenes(SpriteBucket* bucket)
{
    for (int32_t side = 0; side < 2; ++side)
        bucket->_scenes[side] = makeSpriteBucketScene(*bucket, side);
}

// Finds the image's bucket among those in use or sets up a free one, then makes sure it has a
// record for the layer. A null result comes only from a null image or a layer out of range; a full
// layer is detected later, in takeSlot.
SpriteBucket* SpriteRenderer::bucketFor(Gfx::kqImage2* image, int32_t sortKey, int32_t layer)
{
    if (!image || layer < 0 || layer >= int32_t(Gfx::kqSpriteLayerCount))
        return nullptr;
    // The stock of records is made on the first accepted draw, so a renderer that never draws does
    // not allocate it.
    if (!_started)
    {
        _started = true;
        for (int32_t i = 0; i < kFreeVertexArrays; ++i)
        {
            _allArrays.push_back(std::make_unique<SpriteVertexArray>());
            _freeArrays.push_back(_allArrays.back().get());
        }
    }
    SpriteBucket* bucket = _last && _last->_image == image ? _last : nullptr;
    // The match is by image alone. The sort key counts only when the bucket is set up, so later
    // draws with the same image join it where it stands, whatever their own key.
    for (size_t i = 0; !bucket && i < _inUse.size(); ++i)
        if (_inUse[i]->_image == image)
            bucket = _inUse[i];
    if (!bucket)
    {
        bucket = takeFreeBucket();
        // The new reference is taken before the old one is dropped, because a reused bucket may
        // still hold this very image.
        image->addRef();
        if (bucket->_image)
            bucket->_image->release();
        bucket->_image = image;
        for (SpriteBucketScene* scene : bucket->_scenes)
            bindSpriteBucketScene(scene, image);
        bucket->_sortKey = sortKey;
        // This also zeroes the triangle counts left from the bucket's earlier frame; otherwise the
        // new frame would start with its layers partly or wholly full.
        releaseBucketArrays(bucket);
        // Keeps _inUse sorted by inserting before the first bucket that does not sort earlier.
        // With keys 2, 5, 9 in use, a new 7 lands before the 9; a full tie goes ahead of its
        // equal.
        auto at = std::find_if(_inUse.begin(), _inUse.end(),
                               [&](const SpriteBucket* b) { return !b->sortsBefore(*bucket); });
        _inUse.insert(at, bucket);
    }
    _last = bucket;
    // Records are attached per layer on first use, so a bucket drawn on one layer costs one
    // record, not seven.
    if (!bucket->_vertexArrays[layer])
    {
        SpriteVertexArray* a = takeFreeArray();
        bucket->_vertexArrays[layer] = a;
        bucket->_fill._vertexArrays[layer] = &a->_lists;
    }
    return bucket;
}

// bucketFor leaves the bucket in _last, so the next quad with the same image and layer is reserved
// without coming here.
bool SpriteRenderer::reserveQuadSlow(const ZorvaSpriteCell& cell, Gfx::kqImage2* image, int32_t layer, QuadSlot& slot)
{
    SpriteBucket* bucket = bucketFor(image, cell._sortKey, layer);
    return bucket && takeSlot(bucket, layer, slot);
}

bool SpriteRenderer::appendQuad(const ZorvaSpriteCell& cell, int32_t layer, const float positions[18],
                                const float texcoords[12], const Math::kqVec4f& colour)
{
    QuadSlot slot;
    if (!reserveQuad(cell, cell.getImage(), layer, slot))
        return false;
    // Six vertices of three floats and six of two. The texture floats are copied bit for bit into
    // 32-bit words, without conversion.
    std::memcpy(slot.positions, positions, 18 * sizeof(float));
    std::memcpy(slot.texcoords, texcoords, 12 * sizeof(float));
    *slot.colour = colour;
    return true;
}

void SpriteRenderer::flush()
{
    // Last frame's sides are unhung before their buckets go back to the free list, where the next
    // draws may take them.
    clearSpriteSceneGroup(_group);
    for (SpriteBucket* b : _previous)
        _freeBuckets.push_back(b);
    _previous.clear();
    for (SpriteBucket* b : _inUse)
    {
        // What the render thread's fill reads: the frame's counts, fixed from here on.
        for (uint32_t L = 0; L < Gfx::kqSpriteLayerCount; ++L)
        {
            b->_fill._primitiveCounts[L] = b->_primitiveCounts[L];
            if (SpriteVertexArray* a = b->_vertexArrays[L])
            {
                // Counts are in array elements, not vertices: 3 quads give 54 position floats, 36
                // texture words and 3 colours, beside 6 triangles in the primitive count.
                a->_lists._positionCount = uint32_t(18 * a->_quads);
                a->_lists._texcoordCount = uint32_t(12 * a->_quads);
                a->_lists._colorCount = uint32_t(a->_quads);
            }
        }
        // Flipping the side makes a bucket write its other geometry each time it is used. Without
        // a scene both sides are null and hanging one does nothing.
        b->_sceneIndex ^= 1;
        b->_fill._sceneIndex = b->_sceneIndex;
        hangSpriteBucketScene(_group, b->_scenes[b->_sceneIndex]);
        _previous.push_back(b);
    }
    _inUse.clear();
    // Without this the next draw's shortcut would write into a bucket that now belongs to the
    // previous frame.
    _last = nullptr;
    if (_sink && _group)
        _sink(reinterpret_cast<Sg::kqNode*>(spriteSceneGroupNode(_group)));
}

ZorvaSpriteList* SpriteRenderer::loadSheet(SpriteAnimationFile* file)
{
    if (!file)
        return nullptr;
    if (file->_spriteList)
        return file->_spriteList;
    const char* name = file->_filename.c_str();
    const std::string path = std::string("Sprites/") + (name ? name : "");
    if (!name || !*name || !FileSystem::isSafePath(name) || !FileSystem::isSafePath(path))
    {
        VQ_ERROR("Sprites", "%s: the sheet file name \"%s\" is not a relative path inside the data folder; "
                 "its sprites are not loaded", path.c_str(), name ? name : "");
        return nullptr;
    }
    registerSpriteDataClasses();
    GamePool* pool = MemorySystem::getInstance().getPool(MP_GRAPHICS_2D);
    Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(path, pool, FileSystem::kPlain);
    if (!directory)
        return nullptr;
    auto* list = static_cast<ZorvaSpriteList*>(ZorvaSpriteList::instantiateFromPool(pool));
    // Null entries and objects of other types in the directory are passed over.
    if (list)
        for (Core::kqObject* o : *directory)
            if (o && o->isOfType(ZorvaSprite::getClassMetaSafe()))
                list->append(static_cast<ZorvaSprite*>(o));
    directory->release();
    if (!list)
    {
        // The file was already loaded, so it is unloaded again when no list can be made.
        FileSystem::getInstance().unloadFile(path);
        return nullptr;
    }
    // A missing or unreadable picture does not fail the load; the list is still returned.
    attachSheetImage(*list, path);
    file->_spriteList = list;
    // The reference keeps the file object alive while it is in _loaded; unloadSheet gives it back.
    file->addRef();
    _loaded.push_back(file);
    return list;
}

void SpriteRenderer::unloadSheet(SpriteAnimationFile* file)
{
    if (!file || !file->_spriteList)
        return;
    auto it = std::find(_loaded.begin(), _loaded.end(), file);
    const bool listed = it != _loaded.end();
    if (listed)
        _loaded.erase(it);
    ZorvaSpriteList* list = file->_spriteList;
    file->_spriteList = nullptr;
    list->release();
    FileSystem::getInstance().unloadFile(std::string("Sprites/") + file->_filename.c_str());
    // Released last, since the file name is still read just above, and only if this renderer had
    // listed the file and so held a reference.
    if (listed)
        file->release();
}

void SpriteRenderer::clear()
{
    clearSpriteSceneGroup(_group);
    // unloadSheet erases the entry from _loaded itself, which is what moves this loop on.
    while (!_loaded.empty())
        unloadSheet(_loaded.back());
}

bool SpriteRenderer::clearBuckets()
{
    const SpriteSceneDevice& d = getSpriteSceneDevice();
    const bool live = _withScene && d.device && (!d.alive || d.alive());
    // The bracket is not taken when headless, without a live device, or when this thread already
    // holds it; clearing then goes straight on.
    const bool take = live && d.acquire && !Attrs::kqGeometryAttr::callingThreadHoldsDevice(d.device);
    const bool held = take && d.acquire();
    if (take && !held)
    {
        // The render thread may still read the last frame's buckets: they stay as they are.
        VQ_ERROR("Sprites", "the sprite buckets are not cleared: the render device could not be held");
        return false;
    }
    clearSpriteSceneGroup(_group);
    _inUse.clear();
    _previous.clear();
    _last = nullptr;
    _freeBuckets.clear();
    // The free list is rebuilt from the owning list, so each bucket appears in it exactly once,
    // whichever list it was in before.
    for (auto& owned : _allBuckets)
    {
        SpriteBucket* b = owned.get();
        releaseBucketArrays(b);
        // The texture lets go of the image before the bucket drops its own reference.
        for (SpriteBucketScene* scene : b->_scenes)
            bindSpriteBucketScene(scene, nullptr);
        if (b->_image)
            b->_image->release();
        b->_image = nullptr;
        b->_sortKey = 0;
        _freeBuckets.push_back(b);
    }
    if (held && d.release)
        d.release();
    return true;
}

} // namespace Vyx::Game
