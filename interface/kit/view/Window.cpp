/*
 * Routes touches, typed text and keys from the caller into the view tree. A began hit-tests once
 * and files a Touch under its id; later moves and the end look that record up, so a touch that was
 * refused at the start stays silent to its end. An ancestor that intercepts watches the moves and
 * can take the touch over. Views are held by weak pointers and locked around calls, so a view
 * freed mid-touch just stops receiving. Changes of first responder finish in updateTextInput(),
 * which keeps the host's text input in step.
 */
#include "interface/kit/view/Window.h"

#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/SystemHost.h"

namespace Vyx::Kit
{

namespace
{
Window* key = nullptr;
} // namespace

Point Touch::locationInView(const View* v) const { return v ? v->convertFromWindow(location) : location; }
Point Touch::previousLocationInView(const View* v) const
{
    return v ? v->convertFromWindow(previousLocation) : previousLocation;
}

Window::Window(const Rect& frame) : View(frame) {}

Window::~Window()
{
    // keyWindow() hands out this raw pointer, so it must not outlive the window.
    if (key == this)
        key = nullptr;
    if (_textInput)
        if (SystemHost* host = SystemHost::installed())
            host->stopTextInput();
}

Window* Window::keyWindow() { return key; }
void Window::makeKeyAndVisible()
{
    key = this;
    setHidden(false);
    // The program's window: its text through vxt, unless a renderer was chosen (tests).
    if (!TextRenderer::installed())
        TextRenderer::install(&VxtTextRenderer::shared());
}

double Window::now() const
{
    RunLoop* loop = RunLoop::main();
    return loop ? loop->now() : 0.0;
}

View* Window::touchView(int64_t id) const
{
    auto it = _touches.find(id);
    return it == _touches.end() ? nullptr : it->second->view.lock().get();
}

// Only touches held by another view count, so a second finger on an exclusive view itself still
// lands. Either side being exclusive is enough to block.
bool Window::exclusiveBlocks(const View* hit) const
{
    for (const auto& [id, t] : _touches)
    {
        std::shared_ptr<View> held = t->view.lock();
        if (!held || held.get() == hit)
            continue;
        if (held->isExclusiveTouch() || hit->isExclusiveTouch())
            return true;
    }
    return false;
}

void Window::deliver(Touch& t, TouchPhase phase)
{
    // The lock keeps the view alive through its own handler, even if the handler removes it from
    // the tree.
    std::shared_ptr<View> v = t.view.lock();
    if (!v)
        return;
    t.phase = phase;
    TouchList list{&t};
    switch (phase)
    {
    case TouchPhase::Began:
        v->touchesBegan(list);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        v->touchesMoved(list);
        break;
    case TouchPhase::Ended:
        v->touchesEnded(list);
        break;
    case TouchPhase::Cancelled:
        v->touchesCancelled(list);
        break;
    }
}

void Window::touchBegan(int64_t id, Point location)
{
    if (_touches.count(id))
        touchCancelled(id);
    View* hit = hitTest(convertFromWindow(location));
    // Nothing is stored for a refused touch, which is why its later moves and end find no record.
    if (!hit || exclusiveBlocks(hit))
        return;
    auto t = std::make_unique<Touch>();
    t->id = id;
    t->location = t->previousLocation = t->startLocation = location;
    t->timestamp = t->startTime = now();
    t->view = hit->weak_from_this();
    t->window = this;
    // Starts above the hit view and stops at the nearest ancestor that intercepts; ones further up
    // are not asked.
    for (View* up = hit->superview(); up; up = up->superview())
        if (up->interceptsSubviewTouches())
        {
            t->interceptor = up->weak_from_this();
            break;
        }
    Touch& touch = *t;
    _touches[id] = std::move(t);
    if (auto icpt = touch.interceptor.lock())
        icpt->interceptBegan(touch);
    deliver(touch, TouchPhase::Began);
}

void Window::touchMoved(int64_t id, Point location)
{
    auto it = _touches.find(id);
    if (it == _touches.end())
        return;
    Touch& t = *it->second;
    t.previousLocation = t.location;
    t.location = location;
    t.timestamp = now();
    if (auto icpt = t.interceptor.lock())
    {
        if (icpt->interceptMoved(t))
        {
            // The ancestor takes it: the view loses it as cancelled and the ancestor goes on
            // as though the touch had been its own from the start.
            deliver(t, TouchPhase::Cancelled);
            // The cancel has to go out before this switch, while the touch still points at the old
            // view. With the interceptor cleared, later moves and the end go straight to the
            // ancestor.
            t.view = icpt;
            t.interceptor.reset();
            deliver(t, TouchPhase::Moved);
            return;
        }
    }
    deliver(t, TouchPhase::Moved);
}

void Window::touchEnded(int64_t id, Point location)
{
    auto it = _touches.find(id);
    if (it == _touches.end())
        return;
    // Taken out of the map before the handlers run, so they no longer see it in activeTouches();
    // the local pointer keeps the Touch valid until they return.
    std::unique_ptr<Touch> t = std::move(it->second);
    _touches.erase(it);
    t->previousLocation = t->location;
    t->location = location;
    t->timestamp = now();
    if (auto icpt = t->interceptor.lock())
        icpt->interceptEnded(*t);
    deliver(*t, TouchPhase::Ended);
}

void Window::touchCancelled(int64_t id)
{
    auto it = _touches.find(id);
    if (it == _touches.end())
        return;
    std::unique_ptr<Touch> t = std::move(it->second);
    _touches.erase(it);
    t->timestamp = now();
    if (auto icpt = t->interceptor.lock())
        icpt->interceptEnded(*t);
    deliver(*t, TouchPhase::Cancelled);
}

void Window::cancelAllTouches()
{
    // Starts again from begin() each time, since a handler may change the map and invalidate a
    // held iterator.
    while (!_touches.empty())
        touchCancelled(_touches.begin()->first);
}

// ---- first responder and keyboard ----------------------------------------------------------

View* Window::firstResponder() const
{
    std::shared_ptr<View> v = _firstResponder.lock();
    return v && v->window() == this ? v.get() : nullptr;
}

bool Window::makeFirstResponder(View* view)
{
    View* old = firstResponder();
    if (view == old)
        return true;
    if (view && (view->window() != this || !view->canBecomeFirstResponder()))
        return false;
    if (old && !old->canResignFirstResponder())
        return false;
    // Holds the old view through its resign handler; the window itself has only a weak pointer to
    // it.
    std::shared_ptr<View> keepOld = old ? old->weak_from_this().lock() : nullptr;
    _firstResponder = view ? view->weak_from_this() : std::weak_ptr<View>();
    if (old)
        old->didResignFirstResponder();
    // The old one's handler may have moved the new one out of the window.
    if (view && firstResponder() == view)
        view->didBecomeFirstResponder();
    updateTextInput();
    return true;
}

void Window::updateTextInput()
{
    View* first = firstResponder();
    bool want = first && first->wantsTextInput();
    // Moving between two views that both want text makes no host call.
    if (want == _textInput)
        return;
    _textInput = want;
    SystemHost* host = SystemHost::installed();
    if (!host)
        return;
    if (want)
    {
        Rect f = first->frame();
        // A frame is in its superview's coordinates, so the superview does the conversion.
        Point o = first->superview() ? first->superview()->convertToWindow(f.origin) : f.origin;
        host->startTextInput({o.x, o.y, f.size.width, f.size.height});
    }
    else
        host->stopTextInput();
}

void Window::subtreeLeft(View& top)
{
    // Reads the weak pointer directly because firstResponder() gives null once the view reports
    // another window. canResignFirstResponder() is not asked: the view has already gone.
    std::shared_ptr<View> first = _firstResponder.lock();
    if (!first || !first->isDescendantOf(&top))
        return;
    _firstResponder.reset();
    first->didResignFirstResponder();
    updateTextInput();
}

bool Window::typeText(const std::string& utf8)
{
    View* first = firstResponder();
    if (!first)
        return false;
    // Empty text still returns true when there is a first responder, but insertText() is not
    // called.
    if (!utf8.empty())
        first->insertText(utf8);
    return true;
}

bool Window::pressKey(Key key)
{
    View* first = firstResponder();
    if (!first)
        return false;
    first->keyPressed(key);
    return true;
}

} // namespace Vyx::Kit
