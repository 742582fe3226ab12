/*
 * Records drawing calls into whichever display list _list points at: the one given to the
 * constructor, or the content list of the innermost open mask. clipToMask redirects _list to a
 * fresh list; finishMask points it back, rasterizes the content and adds the result to the outer
 * list as one image. Levels count the masks opened within them, so restore ends just those.
 * ImageContext runs the same machinery over a list of its own and rasterizes that.
 */
#include "interface/kit/draw/DrawContext.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/ListRaster.h"

namespace Vyx::Kit
{

DrawContext::DrawContext(DisplayList& list) : _list(&list) {}

DrawContext::~DrawContext()
{
    // Ends the masks still open, newest first, so the list given to the constructor must outlive
    // the context.
    while (!_masks.empty())
        finishMask();
}

void DrawContext::fillRect(const Rect& rect, const Colour& colour) { _list->fillRect(rect, colour); }

void DrawContext::drawImage(const std::shared_ptr<const KitImage>& image, const Rect& rect, const Colour& tint)
{
    _list->drawImage(image, rect, tint);
}

void DrawContext::drawImage(const std::shared_ptr<const KitImage>& image, Point at, const Colour& tint)
{
    if (image)
        _list->drawImage(image, {at.x, at.y, image->size().width, image->size().height}, tint);
}

Size DrawContext::measureText(const std::string& text, const Font& font)
{
    TextStyle s;
    s.font = font;
    s.lineBreak = LineBreakMode::Clip;
    return TextRenderer::current().measure(text, s, 0);
}

Size DrawContext::drawText(const std::string& text, Point at, const Font& font, const Colour& colour)
{
    TextStyle s;
    s.font = font;
    s.colour = colour;
    s.lineBreak = LineBreakMode::Clip;
    const Size size = TextRenderer::current().measure(text, s, 0);
    // A point of room so the measured line is not cut at its own width.
    TextRenderer::current().draw(*_list, text, s, {at.x, at.y, size.width + 1, size.height});
    return size;
}

void DrawContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style)
{
    TextRenderer::current().draw(*_list, text, style, rect);
}

void DrawContext::setBlendMode(BlendMode mode) { _list->state().blend = mode; }

void DrawContext::clipToRect(const Rect& rect) { _list->clipTo(rect); }

void DrawContext::clipToMask(const std::shared_ptr<const KitImage>& mask, const Rect& rect)
{
    auto m = std::make_unique<Mask>();
    m->mask = mask;
    m->rect = rect;
    m->outer = _list;
    m->outerState = _list->state();
    // The content's coordinates put the mask's top left at the image's.
    DisplayList::State inner;
    // A rectangle at (30, 40) gives the offset (-30, -40), so a point at (35, 42) lands at (5, 2).
    inner.offset = {-rect.origin.x, -rect.origin.y};
    m->content.setState(inner);
    // The Mask lives on the heap, so this pointer holds while _masks grows or moves its entries.
    _list = &m->content;
    _masks.push_back(std::move(m));
    // A mask opened with no level saved is ended by the destructor.
    if (!_levels.empty())
        ++_levels.back().masks;
}

void DrawContext::finishMask()
{
    std::unique_ptr<Mask> m = std::move(_masks.back());
    _masks.pop_back();
    _list = m->outer;
    // The outer state returns before the image is added, so the clip and blend in force at
    // clipToMask apply to it.
    _list->setState(m->outerState);
    const int32_t w = int32_t(std::ceil(m->rect.size.width)), h = int32_t(std::ceil(m->rect.size.height));
    std::vector<uint8_t> px = rasterizeList(m->content, w, h);
    if (px.empty() || !m->mask)
        return; // no mask shows nothing
    const KitImage& mask = *m->mask;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // The mask's texel under the pixel's centre, the mask stretched over the rectangle.
            int32_t mx = std::min(mask.pixelWidth() - 1, int32_t((float(x) + 0.5f) / float(w) * float(mask.pixelWidth())));
            // With h = 8 and a mask 4 pixels high, y = 5 gives 5.5 / 8 * 4 = 2.75, so row 2.
            int32_t my = std::min(mask.pixelHeight() - 1, int32_t((float(y) + 0.5f) / float(h) * float(mask.pixelHeight())));
            const uint8_t a = mask.pixels()[(size_t(my) * size_t(mask.pixelWidth()) + size_t(mx)) * 4 + 3];
            uint8_t& out = px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3];
            // Adding 127 rounds to nearest: 150 and 200 give 118, where plain division gives 117.
            out = uint8_t((unsigned(out) * a + 127) / 255);
        }
    _list->drawImage(std::make_shared<KitImage>(w, h, std::move(px)),
                     {m->rect.origin.x, m->rect.origin.y, float(w), float(h)});
}

void DrawContext::save() { _levels.push_back({_list->state(), 0}); }

void DrawContext::restore()
{
    if (_levels.empty())
        return;
    Level level = _levels.back();
    _levels.pop_back();
    // Masks end before the state is set; otherwise it would go to a mask's content list.
    for (; level.masks > 0 && !_masks.empty(); --level.masks)
        finishMask();
    _list->setState(level.state);
}

ImageContext::ImageContext(Size size, float scale)
    : _size(size), _scale(scale), _context(std::make_unique<DrawContext>(_list))
{
}

std::shared_ptr<KitImage> ImageContext::makeImage()
{
    _context.reset(); // its masks end into the list
    const int32_t w = int32_t(std::ceil(_size.width * _scale)), h = int32_t(std::ceil(_size.height * _scale));
    std::vector<uint8_t> px = rasterizeList(_list, w, h, _scale);
    DisplayList::State kept = _list.state();
    // Levels saved in the old context are gone, and a reference taken from context() earlier no
    // longer holds.
    _context = std::make_unique<DrawContext>(_list);
    _list.setState(kept);
    if (px.empty())
        return nullptr;
    return std::make_shared<KitImage>(w, h, std::move(px), _scale);
}

} // namespace Vyx::Kit
