// The conversion functions against the documented cases: rounding away from zero or
// cutting, byte orders, the bit-field colours, half precision, and what out-of-range and
// NaN components store.
#include <array>
#include <cmath>
#include <cstring>

#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using Packing = VertexTest;

// The table pointer is used without a check, so the type passed in must be one that the table
// knows.
const kqVertexTypeInfo& info(uint8_t type) { return *kqGetVertexTypeInfo(type); }

// N must be at least as large as what the type writes; the tests use 16, enough for four 32-bit
// components. Bytes that pack does not write stay 0.
template <size_t N> std::array<uint8_t, N> packed(uint8_t type, Math::kqVec4f v)
{
    std::array<uint8_t, N> out{};
    info(type).pack(v, out.data());
    return out;
}
Math::kqVec4f unpacked(uint8_t type, const void* bytes)
{
    // The nines mark components that unpack leaves alone, which tells a skipped component from one
    // set to 0 or 1.
    Math::kqVec4f v{9, 9, 9, 9};
    info(type).unpack(v, bytes);
    return v;
}
// Puts the low byte first, so the expected values below are little-endian words.
uint16_t word16(const std::array<uint8_t, 16>& b) { return uint16_t(b[0] | b[1] << 8); }
int16_t short0(const std::array<uint8_t, 16>& b, int i) { return int16_t(b[2 * i] | b[2 * i + 1] << 8); }
} // namespace

TEST_F(Packing, MissingComponentsUnpackAsZeroZeroZeroOne)
{
    const float f3[3] = {1, 2, 3};
    const Math::kqVec4f a = unpacked(KQ_VERTEX_TYPE_FLOAT3, f3);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.z, 3);
    EXPECT_EQ(a.w, 1.0f);
    // A type without normalising keeps the integer as it is: -5 reads back as -5.0, not as a
    // fraction.
    const int16_t s2[2] = {-5, 7};
    const Math::kqVec4f b = unpacked(KQ_VERTEX_TYPE_SHORT2, s2);
    EXPECT_EQ(b.x, -5);
    EXPECT_EQ(b.y, 7);
    EXPECT_EQ(b.z, 0);
    EXPECT_EQ(b.w, 1.0f);
}

TEST_F(Packing, RoundingIsHalfAwayFromZeroAndCuttingIsTowardZero)
{
    // The scale is 32767 in both directions, so -1.0 stores -32767 and the value -32768 is not
    // used for it.
    auto s = packed<16>(KQ_VERTEX_TYPE_SHORT2N, {1.0f, -1.0f, 0, 0});
    EXPECT_EQ(short0(s, 0), 32767);
    EXPECT_EQ(short0(s, 1), -32767);
    s = packed<16>(KQ_VERTEX_TYPE_SHORT2N, {0.5f, -0.5f, 0, 0});
    EXPECT_EQ(short0(s, 0), 16384); // 16383.5 away from zero
    EXPECT_EQ(short0(s, 1), -16384);
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_UBYTE4N, {0.5f, 0, 0, 0})[0], 128);       // 127.5 rounded
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_UBYTE4N_COLOR, {0.5f, 0, 0, 0})[0], 127); // cut
    int32_t i;
    // Halves tell the rounding modes apart: rounding to even would give -2 and 2 here, and cutting
    // would too.
    auto p = packed<16>(KQ_VERTEX_TYPE_INT1, {-2.5f, 0, 0, 0});
    std::memcpy(&i, p.data(), 4);
    EXPECT_EQ(i, -3);
    p = packed<16>(KQ_VERTEX_TYPE_INT1, {2.5f, 0, 0, 0});
    std::memcpy(&i, p.data(), 4);
    EXPECT_EQ(i, 3);
    // The byte 0xFF is -1 when signed. BYTE4 keeps that number, while BYTE4N divides it by 127.
    const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_BYTE4, ff).x, -1.0f);
    EXPECT_FLOAT_EQ(unpacked(KQ_VERTEX_TYPE_BYTE4N, ff).x, -1.0f / 127.0f);
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_BYTE4, {-1.0f, 0, 0, 0})[0], 0xFF);
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_BYTE4, {-1.9f, 0, 0, 0})[0], 0xFF); // cut to -1
}

