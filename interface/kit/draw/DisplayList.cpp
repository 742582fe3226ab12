/*
 * Turns drawing calls and whole view trees into a flat list of commands in window coordinates. A
 * drawing call ends in add(), which applies the current state (offset, alpha, clip, blend) and
 * drops what would not show; append() does the same for commands that already carry a clip and a
 * blend of their own. snapshotViewTree() lays the tree out, clears the list and walks it parent
 * before child, setting the state before each view draws. Commands point at images by raw pointer,
 * so an image has to be in _images for as long as a command names it.
 */
#include "interface/kit/draw/DisplayList.h"

#include <algorithm>

#include "interface/kit/draw/KitImage.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

// Commands and images go together, since a command left behind could point at a freed image.
void DisplayList::clear()
{
    _commands.clear();
    _images.clear();
    _state = {};
}

void DisplayList::add(DrawCommand c)
{
    // The rectangle moves to window coordinates first, because the state's clip is already in
    // them.
    c.rect = c.rect.offset(_state.offset.x, _state.offset.y);
    // Alphas multiply: a colour at 0.5 in a view shown at 0.5 is stored at 0.25.
    c.colour.a *= _state.alpha;
    c.blend = _state.blend;
    if (c.colour.a <= 0 || c.rect.empty())
        return;
    if (_state.clipped)
    {
        if (c.rect.intersection(_state.clip).empty())
            return; // wholly clipped away
        c.clipped = true;
        c.clip = _state.clip;
    }
    _commands.push_back(c);
}

// The other list must not be this one, as the loop adds to _commands while it reads the other's.
// Its images are taken over even if all their commands are then dropped.
void DisplayList::append(const DisplayList& other)
{
    for (const auto& image : other._images)
        if (_images.empty() || _images.back() != image)
            _images.push_back(image);
    for (DrawCommand c : other._commands)
    {
        c.rect = c.rect.offset(_state.offset.x, _state.offset.y);
        c.colour.a *= _state.alpha;
        if (c.colour.a <= 0)
            continue;
        // The command's own clip is in the other list's coordinates, so it has to move before it
        // can be intersected with this list's clip.
        if (c.clipped)
            c.clip = c.clip.offset(_state.offset.x, _state.offset.y);
        if (_state.clipped)
        {
            c.clip = c.clipped ? c.clip.intersection(_state.clip) : _state.clip;
            c.clipped = true;
        }
        if (c.clipped && c.rect.intersection(c.clip).empty())
            continue;
        _commands.push_back(c);
    }
}

// A nested clip can only shrink the area, never widen it. The caller passes the returned state to
// setState() when done; commands already in the list keep the clip they were added with.
DisplayList::State DisplayList::clipTo(const Rect& rect)
{
    const State before = _state;
    const Rect mine = rect.offset(_state.offset.x, _state.offset.y);
    _state.clip = _state.clipped ? _state.clip.intersection(mine) : mine;
    _state.clipped = true;
    return before;
}

void DisplayList::replaceImage(const KitImage* from, const std::shared_ptr<const KitImage>& to)
{
    if (!from || !to || from == to.get())
        return;
    bool found = false;
    for (DrawCommand& c : _commands)
        if (c.image == from)
        {
            c.image = to.get();
            found = true;
        }
    // An image that no command uses is not swapped, so `to` is not held for nothing.
    if (!found)
        return;
    // Removes every entry, since only neighbouring repeats are avoided when images are added and
    // one image may be listed twice. This may free the old image, so it comes after all commands
    // have been pointed away from it.
    std::erase_if(_images, [&](const auto& i) { return i.get() == from; });
    _images.push_back(to);
}

void DisplayList::fillRect(const Rect& rect, const Colour& colour)
{
    DrawCommand c;
    c.kind = DrawCommand::Kind::Fill;
    c.rect = rect;
    c.colour = colour;
    add(c);
}

void DisplayList::cover(const Rect& rect)
{
    DrawCommand c;
    c.kind = DrawCommand::Kind::Cover;
    c.rect = rect;
    // The colour is never drawn, but add() drops commands whose alpha is 0, so a cover needs a
    // full one.
    c.colour = Colour::white();
    add(c);
}

void DisplayList::drawImagePart(const std::shared_ptr<const KitImage>& image, const Rect& rect, float u0, float v0,
                                float u1, float v1, const Colour& tint)
{
    if (!image)
        return;
    // Compares with the last image only, which is cheap and catches the usual run of quads from
    // one image.
    if (_images.empty() || _images.back() != image)
        _images.push_back(image);
    DrawCommand c;
    c.kind = DrawCommand::Kind::Image;
    c.rect = rect;
    c.colour = tint;
    c.image = image.get();
    c.u0 = u0, c.v0 = v0, c.u1 = u1, c.v1 = v1;
    add(c);
}

