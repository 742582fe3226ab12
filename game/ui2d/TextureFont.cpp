#include "game/ui2d/TextureFont.h"

#include <algorithm>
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
    gActive.erase(std::remove(gActive.begin(), gActive.end(), this), gActive.end());
    _fill = 0;
}

void TextureFont::startUse()
{
    if (_useCount++ > 0)
        return;
    if (gHooks && _valid)
    {
        const FontAtlas atlas = FontAtlas::build(*this, gPaletted);
        _scene = gHooks->createScene(*this, atlas);
    }
    gActive.push_back(this);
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
    float* pos = _positions[size_t(_side)].data();
    uint32_t* tex = _texcoords[size_t(_side)].data();
    int n = _fill; // kept local: the stores through tex may alias the member
    int x = cursor.x, y = cursor.y;
    for (const char* p = first; p < end; ++p)
    {
        const uint8_t c = uint8_t(*p);
        const int g = glyph(c);
        // Past the frame's 255 quads glyphs are not drawn, but the cursor still moves: what
        // follows on the line (another font's glyphs, an indent) stays where the layout put it.
        if (!(c == ' ' && hasGlyph(c)) && g >= 0 && n + 6 <= kFrameVertices)
        {
            const float x0 = float(x) + 0.5f, y0 = float(y) + 0.5f;
            const float x1 = x0 + _cellW, y1 = y0 + _cellH;
            const uint32_t u0 = floatBits(_u[size_t(g)]), v0 = floatBits(_v[size_t(g)]);
            const uint32_t u1 = floatBits(_u[size_t(g)] + _cellWAtlas), v1 = floatBits(_v[size_t(g)] + _cellHAtlas);
            // left-top, right-bottom, right-top, left-top, left-bottom, right-bottom
            float* q = pos + 2 * n;
            uint32_t* t = tex + 2 * n;
            q[0] = x0, q[1] = y0, q[2] = x1, q[3] = y1, q[4] = x1, q[5] = y0;
            q[6] = x0, q[7] = y0, q[8] = x0, q[9] = y1, q[10] = x1, q[11] = y1;
            t[0] = u0, t[1] = v0, t[2] = u1, t[3] = v1, t[4] = u1, t[5] = v0;
            t[6] = u0, t[7] = v0, t[8] = u0, t[9] = v1, t[10] = u1, t[11] = v1;
            n += 6;
        }
        (direction == 0 ? x : y) += advance(c);
    }
    _fill = n;
    cursor = {x, y};
}

void TextureFont::flushAll()
{
    for (TextureFont* f : gActive)
    {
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
