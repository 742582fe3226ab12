// Frames, clears, the viewport clamp, render destinations through the framebuffer cache and
// the copy of the render destination, on the real GL path.
#include <GLES2/gl2.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/display/window/kqWindow.h"
#include "engine/gfx/device/context/kqRenderAttributeForwards.h"
#include "engine/gfx/device/context/kqVisualContextHooks.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Each test opens the device itself with one of the open macros, because the helpers below reach
// the device, or the GL context it made current, without checking that there is one.
class FramesSurfaces : public Test::GlDeviceTest
{
protected:
    // Only describes the surface: configure gives it no GL storage, which comes from createStorage
    // or from the first setSurfaces that uses it. A false color describes a depth surface. The
    // caller owns the reference and releases it.
    kqSurface* makeSurface(const char* formatName, int32_t w, int32_t h, bool color, const char* name)
    {
        auto* s = static_cast<kqSurface*>(
            Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), nullptr));
        kqSurfaceDescription d{kqMetaImage::findByName(formatName), w, h, KQ_GFX_MULTISAMPLE_TYPE(0), color, name};
        EXPECT_EQ(s->configure(d), Core::kSuccess) << formatName;
        return s;
    }
    // A 16 x 16 surface "Target" over a new texture of the device, its storage made; the
    // caller releases the surface and deletes the texture.
    ::testing::AssertionResult makeTextureTarget(int32_t& handle, kqSurface*& target)
    {
        // The outputs are filled as the steps succeed: if createTexture fails, target stays as the
        // caller left it, while a later failure leaves both handle and target set.
        Textures::kqTextureDevice* textures = device()->getTextureDevice();
        handle = textures->createTexture(16, 16, kqMetaImage::findByName("r8g8b8a8_zorva"), 3, 0, 1, 1);
        if (handle < 0)
            return ::testing::AssertionFailure() << "the texture was not created";
        target = makeSurface("r8g8b8a8_zorva", 16, 16, true, "Target");
        // The texture is attached before createStorage, since that is what makes the storage a GL
        // texture instead of a renderbuffer of the surface's own.
        if (target->setTexture(handle, 0) != Core::kSuccess)
            return ::testing::AssertionFailure() << "the surface did not take the texture";
        if (target->createStorage(device()) != Core::kSuccess)
            return ::testing::AssertionFailure() << "the storage was not made";
        if (target->_texturebuffer == 0u)
            return ::testing::AssertionFailure() << "the storage has no GL texture";
        return ::testing::AssertionSuccess();
    }
    // Asks GL itself, not the device's record, so a test can tell whether a change of surfaces
    // really reached the binding. The start value of -1 is no framebuffer name and shows up if the
    // query fails. The enum has the same value in the OES extension, which lets the ES 1.1 tests
    // use it too.
    static GLint boundFramebuffer()
    {
        GLint fb = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
        return fb;
    }
    // Reads from whichever framebuffer is bound, with y counted from the bottom as GL does. RGBA
    // with unsigned bytes is the pair ES accepts for ordinary colour buffers. A failed read leaves
    // four zeros, which match none of the expected colours here, as those have alpha 255.
    static std::array<uint8_t, 4> pixelAt(int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> p{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // The clear colour goes straight to GL and stays set afterwards. The argument 1 clears colour,
    // where the depth test below passes 2. An enabled scissor test limits the clear, which the
    // scissor test relies on.
    void clearTo(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        device()->clearRenderDestination(1);
    }
};

} // namespace

