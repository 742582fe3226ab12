#pragma once
// The activity indicator: twelve spokes around the centre, the brightest one stepping round
// once a second by the kit clock while animating; hidden while stopped when hidesWhenStopped.
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class ActivityIndicator : public View
{
public:
    enum class Style
    {
        WhiteLarge, // 37 points
        White,      // 20 points
        Gray,       // 20 points
    };
    static constexpr int kSpokes = 12;

    explicit ActivityIndicator(Style style = Style::White);
    const char* className() const override { return "ActivityIndicator"; }

    Style style() const { return _style; }
    void setStyle(Style style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _animating; }
    bool hidesWhenStopped() const { return _hidesWhenStopped; }
    void setHidesWhenStopped(bool on);
    // The brightest spoke now (0 at the top, clockwise).
    int leadSpoke() const;

    Size sizeThatFits(Size size) const override;
    void drawContent(DisplayList& list) const override;

private:
    Style _style;
    bool _animating = false;
    bool _hidesWhenStopped = true;
    double _start = 0;
};

} // namespace Vyx::Kit
