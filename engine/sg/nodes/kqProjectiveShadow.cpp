/*
 * Draws a group's children with a projected shadow: the casters go flat into a small texture from
 * the light's view, then the children are drawn normally and once more with that texture
 * subtracted. setUpShadow() fills the attributes and makes the texture for one size, and the
 * recorded size doubles as the mark of being set up. projectiveShadow() drives a draw: it
 * refreshes the set-up, settles the texture on a held device, computes the light's matrices, then
 * brackets each pass with pushes and pops. Textures replaced by a new set-up wait in _retired
 * until the target has moved off them.
 */
#include "engine/sg/nodes/kqProjectiveShadow.h"

#include <atomic>

#include "engine/attrs/texture/kqAttrUnits.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNodeFieldRows.h"

namespace Vyx::Sg
{

using Attrs::kqAttr;
using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{
// Ties the class to projectiveShadow() for the common traversal, which is why that function can
// cast its instance to kqCommonTraversalInstance and its node to this class.
void shadowHook()
{
    kqTraversal::registerNodeFunction(kqProjectiveShadowShader::getClassMetaSafe(),
                                      &ShadowFunctions::projectiveShadow,
                                      kqCommonTraversal::getClassMetaSafe());
}

// Radians per degree. A spot cutoff of 30 gives 2 x 30 x 0.0174533 = 1.0472, the same angle as the
// default field of view below.
constexpr float kDegrees = 0.017453292f;
constexpr float kDefaultFieldOfView = 1.0471976f; // 60 degrees
constexpr int32_t kCameraSpacePosition = 1;       // KQ_GFX_TEXTURE_COORD_SOURCE_CAMERA_SPACE_POSITION

// Both flags are shared by all nodes of the class, so after one node has reported, a second node
// with the same trouble stays silent. The atomic exchange lets exactly one thread make the report.
std::atomic<bool> gSizeReported{false};
std::atomic<bool> gFrustumReported{false};

// Created with the node, never stored.
template <class Setup> void created(Setup&& setup)
{
    // Values set on these objects are not stored with the node, so setUpShadow() has to fill them
    // in again after a read.
    setup.construct(true).reconstruct(true).persistent(false);
}

// Writes the unit to both fields so that they agree; it has to fit int16_t.
template <class A> void onUnit(A* attr, int32_t unit)
{
    attr->_unitID = unit;
    attr->_cachedUnitID = int16_t(unit);
}

// Pushes at the attribute's own unit; the unit pushed (-1 for none) is what the pop takes.
int32_t push(kqRenderPackageBuilder& b, kqAttr* attr)
{
    // A null attribute, an attribute without a unit and a refused push all end as -1, which pop()
    // ignores. Callers can therefore pair each push with a pop without testing either.
    const int32_t unit = attr ? b.unitOf(attr) : -1;
    return unit >= 0 && kqCommonTraversalInstance::pushAttr(&b, attr, unit) ? unit : -1;
}
void pop(kqRenderPackageBuilder& b, int32_t unit)
{
    if (unit >= 0)
        kqCommonTraversalInstance::popAttr(&b, unit);
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqProjectiveShadowShader, &shadowHook)
KQ_FIELDS(kqProjectiveShadowShader)
{
    kqCopiedList(KQ_FIELD(_shadowCasters));
    KQ_FIELD(_light);
    KQ_FIELD(_shadowColor).setDefault(Math::kqVec4f{0.5f, 0.5f, 0.5f, 0.5f});
    KQ_FIELD(_shadowTextureWidth).setDefault(128);
    KQ_FIELD(_shadowTextureHeight).setDefault(128);
    KQ_FIELD(_upVector).setDefault(kqVec3f{0, 0, 1});
    KQ_FIELD(_zNearLight).setDefault(0.1f);
    KQ_FIELD(_zFarLight).setDefault(1000.0f);
    KQ_FIELD(_fitToViewport).persistent(false);
    created(KQ_FIELD(_lightMVMAttr));
    created(KQ_FIELD(_lightProjAttr));
    created(KQ_FIELD(_viewToProjectedLightTextureMatrix));
    created(KQ_FIELD(_shadowColorAttr));
    created(KQ_FIELD(_shadowColorSurface));
    created(KQ_FIELD(_shadowSurfaceBind));
    created(KQ_FIELD(_shadowRenderCopy));
    created(KQ_FIELD(_shadowTextureBind));
    created(KQ_FIELD(_shadowViewport));
    created(KQ_FIELD(_shadowInnerViewport));
    created(KQ_FIELD(_shadowTextureFunc));
    created(KQ_FIELD(_texgenCamera));
    created(KQ_FIELD(_textureMatrixOn));
    created(KQ_FIELD(_textureStage0On));
    created(KQ_FIELD(_textureStage0Off));
    created(KQ_FIELD(_blendFunc));
    created(KQ_FIELD(_blendOn));
    created(KQ_FIELD(_alphaOff));
    created(KQ_FIELD(_lightingOff));
    created(KQ_FIELD(_depthOff));
    created(KQ_FIELD(_clear));
    created(KQ_FIELD(_frameBufferClear));
}

void kqProjectiveShadowShader::userInstantiate(bool fromFile)
{
    kqGroup::userInstantiate(fromFile);
    // Zero means not set up. If the set-up below is refused or has to wait for finishRead(), the
    // node draws its children without a shadow until it succeeds.
    _setUpWidth = _setUpHeight = 0;
    _fitToViewport = Math::kqMatrix44fIdentity;
    // A node read from a file is set up once its size is read.
    if (!fromFile)
        setUpShadow();
}

void kqProjectiveShadowShader::finishRead()
{
    kqGroup::finishRead();
    setUpShadow();
}

void kqProjectiveShadowShader::userDeepCopy(const Core::kqObject* source)
{
    kqGroup::userDeepCopy(source);
    // The copied surface bind still names the source's target.
    _setUpWidth = _setUpHeight = 0;
    // With no attached texture recorded, the next attachToDevice() drops the target's storage
    // before binding the copy's own texture.
    _attachedTexture = nullptr;
    setUpShadow();
}

void kqProjectiveShadowShader::userShallowCopy(const Core::kqObject* source)
{
    kqGroup::userShallowCopy(source);
    const auto* from = static_cast<const kqProjectiveShadowShader*>(source);
    // Taking over the recorded size keeps refreshSetUp() from rebuilding attributes that the
    // source also uses. _retired is left alone, since the references in it belong to the source.
    _setUpWidth = from->_setUpWidth;
    _setUpHeight = from->_setUpHeight;
    _attachedTexture = from->_attachedTexture; // the target is shared as attached
}

bool kqProjectiveShadowShader::setUpShadow()
{
    const int32_t w = _shadowTextureWidth, h = _shadowTextureHeight;
    // The lower limit keeps the inner viewport at least one pixel wide: 3 - 2 = 1. The upper one
    // protects the uint16_t casts further down, where 65536 would turn into 0.
    if (w < kMinTextureSize || h < kMinTextureSize || w > 0xFFFF || h > 0xFFFF)
    {
        if (!gSizeReported.exchange(true))
        {
            const char* name = getNameOrNull();
            Core::kqReportHandler::reportError(
                "kqProjectiveShadowShader \"%s\": a shadow texture of %d x %d is "
                "refused (each side %d to 65535); the node draws without a shadow "
                "(reported once)",
                name ? name : "", w, h, kMinTextureSize);
        }
        // Makes isShadowSetUp() false, so projectiveShadow() falls back to one plain draw of the
        // children. A refused size such as 2 x 2 differs from 0 x 0, so refreshSetUp() comes back
        // here on each draw; hence the report flag.
        _setUpWidth = _setUpHeight = 0;
        return false;
    }
    if (!_textureStage0On || !_clear || !_shadowTextureBind || !_shadowColorSurface)
        return false;
    onUnit(_textureStage0On, 0);
    _textureStage0On->_enabled = true;
    onUnit(_textureStage0Off, 0);
    _textureStage0Off->_enabled = false;
    _lightingOff->_enabled = false;
    // The casters are all drawn in one colour and the bind gets only a colour surface, so the
    // shadow pass needs no depth test to sort them.
    _depthOff->_enabled = false;
    _alphaOff->_enabled = false;
    _blendOn->_enabled = true;
    // With both factors at one, a source of 0.5 over a frame buffer value of 0.8 leaves 0.3, and a
    // source of 0 leaves the frame buffer as it was.
    _blendFunc->_src = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE;
    _blendFunc->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE;
    _blendFunc->_eq = Gfx::KQ_GFX_BLENDING_EQUATION_REVERSE_SUBTRACT; // frame buffer minus shadow
    // Zero is the value that subtracts nothing, so texels no caster covers leave the receivers
    // unchanged.
    _clear->_color = {0, 0, 0, 0};
    _clear->_clearMode = 1;
    _frameBufferClear->_clearMode = 1;
    // Texture coordinates start out as camera-space positions, which is why the texture matrix
    // built in computeTextureMatrix() has to begin by undoing the model-view.
    _texgenCamera->_mode = Attrs::KQ_GFX_TEXTURE_COORD_SOURCE(kCameraSpacePosition);
    onUnit(_texgenCamera, 0);
    onUnit(_textureMatrixOn, 0);
    _textureMatrixOn->_enabled = true;
    onUnit(_viewToProjectedLightTextureMatrix, 0);
    onUnit(_shadowTextureFunc, 0);
    // The colour is copied at set-up, not per draw: after changing _shadowColor, call
    // setUpShadow() again for the casters to use it.
    _shadowColorAttr->_color = _shadowColor;

    // The shadow texture, drawn into by the device.
    Core::kqMemoryPool* pool = getMemoryPool();
    Gfx::kqMetaImage* format = Gfx::kqMetaImage::findByName("r8g8b8a8_zorva");
    if (!format)
        format = Gfx::kqMetaImage::findByName("r8g8b8a8");
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(pool);
    Attrs::kqTextureAttr2* texture = Attrs::kqTextureAttr2::instantiateFromPool(pool);
    // Whichever of the two was made is given back. The bind, its old texture and the recorded size
    // are still untouched, so an earlier set-up remains usable and a pending size change is tried
    // again on the next draw.
    if (!image || !texture)
    {
        Core::kqReleaseObject(image);
        Core::kqReleaseObject(texture);
        return false;
    }
    image->configure(uint16_t(w), uint16_t(h), 1, 1, 1, format);
    texture->setImage(image);
    image->release();
    texture->_source = Gfx::KQ_GFX_TEXTURE_SOURCE(Attrs::kqTextureSourceBuffer);
    texture->_magFilter = texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR;
    // Clamped lookups outside the light's frustum read the border texels, which stay at the clear
    // value. With a repeating wrap the shadow would show up again beside itself.
    texture->_wrapS = texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP;
    // The old texture outlives the swap: the target may be attached to it, and releasing it
    // deletes its device texture, which only the thread holding the device may do.
    if (_shadowTextureBind->_texture)
        _retired.push_back(_shadowTextureBind->_texture);
    // No count changes here: the reference the bind held on the old texture has moved to _retired,
    // and the one from instantiateFromPool passes to the bind.
    _shadowTextureBind->_texture = texture; // the bind holds the one reference
    onUnit(_shadowTextureBind, 0);

    Gfx::kqSurfaceDescription surface;
    surface._format = format;
    surface._width = w;
    surface._height = h;
    surface._isColorSurface = true;
    _shadowColorSurface->configure(surface);
    // The target stays the same object across set-ups, so the reference is taken only when the
    // bind does not hold it yet; otherwise each resize would add one.
    if (_shadowSurfaceBind->_colorSurfaces[0] != _shadowColorSurface)
    {
        _shadowColorSurface->addRef();
        Core::kqReleaseObject(_shadowSurfaceBind->_colorSurfaces[0]);
        _shadowSurfaceBind->_colorSurfaces[0] = _shadowColorSurface;
    }
    // The handle may still be negative at this point, as the texture need not exist on a device
    // yet. attachToDevice() writes the real one.
    _shadowRenderCopy->_params._textureHandle = texture->peekTextureHandle();
    _shadowRenderCopy->_params._srcX = _shadowRenderCopy->_params._srcY = 0;
    _shadowRenderCopy->_params._width = w;
    _shadowRenderCopy->_params._height = h;
    _shadowRenderCopy->_params._destX = _shadowRenderCopy->_params._destY = 0;

    _shadowViewport->_x = 0, _shadowViewport->_y = 0, _shadowViewport->_w = w, _shadowViewport->_h = h;
    _shadowViewport->_nearZ = 0, _shadowViewport->_farZ = 1;
    // At 128 x 128 the casters reach pixels 1 to 126, and the outermost ring keeps what the clear
    // wrote through the full viewport.
    _shadowInnerViewport->_x = 1, _shadowInnerViewport->_y = 1;
    _shadowInnerViewport->_w = w - 2, _shadowInnerViewport->_h = h - 2;
    _shadowInnerViewport->_nearZ = 0, _shadowInnerViewport->_farZ = 1;

    // Shrinks texture coordinates from the whole texture to the inner viewport. For a width of 128
    // the scale is 126 / 128 = 0.984375 and the offset 1 / 128 = 0.0078125, so 0 maps to 0.0078125
    // and 1 to 0.9921875.
    kqMatrix44f fit = Math::kqMatrix44fIdentity;
    fit[0] = float(w - 2) / float(w);
    fit[5] = float(h - 2) / float(h);
    fit[12] = 1.0f / float(w);
    fit[13] = 1.0f / float(h);
    _fitToViewport = fit;
    // Recorded before settleOnDevice() is called, because that attaches the texture only when
    // isShadowSetUp() holds. Without a device here, the attach waits for the next draw that has
    // one.
    _setUpWidth = w;
    _setUpHeight = h;
    if (Gfx::kqVisualContext* device = Attrs::kqDeviceHeldHere())
        settleOnDevice(device);
    // The default light's matrices, so a light refused on the first frame has some to keep.
    const kqVec3f eye{0, 4, 0};
    // Looks straight down the y axis from (0, 4, 0), the same view computeMatrices() falls back to
    // when _light is null.
    kqMakeLookAtMatrix(_lightMVMAttr->_m, eye, kqVec3f{0, 3, 0}, _upVector);
    if (!kqMakePerspectiveMatrix(_lightProjAttr->_m, kDefaultFieldOfView, kDefaultFieldOfView, 1.0f,
                                 _zNearLight, _zFarLight))
        _lightProjAttr->_m = Math::kqMatrix44fIdentity;
    return true;
}

bool kqProjectiveShadowShader::attachToDevice(Gfx::kqVisualContext* device)
{
    if (!device || !isShadowSetUp() || !_shadowTextureBind || !_shadowTextureBind->_texture || !_shadowColorSurface)
        return false;
    Attrs::kqTextureAttr2* texture = _shadowTextureBind->_texture;
    const int32_t handle = texture->getTextureHandle(device);
    // A failure here or in setTexture() leaves _attachedTexture on its old value, so
    // settleOnDevice() still sees a mismatch and tries again on the next draw.
    if (handle < 0)
        return false;
    // The target's storage and framebuffer still name the texture it was attached to.
    if (_attachedTexture != texture)
        _shadowColorSurface->releaseStorage();
    if (_shadowColorSurface->setTexture(handle, 0) != Core::kSuccess)
        return false;
    // The order matters: the target is on the new texture and _attachedTexture follows it before
    // releaseRetired() lets go of the texture it was on before.
    _shadowRenderCopy->_params._textureHandle = handle;
    _attachedTexture = texture;
    releaseRetired();
    return true;
}

bool kqProjectiveShadowShader::isAttachedToCurrentTexture() const
{
    return _shadowTextureBind && _shadowTextureBind->_texture && _attachedTexture == _shadowTextureBind->_texture;
}

void kqProjectiveShadowShader::settleOnDevice(Gfx::kqVisualContext* device)
{
    if (!device)
        return;
    // A texture made on a device that has ended (closed, another opened) names no record of
    // any device alive, and the target's storage the ended context's GL names: both are made
    // again here.
    if (_shadowTextureBind && _shadowTextureBind->_texture)
    {
        // Peeks at the handle so that a texture not made yet stays that way; a negative one
        // belongs to no device and needs no reset.
        const int32_t handle = _shadowTextureBind->_texture->peekTextureHandle();
        if (handle >= 0 && !Gfx::Textures::kqTextureDevice::ownerOf(handle))
        {
            // With the handle back at -1 and no attached texture, the attach below makes the
            // texture on this device and rebuilds the target's storage.
            _shadowTextureBind->_texture->setTextureHandle(-1);
            _attachedTexture = nullptr;
        }
    }
    if (isShadowSetUp() && !isAttachedToCurrentTexture())
        attachToDevice(device);
    // A target that could not be attached keeps the texture it names until it is.
    if (!_attachedTexture)
        releaseRetired();
}

void kqProjectiveShadowShader::releaseRetired()
{
    for (Attrs::kqTextureAttr2* texture : _retired)
    {
        // _attachedTexture holds no reference, so it is cleared before the texture it points to
        // may go away.
        if (texture == _attachedTexture)
            _attachedTexture = nullptr;
        texture->release();
    }
    // Swapping with an empty vector empties the list and gives up its storage, which clear() would
    // keep.
    std::vector<Attrs::kqTextureAttr2*>().swap(_retired);
}

void kqProjectiveShadowShader::userRelease()
{
    // _retired is not a reflected field, so its references have to be given up by hand.
    releaseRetired();
    _attachedTexture = nullptr;
    kqGroup::userRelease();
}

void kqProjectiveShadowShader::computeTextureMatrix(const kqMatrix44f& m, const kqMatrix44f& view,
                                                    const kqMatrix44f& projection, kqMatrix44f& out) const
{
    // Clip space to texture space: x and y from [-1, 1] to [0, 1], z to 1. y is not turned
    // over: this device draws a render target bottom row first, as its textures are read, so
    // a flip would look the shadow up mirrored about the light's up direction.
    kqMatrix44f bias = Math::kqMatrix44fIdentity;
    // The offsets are multiplied by w, so the mapping holds before the divide: clip x = 1 with w =
    // 2 gives 0.5 + 1 = 1.5, and 1.5 / 2 = 0.75, which is where -1 to 1 puts 0.5. In z only the
    // offset is left, so z equals w.
    bias[0] = 0.5f, bias[5] = 0.5f, bias[10] = 0;
    bias[12] = 0.5f, bias[13] = 0.5f, bias[14] = 1;
    kqMatrix44f a, b, c;
    // Vectors are rows here, with translations in elements 12 to 14, so the leftmost matrix
    // applies first and the border fit last.
    Math::multiply(a, m, view);
    Math::multiply(b, a, projection);
    Math::multiply(c, b, bias);
    Math::multiply(out, c, _fitToViewport);
}

void kqProjectiveShadowShader::computeMatrices(const kqMatrix44f& modelView)
{
    kqVec3f eye{0, 4, 0}, direction{0, -1, 0};
    float fieldOfView = kDefaultFieldOfView;
    if (_light)
    {
        // Position and direction are read in the space that modelView maps from: the texture
        // matrix goes from eye space back to that space and then straight through this view.
        eye = _light->_cachedPosition;
        direction = _light->_cachedDirection;
        // The cutoff is measured from the axis to the edge of the cone, so the frustum needs twice
        // that: a cutoff of 45 gives 90 degrees.
        fieldOfView = 2.0f * _light->_cutoff * kDegrees;
    }
    kqMakeLookAtMatrix(_lightMVMAttr->_m, eye,
                       kqVec3f{eye.x + direction.x, eye.y + direction.y, eye.z + direction.z}, _upVector);
    // A cutoff of 90 degrees or more (no frustum), or near equal to far: the last projection.
    if (!kqMakePerspectiveMatrix(_lightProjAttr->_m, fieldOfView, fieldOfView, 1.0f, _zNearLight,
                                 _zFarLight) &&
        !gFrustumReported.exchange(true))
    {
        // The flag is tested after the projection has been refused, so a good frame does not use
        // up the one report.
        const char* name = getNameOrNull();
        Core::kqReportHandler::reportError(
            "kqProjectiveShadowShader \"%s\": the light's field of view %g rad with "
            "planes %g and %g gives no frustum; the last projection is kept "
            "(reported once)",
            name ? name : "", double(fieldOfView), double(_zNearLight), double(_zFarLight));
    }
    kqMatrix44f eyeToObject;
    if (eyeToObject.invert(modelView) != Core::kSuccess)
        return; // a singular model-view keeps the last texture matrix
    computeTextureMatrix(eyeToObject, _lightMVMAttr->_m, _lightProjAttr->_m,
                         _viewToProjectedLightTextureMatrix->_m);
}

void kqProjectiveShadowShader::removeShadowCaster(kqNode* node)
{
    // Takes out one entry per call; a node that is not listed, or a missing list, is no error.
    const int32_t at = _shadowCasters ? _shadowCasters->find(node) : -1;
    if (at >= 0)
        _shadowCasters->remove(at);
}

KQ_TRAVERSAL_RETURN kqProjectiveShadowShader::drawReceivers(kqCommonTraversalInstance* instance)
{
    // The count is fixed at the start and checked again on each turn: children added during the
    // traversal wait for the next pass, and a removal cannot lead past the end. Only STOP ends the
    // loop; other results go on to the next child.
    const int32_t n = getChildCount();
    for (int32_t i = 0; i < n && i < getChildCount(); ++i)
        if (kqNode* child = getChild(i))
            if (instance->traverseNode(child) == KQ_TRAVERSAL_STOP)
                return KQ_TRAVERSAL_STOP;
    return KQ_TRAVERSAL_CONTINUE;
}

KQ_TRAVERSAL_RETURN kqProjectiveShadowShader::drawCasters(kqCommonTraversalInstance* instance)
{
    // Casters come from their own list and need not be children of this node. The loop treats
    // changes to the list as drawReceivers() does.
    const int32_t n = _shadowCasters ? _shadowCasters->getCount() : 0;
    for (int32_t i = 0; i < n && i < _shadowCasters->getCount(); ++i)
        if (kqNode* caster = (*_shadowCasters)[i])
            if (instance->traverseNode(caster) == KQ_TRAVERSAL_STOP)
                return KQ_TRAVERSAL_STOP;
    return KQ_TRAVERSAL_CONTINUE;
}

namespace ShadowFunctions
{

KQ_TRAVERSAL_RETURN projectiveShadow(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    auto* shadow = static_cast<kqProjectiveShadowShader*>(node);
    kqRenderPackageBuilder& b = instance->_rpBuilder;
    // The refresh comes first, so that a texture it makes for a new size is attached by
    // settleOnDevice() before this draw uses it.
    shadow->refreshSetUp();
    if (Gfx::kqVisualContext* device = Attrs::kqDeviceHeldHere())
        shadow->settleOnDevice(device);
    if (!shadow->isShadowSetUp() || !b.isInitialised())
    {
        shadow->drawReceivers(instance);
        return KQ_TRAVERSAL_CONTINUE;
    }
    shadow->computeMatrices(instance->currentModelView());

    // The shadow pass: the casters flat in the shadow colour as the light sees them.
    const int32_t lighting = push(b, shadow->_lightingOff), depth = push(b, shadow->_depthOff),
                  surface = push(b, shadow->_shadowSurfaceBind), viewport = push(b, shadow->_shadowViewport);
    kqAttr* clear = shadow->_clear;
    // The clear is added while the full viewport is pushed, so it covers the border too. That
    // viewport is popped right after, and the casters get the inner one.
    b.addRenderPackage(&clear, &clear + 1, RENDER_TYPE_OPAQUE, 0, instance->_sorter);
    pop(b, viewport);
    // Saved before the light's view is pushed and put back after the pops, so the receivers are
    // traversed with the model-view this node was entered with.
    const Math::kqMatrix44f savedMvm = instance->_topMvm;
    Attrs::kqModelViewMatrixAttr* const savedMvmAttr = instance->_topMvmAttr;
    const int32_t textureOff = push(b, shadow->_textureStage0Off), view = push(b, shadow->_lightMVMAttr),
                  projection = push(b, shadow->_lightProjAttr), colour = push(b, shadow->_shadowColorAttr),
                  inner = push(b, shadow->_shadowInnerViewport);
    shadow->drawCasters(instance);
    pop(b, inner);
    pop(b, colour);
    pop(b, projection);
    pop(b, view);
    pop(b, textureOff);
    pop(b, surface);
    pop(b, depth);
    pop(b, lighting);
    instance->_topMvm = savedMvm;
    instance->_topMvmAttr = savedMvmAttr;
    instance->_compositeTopMvmAttr = nullptr;

    // The projection pass: the children drawn, then again with the shadow subtracted.
    shadow->drawReceivers(instance);
    // These are pushed only after the first drawReceivers(), which must draw the children with
    // their normal look; the second adds the subtraction on top.
    kqAttr* const projected[] = {shadow->_textureStage0On,
                                 shadow->_shadowTextureBind,
                                 shadow->_textureMatrixOn,
                                 shadow->_texgenCamera,
                                 shadow->_viewToProjectedLightTextureMatrix,
                                 shadow->_blendOn,
                                 shadow->_blendFunc,
                                 shadow->_alphaOff};
    constexpr int32_t kProjected = int32_t(sizeof(projected) / sizeof(projected[0]));
    // Keeps the unit of each push, -1 where there was none, so the reverse loop pops exactly what
    // was pushed.
    int32_t units[kProjected];
    for (int32_t i = 0; i < kProjected; ++i)
        units[i] = push(b, projected[i]);
    shadow->drawReceivers(instance);
    for (int32_t i = kProjected - 1; i >= 0; --i)
        pop(b, units[i]);
    // A STOP from a child or caster ends only the loop it came from. The remaining passes still
    // run, the pushed state is popped, and the traversal goes on.
    return KQ_TRAVERSAL_CONTINUE;
}

} // namespace ShadowFunctions

} // namespace Vyx::Sg
