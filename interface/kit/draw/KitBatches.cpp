#include "interface/kit/draw/KitBatches.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/KitImage.h"

namespace Vyx::Kit
{

namespace
{

bool sameRun(const KitBatch& b, const DrawCommand& c, bool opaque)
{
    return b.image == c.image && b.blend == c.blend && b.opaque == opaque && b.clipped == c.clipped &&
           (!c.clipped || b.clip == c.clip);
}

// Whether two rectangles share any area (touching edges share no pixel centre).
bool overlaps(const Rect& a, const Rect& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect spanning(const Rect& a, const Rect& b)
{
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

float areaOf(const Rect& r) { return r.size.width * r.size.height; }

bool overlapsAny(const KitBatch& b, const Rect& r)
{
    for (size_t k = 0; k < b.areaCount; ++k)
        if (overlaps(b.areas[k], r))
            return true;
    return false;
}

// Adds a quad's rectangle to the batch's; when they are too many, the two whose spanning
// rectangle grows least are merged (a larger area only refuses more joins, never wrongly
// allows one).
void addArea(KitBatch& b, const Rect& r)
{
    for (size_t k = 0; k < b.areaCount; ++k)
    {
        const Rect s = spanning(b.areas[k], r);
        if (areaOf(s) <= areaOf(b.areas[k]) + areaOf(r))
        {
            b.areas[k] = s; // inside it, or adjoining it along a side
            return;
        }
    }
    if (b.areaCount < KitBatch::kAreas)
    {
        b.areas[b.areaCount++] = r;
        return;
    }
    size_t bi = 0, bj = 0;
    float best = 0;
    bool found = false;
    std::array<Rect, KitBatch::kAreas + 1> all;
    std::copy(b.areas.begin(), b.areas.end(), all.begin());
    all[KitBatch::kAreas] = r;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
        {
            const float growth = areaOf(spanning(all[i], all[j])) - areaOf(all[i]) - areaOf(all[j]);
            if (!found || growth < best)
                bi = i, bj = j, best = growth, found = true;
        }
    all[bi] = spanning(all[bi], all[bj]);
    all[bj] = all[KitBatch::kAreas];
    std::copy(all.begin(), all.begin() + KitBatch::kAreas, b.areas.begin());
}

// The batch a command joins: the latest of its kind that no later batch draws over where
// the command lies (a quad moved under ones it does not touch draws the same pixels);
// null when the command must start a batch of its own (decision 1471).
KitBatch* batchFor(std::span<KitBatch> batches, const DrawCommand& c, bool opaque)
{
    for (size_t i = batches.size(); i-- > 0;)
    {
        if (sameRun(batches[i], c, opaque))
            return &batches[i];
        if (overlapsAny(batches[i], c.rect))
            return nullptr;
    }
    return nullptr;
}

// A box of whole pixels, top row first, half open.
struct PixelBox
{
    int32_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool inside(const PixelBox& o) const { return o.x0 <= x0 && o.y0 <= y0 && x1 <= o.x1 && y1 <= o.y1; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    PixelBox meet(const PixelBox& o) const
    {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// A pixel is drawn when its centre lies inside the quad. The margin keeps both boxes true
// across the rasteriser's snapping of vertices to its sub-pixel grid and its rule for
// centres on an edge.
constexpr float kEdgeMargin = 1.0f / 64;

// Far off the surface (or not a number) stays far off.
int32_t toPixel(float v)
{
    if (!(v > -1.0e6f))
        return -1000000;
    return v < 1.0e6f ? int32_t(v) : 1000000;
}

// The scissor box of a clip (as scissorFor rounds it out), top row first.
PixelBox scissorPixels(const Rect& clip, float scale)
{
    return {toPixel(std::floor(clip.minX() * scale)), toPixel(std::floor(clip.minY() * scale)),
            toPixel(std::ceil(clip.maxX() * scale)), toPixel(std::ceil(clip.maxY() * scale))};
}

// Every pixel a quad may draw, within its clip's scissor box.
PixelBox mayDraw(const DrawCommand& c, float scale, const PixelBox& surface)
{
    const Rect& r = c.rect;
    PixelBox b{toPixel(std::ceil(r.minX() * scale - 0.5f - kEdgeMargin)),
               toPixel(std::ceil(r.minY() * scale - 0.5f - kEdgeMargin)),
               toPixel(std::floor(r.maxX() * scale - 0.5f + kEdgeMargin)) + 1,
               toPixel(std::floor(r.maxY() * scale - 0.5f + kEdgeMargin)) + 1};
    b = b.meet(surface);
    return c.clipped ? b.meet(scissorPixels(c.clip, scale)) : b;
}

// The pixels a quad surely draws: centres inside it by more than the margin, within its
// clip's scissor box.
PixelBox surelyDraws(const DrawCommand& c, float scale, const PixelBox& surface)
{
    const Rect& r = c.rect;
    PixelBox b{toPixel(std::floor(r.minX() * scale - 0.5f + kEdgeMargin)) + 1,
               toPixel(std::floor(r.minY() * scale - 0.5f + kEdgeMargin)) + 1,
               toPixel(std::ceil(r.maxX() * scale - 0.5f - kEdgeMargin)),
               toPixel(std::ceil(r.maxY() * scale - 0.5f - kEdgeMargin))};
    b = b.meet(surface);
    return c.clipped ? b.meet(scissorPixels(c.clip, scale)) : b;
}

// The covering quads kept while looking for hidden ones: the largest, so the search stays
// linear in the list's length.
constexpr size_t kCovers = 16;

} // namespace

bool coversWhole(const DrawCommand& c)
{
    if (c.kind == DrawCommand::Kind::Cover)
        return true;
    if (c.blend != BlendMode::Normal || c.colour.a < 1)
        return false;
    return c.kind == DrawCommand::Kind::Fill || (c.image && c.image->isOpaque());
}

void KitBatcher::findHidden(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    const std::vector<DrawCommand>& commands = list.commands();
    _hidden.assign(commands.size(), 0);
    _hiddenCount = 0;
    const PixelBox surface{0, 0, width, height};
    PixelBox covers[kCovers];
    size_t count = 0;
    // From the top down: a command is hidden when one opaque quad drawn after it holds every
    // pixel it may draw.
    for (size_t i = commands.size(); i-- > 0;)
    {
        const DrawCommand& c = commands[i];
        const PixelBox drawn = mayDraw(c, scale, surface);
        bool hidden = drawn.empty();
        for (size_t k = 0; k < count && !hidden; ++k)
            hidden = drawn.inside(covers[k]);
        if (hidden)
        {
            _hidden[i] = 1;
            ++_hiddenCount;
            continue;
        }
        if (!coversWhole(c))
            continue;
        const PixelBox cover = surelyDraws(c, scale, surface);
        if (cover.empty())
            continue;
        if (count < kCovers)
            covers[count++] = cover;
        else
        {
            PixelBox* smallest = std::min_element(covers, covers + kCovers, [](const PixelBox& a, const PixelBox& b)
                                                  { return a.area() < b.area(); });
            if (smallest->area() < cover.area())
                *smallest = cover;
        }
    }
}

ScissorBox scissorFor(const Rect& clip, float scale, int32_t height)
{
    const int32_t x = int32_t(std::floor(clip.minX() * scale)), top = int32_t(std::floor(clip.minY() * scale));
    const int32_t w = int32_t(std::ceil(clip.maxX() * scale)) - x;
    const int32_t h = int32_t(std::ceil(clip.maxY() * scale)) - top;
    return {x, height - top - h, std::max(0, w), std::max(0, h)};
}

std::span<const KitBatch> KitBatcher::build(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    for (size_t i = 0; i < _used; ++i)
        _batches[i].vertices.clear();
    _used = 0;
    _hiddenCount = 0;
    if (list.size() == 0 || width <= 0 || height <= 0)
        return {};
    findHidden(list, width, height, scale);
    // Points to clip space: x right, y down on screen.
    const float sx = 2.0f * scale / float(width), sy = -2.0f * scale / float(height);
    const std::vector<DrawCommand>& commands = list.commands();
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const DrawCommand& c = commands[i];
        if (_hidden[i] || c.kind == DrawCommand::Kind::Cover)
            continue;
        const bool opaque = coversWhole(c);
        KitBatch* batch = batchFor(std::span<KitBatch>(_batches.data(), _used), c, opaque);
        if (!batch)
        {
            if (_used == _batches.size())
                _batches.emplace_back();
            batch = &_batches[_used++];
            batch->image = c.image;
            batch->blend = c.blend;
            batch->opaque = opaque;
            batch->clipped = c.clipped;
            batch->clip = c.clip;
            batch->areaCount = 0;
        }
        addArea(*batch, c.rect);
        const Rect& r = c.rect;
        const float x0 = r.minX() * sx - 1, x1 = r.maxX() * sx - 1, y0 = r.minY() * sy + 1, y1 = r.maxY() * sy + 1;
        Colour k = c.colour;
        if (c.blend == BlendMode::Multiply)
        {
            // dst x (colour x alpha) + dst x (1 - alpha): the colour is premultiplied here.
            k.r *= k.a, k.g *= k.a, k.b *= k.a;
        }
        const KitVertex tl{x0, y0, k.r, k.g, k.b, k.a, c.u0, c.v0}, tr{x1, y0, k.r, k.g, k.b, k.a, c.u1, c.v0};
        const KitVertex bl{x0, y1, k.r, k.g, k.b, k.a, c.u0, c.v1}, br{x1, y1, k.r, k.g, k.b, k.a, c.u1, c.v1};
        batch->vertices.insert(batch->vertices.end(), {tl, bl, tr, tr, bl, br});
    }
    return {_batches.data(), _used};
}

} // namespace Vyx::Kit
