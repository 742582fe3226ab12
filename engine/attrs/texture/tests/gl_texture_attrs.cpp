// Texture attributes applied to a real device: device textures made on first use and shared
// through their image, render-target textures, the placeholder, preloading while a file is
// read, and the per-unit states reaching the device's stages.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Attrs;

namespace
{

// Runs each test against a real device and keeps the objects it makes alive until the test ends.
class GlTextureAttrs : public Gfx::Test::GlDeviceTest
{
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        kqAttrsRegister();
    }
    void TearDown() override
    {
        // Objects go before the base class tears down, so whatever they still hold on the device
        // is released while the device is there.
        for (Core::kqObject* o : _objects)
            o->release();
        _objects.clear();
        TestFiles::releaseRead();
        GlDeviceTest::TearDown();
    }
    // The reference from the pool belongs to _objects. A test that stores the object in a raw
    // pointer field of another object has to add a reference for that field.
    template <class T> T* make()
    {
        T* o = T::instantiateFromPool(nullptr);
        _objects.push_back(o);
        return o;
    }
    // A 4x4 RGBA image, opaque white.
    Gfx::kqImage2* image()
    {
        auto* i = make<Gfx::kqImage2>();
        const uint32_t bytes = i->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
        EXPECT_NE(bytes, 0u);
        EXPECT_EQ(i->allocatePixelData(bytes), Core::kSuccess);
        // The lock fills b with the first level; its _data is where the pixels are written before
        // unlock.
        Gfx::kqImageLevel b{}, e{};
        EXPECT_EQ(i->lock(&b, &e, true), Core::kSuccess);
        for (uint32_t k = 0; k < bytes; ++k)
            b._data[k] = 255;
        i->unlock();
        return i;
    }
    // setImage takes its own reference, so the image may also sit in _objects.
    kqTextureAttr2* texture(Gfx::kqImage2* i)
    {
        auto* t = make<kqTextureAttr2>();
        t->setImage(i);
        return t;
    }
    Gfx::Textures::kqTextureDevice* textures() { return device()->getTextureDevice(); }
    // Acquires the device when this thread has no current context, so it can be called again after
    // a release. A failed ASSERT_EQ leaves this helper but not the test that called it.
    void hold()
    {
        if (!vxg::currentContext())
        {
            ASSERT_EQ(device()->acquireDevice(), Core::kSuccess);
        }
    }

    std::vector<Core::kqObject*> _objects;
};

} // namespace

// Two textures with different wrap modes on one image must end with one device texture, and each
// unit must still get its own sampling.
TEST_F(GlTextureAttrs, TexturesOnOneImageShareOneDeviceTextureMadeAtTheFirstBind)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    Gfx::kqImage2* shared = image();
    kqTextureAttr2* a = texture(shared);
    kqTextureAttr2* b = texture(shared);
    b->_wrapS = Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP;
    // Setting an image makes nothing on the device; the handle appears with the first bind.
    EXPECT_EQ(shared->_texHandle, -1);
    // Counts the occupied slots of the device's texture table, so a second texture made by mistake
    // would show.
    auto used = [&] { return std::count(textures()->_used.begin(), textures()->_used.end(), uint8_t(1)); };
    const auto before = used();

    auto* bindA = make<kqTextureBindAttr2>();
    // The added reference is the binding's own, besides the one _objects releases.
    bindA->_texture = a, a->addRef();
    // The cached unit is set by hand because finishRead, which fills it from _unitID, runs for
    // objects read from a file.
    bindA->_cachedUnitID = 0;
    bindA->apply(device());
    const int32_t handle = shared->_texHandle;
    ASSERT_GE(handle, 0);
    EXPECT_EQ(textures()->_currentTexture[0], handle);

    auto* bindB = make<kqTextureBindAttr2>();
    bindB->_texture = b, b->addRef();
    bindB->_cachedUnitID = 1;
    bindB->apply(device());
    EXPECT_EQ(shared->_texHandle, handle);
    EXPECT_EQ(textures()->_currentTexture[1], handle);
    // Two binds, one new slot: the second found the handle in the shared image and created
    // nothing.
    EXPECT_EQ(used(), before + 1);
    // The bind set the texture's own sampling on its unit.
    EXPECT_EQ(textures()->_stages[1]._wrapS, int32_t(Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP));
    // Unit 0 has repeat, the registered default of a, so the clamp of b stayed on unit 1.
    EXPECT_EQ(textures()->_stages[0]._wrapS, int32_t(Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT));
}

// With the buffer source, createDeviceTexture returns before it sets a source or filters.
TEST_F(GlTextureAttrs, ARenderTargetTextureIsMadeWithoutPixelsOrFilters)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    Gfx::kqImage2* target = image();
    kqTextureAttr2* t = texture(target);
    t->_source = Gfx::KQ_GFX_TEXTURE_SOURCE(kqTextureSourceBuffer);
    // Differs from the registered default, nearest, on a path that passes no filter to the device.
    t->_magFilter = Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR;
    t->apply(device());
    ASSERT_GE(target->_texHandle, 0);
    Gfx::kqTexture* record = textures()->texture(target->_texHandle);
    ASSERT_NE(record, nullptr);
    // The record has no image although the attribute does: size and format were taken from it, not
    // its pixels.
    EXPECT_EQ(record->_image, nullptr); // no source was set
    EXPECT_EQ(record->_width, 4);
}

