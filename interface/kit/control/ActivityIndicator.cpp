/*
 * Draws a spinner from the kit clock alone: starting stores a time, and each draw turns the
 * seconds since then into a leading spoke, with the others fading behind it. Size follows the
 * style; visibility follows the start and stop calls and the hide setting.
 */
#include "interface/kit/control/ActivityIndicator.h"

#include <cmath>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit
{

namespace
{
double clockNow()
{
    RunLoop* loop = RunLoop::main();
    return loop ? loop->now() : 0.0;
}
} // namespace

ActivityIndicator::ActivityIndicator(Style style) : _style(style)
{
    setHidden(true);
    setUserInteractionEnabled(false);
    setStyle(style);
}

void ActivityIndicator::setStyle(Style style)
{
    _style = style;
    Rect f = frame();
    f.size = sizeThatFits({});
    setFrame(f);
}

Size ActivityIndicator::sizeThatFits(Size) const
{
    float side = _style == Style::WhiteLarge ? 37.0f : 20.0f;
    return {side, side};
}

void ActivityIndicator::startAnimating()
{
    // A repeated start keeps the first start time, so the spin does not jump back to spoke 0.
    if (_animating)
        return;
    _animating = true;
    _start = clockNow();
    setHidden(false);
}

void ActivityIndicator::stopAnimating()
{
    _animating = false;
    if (_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool on)
{
    _hidesWhenStopped = on;
    if (!_animating)
        setHidden(on);
}

int ActivityIndicator::leadSpoke() const
{
    if (!_animating)
        return 0;
    // After 1.5 s this is 18, and 18 % 12 gives spoke 6. The 1e-9 below stops a product rounded
    // just under a whole number from showing the previous spoke.
    double turns = (clockNow() - _start) * kSpokes;
    return int(int64_t(std::floor(turns + 1e-9)) % kSpokes);
}

void ActivityIndicator::drawContent(DisplayList& list) const
{
    const Rect b = shownBounds();
    const float radius = std::min(b.size.width, b.size.height) * 0.5f;
    const float dot = std::max(2.0f, radius * 0.28f);
    const Colour base = _style == Style::Gray ? Colour{0.5f, 0.5f, 0.5f, 1} : Colour::white();
    const int lead = leadSpoke();
    for (int i = 0; i < kSpokes; ++i)
    {
        double angle = 2 * M_PI * i / kSpokes;
        float cx = b.midX() + float(std::sin(angle)) * (radius - dot);
        float cy = b.midY() - float(std::cos(angle)) * (radius - dot);
        // Adding kSpokes keeps the remainder from going negative: with lead 2, spoke 5 is 9
        // behind, so its alpha is about 0.39.
        int behind = (lead - i + kSpokes) % kSpokes;
        Colour c = base;
        c.a = 1.0f - 0.75f * float(behind) / float(kSpokes - 1);
        list.fillRect({cx - dot * 0.5f, cy - dot * 0.5f, dot, dot}, c);
    }
}

} // namespace Vyx::Kit
