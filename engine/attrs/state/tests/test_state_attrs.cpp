// The state and frame attributes over a device without a GL context: their catalogue
// defaults, defaults made from a device that leave it unchanged, the direct constant
// writes, the colour-mask decoding and the flag's lowest bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
using Math::kqVec4f;

namespace
{

// Checks attributes on a device that has no GL context, using the bytes of its shader constants
// and its list of changed constants as the visible state. SetUp registers the libraries, builds a
// device with its standard constants and delivers them, so each test starts with nothing queued.
// Tests then apply attributes or make defaults from the device, and compare constants, queue,
// fields or static handles. TearDown goes the other way: attributes and managers, then the
// device's constants and the device, and the core registration last.
class StateAttrs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration runs from the base upwards: the attribute classes use the device's types,
        // and those are core objects.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        kqAttrsRegister();
        Core::kqReportCapture::start();
        device = static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, which
        // is why it checks device for null.
        ASSERT_NE(device, nullptr);
        device->_shaderConstantHelper->initialize();
        for (auto& m : device->_matrices)
            m = Math::kqMatrix44fIdentity;
        // The helper is initialised and the matrices are identity by now, so registration and the
        // delivery after it meet no unset matrix.
        device->registerStandardConstants();
        deliver();
    }
    void TearDown() override
    {
        // These go before the device because some, such as the default manager, hold a reference
        // to it.
        for (Core::kqObject* o : held)
            o->release();
        if (device)
        {
            device->releaseShaderConstants();
            device->release();
        }
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    // The changed constants delivered: nothing is queued afterwards.
    void deliver()
    {
        // Overwrites the current pixel shader handle, so a test can't rely on a handle it set
        // before a delivery.
        device->_currentPixelShaderHandle = 0;
        device->_shaderConstantHelper->updateShaderConstants(device);
    }
    bool nothingQueued() const
    {
        // An empty list can show as null or as the end marker, so both count as nothing queued.
        kqVCConstant* head = device->_shaderConstantHelper->dirtyHead();
        return !head || head == kqVCChangedEnd();
    }
    template <class T> T* make()
    {
        T* a = T::instantiateFromPool(nullptr);
        held.push_back(a);
        return a;
    }
    // Every standard constant's bytes, for before/after comparisons.
    std::vector<uint8_t> snapshot() const
    {
        // The bytes are joined in field order without names or lengths. That is enough to compare
        // one device with itself: a changed value alters bytes, and a constant that gains or loses
        // its value alters the length.
        std::vector<uint8_t> bytes;
        Core::kqMetaObject* meta = device->getMeta();
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            const char* name = meta->getIndexedMetaField(i)->name();
            const size_t n = std::strlen(name);
            // "Constant" has 8 letters, so at least 9 are needed for a name that only ends in it:
            // _timeConstant has 13 and is compared from its sixth letter. The length test comes
            // first because name + n - 8 would point before the string for a shorter name.
            if (n < 9 || std::strcmp(name + n - 8, "Constant") != 0)
                continue;
            // The field is picked by name alone, so a device field ending in "Constant" has to be
            // a pointer to a kqVCConstant.
            auto* c = *reinterpret_cast<kqVCConstant* const*>(meta->getIndexedMetaField(i)->address(device));
            // A constant that isn't there or has no value yet adds nothing.
            if (c && c->_value)
            {
                const auto* p = static_cast<const uint8_t*>(c->_value);
                bytes.insert(bytes.end(), p, p + kqVCStorageBytes(*c));
            }
        }
        return bytes;
    }
    kqVisualContext* device = nullptr;
    std::vector<Core::kqObject*> held;
};

} // namespace

