/*
 * Checks a block of font data, then looks glyphs and advances up in it through kept pointers, so
 * the data must outlive the font. The constructor fills its per-character tables only from data
 * that passes checkFontData, which lets printing index them without further tests. Numbered fonts
 * also enter gFonts, where globalFont finds them until they are destroyed. Printing here only
 * moves the cursor, and printString and printChar both do it through printRange.
 */
#include "game/ui2d/Font.h"

#include <cstdio>
#include <cstring>

#include "game/core/GameLog.h"

namespace Vyx::Game {

namespace {

Font* gFonts[Font::kGlobalFonts] = {};

uint32_t readLe32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a high top byte cannot overflow a signed int.
    // Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns false so that a check can report and leave in one statement. Formats must use long
// conversions, and text beyond 159 characters is cut.
bool fail(std::string* error, const char* format, long a = 0, long b = 0, long c = 0)
{
    if (error)
    {
        char text[160];
        std::snprintf(text, sizeof text, format, a, b, c);
        *error = text;
    }
    return false;
}

} // namespace

bool fontCellSize(uint32_t shapeBits, int& width, int& height)
{
    static constexpr int kCells[3][4][2] = {
        {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
        {{16, 8}, {32, 8}, {32, 16}, {64, 32}},
        {{8, 16}, {8, 32}, {16, 32}, {32, 64}},
    };
    // Bits 14-15 pick the row and bits 30-31 the column: 0x80004000 gives shape 1, size 2, a 32 by
    // 16 cell.
    const uint32_t shape = (shapeBits >> 14) & 3, size = (shapeBits >> 30) & 3;
    if (shape == 3)
        return false;
    width = kCells[shape][size][0];
    height = kCells[shape][size][1];
    return true;
}

bool checkFontData(const uint8_t* data, size_t size, std::string* error)
{
    using L = FontDataLayout;
    if (!data || size < L::kTilesOffset)
        return fail(error, "font data of %ld bytes is shorter than its %ld-byte header", long(data ? size : 0),
                    long(L::kTilesOffset));
    const uint32_t shapeBits = readLe32(data + 4);
    int cw = 0, ch = 0;
    if (!fontCellSize(shapeBits, cw, ch))
        return fail(error, "font data names shape class 3 (cell shape bits 0x%08lx)", long(shapeBits));
    // A glyph size of 512 does not fit in a byte, so 0 stands for it.
    const long w = data[0] == 0 ? 512 : data[0];
    const long g = data[1];
    const long cellTiles = long(cw / 8) * (ch / 8);
    // The glyph size must be whole tiles and match the cell exactly; a 32 by 16 cell needs 4 x 2 =
    // 8 tiles.
    if (w % long(L::kTileBytes) != 0 || w / long(L::kTileBytes) != cellTiles)
        return fail(error, "font data holds %ld bytes a glyph, but its %ld-tile cell needs %ld", w, cellTiles,
                    cellTiles * long(L::kTileBytes));
    const uint8_t* indices = data + L::kGlyphIndexOffset;
    const uint8_t* advances = data + L::kAdvanceOffset;
    for (int c = 0; c < 256; ++c)
        if (advances[c] != 0 && indices[c] >= g)
            return fail(error, "font data gives character %ld glyph %ld of its %ld glyphs", c, indices[c], g);
    if (long(size) - long(L::kTilesOffset) < g * w)
        return fail(error, "font data of %ld bytes cannot hold its %ld glyph bytes after the header", long(size),
                    g * w);
    return true;
}

Font::Font(const uint8_t* data, size_t size, const uint8_t* palette, int lineHeight, int baseline, int fontNumber)
    : _palette(palette), _baseline(baseline), _fontNumber(fontNumber)
{
    // Set before the check, so a font with bad data has no glyph for any character.
    std::fill(std::begin(_drawnGlyph), std::end(_drawnGlyph), int16_t(-1));
    std::string error;
    if (!checkFontData(data, size, &error))
    {
        VQ_ERROR("Font", "font %d is left without glyphs: %s", fontNumber, error.c_str());
        _lineHeight = lineHeight;
        return;
    }
    _valid = true;
    _glyphIndices = data + FontDataLayout::kGlyphIndexOffset;
    _advances = data + FontDataLayout::kAdvanceOffset;
    // A line height of 0 from the caller means the one stored in the data.
    _lineHeight = lineHeight != 0 ? lineHeight : data[2];
    _bytesPerGlyph = data[0] == 0 ? 512 : data[0];
    _tilesPerGlyph = _bytesPerGlyph / int(FontDataLayout::kTileBytes);
    _glyphCount = data[1];
    _tileCount = _tilesPerGlyph * _glyphCount;
    _tiles = data + FontDataLayout::kTilesOffset;
    _shapeBits = readLe32(data + 4);
    fontCellSize(_shapeBits, _cellWidth, _cellHeight);
    for (int c = 0; c < 256; ++c)
    {
        const int drawn = _advances[c] != 0 ? c : kMissingStandIn;
        _drawnAdvance[c] = _advances[drawn];
        _drawnGlyph[c] = int16_t(_advances[drawn] != 0 ? _glyphIndices[drawn] : -1);
    }
    // Number 0 means unnumbered and is not entered. A later font with the same number replaces the
    // earlier one.
    if (fontNumber > 0 && fontNumber < kGlobalFonts)
        gFonts[fontNumber] = this;
    else if (fontNumber != 0)
        VQ_ERROR("Font", "font number %d is outside the table of %d; the font is not entered", fontNumber,
                 kGlobalFonts);
}

Font::~Font()
{
    // The slot may belong to a newer font with this number by now, and that one must stay.
    if (_fontNumber > 0 && _fontNumber < kGlobalFonts && gFonts[_fontNumber] == this)
        gFonts[_fontNumber] = nullptr;
}

Font* Font::globalFont(int number)
{
    return number >= 0 && number < kGlobalFonts ? gFonts[number] : nullptr;
}

uint16_t Font::paletteEntry(int i) const
{
    if (!_palette || i < 0 || i >= FontDataLayout::kPaletteEntries)
        return 0;
    // Entries are stored low byte first: bytes 1F 7C give 0x7C1F.
    return uint16_t(_palette[2 * i] | _palette[2 * i + 1] << 8);
}

void Font::printString(const char* text, Position& cursor, int direction)
{
    if (text)
        printRange(text, text + std::strlen(text), cursor, direction);
}

// The plain font draws nothing on this platform; its cursor still moves.
bool Font::fillLines(const uint8_t*, int64_t, Position, Position, int, LineFill&)
{
    return false;
}

void Font::rewindFill(int) {}

void Font::printRange(const char* first, const char* end, Position& cursor, int direction)
{
    int along = 0;
    // The cast keeps characters from 0x80 up at indices 128 to 255 where plain char is signed.
    for (const char* p = first; p < end; ++p)
        along += _drawnAdvance[uint8_t(*p)];
    (direction == 0 ? cursor.x : cursor.y) += along;
}

void Font::printChar(char c, Position& cursor)
{
    // The range is the one parameter byte, so no terminator is needed.
    printRange(&c, &c + 1, cursor, 0);
}

} // namespace Vyx::Game
