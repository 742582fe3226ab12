// The batcher's cuts that spare the rasteriser work: opaque quads draw unblended, and a
// command whose every pixel lies under an opaque quad drawn after it is left out.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitBatches.h"
#include "interface/kit/draw/KitImage.h"

using namespace Vyx::Kit;

namespace
{

const Colour kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

std::shared_ptr<KitImage> image(uint8_t alpha)
{
    return std::make_shared<KitImage>(2, 2, std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, alpha});
}

} // namespace

TEST(KitBatches, AnImageIsOpaqueOnlyWhenEveryPixelIs)
{
    EXPECT_TRUE(image(255)->isOpaque());
    EXPECT_FALSE(image(254)->isOpaque());
    EXPECT_FALSE(KitImage(2, 2, std::vector<uint8_t>(12, 255)).isOpaque()); // short of pixels
    EXPECT_FALSE(KitImage(0, 0, {}).isOpaque());
}

// What lies over a 20 x 20 red fill at (10, 10), and whether the fill is left out.
TEST(KitBatches, ACommandIsLeftOutOnlyWhenAnOpaqueQuadDrawnAfterItHoldsAllItsPixels)
{
    struct Case
    {
        const char* name;
        Rect over;
        Colour colour;
        int cover; // 0 a fill, 1 an opaque image, 2 an image with a see-through pixel, 3 a multiplied fill
        bool clipped;
        Rect clip;
        float scale;
        bool hidden;
    };
    const Case cases[] = {
        {"the same rectangle", {10, 10, 20, 20}, kGreen, 0, false, {}, 1, true},
        {"a larger one", {0, 0, 320, 480}, kGreen, 0, false, {}, 1, true},
        {"half transparent", {0, 0, 320, 480}, {0, 1, 0, 0.99f}, 0, false, {}, 1, false},
        {"one pixel short", {10, 10, 19, 20}, kGreen, 0, false, {}, 1, false},
        {"its edge through the first pixel centres", {10.5f, 10, 20, 20}, kGreen, 0, false, {}, 1, false},
        {"a fraction past the pixel edges", {9.75f, 9.75f, 20.5f, 20.5f}, kGreen, 0, false, {}, 1, true},
        {"an opaque image", {0, 0, 40, 40}, Colour::white(), 1, false, {}, 1, true},
        {"an image tinted half transparent", {0, 0, 40, 40}, {1, 1, 1, 0.5f}, 1, false, {}, 1, false},
        {"an image with a see-through pixel", {0, 0, 40, 40}, Colour::white(), 2, false, {}, 1, false},
        {"a multiplied fill", {0, 0, 40, 40}, kGreen, 3, false, {}, 1, false},
        {"clipped smaller", {0, 0, 40, 40}, kGreen, 0, true, {0, 0, 25, 40}, 1, false},
        {"clipped to the fill", {0, 0, 40, 40}, kGreen, 0, true, {10, 10, 20, 20}, 1, true},
        {"the same rectangle at scale 2", {10, 10, 20, 20}, kGreen, 0, false, {}, 2, true},
        {"half a point short at scale 2", {10, 10, 19.5f, 20}, kGreen, 0, false, {}, 2, false},
    };
    const std::shared_ptr<KitImage> opaque = image(255), seeThrough = image(0);
    for (const Case& c : cases)
    {
        DisplayList list;
        list.fillRect({10, 10, 20, 20}, kRed);
        if (c.clipped)
            list.clipTo(c.clip);
        if (c.cover == 3)
            list.state().blend = BlendMode::Multiply;
        if (c.cover == 1 || c.cover == 2)
            list.drawImage(c.cover == 1 ? opaque : seeThrough, c.over, c.colour);
        else
            list.fillRect(c.over, c.colour);
        KitBatcher batcher;
        const auto batches = batcher.build(list, int32_t(320 * c.scale), int32_t(480 * c.scale), c.scale);
        EXPECT_EQ(batcher.hiddenCommands(), c.hidden ? 1u : 0u) << c.name;
        size_t vertices = 0;
        for (const KitBatch& b : batches)
            vertices += b.vertices.size();
        EXPECT_EQ(vertices, c.hidden ? 6u : 12u) << c.name;
    }
}

// The cover must come after: a fill drawn over an opaque one is never left out, and whatever
// lies wholly off the surface is.
TEST(KitBatches, OrderAndTheSurfaceDecide)
{
    DisplayList list;
    list.fillRect({0, 0, 320, 480}, kGreen);
    list.fillRect({10, 10, 20, 20}, kRed);
    list.fillRect({400, 10, 20, 20}, kRed);
    KitBatcher batcher;
    const auto batches = batcher.build(list, 320, 480, 1);
    EXPECT_EQ(batcher.hiddenCommands(), 1u);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].vertices.size(), 12u);
}

