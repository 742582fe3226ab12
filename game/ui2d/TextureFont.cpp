#include "game/ui2d/TextureFont.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Vyx::Game {

namespace {

FontRenderHooks* gHooks = nullptr;
bool gPaletted = false;
std::vector<TextureFont*> gActive;

uint32_t floatBits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

} // namespace

FontRenderHooks* setFontRenderHooks(FontRenderHooks* hooks)
{
    FontRenderHooks* old = gHooks;
    gHooks = hooks;
    return old;
}

FontRenderHooks* fontRenderHooks()
{
    return gHooks;
}

void TextureFont::setPalettedAtlas(bool paletted)
{
    gPaletted = paletted;
}

bool TextureFont::palettedAtlas()
{
    return gPaletted;
}

const std::vector<TextureFont*>& TextureFont::activeFonts()
{
    return gActive;
}

TextureFont::TextureFont(const uint8_t* data, size_t size, const uint8_t* palette, int lineHeight, int baseline,
                         int fontNumber)
    : Font(data, size, palette, lineHeight, baseline, fontNumber)
{
    for (int h = 0; h < 2; ++h)
    {
        _positions[size_t(h)].assign(size_t(kHalfVertices) * 2, 0.0f);
        _texcoords[size_t(h)].assign(size_t(kHalfVertices) * 2, 0u);
        _record._positions[h] = _positions[size_t(h)].data();
        _record._texcoords[h] = _texcoords[size_t(h)].data();
    }
    // The atlas layout is known before the atlas is built: cells left to right, row by row.
    const int cw = _cellWidth, ch = _cellHeight;
    _atlasSide = FontAtlas::sideFor(cw, ch, _glyphCount);
    const int across = cw > 0 ? _atlasSide / cw : 1;
    for (int g = 0; g < _glyphCount; ++g)
    {
        _u.push_back((float((g % across) * cw) + 0.5f) / float(_atlasSide));
        _v.push_back((float((g / across) * ch) + 0.5f) / float(_atlasSide));
    }
    _cellW = float(cw - 1), _cellH = float(ch - 1);
    _cellWAtlas = _cellW / float(_atlasSide), _cellHAtlas = _cellH / float(_atlasSide);
    // A space with a glyph of its own draws nothing; a missing glyph draws '-' (glyph()).
    for (int c = 0; c < 256; ++c)
    {
        const int g = glyph(uint8_t(c));
        if (!(c == ' ' && hasGlyph(uint8_t(c))) && g >= 0)
        {
            const uint32_t u0 = floatBits(_u[size_t(g)]), v0 = floatBits(_v[size_t(g)]);
            const uint32_t u1 = floatBits(_u[size_t(g)] + _cellWAtlas), v1 = floatBits(_v[size_t(g)] + _cellHAtlas);
            // left-top, right-bottom, right-top, left-top, left-bottom, right-bottom
            const uint32_t words[12] = {u0, v0, u1, v1, u1, v0, u0, v0, u0, v1, u1, v1};
            std::memcpy(_charQuads[c].texcoords, words, sizeof words);
            _quadBytes[c] = uint8_t(sizeof words);
        }
        const int32_t a = advance(uint8_t(c));
        const int32_t right[4] = {a, 0, a, 0};
        std::memcpy(_charQuads[c].step, right, sizeof right);
        const uint8_t kind = kTextKinds.kind[c];
        _lineKinds[c] = uint8_t(kind | (kind != kTextControl && _quadBytes[c] == 0 ? kTextBlank : 0));
    }
}

TextureFont::~TextureFont()
{
    if (_useCount > 0)
    {
        _useCount = 0;
        releaseScene();
    }
}

void TextureFont::releaseScene()
{
    if (_scene && gHooks)
        gHooks->releaseScene(*this, _scene);
    _scene = nullptr;
    _sceneKey = 0;
    gActive.erase(std::remove(gActive.begin(), gActive.end(), this), gActive.end());
    _fill = 0;
}

