#pragma once
// Pixel layouts described at compile time, and the one channel rule every fixed-layout
// converter is made from. A layout is up to five channels from the least significant bit up;
// words are little-endian (the machine's order: big-endian levels are swapped around a
// conversion), so for byte-wide channels slot order is byte order.
//
// The channel rule: each destination channel takes the source channel of the same tag, or of
// its value tag (L2, L3 take L), or a fill (all ones; zero for X). A width change rounds to
// nearest, v * (2^d - 1) / (2^s - 1); it never replicates bits (a 5-bit 3 widens to 25).
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Vyx::Gfx
{

namespace ImageTraits
{
struct R {};
struct G {};
struct B {};
struct A {};
struct L {};
struct L2 {}; // second and third copies of the luminance: a four-byte pixel seen as L and A
struct L3 {};
struct X {}; // bits without colour: spare bits, the mode bit of the two-mode layout
template <int Slot>
struct Nil {};
} // namespace ImageTraits

template <class Tag, uint32_t Width, class Value = Tag>
struct kqChannelTraits
{
    using tag = Tag;
    using value = Value;
    static constexpr uint32_t width = Width;
};

using NilTraits1 = kqChannelTraits<ImageTraits::Nil<1>, 0>;
using NilTraits2 = kqChannelTraits<ImageTraits::Nil<2>, 0>;
using NilTraits3 = kqChannelTraits<ImageTraits::Nil<3>, 0>;
using NilTraits4 = kqChannelTraits<ImageTraits::Nil<4>, 0>;

static_assert(std::endian::native == std::endian::little, "pixel words are read in the machine's order");

template <class C0, class C1 = NilTraits1, class C2 = NilTraits2, class C3 = NilTraits3, class C4 = NilTraits4>
struct kqPixelTraits
{
    template <size_t I>
    using channel = std::tuple_element_t<I, std::tuple<C0, C1, C2, C3, C4>>;
    static constexpr uint32_t widths[5] = {C0::width, C1::width, C2::width, C3::width, C4::width};
    static constexpr uint32_t offset(size_t slot)
    {
        uint32_t o = 0;
        for (size_t i = 0; i < slot; ++i)
            o += widths[i];
        return o;
    }
    static constexpr uint32_t bits = offset(5);
    static_assert(bits == 8 || bits == 16 || bits == 24 || bits == 32, "pixels are whole bytes");
    static constexpr uint32_t bytes = bits / 8;
    using word = std::conditional_t<bits == 8, uint8_t, std::conditional_t<bits == 16, uint16_t, uint32_t>>;

    // The slot of a tag, or -1.
    template <class Tag>
    static constexpr int find()
    {
        constexpr bool hit[5] = {std::is_same_v<Tag, typename C0::tag>, std::is_same_v<Tag, typename C1::tag>,
                                 std::is_same_v<Tag, typename C2::tag>, std::is_same_v<Tag, typename C3::tag>,
                                 std::is_same_v<Tag, typename C4::tag>};
        for (int i = 0; i < 5; ++i)
            if (hit[i] && widths[i] != 0)
                return i;
        return -1;
    }

    // A 24-bit word is three bytes holding bits 0-7, 8-15 and 16-23.
    static word load(const uint8_t* p)
    {
        word w = 0;
        std::memcpy(&w, p, bytes);
        return w;
    }
    static void store(uint8_t* p, word w) { std::memcpy(p, &w, bytes); }
};

namespace ImageTraits
{

constexpr uint32_t ones(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// v * (2^d - 1) / (2^s - 1) rounded to nearest. Integer form of the single-precision
// v * (2^d - 1) / (2^s - 1) + 0.5 truncated: for the widths used no value lies within a float
// step of a half, so the two agree everywhere (the tests walk every value).
template <uint32_t S, uint32_t D>
constexpr uint32_t scale(uint32_t v)
{
    if constexpr (S == D)
        return v;
    else
        return (v * ones(D) * 2 + ones(S)) / (2 * ones(S));
}

// Fill of a channel the source lacks: all ones, zero for bits without colour.
template <class Tag>
constexpr uint32_t fill(uint32_t width)
{
    return std::is_same_v<Tag, X> ? 0 : ones(width);
}

// One destination slot of the channel rule.
template <class DP, class SP, size_t I>
constexpr uint32_t slot(uint32_t s)
{
    using DC = typename DP::template channel<I>;
    if constexpr (DC::width == 0)
        return 0;
    else
    {
        constexpr int own = SP::template find<typename DC::tag>();
        constexpr int j = own >= 0 ? own : SP::template find<typename DC::value>();
        uint32_t v;
        if constexpr (j < 0)
            v = fill<typename DC::tag>(DC::width);
        else
            v = scale<SP::widths[j], DC::width>((s >> SP::offset(j)) & ones(SP::widths[j]));
        return (v & ones(DC::width)) << DP::offset(I);
    }
}

template <class DP, class SP, size_t... I>
constexpr uint32_t word(uint32_t s, std::index_sequence<I...>)
{
    return (slot<DP, SP, I>(s) | ...);
}

// One pixel word by the channel rule; the two-mode layouts have their own definitions.
template <class DP, class SP, class DW = typename DP::word, class SW = typename SP::word>
struct Conversion
{
    static constexpr DW convert(SW s) { return DW(word<DP, SP>(uint32_t(s), std::make_index_sequence<5>())); }
    static void apply(DW* d, const SW* s) { *d = convert(*s); }
};

} // namespace ImageTraits

// The layouts the converters join.
namespace ImageLayouts
{
using namespace ImageTraits;
template <class T, uint32_t W>
using Ch = kqChannelTraits<T, W>;
using R8G8B8A8 = kqPixelTraits<Ch<R, 8>, Ch<G, 8>, Ch<B, 8>, Ch<A, 8>>;
using R8G8B8X8 = kqPixelTraits<Ch<R, 8>, Ch<G, 8>, Ch<B, 8>, Ch<X, 8>>;
using R8G8B8A4X4 = kqPixelTraits<Ch<R, 8>, Ch<G, 8>, Ch<B, 8>, Ch<A, 4>, Ch<X, 4>>;
using R8G8B8 = kqPixelTraits<Ch<R, 8>, Ch<G, 8>, Ch<B, 8>>;
using R8G8 = kqPixelTraits<Ch<R, 8>, Ch<G, 8>>;
using R8 = kqPixelTraits<Ch<R, 8>>;
using B8G8R8A8 = kqPixelTraits<Ch<B, 8>, Ch<G, 8>, Ch<R, 8>, Ch<A, 8>>;
using B8G8R8 = kqPixelTraits<Ch<B, 8>, Ch<G, 8>, Ch<R, 8>>;
using R5G6B5 = kqPixelTraits<Ch<R, 5>, Ch<G, 6>, Ch<B, 5>>;
using B5G6R5 = kqPixelTraits<Ch<B, 5>, Ch<G, 6>, Ch<R, 5>>;
using R5G5B5A1 = kqPixelTraits<Ch<R, 5>, Ch<G, 5>, Ch<B, 5>, Ch<A, 1>>;
using B5G5R5A1 = kqPixelTraits<Ch<B, 5>, Ch<G, 5>, Ch<R, 5>, Ch<A, 1>>;
using A1B5G5R5 = kqPixelTraits<Ch<A, 1>, Ch<B, 5>, Ch<G, 5>, Ch<R, 5>>;
using R4G4B4A4 = kqPixelTraits<Ch<R, 4>, Ch<G, 4>, Ch<B, 4>, Ch<A, 4>>;
using B4G4R4A4 = kqPixelTraits<Ch<B, 4>, Ch<G, 4>, Ch<R, 4>, Ch<A, 4>>;
using A4B4G4R4 = kqPixelTraits<Ch<A, 4>, Ch<B, 4>, Ch<G, 4>, Ch<R, 4>>;
// Two-mode: bit 15 set, three 5-bit colours and full alpha; clear, as the slots say.
using R4G4B4A3X1 = kqPixelTraits<Ch<R, 4>, Ch<G, 4>, Ch<B, 4>, Ch<A, 3>, Ch<X, 1>>;
using B4G4R4A3X1 = kqPixelTraits<Ch<B, 4>, Ch<G, 4>, Ch<R, 4>, Ch<A, 3>, Ch<X, 1>>;
using L8L2L3A8 = kqPixelTraits<Ch<L, 8>, kqChannelTraits<L2, 8, L>, kqChannelTraits<L3, 8, L>, Ch<A, 8>>;
using L8A8 = kqPixelTraits<Ch<L, 8>, Ch<A, 8>>;
using L4A4 = kqPixelTraits<Ch<L, 4>, Ch<A, 4>>;
using L8 = kqPixelTraits<Ch<L, 8>>;
using A8 = kqPixelTraits<Ch<A, 8>>;
} // namespace ImageLayouts

namespace ImageTraits
{
// The two-mode conversions (out of line: the palette converters use them per entry).
template <>
struct Conversion<ImageLayouts::R4G4B4A3X1, ImageLayouts::R8G8B8A8, uint16_t, uint32_t>
{
    static uint16_t convert(uint32_t s);
    static void apply(uint16_t* d, const uint32_t* s) { *d = convert(*s); }
};
template <>
struct Conversion<ImageLayouts::R8G8B8A8, ImageLayouts::R4G4B4A3X1, uint32_t, uint16_t>
{
    static uint32_t convert(uint16_t s);
    static void apply(uint32_t* d, const uint16_t* s) { *d = convert(*s); }
};
// Red and blue exchanged between the two two-mode orders: its own inverse.
constexpr uint16_t exchangeTwoMode(uint16_t e)
{
    if (e & 0x8000)
        return uint16_t(((e << 10) & 0x7C00) | (e & 0x83E0) | ((e >> 10) & 0x1F));
    return uint16_t(((e << 8) & 0x0F00) | (e & 0xF0F0) | ((e >> 8) & 0x0F));
}
template <>
struct Conversion<ImageLayouts::B4G4R4A3X1, ImageLayouts::R4G4B4A3X1, uint16_t, uint16_t>
{
    static constexpr uint16_t convert(uint16_t s) { return exchangeTwoMode(s); }
    static void apply(uint16_t* d, const uint16_t* s) { *d = convert(*s); }
};
template <>
struct Conversion<ImageLayouts::R4G4B4A3X1, ImageLayouts::B4G4R4A3X1, uint16_t, uint16_t>
{
    static constexpr uint16_t convert(uint16_t s) { return exchangeTwoMode(s); }
    static void apply(uint16_t* d, const uint16_t* s) { *d = convert(*s); }
};

template <class DP, class SP>
constexpr typename DP::word convertPixel(typename SP::word s)
{
    return Conversion<DP, SP>::convert(s);
}
} // namespace ImageTraits

} // namespace Vyx::Gfx