TEST_F(StateAttrs, NewAttributesHoldTheCatalogueDefaults)
{
    // The values are read straight after instantiation, with no apply or synchronizeDefault
    // before, so they are what the pool instance itself starts with.
    auto* blend = make<kqBlendFunctionAttr>();
    EXPECT_EQ(blend->_src, KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    EXPECT_EQ(blend->_dst, KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    EXPECT_EQ(blend->_eq, KQ_GFX_BLENDING_EQUATION_ADD);
    EXPECT_TRUE(make<kqDepthStateAttr>()->_enabled);
    EXPECT_TRUE(make<kqDepthWriteStateAttr>()->_enabled);
    EXPECT_TRUE(make<kqClippingStateAttr>()->_enabled);
    EXPECT_TRUE(make<kqMultiSampleStateAttr>()->_enabled);
    EXPECT_FALSE(make<kqAlphaStateAttr>()->_enabled);
    EXPECT_FALSE(make<kqBlendStateAttr>()->_enabled);
    EXPECT_FALSE(make<kqStencilStateAttr>()->_enabled);
    EXPECT_FALSE(make<kqFogStateAttr>()->_enabled);
    EXPECT_FALSE(make<kqLightingStateAttr>()->_enabled);
    auto* stencil = make<kqStencilFunctionAttr>();
    EXPECT_EQ(stencil->_func, KQ_GFX_COMPARE_ALWAYS);
    EXPECT_EQ(stencil->_writeMask, 0xFFFFFFFFu);
    EXPECT_EQ(stencil->_readMask, 0xFFFFFFFFu);
    EXPECT_EQ(stencil->_stenPassZFailOp, KQ_GFX_STENCIL_OPERATION_KEEP);
    auto* fog = make<kqFogAttr>();
    EXPECT_EQ(fog->_mode, KQ_GFX_FOG_MODE_EXP2);
    EXPECT_EQ(fog->_farVal, 1000.0f);
    EXPECT_EQ(fog->_color.w, 1.0f);
    auto* dither = make<kqDitherStateAttr>();
    EXPECT_EQ(dither->_matrix, 0x4071263571603524ull);
    EXPECT_FALSE(dither->_enabled);
    auto* material = make<kqMaterialAttr>();
    EXPECT_EQ(material->_diffuse.x, 0.0f);
    EXPECT_EQ(material->_diffuse.w, 1.0f);
    EXPECT_EQ(make<kqAlphaFunctionAttr>()->_func, KQ_GFX_COMPARE_GEQUAL);
    EXPECT_EQ(make<kqDepthFunctionAttr>()->_func, KQ_GFX_COMPARE_LEQUAL);
    EXPECT_EQ(make<kqShadeModelAttr>()->_mode, KQ_GFX_SHADING_MODE_SMOOTH);
    EXPECT_EQ(make<kqDestinationAlphaAttr>()->_alpha, 255);
    auto* viewport = make<kqViewportAttr>();
    EXPECT_EQ(viewport->_nearZ, 0.0f);
    EXPECT_EQ(viewport->_farZ, 1.0f);
    auto* clear = make<kqClearAttr>();
    EXPECT_EQ(clear->_clearMode, 0u);
    EXPECT_EQ(clear->_depth, 1.0f);
    EXPECT_EQ(clear->_color.w, 1.0f);
    EXPECT_EQ(make<kqDebugTokenAttr>()->_tag, -1);
    auto* scissor = make<kqScissorAttr>();
    // Set before setRegion so that the check below shows that the region call leaves the flag
    // alone.
    scissor->_enb = true;
    scissor->setRegion(1, 2, 3, 4);
    EXPECT_TRUE(scissor->_enb);
    EXPECT_EQ(scissor->_h, 4);
}

TEST_F(StateAttrs, OneFlagFollowsTheFieldsOfTheAttributeBase)
{
    // The flag takes the first free byte after the base's fields.
    EXPECT_EQ(Core::kqMemberOffset(&kqAlphaStateAttr::_enabled), Core::kqMemberOffset(&kqAttr::_readOnlyCopy) + 1);
    EXPECT_EQ(Core::kqMemberOffset(&kqBlendStateAttr::_alphaToCoverageEnabled),
              Core::kqMemberOffset(&kqBlendStateAttr::_enabled) + 1);
    // Equal sizes mean that the flag lies in padding at the end of kqAttr. This depends on an ABI
    // that lets a derived class reuse its base's tail padding, as the Itanium C++ ABI does.
    EXPECT_EQ(sizeof(kqAlphaStateAttr), sizeof(kqAttr));
}

TEST_F(StateAttrs, DefaultsMadeFromTheDeviceLeaveItUnchanged)
{
    auto* manager = kqVisualContextAttrDefaultManager::instantiateFromPool(nullptr);
    // Being in held, the manager gives back its device reference before TearDown releases the
    // fixture's own.
    held.push_back(manager);
    manager->_visualContext = device;
    device->addRef();
    const Core::kqMetaGetter classes[] = {
        &kqAlphaStateAttr::getClassMetaSafe,      &kqAlphaFunctionAttr::getClassMetaSafe,
        &kqBlendStateAttr::getClassMetaSafe,      &kqBlendFunctionAttr::getClassMetaSafe,
        &kqDepthStateAttr::getClassMetaSafe,      &kqDepthFunctionAttr::getClassMetaSafe,
        &kqDepthWriteStateAttr::getClassMetaSafe, &kqStencilStateAttr::getClassMetaSafe,
        &kqStencilFunctionAttr::getClassMetaSafe, &kqCullFaceAttr::getClassMetaSafe,
        &kqClippingStateAttr::getClassMetaSafe,   &kqColorMaskAttr::getClassMetaSafe,
        &kqColorAttr::getClassMetaSafe,           &kqDitherStateAttr::getClassMetaSafe,
        &kqLightingStateAttr::getClassMetaSafe,   &kqMaterialAttr::getClassMetaSafe,
        &kqMaterialModeAttr::getClassMetaSafe,    &kqMaterialSpecularStateAttr::getClassMetaSafe,
        &kqSceneAmbientColorAttr::getClassMetaSafe, &kqNormalizeNormalsStateAttr::getClassMetaSafe,
        &kqVertexBlendStateAttr::getClassMetaSafe, &kqGlobalColorStateAttr::getClassMetaSafe,
        &kqMultiSampleStateAttr::getClassMetaSafe, &kqFogStateAttr::getClassMetaSafe,
        &kqFogAttr::getClassMetaSafe,             &kqDecalAttr::getClassMetaSafe,
        &kqPolygonModeAttr::getClassMetaSafe,     &kqShadeModelAttr::getClassMetaSafe,
        &kqPixelPipelineModeAttr::getClassMetaSafe, &kqVertexPipelineModeAttr::getClassMetaSafe,
        &kqClearAttr::getClassMetaSafe,           &kqTimeAttr::getClassMetaSafe,
        &kqScissorAttr::getClassMetaSafe,
    };
    // Not the defaults the classes carry, so that a field left unread would show.
    device->setAlphaFunc(KQ_GFX_COMPARE_LESS);
    device->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_ONE, KQ_GFX_BLENDING_FUNCTION_ZERO);
    device->setStencilOps(KQ_GFX_STENCIL_OPERATION_ZERO, KQ_GFX_STENCIL_OPERATION_INCR, KQ_GFX_STENCIL_OPERATION_INVERT);
    // Neighbouring channels differ, so a mask read one byte off would come back changed.
    device->setColorMask(true, false, true, false);
    device->setColor(kqVec4f{0.25f, 0.5f, 0.75f, 1.0f});
    device->setDepthOffset(2.0f, 3.0f);
    device->setClearDepth(0.5f);
    // The device starts with fog parameters (0, 0, 0, 0), which no fog setting writes: give
    // it a setting first.
    kqFogParams fog{};
    fog._color = kqVec4f{0.1f, 0.2f, 0.3f, 1.0f}, fog._mode = KQ_GFX_FOG_MODE_LINEAR, fog._near = 1, fog._far = 50;
    device->setFogParams(fog);
    // Empties the list after the setters above, so that whatever is queued in the loop was queued
    // by an attribute.
    deliver();
    for (Core::kqMetaGetter get : classes)
    {
        // Taken anew for each class, so a difference is blamed on the class that made it.
        const std::vector<uint8_t> before = snapshot();
        kqAttr* a = manager->createDefaultAttr(get(), 0);
        ASSERT_NE(a, nullptr) << get()->getName();
        a->apply(device);
        EXPECT_EQ(snapshot(), before) << get()->getName();
        // Equal bytes aren't enough: a setter that queues a constant without changing its value
        // would pass the comparison but fail here.
        EXPECT_TRUE(nothingQueued()) << get()->getName();
        // Clears what a failing class may have queued, so that the next one isn't reported for it.
        deliver();
        a->release();
    }
}

TEST_F(StateAttrs, TheColorMaskIsReadOneByteAChannel)
{
    // Alternating values tell one byte per channel from a single flag for all four, and put each
    // channel opposite its neighbour.
    device->setColorMask(false, true, false, true);
    auto* mask = make<kqColorMaskAttr>();
    mask->synchronizeDefault(device);
    bool r, g, b, a;
    mask->getMask(r, g, b, a);
    EXPECT_FALSE(r);
    EXPECT_TRUE(g);
    EXPECT_FALSE(b);
    EXPECT_TRUE(a);
}

TEST_F(StateAttrs, ASwitchSendsOnlyItsFlagsLowestBit)
{
    auto* alpha = make<kqAlphaStateAttr>();
    const uint8_t two = 2; // a byte a file may hold
    // Assigning 2 to a bool would store true, so the byte is copied in directly. Its lowest bit is
    // 0 (binary 10), although the byte itself isn't zero.
    std::memcpy(&alpha->_enabled, &two, 1);
    // The test is switched on first, so that the 0 expected below differs from the state before
    // apply.
    device->setAlphaTestState(true);
    alpha->apply(device);
    // Starts at 1 so that the 0 must come from the read and not from the variable's initial value.
    uint32_t on = 1;
    kqReadDeviceConstant(device->_alphaTestEnableConstant, &on, 4);
    EXPECT_EQ(on, 0u);
}

TEST_F(StateAttrs, TheSameTimeTwiceQueuesTheTimeConstantOnce)
{
    auto* time = make<kqTimeAttr>();
    time->_time = 3.0f;
    time->apply(device);
    auto* c = static_cast<kqVCConstant*>(device->_timeConstant);
    ASSERT_NE(c, nullptr);
    // SetUp delivered everything, so the constant is on the changed list because of this one
    // apply.
    EXPECT_TRUE(kqShaderConstantHelper::isChanged(c));
    const uint32_t sequence = c->_sequenceId;
    kqVec4f v{};
    kqReadDeviceConstant(c, &v, 16);
    // The second component holds the square of the time: 3 gives 9.
    EXPECT_EQ(v.y, 9.0f);
    // Takes the constant off the list; without this it would still count as changed after the
    // second apply.
    deliver();
    // The same time gives the same bytes, so the constant is neither queued again nor given a new
    // sequence number.
    time->apply(device);
    EXPECT_FALSE(kqShaderConstantHelper::isChanged(c));
    EXPECT_EQ(c->_sequenceId, sequence);
}

TEST_F(StateAttrs, FrameAttributesActOnlyWhenTheyHaveSomethingToDo)
{
    auto* copy = make<kqCopyRenderDestinationAttr>();
    EXPECT_EQ(copy->_params._textureHandle, -1);
    EXPECT_EQ(copy->_params._image, nullptr);
    EXPECT_EQ(copy->_params._width, -1);
    copy->apply(device); // nothing to copy into: no device call
    auto* callback = make<kqCallbackAttr>();
    // Static because the lambda must capture nothing to convert to a plain function pointer.
    static int calls = 0;
    static void* seen = nullptr;
    // The pointer is stored as void*, so the compiler can't check the signature; it has to match
    // the way the attribute calls it, with the context first and the user data second.
    callback->_callbackFunction = reinterpret_cast<void*>(+[](kqVisualContext*, void* user) {
        ++calls;
        seen = user;
    });
    callback->_userData = &calls;
    callback->apply(device);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &calls);
    // Synchronising drops the callback, so the next apply calls nothing and the count stays at 1.
    callback->synchronizeDefault(device);
    callback->apply(device);
    EXPECT_EQ(calls, 1);
    auto* token = make<kqDebugTokenAttr>();
    token->_tag = 7;
    token->_breakOnToken = true;
    token->apply(device); // never stops the program
    // The last applied tag is kept in a static member shared by all tokens, not in the device.
    EXPECT_EQ(kqDebugTokenAttr::_currentTag, 7);
    int32_t first = 0, end = 0;
    EXPECT_TRUE(token->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, kDebugTokenHandle);
    EXPECT_FALSE(make<kqFlushAttr>()->getStaticHandleParameters(&first, &end));
}

