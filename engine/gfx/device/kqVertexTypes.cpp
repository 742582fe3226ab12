/*
 * Converts vertex elements between packed memory formats and four-float vectors, and derives a
 * descriptive record for a format from its name. Small load, store, clamp and round helpers feed
 * the templated pack and unpack functions, and one macro list expands into parallel arrays of
 * names, element functions and run functions that share an index. Callers get an element function
 * by index, then can trade its address for the matching loop over many vertices. Separately,
 * kqBuildVertexTypeTable walks an enum's reflection data, parses each name, looks up the pack and
 * unpack functions by name and writes records indexed by enum value.
 */
#include "engine/gfx/device/kqVertexTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceEnums.h"

namespace Vyx::Gfx
{

namespace
{

// ---- component arithmetic ----------------------------------------------------------------
// Values are read into and written from four floats; a component the type lacks unpacks as
// x 0, y 0, z 0, w 1. A float goes to an integer by rounding half away from zero or by
// cutting toward zero; NaN gives 0, values outside the 32-bit integer saturate to its nearest
// limit, and the component keeps the low bits of its width (so 70000 in 16 bits is 4464).

inline void defaults(float c[4]) { c[0] = c[1] = c[2] = 0.0f, c[3] = 1.0f; }

// The argument is double because 2147483647 has no exact float: it would become 2147483648, and a
// value clamped to that would still overflow the conversion to int32_t.
inline int32_t saturate(double x)
{
    // Branch-free: the clamp keeps the conversion defined, NaN selects 0.
    const double clamped = x < -2147483648.0 ? -2147483648.0 : x > 2147483647.0 ? 2147483647.0 : x;
    return x == x ? int32_t(clamped) : 0;
}
// Negative input gives 0 instead of wrapping, and !(x == x) sends NaN the same way. Both limits
// are tested before the conversion, since converting an out-of-range double to an integer is
// undefined.
inline uint32_t saturateUnsigned(double x)
{
    if (!(x == x) || x <= 0.0)
        return 0;
    return x >= 4294967295.0 ? 4294967295u : uint32_t(x);
}
inline double roundAway(double x) { return x + std::copysign(0.5, x); }
inline int32_t rounded(double x) { return saturate(roundAway(x)); }
inline int32_t cut(double x) { return saturate(x); }

// The index counts components of type C, not bytes. Copying with memcpy lets the source sit at an
// address not aligned for C, which a packed vertex may well give; a plain pointer read would need
// alignment.
template <class C> inline C loadAt(const void* src, int i)
{
    C v;
    std::memcpy(&v, static_cast<const uint8_t*>(src) + i * sizeof(C), sizeof(C));
    return v;
}
template <class C> inline void storeAt(void* dst, int i, C v)
{
    std::memcpy(static_cast<uint8_t*>(dst) + i * sizeof(C), &v, sizeof(C));
}
// The loops index past x through this pointer, so x, y, z and w must stay four consecutive floats
// in that order. Reordering or padding the vector's members would break nearly all conversions
// here.
inline const float* comps(const Math::kqVec4f& v) { return &v.x; }
inline float* comps(Math::kqVec4f& v) { return &v.x; }

// Half floats: the engine's own conversion rules (mantissas cut, tiny values to +0).
float fromHalf(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    // Exponents are rebased by 112, the difference between the float bias 127 and the half bias
    // 15, and the 10 mantissa bits move up by 13. For example 0x3C00 has e 15 and m 0, giving
    // exponent 127, which is 1.0.
    uint32_t e = (h >> 10) & 0x1fu, m = h & 0x3ffu, x;
    if (e == 31)
        x = sign | 0x7f800000u | (m << 13);
    else if (e != 0)
        x = sign | ((e + 112) << 23) | (m << 13);
    else if (m == 0)
        x = sign;
    else
    {
        // A subnormal: shift the mantissa up until its leading bit is the hidden one.
        e = 113;
        // Ends because m is not zero in this branch. For h = 1 it shifts ten times, so e falls
        // from 113 to 103 and the result is 2 to the power -24, the smallest positive half.
        while (!(m & 0x400u))
            m <<= 1, --e;
        x = sign | (e << 23) | ((m & 0x3ffu) << 13);
    }
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}
uint16_t toHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    // The sign lands directly in bit 15, while e keeps the float's bias of 127. The tests below
    // run from large exponents to small, each relying on the earlier ones having returned.
    const uint32_t s = (x >> 16) & 0x8000u, e = (x >> 23) & 0xffu, m = x & 0x7fffffu;
    if (e == 255 && m != 0)
    {
        // A NaN whose payload sits only in the low 13 bits would lose it in the shift and turn
        // into infinity, so 1 is put in to keep the mantissa non-zero.
        const uint32_t n = m >> 13;
        return uint16_t(s | 0x7c00u | (n ? n : 1u));
    }
    // Exponent 143 means a magnitude of 65536 or more, which a half cannot hold. Infinity has
    // exponent 255 and also ends here, with its sign kept.
    if (e >= 143)
        return uint16_t(s | 0x7c00u);
    // Normal halves. The low 13 mantissa bits are dropped without rounding, so the result never
    // has a larger magnitude than the input, and 65535 becomes 65504 instead of infinity.
    if (e >= 113)
        return uint16_t(s | ((e - 112) << 10) | (m >> 13));
    // Subnormal halves: the hidden bit is made explicit, then shifted down by how far the exponent
    // lies below 113. With e 103 and m 0 this yields 1; with e 102 all mantissa bits fall out and
    // only the sign remains.
    if (e >= 102)
        return uint16_t(s | (((m | 0x800000u) >> (113 - e)) >> 13));
    // The sign is not carried here, so a negative zero also packs as plain 0.
    return 0;
}

// N components of integer type C; unpack divides by Div (1: not normalised); pack
// multiplies by Div and rounds (Round) or cuts, through W (the 32-bit integer) to C's bits.
template <class C, int N, int64_t Div> void unpackInt(Math::kqVec4f& dst, const void* src)
{
    float* c = comps(dst);
    defaults(c);
    for (int i = 0; i < N; ++i)
    {
        // Dividing in double means the value is rounded to float just once. The result is not
        // clamped: a 16-bit -32768 divided by 32767 comes out slightly below -1.
        const double v = double(loadAt<C>(src, i));
        c[i] = Div == 1 ? float(v) : float(v / double(Div));
    }
}
template <class C, int N, int64_t Mul, bool Round> void packInt(const Math::kqVec4f& src, void* dst)
{
    const float* c = comps(src);
    for (int i = 0; i < N; ++i)
    {
        const double x = double(c[i]) * double(Mul);
        // The clamp applies at 32 bits, not at the width of C, so out-of-range input wraps in the
        // narrow types. With uint8_t and Mul 255, an input of 2.0 gives 510 and is stored as 254.
        const int32_t w = Round ? rounded(x) : cut(x);
        storeAt<C>(dst, i, C(w));
    }
}
// 32-bit integers: unsigned ones saturate to the unsigned range.
template <int N, bool Norm> void unpackInt32(Math::kqVec4f& dst, const void* src)
{
    float* c = comps(dst);
    defaults(c);
    // Normalised values are scaled by a power of two, so -2147483648 becomes exactly -1. A float
    // has 24 significant bits, so larger integers may be rounded: 2147483647 normalises to 1.0.
    for (int i = 0; i < N; ++i)
        c[i] = float(Norm ? double(loadAt<int32_t>(src, i)) * 0x1p-31 : double(loadAt<int32_t>(src, i)));
}
template <int N, bool Norm> void packInt32(const Math::kqVec4f& src, void* dst)
{
    const float* c = comps(src);
    // An input of 1.0 scales to 2147483648, one above the largest int32_t, and depends on the
    // saturation in rounded() to be stored as 2147483647.
    for (int i = 0; i < N; ++i)
        storeAt<int32_t>(dst, i, rounded(Norm ? double(c[i]) * 0x1p31 : double(c[i])));
}
template <int N, bool Norm> void unpackUint32(Math::kqVec4f& dst, const void* src)
{
    float* c = comps(dst);
    defaults(c);
    for (int i = 0; i < N; ++i)
        c[i] = float(Norm ? double(loadAt<uint32_t>(src, i)) * 0x1p-32 : double(loadAt<uint32_t>(src, i)));
}
template <int N, bool Norm> void packUint32(const Math::kqVec4f& src, void* dst)
{
    const float* c = comps(src);
    // Saturation matters at both ends: 1.0 scales to 4294967296 and is stored as 4294967295, and
    // negative input is stored as 0.
    for (int i = 0; i < N; ++i)
        storeAt<uint32_t>(dst, i, saturateUnsigned(roundAway(Norm ? double(c[i]) * 0x1p32 : double(c[i]))));
}
template <int N> void unpackFloat(Math::kqVec4f& dst, const void* src)
{
    float in[N];
    std::memcpy(in, src, 4 * N);
    dst.x = in[0];
    // Both arms of the conditional are compiled for each N, so the inner choice keeps the constant
    // index inside the array when N is too small; that element is then not used.
    dst.y = N > 1 ? in[N > 1 ? 1 : 0] : 0.0f;
    dst.z = N > 2 ? in[N > 2 ? 2 : 0] : 0.0f;
    dst.w = N > 3 ? in[N > 3 ? 3 : 0] : 1.0f;
}
// Copies the bits unchanged, so NaN and infinity survive. Only the first N components are written,
// and the bytes after them in the vertex are left alone.
template <int N> void packFloat(const Math::kqVec4f& src, void* dst) { std::memcpy(dst, comps(src), 4 * N); }
template <int N> void unpackHalf(Math::kqVec4f& dst, const void* src)
{
    float* c = comps(dst);
    defaults(c);
    for (int i = 0; i < N; ++i)
        c[i] = fromHalf(loadAt<uint16_t>(src, i));
}
template <int N> void packHalf(const Math::kqVec4f& src, void* dst)
{
    const float* c = comps(src);
    for (int i = 0; i < N; ++i)
        storeAt<uint16_t>(dst, i, toHalf(c[i]));
}

// Four bytes, x in byte X ... w in byte W; values / Div on unpack, x Div rounded or cut on pack.
template <int X, int Y, int Z, int W, int Div, bool Round> void unpackBytes(Math::kqVec4f& dst, const void* src)
{
    const auto* b = static_cast<const uint8_t*>(src);
    float* c = comps(dst);
    if (Div == 1)
        c[0] = float(b[X]), c[1] = float(b[Y]), c[2] = float(b[Z]), c[3] = float(b[W]);
    else
        c[0] = float(b[X] / double(Div)), c[1] = float(b[Y] / double(Div)), c[2] = float(b[Z] / double(Div)),
        c[3] = float(b[W] / double(Div));
}
template <int X, int Y, int Z, int W, int Div, bool Round> void packBytes(const Math::kqVec4f& src, void* dst)
{
    auto* b = static_cast<uint8_t*>(dst);
    const float* c = comps(src);
    const int at[4] = {X, Y, Z, W};
    for (int i = 0; i < 4; ++i)
    {
        const double x = double(c[i]) * Div;
        // Round decides the halfway cases: 0.5 times 255 is 127.5, stored as 128 when rounding and
        // as 127 when cutting. The chosen 32-bit value then keeps its low 8 bits.
        b[at[i]] = uint8_t(Round ? rounded(x) : cut(x));
    }
}
// UBYTE4_X4: quarters.
void unpackUbyte4x4(Math::kqVec4f& dst, const void* src)
{
    const auto* b = static_cast<const uint8_t*>(src);
    float* c = comps(dst);
    for (int i = 0; i < 4; ++i)
        c[i] = float(b[i]) * 0.25f;
}
void packUbyte4x4(const Math::kqVec4f& src, void* dst)
{
    auto* b = static_cast<uint8_t*>(dst);
    const float* c = comps(src);
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(cut(double(c[i]) * 4.0));
}
// UBYTE8N: eight bytes the vector does not carry; neither direction touches anything.
void unpackNothing(Math::kqVec4f&, const void*) {}
void packNothing(const Math::kqVec4f&, void*) {}

// The PS2 colour: alpha 0..128 in byte 3.
void unpackPs2(Math::kqVec4f& dst, const void* src)
{
    const auto* b = static_cast<const uint8_t*>(src);
    float* c = comps(dst);
    c[0] = float(b[0] / 255.0), c[1] = float(b[1] / 255.0), c[2] = float(b[2] / 255.0);
    // Doubles the low seven bits and subtracts one if the top bit is set, so byte 64 gives 128 and
    // byte 128 gives 0 - 1, masked to 255, which is full alpha.
    const uint32_t a = (uint32_t(b[3] & 0x7F) * 2 - ((b[3] & 0x80) ? 1u : 0u)) & 0xFFu;
    c[3] = float(a / 255.0);
}
void packPs2(const Math::kqVec4f& src, void* dst)
{
    auto* b = static_cast<uint8_t*>(dst);
    const float* c = comps(src);
    for (int i = 0; i < 3; ++i)
        b[i] = uint8_t(cut(double(c[i]) * 255.0));
    const uint32_t a = uint32_t(cut(double(c[3]) * 255.0));
    // Halves the alpha and adds back the bit shifted out, which rounds up: 255 gives 1 + 127 =
    // 128, 254 gives 127 and 1 gives 1. That makes 255 and byte 128 map to each other.
    b[3] = uint8_t((a & 1u) + ((a >> 1) & 0x7Fu));
}

// Bit fields of one 16- or 32-bit word: shift, width, signed, the divisor of its value, and
// whether packing adds 0.5 before cutting.
struct Field
{
    // Bits must lie between 1 and 31, because the code shifts by bits and by 32 - bits, and a
    // 32-bit shift of a 32-bit value is undefined.
    uint8_t shift, bits;
    bool isSigned;
    float div;
};
template <class Word, int N> struct Fields
{
    Field f[N];
    bool half; // pack adds 0.5 before the cut
};
template <class Word, int N> inline void unpackFields(const Fields<Word, N>& p, Math::kqVec4f& dst, const void* src)
{
    const uint32_t word = loadAt<Word>(src, 0);
    float* c = comps(dst);
    defaults(c);
    for (int i = 0; i < N; ++i)
    {
        const Field& k = p.f[i];
        const uint32_t raw = (word >> k.shift) & ((1u << k.bits) - 1);
        // Moves the field's top bit to bit 31 and shifts back down to copy the sign: a 10-bit
        // 0x3FF becomes -1, and 0x200 becomes -512. Unsigned fields are used as they are.
        const int32_t v = k.isSigned ? int32_t(raw << (32 - k.bits)) >> (32 - k.bits) : int32_t(raw);
        c[i] = k.div == 1.0f ? float(v) : float(double(v) / double(k.div));
    }
}
// With unsignedCut a negative component is stored as 0; otherwise it goes through a signed value
// and keeps its low bits. Signed fields need the latter: -1.0 times 511 is -511, stored in 10 bits
// as 0x201, which unpacks as -511 again.
template <class Word, int N>
inline void packFields(const Fields<Word, N>& p, const Math::kqVec4f& src, void* dst, bool unsignedCut = false)
{
    const float* c = comps(src);
    // Starting from zero clears the bits that no field covers, such as bit 15 of the 5551 word and
    // the top two bits of the 10:10:10 words.
    uint32_t word = 0;
    for (int i = 0; i < N; ++i)
    {
        const Field& k = p.f[i];
        // The 0.5 is added whatever the sign, so it rounds to nearest for non-negative values
        // only. For a 5-bit field, 0.5 times 31 is 15.5, which packs as 16 with it and as 15
        // without.
        const double x = double(c[i]) * double(k.div) + (p.half ? 0.5 : 0.0);
        const uint32_t v = unsignedCut ? saturateUnsigned(x) : uint32_t(cut(x));
        word |= (v & ((1u << k.bits) - 1)) << k.shift;
    }
    storeAt<Word>(dst, 0, Word(word));
}
// Fields are listed in x, y, z, w order, so only the shifts set the layout: x sits in the low five
// bits here and in the high five bits in the Rgb variant. Where w has no field it unpacks as the
// default 1.
constexpr Fields<uint16_t, 3> k5650{{{0, 5, false, 31}, {5, 6, false, 63}, {11, 5, false, 31}}, true};
constexpr Fields<uint16_t, 3> k5650Rgb{{{11, 5, false, 31}, {5, 6, false, 63}, {0, 5, false, 31}}, true};
constexpr Fields<uint16_t, 3> k5551{{{0, 5, false, 31}, {5, 5, false, 31}, {10, 5, false, 31}}, false};
constexpr Fields<uint16_t, 4> k4444{{{0, 4, false, 15}, {4, 4, false, 15}, {8, 4, false, 15}, {12, 4, false, 15}},
                                    false};
constexpr Fields<uint32_t, 3> kUdec3{{{0, 10, false, 1}, {10, 10, false, 1}, {20, 10, false, 1}}, false};
constexpr Fields<uint32_t, 3> kDec3n{{{0, 10, true, 511}, {10, 10, true, 511}, {20, 10, true, 511}}, false};
constexpr Fields<uint32_t, 3> kDec3nS11{{{0, 11, true, 1023}, {11, 11, true, 1023}, {22, 10, true, 511}}, false};
#define KQ_FIELDS_PAIR(NAME, P, UNSIGNED)                                                                    \
    void unpack##NAME(Math::kqVec4f& d, const void* s) { unpackFields(P, d, s); }                            \
    void pack##NAME(const Math::kqVec4f& s, void* d) { packFields(P, s, d, UNSIGNED); }
KQ_FIELDS_PAIR(5650, k5650, false)
KQ_FIELDS_PAIR(5650Rgb, k5650Rgb, false)
KQ_FIELDS_PAIR(4444, k4444, false)
KQ_FIELDS_PAIR(Udec3, kUdec3, true)
KQ_FIELDS_PAIR(Dec3n, kDec3n, false)
KQ_FIELDS_PAIR(Dec3nS11, kDec3nS11, false)
#undef KQ_FIELDS_PAIR
// 5551: alpha is one bit, set from w of at least 0.5.
void unpack5551(Math::kqVec4f& d, const void* s)
{
    unpackFields(k5551, d, s);
    d.w = (loadAt<uint16_t>(s, 0) & 0x8000u) ? 1.0f : 0.0f;
}
void pack5551(const Math::kqVec4f& s, void* d)
{
    // Must run before the alpha step: it stores the whole word with bit 15 clear, which would
    // erase an alpha bit set earlier. Since the bit starts clear, nothing has to be done when w is
    // below 0.5 or NaN.
    packFields(k5551, s, d);
    if (s.w >= 0.5f)
        storeAt<uint16_t>(d, 0, uint16_t(loadAt<uint16_t>(d, 0) | 0x8000u));
}

// The 51 types in declaration order, each with its unpack and pack function.
#define KQ_VERTEX_CONVERSIONS(X)                                                                             \
    X(FLOAT1, (unpackFloat<1>), (packFloat<1>))                                                              \
    X(FLOAT2, (unpackFloat<2>), (packFloat<2>))                                                              \
    X(FLOAT3, (unpackFloat<3>), (packFloat<3>))                                                              \
    X(FLOAT4, (unpackFloat<4>), (packFloat<4>))                                                              \
    X(INT1, (unpackInt32<1, false>), (packInt32<1, false>))                                                  \
    X(INT2, (unpackInt32<2, false>), (packInt32<2, false>))                                                  \
    X(INT4, (unpackInt32<4, false>), (packInt32<4, false>))                                                  \
    X(UINT1, (unpackUint32<1, false>), (packUint32<1, false>))                                               \
    X(UINT2, (unpackUint32<2, false>), (packUint32<2, false>))                                               \
    X(UINT4, (unpackUint32<4, false>), (packUint32<4, false>))                                               \
    X(INT1N, (unpackInt32<1, true>), (packInt32<1, true>))                                                   \
    X(INT2N, (unpackInt32<2, true>), (packInt32<2, true>))                                                   \
    X(INT4N, (unpackInt32<4, true>), (packInt32<4, true>))                                                   \
    X(UINT1N, (unpackUint32<1, true>), (packUint32<1, true>))                                                \
    X(UINT2N, (unpackUint32<2, true>), (packUint32<2, true>))                                                \
    X(UINT4N, (unpackUint32<4, true>), (packUint32<4, true>))                                                \
    X(SHORT2, (unpackInt<int16_t, 2, 1>), (packInt<int16_t, 2, 1, true>))                                    \
    X(SHORT3, (unpackInt<int16_t, 3, 1>), (packInt<int16_t, 3, 1, true>))                                    \
    X(SHORT4, (unpackInt<int16_t, 4, 1>), (packInt<int16_t, 4, 1, true>))                                    \
    X(USHORT2, (unpackInt<uint16_t, 2, 1>), (packInt<uint16_t, 2, 1, true>))                                 \
    X(USHORT3, (unpackInt<uint16_t, 3, 1>), (packInt<uint16_t, 3, 1, true>))                                 \
    X(USHORT4, (unpackInt<uint16_t, 4, 1>), (packInt<uint16_t, 4, 1, true>))                                 \
    X(SHORT2N, (unpackInt<int16_t, 2, 32767>), (packInt<int16_t, 2, 32767, true>))                           \
    X(SHORT3N, (unpackInt<int16_t, 3, 32767>), (packInt<int16_t, 3, 32767, true>))                           \
    X(SHORT4N, (unpackInt<int16_t, 4, 32767>), (packInt<int16_t, 4, 32767, true>))                           \
    X(USHORT2N, (unpackInt<uint16_t, 2, 65535>), (packInt<uint16_t, 2, 65535, true>))                        \
    X(USHORT3N, (unpackInt<uint16_t, 3, 65535>), (packInt<uint16_t, 3, 65535, true>))                        \
    X(USHORT4N, (unpackInt<uint16_t, 4, 65535>), (packInt<uint16_t, 4, 65535, true>))                        \
    X(BYTE3, (unpackInt<int8_t, 3, 1>), (packInt<int8_t, 3, 1, true>))                                       \
    X(BYTE4, (unpackInt<int8_t, 4, 1>), (packInt<int8_t, 4, 1, false>))                                      \
    X(UBYTE4, (unpackInt<uint8_t, 4, 1>), (packInt<uint8_t, 4, 1, true>))                                    \
    X(UBYTE4_ENDIAN, (unpackBytes<3, 2, 1, 0, 1, true>), (packBytes<3, 2, 1, 0, 1, true>))                   \
    X(UBYTE4_X4, unpackUbyte4x4, packUbyte4x4)                                                               \
    X(BYTE3N, (unpackInt<int8_t, 3, 127>), (packInt<int8_t, 3, 127, false>))                                 \
    X(BYTE4N, (unpackInt<int8_t, 4, 127>), (packInt<int8_t, 4, 127, false>))                                 \
    X(UBYTE4N, (unpackInt<uint8_t, 4, 255>), (packInt<uint8_t, 4, 255, true>))                               \
    X(UBYTE8N, unpackNothing, packNothing)                                                                   \
    X(UBYTE4N_COLOR, (unpackBytes<0, 1, 2, 3, 255, false>), (packBytes<0, 1, 2, 3, 255, false>))             \
    X(UBYTE4N_COLOR_ARGB, (unpackBytes<2, 1, 0, 3, 255, false>), (packBytes<2, 1, 0, 3, 255, false>))        \
    X(UBYTE4N_COLOR_RGBA, (unpackBytes<3, 2, 1, 0, 255, false>), (packBytes<3, 2, 1, 0, 255, false>))        \
    X(UBYTE4_COLOR, (unpackBytes<0, 1, 2, 3, 1, false>), (packBytes<0, 1, 2, 3, 1, false>))                  \
    X(UBYTE4N_COLOR_PS2, unpackPs2, packPs2)                                                                 \
    X(UBYTE2N_COLOR_5650, unpack5650, pack5650)                                                              \
    X(UBYTE2N_COLOR_5650_RGB, unpack5650Rgb, pack5650Rgb)                                                    \
    X(UBYTE2N_COLOR_5551, unpack5551, pack5551)                                                              \
    X(UBYTE2N_COLOR_4444, unpack4444, pack4444)                                                              \
    X(UDEC3, unpackUdec3, packUdec3)                                                                         \
    X(DEC3N, unpackDec3n, packDec3n)                                                                         \
    X(DEC3N_S11_11_10, unpackDec3nS11, packDec3nS11)                                                         \
    X(HALF2, (unpackHalf<2>), (packHalf<2>))                                                                 \
    X(HALF4, (unpackHalf<4>), (packHalf<4>))

#define KQ_TYPE_NAME(T, u, p) #T,
// The closing nullptr lets a reader walk the names without knowing their count. The function
// arrays have no such end mark and need the count check.
const char* const kTypeNames[] = {KQ_VERTEX_CONVERSIONS(KQ_TYPE_NAME) nullptr};
#undef KQ_TYPE_NAME
#define KQ_UNPACK(T, u, p) u,
const kqVertexUnpackFunction kUnpack[] = {KQ_VERTEX_CONVERSIONS(KQ_UNPACK)};
#undef KQ_UNPACK
#define KQ_PACK(T, u, p) p,
const kqVertexPackFunction kPack[] = {KQ_VERTEX_CONVERSIONS(KQ_PACK)};
#undef KQ_PACK

// The same functions over runs of vertices: each element function inlined into its loop.
template <kqVertexUnpackFunction F>
void unpackRun(Math::kqVec4f* out, const uint8_t* src, uint32_t stride, uint32_t count)
{
    // The stride is in bytes and applies to the packed side only; the vectors are read or written
    // back to back. Widening i to size_t before multiplying avoids a 32-bit overflow of the offset
    // where size_t is 64 bits.
    for (uint32_t i = 0; i < count; ++i)
        F(out[i], src + size_t(i) * stride);
}
template <kqVertexPackFunction F> void packRun(const Math::kqVec4f* in, uint8_t* dst, uint32_t stride, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        F(in[i], dst + size_t(i) * stride);
}
#define KQ_UNPACK_RUN(T, u, p) &unpackRun<&u>,
const kqVertexUnpackRunFunction kUnpackRun[] = {KQ_VERTEX_CONVERSIONS(KQ_UNPACK_RUN)};
#undef KQ_UNPACK_RUN
#define KQ_PACK_RUN(T, u, p) &packRun<&p>,
const kqVertexPackRunFunction kPackRun[] = {KQ_VERTEX_CONVERSIONS(KQ_PACK_RUN)};
#undef KQ_PACK_RUN
// The getters and searches use this constant as their bound, so a row added to or removed from the
// macro list must be matched there. The other arrays grow from the same list and stay in step with
// kUnpack.
static_assert(sizeof(kUnpack) / sizeof(kUnpack[0]) == kqVertexConversionTypeCount);

// The text is compared with the start of the type name, and size is in bytes: one component for
// most rows, but the whole 32-bit word for DEC and UDEC. No prefix here begins with another, so
// the present order does not affect which one matches.
struct Prefix
{
    const char* text;
    int32_t size;
    bool isSigned, isInteger, isNative;
};
// Tried in this order; the first whose characters T begins with wins.
constexpr Prefix kPrefixes[] = {
    {"INT", 4, true, true, true},      {"UINT", 4, false, true, true},  {"BYTE", 1, true, true, true},
    {"UBYTE", 1, false, true, true},   {"SHORT", 2, true, true, true},  {"USHORT", 2, false, true, true},
    {"HALF", 2, true, false, false},   {"FLOAT", 4, true, false, true}, {"DEC", 4, true, true, false},
    {"UDEC", 4, false, true, false},
};

kqVertexTypeInfo gTable[kqVertexTypeCount];

// A meta function's record keeps the function's address in its first bytes.
template <class F> F functionOf(const Core::kqMetaFunction* f)
{
    F function = nullptr;
    if (f)
        std::memcpy(&function, f->_functionPointer.bytes, sizeof(function));
    return function;
}

} // namespace

