#pragma once
// The window: the root of a view tree, the key window that takes the touches, and the touch
// entry point (points in window coordinates). A touch goes to the view hit where it began and
// stays with it (moving off it does not change the view), unless a scroll view above it takes
// it over. Exclusive touch: while an exclusive-touch view holds a touch no other view gets a
// new one, and an exclusive-touch view gets no touch while other views hold touches; such a
// touch is dropped whole (decision 902).
// Typed text and keys go to the first responder; the platform's text input runs while the
// first responder wants it (decision 913).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class Window : public View
{
public:
    explicit Window(const Rect& frame);
    ~Window() override;
    const char* className() const override { return "Window"; }
    Window* asWindow() const override { return const_cast<Window*>(this); }

    static Window* keyWindow();
    // Also installs the vxt text renderer when no text renderer is installed.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }

    // The touch entry point. Ids are the caller's (a finger number); a began of an id already
    // down ends the old touch first (cancelled); moves and ends of unknown ids are ignored.
    void touchBegan(int64_t id, Point location);
    void touchMoved(int64_t id, Point location);
    void touchEnded(int64_t id, Point location);
    void touchCancelled(int64_t id);
    // Cancels every touch (the application resigns).
    void cancelAllTouches();
    size_t activeTouches() const { return _touches.size(); }
    // The view a live touch is with, null when none or dropped.
    View* touchView(int64_t id) const;

    // The first responder: null when none. Making a view first responder asks the old one to
    // resign (false, nothing changed, when it may not) and the new one whether it can (false
    // when it cannot or is not in this window); null resigns the current one.
    View* firstResponder() const;
    bool makeFirstResponder(View* view);
    // The text and key entry points: to the first responder, up its chain; false when there
    // is none to take them.
    bool typeText(const std::string& utf8);
    bool pressKey(Key key);
    // Whether the kit has asked the host for text input (and not yet to stop).
    bool textInputActive() const { return _textInput; }
    // A view and its subviews left this window: a first responder among them resigns.
    void subtreeLeft(View& top);

    // The screen whose view is the root (kept alive by the window).
    Responder* rootController() const { return _rootController.get(); }
    void setRootController(std::shared_ptr<Responder> controller) { _rootController = std::move(controller); }

    // Lays out the whole tree (each pass, before the snapshot).
    void layoutPass() { layoutIfNeeded(); }

private:
    double now() const;
    bool exclusiveBlocks(const View* hit) const;
    void deliver(Touch& t, TouchPhase phase);

    void updateTextInput();

    std::map<int64_t, std::unique_ptr<Touch>> _touches;
    std::weak_ptr<View> _firstResponder;
    bool _textInput = false;
    std::shared_ptr<Responder> _rootController;
};

} // namespace Vyx::Kit