// Opaque quads draw unblended in batches of their own; a see-through quad between two opaque
// ones it overlaps keeps the order (three draws).
TEST(KitBatches, OpaqueQuadsDrawUnblendedAndKeepTheirOrder)
{
    DisplayList list;
    list.fillRect({0, 0, 100, 20}, kRed);
    list.fillRect({0, 10, 100, 20}, {0, 0, 1, 0.5f});
    list.fillRect({0, 20, 100, 20}, kGreen);
    list.state().blend = BlendMode::Multiply;
    list.fillRect({0, 100, 10, 10}, kGreen);
    KitBatcher batcher;
    const auto batches = batcher.build(list, 320, 480, 1);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_TRUE(batches[0].opaque);
    EXPECT_FALSE(batches[1].opaque);
    EXPECT_TRUE(batches[2].opaque);
    EXPECT_FALSE(batches[3].opaque); // multiplied: it reads what is under it
    EXPECT_EQ(batches[3].blend, BlendMode::Multiply);
}

// A cover (the scene's view) draws nothing and leaves out what lies under it: the window's
// black behind the scene, a fill half under it stays; what comes after it draws.
TEST(KitBatches, ACoverDrawsNothingAndHidesWhatLiesUnderIt)
{
    DisplayList list;
    list.fillRect({0, 0, 320, 480}, {0, 0, 0, 1}); // the window's background
    list.fillRect({300, 10, 40, 20}, kRed);       // partly off the cover
    list.state().alpha = 0.5f;
    list.cover({0, 0, 320, 240});
    list.cover({0, 0, 320, 480});
    list.state().alpha = 1;
    list.fillRect({10, 10, 20, 20}, kGreen); // over the scene
    ASSERT_EQ(list.size(), 5u);
    KitBatcher batcher;
    const auto batches = batcher.build(list, 320, 480, 1);
    EXPECT_EQ(batcher.hiddenCommands(), 3u) << "the background, the red fill and the smaller cover";
    size_t vertices = 0;
    for (const KitBatch& b : batches)
        vertices += b.vertices.size();
    EXPECT_EQ(vertices, 6u) << "only the green fill is drawn";

    // Clipped to a part, a cover hides only what lies inside its clip.
    DisplayList clipped;
    clipped.fillRect({0, 0, 320, 480}, {0, 0, 0, 1});
    clipped.fillRect({10, 300, 20, 20}, kRed);
    clipped.clipTo({0, 0, 320, 240});
    clipped.cover({0, 0, 320, 480});
    KitBatcher second;
    const auto drawn = second.build(clipped, 320, 480, 1);
    EXPECT_EQ(second.hiddenCommands(), 0u);
    size_t count = 0;
    for (const KitBatch& b : drawn)
        count += b.vertices.size();
    EXPECT_EQ(count, 12u);
}

// Quads of one kind apart from each other join one draw across others between them that
// they do not touch (a screen's two columns of rows); a quad overlapping one drawn since its
// batch began starts another, so the order on screen holds.
TEST(KitBatches, QuadsApartJoinOneDrawOnlyWhenNothingSinceOverlapsThem)
{
    const std::shared_ptr<KitImage> glyphs = image(0);
    DisplayList list;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 2; ++column)
        {
            const float x = 10 + 160.0f * float(column), y = 10 + 40.0f * float(row);
            list.fillRect({x, y, 140, 30}, {1, 1, 1, 0.5f}); // a row's see-through plate
            list.drawImage(glyphs, {x + 4, y + 4, 60, 20});  // its text
        }
    KitBatcher batcher;
    auto batches = batcher.build(list, 320, 480, 1);
    EXPECT_EQ(batches.size(), 2u) << "every plate, then every text: no text lies on another's plate";

    DisplayList apart;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 2; ++column)
        {
            const float x = 10 + 160.0f * float(column), y = 10 + 40.0f * float(row);
            apart.fillRect({x, y, 60, 30}, {1, 1, 1, 0.5f});
            apart.drawImage(glyphs, {x + 70, y + 4, 60, 20}); // beside its plate
        }
    batches = batcher.build(apart, 320, 480, 1);
    ASSERT_EQ(batches.size(), 2u) << "the plates in one draw, the texts in another";
    EXPECT_EQ(batches[0].vertices.size(), 120u);
    EXPECT_EQ(batches[1].vertices.size(), 120u);

    // A plate over an earlier text keeps its place after that text.
    apart.fillRect({85, 14, 10, 10}, {1, 1, 1, 0.5f});
    batches = batcher.build(apart, 320, 480, 1);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].image, nullptr);
    EXPECT_EQ(batches[2].vertices.size(), 6u);
}