// Image rows are tight, so pack and unpack alignment are 1 from open on, on both paths.
TEST_F(FramesSurfaces, PackAndUnpackAlignmentAreOneAfterOpen)
{
    for (bool es11 : {false, true})
    {
        // The second pass still has the ES 2 device open, and the other path needs a fresh one.
        closeDevice();
        KQ_OPEN_GL_DEVICE_ON(es11);
        GLint pack = 0, unpack = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(pack, 1) << (es11 ? "ES 1.1" : "ES 2");
        EXPECT_EQ(unpack, 1) << (es11 ? "ES 1.1" : "ES 2");
        // A 3-pixel row of RGBA read back whole lands exactly in 12 bytes.
        std::array<uint8_t, 16> row{};
        // The marker shows a write past the row: 3 pixels of 4 bytes fill bytes 0 to 11, so byte
        // 12 must still hold 0xAB.
        row.fill(0xAB);
        glReadPixels(0, 0, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        EXPECT_EQ(row[12], 0xAB);
    }
}

// The device keeps two views of the viewport: getViewport answers exactly what was given, while GL
// receives a rectangle cut to the 320 x 480 target and at least 1 x 1 in size.
TEST_F(FramesSurfaces, TheViewportIsStoredAsGivenAndClampedForGl)
{
    KQ_OPEN_GL_DEVICE();
    struct Case
    {
        std::array<int32_t, 4> given, gl;
    };
    // The origin is clamped first and the size then cut to what remains. An x of 300 with width
    // 100 leaves 320 - 300 = 20, and a y of 470 with height 100 leaves 10. An origin of 400, 500
    // lies outside, moves to the last pixel 319, 479 and leaves 1 x 1. A zero size is raised to 1.
    const Case cases[] = {
        {{-5, -5, 0, 0}, {0, 0, 1, 1}},
        {{300, 0, 100, 480}, {300, 0, 20, 480}},
        {{0, 470, 320, 100}, {0, 470, 320, 10}},
        {{400, 500, 10, 10}, {319, 479, 1, 1}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const Case& c : cases)
    {
        device()->setViewport(c.given[0], c.given[1], c.given[2], c.given[3], 0.25f, 0.75f);
        int32_t x, y, w, h;
        float n, f;
        device()->getViewport(&x, &y, &w, &h, &n, &f);
        EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), c.given);
        EXPECT_EQ(n, 0.25f);
        EXPECT_EQ(f, 0.75f);
        std::array<GLint, 4> vp{};
        glGetIntegerv(GL_VIEWPORT, vp.data());
        EXPECT_EQ((std::array<int32_t, 4>{vp[0], vp[1], vp[2], vp[3]}), c.gl) << c.given[0] << "," << c.given[1];
    }
}

TEST_F(FramesSurfaces, AClearReachesTheBackBufferOnBothPaths)
{
    for (bool es11 : {false, true})
    {
        closeDevice();
        KQ_OPEN_GL_DEVICE_ON(es11);
        EXPECT_TRUE(device()->beginScene());
        clearTo(1.0f, 0.0f, 0.0f, 1.0f);
        // Full red survives the trip through a 5-bit channel, as 31 of 31 reads back as 255, and a
        // buffer without alpha bits reads as alpha 255. The same expectation therefore holds for
        // RGB565 and RGBA8.
        EXPECT_EQ(pixelAt(160, 240), (std::array<uint8_t, 4>{255, 0, 0, 255})) << es11;
        // endScene closes the frame's bookkeeping: it advances the framebuffer cache's tick by one
        // and zeroes the draw call count. The count is set to 5 first, since nothing is drawn here
        // and a count already at 0 would prove nothing.
        const int32_t tick = device()->_framebufferCacheTick;
        device()->_drawCallCount = 5;
        device()->endScene();
        EXPECT_EQ(device()->_framebufferCacheTick, tick + 1);
        EXPECT_EQ(device()->_drawCallCount, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A GL depth clear obeys the depth write mask, so with writes off it would do nothing. The device
// has to turn writes on for the clear and then put the caller's mask back.
TEST_F(FramesSurfaces, ClearingDepthWorksWithDepthWritesOffAndLeavesThemOff)
{
    KQ_OPEN_GL_DEVICE();
    glClearDepthf(0.5f);
    glDepthMask(GL_FALSE);
    device()->clearRenderDestination(2);
    // Starts as the opposite of the expected answer, so that a query that writes nothing cannot
    // pass.
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(writes, GL_FALSE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FramesSurfaces, ARenderbufferPairBecomesTheDestinationAndTheBackBufferComesBack)
{
    KQ_OPEN_GL_DEVICE();
    // The drawable's framebuffer is not assumed to be 0: a context may present through a
    // framebuffer object of its own, so its name is noted while the back buffer is still current.
    const GLint drawable = boundFramebuffer();
    kqSurface* color = makeSurface("r8g8b8a8_zorva", 64, 32, true, "Target");
    // Described as 1 x 1 on purpose. ES 2 wants the attachments of a framebuffer to be of equal
    // size, so setSurfaces must enlarge it to 64 x 32 for the pair to be complete.
    kqSurface* depth = makeSurface("d16_zorva", 1, 1, false, "TargetDepth");
    ASSERT_EQ(device()->setSurfaces(color, depth), Core::kSuccess);
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(0)), color);
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(1)), nullptr);
    EXPECT_EQ(device()->getCurrentDepthSurface(), depth);
    EXPECT_EQ(depth->_width, 64); // the depth surface takes the colour surface's size
    EXPECT_NE(boundFramebuffer(), drawable);
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // The same pair again is the same cache entry.
    const GLint target = boundFramebuffer();
    ASSERT_EQ(device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface()),
              Core::kSuccess);
    EXPECT_EQ(boundFramebuffer(), drawable);
    ASSERT_EQ(device()->setSurfaces(color, depth), Core::kSuccess);
    // The first framebuffer still exists in the cache, so a newly generated one would have to
    // carry another name. An equal name means the entry was found again.
    EXPECT_EQ(boundFramebuffer(), target);

    // The array form takes the first colour surface.
    kqSurface* list[] = {device()->getBackBufferColorSurface()};
    EXPECT_EQ(device()->setSurfaces(list, 1, device()->getBackBufferDepthSurface()), Core::kSuccess);
    EXPECT_EQ(boundFramebuffer(), drawable);
    // The back buffer is current again by now, so neither surface is the render destination when
    // it is released.
    color->release();
    depth->release();
}