const char* const* kqGetVertexConversionTypeNames() { return kTypeNames; }
// The index is the position in the conversion list, the same as in the names array, and not the
// enum value that indexes the type table. Out-of-range indices give null.
kqVertexPackFunction kqGetVertexPackFunction(int32_t index)
{
    return index >= 0 && index < kqVertexConversionTypeCount ? kPack[index] : nullptr;
}
kqVertexUnpackFunction kqGetVertexUnpackFunction(int32_t index)
{
    return index >= 0 && index < kqVertexConversionTypeCount ? kUnpack[index] : nullptr;
}

kqVertexTypeInfo* kqGetVertexTypeTable() { return gTable; }

// Matches by address in a linear search, so it is best done once per run and not per vertex. Null
// input skips the loop, and a function outside the list also gives null, so callers need a
// fallback. Should two rows share an address, the first is returned, which performs the same
// conversion.
kqVertexUnpackRunFunction kqFindVertexUnpackRun(kqVertexUnpackFunction f)
{
    for (int32_t i = 0; f && i < kqVertexConversionTypeCount; ++i)
        if (kUnpack[i] == f)
            return kUnpackRun[i];
    return nullptr;
}
kqVertexPackRunFunction kqFindVertexPackRun(kqVertexPackFunction f)
{
    for (int32_t i = 0; f && i < kqVertexConversionTypeCount; ++i)
        if (kPack[i] == f)
            return kPackRun[i];
    return nullptr;
}

