/*
 * Keeps a stack of screens, shows the last one under a bar and moves between them. The methods
 * that change the stack end a running slide first, then hand the old and new top to transition,
 * which swaps the views in _content, makes the appearance calls and unlinks the screens that left.
 * An animated change leaves its ending in _finishSlide, run by the animation's did-stop or by the
 * next change, whichever comes first.
 */
#include "interface/kit/controller/NavigationController.h"

#include <algorithm>

#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit
{

namespace
{

// The navigation controller's own view: it lays the bar and the shown screen out.
class NavigationContainer : public View
{
public:
    using View::View;
    const char* className() const override { return "NavigationContainer"; }
    void layoutSubviews() override
    {
        if (layout)
            layout();
    }
    std::function<void()> layout;
};

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
{
    if (root && !root->parent())
    {
        adopt(*root);
        _stack.push_back(std::move(root));
    }
}

void NavigationController::adopt(ViewController& screen) { screen.setParent(this); }

Rect NavigationController::contentFrame() const
{
    Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    float top = _barHidden ? 0 : NavigationBar::kHeight;
    return {0, top, b.size.width, std::max(0.0f, b.size.height - top)};
}

void NavigationController::loadView()
{
    auto container = std::make_shared<NavigationContainer>(Rect{0, 0, 320, 480});
    // Set before the rest is built: layout and contentFrame call view(), which would call loadView
    // again while no view is set.
    setView(container);
    _content = std::make_shared<View>();
    _bar = std::make_shared<NavigationBar>(Rect{0, 0, 320, NavigationBar::kHeight});
    container->addSubview(_content);
    container->addSubview(_bar);
    container->layout = [this]
    {
        Rect b = view()->bounds();
        // A hidden bar waits just above the top edge, at y -44. In a view 480 high the content is
        // 436 high from y 44 with the bar shown, and 480 high from y 0 with it hidden.
        _bar->setFrame({0, _barHidden ? -NavigationBar::kHeight : 0, b.size.width, NavigationBar::kHeight});
        _content->setFrame(contentFrame());
        // While a slide runs the animation owns the top view's frame; the slide's ending fits it
        // to the content.
        if (!_finishSlide)
            if (ViewController* top = topViewController(); top && top->isViewLoaded())
                top->view()->setFrame(_content->bounds());
    };
    // The first pass gives _content its size before the top screen's view loads; the second fits
    // that view to it.
    container->layout();
    if (ViewController* top = topViewController())
        _content->addSubview(top->viewPtr());
    container->layout();
    updateNavigationBar();
}

NavigationBar& NavigationController::navigationBar()
{
    view();
    return *_bar;
}

void NavigationController::updateNavigationBar()
{
    if (!isViewLoaded())
        return;
    ViewController* top = topViewController();
    if (!top)
    {
        _bar->setTitle("");
        _bar->setItems(nullptr, nullptr);
        return;
    }
    NavigationItem& item = top->navigationItem();
    _bar->setTitle(item.title.empty() ? top->title() : item.title);
    _bar->setItems(item.leftItem, item.rightItem);
}

void NavigationController::setNavigationBarBackgroundImage(std::shared_ptr<const KitImage> image)
{
    navigationBar().setBackgroundImage(std::move(image));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (hidden == _barHidden)
        return;
    _barHidden = hidden;
    if (!isViewLoaded())
        return;
    auto* container = static_cast<NavigationContainer*>(view());
    RunLoop* loop = RunLoop::main();
    if (animated && loop)
    {
        AnimationOptions o;
        o.duration = kBarDuration;
        o.beginFromCurrentState = true;
        loop->animate(o, [&] { container->layout(); });
    }
    else
        container->layout();
}

void NavigationController::finishRunningSlide()
{
    if (_finishSlide)
    {
        // Moved out and cleared before the call, since the ending runs screen hooks: one that
        // pushes or pops comes back here, finds nothing to finish and may store a new slide.
        std::function<void()> f = std::move(_finishSlide);
        _finishSlide = nullptr;
        f();
    }
}

void NavigationController::forwardAppearance(bool begin, bool appearing, bool animated)
{
    ViewController* top = topViewController();
    if (!top || _finishSlide)
        return;
    if (begin && appearing && isViewLoaded() && top->view()->superview() != _content.get())
    {
        // A memory warning may have let the top screen's view go while this one was covered.
        top->view()->setFrame(_content->bounds());
        _content->addSubview(top->viewPtr());
    }
    if (begin)
        top->beginAppearanceTransition(appearing, animated);
    else
        top->endAppearanceTransition();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                      int direction, bool animated, std::vector<std::shared_ptr<ViewController>> released)
{
    auto release = [this](std::vector<std::shared_ptr<ViewController>>& screens)
    {
        // A screen that is back on the stack, or has another parent by the time this runs, keeps
        // its parent.
        for (auto& s : screens)
            if (s->parent() == this && std::find(_stack.begin(), _stack.end(), s) == _stack.end())
                s->setParent(nullptr);
        screens.clear();
    };
    // There are no views to swap yet; loadView adds whichever screen is on top by then.
    if (!isViewLoaded())
    {
        release(released);
        return;
    }
    view()->layoutIfNeeded();
    // The new screen's view loads first: a title or bar item set as it loads is the bar's.
    if (to)
        to->view();
    updateNavigationBar();
    if (from == to || !to)
    {
        release(released);
        return;
    }
    // When the controller is not fully on show, the views are swapped without a slide or
    // appearance calls; forwardAppearance tells the top screen when the controller itself appears.
    const bool visible = isVisible() && appearance() == Appearance::Appeared;
    RunLoop* loop = RunLoop::main();
    animated = animated && visible && loop && direction != 0;
    const Rect b = _content->bounds();
    View* toView = to->view();
    // With a content width of 320, a push (direction 1) starts the new view at x 320 and sends the
    // old one to -320; a pop (-1) starts it at -320 and sends the old one to 320.
    toView->setFrame(animated ? b.offset(float(direction) * b.size.width, 0) : b);
    _content->addSubview(to->viewPtr());
    if (visible)
    {
        // The leaving screen is told first: what it settles as it goes (a changed shot to
        // save) is there when the screen it uncovers appears.
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    auto finish = [this, from, to, visible, released, release]() mutable
    {
        // The content as it is now: the screen may have shown or hidden the bar as it
        // appeared. The mended fault: the frame the content had before kept the returning
        // main menu 44 points short, and its store button took no touch.
        if (to->isViewLoaded())
            to->view()->setFrame(_content->bounds());
        if (from && from->isViewLoaded() && from->view()->superview() == _content.get())
            from->view()->removeFromSuperview();
        if (visible)
        {
            if (from)
                from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        // Comes last, so a popped screen still finds its navigationController() in its
        // did-disappear call.
        release(released);
    };
    if (!animated)
    {
        finish();
        return;
    }
    // Shared by the slide's two endings and set to 1 once the slide is finished. If a push cuts
    // slide A short and starts slide B, a late did-stop of A sees 1 and leaves B running; without
    // the check it would end B.
    auto generation = std::make_shared<int>(0);
    _finishSlide = [finish, generation]() mutable
    {
        *generation = 1; // a later did-stop of this slide does nothing
        finish();
    };
    AnimationOptions o;
    o.duration = kSlideDuration;
    o.name = "slide";
    // The controller must be held by a shared_ptr: otherwise self is empty and did-stop does not
    // end the slide.
    std::weak_ptr<ViewController> self = weak_from_this();
    o.didStop = [this, self, generation](const std::string&, bool, void*)
    {
        if (self.lock() && *generation == 0)
            finishRunningSlide();
    };
    View* fromView = from && from->isViewLoaded() ? from->view() : nullptr;
    loop->animate(o,
                  [&]
                  {
                      toView->setFrame(b);
                      if (fromView)
                          fromView->setFrame(b.offset(-float(direction) * b.size.width, 0));
                  });
}

bool NavigationController::pushViewController(const std::shared_ptr<ViewController>& screen, bool animated)
{
    // Checked before the running slide is ended, so a refused push does not disturb it. A screen
    // still sliding out after a pop keeps its parent until the end and is refused too.
    if (!screen || screen->parent() || screen->presentingViewController() || screen.get() == this)
        return false;
    finishRunningSlide();
    std::shared_ptr<ViewController> from = _stack.empty() ? nullptr : _stack.back();
    adopt(*screen);
    _stack.push_back(screen);
    transition(from, screen, +1, animated, {});
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    finishRunningSlide();
    if (_stack.size() <= 1)
        return nullptr;
    std::shared_ptr<ViewController> popped = _stack.back();
    _stack.pop_back();
    transition(popped, _stack.back(), -1, animated, {popped});
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* screen,
                                                                                      bool animated)
{
    finishRunningSlide();
    auto it = std::find_if(_stack.begin(), _stack.end(), [&](const auto& s) { return s.get() == screen; });
    if (it == _stack.end() || it + 1 == _stack.end())
        return {};
    // For a stack A, B, C, D and target B, popped becomes D, C and the slide goes straight from D
    // to B.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, _stack.end());
    std::reverse(popped.begin(), popped.end());
    std::shared_ptr<ViewController> from = _stack.back();
    _stack.erase(it + 1, _stack.end());
    transition(from, _stack.back(), -1, animated, popped);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    if (_stack.empty())
        return {};
    return popToViewController(_stack.front().get(), animated);
}

bool NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated)
{
    if (screens.empty())
        return false;
    // These checks come before any change, so a refusal leaves the stack as it was. Screens
    // already on this stack are allowed; a duplicate is not.
    for (auto& s : screens)
        if (!s || s.get() == this || (s->parent() && s->parent() != this) || s->presentingViewController() ||
            std::count(screens.begin(), screens.end(), s) > 1)
            return false;
    finishRunningSlide();
    std::shared_ptr<ViewController> from = _stack.empty() ? nullptr : _stack.back();
    // Looked up while _stack still holds the old screens. From A, B, C, the new stack A, B pops to
    // B; A, D pushes D; A, C keeps C on top, so the direction is 0 and B is just released.
    bool wasOn = std::find(_stack.begin(), _stack.end(), screens.back()) != _stack.end();
    std::vector<std::shared_ptr<ViewController>> released;
    for (auto& old : _stack)
        if (std::find(screens.begin(), screens.end(), old) == screens.end())
            released.push_back(old);
    for (auto& s : screens)
        adopt(*s);
    _stack = std::move(screens);
    transition(from, _stack.back(), from == _stack.back() ? 0 : (wasOn ? -1 : +1), animated, std::move(released));
    return true;
}

void NavigationController::didReceiveMemoryWarning()
{
    // Covered screens have no window, so the base method lets their views go; they load again when
    // next asked for.
    for (auto& s : _stack)
        s->didReceiveMemoryWarning();
    ViewController::didReceiveMemoryWarning();
}

} // namespace Vyx::Kit
