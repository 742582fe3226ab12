#pragma once
// The navigation bar: a title centred between a left and a right item view (each kept at its
// own size, the left one at the bar's left edge, the right one at its right edge, both at the
// top), over a background colour or image.
#include <memory>
#include <string>

#include "interface/kit/view/Label.h"

namespace Vyx::Kit
{

class NavigationBar : public View
{
public:
    static constexpr float kHeight = 44;

    explicit NavigationBar(const Rect& frame);
    const char* className() const override { return "NavigationBar"; }

    void setTitle(const std::string& title);
    const std::string& title() const { return _title->text(); }
    Label& titleLabel() { return *_title; }
    void setItems(std::shared_ptr<View> left, std::shared_ptr<View> right);
    View* leftItem() const { return _left.get(); }
    View* rightItem() const { return _right.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<Label> _title;
    std::shared_ptr<View> _left, _right;
};

} // namespace Vyx::Kit
