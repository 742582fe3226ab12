#pragma once
// The render system's post-processing in its first form: the fade node, the material
// parameter set (the nine vq_* constants of the avatar and venue looks and the bloom), the
// scene target that layers 1-3 draw into, and on ES 2 layer 11, which shows the scene target
// on the window in a scene quad; on ES 2 the chain of layers 7-10 (downsample, two blurs,
// compose) through "Materials/postprocess.kqz", whose compose target layer 11 then shows.
//
// The makers of render textures, render surfaces and screen quads live here too; the render
// targets and the screenshot use them. Everything runs on the game thread; the makers that
// touch the device (texture creation, geometry set-up) need it held by the calling thread.
#include <cstdint>

#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqAttrUnits.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Core
{
class kqObjectDirectory;
}

namespace Vyx::Gfx
{
class kqMetaImage;
class kqVisualContext;
} // namespace Vyx::Gfx

namespace Vyx::Game
{

// An attribute made in code on `unit`: the stacks and the device read the cached unit, which
// only a file's read takes from _unitID, so a bind left with the cache's 0 landed on unit 0
// (the compose pass sampled the blurred highlights in place of the scene).
template <class Attr> void placeOnUnit(Attr* attr, int32_t unit)
{
    attr->_unitID = unit;
    attr->cacheUnitID(unit, Attrs::kqMaxTextureUnits);
}

// The running platform's variant of a pixel format ("<name>_zorva"), else the named format;
// null when neither is registered.
Gfx::kqMetaImage* findRenderFormat(const char* name);

// A texture bind on `unit` over a texture the device renders into: a new image of w x h in
// the format, sampled linearly and clamped, its device texture made on `device`. Null (with
// a report) when the format is unknown, the size is not positive or the texture cannot be
// made. One reference for the caller.
Attrs::kqTextureBindAttr2* createRenderTexture(Gfx::kqVisualContext* device, int32_t width, int32_t height,
                                               const char* format, int32_t unit, Core::kqMemoryPool* pool = nullptr);
// A surface bind that renders into the bind's texture, with a new depth surface of the size
// when `depthFormat` is named. Null (with a report) when a format or the texture is missing.
Attrs::kqSurfaceBindAttr* createRenderSurface(int32_t width, int32_t height, const char* colourFormat,
                                              const char* depthFormat, Attrs::kqTextureBindAttr2* texture,
                                              Core::kqMemoryPool* pool = nullptr);
// A geometry node holding one textured quad (two triangles) from (x, y) to (x + w, y + h),
// position and one texture coordinate; its top edge samples texture row v, its bottom edge
// row 0 (the layer projections have y down). Set up on `device` when one is given.
Sg::kqGeometry* createScreenQuad(Gfx::kqVisualContext* device, float x, float y, float w, float h, float u, float v,
                                 Core::kqMemoryPool* pool = nullptr);

// What post-processing reads of the tuning data and the device.
struct PostProcessingSettings
{
    bool programmable = true;
    bool bloomEnable = false;
    bool postEffectsEnable = false; // the blur targets and layers 7-9 (ES 2 only)
    float bloomThreshold = 0.3f;
    Math::kqVec4f newspaperFactor{0.7f, 0.7f, 0.7f, 1.0f};
};

class PostProcessing
{
public:
    static constexpr const char* kMaterialFile = "Materials/postprocess.kqz";
    // The three materials of the chain, by handle.
    enum Material : int32_t
    {
        kDownsample,
        kBlur,
        kCompose,
        kMaterialCount
    };
    static const char* materialHandle(int32_t material);

    // The material constants by their place in the parameter set.
    enum Constant : int32_t
    {
        kBloomEnabled,
        kAvatarNewspaperEnabled,
        kVenueNewspaperEnabled,
        kNewspaperFactor,
        kAvatarSilhouetteEnabled,
        kAvatarSilhouetteColor,
        kVenueSilhouetteEnabled,
        kVenueSilhouetteColor,
        kBloomThreshold,
        kConstantCount
    };
    static const char* constantName(int32_t constant);

    PostProcessing() = default;
    ~PostProcessing() { shutdown(); }
    PostProcessing(const PostProcessing&) = delete;
    PostProcessing& operator=(const PostProcessing&) = delete;

