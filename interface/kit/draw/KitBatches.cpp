#include "interface/kit/draw/KitBatches.h"

#include <algorithm>
#include <cmath>

namespace Vyx::Kit
{

namespace
{

bool sameRun(const KitBatch& b, const DrawCommand& c)
{
    return b.image == c.image && b.blend == c.blend && b.clipped == c.clipped && (!c.clipped || b.clip == c.clip);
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

// The batch a command joins: the latest of its kind that no later batch draws over where
// the command lies (a quad moved under ones it does not touch draws the same pixels);
// null when the command must start a batch of its own (decision 1471).
KitBatch* batchFor(std::span<KitBatch> batches, const DrawCommand& c)
{
    for (size_t i = batches.size(); i-- > 0;)
    {
        if (sameRun(batches[i], c))
            return &batches[i];
        if (overlaps(batches[i].bounds, c.rect))
            return nullptr;
    }
    return nullptr;
}

} // namespace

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
    if (list.size() == 0 || width <= 0 || height <= 0)
        return {};
    // Points to clip space: x right, y down on screen.
    const float sx = 2.0f * scale / float(width), sy = -2.0f * scale / float(height);
    for (const DrawCommand& c : list.commands())
    {
        KitBatch* batch = batchFor(std::span<KitBatch>(_batches.data(), _used), c);
        if (!batch)
        {
            if (_used == _batches.size())
                _batches.emplace_back();
            batch = &_batches[_used++];
            batch->image = c.image;
            batch->blend = c.blend;
            batch->clipped = c.clipped;
            batch->clip = c.clip;
            batch->bounds = c.rect;
        }
        batch->bounds = spanning(batch->bounds, c.rect);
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
