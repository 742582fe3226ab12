// State and frame attributes applied to a real device (surfaceless EGL): clears, surface
// binds up to the first empty entry, and defaults made from the device on either path.
#include <GLES2/gl2.h>

#include <array>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
using Math::kqVec4f;

namespace
{

// Applies state and frame attributes to a real GL device and judges them by read-back pixels,
// glGet values and the device's own getters. Each test opens its device before it applies
// anything, and the tests that run on both paths close the previous device at the start of each
// pass. Objects from make and surface collect in held, which TearDown releases before the base
// fixture's own teardown. A manager that holds a device reference is released inside its pass
// instead.
class GlStateAttrs : public Gfx::Test::GlDeviceTest
{
protected:
    void TearDown() override
    {
        for (Core::kqObject* o : held)
            o->release();
        held.clear();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    template <class T> T* make()
    {
        // Registering here, ahead of the instantiation, frees a test from doing it; a test with
        // several attributes simply repeats the call.
        kqAttrsRegister();
        T* a = T::instantiateFromPool(nullptr);
        held.push_back(a);
        return a;
    }
    kqSurface* surface(bool color)
    {
        auto* s = static_cast<kqSurface*>(Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), nullptr));
        kqSurfaceDescription d{kqMetaImage::findByName(color ? "r8g8b8a8_zorva" : "d16_zorva"), 64, 64,
                               KQ_GFX_MULTISAMPLE_TYPE(0), color, color ? "colour" : "depth"};
        // A failed configure is recorded without stopping, so the surface still reaches held and
        // is released in TearDown.
        EXPECT_EQ(s->configure(d), Core::kSuccess);
        held.push_back(s);
        return s;
    }
    static std::array<uint8_t, 4> pixelAt(int32_t x, int32_t y)
    {
        // The array starts as zeros, so a read that writes nothing gives alpha 0 and matches none
        // of the colours expected in these tests, which all have alpha 255.
        std::array<uint8_t, 4> p{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    std::vector<Core::kqObject*> held;
};

} // namespace

TEST_F(GlStateAttrs, AClearWithoutBuffersOnlySetsTheClearValues)
{
    KQ_OPEN_GL_DEVICE();
    auto* red = make<kqClearAttr>();
    red->_clearMode = 1;
    red->_color = kqVec4f{1, 0, 0, 1};
    red->apply(device());
    EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // _clearMode keeps its default of 0 here, so apply stores blue as the device's clear colour
    // but clears no buffer, and the pixel stays red.
    auto* values = make<kqClearAttr>();
    values->_color = kqVec4f{0, 0, 1, 1};
    values->apply(device());
    EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    auto* back = make<kqClearAttr>();
    back->synchronizeDefault(device());
    EXPECT_EQ(back->_color.z, 1.0f); // the clear colour was still set
}

TEST_F(GlStateAttrs, ASurfaceBindStopsAtTheFirstEmptyColourSurface)
{
    KQ_OPEN_GL_DEVICE();
    kqSurface* a = surface(true);
    kqSurface* b = surface(true);
    auto* bind = make<kqSurfaceBindAttr>();
    // Slot 1 stays null between two filled slots, so binding ends there and b is not reached.
    bind->_colorSurfaces[0] = a, bind->_colorSurfaces[2] = b;
    // One reference to each surface belongs to held; the second is for the attribute's raw
    // pointers.
    a->addRef(), b->addRef();
    bind->apply(device());
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(0)), a);
    // The gap must not be closed up either: b may not slide from slot 2 into target 1.
    EXPECT_NE(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(1)), b);
    auto* current = make<kqSurfaceBindAttr>();
    current->synchronizeDefault(device());
    EXPECT_EQ(current->_colorSurfaces[0], a);
    // Back to the window's surfaces.
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
}

TEST_F(GlStateAttrs, DefaultsFromTheDeviceLeaveItsStatesAsTheyWere)
{
    for (const bool es11 : {false, true})
    {
        closeDevice();
        KQ_OPEN_GL_DEVICE_ON(es11);
        kqAttrsRegister();
        // Kept out of held because it refers to this pass's device and has to go before the next
        // pass closes it.
        auto* manager = kqVisualContextAttrDefaultManager::instantiateFromPool(nullptr);
        manager->_visualContext = device();
        // _visualContext is assigned by hand, so the reference that goes with it is taken by hand
        // too.
        device()->addRef();
        // ONE/ZERO and GREATER differ from the values new attributes carry (source alpha blending,
        // LEQUAL). A default that kept its class values instead of reading the device would
        // therefore change the GL state checked below.
        device()->setBlendingMode(KQ_GFX_BLENDING_FUNCTION_ONE, KQ_GFX_BLENDING_FUNCTION_ZERO);
        device()->setDepthTestFunction(KQ_GFX_COMPARE_GREATER);
        device()->setCullFaceState(true);
        const Core::kqMetaGetter classes[] = {
            &kqBlendFunctionAttr::getClassMetaSafe, &kqDepthFunctionAttr::getClassMetaSafe,
            &kqCullFaceAttr::getClassMetaSafe,      &kqColorMaskAttr::getClassMetaSafe,
            &kqDepthStateAttr::getClassMetaSafe,    &kqStencilFunctionAttr::getClassMetaSafe,
            &kqViewportAttr::getClassMetaSafe,      &kqScissorAttr::getClassMetaSafe,
        };
        // Each default is read from the device and applied straight back; GL is asked only after
        // the whole round, so a disturbance by one class shows unless a later one undoes it.
        for (Core::kqMetaGetter get : classes)
        {
            kqAttr* a = manager->createDefaultAttr(get(), 0);
            ASSERT_NE(a, nullptr);
            a->apply(device());
            a->release();
        }
        GLint src = 0, dst = 0, depth = 0, vp[4] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        glGetIntegerv(GL_DEPTH_FUNC, &depth);
        // GL returns x, y, width and height in this order, so elements 2 and 3 are the size.
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(src, GL_ONE) << es11;
        EXPECT_EQ(dst, GL_ZERO) << es11;
        EXPECT_EQ(depth, GL_GREATER) << es11;
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << es11;
        EXPECT_EQ(vp[2], 320) << es11;
        EXPECT_EQ(vp[3], 480) << es11;
        manager->release();
    }
}

