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
// (0, 0, 0, 1). Packing clamps to the encoding's range and rounds to nearest.

void load(const Math::kqVec4f& v, float c[4]) { std::memcpy(c, &v, 16); }
void store(Math::kqVec4f& v, const float c[4]) { std::memcpy(&v, c, 16); }
void defaults(float c[4]) { c[0] = c[1] = c[2] = 0.0f, c[3] = 1.0f; }

double clampRound(double x, double lo, double hi)
{
    if (!(x >= lo)) // NaN too
        return x != x ? 0.0 : lo;
    return x > hi ? hi : std::nearbyint(x);
}

template <class C> struct Limits
{
    static constexpr double lo = double(C(~C(0)) < C(0) ? C(C(1) << (sizeof(C) * 8 - 1)) : C(0));
    static constexpr double hi = double(C(~C(0)) < C(0) ? C(~(C(1) << (sizeof(C) * 8 - 1))) : C(~C(0)));
};

// Half floats (IEEE binary16), rounding to nearest even.
uint16_t toHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000u, e = (x >> 23) & 0xffu, m = x & 0x7fffffu;
    if (e == 0xff)
        return uint16_t(sign | 0x7c00u | (m ? 0x200u : 0));
    int32_t he = int32_t(e) - 127 + 15;
    if (he >= 0x1f)
        return uint16_t(sign | 0x7c00u);
    if (he <= 0)
    {
        if (he < -10)
            return uint16_t(sign);
        m |= 0x800000u;
        uint32_t shift = uint32_t(14 - he);
        uint32_t half = m >> shift, rest = m & ((1u << shift) - 1), mid = 1u << (shift - 1);
        if (rest > mid || (rest == mid && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(he) << 10) | (m >> 13), rest = m & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1)))
        ++half;
    return uint16_t(sign | half);
}
float fromHalf(uint16_t h)
{
    uint32_t sign = uint32_t(h & 0x8000u) << 16, e = (h >> 10) & 0x1fu, m = h & 0x3ffu, x;
    if (e == 0)
    {
        float f = std::ldexp(float(m), -24);
        return sign ? -f : f;
    }
    x = e == 0x1f ? sign | 0x7f800000u | (m << 13) : sign | ((e - 15 + 127) << 23) | (m << 13);
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

// N components of type C, plain or normalised.
template <class C, int N, bool Norm> void unpackPlain(Math::kqVec4f& dst, const void* src)
{
    float c[4];
    defaults(c);
    C in[N];
    std::memcpy(in, src, sizeof(in));
    for (int i = 0; i < N && i < 4; ++i)
    {
        double x = double(in[i]);
        if (Norm)
        {
            x /= Limits<C>::hi;
            x = x < -1.0 ? -1.0 : x;
        }
        c[i] = float(x);
    }
    store(dst, c);
}
template <class C, int N, bool Norm> void packPlain(const Math::kqVec4f& src, void* dst)
{
    float c[4];
    load(src, c);
    C out[N] = {};
    for (int i = 0; i < N && i < 4; ++i)
    {
        double x = c[i];
        if (Norm)
            x *= Limits<C>::hi;
        out[i] = C(clampRound(x, Limits<C>::lo, Limits<C>::hi));
    }
    std::memcpy(dst, out, sizeof(out));
}
template <int N> void unpackFloat(Math::kqVec4f& dst, const void* src)
{
    float c[4];
    defaults(c);
    std::memcpy(c, src, 4 * N);
    store(dst, c);
}
template <int N> void packFloat(const Math::kqVec4f& src, void* dst) { std::memcpy(dst, &src, 4 * N); }
template <int N> void unpackHalf(Math::kqVec4f& dst, const void* src)
{
    float c[4];
    defaults(c);
    uint16_t in[N];
    std::memcpy(in, src, sizeof(in));
    for (int i = 0; i < N; ++i)
        c[i] = fromHalf(in[i]);
    store(dst, c);
}
template <int N> void packHalf(const Math::kqVec4f& src, void* dst)
{
    float c[4];
    load(src, c);
    uint16_t out[N];
    for (int i = 0; i < N; ++i)
        out[i] = toHalf(c[i]);
    std::memcpy(dst, out, sizeof(out));
}

// Four bytes: which byte holds r, g, b, a; alpha scaled to 0..128 for the PS2 layout.
template <int R, int G, int B, int A, bool Norm, int AlphaOne = 255>
void unpackBytes(Math::kqVec4f& dst, const void* src)
{
    const auto* in = static_cast<const uint8_t*>(src);
    const double s = Norm ? 255.0 : 1.0, sa = Norm ? double(AlphaOne) : 1.0;
    float c[4] = {float(in[R] / s), float(in[G] / s), float(in[B] / s), float(in[A] / sa)};
    store(dst, c);
}
template <int R, int G, int B, int A, bool Norm, int AlphaOne = 255>
void packBytes(const Math::kqVec4f& src, void* dst)
{
    float c[4];
    load(src, c);
    const double s = Norm ? 255.0 : 1.0, sa = Norm ? double(AlphaOne) : 1.0;
    auto* out = static_cast<uint8_t*>(dst);
    out[R] = uint8_t(clampRound(c[0] * s, 0, 255));
    out[G] = uint8_t(clampRound(c[1] * s, 0, 255));
    out[B] = uint8_t(clampRound(c[2] * s, 0, 255));
    out[A] = uint8_t(clampRound(c[3] * sa, 0, 255));
}

// Bit-packed values (16-bit colours, the DEC families): each channel's shift, width and coding.
struct Channel
{
    uint8_t shift, bits;
    bool isSigned, normalized;
};
template <class W, int N> struct Packing
{
    Channel ch[N];
};
template <class W, int N> void unpackBits(const Packing<W, N>& p, Math::kqVec4f& dst, const void* src)
{
    W word;
    std::memcpy(&word, src, sizeof(W));
    float c[4];
    defaults(c);
    for (int i = 0; i < N; ++i)
    {
        const Channel& k = p.ch[i];
        uint32_t raw = uint32_t(word >> k.shift) & ((1u << k.bits) - 1);
        double x;
        if (k.isSigned)
        {
            int32_t v = int32_t(raw << (32 - k.bits)) >> (32 - k.bits);
            x = k.normalized ? std::fmax(double(v) / double((1 << (k.bits - 1)) - 1), -1.0) : double(v);
        }
        else
            x = k.normalized ? double(raw) / double((1u << k.bits) - 1) : double(raw);
        c[i] = float(x);
    }
    store(dst, c);
}
template <class W, int N> void packBits(const Packing<W, N>& p, const Math::kqVec4f& src, void* dst)
{
    float c[4];
    load(src, c);
    uint32_t word = 0;
    for (int i = 0; i < N; ++i)
    {
        const Channel& k = p.ch[i];
        double hi = k.isSigned ? double((1 << (k.bits - 1)) - 1) : double((1u << k.bits) - 1);
        double lo = k.isSigned ? -hi - (k.normalized ? 0 : 1) : 0.0;
        double x = clampRound(k.normalized ? c[i] * hi : c[i], lo, hi);
        word |= (uint32_t(int32_t(x)) & ((1u << k.bits) - 1)) << k.shift;
    }
    W out = W(word);
    std::memcpy(dst, &out, sizeof(W));
}
constexpr Packing<uint16_t, 3> k5650{{{11, 5, false, true}, {5, 6, false, true}, {0, 5, false, true}}};
constexpr Packing<uint16_t, 3> k5650Rgb{{{0, 5, false, true}, {5, 6, false, true}, {11, 5, false, true}}};
constexpr Packing<uint16_t, 4> k5551{
    {{10, 5, false, true}, {5, 5, false, true}, {0, 5, false, true}, {15, 1, false, true}}};
constexpr Packing<uint16_t, 4> k4444{
    {{8, 4, false, true}, {4, 4, false, true}, {0, 4, false, true}, {12, 4, false, true}}};
constexpr Packing<uint32_t, 4> kUdec3{
    {{0, 10, false, false}, {10, 10, false, false}, {20, 10, false, false}, {30, 2, false, false}}};
constexpr Packing<uint32_t, 3> kDec3n{{{0, 10, true, true}, {10, 10, true, true}, {20, 10, true, true}}};
constexpr Packing<uint32_t, 3> kDec3nS11{{{0, 11, true, true}, {11, 11, true, true}, {22, 10, true, true}}};
#define KQ_BITS_PAIR(NAME, P)                                                                                \
    void unpack##NAME(Math::kqVec4f& d, const void* s) { unpackBits(P, d, s); }                              \
    void pack##NAME(const Math::kqVec4f& s, void* d) { packBits(P, s, d); }
KQ_BITS_PAIR(5650, k5650)
KQ_BITS_PAIR(5650Rgb, k5650Rgb)
KQ_BITS_PAIR(5551, k5551)
KQ_BITS_PAIR(4444, k4444)
KQ_BITS_PAIR(Udec3, kUdec3)
KQ_BITS_PAIR(Dec3n, kDec3n)
KQ_BITS_PAIR(Dec3nS11, kDec3nS11)
#undef KQ_BITS_PAIR

// Eight normalised bytes: the vector carries the first four, the others pack as 0.
void unpackUbyte8n(Math::kqVec4f& dst, const void* src) { unpackPlain<uint8_t, 4, true>(dst, src); }
void packUbyte8n(const Math::kqVec4f& src, void* dst)
{
    std::memset(dst, 0, 8);
    packPlain<uint8_t, 4, true>(src, dst);
}

// The 51 types in declaration order, each with its unpack and pack function.
#define KQ_VERTEX_CONVERSIONS(X)                                                                             \
    X(FLOAT1, (unpackFloat<1>), (packFloat<1>))                                                              \
    X(FLOAT2, (unpackFloat<2>), (packFloat<2>))                                                              \
    X(FLOAT3, (unpackFloat<3>), (packFloat<3>))                                                              \
    X(FLOAT4, (unpackFloat<4>), (packFloat<4>))                                                              \
    X(INT1, (unpackPlain<int32_t, 1, false>), (packPlain<int32_t, 1, false>))                                \
    X(INT2, (unpackPlain<int32_t, 2, false>), (packPlain<int32_t, 2, false>))                                \
    X(INT4, (unpackPlain<int32_t, 4, false>), (packPlain<int32_t, 4, false>))                                \
    X(UINT1, (unpackPlain<uint32_t, 1, false>), (packPlain<uint32_t, 1, false>))                             \
    X(UINT2, (unpackPlain<uint32_t, 2, false>), (packPlain<uint32_t, 2, false>))                             \
    X(UINT4, (unpackPlain<uint32_t, 4, false>), (packPlain<uint32_t, 4, false>))                             \
    X(INT1N, (unpackPlain<int32_t, 1, true>), (packPlain<int32_t, 1, true>))                                 \
    X(INT2N, (unpackPlain<int32_t, 2, true>), (packPlain<int32_t, 2, true>))                                 \
    X(INT4N, (unpackPlain<int32_t, 4, true>), (packPlain<int32_t, 4, true>))                                 \
    X(UINT1N, (unpackPlain<uint32_t, 1, true>), (packPlain<uint32_t, 1, true>))                              \
    X(UINT2N, (unpackPlain<uint32_t, 2, true>), (packPlain<uint32_t, 2, true>))                              \
    X(UINT4N, (unpackPlain<uint32_t, 4, true>), (packPlain<uint32_t, 4, true>))                              \
    X(SHORT2, (unpackPlain<int16_t, 2, false>), (packPlain<int16_t, 2, false>))                              \
    X(SHORT3, (unpackPlain<int16_t, 3, false>), (packPlain<int16_t, 3, false>))                              \
    X(SHORT4, (unpackPlain<int16_t, 4, false>), (packPlain<int16_t, 4, false>))                              \
    X(USHORT2, (unpackPlain<uint16_t, 2, false>), (packPlain<uint16_t, 2, false>))                           \
    X(USHORT3, (unpackPlain<uint16_t, 3, false>), (packPlain<uint16_t, 3, false>))                           \
    X(USHORT4, (unpackPlain<uint16_t, 4, false>), (packPlain<uint16_t, 4, false>))                           \
    X(SHORT2N, (unpackPlain<int16_t, 2, true>), (packPlain<int16_t, 2, true>))                               \
    X(SHORT3N, (unpackPlain<int16_t, 3, true>), (packPlain<int16_t, 3, true>))                               \
    X(SHORT4N, (unpackPlain<int16_t, 4, true>), (packPlain<int16_t, 4, true>))                               \
    X(USHORT2N, (unpackPlain<uint16_t, 2, true>), (packPlain<uint16_t, 2, true>))                            \
    X(USHORT3N, (unpackPlain<uint16_t, 3, true>), (packPlain<uint16_t, 3, true>))                            \
    X(USHORT4N, (unpackPlain<uint16_t, 4, true>), (packPlain<uint16_t, 4, true>))                            \
    X(BYTE3, (unpackPlain<int8_t, 3, false>), (packPlain<int8_t, 3, false>))                                 \
    X(BYTE4, (unpackPlain<int8_t, 4, false>), (packPlain<int8_t, 4, false>))                                 \
    X(UBYTE4, (unpackPlain<uint8_t, 4, false>), (packPlain<uint8_t, 4, false>))                              \
    X(UBYTE4_ENDIAN, (unpackBytes<3, 2, 1, 0, false>), (packBytes<3, 2, 1, 0, false>))                       \
    X(UBYTE4_X4, (unpackPlain<uint8_t, 4, false>), (packPlain<uint8_t, 4, false>))                           \
    X(BYTE3N, (unpackPlain<int8_t, 3, true>), (packPlain<int8_t, 3, true>))                                  \
    X(BYTE4N, (unpackPlain<int8_t, 4, true>), (packPlain<int8_t, 4, true>))                                  \
    X(UBYTE4N, (unpackPlain<uint8_t, 4, true>), (packPlain<uint8_t, 4, true>))                               \
    X(UBYTE8N, unpackUbyte8n, packUbyte8n)                                                                   \
    X(UBYTE4N_COLOR, (unpackBytes<2, 1, 0, 3, true>), (packBytes<2, 1, 0, 3, true>))                         \
    X(UBYTE4N_COLOR_ARGB, (unpackBytes<1, 2, 3, 0, true>), (packBytes<1, 2, 3, 0, true>))                    \
    X(UBYTE4N_COLOR_RGBA, (unpackBytes<0, 1, 2, 3, true>), (packBytes<0, 1, 2, 3, true>))                    \
    X(UBYTE4_COLOR, (unpackPlain<uint8_t, 4, false>), (packPlain<uint8_t, 4, false>))                        \
    X(UBYTE4N_COLOR_PS2, (unpackBytes<0, 1, 2, 3, true, 128>), (packBytes<0, 1, 2, 3, true, 128>))           \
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
const char* const kTypeNames[] = {KQ_VERTEX_CONVERSIONS(KQ_TYPE_NAME) nullptr};
#undef KQ_TYPE_NAME
#define KQ_UNPACK(T, u, p) u,
const kqVertexUnpackFunction kUnpack[] = {KQ_VERTEX_CONVERSIONS(KQ_UNPACK)};
#undef KQ_UNPACK
#define KQ_PACK(T, u, p) p,
const kqVertexPackFunction kPack[] = {KQ_VERTEX_CONVERSIONS(KQ_PACK)};
#undef KQ_PACK
static_assert(sizeof(kUnpack) / sizeof(kUnpack[0]) == kqVertexConversionTypeCount);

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
kqVertexPackFunction kqGetVertexPackFunction(int32_t index)
{
    return index >= 0 && index < kqVertexConversionTypeCount ? kPack[index] : nullptr;
}
kqVertexUnpackFunction kqGetVertexUnpackFunction(int32_t index)
{
    return index >= 0 && index < kqVertexConversionTypeCount ? kUnpack[index] : nullptr;
}

kqVertexTypeInfo* kqGetVertexTypeTable() { return gTable; }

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
    if (std::strcmp(prefix->text, "DEC") == 0 || std::strcmp(prefix->text, "UDEC") == 0)
        d.componentCount = 1, d.componentSize = prefix->size;
    d.isNormalized = T[at + 1] == 'N';
    d.isInteger = prefix->isInteger;
    d.isNativeType = prefix->isNative;
    d.pack = info.pack;
    d.unpack = info.unpack;
    info = d;
    return true;
}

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
        if (v < 0 || v >= kqVertexTypeCount || v == kqVertexTypeUnused)
            continue;
        const char* name = types->getValueName(i).c_str();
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
        table[v] = info;
    }
    return result;
}

} // namespace Vyx::Gfx
