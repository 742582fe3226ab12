#pragma once
// The render traversal: applied to a render layer's root once a frame, it culls against the
// view frustum, keeps one attribute stack per unit, turns visible geometry into render
// packages and lets its sorter build the display list handed to the render queue.
#include "engine/math/linear/kqMatrix44.h"
#include "engine/sg/common/kqBlendMatrixTraversalInfo.h"
#include "engine/sg/sorter/kqSorter.h"
#include "engine/sg/stacks/kqAttrStackManager.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Gfx
{
class kqVisualContext;
class kqCapabilityManager;
} // namespace Vyx::Gfx

namespace Vyx::Attrs
{
class kqAttr;
class kqAttrList;
class kqAttrDefaultManager;
class kqDisplayListAttr;
class kqModelViewMatrixAttr;
class kqProjectionMatrixAttr;
class kqTextureMatrixAttr;
class kqBlendMatricesAttr;
class kqDebugTokenAttr;
class kqClippingStateAttr;
} // namespace Vyx::Attrs

namespace Vyx::Sg
{

class kqCommonTraversalInstance;

// Stack units of the fixed handles this traversal pushes itself.
inline constexpr int32_t kModelViewMatrixUnit = 1;
inline constexpr int32_t kProjectionMatrixUnit = 2;
inline constexpr int32_t kBlendMatricesUnit = 3;
inline constexpr int32_t kBlendStateUnit = 5;
inline constexpr int32_t kAlphaStateUnit = 8;
inline constexpr int32_t kTextureBindUnit = 24;
inline constexpr int32_t kTextureMatrixUnit = 104;
inline constexpr int32_t kTextureMatrixUnitCount = 32;
inline constexpr int32_t kDebugTokenUnit = 136;
inline constexpr uint32_t kGeometryInvisibleFlag = 32; // IS_INVISIBLE

class kqCommonTraversal : public kqTraversal
{
    KQ_DECLARE_CLASS(kqCommonTraversal, kqTraversal)
public:
    Gfx::kqCapabilityManager* _capabilityManager;
    Attrs::kqAttrDefaultManager* _defaultManager;
    kqAttrStackManager* _attrStackManager;
    kqSorter* _sorter;
    Gfx::kqVisualContext* _vc;
    Math::kqMatrix44f _viewMatrix;
    Math::kqMatrix44f _viewMatrixInverse;
    Math::kqMatrix44f _projMatrix;
    Attrs::kqModelViewMatrixAttr* _defaultMvmAttr;
    Attrs::kqProjectionMatrixAttr* _defaultProjAttr;
    Attrs::kqTextureMatrixAttr* _defaultTextureMatrixAttr;
    Attrs::kqBlendMatricesAttr* _defaultBlendMatricesAttr;
    Attrs::kqDebugTokenAttr* _defaultDebugTokenAttr;
    kqBlendMatrixTraversalInfo* _blendMatrixTraversalInfo;
    bool _occlusionState;
    bool _frustCullState;
    Attrs::kqClippingStateAttr* _clippingOffAttr;
    // The occlusion buffer (a kqOcclusionData; occlusion is off while null).
    Core::kqObject* _occlusionData;
    bool _resetRenderPackageBuilder;

    // Class statics.
    static uint32_t _dynamicBoneBlendMatricesBufferOffset;
    static Core::kqMemoryRefValue _dynamicBoneBlendMatricesBuffer;
    static kqMemoryRefList* _dynamicBoneBlendMatricesArrays;
    static uint32_t _dynamicBoneBlendMatricesHighWater;
    static kqBlendMatrixTraversalInfo* _sharedBlendMatrixTraversalInfo;

    static constexpr int32_t kMaxDynamicBufferSize = 64 << 20;
    static constexpr int32_t kPaletteRecordRoom = 1000;

    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    void endFrame() override;
    Core::kqMetaObject* getInstanceMeta() override;
    void beginInstance(kqTraversalInstance* instance) override;
    void endInstance(kqTraversalInstance* instance) override;