// The same binding is applied twice, first without and then with a placeholder, so the static id
// is all that changes.
TEST_F(GlTextureAttrs, ABindWithoutADeviceTextureUsesThePlaceholderOrNothing)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* empty = make<kqTextureAttr2>(); // no image, no handle
    auto* bind = make<kqTextureBindAttr2>();
    bind->_texture = empty, empty->addRef();
    bind->_cachedUnitID = 0;

    const int32_t placeholder = textures()->createTexture(2, 2, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"), 0,
                                                          0, 1, 1);
    ASSERT_GE(placeholder, 0);
    bind->apply(device());
    EXPECT_EQ(textures()->_currentTexture[0], -1); // no placeholder: the unit is left alone

    kqTextureBindAttr2::_placeholderTextureId = placeholder;
    bind->apply(device());
    EXPECT_EQ(textures()->_currentTexture[0], placeholder);
    // The id is static and would otherwise carry over into later tests.
    kqTextureBindAttr2::_placeholderTextureId = -1;
}

// The same bytes are read twice, without and with the device held, to show that preloading depends
// on the reading thread.
TEST_F(GlTextureAttrs, PreloadingWhileReadingReachesTheDeviceOnlyFromTheThreadHoldingIt)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    kqTextureAttr2::_preloadTexture = true;
    Gfx::kqImage2* pixels = image();
    kqTextureAttr2* t = texture(pixels);
    const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"t", t}, {"i", pixels}});

    // Read by a thread that does not hold the device: the device texture waits for the first apply.
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    // Cleared here so the check below sees reports from this read and not from the setup.
    reports().clear();
    // With no context current, kqDeviceHeldHere gives null, so finishRead skips the setup even
    // though preloading is on.
    kqTextureAttr2* loaded = TestFiles::readFirst<kqTextureAttr2>(bytes);
    ASSERT_NE(loaded, nullptr);
    _objects.push_back(loaded);
    Gfx::kqImage2* loadedImage = loaded->getImage();
    ASSERT_NE(loadedImage, nullptr);
    // getImage added a reference for the caller, and TearDown gives it back through _objects.
    _objects.push_back(loadedImage);
    EXPECT_EQ(loadedImage->_texHandle, -1);
    // No device call was made from this thread (GL would have answered nothing without a context).
    EXPECT_FALSE(reported("texture:"));

    hold();
    // The postponed work happens here: apply finds the handle still -1 and makes the texture.
    loaded->apply(device());
    EXPECT_GE(loadedImage->_texHandle, 0);

    // Read by the thread that holds it: made during the read.
    kqTextureAttr2* held = TestFiles::readFirst<kqTextureAttr2>(bytes);
    ASSERT_NE(held, nullptr);
    _objects.push_back(held);
    Gfx::kqImage2* heldImage = held->getImage();
    _objects.push_back(heldImage);
    // No apply was called on this copy, so the handle can only come from the preload in
    // finishRead.
    EXPECT_GE(heldImage->_texHandle, 0);
    // Static as well, so it is switched off again for the tests that follow.
    kqTextureAttr2::_preloadTexture = false;
}

TEST_F(GlTextureAttrs, UnitStatesReachTheDeviceAndDefaultsReadThemBack)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* on = make<kqTextureStateAttr>();
    on->_enabled = true;
    on->_cachedUnitID = 1;
    on->apply(device());
    EXPECT_TRUE(textures()->_stages[1]._enabled);
    // A second attribute does the reading back, so its value has to come from the device and not
    // from the object that was applied.
    auto* mirror = make<kqTextureStateAttr>();
    mirror->_cachedUnitID = 1;
    mirror->synchronizeDefault(device());
    EXPECT_TRUE(mirror->_enabled);

    auto* filter = make<kqTextureFilterAttr>();
    filter->_minificationFilter = Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR;
    filter->_cachedUnitID = 0;
    filter->apply(device());
    EXPECT_EQ(textures()->_stages[0]._minFilter, int32_t(Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR));
    auto* filterBack = make<kqTextureFilterAttr>();
    // No unit is set on filterBack; the read relies on a new attribute starting at unit 0, where
    // the filter was applied above.
    filterBack->synchronizeDefault(device());
    EXPECT_EQ(filterBack->_minificationFilter, Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR);

    auto* function = make<kqTextureFunctionAttr>();
    function->_cachedUnitID = 1;
    // Written straight to the device as a color function. The attribute's default type, color and
    // alpha, reads that same color record.
    device()->setTextureStageFunction(1, Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR, Gfx::KQ_GFX_TEXTURE_FUNCTION_ADD);
    function->synchronizeDefault(device());
    EXPECT_EQ(function->_mode, Gfx::KQ_GFX_TEXTURE_FUNCTION_ADD);

    // A unit refused at read touches no stage.
    auto* refused = make<kqTextureStateAttr>();
    refused->_enabled = true;
    // An invalid unit fails kqIsTextureUnit, so apply returns before it calls the device and no
    // stage report can appear.
    refused->_cachedUnitID = kqInvalidUnit;
    reports().clear();
    refused->apply(device());
    EXPECT_FALSE(reported("texture stage"));
}

