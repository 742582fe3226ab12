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
            _quadTexcoords[c] = {{u0, v0, u1, v1, u1, v0, u0, v0, u0, v1, u1, v1}};
            _quadBytes[c] = uint8_t(sizeof(QuadTexcoords));
        }
        const int32_t a = advance(uint8_t(c));
        const int32_t right[4] = {a, 0, a, 0}, down[4] = {0, a, 0, a};
        std::memcpy(_cornerSteps[0][c], right, sizeof right);
        std::memcpy(_cornerSteps[1][c], down, sizeof down);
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

// A cell's corner offsets: left-top, right-bottom | right-top, left-top | left-bottom, right-bottom.
struct CellCorners
{
    Floats q0, q1, q2;
};

// One quad at byte b of a half: its corners from the corner pair (x0, y0, x0, y0) converted
// and centred on the pixel, its 48 bytes of texture coordinates.
[[gnu::always_inline]] inline void writeQuad(char* pos, char* tex, int b, Ints corner, const CellCorners& cell,
                                             const uint32_t* texcoords)
{
    const Floats half = {0.5f, 0.5f, 0.5f, 0.5f};
    const Floats x0y0 = __builtin_convertvector(corner, Floats) + half;
    const Floats q0 = x0y0 + cell.q0, q1 = x0y0 + cell.q1, q2 = x0y0 + cell.q2;
    std::memcpy(pos + b, &q0, sizeof q0);
    std::memcpy(pos + b + 16, &q1, sizeof q1);
    std::memcpy(pos + b + 32, &q2, sizeof q2);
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
    const QuadTexcoords* const texcoords = _quadTexcoords;
    const uint8_t* const quadBytes = _quadBytes;
    const int32_t(*const steps)[4] = _cornerSteps[kAcross ? 0 : 1];
    const float w = _cellW, h = _cellH;
    const CellCorners cell = {{0, 0, w, h}, {w, 0, 0, 0}, {0, h, w, h}};
    static_assert(sizeof(QuadTexcoords) == 48, "writeQuad copies 48 bytes");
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
        const int drawn = !kBudget || b + int(sizeof(QuadTexcoords)) <= kBudgetBytes ? quadBytes[c] : 0;
        writeQuad(pos, tex, b, corner, cell, texcoords[c].words);
        b += drawn;
        Ints step;
        std::memcpy(&step, steps[c], sizeof step);
        corner += step;
    }
    bytes = b;
    std::memcpy(at, &corner, sizeof corner);
}

bool TextureFont::fillLine(const uint8_t* p, int64_t limit, Position start, int direction, LineFill& out)
{
    if (direction == 0)
        fillLineAs<true>(p, limit, start, out);
    else
        fillLineAs<false>(p, limit, start, out);
    return true;
}

template <bool kAcross>
void TextureFont::fillLineAs(const uint8_t* p, int64_t limit, Position start, LineFill& out)
{
    // fillRun's quads with the printer's measure in the same loop: the loop is bound by its
    // stores, so the measure's loads and tests come nearly free (decision 784).
    char* const pos = reinterpret_cast<char*>(_positions[size_t(_side)].data());
    char* const tex = reinterpret_cast<char*>(_texcoords[size_t(_side)].data());
    const QuadTexcoords* const texcoords = _quadTexcoords;
    const uint8_t* const quadBytes = _quadBytes;
    const uint8_t* const advances = this->advances();
    const uint8_t* const kinds = kTextKinds.kind;
    const int32_t(*const steps)[4] = _cornerSteps[kAcross ? 0 : 1];
    const float w = _cellW, h = _cellH;
    const CellCorners cell = {{0, 0, w, h}, {w, 0, 0, 0}, {0, h, w, h}};
    static_assert(sizeof(QuadTexcoords) == 48, "writeQuad copies 48 bytes");
    constexpr int kBudgetBytes = kFrameVertices * int(sizeof(float)) * 2;
    constexpr int kVertexBytes = int(sizeof(float)) * 2;
    Ints corner = {start.x, start.y, start.x, start.y};
    int b = _fill * kVertexBytes;
    out.startFill = _fill;
    out.space = nullptr;
    int64_t width = 0;
    const uint8_t* q = p;
    for (;; ++q)
    {
        const uint8_t c = *q;
        bool blank = false;
        if (const uint8_t kind = kinds[c]) [[unlikely]]
        {
            if (kind == kTextControl)
            {
                out.stopFill = out.endFill = b / kVertexBytes;
                break;
            }
            if (q[1] != '!' && q[1] != '?')
                out.space = q, out.spaceWidth = width, out.spaceFill = b / kVertexBytes;
            // A space that draws nothing writes no quad (its stores are a sixth of the loop's).
            blank = quadBytes[c] == 0;
        }
        const int before = b;
        if (!blank)
        {
            const int drawn = b + int(sizeof(QuadTexcoords)) <= kBudgetBytes ? quadBytes[c] : 0;
            writeQuad(pos, tex, b, corner, cell, texcoords[c].words);
            b += drawn;
        }
        Ints step;
        std::memcpy(&step, steps[c], sizeof step);
        corner += step;
        width += advances[c];
        if (width >= limit) [[unlikely]]
        {
            out.stopFill = before / kVertexBytes, out.endFill = b / kVertexBytes;
            break;
        }
    }
    out.stop = q;
    out.width = width;
    _fill = out.endFill;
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
