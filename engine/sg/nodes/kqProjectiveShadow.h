#pragma once
// A group that casts the shadow of its casters from one light onto its own subtree: each
// frame the casters are drawn flat into a small texture as the light sees them, then the
// children twice, the second time with that texture projected and subtracted.
#include <vector>

#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

class kqCommonTraversalInstance;

class kqProjectiveShadowShader : public kqGroup
{
    KQ_DECLARE_CLASS(kqProjectiveShadowShader, kqGroup)
public:
    // Smallest texture side: the inner viewport leaves a one-pixel border on each side.
    static constexpr int32_t kMinTextureSize = 3;

    void userInstantiate(bool fromFile) override;
    void finishRead() override;
    // A deep copy sets its own attributes up (its target and texture, not the source's); a
    // shallow one shares the source's, set up as they are.
    void userDeepCopy(const Core::kqObject* source) override;
    void userShallowCopy(const Core::kqObject* source) override;

    // Sets the render attributes up for the present texture size (again after a change).
    // False, nothing changed, for a side under kMinTextureSize: the node then draws its
    // children once, without a shadow (reported once).
    bool setUpShadow();
    bool isShadowSetUp() const { return _setUpWidth > 0; }
    // Sets up again when the texture size changed since the last set-up.
    void refreshSetUp()
    {
        if (_shadowTextureWidth != _setUpWidth || _shadowTextureHeight != _setUpHeight)
            setUpShadow();
    }
    // With a device: the shadow texture made on it and the shadow target drawn into that
    // texture (made while a device is held here; without one the target is storage of its own
    // that the projection pass never reads). False when either cannot be made. Only on the
    // thread that holds the device: it releases the textures a resize replaced.
    bool attachToDevice(Gfx::kqVisualContext* device);
    // On the thread that holds the device, before a draw: a texture made since the last
    // attach (a resize without the device) is attached, and the textures it replaced are
    // released, now that neither the target nor a GL call without the device can use them.
    // A texture made on a device that has ended is made again on this one.
    void settleOnDevice(Gfx::kqVisualContext* device);
    bool isAttachedToCurrentTexture() const;
    int32_t retiredTextureCount() const { return int32_t(_retired.size()); }
    void userRelease() override;
    // The light's view and projection and the eye-to-texture matrix for the model-view m.
    // A light whose frustum the builders refuse (near equal to far, a spot cutoff of 90
    // degrees or more) keeps the last projection.
    void computeMatrices(const Math::kqMatrix44f& modelView);
    // out = m x view x projection x (the texture-space bias) x _fitToViewport.
    void computeTextureMatrix(const Math::kqMatrix44f& m, const Math::kqMatrix44f& view,
                              const Math::kqMatrix44f& projection, Math::kqMatrix44f& out) const;
    void removeShadowCaster(kqNode* node);
    KQ_TRAVERSAL_RETURN drawReceivers(kqCommonTraversalInstance* instance);
    KQ_TRAVERSAL_RETURN drawCasters(kqCommonTraversalInstance* instance);

    kqNodeList* _shadowCasters;
    Attrs::kqLightAttr* _light;
    Math::kqVec4f _shadowColor;
    int32_t _shadowTextureWidth;
    int32_t _shadowTextureHeight;
    Math::kqVec3f _upVector;
    float _zNearLight;
    float _zFarLight;
    Math::kqMatrix44f _fitToViewport;
    Attrs::kqModelViewMatrixAttr* _lightMVMAttr;
    Attrs::kqProjectionMatrixAttr* _lightProjAttr;
    Attrs::kqTextureMatrixAttr* _viewToProjectedLightTextureMatrix;
    Attrs::kqColorAttr* _shadowColorAttr;
    Gfx::kqSurface* _shadowColorSurface;
    Attrs::kqSurfaceBindAttr* _shadowSurfaceBind;
    Attrs::kqCopyRenderDestinationAttr* _shadowRenderCopy;
    Attrs::kqTextureBindAttr2* _shadowTextureBind;
    Attrs::kqViewportAttr* _shadowViewport;
    Attrs::kqViewportAttr* _shadowInnerViewport;
    Attrs::kqTextureFunctionAttr* _shadowTextureFunc;
    Attrs::kqTextureCoordSourceAttr* _texgenCamera;
    Attrs::kqTextureMatrixStateAttr* _textureMatrixOn;
    Attrs::kqTextureStateAttr* _textureStage0On;
    Attrs::kqTextureStateAttr* _textureStage0Off;
    Attrs::kqBlendFunctionAttr* _blendFunc;
    Attrs::kqBlendStateAttr* _blendOn;
    Attrs::kqAlphaStateAttr* _alphaOff;
    Attrs::kqLightingStateAttr* _lightingOff;
    Attrs::kqDepthStateAttr* _depthOff;
    Attrs::kqClearAttr* _clear;
    Attrs::kqClearAttr* _frameBufferClear;

private:
    // The size the attributes were set up for (0: not set up); not reflected.
    int32_t _setUpWidth = 0;
    int32_t _setUpHeight = 0;
    // The texture the target was last attached to (not a reference: it is the bind's or in
    // _retired), and the replaced textures kept alive until the device can release them.
    const Attrs::kqTextureAttr2* _attachedTexture = nullptr;
    std::vector<Attrs::kqTextureAttr2*> _retired;
    void releaseRetired();
};

namespace ShadowFunctions
{
// The matrix step, the shadow pass and the projection pass; CONTINUE.
KQ_TRAVERSAL_RETURN projectiveShadow(kqTraversalInstance* instance, kqNode*& node);
} // namespace ShadowFunctions

} // namespace Vyx::Sg