// setSurfaces answered success for an incomplete framebuffer and left the previous one
// bound; it answers failure and keeps the current surfaces and their binding.
TEST_F(FramesSurfaces, AnIncompleteFramebufferFailsAndKeepsTheCurrentSurfaces)
{
    KQ_OPEN_GL_DEVICE();
    kqSurface* good = makeSurface("r8g8b8a8_zorva", 16, 16, true, "Good");
    // A pair without depth is valid, and it gives the failing call below a destination to keep
    // that is not the back buffer.
    ASSERT_EQ(device()->setSurfaces(good, nullptr), Core::kSuccess);
    const GLint bound = boundFramebuffer();
    // A depth format as the colour attachment cannot be complete.
    kqSurface* bad = makeSurface("d16_zorva", 16, 16, true, "Bad");
    EXPECT_EQ(device()->setSurfaces(bad, nullptr), Core::kFailure);
    EXPECT_TRUE(reported("incomplete"));
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(0)), good);
    EXPECT_EQ(device()->getCurrentDepthSurface(), nullptr);
    EXPECT_EQ(boundFramebuffer(), bound);
    // A failed pair must not stay in the cache: the next setSurfaces with the same surface, made
    // below, would find the entry and take it for a usable framebuffer.
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NE(device()->getFramebufferCacheItem(i)->_colorSurface, bad) << i;
    // From the back buffer too.
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
    // The second attempt starts from the drawable, whose framebuffer may not be one the cache
    // made, so putting the binding back is checked for that case as well.
    const GLint drawable = boundFramebuffer();
    EXPECT_EQ(device()->setSurfaces(bad, nullptr), Core::kFailure);
    EXPECT_EQ(device()->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(0)), device()->getBackBufferColorSurface());
    EXPECT_EQ(boundFramebuffer(), drawable);
    bad->release();
    good->release();
}

// The framebuffer cache has 16 entries. One pair too many must replace the entry used longest ago,
// and destroying a surface must empty the entry that names it.
TEST_F(FramesSurfaces, TheSeventeenthPairEvictsTheOldestStampAndAReleasedSurfaceFreesItsEntry)
{
    KQ_OPEN_GL_DEVICE();
    std::array<kqSurface*, 17> surfaces{};
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        surfaces[i] = makeSurface("r8g8b8a8_zorva", 8, 8, true, "S");
        ASSERT_EQ(device()->setSurfaces(surfaces[i], nullptr), Core::kSuccess) << i;
    }
    // The first pair had the oldest stamp: its entry now holds the seventeenth.
    int32_t holdsFirst = 0, holdsLast = 0;
    for (int32_t i = 0; i < 16; ++i)
    {
        // Each comparison adds 0 or 1, so the sums count the entries that hold the surface.
        // Exactly 1 for the last also rules out a duplicate entry.
        holdsFirst += device()->getFramebufferCacheItem(i)->_colorSurface == surfaces[0];
        holdsLast += device()->getFramebufferCacheItem(i)->_colorSurface == surfaces[16];
    }
    EXPECT_EQ(holdsFirst, 0);
    EXPECT_EQ(holdsLast, 1);

    // The seventeenth surface is the destination until this call, and it is released at the end of
    // the test.
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
    kqSurface* victim = surfaces[5];
    // The slot is emptied before the release so that the loop at the end does not release the same
    // surface twice.
    surfaces[5] = nullptr;
    // An entry does not keep its surface alive, so the surface has to clear it on the way out. A
    // pointer left behind could match a later surface allocated at the same address and bring back
    // a framebuffer whose attachments are gone.
    victim->release();
    int32_t freeEntries = 0;
    for (int32_t i = 0; i < 16; ++i)
        freeEntries += device()->getFramebufferCacheItem(i)->_colorSurface == nullptr;
    EXPECT_EQ(freeEntries, 1);
    for (kqSurface* s : surfaces)
        if (s)
            s->release();
}

