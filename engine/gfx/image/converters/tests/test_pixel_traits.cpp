/*
 * Checks the pixel layouts and conversions from the smallest part up: channel offsets, width
 * rounding, whole pixel words, then rows in memory. The rounding is compared with a separate
 * floating-point statement of the rule over complete value ranges, while the channel rule is
 * pinned by a table of input and output words. A small adapter gives each conversion the same
 * 32-bit signature, which lets the table hold them as plain function pointers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/image/converters/kqPixelConverters.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::ImageLayouts;

namespace
{
template <class D, class S>
uint32_t px(uint32_t s)
{
    // The cast to the source word drops bits above an 8- or 16-bit pixel; a 24-bit layout uses a
    // 32-bit word and keeps them.
    return uint32_t(ImageTraits::convertPixel<D, S>(typename S::word(s)));
}

// The rule as written: single precision, multiply, divide, add a half, truncate.
uint32_t floatRule(uint32_t v, uint32_t s, uint32_t d)
{
    if (s == d)
        return v;
    // For v = 3 from 5 to 8 bits: 3 * 255 / 31 + 0.5 = 25.18, truncated to 25.
    return uint32_t(float(v) * float((1u << d) - 1) / float((1u << s) - 1) + 0.5f);
}

template <uint32_t S, uint32_t D>
void checkScale()
{
    // A failed ASSERT returns from this helper only, so one bad width pair ends its own walk and
    // the other pairs still run.
    for (uint32_t v = 0; v < (1u << S); ++v)
        ASSERT_EQ((ImageTraits::scale<S, D>(v)), floatRule(v, S, D)) << S << "->" << D << " v " << v;
}
} // namespace

TEST(PixelTraits, LayoutsPlaceChannelsFromTheLowBitUp)
{
    EXPECT_EQ(R5G6B5::offset(1), 5u);
    EXPECT_EQ(R5G6B5::offset(2), 11u);
    // An offset is the sum of the widths below the slot: 1 + 5 + 5 = 11.
    EXPECT_EQ(A1B5G5R5::offset(3), 11u);
    EXPECT_EQ(R8G8B8::bits, 24u);
    // The word is wider than the pixel: load and store still move only three bytes.
    EXPECT_EQ(sizeof(R8G8B8::word), 4u);
    EXPECT_EQ(sizeof(L4A4::word), 1u);
    EXPECT_EQ(R4G4B4A3X1::find<ImageTraits::X>(), 4);
    // -1 means the layout lacks the tag; the conversion then tries the value tag and finally the
    // fill.
    EXPECT_EQ(L8::find<ImageTraits::A>(), -1);
}

// The integer rounding the converters use equals the single-precision rule for every value of
// every width change the layouts make.
TEST(PixelTraits, WidthChangesRoundToNearestAsTheFloatRule)
{
    checkScale<8, 1>(), checkScale<1, 8>(), checkScale<8, 3>(), checkScale<3, 8>();
    checkScale<8, 4>(), checkScale<4, 8>(), checkScale<8, 5>(), checkScale<5, 8>();
    // The 7-bit pairs serve the alpha of the two-mode layout, which is cut to its low seven bits
    // before scaling.
    checkScale<8, 6>(), checkScale<6, 8>(), checkScale<7, 3>(), checkScale<3, 7>();
    EXPECT_EQ((ImageTraits::scale<5, 8>(3)), 25u); // bit replication would give 24
    // 11 * 255 / 63 is 44.52, so rounding gives 45 where repeating the bits would give 44.
    EXPECT_EQ((ImageTraits::scale<6, 8>(11)), 45u);
    EXPECT_EQ((ImageTraits::scale<4, 8>(7)), 7u * 17);
}

TEST(PixelTraits, ChannelRuleCases)
{
    struct Case
    {
        const char* name;
        uint32_t (*convert)(uint32_t);
        uint32_t in, out;
    };
    // Words read from the low bit up. In "to r5g6b5", red 0x19 becomes 3, green 0x08 becomes 2 and
    // blue 0xFF becomes 31: 31 << 11 | 2 << 5 | 3 = 0xF843, with alpha dropped. Two-mode alpha 200
    // keeps 200 & 127 = 72, which scales to 4 and lands at bit 12 as 0x4000; alphas 127 and 254
    // both end as 7, and 128 ends as 0. Only 255 sets the mode bit.
    const Case cases[] = {
        {"r5g6b5 black", px<R8G8B8A8, R5G6B5>, 0x0000, 0xFF000000},
        {"r5g6b5 white", px<R8G8B8A8, R5G6B5>, 0xFFFF, 0xFFFFFFFF},
        {"r5g6b5 red 3", px<R8G8B8A8, R5G6B5>, 0x0003, 0xFF000019},
        {"to r5g6b5", px<R5G6B5, R8G8B8A8>, 0x80FF0819, 0xF843},
        {"a1 from 127", px<R5G5B5A1, R8G8B8A8>, 0x7F000000, 0x0000},
        {"a1 from 128", px<R5G5B5A1, R8G8B8A8>, 0x80000000, 0x8000},
        {"a1 back 1", px<R8G8B8A8, R5G5B5A1>, 0x8000, 0xFF000000},
        {"a1 back 0", px<R8G8B8A8, R5G5B5A1>, 0x7FFF, 0x00FFFFFF},
        {"r4g4b4a4 x17", px<R8G8B8A8, R4G4B4A4>, 0x1234, 0x11223344},
        {"d8", px<R8G8B8A8, R8>, 0x5A, 0xFFFFFF5A},
        {"d16", px<R8G8B8A8, R8G8>, 0x1234, 0xFFFF1234},
        {"d24x8 clears", px<R8G8B8X8, R8G8B8A8>, 0xAB123456, 0x00123456},
        {"d24x8 back", px<R8G8B8A8, R8G8B8X8>, 0x00123456, 0xFF123456},
        {"d24s4x4", px<R8G8B8A4X4, R8G8B8A8>, 0xFF123456, 0x0F123456},
        {"d24s4x4 back", px<R8G8B8A8, R8G8B8A4X4>, 0xF5123456, 0x55123456},
        {"rgb fills alpha", px<R8G8B8A8, R8G8B8>, 0x123456, 0xFF123456},
        {"l8 takes the first byte", px<L8, L8L2L3A8>, 0x44332211, 0x11},
        {"l8 back", px<L8L2L3A8, L8>, 0x11, 0xFF111111},
        {"l8a8", px<L8A8, L8L2L3A8>, 0x44332211, 0x4411},
        {"l8a8 back", px<L8L2L3A8, L8A8>, 0x4411, 0x44111111},
        {"l4a4", px<L4A4, L8L2L3A8>, 0xFF000011, 0xF1},
        {"l4a4 back", px<L8L2L3A8, L4A4>, 0x2F, 0x22FFFFFF},
        {"a8 from l8a8", px<A8, L8A8>, 0x4411, 0x44},
        {"a8 to l8a8", px<L8A8, A8>, 0x44, 0x44FF},
        {"a8 to rgba", px<L8L2L3A8, A8>, 0x44, 0x44FFFFFF},
        {"bgra", px<B8G8R8A8, R8G8B8A8>, 0x44332211, 0x44112233},
        {"bgr from bgra", px<B8G8R8, B8G8R8A8>, 0x44332211, 0x332211},
        {"b5g6r5", px<B5G6R5, R5G6B5>, 0x001F, 0xF800},
        {"a1b5g5r5", px<A1B5G5R5, R5G5B5A1>, 0x801F, 0xF801},
        {"a1b5g5r5 back", px<R5G5B5A1, A1B5G5R5>, 0xF801, 0x801F},
        {"b5g5r5a1", px<B5G5R5A1, R5G5B5A1>, 0x801F, 0xFC00},
        {"a4b4g4r4", px<A4B4G4R4, R4G4B4A4>, 0x1234, 0x4321},
        {"b4g4r4a4", px<B4G4R4A4, R4G4B4A4>, 0x1234, 0x1432},
        {"two-mode opaque", px<R4G4B4A3X1, R8G8B8A8>, 0xFF0000FF, 0x801F},
        {"two-mode alpha 128", px<R4G4B4A3X1, R8G8B8A8>, 0x800000FF, 0x000F},
        {"two-mode alpha 200", px<R4G4B4A3X1, R8G8B8A8>, 0xC8000000, 0x4000},
        {"two-mode alpha 127", px<R4G4B4A3X1, R8G8B8A8>, 0x7F000000, 0x7000},
        {"two-mode alpha 254", px<R4G4B4A3X1, R8G8B8A8>, 0xFE000000, 0x7000},
        {"two-mode back translucent 7", px<R8G8B8A8, R4G4B4A3X1>, 0x7000, 0x7F000000},
        {"two-mode back A3 4", px<R8G8B8A8, R4G4B4A3X1>, 0x4321, 0x49332211},
        {"two-mode back opaque", px<R8G8B8A8, R4G4B4A3X1>, 0x801F, 0xFF0000FF},
        {"two-mode exchange opaque", px<B4G4R4A3X1, R4G4B4A3X1>, 0x8001, 0x8400},
        {"two-mode exchange translucent", px<B4G4R4A3X1, R4G4B4A3X1>, 0x0001, 0x0100},
    };
    // EXPECT keeps going after a mismatch, so one run reports each wrong row by name.
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.in), c.out) << c.name << std::hex << " got " << c.convert(c.in);
}

TEST(PixelTraits, TwoModeExchangeIsItsOwnInverse)
{
    // The walk covers both modes because it includes words with bit 15 set and clear. The exchange
    // keeps that bit, so the way back picks the same branch: 0x8001 to 0x8400 to 0x8001.
    for (uint32_t w = 0; w < 0x10000; ++w)
        ASSERT_EQ((px<R4G4B4A3X1, B4G4R4A3X1>(px<B4G4R4A3X1, R4G4B4A3X1>(w))), w);
}

// Rows that end in filler: every pixel converted, the filler of the destination untouched.
TEST(PixelTraits, SpansSkipRowFiller)
{
    // Each row is two 4-byte pixels and two filler bytes, hence the pitch of 10. Different filler
    // values, 0xAA and 0xEE, would show source filler copied across.
    std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xAA, 9, 10, 11, 12, 13, 14, 15, 16, 0xAA, 0xAA};
    std::vector<uint8_t> dst(src.size(), 0xEE);
    kqPixelSpan s{src.data(), 2, 2, 1, 10}, d{dst.data(), 2, 2, 1, 10};
    kqConvertPixels<B8G8R8A8, R8G8B8A8>(d, s);
    EXPECT_EQ(dst, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 0xEE, 0xEE, 11, 10, 9, 12, 15, 14, 13, 16, 0xEE,
                                         0xEE}));
    // Source and destination are the same memory here. That works because each pixel is loaded
    // whole before it is stored, and both layouts take four bytes.
    kqConvertPixelsInPlace<R8G8B8A8, B8G8R8A8>(d);
    // Only the eight pixel bytes of the first row are compared, since the fillers of the two
    // buffers differ.
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8), std::vector<uint8_t>(src.begin(), src.begin() + 8));
}
