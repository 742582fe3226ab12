// The glyph atlas (decision 954): FreeType's 8-bit coverage bitmaps on shelves, and the quads and CPU drawing
// of a layout through it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/vxtInternal.h"

namespace vxt
{

namespace
{

constexpr int kPad = 1; // blank pixels between glyphs: linear sampling reads no neighbour

} // namespace

GlyphAtlas::GlyphAtlas(int width, int height)
    : _width(std::clamp(width, 1, 8192)), _height(std::clamp(height, 1, 8192)),
      _pixels(size_t(_width) * size_t(_height), 0)
{
}

// Entries are erased, so pointers from glyph() and UVs taken earlier are void after this. The
// whole bitmap is marked dirty so that the next upload also wipes the old glyphs from the texture.
// The overflow count is kept.
void GlyphAtlas::clear()
{
    std::fill(_pixels.begin(), _pixels.end(), 0);
    _shelves.clear();
    _glyphs.clear();
    ++_generation;
    _dirty = true;
    _dirtyRect = {0, 0, _width, _height};
}

// A null rect still marks the area as taken. The old rectangle stays in _dirtyRect, but with the
// flag down the next new glyph overwrites it instead of growing it.
bool GlyphAtlas::takeDirty(AtlasRect* rect)
{
    if (!_dirty)
        return false;
    if (rect)
        *rect = _dirtyRect;
    _dirty = false;
    return true;
}

// The returned pointer stays good until clear(), since map nodes do not move as glyphs are added.
// A refused glyph is not remembered: asking again renders it again and counts another overflow.
const AtlasGlyph* GlyphAtlas::glyph(Font& font, uint32_t index)
{
    // Font id in the high 32 bits, glyph index in the low 32. Ids are unique only within one
    // library, so one atlas must not mix fonts of two libraries.
    const uint64_t key = (uint64_t(font.id()) << 32) | index;
    if (auto it = _glyphs.find(key); it != _glyphs.end())
        return &it->second;

    FT_Face face = font.impl()->face;
    AtlasGlyph g;
    int w = 0, h = 0, pitch = 0;
    const unsigned char* src = nullptr;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0 &&
        face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
    {
        const FT_Bitmap& b = face->glyph->bitmap;
        w = int(b.width);
        h = int(b.rows);
        pitch = b.pitch;
        src = b.buffer;
        g.left = face->glyph->bitmap_left;
        g.top = face->glyph->bitmap_top;
    }
    // A glyph without coverage (a blank, or one FreeType would not render) takes no room.
    if (w > 0 && h > 0 && src)
    {
        // The pad is added right and below only; the left and upper gaps come from the neighbours'
        // pads. A 10 x 12 glyph takes 11 x 13.
        const int needW = w + kPad, needH = h + kPad;
        Shelf* shelf = nullptr;
        // First fit: the earliest shelf that is tall enough and has room left. A shelf's height is
        // fixed by the glyph that opened it, so a taller glyph needs another one.
        for (Shelf& s : _shelves)
            if (s.height >= needH && s.used + needW <= _width)
            {
                shelf = &s;
                break;
            }
        if (!shelf)
        {
            const int y = _shelves.empty() ? 0 : _shelves.back().y + _shelves.back().height;
            // In an atlas 64 high, a 14-row glyph at y = 50 needs 15 rows and ends at 65, which
            // passes: its pixels end at row 63 and just the pad is lost. The right-hand pad has no
            // such allowance.
            if (needW > _width || y + needH > _height + kPad) // the last pad may fall off the edge
            {
                ++_overflows;
                return nullptr;
            }
            _shelves.push_back({y, needH, 0});
            shelf = &_shelves.back();
        }
        g.x = shelf->used;
        g.y = shelf->y;
        g.width = w;
        g.height = h;
        shelf->used += needW;
        for (int row = 0; row < h; ++row)
        {
            const unsigned char* line = pitch >= 0 ? src + size_t(row) * size_t(pitch)
                                                   : src + size_t(h - 1 - row) * size_t(-pitch);
            std::memcpy(&_pixels[size_t(g.y + row) * size_t(_width) + size_t(g.x)], line, size_t(w));
        }
        const AtlasRect r{g.x, g.y, w, h};
        if (!_dirty)
            _dirtyRect = r;
        else
        {
            // Grows the rectangle to cover both: {0, 0, 10, 12} with {11, 0, 8, 9} gives {0, 0,
            // 19, 12}. Pads are left out, as they are already zero.
            const int x0 = std::min(_dirtyRect.x, r.x), y0 = std::min(_dirtyRect.y, r.y);
            const int x1 = std::max(_dirtyRect.x + _dirtyRect.width, r.x + r.width);
            const int y1 = std::max(_dirtyRect.y + _dirtyRect.height, r.y + r.height);
            _dirtyRect = {x0, y0, x1 - x0, y1 - y0};
        }
        _dirty = true;
        g.u0 = float(g.x) / float(_width);
        g.v0 = float(g.y) / float(_height);
        g.u1 = float(g.x + w) / float(_width);
        g.v1 = float(g.y + h) / float(_height);
    }
    else
        g.left = g.top = 0;
    // Blanks are stored too, as 0 x 0, so FreeType is asked for them just once until clear().
    return &_glyphs.emplace(key, g).first->second;
}

// On false, `out` holds the quads up to the refused glyph. A caller that then clears the atlas
// must build all the quads again, because their UVs point at the old places.
bool glyphQuads(const Layout& layout, GlyphAtlas& atlas, float x, float y, std::vector<GlyphQuad>* out)
{
    out->clear();
    if (!layout.font)
        return true;
    for (const Glyph& glyph : layout.glyphs)
    {
        const AtlasGlyph* g = atlas.glyph(*layout.font, glyph.index);
        if (!g)
            return false;
        if (g->width == 0)
            continue;
        // The pen is rounded before the whole-pixel bearing is added, so texels land one to one on
        // pixels: x = 10.3, glyph.x = 4.4 and left = 1 give floor(15.2) + 1 = 16. `top` counts
        // upwards while y runs down, hence the minus below.
        const float px = std::floor(x + glyph.x + 0.5f) + float(g->left);
        const float py = std::floor(y + glyph.y + 0.5f) - float(g->top);
        out->push_back({px, py, px + float(g->width), py + float(g->height), g->u0, g->v0, g->u1, g->v1});
    }
    return true;
}

// When the atlas refuses a glyph, the quads before it are still drawn and the result is false.
bool drawLayout(const Layout& layout, GlyphAtlas& atlas, uint8_t* pixels, int width, int height, int stride,
                float x, float y)
{
    std::vector<GlyphQuad> quads;
    const bool complete = glyphQuads(layout, atlas, x, y, &quads);
    for (const GlyphQuad& q : quads)
    {
        // Quads are whole pixels over whole atlas pixels: a copy with source-over coverage.
        const int qx = int(q.x0), qy = int(q.y0);
        // Turns the UVs back into atlas pixels; lround absorbs the error of dividing by the atlas
        // size and multiplying again.
        const int ax = int(std::lround(q.u0 * float(atlas.width())));
        const int ay = int(std::lround(q.v0 * float(atlas.height())));
        const int w = int(q.x1 - q.x0), h = int(q.y1 - q.y0);
        // Starts past the rows above the image: qy = -3 begins at row 3. Columns are cut the same
        // way.
        for (int row = std::max(0, -qy); row < h && qy + row < height; ++row)
        {
            const uint8_t* src = atlas.pixels() + size_t(ay + row) * size_t(atlas.width()) + size_t(ax);
            uint8_t* dst = pixels + size_t(qy + row) * size_t(stride);
            for (int col = std::max(0, -qx); col < w && qx + col < width; ++col)
            {
                const unsigned s = src[col], d = dst[qx + col];
                // The 127 rounds the division to nearest: s = 128 over d = 100 gives 128 + 12827 /
                // 255 = 178. With d = 255 the sum is exactly 255, so the byte cannot overflow.
                dst[qx + col] = uint8_t(s + (d * (255 - s) + 127) / 255);
            }
        }
    }
    return complete;
}

} // namespace vxt