TEST_F(FramesSurfaces, TheRenderDestinationIsCopiedIntoAnImage)
{
    KQ_OPEN_GL_DEVICE();
    clearTo(0.0f, 0.0f, 1.0f, 1.0f);
    auto* image = static_cast<kqImage2*>(Core::kqMetaObject::createInstance(kqImage2::getClassMetaSafe(), nullptr));
    ASSERT_NE(image, nullptr);
    kqCopyRenderDestinationParams p{};
    // A handle of -1 names no texture, which makes the image the place the copy goes to.
    p._textureHandle = -1;
    p._image = image;
    p._srcX = 3;
    p._srcY = 4;
    p._width = 5;
    p._height = 3;
    EXPECT_TRUE(device()->copyRenderDestination(p));
    // The image had neither size nor format, so the copy itself set it up from the rectangle asked
    // for.
    EXPECT_EQ(image->_width, 5);
    EXPECT_EQ(image->_height, 3);
    ASSERT_NE(image->_format, nullptr);
    EXPECT_STREQ(image->_format->getName(), "r8g8b8a8_zorva");
    kqImageLevel level{}, levelEnd{};
    ASSERT_EQ(image->lock(&level, &levelEnd, true), Core::kSuccess);
    // Rows are tight, so the 5 x 3 pixels lie one after another and pixel i starts at byte i * 4,
    // the last one at byte 56.
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ((std::array<uint8_t, 4>{level._data[i * 4], level._data[i * 4 + 1], level._data[i * 4 + 2],
                                          level._data[i * 4 + 3]}),
                  (std::array<uint8_t, 4>{0, 0, 255, 255}))
            << i;
    image->unlock();
    image->release();

    // With the handle still at -1, the copy now has no destination at all and must refuse.
    p._image = nullptr;
    EXPECT_FALSE(device()->copyRenderDestination(p));
}

namespace
{
// Gives a one-level image whose whole block holds one known byte, so a test can see whether a copy
// wrote to it. An unknown format gives size 0 and is reported here. The caller releases the image.
kqImage2* newImage(const char* formatName, uint16_t w, uint16_t h, uint8_t fill)
{
    auto* image = static_cast<kqImage2*>(Core::kqMetaObject::createInstance(kqImage2::getClassMetaSafe(), nullptr));
    kqMetaImage* format = kqMetaImage::findByName(formatName);
    EXPECT_NE(format, nullptr) << formatName;
    const uint32_t size = format ? image->configure(w, h, 1, 1, 1, format) : 0;
    EXPECT_NE(size, 0u) << formatName;
    EXPECT_EQ(image->allocatePixelData(size), Core::kSuccess) << formatName;
    kqImageLevel level{}, levelEnd{};
    if (image->lock(&level, &levelEnd, true) == Core::kSuccess)
    {
        std::memset(level._data, fill, image->getPixelDataSize());
        image->unlock();
    }
    return image;
}

// The whole block of an image: its overhead (a palette) and its pixels.
std::vector<uint8_t> blockOf(kqImage2* image)
{
    kqImageLevel level{}, levelEnd{};
    if (image->lock(&level, &levelEnd, true) != Core::kSuccess)
        return {};
    // The bytes are copied out while the lock is held, so two states of an image can be compared
    // after it is unlocked. A failed lock gives an empty vector.
    std::vector<uint8_t> bytes(level._data, level._data + image->getPixelDataSize());
    image->unlock();
    return bytes;
}
} // namespace

