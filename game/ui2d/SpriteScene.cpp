#include "game/ui2d/SpriteScene.h"

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/gfx/device/draw/kqFill2D.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game
{

namespace
{

SpriteSceneDevice gDevice;

// The fill's view of a geometry attribute: a write lock of its device array.
struct FillGeometry : Gfx::kqFillGeometryAttr
{
    Attrs::kqGeometryAttr* geometry = nullptr;
    Gfx::kqVertexLock lock;

    bool lockVertices(void*& data, uint32_t& vertexCount) override
    {
        if (!geometry || geometry->lockVertices(lock, Gfx::kqVertexLock::kWrite) != Core::kSuccess || !lock._data)
            return false;
        data = lock._data;
        vertexCount = lock._vertexCount;
        return true;
    }
    void unlockVertices() override
    {
        if (geometry)
            geometry->unlockVertices(lock);
    }
};

// Made on the game thread once per Core run: it lives in the Core's pools, so the Core's
// shut-down lets it go (a format kept past it would be freed memory in the next run).
Gfx::kqVertexFormat* gSpriteFormat = nullptr;

void releaseSpriteFormat()
{
    if (gSpriteFormat)
        gSpriteFormat->release();
    gSpriteFormat = nullptr;
}

Gfx::kqVertexFormat* spriteFormat()
{
    if (gSpriteFormat)
        return gSpriteFormat;
    // x, y (short), u, v (float), colour (4 normalised bytes): the fill's 16-byte vertex.
    const Gfx::kqVertexElement table[] = {{29, 0, 0, 2, 0, 0, 0, 0, 0, 0},
                                          {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},
                                          {4, 0, 0, 4, 4, 0, 0, 0, 0, 0},
                                          {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    gSpriteFormat = Gfx::kqVertexFormat::create(table);
    if (gSpriteFormat)
        Core::kqCoreAddShutdownCallback(&releaseSpriteFormat);
    return gSpriteFormat;
}

template <class T> T* make()
{
    return static_cast<T*>(T::instantiateFromPool(nullptr));
}

} // namespace

struct SpriteSceneGroup
{
    Sg::kqAttrSet* node = nullptr;
};

struct SpriteBucketScene
{
    SpriteBucket* bucket = nullptr;
    int32_t side = 0;
    Sg::kqAttrSet* node = nullptr;
    Sg::kqGeometry* shape = nullptr;
    Attrs::kqCallbackAttr* callback = nullptr;
    Attrs::kqTextureAttr2* texture = nullptr;
    Attrs::kqTextureBindAttr2* bind = nullptr;
    Attrs::kqGeometryAttr* geometry = nullptr;
    FillGeometry fill;
};

void setSpriteSceneDevice(SpriteSceneDevice device)
{
    gDevice = std::move(device);
}
const SpriteSceneDevice& getSpriteSceneDevice() { return gDevice; }

SpriteSceneGroup* makeSpriteSceneGroup()
{
    auto* group = new SpriteSceneGroup;
    group->node = make<Sg::kqAttrSet>();
    auto* blend = make<Attrs::kqBlendStateAttr>();
    blend->_enabled = true;
    auto* function = make<Attrs::kqBlendFunctionAttr>();
    function->_src = Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
    function->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA;
    function->_eq = Gfx::KQ_GFX_BLENDING_EQUATION_ADD;
    auto* depth = make<Attrs::kqDepthStateAttr>();
    depth->_enabled = false;
    // What the sprites need of the shared state, whatever drew before them in the layer: an
    // opaque white constant colour and texturing on unit 0.
    auto* colour = make<Attrs::kqColorAttr>();
    colour->_color = Math::kqVec4f{1, 1, 1, 1};
    auto* textured = make<Attrs::kqTextureStateAttr>();
    textured->_enabled = true;
    textured->_unitID = 0;
    for (Attrs::kqAttr* a : {static_cast<Attrs::kqAttr*>(blend), static_cast<Attrs::kqAttr*>(function),
                             static_cast<Attrs::kqAttr*>(depth), static_cast<Attrs::kqAttr*>(colour),
                             static_cast<Attrs::kqAttr*>(textured)})
    {
        group->node->appendAttr(a);
        a->release();
    }
    return group;
}

void releaseSpriteSceneGroup(SpriteSceneGroup* group)
{
    if (!group)
        return;
    if (group->node)
    {
        group->node->removeAllChildren();
        group->node->release();
    }
    delete group;
}

void clearSpriteSceneGroup(SpriteSceneGroup* group)
{
    if (group && group->node)
        group->node->removeAllChildren();
}

void hangSpriteBucketScene(SpriteSceneGroup* group, SpriteBucketScene* scene)
{
    if (group && group->node && scene && scene->node)
        group->node->appendChild(scene->node);
}

void* spriteSceneGroupNode(SpriteSceneGroup* group) { return group ? group->node : nullptr; }

namespace
{

// On the render thread: this side's geometry from the bucket's layer lists.
void fillBucket(Gfx::kqVisualContext*, void* user)
{
    auto* scene = static_cast<SpriteBucketScene*>(user);
    Gfx::kqSpriteBucketRecord record = scene->bucket->_fill;
    record._sceneIndex = scene->side; // the side this attribute set was hung for
    record._geometry[scene->side] = &scene->fill;
    scene->fill._primitiveCount = 0;
    if (Gfx::kqFillSpriteBucketGeometry(record) == Core::kSuccess)
        scene->geometry->_primitiveCount = scene->fill._primitiveCount;
}

} // namespace

SpriteBucketScene* makeSpriteBucketScene(SpriteBucket& bucket, int32_t side)
{
    const SpriteSceneDevice& d = gDevice;
    if (!d.device || (d.alive && !d.alive()))
        return nullptr;
    Gfx::kqVertexBuffer* buffer =
        Gfx::kqVertexBuffer::create(Gfx::kqSpriteGeometryVertices, spriteFormat(), Gfx::kqDrawTriangles);
    if (!buffer)
        return nullptr;
    auto* scene = new SpriteBucketScene;
    scene->bucket = &bucket;
    scene->side = side;
    scene->node = make<Sg::kqAttrSet>();
    scene->shape = make<Sg::kqGeometry>();
    scene->callback = make<Attrs::kqCallbackAttr>();
    scene->callback->_callbackFunction = reinterpret_cast<void*>(&fillBucket);
    scene->callback->_userData = scene;
    scene->texture = make<Attrs::kqTextureAttr2>();
    scene->texture->_magFilter = Gfx::KQ_GFX_TEXTURE_FILTER(0);
    scene->texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER(0);
    scene->texture->_wrapS = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    scene->texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    scene->bind = make<Attrs::kqTextureBindAttr2>();
    scene->bind->_texture = scene->texture;
    scene->texture->addRef();
    scene->bind->_unitID = 0;
    scene->geometry = make<Attrs::kqGeometryAttr>();
    scene->geometry->setBuffers(buffer, nullptr);
    buffer->release();
    // The device array is made with the context held here, never on the render thread's
    // first draw (it would be made while the game thread fills the other side).
    const bool take = d.acquire && !Attrs::kqGeometryAttr::callingThreadHoldsDevice(d.device);
    const bool taken = take && d.acquire();
    if (!take || taken)
        scene->geometry->setup(d.device);
    if (taken && d.release)
        d.release();
    scene->fill.geometry = scene->geometry;
    scene->shape->_trigger = true;
    scene->shape->appendAttr(scene->geometry);
    scene->node->_trigger = true;
    scene->node->appendAttr(scene->bind);
    scene->node->appendAttr(scene->callback);
    scene->node->appendChild(scene->shape);
    return scene;
}

void bindSpriteBucketScene(SpriteBucketScene* scene, Gfx::kqImage2* image)
{
    if (scene && scene->texture)
        scene->texture->setImage(image);
}

void destroySpriteBucketScene(SpriteBucketScene* scene)
{
    if (!scene)
        return;
    // The render thread holds none of it once the context is held here (the queue is finished).
    const SpriteSceneDevice& d = gDevice;
    const bool live = d.device && (!d.alive || d.alive());
    const bool take = live && d.acquire && !Attrs::kqGeometryAttr::callingThreadHoldsDevice(d.device);
    const bool held = take && d.acquire();
    // A device that is gone took the geometry's arrays with it: they are forgotten, never
    // handed to whichever device is current now.
    if (!live && scene->geometry)
        scene->geometry->_vertexArray = nullptr, scene->geometry->_indexArray = nullptr;
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(scene->node), static_cast<Core::kqObject*>(scene->shape),
                              static_cast<Core::kqObject*>(scene->callback), static_cast<Core::kqObject*>(scene->bind),
                              static_cast<Core::kqObject*>(scene->texture), static_cast<Core::kqObject*>(scene->geometry)})
        if (o)
            o->release();
    if (held && d.release)
        d.release();
    delete scene;
}

} // namespace Vyx::Game