TEST_F(Packing, ColourLayoutsPutEachChannelInItsByte)
{
    // The channels become 255, 0, 2 and 3, all different, so any swap shows in the byte
    // comparison.
    const Math::kqVec4f rgba{1.0f, 0.0f, 2.0f / 255.0f, 3.0f / 255.0f};
    struct Row
    {
        uint8_t type;
        uint8_t bytes[4];
    };
    // The middle row exchanges the first and third channels, and the last row stores all four in
    // reverse.
    const Row rows[] = {
        {KQ_VERTEX_TYPE_UBYTE4N_COLOR, {255, 0, 2, 3}},
        {KQ_VERTEX_TYPE_UBYTE4N_COLOR_ARGB, {2, 0, 255, 3}},
        {KQ_VERTEX_TYPE_UBYTE4N_COLOR_RGBA, {3, 2, 0, 255}},
    };
    for (const Row& row : rows)
    {
        const auto b = packed<16>(row.type, rgba);
        EXPECT_EQ(std::memcmp(b.data(), row.bytes, 4), 0) << int(row.type);
        const Math::kqVec4f back = unpacked(row.type, b.data());
        EXPECT_EQ(back.x, 1.0f) << int(row.type);
        EXPECT_FLOAT_EQ(back.w, 3.0f / 255.0f) << int(row.type);
    }
    // The bytes are read last to first: byte 3 becomes x and byte 0 becomes w.
    const uint8_t endian[4] = {4, 3, 2, 1};
    const Math::kqVec4f e = unpacked(KQ_VERTEX_TYPE_UBYTE4_ENDIAN, endian);
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.y, 2);
    EXPECT_EQ(e.z, 3);
    EXPECT_EQ(e.w, 4);
    // This type counts in quarters: a stored 4 is 1.0, and 1.3 becomes 5.2 before the cut.
    const uint8_t quarters[4] = {4, 1, 0, 255};
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UBYTE4_X4, quarters).x, 1.0f);
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_UBYTE4_X4, {1.3f, 0, 0, 0})[0], 5); // 5.2 cut
    // The console alpha: 0x80 stands for 1.0 both ways.
    const uint8_t ps2[4] = {0, 0, 0, 0x80};
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS2, ps2).w, 1.0f);
    EXPECT_EQ(packed<16>(KQ_VERTEX_TYPE_UBYTE4N_COLOR_PS2, {0, 0, 0, 1.0f})[3], 0x80);
}

TEST_F(Packing, SixteenBitColoursAndPackedWords)
{
    // x fills the low five bits (0x001F) and w the top bit (0x8000). In the next line z fills bits
    // 10 to 14, and an alpha of 0.4 leaves the top bit clear.
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5551, {1, 0, 0, 1})), 0x801F);
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5551, {0, 0, 1, 0.4f})), 0x7C00);
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650, {1, 0, 0, 0})), 0x001F);
    // The _RGB variant puts x in the top five bits instead of the low five.
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650_RGB, {1, 0, 0, 0})), 0xF800);
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_UBYTE2N_COLOR_4444, {0, 0, 0, 1})), 0xF000);
    const uint16_t white5551 = 0x7FFF; // alpha bit clear
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5551, &white5551).w, 0.0f);
    // All six bits of the middle field are set, so y is 63/63. The layout has no alpha bits, and w
    // falls back to 1.
    const uint16_t g = 0x07E0;
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650, &g).y, 1.0f);
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UBYTE2N_COLOR_5650, &g).w, 1.0f);
    // DEC3N: three signed 10-bit fields; UDEC3 has w 1.
    const uint32_t dec = (0x3FFu << 20) | (511u << 10) | 0x201u; // -1, 511, -511
    const Math::kqVec4f d = unpacked(KQ_VERTEX_TYPE_DEC3N, &dec);
    EXPECT_FLOAT_EQ(d.x, -1.0f);
    EXPECT_FLOAT_EQ(d.y, 1.0f);
    EXPECT_FLOAT_EQ(d.z, -1.0f / 511.0f);
    EXPECT_EQ(d.w, 1.0f);
    // The top two bits are set to 3 to show that they do not reach w.
    const uint32_t udec = (3u << 30) | 5u;
    EXPECT_EQ(unpacked(KQ_VERTEX_TYPE_UDEC3, &udec).w, 1.0f);
    uint32_t w;
    // x and y take 11 bits each with a scale of 1023, z the upper 10 bits with 511. For y, 2048 -
    // 1023 = 1025 = 0x401.
    const auto s11 = packed<16>(KQ_VERTEX_TYPE_DEC3N_S11_11_10, {1, -1, 1, 0});
    std::memcpy(&w, s11.data(), 4);
    EXPECT_EQ(w & 0x7FFu, 1023u);
    EXPECT_EQ((w >> 11) & 0x7FFu, 0x401u); // -1023 in 11 bits
    EXPECT_EQ(w >> 22, 511u);
}