// Formats GL cannot read into are read as RGBA and converted, whole into the first level; a
// palette, which nothing quantises into, is refused with the image as it was.
TEST_F(FramesSurfaces, TheRenderDestinationIsConvertedIntoFormatsGlCannotRead)
{
    struct Case
    {
        const char* format;
        bool copies;
    };
    const Case cases[] = {{"l8_zorva", true},        {"l8a8_zorva", true},
                          {"b5g6r5_zorva", true},    {"a4b4g4r4_zorva", true},
                          {"r8g8b8a8_zorva", true},  {"p8_r8g8b8a8_zorva", false}};
    // ES 1.1 draws on an RGB565 pbuffer, whose implementation read format may differ.
    const size_t count = std::size(cases);
    // The six cases run twice, first on ES 2 and then on ES 1.1. Run 8, for example, is case 8 % 6
    // = 2, b5g6r5_zorva, on ES 1.1.
    for (size_t run = 0; run < 2 * count; ++run)
    {
        const bool es11 = run >= count;
        const Case& c = cases[run % count];
        SCOPED_TRACE(std::string(c.format) + (es11 ? " on ES 1.1" : ""));
        // The device is opened at run 0 and again at run 6, where the path changes. The runs
        // between reuse it and read the same magenta frame, which the copies leave untouched.
        if (!device() || es11 != device()->hasFixedFunctionSupport())
        {
            closeDevice();
            KQ_OPEN_GL_DEVICE_ON(es11);
            clearTo(1.0f, 0.0f, 1.0f, 1.0f);
        }
        // Cleared after the device may have been opened, so that what is found below comes from
        // this copy alone.
        reports().clear();
        kqImage2* image = newImage(c.format, 5, 3, 0xAB);
        // Kept to prove both outcomes: a copy that is made must change the block, and a refused
        // one must leave every byte as it was.
        const std::vector<uint8_t> before = blockOf(image);
        kqCopyRenderDestinationParams p{};
        p._textureHandle = -1;
        p._image = image;
        p._srcX = 3, p._srcY = 4, p._width = 5, p._height = 3;
        EXPECT_EQ(device()->copyRenderDestination(p), c.copies);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_STREQ(image->_format->getName(), c.format) << "the image keeps its format";
        if (c.copies)
        {
            // What the frame's colour becomes in that format.
            kqImage2* expected = newImage("r8g8b8a8_zorva", 5, 3, 0);
            kqImageLevel level{}, levelEnd{};
            ASSERT_EQ(expected->lock(&level, &levelEnd, true), Core::kSuccess);
            for (int32_t i = 0; i < 15; ++i)
                std::memcpy(level._data + i * 4, "\xFF\x00\xFF\xFF", 4);
            expected->unlock();
            // The engine's own image conversion supplies the expected bytes, so no packing rule is
            // repeated here. In b5g6r5_zorva, for instance, magenta becomes red 31, green 0 and
            // blue 31.
            ASSERT_EQ(expected->convert(image->_format), Core::kSuccess);
            EXPECT_EQ(blockOf(image), blockOf(expected));
            EXPECT_NE(blockOf(image), before);
            // The streamed text is evaluated only when the expectation fails, that is when there
            // is a report, so front() is not called on an empty list.
            EXPECT_TRUE(reports().empty()) << reports().front();
            expected->release();
        }
        else
        {
            // The refusal has to come before anything is written, palette included.
            EXPECT_EQ(blockOf(image), before) << "the palette and pixels are as they were";
            EXPECT_TRUE(reported("copyRenderDestination")) << "the refusal is reported";
        }
        image->release();
    }
}

// A read GL refuses (here: an incomplete framebuffer bound) answers false.
TEST_F(FramesSurfaces, ACopyGlRefusesAnswersFalse)
{
    KQ_OPEN_GL_DEVICE();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint incomplete = 0;
    glGenFramebuffers(1, &incomplete);
    // A new framebuffer has no attachments and is therefore incomplete, so glReadPixels raises
    // GL_INVALID_FRAMEBUFFER_OPERATION. It is bound behind the device's back, which still has the
    // back buffer as its current surface.
    glBindFramebuffer(GL_FRAMEBUFFER, incomplete);
    kqImage2* image = newImage("r8g8b8a8_zorva", 5, 3, 0xAB);
    kqCopyRenderDestinationParams p{};
    p._textureHandle = -1;
    p._image = image;
    p._width = 5, p._height = 3;
    EXPECT_FALSE(device()->copyRenderDestination(p));
    EXPECT_TRUE(reported("copyRenderDestination"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the error was taken by the copy";
    // Bound again before the delete: deleting the bound framebuffer would make GL fall back to 0,
    // which need not be the drawable's.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &incomplete);
    image->release();
}

// An error some earlier GL call left behind is not the read's: the copy is made and answers
// true, unreported.
TEST_F(FramesSurfaces, AnEarlierGlErrorDoesNotFailTheCopy)
{
    KQ_OPEN_GL_DEVICE();
    clearTo(1.0f, 0.0f, 1.0f, 1.0f);
    kqImage2* image = newImage("r8g8b8a8_zorva", 5, 3, 0xAB);
    kqCopyRenderDestinationParams p{};
    p._textureHandle = -1;
    p._image = image;
    p._width = 5, p._height = 3;
    reports().clear();
    // GL holds an error until glGetError takes it. The copy must empty the flag before its own
    // read, or it would take this one for a failed read.
    glEnable(GLenum(0xFFFF)); // GL_INVALID_ENUM, left for nobody
    EXPECT_TRUE(device()->copyRenderDestination(p));
    EXPECT_TRUE(reports().empty()) << reports().front();
    const std::vector<uint8_t> block = blockOf(image);
    // 5 x 3 pixels of 4 bytes are 60.
    ASSERT_EQ(block.size(), 60u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF}));
    image->release();
}