    // Own virtual operations, in slot order.
    virtual void setVisualContext(Gfx::kqVisualContext* device);
    virtual Attrs::kqDisplayListAttr* finishFrame();
    virtual void setViewMatrix(const Math::kqMatrix44f& m);
    virtual void setProjectionMatrix(const Math::kqMatrix44f& m);

    void reattachManagers();
    static void resetSharedBlendMatrices();
    static void initializeStatics();
    static void releaseStatics();
};

class kqCommonTraversalInstance : public kqTraversalInstance
{
    KQ_DECLARE_CLASS(kqCommonTraversalInstance, kqTraversalInstance)
public:
    kqRenderPackageBuilder _rpBuilder;
    Core::kqStream* _outputAttrs;
    Core::kqStream* _outputRenderPackages;
    Core::kqPtrMemoryPool* _outputPool;
    Math::kqMatrix44f* _boneMatrixPalette;
    Math::kqMatrix44f* _blendMatrixPalette;
    int32_t _blendMatrixPaletteLength;
    Attrs::kqModelViewMatrixAttr* _topMvmAttr;
    Attrs::kqProjectionMatrixAttr* _topProjAttr;
    Math::kqMatrix44f _topMvm;
    Math::kqMatrix44f _topProj;
    Math::kqMatrix44f _compositeMatrix;
    Attrs::kqModelViewMatrixAttr* _compositeTopMvmAttr;
    Attrs::kqProjectionMatrixAttr* _compositeTopProjAttr;
    kqSorter* _sorter;
    Math::kqMatrix44f _viewMatrix;
    Math::kqMatrix44f _inverseViewMatrix;
    bool _useTransparentRenderPackages;
    bool _useAlphaTestRenderPackages;
    bool _useOpaqueDistance;
    bool _useTransparentDistance;
    bool _useAlphaTestDistance;
    bool _useZSort;
    Core::kqObject* _occlusionData;

    // Not reflected: the texture key of the last texture binding asked about (a geometry's
    // key without distance sorting), so siblings under one binding look it up once.
    const Attrs::kqAttr* _keyedTextureBind;
    uint32_t _textureKey;

    void userInstantiate(bool fromFile) override;
    void userDeallocateFields() override;
    // The key of the texture binding in force; the builder must be initialised.
    uint32_t textureKey()
    {
        const Attrs::kqAttr* bind = _rpBuilder._unitCount > kTextureBindUnit ? _rpBuilder.getAttrInForce(kTextureBindUnit)
                                                                            : nullptr;
        return bind && bind == _keyedTextureBind ? _textureKey : textureKeyOf(bind);
    }
    uint32_t textureKeyOf(const Attrs::kqAttr* bind);

    void begin(kqTraversal* traversal) override;
    void registerFunctions() override;
    void setup() override;
    void finish() override;
    void reset() override;
    void releaseStreams() override;
    void replay() override;
    bool isOutOfMemory() override;
    // A job also needs a fresh state block when the child tests in force changed.
    bool isJobStateDirty() override;
    void clearJobStateDirty() override;
    // The job state block: the base's time and test state, the changed stacks as pairs
    // {attribute, unit word} ended by {0, 0}, then the sorter, the bone palette, the blend
    // palette and its length. Read back, the reader's stacks are those of the writer.
    void writeState(Core::kqStream* stream) override;
    void readState(Core::kqStream* stream) override;
    void prepareJob() override;

    kqCommonTraversal* common() const { return static_cast<kqCommonTraversal*>(_traversal); }
    void takeSorter(kqSorter* sorter);

