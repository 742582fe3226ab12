// Self-drawn content: the CPU drawing of a list (fills, alpha, clips, images, multiply), the
// draw context's mask clip and save/restore, drawn views drawing once until asked again, and
// views and image contexts made into images.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/ListRaster.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

// Channels are held as int rather than uint8_t, so a failed check prints numbers where a stream
// would write bytes as characters. The defaulted comparison is the one EXPECT_EQ uses, and it
// covers alpha too.
struct Px
{
    int r, g, b, a;
    friend bool operator==(const Px&, const Px&) = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as Px;
// without it a failure would show only the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const Px& p) { return o << p.r << "," << p.g << "," << p.b << "," << p.a; }

// Rows are packed with no padding, four bytes a pixel, so (3, 13) in a list 10 wide starts at byte
// (13 * 10 + 3) * 4 = 532. There is no bounds check: x must be below w, and y below the number of
// rows px holds.
Px at(const std::vector<uint8_t>& px, int w, int x, int y)
{
    const uint8_t* p = &px[size_t(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Px at(const KitImage& image, int x, int y) { return at(image.pixels(), image.pixelWidth(), x, y); }

std::shared_ptr<KitImage> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i)
        px.insert(px.end(), {r, g, b, a});
    return std::make_shared<KitImage>(w, h, std::move(px));
}

TEST(ListRaster, FillsBlendClipAndSample)
{
    DisplayList list;
    list.fillRect({0, 0, 10, 10}, {1, 0, 0, 1});
    // At half alpha each channel meets midway: red falls from 255 to 127.5 and blue rises to the
    // same, both rounded to 128, while the alpha over an opaque pixel stays 255.
    list.fillRect({5, 0, 5, 10}, {0, 0, 1, 0.5f}); // half blue over red
    DisplayList::State s;
    // The clip covers rows 5 to 9, so of the green fill's rows 0 to 9 the upper five are cut: (1,
    // 2) keeps its red and (1, 7) turns green.
    s.clipped = true;
    s.clip = {0, 5, 10, 5};
    list.setState(s);
    list.fillRect({0, 0, 2, 10}, {0, 1, 0, 1}); // green, only its lower half
    // Back to the default state, since the image below lies in rows 10 to 13, wholly outside the
    // clip.
    list.setState({});
    // A 2x2 image over 4x4 pixels at (0, 10): the corners show the texels.
    auto four = std::make_shared<KitImage>(
        2, 2, std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    // Each texel spans two pixels. Only the outermost corners are read, (0, 10) for the red texel
    // and (3, 13) for the white, so the test asks nothing of how the pixels between are sampled.
    list.drawImage(four, {0, 10, 4, 4});
    std::vector<uint8_t> px = rasterizeList(list, 10, 14);
    ASSERT_EQ(px.size(), 10u * 14 * 4);
    EXPECT_EQ(at(px, 10, 3, 3), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 10, 7, 3), (Px{128, 0, 128, 255}));
    EXPECT_EQ(at(px, 10, 1, 2), (Px{255, 0, 0, 255})) << "clipped away";
    EXPECT_EQ(at(px, 10, 1, 7), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(px, 10, 0, 10), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 10, 3, 13), (Px{255, 255, 255, 255}));
    EXPECT_EQ(at(px, 10, 9, 13), (Px{0, 0, 0, 0})) << "nothing drawn: transparent";
    // A size that can't be drawn, here a zero width or 9000 rows, gives an empty vector, so a
    // caller must check for that before indexing pixels.
    EXPECT_TRUE(rasterizeList(list, 0, 10).empty());
    EXPECT_TRUE(rasterizeList(list, 10, 9000).empty());
}

TEST(ListRaster, MultiplyDarkensWhatIsUnder)
{
    DisplayList list;
    list.fillRect({0, 0, 4, 4}, {1, 1, 1, 1});
    // The state is changed in place and applies to commands recorded from here on; the white fill
    // keeps the normal blend.
    list.state().blend = BlendMode::Multiply;
    // Over white the product is the colour itself: 0.5 * 255 = 127.5 gives 128, and 0.25 * 255 =
    // 63.75 gives 64.
    list.fillRect({0, 0, 2, 4}, {0.5f, 0.25f, 1, 1});
    list.fillRect({2, 0, 2, 4}, {0, 0, 0, 0.5f}); // black at half: half as bright
    std::vector<uint8_t> px = rasterizeList(list, 4, 4);
    EXPECT_EQ(at(px, 4, 0, 0), (Px{128, 64, 255, 255}));
    EXPECT_EQ(at(px, 4, 3, 0), (Px{128, 128, 128, 255}));
    EXPECT_EQ(list.commands().back().blend, BlendMode::Multiply);
}

TEST(DrawContext, AMaskClipShowsTheDrawingThroughTheMasksAlpha)
{
    DisplayList list;
    {
        DrawContext c(list);
        c.fillRect({0, 0, 8, 8}, {0, 0, 1, 1});
        c.save();
        // Left half of the mask opaque, right half clear.
        std::vector<uint8_t> m = {0, 0, 0, 255, 0, 0, 0, 0};
        // Two mask texels stretch over four pixels, so columns 2 and 3 let the red through and 4
        // and 5 don't. Both texels are black, which leaves alpha as the only thing that can tell
        // them apart.
        c.clipToMask(std::make_shared<KitImage>(2, 1, std::move(m)), {2, 2, 4, 4});
        c.fillRect({0, 0, 8, 8}, {1, 0, 0, 1});
        c.restore();
        c.fillRect({7, 7, 1, 1}, {0, 1, 0, 1}); // after the restore: not masked
    }
    // The masked fill reaches the list as one image command at the mask's rectangle, put in at the
    // restore and so ahead of the green.
    ASSERT_EQ(list.size(), 3u) << "blue, the masked image, green";
    EXPECT_EQ(list.commands()[1].kind, DrawCommand::Kind::Image);
    EXPECT_EQ(list.commands()[1].rect, (Rect{2, 2, 4, 4}));
    std::vector<uint8_t> px = rasterizeList(list, 8, 8);
    EXPECT_EQ(at(px, 8, 2, 3), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(px, 8, 5, 3), (Px{0, 0, 255, 255})) << "the mask's clear half";
    EXPECT_EQ(at(px, 8, 0, 0), (Px{0, 0, 255, 255})) << "outside the mask: nothing of the red";
    EXPECT_EQ(at(px, 8, 7, 7), (Px{0, 255, 0, 255}));
}

TEST(DrawContext, RestoreBringsBackTheClipAndBlendAndAnUnmatchedRestoreDoesNothing)
{
    DisplayList list;
    DrawContext c(list);
    c.restore();
    c.save();
    c.clipToRect({0, 0, 5, 5});
    c.setBlendMode(BlendMode::Multiply);
    c.fillRect({0, 0, 10, 10}, {1, 1, 1, 1});
    c.restore();
    c.fillRect({0, 0, 10, 10}, {1, 1, 1, 1});
    ASSERT_EQ(list.size(), 2u);
    // A command keeps the clip and blend in force when it was recorded; the later restore doesn't
    // touch it.
    EXPECT_TRUE(list.commands()[0].clipped);
    EXPECT_EQ(list.commands()[0].blend, BlendMode::Multiply);
    EXPECT_FALSE(list.commands()[1].clipped);
    EXPECT_EQ(list.commands()[1].blend, BlendMode::Normal);
}

TEST(DrawContext, AMaskLeftOpenEndsWithTheContext)
{
    DisplayList list;
    {
        DrawContext c(list);
        c.clipToMask(solid(1, 1, 0, 0, 0, 255), {0, 0, 3, 3});
        c.fillRect({0, 0, 3, 3}, {1, 1, 0, 1});
        // While the mask is open its drawing is held back from the list. The end of this scope
        // destroys the context, and that adds the image, so the list must be read only afterwards.
        EXPECT_EQ(list.size(), 0u);
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(at(rasterizeList(list, 3, 3), 3, 1, 1), (Px{255, 255, 0, 255}));
}

TEST(DrawnView, DrawsOnceUntilAskedAndAtItsPlace)
{
    Vyx::Kit::Test::KitScene s;
    auto v = std::make_shared<DrawnView>(Rect{10, 20, 30, 40});
    std::vector<Rect> asked;
    v->setDrawFunction(
        [&](DrawContext& c, const Rect& b)
        {
            asked.push_back(b);
            c.fillRect({0, 0, 5, 5}, {1, 0, 0, 1});
        });
    s.window.addSubview(v);
    DisplayList list;
    snapshotViewTree(s.window, list);
    // A snapshot replaces what the list held: after two of them it still has one command, taken
    // from the kept drawing.
    snapshotViewTree(s.window, list);
    EXPECT_EQ(v->drawCount(), 1u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.commands()[0].rect, (Rect{10, 20, 5, 5}));
    v->setNeedsDisplay();
    snapshotViewTree(s.window, list);
    EXPECT_EQ(v->drawCount(), 2u);
    v->setFrame({10, 20, 30, 40}); // the same size: no new drawing
    snapshotViewTree(s.window, list);
    EXPECT_EQ(v->drawCount(), 2u);
    v->setFrame({0, 0, 50, 40});
    snapshotViewTree(s.window, list);
    EXPECT_EQ(v->drawCount(), 3u);
    // The draw function gets the view's bounds, whose origin is zero wherever the frame lies; the
    // snapshot adds the place.
    EXPECT_EQ(asked.back(), (Rect{0, 0, 50, 40}));
    // Faded with the view.
    v->setAlpha(0.5f);
    snapshotViewTree(s.window, list);
    // The fade is applied to the kept commands, 1 * 0.5, so it costs no new drawing.
    EXPECT_FLOAT_EQ(list.commands()[0].colour.a, 0.5f);
    EXPECT_EQ(v->drawCount(), 3u);
}

TEST(DrawnView, DrawnAfreshWhereItsKeptDrawingGoesLeavingThatAlone)
{
    Vyx::Kit::Test::KitScene s;
    auto parent = std::make_shared<View>(Rect{5, 6, 100, 100});
    auto v = std::make_shared<DrawnView>(Rect{10, 20, 30, 40});
    // Counts every call of the draw function, whereas drawCount() leaves out the ones made by
    // drawAfresh().
    int draws = 0;
    v->setDrawFunction([&](DrawContext& c, const Rect&) {
        ++draws;
        c.fillRect({1, 2, 5, 5}, {1, 0, 0, 1});
    });
    parent->addSubview(v);
    s.window.addSubview(parent);
    DisplayList::State under;
    DisplayList kept;
    snapshotViewTree(s.window, kept, [&](const View& view, const DisplayList::State& state) {
        if (&view == v.get())
            under = state;
    });
    ASSERT_EQ(kept.size(), 1u);
    DisplayList fresh;
    // Set before drawing, because commands take the state in force when they are recorded.
    fresh.setState(under);
    v->drawAfresh(fresh);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh.commands()[0].rect, kept.commands()[0].rect);
    // The origins add up through the tree: 5 + 10 + 1 = 16 across and 6 + 20 + 2 = 28 down.
    EXPECT_EQ(fresh.commands()[0].rect, (Rect{16, 28, 5, 5}));
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(v->drawCount(), 1u); // its kept drawing still stands
    snapshotViewTree(s.window, kept);
    EXPECT_EQ(draws, 2);
}

TEST(DrawnView, WithoutADrawingItShowsNothing)
{
    Vyx::Kit::Test::KitScene s;
    s.window.addSubview(std::make_shared<DrawnView>(Rect{0, 0, 10, 10}));
    DisplayList list;
    snapshotViewTree(s.window, list);
    EXPECT_EQ(list.size(), 0u);
}

TEST(RenderToImage, AViewTreeAsAnImage)
{
    Vyx::Kit::Test::KitScene s;
    auto root = std::make_shared<View>(Rect{100, 100, 6, 4});
    root->setBackgroundColour({0, 0, 1, 1});
    auto child = std::make_shared<DrawnView>(Rect{3, 0, 3, 4});
    child->setDrawFunction([](DrawContext& c, const Rect& b) { c.fillRect(b, {1, 1, 0, 1}); });
    root->addSubview(child);
    s.window.addSubview(root);
    std::shared_ptr<KitImage> image = renderViewToImage(*root);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 6);
    EXPECT_EQ(image->pixelHeight(), 4);
    EXPECT_EQ(at(*image, 0, 0), (Px{0, 0, 255, 255})) << "its own place at the origin";
    EXPECT_EQ(at(*image, 5, 3), (Px{255, 255, 0, 255}));
    // Scale 2 doubles the pixels, 6 to 12 across, while size() stays in points.
    std::shared_ptr<KitImage> twice = renderViewToImage(*root, 2);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->pixelWidth(), 12);
    EXPECT_EQ(twice->size(), (Size{6, 4}));
    // A view without area gives null, so the result needs a check before use.
    EXPECT_FALSE(renderViewToImage(*std::make_shared<View>(Rect{0, 0, 0, 5})));
}

TEST(ImageContext, DrawsIntoAnImage)
{
    ImageContext ic({4, 2});
    ic.context().fillRect({0, 0, 4, 2}, {1, 1, 1, 1});
    ic.context().setBlendMode(BlendMode::Multiply);
    // Red multiplied into white leaves red. The single pixel is stretched over columns 0 and 1
    // only, so (3, 1) stays white.
    ic.context().drawImage(solid(1, 1, 255, 0, 0, 255), Rect{0, 0, 2, 2});
    std::shared_ptr<KitImage> image = ic.makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(at(*image, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(*image, 3, 1), (Px{255, 255, 255, 255}));
    EXPECT_FALSE(ImageContext({0, 3}).makeImage());
}

} // namespace
