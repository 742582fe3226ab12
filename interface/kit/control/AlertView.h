#pragma once
// The alert view and the action sheet: a panel over a dimmed window that asks the player to
// choose one of its buttons. An alert sits in the middle (a title, a message, its buttons
// side by side when there are two, else one under another, the cancel button last) and fades
// in; an action sheet slides up from the bottom (a title, its buttons one under another,
// the destructive one first, the cancel one last, apart). A tap on a button tells the
// delegate its index (the order the buttons were added in, the cancel button's included),
// then the panel goes away and the delegate hears that it did. Buttons' titles draw through
// the TextRenderer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class Button;
class Label;
class Window;

struct ChoiceDelegate
{
    std::function<void(int32_t index)> clickedButtonAtIndex;
    std::function<void(int32_t index)> didDismissWithButtonIndex;
};

// What the alert and the sheet share: the buttons, the dimming cover and the choice.
class ChoicePanel : public View
{
public:
    static constexpr float kButtonHeight = 44;
    static constexpr double kShowDuration = 0.2;

    // Answers the button's index.
    int32_t addButton(const std::string& title);
    int32_t cancelButtonIndex() const { return _cancel; }
    void setCancelButtonIndex(int32_t index) { _cancel = index; }
    int32_t numberOfButtons() const { return int32_t(_titles.size()); }
    const std::string& buttonTitle(int32_t index) const { return _titles.at(size_t(index)); }
    ChoiceDelegate& delegate() { return _delegate; }
    bool isVisible() const { return !_cover.expired(); }
    // Shows the panel in the window (the key window when null); false when there is none or
    // it is already shown.
    bool show(Window* window = nullptr);
    // As though the button were tapped, without the click call (the program's own dismiss).
    void dismissWithClickedButtonIndex(int32_t index, bool animated);
    // The panel's buttons, in index order (while shown).
    Button* button(int32_t index) const;

protected:
    ChoicePanel();
    // Lays the panel out in the window's bounds: its own frame and its buttons' frames.
    virtual void arrange(const Rect& window) = 0;
    // Where the panel starts (shown from there) and ends (gone to there) when animated.
    virtual void placeHidden(const Rect& window) = 0;
    std::vector<std::shared_ptr<Button>> _buttons;
    std::vector<std::string> _titles;
    int32_t _cancel = -1;

private:
    void clicked(int32_t index);
    void finish(int32_t index);
    ChoiceDelegate _delegate;
    std::weak_ptr<View> _cover;
    bool _leaving = false;
};

class AlertView : public ChoicePanel
{
public:
    static constexpr float kWidth = 284;

    AlertView(std::string title, std::string message);
    const char* className() const override { return "AlertView"; }
    Label& titleLabel() { return *_title; }
    Label& messageLabel() { return *_message; }

protected:
    void arrange(const Rect& window) override;
    void placeHidden(const Rect& window) override;

private:
    std::shared_ptr<Label> _title, _message;
};

class ActionSheet : public ChoicePanel
{
public:
    explicit ActionSheet(std::string title);
    const char* className() const override { return "ActionSheet"; }
    int32_t destructiveButtonIndex() const { return _destructive; }
    void setDestructiveButtonIndex(int32_t index) { _destructive = index; }

protected:
    void arrange(const Rect& window) override;
    void placeHidden(const Rect& window) override;

private:
    std::shared_ptr<Label> _title;
    int32_t _destructive = -1;
};

} // namespace Vyx::Kit
