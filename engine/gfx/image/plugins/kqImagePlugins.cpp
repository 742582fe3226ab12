/*
 * Lists which pixel formats convert into each other and which function does the work. An index
 * build calls registerConversions on the plug-ins, and the tables here go through table, fan or
 * platformForms into kqImagePlugin, which looks the names up in the current index and adds the
 * pairs to the formats' own lists. Names that aren't registered are passed over, so a row can name
 * a format some build lacks. The first function registered for a pair stays, so where two rows
 * name the same pair their order decides.
 */
#include "engine/gfx/image/plugins/kqImagePlugins.h"

#include <initializer_list>
#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/image/converters/kqImageConverters.h"
#include "engine/gfx/image/plugins/kqPluginConversions.h"

namespace Vyx::Gfx
{
using namespace ImageLayouts;
using namespace PluginConversions;
using Row = kqImagePlugin::Conversion;
using Fn = kqImage2ConvertFunction;

#define KQ_IMPLEMENT_IMAGE_PLUGIN(Name)                                                                            \
    KQ_IMPLEMENT_CLASS(Name)                                                                                       \
    KQ_NO_FIELDS(Name)
// Expands the macro once for each name in KQ_IMAGE_PLUGINS, so that list decides which plug-in
// classes get registered.
KQ_IMAGE_PLUGINS(KQ_IMPLEMENT_IMAGE_PLUGIN)
#undef KQ_IMPLEMENT_IMAGE_PLUGIN

namespace
{
// The fixed-layout converter writing layout D from layout S.
template <class D, class S>
inline constexpr Fn C = &kqConvertLevel<D, S>;
// Fits both columns of a row, since it reads the direction from the levels.
constexpr Fn generic = &kqImagePlugin::convertPlatformLevel;

// The row count is deduced from the array, so adding a row needs no second edit.
template <size_t N>
void table(const Row (&rows)[N])
{
    kqImagePlugin::registerConversionTable(rows, int32_t(N));
}

// One source with the same pair of converters to each of several destinations.
void fan(const char* source, Fn forward, Fn backward, std::initializer_list<const char*> destinations)
{
    for (const char* d : destinations)
    {
        // The row may live on the stack: registration uses the names only to find the formats and
        // keeps neither the row nor the strings.
        const Row row = {source, d, forward, backward};
        kqImagePlugin::registerConversionTable(&row, 1);
    }
}

// The generic conversion both ways between each named device format and its canonical format.
void platformForms(std::initializer_list<const char*> names)
{
    // A name that isn't registered gives null here, which registerPlatformConversions ignores.
    for (const char* n : names)
        kqImagePlugin::registerPlatformConversions(kqMetaImage::findByName(n));
}
} // namespace

void kqCanonicalColorImagePlugin::registerConversions()
{
    // C names its destination first, so the forward entry of the r5g6b5 row, C<R5G6B5, R8G8B8A8>,
    // writes r5g6b5. The x8 rows reuse the R8G8B8A8 layout, treating the unused byte as alpha.
    static const Row rows[] = {
        {"r8g8b8a8", "r8g8b8x8", generic, generic},
        {"r8g8b8a8", "r8g8b8", C<R8G8B8, R8G8B8A8>, C<R8G8B8A8, R8G8B8>},
        {"r8g8b8a8", "r5g6b5", C<R5G6B5, R8G8B8A8>, C<R8G8B8A8, R5G6B5>},
        {"r8g8b8x8", "r5g6b5", C<R5G6B5, R8G8B8A8>, C<R8G8B8A8, R5G6B5>},
        {"r8g8b8a8", "r5g5b5a1", C<R5G5B5A1, R8G8B8A8>, C<R8G8B8A8, R5G5B5A1>},
        {"r8g8b8a8", "r4g4b4a4", C<R4G4B4A4, R8G8B8A8>, C<R8G8B8A8, R4G4B4A4>},
        {"r8g8b8a8", "r4g4b4a3x1", C<R4G4B4A3X1, R8G8B8A8>, C<R8G8B8A8, R4G4B4A3X1>},
        {"r8g8b8a8", "r16g16", rgba8ToR16G16, r16g16ToRgba8},
        {"r8g8b8a8", "r16g16_signed", rgba8ToR16G16Signed, r16g16SignedToRgba8},
        {"r8g8b8x8", "r8g8b8", C<R8G8B8, R8G8B8A8>, C<R8G8B8A8, R8G8B8>},
    };
    table(rows);
}

// d32 and d24s8 have the same four-byte layout on both sides of C, while d16 is handled as R8G8:
// its two bytes become red and green, not one scaled grey value.
void kqCanonicalDepthImagePlugin::registerConversions()
{
    // Depth values travel as raw bytes in the colour channels.
    static const Row rows[] = {
        {"r8g8b8a8", "d32", C<R8G8B8A8, R8G8B8A8>, C<R8G8B8A8, R8G8B8A8>},
        {"r8g8b8a8", "d24", C<R8G8B8, R8G8B8A8>, C<R8G8B8A8, R8G8B8>},
        {"r8g8b8a8", "d16", C<R8G8, R8G8B8A8>, C<R8G8B8A8, R8G8>},
        {"r8g8b8a8", "d8", C<R8, R8G8B8A8>, C<R8G8B8A8, R8>},
        {"r8g8b8a8", "d24s4x4", C<R8G8B8A4X4, R8G8B8A8>, C<R8G8B8A8, R8G8B8A4X4>},
        {"r8g8b8a8", "d24x8", C<R8G8B8X8, R8G8B8A8>, C<R8G8B8A8, R8G8B8X8>},
        {"r8g8b8a8", "d24s8", C<R8G8B8A8, R8G8B8A8>, C<R8G8B8A8, R8G8B8A8>},
        {"r8g8b8a8", "d15s1", rgba8ToD15S1, d15s1ToRgba8},
    };
    table(rows);
}

// Adds no pairs. The dxt formats get theirs from kqPlatformDxtImagePlugin, and those link
// compressed formats only with compressed ones.
void kqCanonicalDxtImagePlugin::registerConversions() {}

// The number follows the channels in the format name and the flag is true for 16-bit floats:
// r16g16_float takes <2, true>, r32_float takes <1, false>.
void kqCanonicalFloatImagePlugin::registerConversions()
{
    static const Row rows[] = {
        {"r8g8b8a8", "r32g32b32a32_float", rgba8ToFloat<4, false>, floatToRgba8<4, false>},
        {"r8g8b8a8", "r32g32_float", rgba8ToFloat<2, false>, floatToRgba8<2, false>},
        {"r8g8b8a8", "r32_float", rgba8ToFloat<1, false>, floatToRgba8<1, false>},
        {"r8g8b8a8", "r16_float", rgba8ToFloat<1, true>, floatToRgba8<1, true>},
        {"r8g8b8a8", "r16g16_float", rgba8ToFloat<2, true>, floatToRgba8<2, true>},
        {"r8g8b8a8", "r16g16b16a16_float", rgba8ToFloat<4, true>, floatToRgba8<4, true>},
    };
    table(rows);
}

// l8 and a8 are both one byte per pixel, so the generic converter carries the byte across
// unchanged, and swapLevel leaves single bytes alone.
void kqCanonicalLuminanceAlphaImagePlugin::registerConversions()
{
    // r8g8b8a8 seen as three luminance bytes and alpha.
    static const Row rows[] = {
        {"r8g8b8a8", "l8a8", C<L8A8, L8L2L3A8>, C<L8L2L3A8, L8A8>},
        {"r8g8b8a8", "l4a4", C<L4A4, L8L2L3A8>, C<L8L2L3A8, L4A4>},
        {"r8g8b8a8", "l8", C<L8, L8L2L3A8>, C<L8L2L3A8, L8>},
        {"r8g8b8a8", "a8", C<A8, L8L2L3A8>, C<L8L2L3A8, A8>},
        {"l8", "a8", generic, generic},
        {"l8a8", "a8", C<A8, L8A8>, C<L8A8, A8>},
    };
    table(rows);
}

// With r8g8b8a8 as source, the backward entry is the one that reads the palette. The same goes for
// p4ToP8: four-bit indices widen to eight, never the reverse. The paletteEntries rows keep the
// index size and so work both ways.
void kqCanonicalPaletteImagePlugin::registerConversions()
{
    // Nothing quantises into a palette: the forward entries are null.
    static const Row rows[] = {
        {"r8g8b8a8", "p8_r8g8b8a8", nullptr, p8ToRgba8},
        {"r8g8b8a8", "p4_r8g8b8a8", nullptr, p4ToRgba8},
        {"r8g8b8a8", "p8_r4g4b4a3x1", nullptr, p8TwoModeToRgba8},
        {"r8g8b8a8", "p4_r4g4b4a3x1", nullptr, p4TwoModeToRgba8},
        {"p8_r8g8b8a8", "p4_r8g8b8a8", nullptr, p4ToP8},
        {"p8_r8g8b8a8", "p8_r4g4b4a3x1", paletteEntries, paletteEntries},
        {"p4_r8g8b8a8", "p4_r4g4b4a3x1", paletteEntries, paletteEntries},
    };
    table(rows);
}

void kqPlatformColorImagePlugin::registerConversions()
{
    platformForms({"r8g8b8a8_zorva", "r8g8b8a8_osx", "r8g8b8_zorva", "r8g8b8_osx", "r16g16_dx"});
    // The pair is chosen by channel order alone, so linear, tiled and big-endian names in one fan
    // share it.
    const Fn toBgra = C<B8G8R8A8, R8G8B8A8>, fromBgra = C<R8G8B8A8, B8G8R8A8>;
    fan("r8g8b8a8", toBgra, fromBgra,
        {"b8g8r8a8_dx", "b8g8r8a8_big_xenon", "b8g8r8a8_tile_big_xenon", "b8g8r8a8_tile_big_wii",
         "b8g8r8a8_big_ps3", "b8g8r8a8_tile_big_ps3"});
    fan("r8g8b8x8", toBgra, fromBgra, {"b8g8r8x8_dx", "b8g8r8x8_big_xenon", "b8g8r8x8_tile_big_xenon"});
    fan("r5g6b5", C<B5G6R5, R5G6B5>, C<R5G6B5, B5G6R5>,
        {"b5g6r5_zorva", "b5g6r5_osx", "b5g6r5_dx", "b5g6r5_big_xenon", "b5g6r5_tile_big_xenon",
         "b5g6r5_tile_big_wii", "b5g6r5_big_ps3", "b5g6r5_tile_big_ps3"});
    fan("r5g5b5a1", C<A1B5G5R5, R5G5B5A1>, C<R5G5B5A1, A1B5G5R5>, {"a1b5g5r5_zorva", "a1b5g5r5_osx"});
    // r5g5b5a1 needs two fans because its device forms differ in where alpha sits: A1B5G5R5 for
    // the names above, B5G5R5A1 for these. r4g4b4a4 is split the same way.
    fan("r5g5b5a1", C<B5G5R5A1, R5G5B5A1>, C<R5G5B5A1, B5G5R5A1>,
        {"b5g5r5a1_dx", "b5g5r5a1_big_xenon", "b5g5r5a1_tile_big_xenon", "b5g5r5a1_big_ps3",
         "b5g5r5a1_tile_big_ps3"});
    fan("r4g4b4a4", C<A4B4G4R4, R4G4B4A4>, C<R4G4B4A4, A4B4G4R4>, {"a4b4g4r4_zorva", "a4b4g4r4_osx"});
    fan("r4g4b4a4", C<B4G4R4A4, R4G4B4A4>, C<R4G4B4A4, B4G4R4A4>,
        {"b4g4r4a4_dx", "b4g4r4a4_big_xenon", "b4g4r4a4_tile_big_xenon", "b4g4r4a4_big_ps3",
         "b4g4r4a4_tile_big_ps3"});
    fan("r4g4b4a3x1", C<B4G4R4A3X1, R4G4B4A3X1>, C<R4G4B4A3X1, B4G4R4A3X1>, {"b4g4r4a3x1_tile_big_wii"});
    // The 2 matches the 16-bit channel, not the pixel. The generic path would swap this 32-bit
    // pixel as one 4-byte element and so exchange the two channels.
    fan("r16g16", copySwap<2>, copySwap<2>, {"r16g16_big_xenon"});
    // The pair is registered all the same, so it occupies its place in the lists and a later
    // registration for it changes nothing.
    fan("r16g16", unsupported, unsupported, {"r16g16_tile_big_xenon"});
    fan("r16g16_signed", unsupported, unsupported, {"r16g16_signed_tile_big_xenon"});
    // The source here has three bytes per pixel and the device form four, so forward adds a byte
    // and backward drops it.
    fan("b8g8r8", C<B8G8R8A8, B8G8R8>, C<B8G8R8, B8G8R8A8>, {"b8g8r8x8_dx"});
}

void kqPlatformDepthImagePlugin::registerConversions()
{
    platformForms({"d32_dx", "d16_dx", "d16_zorva", "d24x8_dx", "d24s8_dx", "d24s4x4_dx", "d15s1_dx", "d24s8_osx",
                   "d24s8_zorva", "d24x8_wii"});
    fan("d32", copySwap<4>, copySwap<4>, {"d32_big_xenon"});
    fan("d16", copySwap<2>, copySwap<2>, {"d16_big_xenon", "d16_big_ps3"});
    // Tiled PS3 forms need different functions each way, unlike the copySwap fans, where one
    // function undoes itself. The element size follows the pixel: 2 for d16, 4 for d24s8.
    fan("d16", swizzleSwap<2>, unswizzleSwap<2>, {"d16_tile_big_ps3"});
    fan("d24s8", copySwap<4>, copySwap<4>, {"d24s8_big_xenon", "d24s8_big_ps3"});
    fan("d24s8", swizzleSwap<4>, unswizzleSwap<4>, {"d24s8_tile_big_ps3"});
    fan("d24x8", copySwap<4>, copySwap<4>, {"d24x8_big_xenon"});
    fan("d24fs8", copySwap<4>, copySwap<4>, {"d24fs8_big_xenon"});
    for (const char* d : {"d32", "d16", "d24s8", "d24x8", "d24fs8"})
    {
        // Builds names such as d16_tile_big_xenon; the string has to outlive the fan call that
        // borrows its characters.
        const std::string tiled = std::string(d) + "_tile_big_xenon";
        fan(d, unsupported, unsupported, {tiled.c_str()});
    }
}

void kqPlatformDxtImagePlugin::registerConversions()
{
    platformForms({"dxt1_dx", "dxt3_dx", "dxt5_dx", "dxt1_osx", "dxt3_osx", "dxt5_osx"});
    for (const char* d : {"dxt1", "dxt3", "dxt5", "dxn"})
    {
        const std::string big = std::string(d) + "_big_xenon", tiled = std::string(d) + "_tile_big_xenon";
        fan(d, dxtCopySwap, dxtCopySwap, {big.c_str()});
        fan(d, unsupported, unsupported, {tiled.c_str()});
    }
    for (const char* d : {"dxt1", "dxt3", "dxt5"})
    {
        const std::string big = std::string(d) + "_big_ps3", tiled = std::string(d) + "_tile_big_ps3";
        // For compressed formats the generic converter returns after a row copy, so the linear and
        // the tiled PS3 names can share it and no bytes are swapped, in contrast to the Xenon
        // forms above.
        fan(d, generic, generic, {big.c_str(), tiled.c_str()});
    }
    fan("dxt1", dxt1ToWii, dxt1FromWii, {"dxt1_tile_big_wii"});
}

void kqPlatformFloatImagePlugin::registerConversions()
{
    struct Family
    {
        const char* name;
        Fn copy, swizzle, unswizzle; // null swizzle: no PS3 forms
    };
    // The element size is the channel width: r16g16b16a16_float has 8-byte pixels but swaps 2
    // bytes at a time.
    const Family families[] = {
        {"r32g32b32a32_float", copySwap<4>, swizzleSwap<4>, unswizzleSwap<4>},
        {"r16g16b16a16_float", copySwap<2>, swizzleSwap<2>, unswizzleSwap<2>},
        {"r32g32_float", copySwap<4>, nullptr, nullptr},
        {"r16g16_float", copySwap<2>, swizzleSwap<2>, unswizzleSwap<2>},
        {"r32_float", copySwap<4>, swizzleSwap<4>, unswizzleSwap<4>},
        {"r16_float", copySwap<2>, swizzleSwap<2>, unswizzleSwap<2>},
    };
    for (const Family& f : families)
    {
        const std::string n = f.name;
        // The temporary strings last until the end of the whole statement, so the borrowed
        // pointers stay valid throughout the call.
        platformForms({(n + "_dx").c_str(), (n + "_osx").c_str()});
        fan(f.name, f.copy, f.copy, {(n + "_big_xenon").c_str()});
        fan(f.name, unsupported, unsupported, {(n + "_tile_big_xenon").c_str()});
        // Without a swizzle function both PS3 names are left out, the linear one too, as for
        // r32g32_float.
        if (f.swizzle)
        {
            fan(f.name, f.copy, f.copy, {(n + "_big_ps3").c_str()});
            fan(f.name, f.swizzle, f.unswizzle, {(n + "_tile_big_ps3").c_str()});
        }
    }
}

void kqPlatformLuminanceAlphaImagePlugin::registerConversions()
{
    // The generic path suits these because swapLevel goes by pixel size: a 16-bit l8a8 pixel is
    // swapped as one 2-byte element when the byte orders differ, while 8-bit and 4-bit pixels are
    // left as they are.
    platformForms({"l8a8_dx", "l8a8_zorva", "l8a8_osx", "l8a8_big_ps3", "l8a8_tile_big_ps3", "l8a8_big_xenon",
                   "l8a8_tile_big_xenon", "l8a8_tile_big_wii", "l8_dx", "l8_xenon", "l8_tile_big_xenon", "l8_ps3",
                   "l8_tile_big_ps3", "l8_tile_big_wii", "l4_tile_big_wii", "l8_zorva", "l8_osx", "a8_xenon",
                   "a8_tile_big_xenon", "a8_ps3", "a8_tile_big_ps3", "a8_zorva", "a8_osx", "a4l4_tile_big_wii"});
}

void kqPlatformPaletteImagePlugin::registerConversions()
{
    platformForms({"p8_r8g8b8a8_zorva"});
    fan("p4_r8g8b8a8", p4Zorva, p4Zorva, {"p4_r8g8b8a8_zorva"});
    // Forward tiles into the Wii form and backward untiles from it, so the order of the two
    // functions matters here, while p4Zorva above serves both directions.
    fan("p8_r4g4b4a3x1", tileTwoModePalette, untileTwoModePalette, {"p8_b4g4r4a3x1_tile_big_wii"});
    fan("p4_r4g4b4a3x1", tileTwoModePalette, untileTwoModePalette, {"p4_b4g4r4a3x1_tile_big_wii"});
}

} // namespace Vyx::Gfx