// Reads a name as prefix, one digit and suffix. SHORT4N gives 4 components of 2 bytes, normalised;
// UBYTE4N_COLOR gives 1 colour component of 4 bytes. It returns false for null, an unknown prefix
// or a missing digit, and info is then left unchanged.
bool kqDeriveVertexType(const char* T, kqVertexTypeInfo& info)
{
    if (!T)
        return false;
    const Prefix* prefix = nullptr;
    for (const Prefix& p : kPrefixes)
        if (std::strncmp(T, p.text, std::strlen(p.text)) == 0)
        {
            prefix = &p;
            break;
        }
    if (!prefix)
        return false;
    const size_t at = std::strlen(prefix->text); // the component count's digit
    if (T[at] < '0' || T[at] > '9')
        return false;
    const int32_t n = T[at] - '0';
    // The colour test looks past the digit and the character after it, so a name that ends
    // at the digit ("FLOAT1", "UDEC3") or right after it has nothing there to read.
    const size_t length = std::strlen(T);
    const bool color = length >= at + 2 && std::strncmp(T + at + 2, "_COLOR", 5) == 0;
    kqVertexTypeInfo d = {};
    d.isSigned = color ? false : prefix->isSigned;
    d.isColor = color;
    d.componentCount = color ? 1 : n;
    d.componentSize = color ? n * prefix->size : prefix->size;
    // These formats pack their values into one 32-bit word, so the digit does not count separately
    // stored components: DEC3N is described as 1 component of 4 bytes, not 3 of 4.
    if (std::strcmp(prefix->text, "DEC") == 0 || std::strcmp(prefix->text, "UDEC") == 0)
        d.componentCount = 1, d.componentSize = prefix->size;
    // Safe to read even when the name ends at the digit, because the next character is then the
    // terminator.
    d.isNormalized = T[at + 1] == 'N';
    d.isInteger = prefix->isInteger;
    d.isNativeType = prefix->isNative;
    // The name says nothing about functions, so the caller's pointers are carried over before the
    // whole record is replaced.
    d.pack = info.pack;
    d.unpack = info.unpack;
    info = d;
    return true;
}

