#pragma once
// A texture font's glyph atlas: the glyph cells laid out left to right, row after row, in a
// square of a power-of-two side, in 4-bit palette indices (ES 1.1) or expanded RGBA (ES 2).
#include <array>
#include <cstdint>
#include <vector>

namespace Vyx::Game {

class Font;

struct FontAtlas
{
    static constexpr int kMinSide = 64;

    int side = 0;
    bool paletted = false;
    // Rows of `side` pixels, atlas row 0 first (texture row 0: v grows with the row). Paletted:
    // two pixels a byte, the left one in the low nibble (this host's p4 formats); else four bytes a pixel, RGBA.
    std::vector<uint8_t> pixels;
    // The font palette as RGBA: 5-bit channels shifted left by 3, alpha 0 for entry 0.
    std::array<uint32_t, 16> palette{};
    // Each glyph's cell corner (u, v), the cell's centre of its first texel.
    std::vector<float> u, v;

    // The smallest power of two, at least 64, whose square holds the glyph cells.
    static int sideFor(int cellWidth, int cellHeight, int glyphs);
    // Builds the atlas of a font (a font without glyphs gives a 64-sided empty atlas).
    static FontAtlas build(const Font& font, bool paletted);

    // The RGBA of atlas pixel (x, y), through the palette when paletted.
    uint32_t rgba(int x, int y) const;
};

// 16-bit palette entry (red bits 0-4, green 5-9, blue 10-14) as RGBA bytes in a little-endian
// word (red lowest).
uint32_t fontPaletteRgba(uint16_t entry, int index);

} // namespace Vyx::Game
