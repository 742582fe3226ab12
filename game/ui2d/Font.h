#pragma once
// Bitmap fonts: a block of font data (header, glyph index and advance tables, 4-bit glyph
// tiles) with a 16-colour palette. The block is checked against its own header when a font is
// made; a font over a block that fails has no glyphs (every advance 0) and is never entered
// into the global font table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/ui2d/Geometry.h"

namespace Vyx::Game {

// The layout of a font data block.
struct FontDataLayout
{
    static constexpr size_t kGlyphIndexOffset = 8;
    static constexpr size_t kAdvanceOffset = 264;
    static constexpr size_t kTilesOffset = 520;
    static constexpr size_t kTileBytes = 32; // 8 by 8 pixels, 4 bits each
    static constexpr int kPaletteEntries = 16;
};

// Glyph cell width and height from the cell shape bits (shape class bits 14-15, size class
// bits 30-31); false for shape class 3.
bool fontCellSize(uint32_t shapeBits, int& width, int& height);

// The block's header against its body: shape class below 3, bytes per glyph (0 meaning 512)
// a whole number of tiles equal to the cell's, the glyph index of every character with an
// advance below the glyph count, the tiles inside the block. On failure error names what is wrong.
bool checkFontData(const uint8_t* data, size_t size, std::string* error);

// What the printer's measure tells apart, by the byte: the codes (every byte up to 13 but 8,
// the terminator among them), the space and the other characters. A texture font's own table
// adds kTextBlank to the characters that draw no quad.
enum TextKind : uint8_t { kTextCharacter = 0, kTextControl = 1, kTextSpace = 2, kTextBlank = 4 };
inline constexpr struct TextKinds
{
    uint8_t kind[256];
    constexpr TextKinds() : kind{}
    {
        for (int c = 0; c <= 13; ++c)
            kind[c] = c != 8 ? kTextControl : kTextCharacter;
        kind[uint8_t(' ')] = kTextSpace;
    }
} kTextKinds;

// Where the one pass over left-aligned lines (Font::fillLines) stopped: the line it stopped on,
// where that line starts, the font's fill there (decisions 784, 830).
struct LineFill
{
    const uint8_t* stop = nullptr; // a code, or the text's last character alone on its line
    const uint8_t* line = nullptr; // the start of stop's line (past the lines the pass wrapped)
    Position start;                // where that line starts
    int64_t width = 0;             // the line's advances up to stop, stop's own included when not a code
    int startFill = 0;             // the fill before that line
    bool drawn = false;            // a wrapped line drew a character
};

class Font
{
public:
    static constexpr uint8_t kMissingStandIn = '-';
    static constexpr int kGlobalFonts = 256;

    // data and palette (16 little-endian 16-bit entries) are borrowed for the font's life. A
    // non-zero fontNumber enters the font into the global table (only when its data passed).
    Font(const uint8_t* data, size_t size, const uint8_t* palette, int lineHeight = 0, int baseline = 0,
         int fontNumber = 0);
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Direction as the printer's: 0 horizontal, 16384 vertical.
    virtual void printString(const char* text, Position& cursor, int direction);
    virtual void printRange(const char* first, const char* end, Position& cursor, int direction);
    virtual void printChar(char c, Position& cursor);
    // One pass over left-aligned lines from p, the first starting at start: each character's
    // quad written while the line's advances stay below limit; where they reach it the line
    // ends at the printer's break and the next starts lineStep further on. Stops at a code, or
    // at the text's last character alone on its line. False for a font that draws through
    // printRange alone.
    virtual bool fillLines(const uint8_t* p, int64_t limit, Position start, Position lineStep, int direction,
                           LineFill& out);
    // The fill set back to a value fillLines reported.
    virtual void rewindFill(int fill);
    virtual void startUse() {}
    virtual void endUse() {}
    // The printer's use: the first print with a font takes one use that stays until
    // releasePrintedUse (the 2D layer's release), so a font printed once stays built.
    void usePrinted()
    {
        if (!_printed)
            _printed = true, startUse();
    }
    void releasePrintedUse()
    {
        if (_printed)
            _printed = false, endUse();
    }

    bool isValid() const { return _valid; }
    // The advance of a character, '-' standing in for a missing glyph (0 when both are missing).
    int advance(uint8_t c) const { return _drawnAdvance[c]; }
    // All 256 advances (the stand-in applied), for loops that look them up by the byte.
    const uint8_t* advances() const { return _drawnAdvance; }
    // The glyph a character draws ('-' for a missing one); -1 when it draws none.
    int glyph(uint8_t c) const { return _drawnGlyph[c]; }
    bool hasGlyph(uint8_t c) const { return _valid && _advances[c] != 0; }
    int getLineHeight() const { return _lineHeight; }
    int getBaseline() const { return _baseline; }
    int getGlyphCount() const { return _glyphCount; }
    int getBytesPerGlyph() const { return _bytesPerGlyph; }
    int getTilesPerGlyph() const { return _tilesPerGlyph; }
    int getCellWidth() const { return _cellWidth; }
    int getCellHeight() const { return _cellHeight; }
    const uint8_t* getTiles() const { return _tiles; }
    // Palette entry i (0 to 15) as 16 bits: red 0-4, green 5-9, blue 10-14.
    uint16_t paletteEntry(int i) const;
    int getFontNumber() const { return _fontNumber; }

    // The global font table that control code 1 reads; null for numbers not entered.
    static Font* globalFont(int number);

protected:
    const uint8_t* _glyphIndices = nullptr;
    const uint8_t* _advances = nullptr;
    int _lineHeight = 0;
    int _tilesPerGlyph = 0;
    int _bytesPerGlyph = 0;
    int _tileCount = 0;
    const uint8_t* _tiles = nullptr;
    const uint8_t* _palette = nullptr;
    int _baseline = 0;
    uint32_t _shapeBits = 0;
    int _glyphCount = 0;
    int _cellWidth = 0;
    int _cellHeight = 0;
    int _fontNumber = 0;
    bool _valid = false;
    bool _printed = false;
    // What each character draws, the stand-in applied (all 0 and -1 for a font without glyphs).
    uint8_t _drawnAdvance[256] = {};
    int16_t _drawnGlyph[256];
};

} // namespace Vyx::Game