    // A copy of an attribute (its whole object, 16-byte aligned) in the run's output memory,
    // or null when that memory is exhausted (the run is then out of memory).
    Attrs::kqAttr* copyAttr(const Attrs::kqAttr* prototype);
    static Attrs::kqModelViewMatrixAttr* newModelViewMatrixAttr(kqCommonTraversalInstance* instance,
                                                               const Math::kqMatrix44f& parent,
                                                               const Math::kqMatrix44f& local);
    static const Math::kqMatrix44f& getModelViewProjectionMatrix(kqCommonTraversalInstance* instance);
    static Attrs::kqProjectionMatrixAttr* getCurrentProjectionAttr(kqCommonTraversalInstance* instance);
    // A copy of the texture-matrix prototype with _m = m x (the unit's texture matrix in
    // force). Null, with a report, when the output memory is full or the unit is not one of
    // the 32 texture-matrix units.
    Attrs::kqTextureMatrixAttr* newTextureMatrixAttr(const Math::kqMatrix44f& m, int32_t unit);
    // The model-view matrix in force (the cached copy, refreshed when the attribute changed).
    const Math::kqMatrix44f& currentModelView();
    static bool pushDebugToken(kqCommonTraversalInstance* instance, int32_t tag, bool breakOnToken);
    static void popDebugToken(kqCommonTraversalInstance* instance);
    // count identity matrices for a palette; false (out of memory) when none can be had.
    static bool allocatePalette(Core::kqFieldMemory* record, int32_t count);

    static bool pushAttr(kqRenderPackageBuilder* builder, Attrs::kqAttr* attr, int32_t unit);
    static void popAttr(kqRenderPackageBuilder* builder, int32_t unit);
    // Every attribute of a list at its unit (class base plus its unit; refused units skipped),
    // and the pops in reverse; each answers how many it pushed (popped).
    static int32_t pushAttrList(kqRenderPackageBuilder* builder, const Attrs::kqAttrList* list);
    static int32_t popAttrList(kqRenderPackageBuilder* builder, const Attrs::kqAttrList* list);
    Attrs::kqAttr* getAttrInForce(int32_t unit) const;

    // The common child test: required flags, the frustum, then the occlusion step.
    static int32_t traverseChildTest(kqTraversalInstance* instance, kqNode*& node);
    // The occlusion step, set by the occlusion data's class hook; null: no occlusion step.
    // Answers 0 to visit the child, anything else to skip it.
    using OcclusionTest = int32_t (*)(kqCommonTraversalInstance* instance, kqNode* node);
    static OcclusionTest _occlusionTest;
};

// Replay commands of the common traversal (installed when the class registers).
namespace CommonCommands
{
void lightSet(kqTraversalInstance* instance, Core::kqStream* stream);
void blendMatrixSelect(kqTraversalInstance* instance, Core::kqStream* stream);
// Records command 1 as one piece: {number, selection node, attribute, palette, palette length,
// indices}. The replay builds the matrices once a frame per {node, palette} and gives the
// attribute that entry's tag.
bool recordBlendMatrixSelect(kqTraversalInstance* instance, kqNode* node, Attrs::kqBlendMatricesAttr* attr,
                             const Math::kqMatrix44f* palette, int32_t paletteLength, const int32_t* first,
                             const int32_t* end);
// Without a node: the attribute is its own selection (it shares matrices with no other).
bool recordBlendMatrixSelect(kqTraversalInstance* instance, Attrs::kqBlendMatricesAttr* attr,
                             const Math::kqMatrix44f* palette, int32_t paletteLength, const int32_t* first,
                             const int32_t* end);
// Command 2, the update of an actor's animation at the walk's time: recorded by the actor's
// node function, replayed on the game thread by the function the animation library installs.
using ActorUpdateFunction = void (*)(kqNode* actor, int32_t timeMs);
bool recordActorUpdate(kqTraversalInstance* instance, kqNode* actor, int32_t timeMs);
void actorUpdate(kqTraversalInstance* instance, Core::kqStream* stream);
void installActorUpdate(ActorUpdateFunction update);
// Seconds to whole ms, truncated; clamped to int, 0 for a time that is not a number.
int32_t timeInMs(float seconds);
bool recordLightSet(kqTraversalInstance* instance, kqNode* lightSet, Attrs::kqAttr* modelView);
void install();
} // namespace CommonCommands

// Node functions of the common traversal.
namespace CommonFunctions
{
KQ_TRAVERSAL_RETURN attrSet(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN overrideAttrSet(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN geometry(kqTraversalInstance* instance, kqNode*& node);
} // namespace CommonFunctions

} // namespace Vyx::Sg
