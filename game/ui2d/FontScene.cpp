/*
 * Draws texture fonts through the render system. createScene makes one atlas texture per font and
 * two nodes, each with its own geometry, lock and callback record. submit adds one half's node to
 * the overlay layer, and its callback, fillHalf, later writes that half's vertices and sets the
 * count to draw. releaseScene takes the scene apart in one of two ways, depending on whether the
 * device it was made on is still up. Both threads reach the scene, so it has to stay in place
 * until then.
 */
#include "game/ui2d/FontScene.h"

#include <cstring>
#include <memory>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/core/GameLog.h"
#include "game/presentation/Drop.h"
#include "game/presentation/RenderSystem.h"

namespace Vyx::Game {

using namespace Vyx::Attrs;

namespace {

// The glyph vertex: 16-bit screen position and one float texture coordinate (12 bytes).
const Gfx::kqVertexElement kGlyphElements[] = {
    {Gfx::KQ_VERTEX_TYPE_SHORT2, 0, 0, 2, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 2, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The fill's lock over a geometry attribute's vertices.
struct GeometryLock : Gfx::kqFillGeometryAttr
{
    kqGeometryAttr* geometry = nullptr;
    Gfx::kqVertexLock lock;
    bool lockVertices(void*& data, uint32_t& vertexCount) override
    {
        // A fresh record, so nothing of the last fill's lock carries over; unlockVertices hands
        // this same one back.
        lock = Gfx::kqVertexLock{};
        if (!geometry || geometry->lockVertices(lock, Gfx::kqVertexLock::kWrite) != Core::kSuccess || !lock._data)
            return false;
        data = lock._data, vertexCount = lock._vertexCount;
        return true;
    }
    void unlockVertices() override { geometry->unlockVertices(lock); }
};

// Declared early because HalfCall and Scene refer to each other.
struct Scene;

// What one half's callback is handed: the font's record and the half it names.
struct HalfCall
{
    Scene* scene = nullptr;
    int half = 0;
};

// Must stay at one address: the callbacks hold pointers into calls, and the font's glyph record
// holds pointers into locks.
struct Scene
{
    // The render system and start-up the scene was made on; the token is held by a hook on
    // that render system, so it expires when the render system goes.
    GameRenderSystem* owner = nullptr;
    uint64_t generation = 0;
    std::weak_ptr<void> ownerAlive;
    int32_t ownerHook = -1;
    TextureFont* font = nullptr;
    kqTextureBindAttr2* bind = nullptr;
    Sg::kqAttrSet* node[2] = {};
    kqGeometryAttr* geometry[2] = {};
    GeometryLock locks[2];
    HalfCall calls[2];
};

// On the render thread: the half's vertices into its geometry, then the count it draws.
void fillHalf(Gfx::kqVisualContext*, void* userData)
{
    auto* call = static_cast<HalfCall*>(userData);
    Scene& s = *call->scene;
    // The count is taken over only after a successful fill; otherwise the geometry keeps the one
    // it had.
    if (Gfx::kqFillGlyphGeometry(s.font->glyphRecord(), call->half) == Core::kSuccess)
        s.geometry[call->half]->_primitiveCount = s.locks[call->half]._primitiveCount;
}

// Returns a bind that the caller must drop, or null with everything made so far given back.
kqTextureBindAttr2* makeAtlasTexture(Gfx::kqVisualContext* device, const FontAtlas& atlas)
{
    Gfx::kqMetaImage* meta = Gfx::kqMetaImage::findByName(atlas.paletted ? "p4_r8g8b8a8_zorva" : "r8g8b8a8_zorva");
    if (!meta)
        meta = Gfx::kqMetaImage::findByName(atlas.paletted ? "p4_r8g8b8a8" : "r8g8b8a8");
    // Each step yields null or 0 when the one before it failed, so the single test below covers a
    // missing format, image or size.
    Gfx::kqImage2* image = meta ? Gfx::kqImage2::instantiateFromPool(nullptr) : nullptr;
    const uint32_t bytes = image ? image->configure(uint16_t(atlas.side), uint16_t(atlas.side), 1, 1, 1, meta) : 0;
    if (!image || bytes == 0 || image->allocatePixelData(bytes) != Core::kSuccess)
    {
        VQ_ERROR("Font", "the %dx%d glyph atlas could not be made", atlas.side, atlas.side);
        drop(image);
        return nullptr;
    }
    Gfx::kqImageLevel levels[2];
    if (image->lock(&levels[0], &levels[1], true) != Core::kSuccess)
    {
        VQ_ERROR("Font", "the glyph atlas could not be locked");
        drop(image);
        return nullptr;
    }
    uint8_t* block = levels[0]._data;
    const uint64_t offset = levels[0].getLevelOffset();
    // The palette sits at the start of the block, ahead of the pixels, and the copy stops where
    // the pixels begin: all 16 entries need an offset of at least 64. Copying whole words gives
    // the byte order R, G, B, A only on a little-endian host.
    if (atlas.paletted)
        for (int i = 0; i < 16 && uint64_t(i * 4 + 4) <= offset; ++i)
            std::memcpy(block + 4 * i, &atlas.palette[size_t(i)], 4);
    const uint64_t have = bytes - offset;
    // The smaller of the two sizes, so neither the image's block nor the atlas is overrun if their
    // sizes differ.
    std::memcpy(block + offset, atlas.pixels.data(), size_t(std::min<uint64_t>(have, atlas.pixels.size())));
    image->unlock();
    kqTextureAttr2* texture = kqTextureAttr2::instantiateFromPool(nullptr);
    kqTextureBindAttr2* bind = kqTextureBindAttr2::instantiateFromPool(nullptr);
    if (!texture || !bind)
    {
        drop(image), drop(texture), drop(bind);
        return nullptr;
    }
    texture->_magFilter = Gfx::KQ_GFX_TEXTURE_FILTER(0);
    texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER(0);
    texture->_wrapS = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    texture->setImage(image);
    image->release();
    if (device)
        texture->setup(device);
    // The texture is not dropped here: its reference passes to the bind.
    bind->_texture = texture;
    bind->_unitID = 0;
    return bind;
}

// Returns a geometry that the caller must drop, with room for one half's vertices and no index
// buffer; null on failure.
kqGeometryAttr* makeGlyphGeometry(Gfx::kqVisualContext* device)
{
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(kGlyphElements);
    Gfx::kqVertexBuffer* buffer =
        format ? Gfx::kqVertexBuffer::create(uint32_t(TextureFont::kHalfVertices), format, Gfx::kqDrawTriangles)
               : nullptr;
    drop(format);
    kqGeometryAttr* geometry = buffer ? kqGeometryAttr::instantiateFromPool(nullptr) : nullptr;
    if (!geometry)
    {
        drop(buffer);
        return nullptr;
    }
    geometry->setBuffers(buffer, nullptr);
    drop(buffer);
    if (device)
        geometry->setup(device);
    return geometry;
}

// The device the scene was made on is still up (a restart or a later render system's device
// may sit at its address, but not under its start-up).
bool ownerDeviceUp(const Scene& s)
{
    // The order matters: owner may be a dangling pointer once the token has expired, so it is not
    // followed before that test.
    return s.owner && !s.ownerAlive.expired() && s.owner->isGraphicsUp() &&
           s.owner->getGraphicsGeneration() == s.generation;
}

// Also takes a scene that createScene left half made, so any of its objects may be null. The font
// must still exist.
void releaseSceneObjects(Scene* s)
{
    if (s->owner && !s->ownerAlive.expired())
        s->owner->removeFrameHook(s->ownerHook);
    drop(s->bind);
    for (int h = 0; h < 2; ++h)
    {
        drop(s->node[h]);
        drop(s->geometry[h]);
        // The record points into this scene's locks, which the delete below frees.
        s->font->glyphRecord()._geometry[h] = nullptr;
    }
    delete s;
}

// The device held by this thread for the duration, unless it holds it already.
struct ContextHeld
{
    GameRenderSystem* rs;
    bool taken = false;
    explicit ContextHeld(GameRenderSystem* r) : rs(r)
    {
        Gfx::kqVisualContext* device = rs ? rs->getVisualContext() : nullptr;
        // Taken only when this thread does not hold it yet, and the destructor gives back only
        // what was taken here, so a caller's own hold survives.
        if (device && !kqGeometryAttr::callingThreadHoldsDevice(device))
            taken = rs->acquireContext();
    }
    ~ContextHeld()
    {
        if (taken)
            rs->releaseContext();
    }
};

} // namespace

void* GameFontRenderHooks::createScene(TextureFont& font, const FontAtlas& atlas)
{
    GameRenderSystem* rs = GameRenderSystem::current();
    if (!rs || !rs->isGraphicsUp())
        return nullptr;
    // Held until return, because both the texture and the geometry are set up on the device.
    ContextHeld held(rs);
    Gfx::kqVisualContext* device = rs->getVisualContext();
    auto* s = new Scene;
    auto token = std::make_shared<char>(0);
    s->owner = rs;
    s->generation = rs->getGraphicsGeneration();
    s->ownerAlive = token;
    // The hook does nothing when called; it exists to own the token. Once this function returns,
    // its copy is the last strong one, so ownerAlive expires as soon as the hook is destroyed.
    s->ownerHook = rs->addSpriteClearHook([token](GameRenderSystem&) {});
    s->font = &font;
    s->bind = makeAtlasTexture(device, atlas);
    bool made = s->bind != nullptr;
    // Stops at the first half that fails; the objects of the other stay null for the release.
    for (int h = 0; h < 2 && made; ++h)
    {
        s->geometry[h] = makeGlyphGeometry(device);
        auto* shape = Sg::kqGeometry::instantiateFromPool(nullptr);
        auto* callback = kqCallbackAttr::instantiateFromPool(nullptr);
        auto* blend = kqBlendStateAttr::instantiateFromPool(nullptr);
        s->node[h] = Sg::kqAttrSet::instantiateFromPool(nullptr);
        made = s->geometry[h] && shape && callback && blend && s->node[h];
        if (made)
        {
            s->locks[h].geometry = s->geometry[h];
            s->calls[h] = {s, h};
            // The font's fill reaches the geometry through this lock, so it must be set before
            // fillHalf can run for the half.
            font.glyphRecord()._geometry[h] = &s->locks[h];
            callback->_callbackFunction = reinterpret_cast<void*>(&fillHalf);
            callback->_userData = &s->calls[h];
            blend->_enabled = true;
            shape->_trigger = true;
            shape->appendAttr(s->geometry[h]);
            s->node[h]->_trigger = true;
            // Both halves share the one atlas bind; geometry and callback are separate, so one
            // half can be filled without touching the other's vertices.
            s->node[h]->appendAttr(s->bind);
            s->node[h]->appendAttr(blend);
            s->node[h]->appendAttr(callback);
            s->node[h]->appendChild(shape);
        }
        // These references served only to build the node; the scene keeps its own to the bind, the
        // nodes and the geometries.
        drop(shape), drop(callback), drop(blend);
    }
    if (!made)
    {
        VQ_ERROR("Font", "the scene objects of a font could not be made; it draws nothing");
        releaseSceneObjects(s);
        return nullptr;
    }
    return s;
}

void GameFontRenderHooks::releaseScene(TextureFont&, void* scene)
{
    auto* s = static_cast<Scene*>(scene);
    if (ownerDeviceUp(*s))
    {
        ContextHeld held(s->owner); // the queue is finished first, so the render thread holds none of it
        releaseSceneObjects(s);
        return;
    }
    // The device went and took the atlas texture and the geometry's arrays with it: they are
    // forgotten, never handed to whichever device is up now.
    if (s->bind && s->bind->_texture)
        s->bind->_texture->setTextureHandle(-1);
    for (kqGeometryAttr* g : s->geometry)
        if (g)
            g->_vertexArray = nullptr, g->_indexArray = nullptr;
    releaseSceneObjects(s);
}

uint64_t GameFontRenderHooks::deviceKey()
{
    GameRenderSystem* rs = GameRenderSystem::current();
    // 0 stands for no device being up.
    return rs && rs->isGraphicsUp() ? rs->getGraphicsGeneration() : 0;
}

void GameFontRenderHooks::submit(TextureFont&, void* scene, int half)
{
    auto* s = static_cast<Scene*>(scene);
    // The mask keeps the index at 0 or 1. Without a current render system the half is not drawn.
    if (GameRenderSystem* rs = GameRenderSystem::current())
        rs->addToLayer(s->node[half & 1], kLayerOverlay);
}

namespace {
GameFontRenderHooks gGameHooks;
FontRenderHooks* gPrevious = nullptr;
bool gInstalled = false;
} // namespace

bool installGameFontHooks()
{
    GameRenderSystem* rs = GameRenderSystem::current();
    if (!rs)
        return false;
    // Set on each call, even when already installed, since a later render system may need the
    // other atlas form.
    TextureFont::setPalettedAtlas(rs->hasFixedFunction());
    // Installing twice would store gGameHooks as its own predecessor, and removal would then put
    // it back.
    if (!gInstalled)
        gPrevious = setFontRenderHooks(&gGameHooks), gInstalled = true;
    return true;
}

void removeGameFontHooks()
{
    // Puts back the hooks found at installation; without one it does nothing.
    if (gInstalled)
        setFontRenderHooks(gPrevious), gInstalled = false;
}

} // namespace Vyx::Game