TEST_F(Packing, HalfPrecisionCutsItsMantissaAndDropsTinyValuesToPlusZero)
{
    // 65504 is the largest finite half. 65536 no longer fits and becomes infinity, 0x7C00. The
    // tiny negative value loses its sign along with its magnitude.
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {65504.0f, 0, 0, 0})), 0x7BFF);
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {65536.0f, 0, 0, 0})), 0x7C00);
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {-1e-10f, 0, 0, 0})), 0x0000);
    // A NaN must have all exponent bits set and some mantissa bit set; which mantissa bits is left
    // open.
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {std::nanf(""), 0, 0, 0})) & 0x7C00, 0x7C00);
    EXPECT_NE(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {std::nanf(""), 0, 0, 0})) & 0x3FF, 0);
    // Subnormal halves count in steps of 2^-24, so 2^-15 is 2^9 steps, or 0x200.
    EXPECT_EQ(word16(packed<16>(KQ_VERTEX_TYPE_HALF2, {std::ldexp(1.0f, -15), 0, 0, 0})), 0x0200); // subnormal
    const uint16_t h[2] = {0x0200, 0xC000};
    const Math::kqVec4f v = unpacked(KQ_VERTEX_TYPE_HALF2, h);
    EXPECT_EQ(v.x, std::ldexp(1.0f, -15));
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
}

TEST_F(Packing, EightByteColoursCarryNothing)
{
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Neither direction touches its target: the nines set by unpacked remain, and so do the bytes
    // handed to pack.
    const Math::kqVec4f v = unpacked(KQ_VERTEX_TYPE_UBYTE8N, bytes);
    EXPECT_EQ(v.x, 9);
    EXPECT_EQ(v.w, 9);
    info(KQ_VERTEX_TYPE_UBYTE8N).pack({0, 0, 0, 0}, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 8);
}

// NaN stores 0 and out-of-range values saturate to the 32-bit integer first, so every
// family stores the same low bits whatever the compiler would make of the conversion.
TEST_F(Packing, NanStoresZeroAndOutOfRangeSaturatesBeforeKeepingLowBits)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Row
    {
        uint8_t type;
        float value;
        uint32_t stored; // the first component's bits
        uint32_t bytes;
    };
    // Saturation comes first and then the low bits are kept: 3e9 becomes 0x7FFFFFFF and leaves
    // 0xFFFF, while minus infinity becomes 0x80000000 and leaves 0. Values inside the 32-bit range
    // just lose their high bits: 70000 - 65536 = 4464 and 300 - 256 = 44. Unsigned types stop at 0
    // from below, so -5 stores 0.
    const Row rows[] = {
        {KQ_VERTEX_TYPE_SHORT2, nan, 0, 2},
        {KQ_VERTEX_TYPE_SHORT2, 70000.0f, 4464, 2},
        {KQ_VERTEX_TYPE_SHORT2, 3e9f, 0xFFFF, 2},
        {KQ_VERTEX_TYPE_SHORT2, -inf, 0x0000, 2},
        {KQ_VERTEX_TYPE_USHORT2N, nan, 0, 2},
        {KQ_VERTEX_TYPE_SHORT2N, 2.0f, 0xFFFE, 2},
        {KQ_VERTEX_TYPE_INT1, nan, 0, 4},
        {KQ_VERTEX_TYPE_INT1, inf, 0x7FFFFFFF, 4},
        {KQ_VERTEX_TYPE_INT1, -3e10f, 0x80000000u, 4},
        {KQ_VERTEX_TYPE_INT1N, 1.0f, 0x7FFFFFFF, 4},
        {KQ_VERTEX_TYPE_UINT1, -5.0f, 0, 4},
        {KQ_VERTEX_TYPE_UINT1, 1e12f, 0xFFFFFFFFu, 4},
        {KQ_VERTEX_TYPE_UINT1N, nan, 0, 4},
        {KQ_VERTEX_TYPE_UBYTE4, nan, 0, 1},
        {KQ_VERTEX_TYPE_UBYTE4, 300.0f, 44, 1},
        {KQ_VERTEX_TYPE_BYTE4N, inf, 0xFF, 1},
        {KQ_VERTEX_TYPE_UBYTE4N_COLOR, nan, 0, 1},
        {KQ_VERTEX_TYPE_UDEC3, -4.0f, 0, 4},
        {KQ_VERTEX_TYPE_DEC3N, nan, 0, 4},
    };
    for (const Row& row : rows)
    {
        const auto b = packed<16>(row.type, {row.value, 0, 0, 0});
        uint32_t v = 0;
        std::memcpy(&v, b.data(), row.bytes);
        // These types keep three fields in one word; the mask leaves the ten bits of x.
        if (row.type == KQ_VERTEX_TYPE_UDEC3 || row.type == KQ_VERTEX_TYPE_DEC3N)
            v &= 0x3FFu;
        EXPECT_EQ(v, row.stored) << "type " << int(row.type) << " value " << row.value;
    }
}

} // namespace Vyx::Gfx::Test
