/*
 * Places a title and up to two item views along one bar. The setters store the new content and ask
 * for a layout; layoutSubviews then works all frames out from the current bounds and the items'
 * own sizes.
 */
#include "interface/kit/controller/NavigationBar.h"

#include <algorithm>

namespace Vyx::Kit
{

NavigationBar::NavigationBar(const Rect& frame) : View(frame), _title(std::make_shared<Label>())
{
    setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    _title->setFont({"HelveticaNeue-Bold", 20});
    _title->setTextColour(Colour::white());
    _title->setTextAlignment(TextAlignment::Center);
    _title->setUserInteractionEnabled(false);
    addSubview(_title);
}

void NavigationBar::setTitle(const std::string& title)
{
    _title->setText(title);
    setNeedsLayout();
}

void NavigationBar::setItems(std::shared_ptr<View> left, std::shared_ptr<View> right)
{
    // Replaced views leave before either new one is added, so a view that changes sides ends up
    // attached.
    if (_left && _left != left)
        _left->removeFromSuperview();
    if (_right && _right != right)
        _right->removeFromSuperview();
    _left = std::move(left);
    _right = std::move(right);
    if (_left)
        addSubview(_left);
    if (_right)
        addSubview(_right);
    setNeedsLayout();
}

void NavigationBar::layoutSubviews()
{
    const float w = bounds().size.width, h = bounds().size.height;
    float leftEdge = 0, rightEdge = w;
    if (_left)
    {
        Rect f = _left->frame();
        _left->setFrame({0, 0, f.size.width, f.size.height});
        leftEdge = f.size.width;
    }
    if (_right)
    {
        Rect f = _right->frame();
        _right->setFrame({w - f.size.width, 0, f.size.width, f.size.height});
        rightEdge = w - f.size.width;
    }
    // Centred in the bar while that clears both items, else between them.
    float side = std::max(leftEdge, w - rightEdge);
    // In a bar 320 wide with items of 60 and 40, side is 60 and the title gets x 60 and width 200.
    // Items too wide give width 0, not a negative one.
    _title->setFrame({side, 0, std::max(0.0f, w - 2 * side), h});
}

} // namespace Vyx::Kit