void DisplayList::drawImage(const std::shared_ptr<const KitImage>& image, const Rect& rect, const Colour& tint)
{
    if (!image)
        return;
    if (!image->isStretchable())
    {
        drawImagePart(image, rect, 0, 0, 1, 1, tint);
        return;
    }
    // Columns: the left cap, one stretched column, the rest; rows the same way. A cap that
    // does not fit the rectangle shrinks in proportion. The stretched column samples its
    // texel's centre, so filtering does not blend the cap's edge into it.
    const Size s = image->size();
    struct Split
    {
        float at[4];        // the rectangle's edges
        float from[3], to[3]; // texture coordinates of each part
    };
    // Splits one axis into cap, stretched texel and rest. With cap 10, total 21 and room 100 the
    // edges are 0, 10, 90, 100 and the middle samples 10.5 / 21 = 0.5. With room 10 the fixed 20
    // are halved: the edges are 0, 5, 5, 10 and the middle part is empty.
    auto split = [](float cap, float total, float room)
    {
        Split p{};
        // The 1 is the stretched texel. A cap as wide as the image leaves no rest, hence the floor
        // at 0.
        float rest = std::max(0.0f, total - cap - 1);
        float fixed = cap + rest;
        float k = fixed > room && fixed > 0 ? room / fixed : 1.0f;
        p.at[0] = 0, p.at[1] = cap * k, p.at[2] = room - rest * k, p.at[3] = room;
        float mid = std::min(cap + 0.5f, total) / total;
        p.from[0] = 0, p.to[0] = cap / total;
        p.from[1] = mid, p.to[1] = mid;
        p.from[2] = (total - rest) / total, p.to[2] = 1;
        return p;
    };
    const Split xs = split(float(image->leftCap()), s.width, rect.size.width);
    const Split ys = split(float(image->topCap()), s.height, rect.size.height);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            Rect part{rect.origin.x + xs.at[col], rect.origin.y + ys.at[row], xs.at[col + 1] - xs.at[col],
                      ys.at[row + 1] - ys.at[row]};
            if (!part.empty())
                drawImagePart(image, part, xs.from[col], ys.from[row], xs.to[col], ys.to[row], tint);
        }
}

namespace
{

// Draws a view, then its children, then its overlay, so later commands lie on top. The state is a
// local copy, so what one child changes does not reach its siblings.
void drawView(const View& v, DisplayList& list, const DisplayList::State& parent, const SnapshotVisit* visit)
{
    if (v.isHidden() || v.shownAlpha() <= 0)
        return;
    const Rect frame = v.shownFrame();
    const Rect bounds = v.shownBounds();
    DisplayList::State s = parent;
    s.alpha *= v.shownAlpha();
    // Bounds coordinates: the frame's place less the content offset.
    s.offset = {parent.offset.x + frame.origin.x - bounds.origin.x, parent.offset.y + frame.origin.y - bounds.origin.y};
    list.setState(s);
    list.fillRect(bounds, v.shownBackgroundColour());
    if (v.backgroundImage())
        list.drawImage(v.backgroundImage(), bounds);
    if (v.clipsToBounds())
    {
        Rect mine = bounds.offset(s.offset.x, s.offset.y);
        s.clip = s.clipped ? s.clip.intersection(mine) : mine;
        s.clipped = true;
        // Nothing inside can show, so the content, the children, the overlay and the visits are
        // all skipped.
        if (s.clip.empty())
            return;
        list.setState(s);
    }
    if (visit)
        (*visit)(v, s);
    v.drawContent(list);
    for (const auto& child : v.subviews())
        drawView(*child, list, s, visit);
    // The children have left their own states in the list, so the view's state is put back for the
    // overlay.
    list.setState(s);
    if (visit)
        (*visit)(v, s);
    v.drawOverlay(list);
}

} // namespace

void snapshotViewTree(View& root, DisplayList& list)
{
    snapshotViewTree(root, list, SnapshotVisit());
}

void snapshotViewTree(View& root, DisplayList& list, const SnapshotVisit& beforeDrawing)
{
    // Layout comes before the walk, which reads the frames it sets.
    root.layoutIfNeeded();
    list.clear();
    DisplayList::State top;
    // The root is the window: its own place is the screen's origin.
    const Rect f = root.shownFrame();
    // drawView() adds the root's frame origin again, so a root at (20, 10) still draws from (0,
    // 0).
    top.offset = {-f.origin.x, -f.origin.y};
    drawView(root, list, top, beforeDrawing ? &beforeDrawing : nullptr);
    list.setState({});
}

} // namespace Vyx::Kit