    // Builds the fade node, the material parameter set, the scene target with its "d16" depth
    // and the shared attributes (the device is held by the calling thread). False, with what
    // was made released, when a part cannot be made.
    bool setup(Gfx::kqVisualContext* device, const PostProcessingSettings& settings,
               Core::kqMemoryPool* pool = nullptr);
    // Releases everything setup made (layer 11's content stays with the layer) and unloads the
    // materials' file.
    void shutdown();
    bool isSetUp() const { return _materialParameters != nullptr; }

    // On ES 2: the scene target bound on unit 0, texture unit 0 on, depth test and writes off,
    // and a scene quad, appended to layer 11 (drawn to the window). Nothing on ES 1.1, where
    // the slide show brings the scene to the window.
    void fillWindowLayer(Sg::kqAttrSet* layer11, Gfx::kqVisualContext* device);
    // On ES 2 with the chain's three materials bound: layers 7-9 (with post effects) and 10
    // filled, and layer 11 (filled after) shows the compose target. Without them the layers
    // keep their layer attributes and layer 11 shows the scene target: a material node whose
    // material is missing draws nothing, and the window would show an undrawn target.
    // `layers` are layers 7 to 10 in order.
    void fillChainLayers(Sg::kqAttrSet* const layers[4], Gfx::kqVisualContext* device);
    // Whether layers 7-10 carry the chain (layer 11 then shows the compose target).
    bool isChainLive() const { return _chainLive; }
    // Whether each of the three nodes' handles names a material now.
    bool materialsBound() const;
    // Layer 11 shows the scene target through its quad, or, while the scene target holds
    // nothing but a clear, clears the window to that colour: the same picture without shading
    // the whole window (on a software rasteriser the quad costs about a frame of its own).
    void showSceneTarget(Sg::kqAttrSet* layer11, bool show, const Math::kqVec4f& clearColour);
    bool isSceneTargetShown() const { return _sceneShown; }

    Attrs::kqShaderParametersAttr* getMaterialParameters() const { return _materialParameters; }
    Attrs::kqSurfaceBindAttr* getSceneTargetBinding() const { return _sceneTargetBinding; }
    Attrs::kqTextureBindAttr2* getSceneTargetTexture() const { return _sceneTarget; }
    Attrs::kqDepthStateAttr* getDepthOff() const { return _depthOff; }
    Attrs::kqDepthWriteStateAttr* getDepthWriteOff() const { return _depthWriteOff; }
    Attrs::kqTextureStateAttr* getTextureUnit0On() const { return _textureUnit0On; }
    Attrs::kqTextureStateAttr* getTextureUnit1On() const { return _textureUnit1On; }
    // ES 2: 320 x 480, no depth; null on ES 1.1.
    Attrs::kqTextureBindAttr2* getComposeTarget() const { return _compose.texture; }
    Attrs::kqSurfaceBindAttr* getComposeTargetBinding() const { return _compose.surface; }
    // With post effects on ES 2: A's texture on unit 1 (and a second bind on unit 0), B's on 0.
    Attrs::kqTextureBindAttr2* getBlurTargetA() const { return _blurA.texture; }
    Attrs::kqTextureBindAttr2* getBlurTargetAUnit0() const { return _blurAUnit0; }
    Attrs::kqSurfaceBindAttr* getBlurTargetABinding() const { return _blurA.surface; }
    Attrs::kqTextureBindAttr2* getBlurTargetB() const { return _blurB.texture; }
    Attrs::kqSurfaceBindAttr* getBlurTargetBBinding() const { return _blurB.surface; }
    // The horizontal (unit 4, index 0) and vertical (unit 5, index 1) "vq_blur_texel_offset" sets.
    Attrs::kqShaderParametersAttr* getBlurOffsets(int32_t vertical) const
    {
        return vertical == 0 || vertical == 1 ? _blurOffsets[vertical] : nullptr;
    }
    // The chain's material nodes (made whether or not their materials are bound).
    Sg::kqNode* getMaterialNode(int32_t material) const
    {
        return material >= 0 && material < kMaterialCount ? _materialNodes[material] : nullptr;
    }

