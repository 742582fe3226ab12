/*
 * Runs a modal choice from showing to dismissal, with the layout left to the two panel kinds.
 * show() builds the buttons from the stored titles, calls arrange() for the final frames, then
 * animates from placeHidden() to them. A tap goes through clicked() to
 * dismissWithClickedButtonIndex(), which animates back to placeHidden() and ends in finish(). The
 * weak _cover marks the panel as shown, and _leaving blocks further taps and dismissals while it
 * goes away.
 */
#include "interface/kit/control/AlertView.h"

#include <algorithm>

#include "interface/kit/control/Button.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit
{

namespace
{
constexpr float kMargin = 10;
const Colour kPanel{0.1f, 0.15f, 0.3f, 0.95f};
const Colour kButtonColour{0.35f, 0.4f, 0.55f, 1};
const Colour kCancelColour{0.2f, 0.22f, 0.3f, 1};
const Colour kDestructiveColour{0.75f, 0.1f, 0.1f, 1};
} // namespace

ChoicePanel::ChoicePanel() { setBackgroundColour(kPanel); }

int32_t ChoicePanel::addButton(const std::string& title)
{
    // Only the title is stored; show() makes the Button, so a title added while the panel is up
    // gets its button at the next show.
    _titles.push_back(title);
    return int32_t(_titles.size()) - 1;
}

Button* ChoicePanel::button(int32_t index) const
{
    // Null for an index out of range, and for any index before the first show, when _buttons is
    // still empty.
    return index >= 0 && size_t(index) < _buttons.size() ? _buttons[size_t(index)].get() : nullptr;
}

bool ChoicePanel::show(Window* window)
{
    if (!window)
        window = Window::keyWindow();
    if (!window || !_cover.expired())
        return false;
    _leaving = false;
    // The window holds the cover and the cover the panel; the panel only looks at its cover, so
    // a window that goes with the panel up takes both (a strong hold here made a cycle).
    auto cover = std::make_shared<View>(window->bounds());
    _cover = cover;
    cover->setBackgroundColour({0, 0, 0, 0.4f});
    cover->setExclusiveTouch(true);
    // The buttons of an earlier show are dropped and made afresh, so _buttons matches _titles
    // index for index, which arrange() relies on.
    for (auto& b : _buttons)
        b->removeFromSuperview();
    _buttons.clear();
    for (int32_t i = 0; i < numberOfButtons(); ++i)
    {
        auto b = std::make_shared<Button>();
        b->setTitle(_titles[size_t(i)], kStateNormal);
        b->setAccessibilityLabel(_titles[size_t(i)]);
        b->setExclusiveTouch(true);
        // Weak because the panel owns its buttons: a shared pointer in the action would close a
        // cycle.
        std::weak_ptr<View> self = weak_from_this();
        b->addTarget(kTouchUpInside,
                     [this, self, i](Control&, ControlEvent)
                     {
                         if (self.lock())
                             clicked(i);
                     });
        addSubview(b);
        _buttons.push_back(std::move(b));
    }
    // Comes after the loop because it indexes _buttons, and before the animation because it sets
    // the frame the panel ends at.
    arrange(window->bounds());
    cover->addSubview(shared_from_this());
    window->addSubview(cover);
    RunLoop* loop = RunLoop::main();
    if (loop)
    {
        // The final frame and alpha are saved before placeHidden() overwrites one of them, and the
        // animation brings them back. With no run loop the panel simply stays where arrange() put
        // it.
        Rect shown = frame();
        float opaque = alpha();
        placeHidden(window->bounds());
        AnimationOptions o;
        o.duration = kShowDuration;
        loop->animate(o,
                      [&]
                      {
                          setFrame(shown);
                          setAlpha(opaque);
                      });
    }
    return true;
}

void ChoicePanel::clicked(int32_t index)
{
    if (_leaving)
        return;
    // The delegate may drop the last outside reference to the panel, and it is still needed for
    // the dismissal.
    std::shared_ptr<View> keep = shared_from_this();
    if (_delegate.clickedButtonAtIndex)
        _delegate.clickedButtonAtIndex(index);
    // Does nothing if the delegate has already dismissed the panel itself: either _leaving is set
    // or the cover is gone.
    dismissWithClickedButtonIndex(index, true);
}

void ChoicePanel::dismissWithClickedButtonIndex(int32_t index, bool animated)
{
    std::shared_ptr<View> cover = _cover.lock();
    if (!cover || _leaving)
        return;
    _leaving = true;
    RunLoop* loop = RunLoop::main();
    Window* window = cover->window();
    // With nothing to animate, the panel finishes within this call; otherwise finish() waits for
    // the animation's didStop.
    if (!animated || !loop || !window)
    {
        finish(index);
        return;
    }
    std::weak_ptr<View> self = weak_from_this();
    AnimationOptions o;
    o.duration = kShowDuration;
    o.didStop = [this, self, index](const std::string&, bool, void*)
    {
        if (self.lock())
            finish(index);
    };
    Rect b = window->bounds();
    loop->animate(o, [&] { placeHidden(b); });
}

void ChoicePanel::finish(int32_t index)
{
    // Taking the cover out of the window can release the last owner of the panel, so it is held
    // until the delegate has been told.
    std::shared_ptr<View> keep = shared_from_this();
    if (std::shared_ptr<View> cover = _cover.lock())
        cover->removeFromSuperview();
    removeFromSuperview();
    // Cleared before the delegate call, so that the delegate can show this same panel again.
    _cover.reset();
    _leaving = false;
    // An alert has faded to alpha 0 by now, and show() takes the current alpha as its target, so
    // without this the next show would stay invisible.
    setAlpha(1);
    if (_delegate.didDismissWithButtonIndex)
        _delegate.didDismissWithButtonIndex(index);
}

// ---- the alert -----------------------------------------------------------------------------

AlertView::AlertView(std::string title, std::string message)
    : _title(std::make_shared<Label>()), _message(std::make_shared<Label>())
{
    _title->setText(std::move(title));
    _title->setFont({"HelveticaNeue-Bold", 18});
    _title->setTextColour(Colour::white());
    _title->setTextAlignment(TextAlignment::Center);
    _message->setText(std::move(message));
    _message->setFont({"HelveticaNeue", 16});
    _message->setTextColour(Colour::white());
    _message->setTextAlignment(TextAlignment::Center);
    _message->setLineBreakMode(LineBreakMode::WordWrap);
    _message->setNumberOfLines(0);
    addSubview(_title);
    addSubview(_message);
}

void AlertView::arrange(const Rect& window)
{
    const float inner = kWidth - 2 * kMargin;
    float y = kMargin;
    // An empty text takes neither height nor margin, so the next item moves up into its place.
    Size t = _title->text().empty() ? Size{} : _title->sizeThatFits({inner, 1000});
    _title->setFrame({kMargin, y, inner, t.height});
    y += t.height + (t.height > 0 ? kMargin : 0);
    Size m = _message->text().empty() ? Size{} : _message->sizeThatFits({inner, 1000});
    _message->setFrame({kMargin, y, inner, m.height});
    y += m.height + (m.height > 0 ? kMargin : 0);
    // Two buttons side by side, the cancel one on the left; otherwise stacked, cancel last.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < numberOfButtons(); ++i)
        if (i != _cancel)
            order.push_back(i);
    // A cancel index of -1 or past the end adds nothing. With cancel 0, two buttons give the order
    // 0, 1 and three give 1, 2, 0.
    if (_cancel >= 0 && _cancel < numberOfButtons())
        order.insert(numberOfButtons() == 2 ? order.begin() : order.end(), _cancel);
    if (order.size() == 2)
    {
        // The inner width is 264, so each button is 127 wide, at x 10 and x 147.
        const float w = (inner - kMargin) / 2;
        for (size_t k = 0; k < 2; ++k)
            _buttons[size_t(order[k])]->setFrame({kMargin + float(k) * (w + kMargin), y, w, kButtonHeight});
        y += kButtonHeight + kMargin;
    }
    else
        for (int32_t i : order)
        {
            _buttons[size_t(i)]->setFrame({kMargin, y, inner, kButtonHeight});
            y += kButtonHeight + kMargin;
        }
    for (int32_t i = 0; i < numberOfButtons(); ++i)
        _buttons[size_t(i)]->setBackgroundColour(i == _cancel ? kCancelColour : kButtonColour);
    // y has grown to the full height including the bottom margin, so the panel is centred on the
    // window's middle.
    setFrame({window.midX() - kWidth / 2, window.midY() - y / 2, kWidth, y});
}

void AlertView::placeHidden(const Rect&) { setAlpha(0); }

// ---- the action sheet ----------------------------------------------------------------------

ActionSheet::ActionSheet(std::string title) : _title(std::make_shared<Label>())
{
    _title->setText(std::move(title));
    _title->setFont({"HelveticaNeue", 14});
    _title->setTextColour({0.8f, 0.8f, 0.8f, 1});
    _title->setTextAlignment(TextAlignment::Center);
    _title->setLineBreakMode(LineBreakMode::WordWrap);
    _title->setNumberOfLines(0);
    addSubview(_title);
}

// Stacks everything downwards first, then uses the total height to set the sheet against the
// window's bottom edge. A button that is both cancel and destructive is treated as cancel. With
// four buttons, destructive 2 and cancel 3, the order from the top is 2, 0, 1, 3.
void ActionSheet::arrange(const Rect& window)
{
    const float inner = window.size.width - 4 * kMargin;
    float y = kMargin;
    Size t = _title->text().empty() ? Size{} : _title->sizeThatFits({inner, 1000});
    _title->setFrame({2 * kMargin, y, inner, t.height});
    y += t.height + (t.height > 0 ? kMargin : 0);
    std::vector<int32_t> order;
    if (_destructive >= 0 && _destructive < numberOfButtons() && _destructive != _cancel)
        order.push_back(_destructive);
    for (int32_t i = 0; i < numberOfButtons(); ++i)
        if (i != _cancel && i != _destructive)
            order.push_back(i);
    for (int32_t i : order)
    {
        _buttons[size_t(i)]->setFrame({2 * kMargin, y, inner, kButtonHeight});
        _buttons[size_t(i)]->setBackgroundColour(i == _destructive ? kDestructiveColour : kButtonColour);
        y += kButtonHeight + kMargin;
    }
    if (_cancel >= 0 && _cancel < numberOfButtons())
    {
        y += kMargin; // the cancel button stands apart
        _buttons[size_t(_cancel)]->setFrame({2 * kMargin, y, inner, kButtonHeight});
        _buttons[size_t(_cancel)]->setBackgroundColour(kCancelColour);
        y += kButtonHeight + kMargin;
    }
    setFrame({0, window.maxY() - y, window.size.width, y});
}

// Moves the sheet's top to the window's bottom edge, just out of view. The size stays, so the
// animation is a pure slide.
void ActionSheet::placeHidden(const Rect& window)
{
    Rect f = frame();
    setFrame({f.origin.x, window.maxY(), f.size.width, f.size.height});
}

} // namespace Vyx::Kit