// The table is indexed by enum value and must have room for kqVertexTypeCount records. One bad
// entry makes the result a failure but does not stop the loop, so the remaining types are still
// filled in.
Core::kqResult kqBuildVertexTypeTable(kqVertexTypeInfo* table, const Core::kqMetaEnum* types,
                                      const Core::kqMetaObject* conversion)
{
    if (!table || !types || !conversion)
        return Core::kFailure;
    static const char kPrefix[] = "KQ_VERTEX_TYPE_";
    Core::kqResult result = Core::kSuccess;
    for (int32_t i = 0; i < types->getCount(); ++i)
    {
        const int32_t v = types->getValue(i);
        // Guards the write to the table below. Values outside it and the unused marker are passed
        // over without a report and do not count as failures.
        if (v < 0 || v >= kqVertexTypeCount || v == kqVertexTypeUnused)
            continue;
        const char* name = types->getValueName(i).c_str();
        // Strips the enum prefix, so KQ_VERTEX_TYPE_SHORT4N becomes SHORT4N. A name without the
        // prefix leaves T null, which skips the lookup and ends in the error report.
        const char* T = name && std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0 ? name + sizeof(kPrefix) - 1
                                                                                       : nullptr;
        kqVertexTypeInfo info = {};
        char packName[128], unpackName[128];
        kqVertexPackFunction pack = nullptr;
        kqVertexUnpackFunction unpack = nullptr;
        if (T && kqDeriveVertexType(T, info))
        {
            std::snprintf(packName, sizeof(packName), "pack_%s", T);
            std::snprintf(unpackName, sizeof(unpackName), "unpack_%s", T);
            // Functions are found by name, such as pack_SHORT4N, in the conversion object and not
            // in the arrays above, so the enum's names and the registered function names have to
            // agree.
            pack = functionOf<kqVertexPackFunction>(conversion->findMetaFunction(packName));
            unpack = functionOf<kqVertexUnpackFunction>(conversion->findMetaFunction(unpackName));
        }
        if (!pack || !unpack)
        {
            Core::kqReportHandler::reportError("vertex type %s (value %d) has no encoding or no conversion "
                                               "functions: its record is left out",
                                               name ? name : "?", v);
            result = Core::kFailure;
            continue;
        }
        info.pack = pack;
        info.unpack = unpack;
        // Reached only with both functions found, so a skipped type keeps whatever its slot held
        // before. If two enum names share a value, the later one overwrites the earlier.
        table[v] = info;
    }
    return result;
}

} // namespace Vyx::Gfx
