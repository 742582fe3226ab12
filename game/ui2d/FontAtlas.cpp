/*
 * Copies a font's 4-bit tiles into one square image and records where each glyph landed. build
 * takes the side from sideFor and the colours from fontPaletteRgba, then walks glyphs, tiles, rows
 * and bytes, writing packed indices or four bytes a pixel. rgba reads a pixel back with the same
 * addressing, so a layout change in one must be made in the other.
 */
#include "game/ui2d/FontAtlas.h"

#include "game/ui2d/Font.h"

namespace Vyx::Game {

uint32_t fontPaletteRgba(uint16_t entry, int index)
{
    // The shift leaves the low three bits 0, so a full channel is 248, not 255: entry 0x7fff at
    // index 1 gives 0xfff8f8f8.
    const uint32_t r = (entry & 31u) << 3, g = ((entry >> 5) & 31u) << 3, b = ((entry >> 10) & 31u) << 3;
    const uint32_t a = index == 0 ? 0 : 255;
    return r | g << 8 | b << 16 | a << 24;
}

int FontAtlas::sideFor(int cellWidth, int cellHeight, int glyphs)
{
    const int64_t area = int64_t(cellWidth) * cellHeight * glyphs;
    int side = kMinSide;
    // Comparing areas is enough only while the cell's width and height divide the side, so that no
    // row leaves a gap. 100 glyphs of 8 by 16 need 12800 pixels: 64 is too small, 128 holds 16384.
    while (int64_t(side) * side < area)
        side *= 2;
    return side;
}

FontAtlas FontAtlas::build(const Font& font, bool paletted)
{
    FontAtlas a;
    const int cw = font.getCellWidth(), ch = font.getCellHeight(), g = font.getGlyphCount();
    a.side = sideFor(cw, ch, g);
    a.paletted = paletted;
    // The zero fill leaves unused cells transparent in both forms, since index 0 has alpha 0.
    a.pixels.assign(paletted ? size_t(a.side) * a.side / 2 : size_t(a.side) * a.side * 4, 0);
    for (int i = 0; i < 16; ++i)
        a.palette[size_t(i)] = fontPaletteRgba(font.paletteEntry(i), i);
    a.u.resize(size_t(g));
    a.v.resize(size_t(g));
    const uint8_t* tiles = font.getTiles();
    const int tilesAcross = cw / 8;
    int cx = 0, cy = 0;
    for (int glyph = 0; glyph < g; ++glyph)
    {
        if (cx + cw > a.side)
            cx = 0, cy += ch;
        // For a cell at x 16 in a 128 side, u is 16.5 / 128.
        a.u[size_t(glyph)] = (float(cx) + 0.5f) / float(a.side);
        a.v[size_t(glyph)] = (float(cy) + 0.5f) / float(a.side);
        const uint8_t* glyphTiles = tiles + size_t(glyph) * size_t(font.getBytesPerGlyph());
        for (int t = 0; t < font.getTilesPerGlyph(); ++t)
        {
            // Tiles run row by row inside the cell: in a 16 wide cell, tile 3 lands 8 right and 8
            // down.
            const int tx = cx + (t % tilesAcross) * 8, ty = cy + (t / tilesAcross) * 8;
            const uint8_t* tile = glyphTiles + size_t(t) * FontDataLayout::kTileBytes;
            for (int row = 0; row < 8; ++row)
                for (int b = 0; b < 4; ++b)
                {
                    const uint8_t byte = tile[row * 4 + b];
                    const int x = tx + 2 * b, y = ty + row;
                    if (paletted)
                        // The tiles and this host's 4-bit formats both keep the left pixel in the
                        // low nibble, so the bytes go over as they are.
                        a.pixels[(size_t(y) * a.side + size_t(x)) / 2] = byte;
                    else
                        for (int k = 0; k < 2; ++k)
                        {
                            const uint32_t c = a.palette[(byte >> (4 * k)) & 15u];
                            uint8_t* p = &a.pixels[(size_t(y) * a.side + size_t(x + k)) * 4];
                            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = uint8_t(c >> 24);
                        }
                }
        }
        cx += cw;
    }
    return a;
}

uint32_t FontAtlas::rgba(int x, int y) const
{
    if (x < 0 || y < 0 || x >= side || y >= side)
        return 0;
    const size_t i = size_t(y) * size_t(side) + size_t(x);
    if (paletted)
    {
        const uint8_t byte = pixels[i / 2];
        return palette[i % 2 == 0 ? byte & 15u : byte >> 4];
    }
    const uint8_t* p = &pixels[i * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace Vyx::Game
