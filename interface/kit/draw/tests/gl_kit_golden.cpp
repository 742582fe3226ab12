// The kit's layer through the render device on a 320x480 surfaceless EGL surface: a small
// tree (fills with alpha, a clipping parent, a scrolled list, a stretched image and an image
// quad) drawn over a cleared background and compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead (look
// at them before committing); a failing case leaves <case>_actual.png in the build folder.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/draw/kqDrawPath.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/GlesKitRenderer.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/KitRenderer.h"
#include "interface/kit/draw/ListRaster.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

std::filesystem::path goldenDir()
{
    return std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

std::shared_ptr<View> box(const Rect& f, Colour c)
{
    auto v = std::make_shared<View>(f);
    v->setBackgroundColour(c);
    return v;
}

// A 12x12 frame: a 4-pixel white border with a dark red middle, so the stretched caps show.
std::shared_ptr<KitImage> frameImage()
{
    std::vector<uint8_t> px(12 * 12 * 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
        {
            bool border = x < 4 || y < 4 || x >= 8 || y >= 8;
            uint8_t* p = &px[size_t(y * 12 + x) * 4];
            p[0] = border ? 255 : 128, p[1] = border ? 255 : 0, p[2] = border ? 255 : 0, p[3] = 255;
        }
    return std::make_shared<KitImage>(12, 12, std::move(px));
}

// Four colours in a 2x2 image, top left red, top right green, bottom left blue, bottom right white.
std::shared_ptr<KitImage> quadImage()
{
    return std::make_shared<KitImage>(
        2, 2, std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
}

void smallTree(Window& w)
{
    w.setBackgroundColour({0.15f, 0.15f, 0.2f, 1});
    // Alpha: a half-transparent red over a blue box.
    w.addSubview(box({20, 20, 120, 80}, {0, 0, 1, 1}));
    auto red = box({60, 40, 120, 80}, {1, 0, 0, 1});
    red->setAlpha(0.5f);
    w.addSubview(red);
    // A clipping parent: its child overflows to the right and is cut at the parent's edge.
    auto clip = box({200, 20, 100, 100}, {0.3f, 0.3f, 0.3f, 1});
    clip->setClipsToBounds(true);
    clip->addSubview(box({50, 30, 150, 40}, {1, 1, 0, 1}));
    w.addSubview(clip);
    // A scrolled list of rows inside a clip.
    auto list = box({20, 140, 280, 120}, {0.9f, 0.9f, 0.9f, 1});
    list->setClipsToBounds(true);
    for (int i = 0; i < 6; ++i)
        list->addSubview(box({0, float(i) * 40, 280, 36}, {0.1f * float(i), 0.6f, 0.3f, 1}));
    list->setBounds({0, 30, 280, 120});
    w.addSubview(list);
    // A stretchable image keeps its 4-point caps; an image quad of four texels.
    auto stretched = std::make_shared<View>(Rect{20, 290, 180, 60});
    stretched->setBackgroundImage(frameImage()->stretchable(4, 4));
    w.addSubview(stretched);
    auto four = std::make_shared<View>(Rect{220, 290, 80, 80});
    four->setBackgroundImage(quadImage());
    w.addSubview(four);
    // Nested alpha: a white box at alpha 0.5 inside a parent at alpha 0.5.
    auto faded = std::make_shared<View>(Rect{20, 390, 280, 60});
    faded->setAlpha(0.5f);
    auto white = box({0, 0, 280, 60}, {1, 1, 1, 1});
    white->setAlpha(0.5f);
    faded->addSubview(white);
    w.addSubview(faded);
}

class KitGolden : public Gfx::Test::GlDeviceTest
{
};

} // namespace

TEST_F(KitGolden, ASmallTreeMatchesItsImage)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqVisualContext* d = device();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    Window w({0, 0, 320, 480});
    smallTree(w);
    DisplayList list;
    snapshotViewTree(w, list);
    std::vector<uint8_t> actual;
    {
        KitRenderer renderer(*d);
        actual = Kit::Test::drawGoldenList(*d, renderer, list);
        EXPECT_EQ(renderer.textureCount(), 2u); // the two images
        // Once no view or list holds an image, its texture goes at the next draw.
        list.clear();
        for (const auto& v : w.subviews())
            v->setBackgroundImage(nullptr);
        renderer.draw(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
        EXPECT_EQ(renderer.textureCount(), 0u);
    }
    Gfx::kqSetDrawServices(nullptr);

    // All but 0.1 % of the pixels within 2 a channel.
    Gfx::Test::expectGoldenImage(goldenDir() / "kit_tree_es2.png", "kit_tree_es2", actual,
                                 size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
}

// Quads of a kind join one draw unless a quad of another kind between them lies under them:
// two rows of a fill and an image draw in two calls, and a fill over the image in a third.
TEST_F(KitGolden, QuadsOfAKindShareADrawUnlessAnotherKindLiesBetween)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqVisualContext* d = device();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    auto image = quadImage();
    struct Case
    {
        const char* name;
        bool coverImage; // the last fill lies over the first row's image
        size_t calls;
    };
    const Case cases[] = {{"apart", false, 2}, {"over the image", true, 3}};
    for (const Case& c : cases)
    {
        DisplayList list;
        list.fillRect({0, 0, 100, 20}, {1, 0, 0, 1});
        list.drawImage(image, Rect{0, 0, 20, 20});
        list.fillRect(c.coverImage ? Rect{10, 10, 100, 20} : Rect{0, 30, 100, 20}, {0, 1, 0, 1});
        list.drawImage(image, Rect{0, 30, 20, 20});
        KitRenderer renderer(*d);
        Kit::Test::drawGoldenList(*d, renderer, list);
        EXPECT_EQ(renderer.drawCalls(), c.calls) << c.name;
    }
    Gfx::kqSetDrawServices(nullptr);
}

// Whether a list puts any pixel on the surface, asked before it is drawn (the shell leaves the
// game's frame uncopied when not), agrees with the draws it then makes: a song's pause
// overlay (the navigation bar above the window, the window's black under the scene's cover)
// draws nothing.
TEST_F(KitGolden, ItSaysBeforeDrawingWhetherAListDrawsAnything)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqVisualContext* d = device();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    auto image = quadImage();
    struct Case
    {
        const char* name;
        void (*make)(DisplayList&, const std::shared_ptr<KitImage>&);
        bool draws;
    };
    const Case cases[] = {
        {"empty", [](DisplayList&, const std::shared_ptr<KitImage>&) {}, false},
        {"covers alone", [](DisplayList& l, const std::shared_ptr<KitImage>&) {
             l.cover({0, 0, 320, 480});
             l.cover({0, 400, 320, 80});
         }, false},
        {"the pause overlay", [](DisplayList& l, const std::shared_ptr<KitImage>& i) {
             l.fillRect({0, -44, 320, 44}, {0.1f, 0.1f, 0.1f, 1});
             l.drawImage(i, Rect{0, -44, 320, 44});
             l.fillRect({0, 0, 320, 480}, {0, 0, 0, 1});
             l.cover({0, 0, 320, 480});
         }, false},
        {"a fill partly past a cover", [](DisplayList& l, const std::shared_ptr<KitImage>&) {
             l.fillRect({0, 0, 320, 480}, {0, 0, 0, 1});
             l.cover({0, 0, 320, 479});
         }, true},
        {"an image over the scene", [](DisplayList& l, const std::shared_ptr<KitImage>& i) {
             l.cover({0, 0, 320, 480});
             l.drawImage(i, Rect{10, 10, 20, 20});
         }, true},
        {"a see-through fill", [](DisplayList& l, const std::shared_ptr<KitImage>&) {
             l.fillRect({0, 0, 320, 480}, {1, 1, 1, 0.25f});
         }, true},
    };
    for (const Case& c : cases)
    {
        DisplayList list;
        c.make(list, image);
        KitRenderer renderer(*d);
        const bool draws = renderer.drawsAnything(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
        EXPECT_EQ(draws, c.draws) << c.name;
        Kit::Test::drawGoldenList(*d, renderer, list);
        EXPECT_EQ(renderer.drawCalls() > 0, draws) << c.name;
    }
    Gfx::kqSetDrawServices(nullptr);
}

// The main thread's plain GL ES 2 renderer (before the render device exists) draws the same
// tree as the device's renderer: the same golden, within the same tolerance, and it leaves
// no binding or switch of its own behind for the device that opens after it.
TEST_F(KitGolden, ThePlainGlRendererDrawsTheSameImage)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqVisualContext* d = device();
    RunLoop loop(KitClock::Mode::Virtual);
    ScopedMainRunLoop main(loop);
    Window w({0, 0, 320, 480});
    smallTree(w);
    DisplayList list;
    snapshotViewTree(w, list);
    std::vector<uint8_t> actual;
    d->beginScene();
    {
        GlesKitRenderer renderer;
        glViewport(0, 0, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_TRUE(renderer.draw(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH));
        glFinish();
        actual = Gfx::Test::readGoldenSurface();
        EXPECT_EQ(renderer.textureCount(), 2u);
        KitBatcher batcher; // the device's renderer draws these
        EXPECT_EQ(renderer.drawCalls(), batcher.build(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH, 1).size());
        GLint program = -1, buffer = -1, texture = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(buffer, 0);
        EXPECT_EQ(texture, 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        for (GLuint a = 0; a < 3; ++a)
        {
            GLint on = -1;
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
            EXPECT_EQ(on, 0) << "attribute " << a;
        }
        // An image no list holds any more loses its texture at the next draw.
        list.clear();
        for (const auto& v : w.subviews())
            v->setBackgroundImage(nullptr);
        EXPECT_TRUE(renderer.draw(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH));
        EXPECT_EQ(renderer.textureCount(), 0u);
    }
    d->endScene();
    Gfx::Test::expectGoldenImage(goldenDir() / "kit_tree_es2.png", "kit_tree_es2_plain_gl", actual,
                                 size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
}

// Leaving out what opaque quads cover, and drawing those unblended, changes no pixel: a list
// with covered fills, a covered image and covers on fractional and clipped edges draws what
// the CPU raster of the whole list draws, within 2 a channel.
TEST_F(KitGolden, LeavingOutCoveredQuadsChangesNoPixel)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqVisualContext* d = device();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    DisplayList list;
    list.fillRect({0, 0, 320, 480}, {0.1f, 0.1f, 0.2f, 1});
    list.fillRect({20, 20, 100, 100}, {1, 0, 0, 0.5f});
    list.drawImage(quadImage(), Rect{30, 30, 60, 60});
    list.fillRect({10.25f, 10.75f, 120.5f, 119.5f}, {0, 1, 0, 1}); // covers the three above
    list.fillRect({150, 20, 100, 100}, {0, 0, 1, 1});
    {
        DisplayList::State before = list.clipTo({150.5f, 20, 60, 100});
        list.fillRect({140, 10, 120, 120}, {1, 1, 0, 1}); // clipped: covers only part of the blue
        list.setState(before);
    }
    list.fillRect({20, 200, 100, 100}, {1, 1, 1, 1});
    list.drawImage(quadImage(), Rect{19.75f, 199.75f, 100.5f, 100.5f}); // an opaque image over the white
    list.fillRect({200, 200, 50, 50}, {1, 0, 1, 1});
    list.fillRect({200, 200, 50, 50}, {0, 1, 1, 0.5f}); // half transparent: covers nothing
    std::vector<uint8_t> actual;
    size_t hidden = 0;
    {
        KitRenderer renderer(*d);
        actual = Kit::Test::drawGoldenList(*d, renderer, list);
        hidden = renderer.hiddenCommands();
    }
    Gfx::kqSetDrawServices(nullptr);
    EXPECT_EQ(hidden, 3u); // the red, the image under the green, the white
    const std::vector<uint8_t> expected = rasterizeList(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
    ASSERT_EQ(actual.size(), expected.size());
    size_t off = 0;
    for (size_t i = 0; i < actual.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(int(actual[i + k]) - int(expected[i + k])) > 2)
            {
                ++off;
                break;
            }
    EXPECT_EQ(off, 0u);
}