TEST_F(StateAttrs, FixedSlotsFollowTheStaticHandles)
{
    struct Case
    {
        kqAttr* attr;
        // The range is half open: (0, 1) is the single handle 0. kqBlendFunctionAttr is the one
        // case here with more than one handle, 88 up to but not including 104, which makes 16.
        int32_t first, end;
    } const cases[] = {
        {make<kqTimeAttr>(), 0, 1},           {make<kqBlendStateAttr>(), 5, 6},
        {make<kqAlphaStateAttr>(), 8, 9},     {make<kqAlphaFunctionAttr>(), 9, 10},
        {make<kqClippingStateAttr>(), 10, 11}, {make<kqCullFaceAttr>(), 11, 12},
        {make<kqDepthFunctionAttr>(), 12, 13}, {make<kqDepthStateAttr>(), 13, 14},
        {make<kqDepthWriteStateAttr>(), 14, 15}, {make<kqLightingStateAttr>(), 15, 16},
        {make<kqColorAttr>(), 16, 17},        {make<kqMaterialAttr>(), 17, 18},
        {make<kqBlendFunctionAttr>(), 88, 104}, {make<kqGlobalColorStateAttr>(), 137, 138},
    };
    for (const Case& c : cases)
    {
        // No case expects -1, so a call that returns true without filling the range fails.
        int32_t first = -1, end = -1;
        EXPECT_TRUE(c.attr->getStaticHandleParameters(&first, &end)) << c.attr->getClassName();
        EXPECT_EQ(first, c.first) << c.attr->getClassName();
        EXPECT_EQ(end, c.end) << c.attr->getClassName();
    }
    int32_t first = 0, end = 0;
    // False means that the class has no fixed handle; first and end are only passed along and not
    // looked at.
    EXPECT_FALSE(make<kqStencilStateAttr>()->getStaticHandleParameters(&first, &end));
    EXPECT_FALSE(make<kqFogAttr>()->getStaticHandleParameters(&first, &end));
}
