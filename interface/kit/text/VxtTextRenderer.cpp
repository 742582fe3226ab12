/*
 * Turns a text and its style into glyph quads in a display list. Measuring, caret placing and
 * drawing share one cached layout step, so they break lines by the same rules. Drawing first puts
 * the glyphs into the atlas, then makes a new image if the atlas has changed, and only then adds
 * quads that read that image. Earlier images are tracked weakly, so that quads already in the same
 * list can be moved to the newest one.
 */
#include "interface/kit/text/VxtTextRenderer.h"

#include <algorithm>
#include <cstring>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"

namespace Vyx::Kit
{

namespace
{

// Layouts kept for repeated draws and measures; past this the cache starts again.
constexpr size_t kMaxLayouts = 2048;

// Left leaves the switch for the shared return, so a value outside the enum gives Left too.
vxt::Align toAlign(TextAlignment a)
{
    switch (a)
    {
    case TextAlignment::Center:
        return vxt::Align::Center;
    case TextAlignment::Right:
        return vxt::Align::Right;
    case TextAlignment::Left:
        break;
    }
    return vxt::Align::Left;
}

vxt::LineBreak toLineBreak(LineBreakMode m)
{
    switch (m)
    {
    case LineBreakMode::WordWrap:
        return vxt::LineBreak::WordWrap;
    case LineBreakMode::CharacterWrap:
        return vxt::LineBreak::CharWrap;
    case LineBreakMode::Clip:
        return vxt::LineBreak::Clip;
    case LineBreakMode::TruncateHead:
        return vxt::LineBreak::TruncateHead;
    case LineBreakMode::TruncateMiddle:
        return vxt::LineBreak::TruncateMiddle;
    case LineBreakMode::TruncateTail:
        break;
    }
    return vxt::LineBreak::TruncateTail;
}

// Appends the object's bytes as they lie in memory, so T must be a plain value without padding or
// owned storage. Floats are told apart by their bits: 0 and -0 make two keys for the same layout.
template <class T>
void appendRaw(std::string& key, const T& v)
{
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

} // namespace

VxtTextRenderer::VxtTextRenderer(vxt::FontTable table, int atlasSize)
    : _fonts(std::move(table)), _atlas(atlasSize, atlasSize)
{
}

// Uninstalls only itself: a renderer installed later stays, and the installed pointer does not
// outlive this object.
VxtTextRenderer::~VxtTextRenderer()
{
    if (&TextRenderer::current() == this)
        TextRenderer::install(nullptr);
}

VxtTextRenderer& VxtTextRenderer::shared()
{
    static VxtTextRenderer renderer;
    return renderer;
}

vxt::Font* VxtTextRenderer::font(const Font& f)
{
    return _fonts.font(f.name.empty() ? std::string_view(vxt::kSystemFont) : std::string_view(f.name), f.size);
}

// The reference points into the cache. Adding entries leaves it valid, but a call that finds the
// cache full clears it, so use the result before asking for another layout.
const vxt::Layout& VxtTextRenderer::layout(const std::string& text, const TextStyle& style, float width, float height)
{
    static const vxt::Layout none;
    vxt::Font* f = font(style.font);
    if (!f)
        return none;
    std::string key;
    key.reserve(text.size() + 40);
    // The font pointer stands for both name and size. Colour is left out of the key since it does
    // not change the layout: one entry serves every tint.
    appendRaw(key, f);
    appendRaw(key, width);
    appendRaw(key, height);
    appendRaw(key, style.lines);
    appendRaw(key, style.alignment);
    appendRaw(key, style.lineBreak);
    // The text goes last, after fields of fixed size, so its length cannot blur where one part of
    // the key ends.
    key += text;
    auto it = _layouts.find(key);
    if (it != _layouts.end())
        return it->second;
    // Comes after the lookup, so a hit never empties the cache. With 2048 layouts held, the next
    // new one clears them all and is then the only entry.
    if (_layouts.size() >= kMaxLayouts)
        _layouts.clear();
    vxt::LayoutParams p;
    p.width = width;
    p.height = height;
    p.maxLines = style.lines;
    p.align = toAlign(style.alignment);
    p.mode = toLineBreak(style.lineBreak);
    return _layouts.emplace(std::move(key), vxt::layoutText(*f, text, p)).first->second;
}

Size VxtTextRenderer::measure(const std::string& text, const TextStyle& style, float width)
{
    if (text.empty())
        return {};
    const vxt::Layout& l = layout(text, style, width, 0);
    return {l.size.width, l.size.height};
}

Rect VxtTextRenderer::caretRect(const std::string& text, const TextStyle& style, float width, size_t offset)
{
    vxt::Font* f = font(style.font);
    if (!f)
        return TextRenderer::caretRect(text, style, width, offset);
    offset = std::min(offset, text.size());
    // Where the caret stands on a line without text, as a share of the width: centred in 100
    // points it is at 50.
    const float share = style.alignment == TextAlignment::Center ? 0.5f : style.alignment == TextAlignment::Right ? 1.0f : 0.0f;
    const vxt::Layout& l = layout(text, style, width, 0);
    // Past a final line feed (or in no text) the caret starts the next, empty line.
    const bool afterBreak = offset > 0 && text[offset - 1] == '\n';
    // Ends as the last line that begins at or before the offset, so an offset where a wrapped line
    // begins puts the caret on that line and not at the end of the one before.
    const vxt::Line* on = nullptr;
    for (const vxt::Line& line : l.lines)
        if (line.begin <= offset && !(afterBreak && line.end < offset))
            on = &line;
    if (!on || (afterBreak && on->begin < offset))
    {
        // The last line's top plus one line height. For "ab\n" at offset 3 that is the second
        // line; with no lines at all it is 0.
        float top = l.lines.empty() ? 0 : l.lines.back().baseline - f->ascent() + f->lineHeight();
        return {(width > 0 ? width : 0) * share, top, 0, f->lineHeight()};
    }
    // An offset between this line's end and the next line's beginning is held at this line's end.
    size_t end = std::min(offset, on->end);
    float x = on->x + vxt::advanceWidth(*f, std::string_view(text).substr(on->begin, end - on->begin));
    return {x, on->baseline - f->ascent(), 0, f->lineHeight()};
}

void VxtTextRenderer::refreshImage()
{
    vxt::AtlasRect dirty;
    const bool changed = _atlas.takeDirty(&dirty);
    const bool cleared = _atlas.generation() != _imageGeneration;
    if (_image && !changed && !cleared)
        return;
    const int w = _atlas.width(), h = _atlas.height();
    std::vector<uint8_t> rgba;
    if (_image && !cleared)
    {
        rgba = _image->pixels();
    }
    else
    {
        // Every alpha starts at 255 here, so the whole atlas is marked dirty to have each one
        // overwritten below.
        rgba.assign(size_t(w) * size_t(h) * 4, 255);
        dirty = {0, 0, w, h};
    }
    // White glyphs whose alpha is their coverage: the tint colours them.
    const uint8_t* a8 = _atlas.pixels();
    // Only the fourth byte of each pixel is written. In an atlas 64 wide, pixel (3, 2) reads
    // coverage byte 131 and writes byte 131 * 4 + 3 = 527.
    for (int y = dirty.y; y < dirty.y + dirty.height; ++y)
        for (int x = dirty.x; x < dirty.x + dirty.width; ++x)
            rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = a8[size_t(y) * size_t(w) + size_t(x)];
    // The older images of this generation's atlas, that lists may still hold.
    if (cleared)
        _older.clear();
    else if (_image)
        _older.push_back(_image);
    std::erase_if(_older, [](const auto& i) { return i.expired(); });
    _image = std::make_shared<KitImage>(w, h, std::move(rgba));
    _imageGeneration = _atlas.generation();
    ++_imagesMade;
}

void VxtTextRenderer::draw(DisplayList& list, const std::string& text, const TextStyle& style, const Rect& rect)
{
    if (text.empty() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    const vxt::Layout& l = layout(text, style, rect.size.width, rect.size.height);
    if (l.glyphs.empty())
        return;
    const DisplayList::State state = list.state();
    // Pen positions round to whole pixels of the window, not of the view.
    const float x = rect.origin.x + state.offset.x, y = rect.origin.y + state.offset.y;
    std::vector<vxt::GlyphQuad> quads;
    if (!vxt::glyphQuads(l, _atlas, x, y, &quads))
    {
        // The atlas is full: start it again (lists already made keep their older image).
        _atlas.clear();
        // The failed attempt may have left quads whose places in the atlas are gone after the
        // clear.
        quads.clear();
        vxt::glyphQuads(l, _atlas, x, y, &quads);
    }
    // A strong reference: it keeps the old image alive through the refresh, so its address cannot
    // be reused and the comparison below holds, and the weak entry for it can still be locked.
    const std::shared_ptr<const KitImage> before = _image;
    refreshImage();
    // Text drawn earlier into this list reads the newer atlas as well: one texture a list.
    if (before != _image)
        for (const std::weak_ptr<const KitImage>& old : _older)
            if (std::shared_ptr<const KitImage> held = old.lock())
                list.replaceImage(held.get(), _image);
    // The last glyph of a clipped line may cross the box's edge.
    if (style.lineBreak == LineBreakMode::Clip)
        list.clipTo(rect);
    // The quads are in window coordinates and the list adds its offset again, so it is taken off
    // first: with an offset of 10.25, a quad at 12 is passed as 1.75 and lands on 12.
    for (const vxt::GlyphQuad& q : quads)
        list.drawImagePart(_image, {q.x0 - state.offset.x, q.y0 - state.offset.y, q.x1 - q.x0, q.y1 - q.y0}, q.u0, q.v0,
                           q.u1, q.v1, style.colour);
    // Takes back the clip set above, so it does not reach what is drawn next.
    list.setState(state);
}

} // namespace Vyx::Kit
