/*
 * Builds and releases the objects that turn a drawn scene into the window image: off-screen
 * targets, screen quads, shader constants, material nodes and a fade node. setup makes them and
 * undoes everything through shutdown if one step fails. fillChainLayers then attaches the shared
 * pieces to four caller-owned layers, so that the scene texture is shrunk, blurred twice and
 * composed, and fillWindowLayer picks what the window layer reads from whether that chain went
 * live. After that the constants, the fade colour and the shown or hidden scene quad are changed
 * in place, without rebuilding the layers.
 */
#include "game/presentation/PostProcessing.h"

#include <string>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/presentation/Drop.h"

namespace Vyx::Game
{

using namespace Vyx::Attrs;
using Gfx::kqMetaImage;

namespace
{

// Position (three floats) and one texture coordinate (two floats).
const Gfx::kqVertexElement kQuadElements[] = {
    {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 3, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 2, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}}; // the end

// The order is a contract: setup appends one constant per entry in this order, and getConstant
// uses the same index into the parameter set's list. An entry moved here without its enum value
// would give a constant the wrong name and possibly the wrong type.
const char* const kConstantNames[PostProcessing::kConstantCount] = {
    "vq_bloom_enabled",           "vq_avatar_newspaper_enabled",  "vq_venue_newspaper_enabled",
    "vq_newspaper_factor",        "vq_avatar_silhouette_enabled", "vq_avatar_silhouette_color",
    "vq_venue_silhouette_enabled", "vq_venue_silhouette_color",   "vq_bloom_threshold"};

// The caller owns the returned reference. A null result means the pool could not supply the
// object, which setup treats as failure of the whole set.
template <class T> T* namedConstant(int32_t constant, Core::kqMemoryPool* pool)
{
    T* c = T::instantiateFromPool(pool);
    if (c)
    {
        c->setName(kConstantNames[constant]);
        c->_enabled = true;
    }
    return c;
}

// Indexed by material number, like _materialNodes. setupChain asks the handle manager for these
// exact names, so they must match the object names in the material file.
const char* const kMaterialHandles[PostProcessing::kMaterialCount] = {"postprocess.downsample", "postprocess.blur",
                                                                       "postprocess.compose"};

// A second bind of the same device texture on another unit.
kqTextureBindAttr2* rebind(const kqTextureBindAttr2* bind, int32_t unit, Core::kqMemoryPool* pool)
{
    // A null source bind, or one without a texture, gives null, which setupChain reports as
    // failure when the blur is wanted.
    kqTextureBindAttr2* other = bind && bind->_texture ? kqTextureBindAttr2::instantiateFromPool(pool) : nullptr;
    if (other)
    {
        other->_texture = bind->_texture;
        // Both binds own a reference to the one texture, so this extra count balances the release
        // when the second bind goes.
        Core::kqAddRefObject(other->_texture);
        placeOnUnit(other, unit);
    }
    return other;
}

// Builds a set with a single vector constant, so that each blur pass can carry its own offsets
// while sharing the blur material. The set goes on a unit other than 3, where the material
// parameters sit, because a blur layer carries both.
kqShaderParametersAttr* blurOffsets(int32_t unit, const Math::kqVec4f& offset, Core::kqMemoryPool* pool)
{
    auto* set = kqShaderParametersAttr::instantiateFromPool(pool);
    auto* c = set ? kqShaderConstantVector::instantiateFromPool(pool) : nullptr;
    if (!c)
    {
        drop(set);
        return nullptr;
    }
    placeOnUnit(set, unit);
    c->setName("vq_blur_texel_offset");
    c->_enabled = true;
    c->_data = offset;
    set->_dataList->append(c);
    // The list holds its own reference after the append, so the local one is given back here.
    c->release();
    return set;
}

} // namespace

// Prefers a platform variant of the format: "r5g6b5" is first looked up as "r5g6b5_zorva", and the
// plain name is used if that is not registered. A null name gives null, so callers can pass an
// absent format and handle it with the unknown ones.
Gfx::kqMetaImage* findRenderFormat(const char* name)
{
    if (!name)
        return nullptr;
    const std::string platform = std::string(name) + "_zorva";
    if (kqMetaImage* variant = kqMetaImage::findByName(platform.c_str()))
        return variant;
    return kqMetaImage::findByName(name);
}

// Makes an empty image, wraps it in a texture and returns a bind that owns the texture, or null
// after logging. The caller owns the bind.
kqTextureBindAttr2* createRenderTexture(Gfx::kqVisualContext* device, int32_t width, int32_t height,
                                        const char* format, int32_t unit, Core::kqMemoryPool* pool)
{
    kqMetaImage* meta = findRenderFormat(format);
    // The upper limit comes from the 16-bit casts in the configure call below: 65536 would wrap to
    // 0 there.
    if (!meta || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
    {
        VQ_ERROR("RenderSystem", "render texture %dx%d in '%s': %s", width, height, format ? format : "(none)",
                 meta ? "the size is not drawable" : "no such pixel format");
        return nullptr;
    }
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(pool);
    kqTextureAttr2* texture = kqTextureAttr2::instantiateFromPool(pool);
    kqTextureBindAttr2* bind = kqTextureBindAttr2::instantiateFromPool(pool);
    // This configure reports failure with 0, unlike the surface configure further down, which is
    // compared with kSuccess.
    if (!image || !texture || !bind || image->configure(uint16_t(width), uint16_t(height), 1, 1, 1, meta) == 0)
    {
        VQ_ERROR("RenderSystem", "render texture %dx%d in '%s' could not be made", width, height, format);
        drop(image), drop(texture), drop(bind);
        return nullptr;
    }
    texture->_source = Gfx::KQ_GFX_TEXTURE_SOURCE(kqTextureSourceBuffer);
    texture->_magFilter = Gfx::KQ_GFX_TEXTURE_FILTER(1);
    texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER(1);
    texture->_wrapS = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP(0);
    texture->setImage(image);
    // The texture keeps the image from setImage on, so the local reference is no longer needed.
    image->release();
    // Without a device the texture object is still returned, but it is not set up here.
    // createRenderSurface needs a device handle from it and refuses the value -1.
    if (device)
        texture->setup(device);
    bind->_texture = texture; // the bind takes the texture's one reference
    placeOnUnit(bind, unit);
    return bind;
}

// Wraps an existing texture as a drawable target: the colour surface writes into the texture's
// device storage, while the optional depth surface has storage of its own. The texture must have
// been set up on the device beforehand. A null depthFormat means no depth, but a named format that
// cannot be found is an error.
kqSurfaceBindAttr* createRenderSurface(int32_t width, int32_t height, const char* colourFormat,
                                       const char* depthFormat, kqTextureBindAttr2* texture, Core::kqMemoryPool* pool)
{
    kqMetaImage* colour = findRenderFormat(colourFormat);
    kqMetaImage* depth = depthFormat ? findRenderFormat(depthFormat) : nullptr;
    const int32_t handle = texture && texture->_texture ? texture->_texture->peekTextureHandle() : -1;
    if (!colour || (depthFormat && !depth) || handle == -1)
    {
        VQ_ERROR("RenderSystem", "render surface %dx%d in '%s'/'%s': %s", width, height,
                 colourFormat ? colourFormat : "(none)", depthFormat ? depthFormat : "(none)",
                 handle == -1 ? "its texture has no device texture" : "no such pixel format");
        return nullptr;
    }
    // The result is null if either creation or configuration fails. The second case relies on drop
    // clearing the pointer it is given.
    auto makeSurface = [&](kqMetaImage* format, bool isColour) -> Gfx::kqSurface*
    {
        auto* s = static_cast<Gfx::kqSurface*>(
            Core::kqMetaObject::createInstance(Gfx::kqSurface::getClassMetaSafe(), pool));
        Gfx::kqSurfaceDescription d{format, width, height, Gfx::KQ_GFX_MULTISAMPLE_TYPE(0), isColour,
                                    isColour ? "RenderTarget" : "RenderTargetDepth"};
        if (s && s->configure(d) != Core::kSuccess)
            drop(s);
        return s;
    };
    Gfx::kqSurface* colourSurface = makeSurface(colour, true);
    // A colour surface that cannot be tied to the texture is useless, since later passes read the
    // texture. Dropping it makes the check below take the failure path.
    if (colourSurface && colourSurface->setTexture(handle, 0) != Core::kSuccess)
        drop(colourSurface);
    Gfx::kqSurface* depthSurface = depth ? makeSurface(depth, false) : nullptr;
    kqSurfaceBindAttr* bind = kqSurfaceBindAttr::instantiateFromPool(pool);
    if (!colourSurface || (depth && !depthSurface) || !bind)
    {
        VQ_ERROR("RenderSystem", "render surface %dx%d in '%s' could not be made", width, height, colourFormat);
        drop(colourSurface), drop(depthSurface), drop(bind);
        return nullptr;
    }
    // The bind takes over both local references, so neither surface is released here. A null depth
    // surface is a valid state.
    bind->_colorSurfaces[0] = colourSurface;
    bind->_depthSurface = depthSurface;
    return bind;
}

// Builds two unindexed triangles covering x..x+w and y..y+h. The texture runs from 0 to u across,
// and from v at the bottom edge y to 0 at y+h, so its vertical direction is opposite to that of
// the position. The caller owns the returned node.
Sg::kqGeometry* createScreenQuad(Gfx::kqVisualContext* device, float x, float y, float w, float h, float u, float v,
                                 Core::kqMemoryPool* pool)
{
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(kQuadElements);
    Gfx::kqVertexBuffer* buffer = format ? Gfx::kqVertexBuffer::create(6, format, Gfx::kqDrawTriangles) : nullptr;
    drop(format);
    // Each creation depends on the one before, so a non-null node proves that buffer and drawable
    // exist too. The check below relies on this when it locks the buffer.
    kqGeometryAttr* drawable = buffer ? kqGeometryAttr::instantiateFromPool(pool) : nullptr;
    Sg::kqGeometry* node = drawable ? Sg::kqGeometry::instantiateFromPool(pool) : nullptr;
    Gfx::kqVertexLock lock;
    if (!node || buffer->lock(lock, Gfx::kqVertexLock::kWrite) != Core::kSuccess)
    {
        VQ_ERROR("RenderSystem", "screen quad %gx%g could not be made", double(w), double(h));
        drop(buffer), drop(drawable), drop(node);
        return nullptr;
    }
    // For the quad (0, 0, 80, 120), position (0, 0) gets texture coordinate (0, v) and position
    // (80, 120) gets (u, 0). Those two corners form the diagonal shared by both triangles, hence
    // six vertices for four corners.
    const float corners[6][4] = {{x, y, 0, v},         {x + w, y + h, u, 0}, {x + w, y, u, v},
                                 {x, y, 0, v},         {x, y + h, 0, 0},     {x + w, y + h, u, 0}};
    Gfx::kqVertexIterator p = lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
    Gfx::kqVertexIterator t = lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0);
    for (const auto& c : corners)
    {
        p.write(Math::kqVec4f{c[0], c[1], 0, 1});
        t.write(Math::kqVec4f{c[2], c[3], 0, 0});
        p.next(), t.next();
    }
    // The vertices must be written and the lock ended before the drawable is given the buffer and
    // set up on the device.
    buffer->unlock(lock);
    drawable->setBuffers(buffer, nullptr);
    drop(buffer);
    if (device)
        drawable->setup(device);
    node->_trigger = true;
    node->appendAttr(drawable);
    drawable->release();
    return node;
}

// ---- PostProcessing --------------------------------------------------------------------

const char* PostProcessing::constantName(int32_t constant)
{
    return constant >= 0 && constant < kConstantCount ? kConstantNames[constant] : nullptr;
}

// Can be called again to rebuild with new settings, since it starts by releasing the previous
// objects. The flag made gathers failures along the way; cleanup is left to the one shutdown at
// the end, so a step need not undo earlier ones.
bool PostProcessing::setup(Gfx::kqVisualContext* device, const PostProcessingSettings& settings,
                           Core::kqMemoryPool* pool)
{
    shutdown();
    _programmable = settings.programmable;

    // The fade node: a colour over the whole screen, blended, untextured.
    _fadeNode = Sg::kqAttrSet::instantiateFromPool(pool);
    // The member keeps a reference beside the one held by the fade node, which lets setFadeColour
    // change the colour without searching the node.
    _fadeColour = kqColorAttr::instantiateFromPool(pool);
    auto* blend = kqBlendStateAttr::instantiateFromPool(pool);
    auto* untextured = kqTextureStateAttr::instantiateFromPool(pool);
    Sg::kqGeometry* fadeQuad = createSceneQuad(device);
    bool made = _fadeNode && _fadeColour && blend && untextured && fadeQuad;
    if (made)
    {
        _fadeColour->_color = Math::kqVec4f{0, 0, 0, 1};
        blend->_enabled = true;
        untextured->_enabled = false;
        untextured->_unitID = 0;
        _fadeNode->_trigger = true;
        _fadeNode->appendAttr(_fadeColour);
        _fadeNode->appendAttr(blend);
        _fadeNode->appendAttr(untextured);
        _fadeNode->appendChild(fadeQuad);
    }
    // These local references go whether or not the objects were attached; attached ones live on
    // through the fade node.
    drop(blend), drop(untextured), drop(fadeQuad);

    // The material parameter set, unit 3; the threshold is made last and appended last.
    _materialParameters = kqShaderParametersAttr::instantiateFromPool(pool);
    if (_materialParameters)
    {
        placeOnUnit(_materialParameters, 3);
        for (int32_t c = 0; c < kConstantCount && made; ++c)
        {
            kqShaderConstantData* data = nullptr;
            // The type chosen for each index must agree with the casts in setBool, setVector and
            // updateConstants, which are unchecked. Changing a constant from flag to vector here
            // means changing its callers as well.
            switch (c)
            {
            case kNewspaperFactor:
            case kAvatarSilhouetteColor:
            case kVenueSilhouetteColor:
            {
                auto* vector = namedConstant<kqShaderConstantVector>(c, pool);
                if (vector && c == kNewspaperFactor)
                    vector->_data = settings.newspaperFactor;
                data = vector;
                break;
            }
            case kBloomThreshold:
            {
                auto* threshold = namedConstant<kqShaderConstantFloat>(c, pool);
                if (threshold)
                    threshold->_data = settings.bloomThreshold;
                data = threshold;
                break;
            }
            default:
            {
                auto* flag = namedConstant<kqShaderConstantBool>(c, pool);
                // Bloom starts on only if the programmable path is in use as well as enabled in
                // the settings. The other flags keep the value they were created with until
                // setBool is called.
                if (flag && c == kBloomEnabled)
                    flag->_data = settings.programmable && settings.bloomEnable;
                data = flag;
                break;
            }
            }
            made = data != nullptr;
            if (data)
            {
                _materialParameters->_dataList->append(data);
                data->release();
            }
        }
    }
    made = made && _materialParameters;

    // On ES 2 the compose target (no depth), then the scene target: 16-bit colour with depth.
    if (made && _programmable)
    {
        _compose = makeTarget(device, 320, 480, nullptr, 0, pool);
        made = _compose.surface != nullptr;
    }
    // The scene target is made on both paths, whereas the compose target exists only on the
    // programmable one.
    if (made)
        _sceneTarget = createRenderTexture(device, getSceneTargetWidth(), getSceneTargetHeight(), "r5g6b5", 0, pool);
    if (_sceneTarget)
        _sceneTargetBinding = createRenderSurface(getSceneTargetWidth(), getSceneTargetHeight(), "r5g6b5", "d16",
                                                  _sceneTarget, pool);
    made = made && _sceneTargetBinding;

    _depthOff = kqDepthStateAttr::instantiateFromPool(pool);
    _depthWriteOff = kqDepthWriteStateAttr::instantiateFromPool(pool);
    _textureUnit0On = kqTextureStateAttr::instantiateFromPool(pool);
    _textureUnit1On = kqTextureStateAttr::instantiateFromPool(pool);
    made = made && _depthOff && _depthWriteOff && _textureUnit0On && _textureUnit1On;
    if (made)
    {
        // The full-screen quads must neither be rejected by depth nor write it. The chain layers
        // and the window layer share these two objects, so a change to either affects them all.
        _depthOff->_enabled = false;
        _depthWriteOff->_enabled = false;
        _textureUnit0On->_enabled = true, _textureUnit0On->_unitID = 0;
        _textureUnit1On->_enabled = true, placeOnUnit(_textureUnit1On, 1);
    }
    made = made && setupChain(device, settings, pool);
    if (!made)
    {
        VQ_ERROR("RenderSystem", "post-processing could not be set up");
        shutdown();
    }
    return made;
}

// Returns a complete target or an empty one: if the surface fails, the texture is released too.
// Callers can therefore test the surface alone.
PostProcessing::Target PostProcessing::makeTarget(Gfx::kqVisualContext* device, int32_t w, int32_t h,
                                                  const char* depth, int32_t unit, Core::kqMemoryPool* pool)
{
    Target t;
    t.texture = createRenderTexture(device, w, h, "r5g6b5", unit, pool);
    if (t.texture)
        t.surface = createRenderSurface(w, h, "r5g6b5", depth, t.texture, pool);
    if (!t.surface)
        release(t);
    return t;
}

void PostProcessing::release(Target& target)
{
    drop(target.texture);
    drop(target.surface);
}

// On failure it returns false and leaves what it has built in the members, where setup's shutdown
// releases it.
bool PostProcessing::setupChain(Gfx::kqVisualContext* device, const PostProcessingSettings& settings,
                                Core::kqMemoryPool* pool)
{
    // The blur targets: A renders on unit 1 for the compose and is read on unit 0 by layer 8.
    _postEffects = _programmable && settings.postEffectsEnable;
    const int32_t bw = getBlurTargetWidth(), bh = getBlurTargetHeight();
    if (_postEffects)
    {
        _blurA = makeTarget(device, bw, bh, "d16", 1, pool);
        _blurAUnit0 = rebind(_blurA.texture, 0, pool);
        _blurB = makeTarget(device, bw, bh, "d16", 0, pool);
        if (!_blurA.surface || !_blurAUnit0 || !_blurB.surface)
            return false;
    }
    // The materials are object files; a data folder without them keeps the first form.
    FileSystem& files = FileSystem::getInstance();
    // A missing file is not a failure. The nodes are still made, but materialsBound will find no
    // materials, the chain stays off and fillWindowLayer falls back to the scene target.
    if (files.fileExists(kMaterialFile))
        _materialFile = files.loadFile(kMaterialFile, nullptr, FileSystem::kPlain);
    else
        Core::kqReportHandler::reportWarning("RenderSystem: %s is not in the data; the window shows the scene target unprocessed",
                                             kMaterialFile);
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    for (int32_t m = 0; m < kMaterialCount; ++m)
    {
        auto* node = Sg::kqFxMaterialNode::instantiateFromPool(pool);
        // Only compose covers the full 320 by 480 area; the other two materials draw into the
        // smaller blur targets.
        Sg::kqGeometry* quad = m == kCompose ? createSceneQuad(device) : createBlurQuad(device);
        if (!node || !quad || !handles)
        {
            drop(node), drop(quad);
            return false;
        }
        // The handle is obtained by name and may have no object behind it yet. That is why the
        // check for a real material waits until fillChainLayers.
        node->_materialInstance = handles->getHandle(kMaterialHandles[m]);
        node->appendChild(quad);
        quad->release();
        _materialNodes[m] = node;
    }
    if (_postEffects)
    {
        const float w = float(bw);
        // The vector holds a one-texel and a two-texel step. If the blur target were 128 wide,
        // they would be 1/128 = 0.0078125 and 2/128 = 0.015625, in x for this pass and in y for
        // the next.
        _blurOffsets[0] = blurOffsets(4, {1.0f / w, 0, 2.0f / w, 0}, pool);
        // The vertical pass steps by the width too, as the tables give it.
        _blurOffsets[1] = blurOffsets(5, {0, 1.0f / w, 0, 2.0f / w}, pool);
        return _blurOffsets[0] && _blurOffsets[1];
    }
    return true;
}

const char* PostProcessing::materialHandle(int32_t material)
{
    return material >= 0 && material < kMaterialCount ? kMaterialHandles[material] : nullptr;
}

// Requires every material to resolve to an object of the material type, including downsample and
// blur when post effects are off. The cast holds because setupChain stores only material nodes in
// this array.
bool PostProcessing::materialsBound() const
{
    for (Sg::kqNode* node : _materialNodes)
        if (!node || !Sg::kqAs<Sg::kqFxMaterial>(static_cast<Sg::kqFxMaterialNode*>(node)->_materialInstance.getObject()))
            return false;
    return true;
}

// Needs a completed setup and must run before fillWindowLayer, which reads _chainLive. Entries 0
// to 3 are layers 7 to 10, and they must be drawn in that order because each pass reads what an
// earlier one wrote.
void PostProcessing::fillChainLayers(Sg::kqAttrSet* const layers[4], Gfx::kqVisualContext*)
{
    // Cleared first so that every early return below leaves the window on the scene target.
    _chainLive = false;
    if (!layers || !_programmable || !isSetUp() || !_compose.surface)
        return;
    if (!materialsBound())
    {
        Core::kqReportHandler::reportWarning("RenderSystem: the post-processing materials are not all in %s; layers 7-10 stay empty",
                                             kMaterialFile);
        return;
    }
    // All four are checked before any is touched, so a null entry cannot leave the chain half
    // filled.
    for (int32_t k = 0; k < 4; ++k)
        if (!layers[k])
            return;
    auto fill = [](Sg::kqAttrSet* layer, std::initializer_list<kqAttr*> attrs, Sg::kqNode* child)
    {
        layer->_trigger = true;
        for (kqAttr* a : attrs)
            layer->appendAttr(a);
        layer->appendChild(child);
    };
    // The scene is shrunk into A, blurred from A into B, then from B back into A. Two targets are
    // needed because a pass cannot read the texture it is drawing into. The single blur node hangs
    // under both blur layers, and only the offset set tells the passes apart.
    if (_postEffects)
    {
        fill(layers[0],
             {_blurA.surface, _depthOff, _depthWriteOff, _sceneTarget, _textureUnit0On, _materialParameters},
             _materialNodes[kDownsample]);
        fill(layers[1],
             {_blurB.surface, _blurAUnit0, _textureUnit0On, _depthOff, _depthWriteOff, _materialParameters,
              _blurOffsets[0]},
             _materialNodes[kBlur]);
        fill(layers[2],
             {_blurA.surface, _blurB.texture, _textureUnit0On, _depthOff, _depthWriteOff, _materialParameters,
              _blurOffsets[1]},
             _materialNodes[kBlur]);
    }
    // Compose runs even without post effects, then reading just the scene on unit 0 while the
    // first three layers stay empty. With them it also reads the finished blur in A on unit 1.
    Sg::kqAttrSet* compose = layers[3];
    compose->_trigger = true;
    for (kqAttr* a : {static_cast<kqAttr*>(_compose.surface), static_cast<kqAttr*>(_sceneTarget),
                      static_cast<kqAttr*>(_textureUnit0On), static_cast<kqAttr*>(_depthOff),
                      static_cast<kqAttr*>(_depthWriteOff), static_cast<kqAttr*>(_materialParameters)})
        compose->appendAttr(a);
    if (_postEffects)
    {
        compose->appendAttr(_blurA.texture);
        compose->appendAttr(_textureUnit1On);
    }
    compose->appendChild(_materialNodes[kCompose]);
    _chainLive = true;
}

// Also serves as the cleanup of a half-built setup, so any member may be null on entry.
void PostProcessing::shutdown()
{
    drop(_fadeNode);
    drop(_fadeColour);
    drop(_materialParameters);
    drop(_sceneTargetBinding);
    drop(_sceneTarget);
    drop(_depthOff);
    drop(_depthWriteOff);
    drop(_textureUnit0On);
    drop(_textureUnit1On);
    drop(_sceneQuad);
    drop(_windowClear);
    _sceneShown = true;
    release(_compose), release(_blurA), release(_blurB);
    drop(_blurAUnit0);
    for (auto*& offsets : _blurOffsets)
        drop(offsets);
    for (auto*& node : _materialNodes)
        drop(node);
    // The nodes holding material handles are dropped before the file that supplies the materials
    // is unloaded. The unload is skipped if the file was never loaded.
    if (_materialFile)
    {
        drop(_materialFile);
        FileSystem::getInstance().unloadFile(kMaterialFile);
    }
    _chainLive = _postEffects = false;
}

// Does nothing on the non-programmable path. _sceneQuad then stays null, which makes
// showSceneTarget do nothing as well.
void PostProcessing::fillWindowLayer(Sg::kqAttrSet* layer11, Gfx::kqVisualContext* device)
{
    if (!layer11 || !_programmable || !isSetUp())
        return;
    layer11->_trigger = true;
    // The compose target once the chain draws into it (fillChainLayers runs first).
    layer11->appendAttr(_chainLive ? _compose.texture : _sceneTarget);
    layer11->appendAttr(_textureUnit0On);
    layer11->appendAttr(_depthOff);
    layer11->appendAttr(_depthWriteOff);
    drop(_sceneQuad);
    _sceneShown = true;
    // The member reference keeps the quad alive while showSceneTarget has it detached from the
    // layer.
    if ((_sceneQuad = createSceneQuad(device)))
        layer11->appendChild(_sceneQuad);
}

// Swaps the scene quad for a plain clear of the window and back. It acts only on a change of
// state, so clearColour is taken at the moment of hiding, and repeated calls cannot attach the
// quad or the clear twice.
void PostProcessing::showSceneTarget(Sg::kqAttrSet* layer11, bool show, const Math::kqVec4f& clearColour)
{
    if (!layer11 || !_sceneQuad || show == _sceneShown)
        return;
    // Created at the first hide and then kept for later ones; shutdown drops it.
    if (!show && !_windowClear && (_windowClear = Attrs::kqClearAttr::instantiateFromPool(nullptr)))
    {
        _windowClear->_clearMode = 3;
        _windowClear->_depth = 1;
    }
    if (!show && !_windowClear)
        return; // the quad stays: nothing else would cover the window
    _sceneShown = show;
    if (show)
    {
        // The clear exists here, because the quad can only have been hidden after it was made.
        layer11->removeAttr(_windowClear);
        layer11->appendChild(_sceneQuad);
        return;
    }
    _windowClear->_color = clearColour;
    layer11->removeChild(_sceneQuad);
    layer11->appendAttr(_windowClear);
}

// The image fills only part of the target, so the coordinates stop at the used share: if the
// target were 512 wide, u would be 320/512 = 0.625.
Sg::kqGeometry* PostProcessing::createSceneQuad(Gfx::kqVisualContext* device) const
{
    return createScreenQuad(device, 0, 0, 320, 480, 320.0f / float(getSceneTargetWidth()),
                            480.0f / float(getSceneTargetHeight()));
}

// Covers 80 by 120, a quarter of the scene size in each direction, again with coordinates cut to
// the used part of the target.
Sg::kqGeometry* PostProcessing::createBlurQuad(Gfx::kqVisualContext* device) const
{
    return createScreenQuad(device, 0, 0, 80, 120, 80.0f / float(getBlurTargetWidth()),
                            120.0f / float(getBlurTargetHeight()));
}

void PostProcessing::setFadeColour(const Math::kqVec4f& colour)
{
    if (_fadeColour)
        _fadeColour->_color = colour;
}

// Without a fade node the result has alpha 0, unlike the opaque black that setup starts with.
Math::kqVec4f PostProcessing::getFadeColour() const
{
    return _fadeColour ? _fadeColour->_color : Math::kqVec4f{0, 0, 0, 0};
}

// Checks against the list's real length, so a call before setup or after shutdown gives null and
// the setters quietly do nothing.
kqShaderConstantData* PostProcessing::getConstant(int32_t constant) const
{
    if (!_materialParameters || !_materialParameters->_dataList || constant < 0 ||
        constant >= _materialParameters->_dataList->getCount())
        return nullptr;
    return (*_materialParameters->_dataList)[constant];
}

void PostProcessing::setBool(int32_t constant, bool on)
{
    if (auto* flag = static_cast<kqShaderConstantBool*>(getConstant(constant)))
        flag->_data = on ? 1 : 0;
}

void PostProcessing::setVector(int32_t constant, const Math::kqVec4f& value)
{
    if (auto* vector = static_cast<kqShaderConstantVector*>(getConstant(constant)))
        vector->_data = value;
}

// Touches just the two bloom constants; newspaper and silhouette values stay as setup, setBool or
// setVector left them.
void PostProcessing::updateConstants(bool bloomEnable, float bloomThreshold)
{
    setBool(kBloomEnabled, bloomEnable);
    if (auto* threshold = static_cast<kqShaderConstantFloat*>(getConstant(kBloomThreshold)))
        threshold->_data = bloomThreshold;
}

} // namespace Vyx::Game
