#pragma once
// A view that draws itself: its draw (a function given to it, or a subclass's override) makes
// display-list items through a DrawContext in its bounds coordinates, over its background and
// under its subviews. What it drew is kept and shown again until setNeedsDisplay or a new
// bounds size asks for a new drawing (decision 916).
#include <cstdint>
#include <functional>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class DrawContext;

class DrawnView : public View
{
public:
    using DrawFunction = std::function<void(DrawContext& context, const Rect& bounds)>;

    using View::View;
    const char* className() const override { return "DrawnView"; }

    void setDrawFunction(DrawFunction draw)
    {
        _draw = std::move(draw);
        setNeedsDisplay();
    }
    void setNeedsDisplay() { _stale = true; }
    bool needsDisplay() const { return _stale; }
    // How many times it has drawn.
    uint64_t drawCount() const { return _draws; }

    void drawContent(DisplayList& list) const override;
    // Draws anew into the list where drawContent puts its drawing, keeping what it drew before
    // (a UI script's dump takes the text it draws apart).
    void drawAfresh(DisplayList& list) const;

protected:
    // Draws the content; the base calls the draw function.
    virtual void draw(DrawContext& context, const Rect& bounds) const;

private:
    DrawFunction _draw;
    mutable DisplayList _drawn;
    mutable Size _drawnSize;
    mutable bool _stale = true;
    mutable uint64_t _draws = 0;
};

} // namespace Vyx::Kit
