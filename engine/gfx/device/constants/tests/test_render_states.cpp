// The render-state setters over a device without a GL context: the constant each one
// caches, and the GL calls of the OpenGL ES layer on either path (recorded).
#include <cfloat>
#include <cstring>
#include <vector>

#include "engine/gfx/device/constants/kqRenderStateAttributes.h"
#include "engine/gfx/device/constants/tests/support_constants.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Testing;
using Math::kqVec3f;
using Math::kqVec4f;
using Math::kqVec4i;

namespace
{
// The fixture brings the device to a known state before each test: identity matrices, the standard
// constants registered, the fixed-function path chosen and nothing recorded. Its helpers read a
// constant's cached value back through the device's untyped fields, so a test can compare what was
// cached with what was sent to GL.
class RenderStates : public ConstantsTest
{
protected:
    void SetUp() override
    {
        ConstantsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would run on a device that was never made.
        if (HasFatalFailure())
            return;
        for (auto& m : device->_matrices) // as open leaves them
            m = Math::kqMatrix44fIdentity;
        device->registerStandardConstants();
        useFixedFunction(true);
        // The clear comes last, so a test may compare the whole call list and not only the calls
        // it caused after some offset.
        recorder->clear();
    }
    // Version and light table change together: ES 1.1 gets two GL lights, ES 2.0 gets none. The
    // light tests count on exactly two.
    void useFixedFunction(bool on)
    {
        device->_glVersion = KQ_GLES_VERSION(on ? kqGlesVersion11 : kqGlesVersion20);
        device->setLightTableSize(on ? 2 : 0);
    }
    static kqVCConstant* record(void* field) { return static_cast<kqVCConstant*>(field); }
    // Reads the first 32 bits of the value whatever its type, so a float constant comes back as
    // its bit pattern: 1.0f reads as 0x3F800000.
    static uint32_t word(void* field) { return *static_cast<uint32_t*>(record(field)->_value); }
    // Reads 16 bytes without checking the type, so it may only be used on a constant that holds
    // four words.
    static kqVec4i vec4i(void* field) { return *static_cast<kqVec4i*>(record(field)->_value); }
    static kqVec4f vec4f(void* field) { return *static_cast<kqVec4f*>(record(field)->_value); }
    // Searches every recorded line and not just the call under test, so a marker passed on through
    // some other GL call is found as well.
    bool noCallHoldsTheMarker() const
    {
        for (const std::string& c : recorder->calls)
            if (c.find("0xffffffff") != std::string::npos)
                return false;
        return true;
    }
};

// Compares bytes and not values: 0.0f and -0.0f differ here, and the expected numbers must be
// exact in binary.
bool same(const kqVec4i& a, const kqVec4i& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same(const kqVec4f& a, const kqVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

TEST_F(RenderStates, TheColorMaskIsOneByteAChannel)
{
    device->setColorMask(true, false, true, false);
    // Red sits in the lowest byte: red and blue on give 0xFF in bytes 0 and 2, green and alpha off
    // leave bytes 1 and 3 zero.
    EXPECT_EQ(word(device->_colorMaskConstant), 0x00FF00FFu);
    EXPECT_EQ(recorder->callsOf("glColorMask"), (std::vector<std::string>{"glColorMask 1010"}));
}

TEST_F(RenderStates, BlendFactorsWithoutAGlValueAreCachedButSkipped)
{
    device->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_SOURCE_COLOR, KQ_GFX_BLENDING_FUNCTION_ZERO);
    // The cache holds the two enumeration values in argument order, 2 for the source color and 0
    // for zero, even though no GL call follows.
    EXPECT_TRUE(same(vec4i(device->_blendingModeConstant), kqVec4i{2, 0, 0, 0}));
    EXPECT_TRUE(recorder->callsOf("glBlendFunc").empty());
    device->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    // A skipped pair must not block the next one: 0x302 and 0x303 are GL_SRC_ALPHA and
    // GL_ONE_MINUS_SRC_ALPHA.
    EXPECT_EQ(recorder->callsOf("glBlendFunc"), (std::vector<std::string>{"glBlendFunc 0x302 0x303"}));
}

TEST_F(RenderStates, StencilOperationsGoFailDepthFailPass)
{
    device->setStencilOps(KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_REPLACE,
                          KQ_GFX_STENCIL_OPERATION_INCR);
    // The setter's second operation arrives as GL's third argument and its third as GL's second:
    // REPLACE (0x1e01) is used when the depth test passes, INCR (0x1e02) when it fails. The cached
    // vector below keeps the setter's own order.
    EXPECT_EQ(recorder->callsOf("glStencilOp"), (std::vector<std::string>{"glStencilOp 0x1e00 0x1e02 0x1e01"}));
    EXPECT_TRUE(same(vec4i(device->_stencilOpsConstant), kqVec4i{0, 2, 3, 0}));
}

TEST_F(RenderStates, ClearDepthWithinTheToleranceChangesNothing)
{
    device->setClearDepth(1.0f);
    recorder->clear();
    // This literal is a different float from 1.0f, a few steps above it, so only a comparison with
    // a tolerance can leave both the cached word and GL alone.
    device->setClearDepth(1.0000003f);
    EXPECT_EQ(word(device->_clearDepthConstant), 0x3F800000u);
    EXPECT_TRUE(recorder->calls.empty());
    device->setClearDepth(1.001f);
    float stored;
    std::memcpy(&stored, record(device->_clearDepthConstant)->_value, 4);
    EXPECT_EQ(stored, 1.001f);
    EXPECT_EQ(recorder->callsOf("glClearDepthf").size(), 1u);
}

TEST_F(RenderStates, DepthOffsetEnablesOnlyPastTheTolerance)
{
    device->setDepthOffset(0.0f, 0.0f);
    // With both offsets zero GL_POLYGON_OFFSET_FILL (0x8037) is switched off, yet the offset
    // itself is still sent, so GL never keeps an older one.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"glDisable 0x8037", "glPolygonOffset 0 0"}));
    recorder->clear();
    // One non-zero offset is enough to enable, and 1e-6 already counts, so the tolerance here has
    // to stay below that.
    device->setDepthOffset(0.0f, 1e-6f);
    EXPECT_EQ(recorder->calls.front(), "glEnable 0x8037");
}

TEST_F(RenderStates, PerStageSettersWriteTheirStagesElement)
{
    device->setTextureStageFunction(1, KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA, KQ_GFX_TEXTURE_FUNCTION_ADD);
    // The stage's element is read from the vector's storage, since the constant stands for all
    // stages at once. One call with COLOR_AND_ALPHA must write element 1 of both vectors.
    EXPECT_EQ(static_cast<int32_t*>(device->_textureFunctionColor._storage._block)[1], 2);
    EXPECT_EQ(static_cast<int32_t*>(device->_textureFunctionAlpha._storage._block)[1], 2);
    EXPECT_TRUE(kqShaderConstantHelper::isChanged(record(device->_textureFunctionColorConstant)));

    device->setTextureDimensions(256.0f, 128.0f, 0);
    // The last two components are the reciprocals, 1/256 = 0.00390625 and 1/128 = 0.0078125.
    // Powers of two keep them exact for the byte comparison.
    EXPECT_TRUE(same(static_cast<kqVec4f*>(device->_textureDimensions._storage._block)[0],
                     kqVec4f{256.0f, 128.0f, 0.00390625f, 0.0078125f}));
}

TEST_F(RenderStates, LightsShareTheGlLightsTheirTableHolds)
{
    // The table has two GL lights, so a takes index 0 and b the other one, which leaves nothing
    // for c until one of them is turned off or deleted.
    int32_t a = device->createLight(KQ_GFX_LIGHT_TYPE_POINT);
    int32_t b = device->createLight(KQ_GFX_LIGHT_TYPE_POINT);
    int32_t c = device->createLight(KQ_GFX_LIGHT_TYPE_SPOT);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    EXPECT_TRUE(device->setLightState(a, true));
    EXPECT_TRUE(device->setLightState(b, true));
    EXPECT_FALSE(device->setLightState(c, true)); // both GL lights held by lights that are on
    EXPECT_EQ(device->lightRecord(c)->_glIndex, -1);
    EXPECT_TRUE(device->setLightState(a, false));
    EXPECT_TRUE(device->setLightState(c, true)); // takes a's GL light
    EXPECT_EQ(device->lightRecord(c)->_glIndex, 0);
    EXPECT_EQ(device->lightRecord(a)->_glIndex, -1);
    EXPECT_FALSE(device->setLightState(a, true)); // looks anew: none is free
    // Deleting a light that is on must give its GL light back, otherwise a could not be turned on
    // in the next line.
    device->deleteLight(b);
    EXPECT_TRUE(device->setLightState(a, true));
    device->deleteLight(a);
    device->deleteLight(c);
}

// Lights live in the elements of the device's light pool: made there with the pool's bucket,
// made anew when deleted, and let go with the device, deleted or not.
TEST_F(RenderStates, LightsLiveInTheirPoolsElementsAndGoWithTheDevice)
{
    Core::kqMetaObject* meta = kqOglInternalLight::getClassMetaSafe();
    // The instance count is compared with itself and not with zero, because other code may already
    // have made lights of this class.
    const int32_t before = meta->getInstanceCount(false);
    int32_t a = device->createLight(KQ_GFX_LIGHT_TYPE_SPOT);
    ASSERT_GE(a, 0);
    // Taken after the first light, when its bucket exists. Deleting and remaking a light must
    // leave this number as it is, since the element is reused in place.
    const int32_t made = meta->getInstanceCount(false);
    kqOglInternalLight* record = device->lightRecord(a);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(device->_lightPool, nullptr);
    EXPECT_TRUE(device->_lightPool->contains(record));
    EXPECT_GE(uint32_t(device->_lightPool->_elementSize), uint32_t(meta->_sizeofSize));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(kqOglInternalLight), 0u);
    EXPECT_EQ(record->getMeta(), meta);
    EXPECT_EQ(record->_type, KQ_GFX_LIGHT_TYPE_SPOT);

    // The record is given a color and a GL light before it is deleted, so that the checks on the
    // reused element prove its defaults were restored and not just left untouched.
    device->setLightDiffuse(a, kqVec4f{0.25f, 0.5f, 0.75f, 1.0f});
    ASSERT_TRUE(device->setLightState(a, true));
    device->deleteLight(a);
    EXPECT_EQ(device->lightRecord(a), nullptr);
    int32_t b = device->createLight(KQ_GFX_LIGHT_TYPE_POINT);
    ASSERT_EQ(b, a); // the same element, made anew
    kqOglInternalLight* again = device->lightRecord(b);
    ASSERT_EQ(again, record);
    EXPECT_TRUE(same(again->_diffuse, kqVec4f{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(again->_glIndex, -1);
    EXPECT_EQ(again->_enabled, 0);
    EXPECT_EQ(meta->getInstanceCount(false), made); // nothing made outside the pool

    int32_t c = device->createLight(KQ_GFX_LIGHT_TYPE_DIRECTIONAL); // never deleted
    ASSERT_GE(c, 0);
    EXPECT_NE(c, b);
    // Past the first bucket: each handle still names its own light.
    std::vector<int32_t> more;
    // Seventy more lights are meant to outgrow one bucket, which the bucket count below confirms.
    for (int i = 0; i < 70; ++i)
        more.push_back(device->createLight(KQ_GFX_LIGHT_TYPE_POINT));
    EXPECT_GT(device->_lightPool->getBucketCount(), 1u);
    for (size_t i = 0; i < more.size(); ++i)
    {
        ASSERT_GE(more[i], 0) << i;
        ASSERT_NE(device->lightRecord(more[i]), nullptr) << i;
        // Writing all the values first and reading them in a second loop exposes shared records:
        // if two handles named one light, the later write would have replaced the earlier value.
        device->lightRecord(more[i])->_cutoffAngle = float(i);
    }
    for (size_t i = 0; i < more.size(); ++i)
        EXPECT_EQ(device->lightRecord(more[i])->_cutoffAngle, float(i)) << i;
    device->deleteLight(more[69]);
    EXPECT_EQ(device->lightRecord(more[69]), nullptr);
    // A freed element past the first bucket is handed out again under the same handle.
    EXPECT_EQ(device->createLight(KQ_GFX_LIGHT_TYPE_POINT), more[69]);
    // The constants go while the device is still there, then the device's reference, then the
    // pointer, so nothing later reaches the released device through it. Light c and most of the
    // seventy are still undeleted at this point.
    device->releaseShaderConstants();
    device->release();
    device = nullptr;
    EXPECT_EQ(meta->getInstanceCount(false), before);
}

TEST_F(RenderStates, ADirectionalLightReachesGlAsItsReversedDirection)
{
    int32_t light = device->createLight(KQ_GFX_LIGHT_TYPE_DIRECTIONAL);
    device->setLightDirection(light, kqVec3f{0.0f, 0.0f, -1.0f});
    recorder->clear();
    ASSERT_TRUE(device->setLightState(light, true));
    // GL_POSITION (0x1203) of a directional light points towards the light, while the setter takes
    // the way the light travels. So (0, 0, -1) is negated to (-0, -0, 1), and the recorder prints
    // the negative zeros.
    EXPECT_EQ(recorder->callsOf("glLightfv 0x4000 0x1203"),
              (std::vector<std::string>{"glLightfv 0x4000 0x1203 -0 -0 1"}));
    device->deleteLight(light);
}

TEST_F(RenderStates, OnEs2TheConstantsChangeWithoutFixedFunctionCalls)
{
    useFixedFunction(false);
    device->setFogState(true);
    device->setColor(kqVec4f{1, 0, 0, 1});
    device->setLightingState(true);
    device->setTextureMatrixState(0, true);
    // The same setters do make GL calls on ES 1.1. Here they may touch only the cached constants,
    // which the next lines read back.
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(word(device->_fogEnableConstant), 1u);
    EXPECT_TRUE(same(vec4f(device->_colorConstant), kqVec4f{1, 0, 0, 1}));
    int32_t light = device->createLight(KQ_GFX_LIGHT_TYPE_POINT);
    // With a light table of size zero no light can get a GL light, but the record still takes its
    // properties, as the diffuse color below shows.
    EXPECT_FALSE(device->setLightState(light, true));
    device->setLightDiffuse(light, kqVec4f{0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_EQ(device->lightRecord(light)->_diffuse.x, 0.5f);
    device->deleteLight(light);
}

// Faults: values outside a state's enumeration, and stages past the per-stage vectors.

TEST_F(RenderStates, AStateWithoutAGlValueNeverReachesGlAndIsReportedOnce)
{
    struct Case
    {
        const char* what;
        bool fixedFunction;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // device as its argument.
        void (*set)(kqVisualContext*);
        const char* call; // the GL call that must not be made
    };
    const Case cases[] = {
        {"stencil op out of range", false,
         [](kqVisualContext* d) {
             d->setStencilOps(KQ_GFX_STENCIL_OPERATION(9), KQ_GFX_STENCIL_OPERATION_KEEP, KQ_GFX_STENCIL_OPERATION_KEEP);
         },
         "glStencilOp"},
        {"wrapping stencil op on ES 1.1", true,
         [](kqVisualContext* d) {
             // This value is inside the enumeration, unlike the others, but the wrapping
             // operations are not part of core ES 1.1, so the case only makes sense on the
             // fixed-function path.
             d->setStencilOps(KQ_GFX_STENCIL_OPERATION_INCR_WRAP, KQ_GFX_STENCIL_OPERATION_KEEP,
                              KQ_GFX_STENCIL_OPERATION_KEEP);
         },
         "glStencilOp"},
        {"blend factor out of range", false,
         [](kqVisualContext* d) {
             d->setBlendingMode(KQ_GFX_BLENDING_FUNCTION(11), KQ_GFX_BLENDING_FUNCTION_ONE);
         },
         "glBlendFunc"},
        {"depth function out of range", false,
         [](kqVisualContext* d) { d->setDepthTestFunction(KQ_GFX_DEPTH_TEST_FUNCTION(8)); }, "glDepthFunc"},
        {"stencil function out of range", false,
         [](kqVisualContext* d) { d->setStencilFunc(KQ_GFX_STENCIL_FUNCTION(-1)); }, "glStencilFunc"},
        {"alpha function out of range", true,
         [](kqVisualContext* d) { d->setAlphaFunc(KQ_GFX_ALPHA_FUNCTION(12)); }, "glAlphaFunc"},
        {"cull face out of range", false,
         [](kqVisualContext* d) { d->setCullFaceMode(KQ_GFX_CULL_FACE_MODE(2)); }, "glCullFace"},
        {"shading mode out of range", true,
         [](kqVisualContext* d) { d->setShadingMode(KQ_GFX_SHADING_MODE(3)); }, "glShadeModel"},
        {"fog mode out of range", true,
         [](kqVisualContext* d) {
             kqFogParams fog{};
             // The call to look for includes GL_FOG_MODE (0xb65), so glFogf calls for other fog
             // parameters do not fail the case.
             fog._mode = KQ_GFX_FOG_MODE(3);
             d->setFogParams(fog);
         },
         "glFogf 0xb65"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // The path is chosen before the recorder is cleared, so only calls made by the setter
        // itself are looked at.
        useFixedFunction(k.fixedFunction);
        recorder->clear();
        reports().clear();
        k.set(device);
        // The second set repeats the value that is now cached; neither the first attempt nor the
        // repeat may reach GL.
        k.set(device);
        EXPECT_TRUE(recorder->callsOf(k.call).empty());
        EXPECT_TRUE(noCallHoldsTheMarker());
    }
    // The cache keeps what was asked for: the shaders still see it.
    EXPECT_TRUE(same(vec4i(device->_stencilOpsConstant), kqVec4i{4, 0, 0, 0}));
    EXPECT_EQ(word(device->_depthTestFunctionConstant), 8u);
    EXPECT_LE(countReports("stencil operations"), 1);
}

TEST_F(RenderStates, AStagePastThePerStageVectorsIsRefused)
{
    // Stages 0 and 1 are the valid ones. If the vectors grew, stage 2 below would become legal and
    // the test would no longer try the first stage past the end.
    ASSERT_EQ(device->_textureEnable._count, 2u);
    struct Case
    {
        // Also the text searched for in the reports, so it must match the setter's name there. The
        // two overloads of setTextureStageFunction share one name.
        const char* what;
        void (*set)(kqVisualContext*, int32_t);
    };
    const Case cases[] = {
        {"setTextureStageState", [](kqVisualContext* d, int32_t s) { d->setTextureStageState(s, true); }},
        {"setTextureWrap",
         [](kqVisualContext* d, int32_t s) {
             d->setTextureWrap(KQ_GFX_TEXTURE_WRAP_REPEAT, KQ_GFX_TEXTURE_WRAP_REPEAT, s);
         }},
        {"setTextureFilter",
         [](kqVisualContext* d, int32_t s) {
             d->setTextureFilter(KQ_GFX_TEXTURE_FILTER_LINEAR, KQ_GFX_TEXTURE_FILTER_LINEAR, s);
         }},
        {"setTextureDimensions", [](kqVisualContext* d, int32_t s) { d->setTextureDimensions(4.0f, 4.0f, s); }},
        {"setTextureBorderColor", [](kqVisualContext* d, int32_t s) { d->setTextureBorderColor(kqVec4f{1, 1, 1, 1}, s); }},
        {"setTextureLodBias", [](kqVisualContext* d, int32_t s) { d->setTextureLodBias(1.0f, s); }},
        {"setTextureAniso", [](kqVisualContext* d, int32_t s) { d->setTextureAniso(4, s); }},
        {"setTextureStageFunction",
         [](kqVisualContext* d, int32_t s) { d->setTextureStageFunction(s, KQ_GFX_TEXTURE_FUNCTION_ADD); }},
        {"setTextureStageFunction",
         [](kqVisualContext* d, int32_t s) {
             d->setTextureStageFunction(s, KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA, KQ_GFX_TEXTURE_FUNCTION_ADD);
         }},
        {"setTextureMatrixState", [](kqVisualContext* d, int32_t s) { d->setTextureMatrixState(s, true); }},
    };
    draw(); // empties the changed list
    for (const Case& k : cases)
        for (int32_t stage : {-1, 2, 16, 1000000})
        {
            SCOPED_TRACE(std::string(k.what) + " stage " + std::to_string(stage));
            reports().clear();
            k.set(device, stage);
            EXPECT_EQ(countReports(k.what), 1);
            // The list was emptied before the loop, so a null head shows that the refused setter
            // queued nothing, not even a constant whose value stayed the same.
            EXPECT_EQ(helper->dirtyHead(), nullptr);
        }
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RenderStates, TheTextureMatrixLoadKeepsTheUnitAndModeCaches)
{
    device->setTextureMatrixState(1, true);
    device->setTextureMatrixState(1, false);
    // Unit 1 (0x84c1) and the texture matrix mode (0x1702) are selected once. The second set finds
    // both current and only loads the matrix again; leaving the caches stale would show up as
    // extra or missing selects.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"glActiveTexture 0x84c1", "glClientActiveTexture 0x84c1",
                                                         "glMatrixMode 0x1702", "glLoadMatrixf 1 1 0",
                                                         "glLoadMatrixf 1 1 0"}));
}

// Render-state attributes reach the device through the setters.

TEST_F(RenderStates, RenderStateAttributesCallTheirSetters)
{
    namespace A = Vyx::Gfx::Attributes;
    A::kqCullFaceAttr{true, KQ_GFX_CULL_FACE_MODE_FRONT}.apply(*device);
    A::kqBlendFunctionAttr{KQ_GFX_BLENDING_FUNCTION_ONE, KQ_GFX_BLENDING_FUNCTION_ZERO, KQ_GFX_BLENDING_EQUATION_SUBTRACT}
        .apply(*device);
    A::kqDecalAttr{0.0f, 2.0f}.apply(*device);
    A::kqColorAttr{kqVec4f{0.25f, 0.5f, 0.75f, 1.0f}}.apply(*device);
    A::kqBlendStateAttr{true, true}.apply(*device);
    // The whole list is compared, so the order of the apply calls above matters, as does each
    // attribute making no call beyond its own.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"glEnable 0xb44", "glCullFace 0x404", "glBlendFunc 0x1 0x0",
                                        "glBlendEquationOES 0x800a", "glEnable 0x8037", "glPolygonOffset 0 2",
                                        "glColor4f 0.25 0.5 0.75 1", "glEnable 0xbe2"}));
    EXPECT_EQ(word(device->_blendingAlphaToCoverageConstant), 0u); // carried, not applied
    // 0x40000000 is the bit pattern of 2.0f, the decal's second value, which GL receives as the
    // second argument of glPolygonOffset.
    EXPECT_EQ(word(device->_depthOffsetOffsetConstant), 0x40000000u);

    // A unit read from a file past the texture stages is refused by the setter.
    reports().clear();
    recorder->clear();
    A::kqTextureMatrixStateAttr{int16_t(40), true}.apply(*device);
    // The negative unit must stay negative on its way from int16_t to the setter's stage; both bad
    // units have to be reported, one report each.
    A::kqTextureMatrixStateAttr{int16_t(-2), true}.apply(*device);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(countReports("setTextureMatrixState"), 2);
}

// The skinning uniform is bound to the palette's storage: each new palette must queue it, or
// every program keeps the first one delivered (the avatar drew in one pose whatever it played).
TEST_F(RenderStates, EachNewBlendPaletteQueuesTheSkinningUniform)
{
    kqVCConstant* blending = record(device->_blendVectorsConstant);
    ASSERT_NE(blending, nullptr);
    Math::kqMatrix44f m[2];
    for (int32_t pose = 0; pose < 2; ++pose)
    {
        draw(); // delivers the changed constants: the list is empty after it
        ASSERT_FALSE(kqShaderConstantHelper::isChanged(blending));
        m[0].makeIdentity();
        m[1].makeIdentity();
        // Only the x translation differs between the two palettes, so the check of the stored
        // float can tell which pose is in the storage.
        m[1].setTranslation(Math::kqVec3f{float(pose), 2.0f, 3.0f});
        ASSERT_EQ(device->setBlendMatrices(2, m), Core::kSuccess);
        EXPECT_TRUE(kqShaderConstantHelper::isChanged(blending)) << "pose " << pose;
        // Each matrix takes three vectors of four floats in the palette. Index 3 * 4 + 3 = 15
        // skips the 12 floats of matrix 0 and lands on the w of matrix 1's first vector, which
        // holds the x translation.
        EXPECT_EQ(static_cast<const float*>(blending->_value)[3 * 4 + 3], float(pose)); // matrix 1, column 0, w
    }
}