TEST_F(FramesSurfaces, AWindowOpensTheDeviceThroughTheHooks)
{
    // This test opens its device through a window and not through the open macros, so it has to
    // skip by itself where there is no display.
    if (!vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    // Installed before the window opens, because the window gets its visual context through these
    // hooks.
    kqInstallVisualContextHooks();
    auto* window = static_cast<Display::kqWindow*>(
        Core::kqMetaObject::createInstance(Display::kqWindow::getClassMetaSafe(), nullptr));
    ASSERT_NE(window, nullptr);
    Display::kqVideoFormat format;
    format._windowName = "Test";
    EXPECT_TRUE(window->open(&format));
    ASSERT_NE(window->getVisualContext(), nullptr);
    EXPECT_TRUE(window->getVisualContext()->isOfType(kqVisualContext::getClassMetaSafe()));
    int32_t w = 0, h = 0;
    window->getSize(&w, &h);
    // The format gave only a name, so 320 x 480 is the size a window gets when none is asked for.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 480);
    static_cast<kqBaseVisualContext*>(window->getVisualContext())->acquireDevice();
    window->close();
    window->release();
    // The hooks are not the window's own and would outlast it, so they are taken off for the tests
    // that follow.
    Display::kqSetVisualContextHooks(nullptr);
}

TEST_F(FramesSurfaces, TheScissorRectangleIsStoredAndItsStateReappliesIt)
{
    KQ_OPEN_GL_DEVICE();
    // A black frame, cleared with the scissor test off, is the background that must survive
    // outside the rectangle.
    clearTo(0.0f, 0.0f, 0.0f, 1.0f);
    device()->setScissor(10, 20, 30, 40);
    EXPECT_EQ(device()->_scissorX, 10);
    EXPECT_EQ(device()->_scissorH, 40);
    // The rectangle was given while the state was off, so turning the state on must send the
    // stored one to GL.
    device()->setScissorState(1);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    EXPECT_EQ(box, (std::array<GLint, 4>{10, 20, 30, 40}));
    clearTo(1.0f, 1.0f, 0.0f, 1.0f);
    // The box spans x 10 to 39 and y 20 to 59. The pixel at 15, 25 lies inside and turns yellow,
    // while 5, 5 lies outside and stays black.
    EXPECT_EQ(pixelAt(15, 25), (std::array<uint8_t, 4>{255, 255, 0, 255}));
    EXPECT_EQ(pixelAt(5, 5), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // A viewport change leaves the scissor test on while the state is on, and off when off.
    device()->setViewport(0, 0, 320, 480, 0.0f, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    device()->setScissorState(0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(FramesSurfaces, ResetRenderStateLeavesTheDefaultsAndAFullViewport)
{
    KQ_OPEN_GL_DEVICE();
    // A small viewport first, so that the full one found afterwards can only come from the reset.
    device()->setViewport(5, 5, 10, 10, 0.0f, 1.0f);
    device()->resetRenderState();
    std::array<GLint, 4> vp{};
    glGetIntegerv(GL_VIEWPORT, vp.data());
    EXPECT_EQ(vp, (std::array<GLint, 4>{0, 0, 320, 480}));
    EXPECT_EQ(int32_t(device()->_scissorType), 0);
    EXPECT_EQ(device()->_vertexArray, nullptr);
    // The defaults reached GL through the setters.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Face culling, the depth test, GL_LEQUAL and a clear alpha of 1 all differ from the state a
    // new GL context starts with, so finding them shows that the device set them and did not
    // merely record them.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    GLint depthFunc = 0, cull = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(cull, GL_BACK);
    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (std::array<GLfloat, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FramesSurfaces, TheRenderAttributesForwardToTheDevice)
{
    KQ_OPEN_GL_DEVICE();
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // The same matrix carries 3 and then 4 in this element, so an attribute that wrote to the
    // other one's slot would be noticed. Slot 0 takes the projection and slot 1 the model view.
    m.m[12] = 3.0f;
    Attributes::kqProjectionMatrixAttr{m}.apply(*device());
    EXPECT_EQ(device()->getMatrix(0).m[12], 3.0f);
    m.m[12] = 4.0f;
    Attributes::kqModelViewMatrixAttr{m}.apply(*device());
    EXPECT_EQ(device()->getMatrix(1).m[12], 4.0f);
    Attributes::kqViewportAttr{1, 2, 30, 40, 0.1f, 0.9f}.apply(*device());
    int32_t x, y, w, h;
    float n, f;
    device()->getViewport(&x, &y, &w, &h, &n, &f);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{1, 2, 30, 40}));
    EXPECT_EQ(n, 0.1f);
    Attributes::kqPixelPipelineModeAttr{KQ_GFX_PIXEL_PIPELINE_MODE(2)}.apply(*device());
    Attributes::kqVertexPipelineModeAttr{KQ_GFX_VERTEX_PIPELINE_MODE(1)}.apply(*device());
    EXPECT_EQ(int32_t(device()->_pixelPipelineMode), 2);
    EXPECT_EQ(int32_t(device()->_vertexPipelineMode), 1);
    const std::array<Math::kqMatrix44f, 2> palette{Math::kqMatrix44fIdentity, Math::kqMatrix44fIdentity};
    // The tag needs more than 32 bits, so a path that narrowed it anywhere would fail the
    // comparison.
    Attributes::kqBlendMatricesAttr{2, palette.data(), 0x1234567890ull}.apply(*device());
    EXPECT_EQ(device()->_blendMatricesTag, 0x1234567890ull);
    EXPECT_EQ(device()->_blendMatricesCount, 2);
    // A matrix stack entry past the 20 is refused with a report.
    device()->setMatrix(20, m);
    EXPECT_TRUE(reported("no matrix stack 20"));
}

TEST_F(FramesSurfaces, OnEs11TheOesFramebuffersCarryARenderTarget)
{
    KQ_OPEN_GL_DEVICE_ES11();
    kqSurface* color = makeSurface("r8g8b8a8_zorva", 32, 32, true, "Target");
    kqSurface* depth = makeSurface("d16_zorva", 1, 1, false, "TargetDepth");
    ASSERT_EQ(device()->setSurfaces(color, depth), Core::kSuccess);
    // On this path the pbuffer is framebuffer 0, so a render target must bind another name, and
    // going back to the back buffer must bind 0 again.
    EXPECT_NE(boundFramebuffer(), 0);
    clearTo(1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(pixelAt(3, 3), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    ASSERT_EQ(device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface()),
              Core::kSuccess);
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    color->release();
    depth->release();
}

// A target's storage sets its texture to clamp and linear: the texture records learn it, so
// a stage that samples the texture repeating (as it did before) gets repeat back.
TEST_F(FramesSurfaces, ATargetSampledBeforeItsStorageWasMadeKeepsTheStageWrap)
{
    KQ_OPEN_GL_DEVICE();
    Textures::kqTextureDevice* textures = device()->getTextureDevice();
    ASSERT_NE(textures, nullptr);
    // The sides are powers of two because ES 2 does not allow repeat on other sizes.
    const int32_t handle = textures->createTexture(16, 16, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1);
    ASSERT_GE(handle, 0);
    device()->setTextureStageState(0, true); // the stage repeats by default
    textures->setTexture(handle, 0);
    // This first bind sends repeat to GL and notes it in the texture's record, which is what could
    // go stale once the storage is made.
    textures->bindTextures();
    kqSurface* color = makeSurface("r8g8b8a8_zorva", 16, 16, true, "Tex");
    ASSERT_EQ(color->setTexture(handle, 0), Core::kSuccess);
    // Makes the storage, which sets the texture to clamp in GL. If the record still said repeat,
    // the bind below would see nothing to change and the texture would stay clamped.
    ASSERT_EQ(device()->setSurfaces(color, nullptr), Core::kSuccess);
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
    textures->setTexture(handle, 0);
    textures->bindTextures();
    GLint wrap = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GLint(GL_REPEAT));
    // Forgets the unit the device believes is active, so its next texture bind selects the unit
    // anew instead of relying on a value changed behind it.
    device()->_activeTexture = -1; // the test moved the unit
    // The surface goes before the texture it draws into.
    color->release();
    textures->deleteTexture(handle);
}

TEST_F(FramesSurfaces, ATextureBackedSurfaceIsRenderedIntoAndTheDestinationCopiedIntoATexture)
{
    KQ_OPEN_GL_DEVICE();
    Textures::kqTextureDevice* textures = device()->getTextureDevice();
    ASSERT_NE(textures, nullptr);
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8_zorva");
    const int32_t handle = textures->createTexture(16, 16, rgba, 0, 0, 1, 1);
    ASSERT_GE(handle, 0);
    kqSurface* color = makeSurface("r8g8b8a8_zorva", 16, 16, true, "Tex");
    ASSERT_EQ(color->setTexture(handle, 0), Core::kSuccess);
    ASSERT_EQ(device()->setSurfaces(color, nullptr), Core::kSuccess);
    EXPECT_NE(color->_texturebuffer, 0u);
    clearTo(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(pixelAt(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // Back on the back buffer, copy a green region into the texture and read it through
    // the target again.
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
    clearTo(0.0f, 1.0f, 0.0f, 1.0f);
    kqCopyRenderDestinationParams p{};
    p._textureHandle = handle;
    // The 4 x 4 region lands on texels 2 to 5 in both directions. That makes 3, 3 green, while 10,
    // 10 keeps the red of the earlier clear.
    p._srcX = 0, p._srcY = 0, p._width = 4, p._height = 4, p._destX = 2, p._destY = 2;
    EXPECT_TRUE(device()->copyRenderDestination(p));
    // ES 2 cannot read a texture's pixels directly, so the texture is made the render destination
    // again and read from there.
    ASSERT_EQ(device()->setSurfaces(color, nullptr), Core::kSuccess);
    EXPECT_EQ(pixelAt(3, 3), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    device()->setSurfaces(device()->getBackBufferColorSurface(), device()->getBackBufferDepthSurface());
    color->release();
    textures->deleteTexture(handle);
}

// A surface's texture handle and GL names are this context's: a copy makes storage of its
// own (releasing it never deletes the source's renderbuffer), and one read from a file names
// no texture or GL object of this run.
TEST_F(FramesSurfaces, CopiesAndReadSurfacesNameNoStorageOfAnother)
{
    KQ_OPEN_GL_DEVICE();
    kqSurface* source = makeSurface("r8g8b8a8_zorva", 16, 16, true, "Source");
    // With no texture attached, the storage is a renderbuffer that the surface owns and deletes
    // when it is destroyed.
    ASSERT_EQ(source->createStorage(device()), Core::kSuccess);
    const uint32_t renderbuffer = source->_renderbuffer;
    ASSERT_NE(renderbuffer, 0u);
    for (int mode : {0, 1})
    {
        auto* copy = static_cast<kqSurface*>(source->createCopy(mode));
        ASSERT_NE(copy, nullptr) << mode;
        // The copy must start without a name. Had it kept the source's, createStorage could take
        // the storage as made, and the release below would delete a renderbuffer still in use.
        EXPECT_EQ(copy->_renderbuffer, 0u) << mode;
        ASSERT_EQ(copy->createStorage(device()), Core::kSuccess) << mode;
        EXPECT_NE(copy->_renderbuffer, renderbuffer) << mode;
        copy->release();
        EXPECT_TRUE(glIsRenderbuffer(renderbuffer)) << "copy " << mode << " deleted the source's renderbuffer";
    }

    Textures::kqTextureDevice* textures = device()->getTextureDevice();
    int32_t handle = -1;
    kqSurface* target = nullptr;
    ASSERT_TRUE(makeTextureTarget(handle, target));
    // Both kinds of storage are written, the renderbuffer of source and the texture of target, the
    // second file replacing the first.
    for (kqSurface* written : {source, target})
    {
        Core::kqObjectDirectory* out = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(out->appendObject(written, Core::kAutoGenerateName), Core::kSuccess);
        ASSERT_EQ(Core::kqObjectDirectory::write(out, "ram:/surface.kqx", 0, nullptr), Core::kSuccess);
        // The directory gives up its own hold here. The surface lives on through the test's
        // reference and is used again below.
        out->release();
        Core::kqObjectDirectory* in = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(Core::kqObjectDirectory::read(in, "ram:/surface.kqx", Core::kBlocking, nullptr, false),
                  Core::kSuccess);
        ASSERT_EQ(in->getObjectCount(), 1);
        auto* read = static_cast<kqSurface*>(in->getObject(0));
        EXPECT_EQ(read->_texHandle, -1) << written->_name.c_str();
        // Everything happens in one run on one device, so a name carried through the file would
        // still be valid in GL. Only a zero keeps the read surface from deleting an object that
        // belongs to the written one.
        EXPECT_EQ(read->_renderbuffer, 0u) << written->_name.c_str();
        EXPECT_EQ(read->_stencilRenderbuffer, 0u) << written->_name.c_str();
        EXPECT_EQ(read->_texturebuffer, 0u) << written->_name.c_str();
        EXPECT_EQ(read->_width, 16) << "the description is read";
        // Destroys the read surface with its directory, which is the moment a name taken from the
        // file would do harm.
        in->release();
        EXPECT_TRUE(glIsRenderbuffer(renderbuffer)) << "releasing the read surface deleted the written one's";
    }
    target->release();
    source->release();
    textures->deleteTexture(handle);
}

// A texture-backed surface's GL texture name is its device's: on another device (its own GL
// names) the storage is not taken as made, the handle naming no texture there.
TEST_F(FramesSurfaces, ATextureTargetsStorageIsNotTakenOnAnotherDevice)
{
    KQ_OPEN_GL_DEVICE();
    Textures::kqTextureDevice* textures = device()->getTextureDevice();
    int32_t handle = -1;
    kqSurface* target = nullptr;
    ASSERT_TRUE(makeTextureTarget(handle, target));

    kqVisualContext* other = openAnotherDevice();
    ASSERT_NE(other, nullptr) << "a second device did not open";
    // Opening the second device may have left reports of its own, and only the one from
    // createStorage counts here.
    reports().clear();
    // The target already holds a nonzero texture name from the first device. A check for nonzero
    // alone would answer success, though the second context has its own set of names.
    EXPECT_EQ(target->createStorage(other), Core::kFailure) << "another device's GL name was taken as its storage";
    EXPECT_TRUE(reported("has no GL texture"));
    other->release();
    // The second device was opened last and is now gone, so the first must be made current again
    // before storage is made on it.
    device()->acquireDevice();
    EXPECT_EQ(target->createStorage(device()), Core::kSuccess) << "its own device makes the storage again";
    EXPECT_EQ(target->_texturebuffer, textures->texture(handle)->_glName);
    target->release();
    textures->deleteTexture(handle);
}
