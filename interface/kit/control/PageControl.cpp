/*
 * Keeps a current page within the page count, moves it by one on a tap and draws the row of dots.
 */
#include "interface/kit/control/PageControl.h"

#include <algorithm>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

void PageControl::setNumberOfPages(int32_t pages)
{
    _pages = std::max(0, pages);
    // Clamps the current page again: on page 4 of 5, cutting to 3 pages moves it to 2.
    setCurrentPage(_current);
}

void PageControl::setCurrentPage(int32_t page) { _current = std::clamp(page, 0, std::max(0, _pages - 1)); }

void PageControl::touchesEnded(const TouchList& touches)
{
    bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || touches.empty() || !bounds().contains(touches[0]->locationInView(this)))
        return;
    int32_t before = _current;
    float x = touches[0]->locationInView(this).x;
    setCurrentPage(_current + (x < bounds().midX() ? -1 : 1));
    // At either end the clamp leaves the page as it was, and no action is sent.
    if (_current != before)
        sendActions(kValueChanged);
}

void PageControl::drawContent(DisplayList& list) const
{
    if (_pages <= 0 || (_pages == 1 && _hidesForSingle))
        return;
    const Rect b = shownBounds();
    // The spacing runs between centres, so the last dot adds only its own width: 3 pages take 16 *
    // 2 + 7 = 39 points.
    float width = kSpacing * float(_pages - 1) + kDot;
    float x = b.midX() - width * 0.5f, y = b.midY() - kDot * 0.5f;
    for (int32_t i = 0; i < _pages; ++i)
        list.fillRect({x + kSpacing * float(i), y, kDot, kDot}, i == _current ? currentDotColour : dotColour);
}

} // namespace Vyx::Kit