// A clear is limited by the scissor box only while the scissor test is on: the scissor
// attribute gives the box (its _enb is stored, not applied), the scissor-type attribute turns
// the test on (INDEPENDENT) and off (EQUALS_VIEWPORT), on either path.
TEST_F(GlStateAttrs, AClearStaysInsideTheScissorBoxWhileTheScissorTestIsOn)
{
    for (const bool es11 : {false, true})
    {
        closeDevice();
        KQ_OPEN_GL_DEVICE_ON(es11);
        const std::array<uint8_t, 4> black{0, 0, 0, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
        auto* toBlack = make<kqClearAttr>();
        toBlack->_clearMode = 1;
        toBlack->apply(device());
        auto* box = make<kqScissorAttr>();
        box->_enb = true;
        // Starting at 8 with size 16, the box covers pixels 8 to 23 on both axes; 24 is the first
        // one outside.
        box->setRegion(8, 8, 16, 16);
        auto* on = make<kqScissorTypeAttr>();
        on->_type = KQ_GFX_SCISSOR_TYPE(1); // INDEPENDENT
        // _type is left at its default, which has to mean EQUALS_VIEWPORT for the last step to
        // work.
        auto* off = make<kqScissorTypeAttr>();
        auto* toRed = make<kqClearAttr>();
        toRed->_clearMode = 1;
        toRed->_color = kqVec4f{1, 0, 0, 1};
        auto* toGreen = make<kqClearAttr>();
        toGreen->_clearMode = 1;
        toGreen->_color = kqVec4f{0, 1, 0, 1};

        box->apply(device()); // the box alone: the test stays off
        toRed->apply(device());
        EXPECT_EQ(pixelAt(2, 2), red) << es11;
        // Back to black while the test is still off, so that red found later can only come from
        // the limited clear.
        toBlack->apply(device());

        on->apply(device());
        toRed->apply(device());
        EXPECT_EQ(pixelAt(8, 8), red) << es11;
        EXPECT_EQ(pixelAt(23, 23), red) << es11;
        // One pixel beyond each edge of the box (left, below, right, above), then one far away.
        for (auto [x, y] : {std::pair{7, 8}, {8, 7}, {24, 23}, {23, 24}, {100, 100}})
            EXPECT_EQ(pixelAt(x, y), black) << es11 << " at " << x << "," << y;
        // The box may follow the test; a viewport change keeps the test on.
        box->setRegion(40, 40, 4, 4);
        // Applied while the test is on, the new box must take effect without applying the scissor
        // type again.
        box->apply(device());
        auto* view = make<kqViewportAttr>();
        view->_w = 320, view->_h = 480;
        view->apply(device());
        // Only pixels 40 to 43 turn green. Had the viewport change widened the box or ended the
        // test, the red left at (10, 10) would be gone.
        toGreen->apply(device());
        EXPECT_EQ(pixelAt(41, 41), green) << es11;
        EXPECT_EQ(pixelAt(10, 10), red) << es11;

        off->apply(device());
        toGreen->apply(device());
        EXPECT_EQ(pixelAt(2, 2), green) << es11;
        EXPECT_EQ(pixelAt(100, 100), green) << es11;
    }
}

// The device's answer is checked: a copy it refuses (a palette image, which nothing quantises
// into) is reported by the attribute; a copy made is not.
TEST_F(GlStateAttrs, ARefusedCopyOfTheRenderDestinationIsReported)
{
    KQ_OPEN_GL_DEVICE();
    for (const char* formatName : {"r8g8b8a8_zorva", "p8_r8g8b8a8_zorva"})
    {
        SCOPED_TRACE(formatName);
        auto* image = static_cast<kqImage2*>(Core::kqMetaObject::createInstance(kqImage2::getClassMetaSafe(), nullptr));
        held.push_back(image);
        const uint32_t size = image->configure(4, 4, 1, 1, 1, kqMetaImage::findByName(formatName));
        ASSERT_NE(size, 0u);
        ASSERT_EQ(image->allocatePixelData(size), Core::kSuccess);
        auto* copy = make<kqCopyRenderDestinationAttr>();
        // Stored without a further reference; the one in held keeps the image alive during apply.
        copy->_params._image = image;
        copy->_params._width = 4, copy->_params._height = 4;
        // Emptied in each pass so that only this format's messages count.
        reports().clear();
        copy->apply(device());
        const bool refused = std::string(formatName) != "r8g8b8a8_zorva";
        // The 4x4 in the text comes from the two sizes set above, the (0, 0) from an origin left
        // at its default.
        EXPECT_EQ(reported("kqCopyRenderDestinationAttr: 4x4 at (0, 0) was not copied into the image"), refused);
    }
}