    // 320 x 480 on ES 2; 512 x 512 (a power of two, its top-left 320 x 480 used) on ES 1.1.
    int32_t getSceneTargetWidth() const { return _programmable ? 320 : 512; }
    int32_t getSceneTargetHeight() const { return _programmable ? 480 : 512; }
    int32_t getBlurTargetWidth() const { return _programmable ? 80 : 128; }
    int32_t getBlurTargetHeight() const { return _programmable ? 120 : 128; }
    // A 320 x 480 quad sampling the scene target's used part; an 80 x 120 one for the blur.
    Sg::kqGeometry* createSceneQuad(Gfx::kqVisualContext* device) const;
    Sg::kqGeometry* createBlurQuad(Gfx::kqVisualContext* device) const;

    // The fade node: its colour, blending on, texture unit 0 off and a full-screen quad. The
    // render system adds it to layer 12 while a fade runs.
    Sg::kqAttrSet* getFadeNode() const { return _fadeNode; }
    void setFadeColour(const Math::kqVec4f& colour);
    Math::kqVec4f getFadeColour() const;

    // The look switches and colours (the lighting manager sets them).
    void setAvatarNewspaperEnabled(bool on) { setBool(kAvatarNewspaperEnabled, on); }
    void setVenueNewspaperEnabled(bool on) { setBool(kVenueNewspaperEnabled, on); }
    void setAvatarSilhouetteEnabled(bool on) { setBool(kAvatarSilhouetteEnabled, on); }
    void setVenueSilhouetteEnabled(bool on) { setBool(kVenueSilhouetteEnabled, on); }
    void setAvatarSilhouetteColor(float r, float g, float b, float a) { setVector(kAvatarSilhouetteColor, {r, g, b, a}); }
    void setVenueSilhouetteColor(float r, float g, float b, float a) { setVector(kVenueSilhouetteColor, {r, g, b, a}); }
    // Every visible frame: the bloom switch and threshold from the tuning data.
    void updateConstants(bool bloomEnable, float bloomThreshold);

    // A constant of the set (null before setup or past the count).
    Attrs::kqShaderConstantData* getConstant(int32_t constant) const;

private:
    struct Target
    {
        Attrs::kqTextureBindAttr2* texture = nullptr;
        Attrs::kqSurfaceBindAttr* surface = nullptr;
    };
    static Target makeTarget(Gfx::kqVisualContext* device, int32_t w, int32_t h, const char* depth, int32_t unit,
                             Core::kqMemoryPool* pool);
    static void release(Target& target);
    bool setupChain(Gfx::kqVisualContext* device, const PostProcessingSettings& settings, Core::kqMemoryPool* pool);
    void setBool(int32_t constant, bool on);
    void setVector(int32_t constant, const Math::kqVec4f& value);

    bool _programmable = true;
    Sg::kqAttrSet* _fadeNode = nullptr;
    Attrs::kqColorAttr* _fadeColour = nullptr;
    Attrs::kqShaderParametersAttr* _materialParameters = nullptr;
    Attrs::kqTextureBindAttr2* _sceneTarget = nullptr;
    Attrs::kqSurfaceBindAttr* _sceneTargetBinding = nullptr;
    Attrs::kqDepthStateAttr* _depthOff = nullptr;
    Attrs::kqDepthWriteStateAttr* _depthWriteOff = nullptr;
    Attrs::kqTextureStateAttr* _textureUnit0On = nullptr;
    Attrs::kqTextureStateAttr* _textureUnit1On = nullptr;
    Sg::kqGeometry* _sceneQuad = nullptr;      // layer 11's, while the layer holds it or not
    Attrs::kqClearAttr* _windowClear = nullptr; // in its place while the scene target is only a clear
    bool _sceneShown = true;
    bool _postEffects = false;
    Target _compose, _blurA, _blurB;
    Attrs::kqTextureBindAttr2* _blurAUnit0 = nullptr; // the second bind of A, for layer 8
    Attrs::kqShaderParametersAttr* _blurOffsets[2] = {};
    Core::kqObjectDirectory* _materialFile = nullptr;
    Sg::kqNode* _materialNodes[kMaterialCount] = {};
    bool _chainLive = false;
};

} // namespace Vyx::Game