// Checks the whole path by its pixels: image, device texture, bind, enabled unit and draw.
TEST_F(GlTextureAttrs, ABindAndAStageStateAppliedTogetherTextureADrawnQuad)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    // A 2x2 image: red, green / blue, white; nearest sampling picks one texel per quarter.
    auto* pixels = make<Gfx::kqImage2>();
    const uint32_t bytes = pixels->configure(2, 2, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    ASSERT_EQ(pixels->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImageLevel b{}, e{};
    ASSERT_EQ(pixels->lock(&b, &e, true), Core::kSuccess);
    // Four bytes per texel, row by row: red and green form row 0, blue and white row 1.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::copy(texels, texels + 16, b._data);
    pixels->unlock();
    kqTextureAttr2* t = texture(pixels);
    auto* bind = make<kqTextureBindAttr2>();
    bind->_texture = t, t->addRef();
    bind->_cachedUnitID = 0;
    auto* on = make<kqTextureStateAttr>();
    on->_enabled = true;
    on->_cachedUnitID = 0;

    // Comes before the attributes are applied, so the reset cannot undo what they set.
    device()->resetRenderState();
    // Depth test and culling are off so that neither can discard the strip, whatever its depth or
    // winding.
    device()->setDepthTestState(false);
    device()->setCullFaceState(false);
    Math::kqMatrix44f identity;
    identity.makeIdentity();
    // With identity matrices the corners at -1 and 1 reach clip space unchanged, so the strip
    // covers the whole viewport.
    device()->setMatrix(0, identity);
    device()->setMatrix(1, identity);
    device()->setMatrix(19, identity);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both are needed: the bind puts the texture and its nearest filter on unit 0, and the state
    // turns that unit on.
    bind->apply(device());
    on->apply(device());

    // A full-screen strip, FLOAT3 position and FLOAT2 texture coordinates.
    std::vector<Gfx::kqVertexElement> table{{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 5, 0, 0, 0, 0, 0},
                                            {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(table.data());
    ASSERT_NE(format, nullptr);
    uint32_t runs[1] = {4};
    Gfx::kqVertexBuffer* buffer = Gfx::kqVertexBuffer::createStreams(runs, 1, format, Gfx::KQ_GFX_DRAW(4));
    ASSERT_NE(buffer, nullptr);
    Gfx::kqVertexLock lock;
    ASSERT_EQ(buffer->lock(lock, Gfx::kqVertexLock::kWrite), Core::kSuccess);
    // Two iterators over one lock, advanced together so that each position gets its own texture
    // coordinate.
    Gfx::kqVertexIterator p = lock.begin(0, 0), uv = lock.begin(5, 0);
    // Each row is x, y, u, v, in strip order: bottom left, bottom right, top left, top right. u
    // and v run from 0 to 1 with x and y.
    const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    for (const auto& c : corners)
    {
        p.write(Math::kqVec4f{c[0], c[1], 0, 1}), p.next();
        uv.write(Math::kqVec4f{c[2], c[3], 0, 1}), uv.next();
    }
    // The writes are finished before the array that draws from this buffer is created.
    buffer->unlock(lock);
    Gfx::kqVertexArray* array = device()->createVertexArrayFromData(buffer->getRunCounts(), buffer->getRunCount(),
                                                                    buffer->_format, Gfx::KQ_GFX_DRAW(4), 0);
    ASSERT_NE(array, nullptr);
    array->setBuffer(buffer);
    device()->setVertexArray(array);
    EXPECT_EQ(device()->draw(Gfx::KQ_GFX_DRAW(4), 2, 0), Core::kSuccess);

    // Texture row 0 is at v = 0, the bottom of the surface.
    auto at = [](int x, int y)
    {
        // Stays zero if the read fails, which then shows as black, a color no check below expects.
        uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    // The four points lie one in each quarter. At (80, 120) u and v are both below 0.5, giving row
    // 0, column 0, red; at (240, 360) both are above, giving white.
    EXPECT_EQ(at(80, 120), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(at(240, 120), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(80, 360), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(240, 360), (std::array<int, 3>{255, 255, 255}));
    // These were not made through make(), so they are given back by hand, the array before the
    // buffer it uses and the buffer before its format.
    device()->deleteVertexArray(array);
    buffer->release();
    format->release();
}