void TextureFont::startUse()
{
    if (_useCount++ > 0)
        return;
    if (gHooks && _valid)
        remakeScene(gHooks->deviceKey());
    gActive.push_back(this);
}

void TextureFont::remakeScene(uint64_t key)
{
    if (_scene && gHooks)
        gHooks->releaseScene(*this, _scene);
    _scene = nullptr;
    _sceneKey = key;
    if (!gHooks)
        return;
    const FontAtlas atlas = FontAtlas::build(*this, gPaletted);
    _scene = gHooks->createScene(*this, atlas);
}

void TextureFont::endUse()
{
    if (_useCount <= 0)
        return;
    if (--_useCount == 0)
        releaseScene();
}

void TextureFont::printString(const char* text, Position& cursor, int direction)
{
    if (text)
        printRange(text, text + std::strlen(text), cursor, direction);
}

void TextureFont::printChar(char c, Position& cursor)
{
    printRange(&c, &c + 1, cursor, 0);
}

void TextureFont::printRange(const char* first, const char* end, Position& cursor, int direction)
{
    const auto* a = reinterpret_cast<const uint8_t*>(first);
    const auto* b = reinterpret_cast<const uint8_t*>(end);
    if (direction == 0)
        fillQuads<true>(a, b, cursor);
    else
        fillQuads<false>(a, b, cursor);
}

namespace {

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

// A character's cursor step from its row (a, 0, a, 0): across as it is, down its lanes swapped.
template <bool kAcross>
[[gnu::always_inline]] inline Ints cornerStep(const int32_t* row)
{
    Ints step;
    std::memcpy(&step, row, sizeof step);
    if constexpr (kAcross)
        return step;
    else
        return __builtin_shufflevector(step, step, 1, 0, 3, 2);
}

// A quad's positions at byte b of a half: its corners from the corner pair (x0, y0, x0, y0)
// converted and centred on the pixel. cell is the cell's far corner (0, 0, w, h): the
// left-top, right-bottom pair (x0, y0, x1, y1) is the only sum, and the right-top, left-top
// and left-bottom, right-bottom pairs are its lanes (x + 0 is x, as the corner is never -0),
// one shuffle each.
[[gnu::always_inline]] inline void writePositions(char* pos, ptrdiff_t b, Ints corner, Floats cell)
{
    const Floats half = {0.5f, 0.5f, 0.5f, 0.5f};
    const Floats q0 = __builtin_convertvector(corner, Floats) + half + cell;
    const Floats q1 = __builtin_shufflevector(q0, q0, 2, 1, 0, 1), q2 = __builtin_shufflevector(q0, q0, 0, 3, 2, 3);
    std::memcpy(pos + b, &q0, sizeof q0);
    std::memcpy(pos + b + 16, &q1, sizeof q1);
    std::memcpy(pos + b + 32, &q2, sizeof q2);
}

// One quad at byte b of a half: its positions and its 48 bytes of texture coordinates.
[[gnu::always_inline]] inline void writeQuad(char* pos, char* tex, ptrdiff_t b, Ints corner, Floats cell,
                                             const uint32_t* texcoords)
{
    writePositions(pos, b, corner, cell);
    std::memcpy(tex + b, texcoords, 48);
}

} // namespace

template <bool kAcross>
void TextureFont::fillQuads(const uint8_t* first, const uint8_t* end, Position& cursor)
{
    if (!(first < end))
        return;
    // The cursor as a corner pair (x, y, x, y), moved by each character's step.
    int32_t at[4] = {cursor.x, cursor.y, cursor.x, cursor.y};
    int bytes = _fill * int(sizeof(float)) * 2;
    // The characters that fit the frame's quads whatever they draw go without the budget test.
    const ptrdiff_t room = (kFrameVertices - _fill) / 6;
    const uint8_t* sure = end - first <= room ? end : first + room;
    fillRun<kAcross, false>(first, sure, at, bytes);
    fillRun<kAcross, true>(sure, end, at, bytes);
    _fill = bytes / int(sizeof(float) * 2);
    cursor = {at[0], at[1]};
}

