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
