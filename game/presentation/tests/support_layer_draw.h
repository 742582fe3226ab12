#pragma once
// Layers drawn as the render system lays them out, on a real device: each layer through its
// own traversal, in order, then one frame through a hand-off queue, and the back buffer read
// back top row first. The frames are compared with golden PNGs under tests/golden.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Game::Test
{

// The golden folder beside these tests.
inline std::filesystem::path goldenFolder()
{
    return std::filesystem::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

// A 320 x 480 frame (alpha made opaque, as a window shows it) against golden/<name>: a pixel
// is off when a channel differs by more than 2, and at most 0.1 % of the pixels may be.
// VYX_GOLDEN_UPDATE=1 writes the golden and skips. A failing frame leaves <name>_actual.png
// and <name>_diff.png (the off pixels white) in the working folder.
inline void expectGoldenFrame(std::vector<uint8_t> frame, const std::string& name)
{
    const size_t pixels = size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH;
    ASSERT_EQ(frame.size(), pixels * 4) << name;
    for (size_t i = 3; i < frame.size(); i += 4)
        frame[i] = 255;
    const std::filesystem::path golden = goldenFolder() / name;
    if (Gfx::Test::goldenUpdateAsked())
    {
        std::filesystem::create_directories(golden.parent_path());
        ASSERT_TRUE(Gfx::Test::writeGoldenPng(golden, frame)) << golden;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(Gfx::Test::readGoldenPng(golden, expected))
        << "no golden " << golden << " (VYX_GOLDEN_UPDATE=1 writes it)";
    const size_t off = Gfx::Test::goldenPixelsOff(frame, expected);
    const size_t allowed = pixels / 1000;
    EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ by more than 2 in a channel";
    if (off <= allowed)
        return;
    const std::string stem = std::filesystem::path(name).stem().string();
    std::vector<uint8_t> diff(frame.size(), 0);
    for (size_t i = 0; i < frame.size(); i += 4)
    {
        bool bad = false;
        for (size_t c = 0; c < 3; ++c)
            bad |= std::abs(int(frame[i + c]) - int(expected[i + c])) > 2;
        diff[i] = diff[i + 1] = diff[i + 2] = bad ? 255 : 0;
        diff[i + 3] = 255;
    }
    Gfx::Test::writeGoldenPng(stem + "_actual.png", frame);
    Gfx::Test::writeGoldenPng(stem + "_diff.png", diff);
}

// The pixel (r, g, b) of a top-row-first 320-wide frame.
inline std::array<int, 3> pixelOf(const std::vector<uint8_t>& frame, int32_t x, int32_t y)
{
    const size_t i = (size_t(y) * size_t(Gfx::Test::kGoldenW) + size_t(x)) * 4;
    if (i + 3 >= frame.size())
        return {-1, -1, -1};
    return {frame[i], frame[i + 1], frame[i + 2]};
}

class LayerDrawTest : public Gfx::Test::GlDeviceTest
{
protected:
    void SetUp() override
    {
        Gfx::Test::GlDeviceTest::SetUp();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
    }
    void TearDown() override
    {
        releaseHeld();
        Gfx::Test::GlDeviceTest::TearDown();
    }
    void releaseHeld()
    {
        for (Core::kqObject* o : _held)
            o->release();
        _held.clear();
    }
    template <class T> T* keep(T* o)
    {
        if (o)
            _held.push_back(o);
        return o;
    }
    // A layer as the render system lays it out: viewport, pixel projection (y down), identity.
    Sg::kqAttrSet* layer(int32_t w, int32_t h)
    {
        auto* set = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
        set->_trigger = true;
        auto* viewport = keep(Attrs::kqViewportAttr::instantiateFromPool(nullptr));
        viewport->_x = 0, viewport->_y = 0, viewport->_w = w, viewport->_h = h;
        viewport->_nearZ = 0, viewport->_farZ = 1;
        auto* projection = keep(Attrs::kqProjectionMatrixAttr::instantiateFromPool(nullptr));
        projection->_m = Math::kqMatrix44fZero;
        projection->_m[0] = 2.0f / float(w), projection->_m[5] = -2.0f / float(h), projection->_m[10] = -0.001f;
        projection->_m[12] = -1, projection->_m[13] = 1, projection->_m[15] = 1;
        auto* modelView = keep(Attrs::kqModelViewMatrixAttr::instantiateFromPool(nullptr));
        modelView->_m = Math::kqMatrix44fIdentity;
        set->appendAttr(viewport);
        set->appendAttr(projection);
        set->appendAttr(modelView);
        return set;
    }
    Attrs::kqTextureStateAttr* textureState(int32_t unit, bool on)
    {
        auto* t = keep(Attrs::kqTextureStateAttr::instantiateFromPool(nullptr));
        t->_enabled = on, t->_unitID = unit;
        return t;
    }
    Attrs::kqTextureStateAttr* untextured() { return textureState(0, false); }
    Attrs::kqClearAttr* clear(float r, float g, float b)
    {
        auto* c = keep(Attrs::kqClearAttr::instantiateFromPool(nullptr));
        c->_clearMode = 3;
        c->_color = Math::kqVec4f{r, g, b, 1};
        c->_depth = 1;
        return c;
    }
    Attrs::kqColorAttr* colour(float r, float g, float b)
    {
        auto* c = keep(Attrs::kqColorAttr::instantiateFromPool(nullptr));
        c->_color = Math::kqVec4f{r, g, b, 1};
        return c;
    }
    // A second bind of a texture on another unit (the texture shared).
    Attrs::kqTextureBindAttr2* bindOn(Attrs::kqTextureAttr2* texture, int32_t unit)
    {
        auto* bind = keep(Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr));
        Core::kqAddRefObject(texture);
        bind->_texture = texture;
        bind->_unitID = unit;
        return bind;
    }
    // The back buffer as a surface bind (the window's layers draw there).
    Attrs::kqSurfaceBindAttr* window()
    {
        auto* bind = keep(Attrs::kqSurfaceBindAttr::instantiateFromPool(nullptr));
        bind->_colorSurfaces[0] = device()->getBackBufferColorSurface();
        bind->_depthSurface = device()->getBackBufferDepthSurface();
        Core::kqAddRefObject(bind->_colorSurfaces[0]);
        Core::kqAddRefObject(bind->_depthSurface);
        return bind;
    }
    // The back buffer's pixel at (x, y) from the top after drawing the layers.
    std::array<uint8_t, 4> draw(std::initializer_list<Sg::kqAttrSet*> layers, int32_t x, int32_t y)
    {
        const std::vector<uint8_t> frame = drawFrame(layers);
        std::array<uint8_t, 4> pixel{};
        if (frame.size() == size_t(320) * 480 * 4)
            std::memcpy(pixel.data(), &frame[(size_t(y) * 320 + size_t(x)) * 4], 4);
        return pixel;
    }
    // The whole frame, top row first.
    std::vector<uint8_t> drawFrame(std::initializer_list<Sg::kqAttrSet*> layers)
    {
        return drawFrame(std::vector<Sg::kqAttrSet*>(layers));
    }
    std::vector<uint8_t> drawFrame(const std::vector<Sg::kqAttrSet*>& layers)
    {
        std::vector<uint8_t> up(size_t(320) * 480 * 4), frame(up.size());
        auto* queue = Attrs::kqAttrQueue::instantiateFromPool(nullptr);
        queue->setVisualContext(device());
        EXPECT_EQ(queue->setup(), Core::kSuccess);
        std::vector<Sg::kqCommonTraversal*> traversals;
        for (Sg::kqAttrSet* l : layers)
        {
            Sg::kqCommonTraversal* t = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
            t->setVisualContext(device());
            t->endFrame();
            t->apply(l);
            queue->_attrList->append(t->finishFrame());
            traversals.push_back(t);
        }
        queue->submit();
        EXPECT_EQ(queue->render(), Core::kSuccess);
        if (device()->acquireDevice() == Core::kSuccess)
        {
            auto* context = static_cast<vxg::Context*>(device()->getNativeDeviceHandle());
            if (const uint32_t standIn = vxg::defaultFramebuffer(context))
                glBindFramebuffer(GL_FRAMEBUFFER, standIn);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 320, 480, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
            for (int32_t row = 0; row < 480; ++row)
                std::memcpy(&frame[size_t(row) * 320 * 4], &up[size_t(479 - row) * 320 * 4], 320 * 4);
        }
        queue->flush();
        queue->shutdown();
        queue->release();
        for (Sg::kqCommonTraversal* t : traversals)
            t->release();
        return frame;
    }
    static void expectNear(const std::array<uint8_t, 4>& got, std::array<int, 3> want)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(got[size_t(c)]), want[size_t(c)], 2) << "channel " << c;
    }

private:
    std::vector<Core::kqObject*> _held;
};

} // namespace Vyx::Game::Test