template <bool kAcross, bool kBudget>
void TextureFont::fillRun(const uint8_t* first, const uint8_t* end, int32_t (&at)[4], int& bytes)
{
    // Four lanes at once (the compiler's vector types, writeQuad): the cursor moves as integers and every corner
    // is converted from it, exactly as one coordinate at a time.
    // Everything the loop reads stays in locals: the stores into the half could otherwise
    // alias the members and be read back for every glyph.
    char* const pos = reinterpret_cast<char*>(_positions[size_t(_side)].data());
    char* const tex = reinterpret_cast<char*>(_texcoords[size_t(_side)].data());
    const CharQuad* const quads = _charQuads;
    const uint8_t* const quadBytes = _quadBytes;
    const float w = _cellW, h = _cellH;
    const Floats cell = {0, 0, w, h};
    constexpr int kQuadBytes = int(sizeof CharQuad::texcoords);
    static_assert(kQuadBytes == 48, "writeQuad copies 48 bytes");
    constexpr int kBudgetBytes = kFrameVertices * int(sizeof(float)) * 2;
    Ints corner;
    std::memcpy(&corner, at, sizeof corner);
    int b = bytes;
    for (const uint8_t* p = first; p < end; ++p)
    {
        const uint8_t c = *p;
        // Every character writes a quad at the fill and counts it only when it draws one (no
        // branch on the spaces). The fill stays within the frame's 255 quads, so the quad at
        // the fill is always inside the 256-quad half. Past the 255 quads glyphs are not drawn,
        // but the cursor still moves: what follows on the line (another font, an indent) stays
        // where the layout put it.
        const int drawn = !kBudget || b + kQuadBytes <= kBudgetBytes ? quadBytes[c] : 0;
        writeQuad(pos, tex, b, corner, cell, quads[c].texcoords);
        b += drawn;
        corner += cornerStep<kAcross>(quads[c].step);
    }
    bytes = b;
    std::memcpy(at, &corner, sizeof corner);
}

bool TextureFont::fillLines(const uint8_t* p, int64_t limit, Position start, Position lineStep, int direction,
                            LineFill& out)
{
    if (direction == 0)
        fillLinesAs<true>(p, limit, start, lineStep, out);
    else
        fillLinesAs<false>(p, limit, start, lineStep, out);
    return true;
}

