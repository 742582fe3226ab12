/*
 * Records the drawing into a kept list and appends that list on later passes, so the draw function
 * runs again only when marked stale or when the shown size differs. Position comes from the shown
 * bounds too, but at append time.
 */
#include "interface/kit/view/DrawnView.h"

#include "interface/kit/draw/DrawContext.h"

namespace Vyx::Kit
{

void DrawnView::draw(DrawContext& context, const Rect& bounds) const
{
    if (_draw)
        _draw(context, bounds);
}

void DrawnView::drawContent(DisplayList& list) const
{
    const Rect b = shownBounds();
    // The shown size is compared, so a size animation redraws at each new step, while scrolling
    // changes only the origin and reuses the recording.
    if (_stale || !(b.size == _drawnSize))
    {
        _drawn.clear();
        {
            DrawContext context(_drawn);
            draw(context, {0, 0, b.size.width, b.size.height});
        }
        _drawn.setState({});
        _drawnSize = b.size;
        _stale = false;
        ++_draws;
    }
    // At the bounds' origin: what it drew stays in place while a content offset moves its
    // subviews.
    DisplayList::State kept = list.state();
    list.state().offset = {kept.offset.x + b.origin.x, kept.offset.y + b.origin.y};
    list.append(_drawn);
    list.setState(kept);
}

void DrawnView::drawAfresh(DisplayList& list) const
{
    const Rect b = shownBounds();
    const DisplayList::State kept = list.state();
    list.state().offset = {kept.offset.x + b.origin.x, kept.offset.y + b.origin.y};
    {
        DrawContext context(list);
        draw(context, {0, 0, b.size.width, b.size.height});
    }
    list.setState(kept);
}

} // namespace Vyx::Kit
