/*
 * Runs the life of one screen: loads its view on demand, steps it through its appearance states
 * and presents another screen modally over it. A memory warning may drop the view, so it can load
 * more than once. Each appearance change is a begin and an end call, passed on through
 * forwardAppearance. Presenting, dismissing and setting a window's root all place those two calls
 * around the moving of views.
 */
#include "interface/kit/controller/ViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Kit
{

ViewController::~ViewController()
{
    // The view is shared and can outlive the controller, so its pointer back is cleared, unless
    // another controller has taken the view over.
    if (_view && _view->owningController() == this)
        _view->setOwningController(nullptr);
    if (_modal)
        _modal->_presenting = nullptr;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (_view && _view->owningController() == this)
        _view->setOwningController(nullptr);
    _view = std::move(view);
    if (_view)
        _view->setOwningController(this);
}

void ViewController::loadView()
{
    _nibError.clear();
    if (!_nibName.empty())
    {
        NibContents contents;
        // A nib that loads but sets no view counts as an error too. After an error, a view it did
        // set is dropped and the plain one below takes its place, so a broken nib still gives a
        // screen.
        if (Nib::load(_nibName, this, contents, _nibError) && !_view)
            _nibError = _nibName + "." + Nib::kExtension + ": outlet 'view' of " + className() + " is not set";
        if (!_nibError.empty())
        {
            Core::kqPrintf("ERROR:(%s) %s\n", className(), _nibError.c_str());
            setView(nullptr);
        }
        if (_view)
            return;
    }
    setView(std::make_shared<View>(Rect{0, 0, 320, 480}));
}

void ViewController::registerNibConnections(NibConnections& connections)
{
    connections.outlet("view", [this](const NibValue& value, bool apply)
    {
        if (!value.view)
            return false;
        if (apply)
            setView(value.view);
        return true;
    });
}

const std::shared_ptr<View>& ViewController::viewPtr()
{
    if (!_view)
    {
        loadView();
        if (!_view)
            setView(std::make_shared<View>(Rect{0, 0, 320, 480}));
        // Runs after _view is set, so the hook can call view() without loading again. It runs on
        // each load, also on one that follows a memory warning.
        viewDidLoad();
    }
    return _view;
}

View* ViewController::view() { return viewPtr().get(); }

bool ViewController::isVisible() const { return _view && _view->window(); }

NavigationController* ViewController::navigationController() const
{
    for (ViewController* p = _parent; p; p = p->_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

Responder* ViewController::nextResponder() const
{
    if (_view && _view->superview())
        return _view->superview();
    return nullptr;
}

void ViewController::didReceiveMemoryWarning()
{
    if (_modal)
        _modal->didReceiveMemoryWarning();
    // A view in a window is in use and stays; one outside is dropped, and the next viewPtr() loads
    // it again.
    if (_view && !_view->window())
    {
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing)
    {
        // A repeated call is ignored, but a turn midway is not: an Appearing screen told to leave
        // goes straight to Disappearing and gets no did-appear.
        if (_appearance == Appearance::Appeared || _appearance == Appearance::Appearing)
            return;
        _appearance = Appearance::Appearing;
        viewWillAppear(animated);
    }
    else
    {
        if (_appearance == Appearance::Disappeared || _appearance == Appearance::Disappearing)
            return;
        _appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    // Kept for endAppearanceTransition, so the did-calls report the same flag as the will-calls.
    _appearingAnimated = animated;
    forwardAppearance(true, appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (_appearance == Appearance::Appearing)
    {
        _appearance = Appearance::Appeared;
        viewDidAppear(_appearingAnimated);
        forwardAppearance(false, true, _appearingAnimated);
    }
    else if (_appearance == Appearance::Disappearing)
    {
        _appearance = Appearance::Disappeared;
        viewDidDisappear(_appearingAnimated);
        forwardAppearance(false, false, _appearingAnimated);
    }
}

ViewController* ViewController::hostInWindow()
{
    ViewController* host = this;
    // A screen inside a navigation controller has its view in that controller's content, not
    // directly in the window, so the climb goes on to the navigation controller and the modal
    // covers the bar as well. With no such view in a window it ends at the outermost parent.
    while (host->_parent && !(host->_view && host->_view->superview() && host->_view->superview()->asWindow()))
        host = host->_parent;
    return host;
}

bool ViewController::presentModalViewController(const std::shared_ptr<ViewController>& screen, bool animated)
{
    if (!screen || _modal || _modalMoving || screen.get() == this || screen->_presenting || screen->_parent)
        return false;
    ViewController* host = hostInWindow();
    Window* window = host->isViewLoaded() ? host->view()->window() : nullptr;
    _modal = screen;
    // Both links are set before the view loads, so the screen's viewDidLoad can already find its
    // presenter.
    screen->_presenting = this;
    View* modalView = screen->view();
    if (!window)
        return true; // nothing shown yet: the screen appears with its presenter
    _modalWindow = window;
    _coveredView = host->viewPtr();
    Rect b = window->bounds();
    RunLoop* loop = RunLoop::main();
    animated = animated && loop;
    // In a window 480 high the view starts at y 480 and slides to 0; dismissing runs the other
    // way.
    modalView->setFrame(animated ? b.offset(0, b.size.height) : b);
    window->addSubview(screen->viewPtr());
    screen->beginAppearanceTransition(true, animated);
    host->beginAppearanceTransition(false, animated);
    std::weak_ptr<ViewController> self = weak_from_this();
    auto finish = [self, host, window]
    {
        auto me = self.lock();
        if (!me)
            return;
        me->_modalMoving = false;
        // The covered screen leaves the window, so a memory warning may let its view go.
        if (auto covered = me->_coveredView.lock(); covered && covered->window() == window)
            covered->removeFromSuperview();
        if (me->_modal)
            me->_modal->endAppearanceTransition();
        host->endAppearanceTransition();
    };
    slideModal(animated, modalView, b, finish);
    return true;
}

void ViewController::slideModal(bool animated, View* modalView, const Rect& to, const std::function<void()>& finish)
{
    if (!animated)
    {
        // Without a slide the target frame is not applied: presenting has already placed the view,
        // and dismissing removes it.
        finish();
        return;
    }
    // Until finish clears this, presenting and dismissing a modal on this controller return false.
    _modalMoving = true;
    AnimationOptions o;
    o.duration = kModalDuration;
    std::weak_ptr<ViewController> self = weak_from_this();
    o.didStop = [finish, self](const std::string&, bool, void*)
    {
        if (self.lock())
            finish();
    };
    RunLoop::main()->animate(o, [&] { modalView->setFrame(to); });
}

bool ViewController::dismissModalViewController(bool animated)
{
    // A presented screen with a modal of its own dismisses that one and stays itself.
    if (!_modal)
    {
        // Called on the presented screen: its presenter dismisses it.
        return _presenting ? _presenting->dismissModalViewController(animated) : false;
    }
    if (_modalMoving)
        return false;
    std::shared_ptr<ViewController> modal = _modal;
    Window* window = _modalWindow;
    std::shared_ptr<View> covered = _coveredView.lock();
    ViewController* host = hostInWindow();
    RunLoop* loop = RunLoop::main();
    animated = animated && loop && window;
    auto finish = [modal, host, this]
    {
        _modalMoving = false;
        if (modal->isViewLoaded())
            modal->view()->removeFromSuperview();
        modal->endAppearanceTransition();
        host->endAppearanceTransition();
        modal->_presenting = nullptr;
        // Cleared after the did-calls, so presentModalViewController on this controller still
        // returns false inside those hooks.
        if (_modal == modal)
            _modal.reset();
        _modalWindow = nullptr;
    };
    if (window)
    {
        // The covered screen comes back under the modal one (a warning may have unloaded it).
        std::shared_ptr<View> back = covered ? covered : host->viewPtr();
        back->setFrame(window->bounds());
        window->insertSubviewBelow(back, modal->view());
    }
    modal->beginAppearanceTransition(false, animated);
    host->beginAppearanceTransition(true, animated);
    Rect b = window ? window->bounds() : Rect{};
    slideModal(animated, modal->view(), b.offset(0, b.size.height), finish);
    return true;
}

void setRootViewController(Window& window, const std::shared_ptr<ViewController>& screen)
{
    if (!screen)
        return;
    if (auto* old = dynamic_cast<ViewController*>(window.rootController()))
    {
        // The old root gets its calls before setRootController replaces it, as old is a raw
        // pointer.
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    window.setRootController(screen);
    screen->view()->setFrame(window.bounds());
    window.insertSubview(screen->viewPtr(), 0);
    // The view is in the window by now, so isVisible() already holds in viewWillAppear.
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
}

} // namespace Vyx::Kit