template <bool kAcross>
void TextureFont::fillLinesAs(const uint8_t* p, int64_t limit, Position start, Position lineStep, LineFill& out)
{
    // fillRun's quads with the printer's measure in the same loop: the loop is bound by its
    // stores, so the measure's loads and tests come nearly free (decision 784). A line that
    // wraps ends where measureLine would end it, and the next is written on in the same loop
    // (decision 830).
    char* const pos = reinterpret_cast<char*>(_positions[size_t(_side)].data());
    char* const tex = reinterpret_cast<char*>(_texcoords[size_t(_side)].data());
    const CharQuad* const quads = _charQuads;
    const uint8_t* const advances = this->advances();
    const uint8_t* const kinds = _lineKinds;
    const float w = _cellW, h = _cellH;
    const Floats cell = {0, 0, w, h};
    constexpr ptrdiff_t kQuadBytes = ptrdiff_t(sizeof CharQuad::texcoords);
    static_assert(kQuadBytes == 48, "writeQuad copies 48 bytes");
    constexpr ptrdiff_t kBudgetBytes = kFrameVertices * ptrdiff_t(sizeof(float)) * 2;
    constexpr ptrdiff_t kVertexBytes = ptrdiff_t(sizeof(float)) * 2;
    const Ints nextLine = {lineStep.x, lineStep.y, lineStep.x, lineStep.y};
    Ints lineStart = {start.x, start.y, start.x, start.y};
    Ints corner = lineStart;
    ptrdiff_t b = _fill * kVertexBytes, lineBytes = b;
    // The line's last break point (a space not followed by '!' or '?') and the fill before it.
    const uint8_t* space = nullptr;
    int64_t spaceWidth = 0;
    ptrdiff_t spaceBytes = 0;
    bool drawn = false;
    int64_t width = 0;
    const uint8_t* line = p;
    const uint8_t* q = p;
    for (;; ++q)
    {
        const uint8_t c = *q;
        const CharQuad& quad = quads[c];
        bool blank = false;
        if (const uint8_t kind = kinds[c]) [[unlikely]]
        {
            if (kind & kTextControl)
                break;
            if ((kind & kTextSpace) && q[1] != '!' && q[1] != '?')
                space = q, spaceWidth = width, spaceBytes = b;
            // A character that draws nothing writes no quad (a space's stores are a sixth of
            // the loop's).
            blank = kind & kTextBlank;
        }
        const ptrdiff_t before = b;
        if (!blank)
        {
            writeQuad(pos, tex, b, corner, cell, quad.texcoords);
            if (b + kQuadBytes <= kBudgetBytes) [[likely]]
                b += kQuadBytes;
        }
        corner += cornerStep<kAcross>(quad.step);
        width += advances[c];
        if (width >= limit) [[unlikely]]
        {
            // measureLine's end: the break point, else before this character, else after it
            // when it alone reaches the room (the printer ends that line when it ends the text).
            const uint8_t* resume;
            if (space)
            {
                resume = space + 1, b = spaceBytes, drawn = drawn || space > line;
                // The word after the break point was written from the fill it keeps on the
                // next line, its texture coordinates where they stay: unless it alone reaches
                // the room there, only its positions move, and the line goes on after it. A
                // space that drew a quad (a font without a space glyph draws the stand-in) held
                // the word's first place: the word is written again whole.
                const int64_t word = width - spaceWidth - advances[*space];
                if (word < limit && (kinds[*space] & kTextBlank))
                {
                    lineStart += nextLine;
                    corner = lineStart;
                    for (const uint8_t* r = resume; r <= q; ++r)
                    {
                        if (!(kinds[*r] & kTextBlank))
                        {
                            writePositions(pos, b, corner, cell);
                            if (b + kQuadBytes <= kBudgetBytes) [[likely]]
                                b += kQuadBytes;
                        }
                        corner += cornerStep<kAcross>(quads[*r].step);
                    }
                    line = resume;
                    space = nullptr, width = word, lineBytes = spaceBytes;
                    continue;
                }
            }
            else if (q > line)
                resume = q, b = before, drawn = true;
            else if (q[1] != 0)
                resume = q + 1, drawn = true;
            else
                break;
            line = resume, q = resume - 1;
            space = nullptr, width = 0, lineBytes = b;
            lineStart += nextLine;
            corner = lineStart;
        }
    }
    out.stop = q;
    out.line = line;
    out.start = {lineStart[0], lineStart[1]};
    out.width = width;
    out.startFill = int(lineBytes / kVertexBytes);
    out.drawn = drawn;
    _fill = int(b / kVertexBytes);
}

void TextureFont::flushAll()
{
    const uint64_t key = gHooks ? gHooks->deviceKey() : 0;
    for (TextureFont* f : gActive)
    {
        if (gHooks && f->_valid && f->_sceneKey != key)
            f->remakeScene(key);
        if (f->_fill == 0)
            continue;
        const int h = f->_side;
        f->_record._positionCount[h] = uint32_t(f->_fill);
        f->_record._texcoordCount[h] = uint32_t(f->_fill);
        if (gHooks && f->_scene)
            gHooks->submit(*f, f->_scene, h);
        f->_fill = 0;
        f->_side = 1 - h;
    }
}

} // namespace Vyx::Game
