#pragma once
// A screen: it makes its view on first use (loadView, then viewDidLoad), hears when the view
// will and did appear and disappear, lets the view go on a memory warning while it is not in
// a window (viewDidUnload; the next use loads it again), carries a title and the items its
// navigation bar shows, and presents and dismisses another screen modally (sliding up over
// it from the bottom, then down again). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class NavigationController;
class Window;

struct NavigationItem
{
    std::string title;
    std::shared_ptr<View> leftItem;  // a custom view, kept at its size, at the bar's left
    std::shared_ptr<View> rightItem; // likewise at the bar's right
};

class ViewController : public Responder, public NibConnectable, public std::enable_shared_from_this<ViewController>
{
public:
    static constexpr double kModalDuration = 0.3;

    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual const char* className() const { return "ViewController"; }

    // Loads the view when it is not yet (loadView, then viewDidLoad).
    View* view();
    const std::shared_ptr<View>& viewPtr();
    bool isViewLoaded() const { return _view != nullptr; }
    // True while the view is in a window.
    bool isVisible() const;

    const std::string& title() const { return _title; }
    void setTitle(std::string title) { _title = std::move(title); }
    NavigationItem& navigationItem() { return _navigationItem; }

    // The navigation controller this screen is on (through its parents), or null.
    NavigationController* navigationController() const;
    ViewController* parent() const { return _parent; }
    void setParent(ViewController* parent) { _parent = parent; }

    // ---- modal screens -------------------------------------------------------------------
    // Refused (false) while this screen already presents one, or for a screen that is
    // presented or on a stack elsewhere.
    bool presentModalViewController(const std::shared_ptr<ViewController>& screen, bool animated);
    // Dismisses the screen this one presents; called on the presented screen, the one that
    // presented it. False when there is none.
    bool dismissModalViewController(bool animated);
    ViewController* modalViewController() const { return _modal.get(); }
    ViewController* presentingViewController() const { return _presenting; }

    // ---- interface file -------------------------------------------------------------------
    // The nib loadView loads with this screen as its owner (its outlet "view" is the view);
    // empty: the screen makes its own view.
    const std::string& nibName() const { return _nibName; }
    void setNibName(std::string name) { _nibName = std::move(name); }
    // Why the last load of the nib failed (logged too); empty when it did not.
    const std::string& nibError() const { return _nibError; }
    // Subclasses add their outlets and actions after the base's ("view").
    void registerNibConnections(NibConnections& connections) override;
    const char* nibClassName() const override { return className(); }
    void setView(std::shared_ptr<View> view);

    // ---- life cycle ----------------------------------------------------------------------
    // Loads the nib when one is named (an empty view when it fails), else makes an empty view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // The default releases the view when it is loaded and not in a window; containers pass it
    // on to the screens they hold first.
    virtual void didReceiveMemoryWarning();

    // What containers call: the hooks run once per change (a will-appear on a screen already
    // appearing does nothing). Containers forward them to the screen they show.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    enum class Appearance
    {
        Disappeared,
        Appearing,
        Appeared,
        Disappearing,
    };
    Appearance appearance() const { return _appearance; }

    Responder* nextResponder() const override;

protected:
    // A container's hooks for the screens it shows (the navigation controller's top).
    virtual void forwardAppearance(bool begin, bool appearing, bool animated)
    {
        (void)begin, (void)appearing, (void)animated;
    }
    // The screen whose view sits straight in the window above this one (this, or a parent).
    ViewController* hostInWindow();

private:
    // Runs `finish` at once, or after sliding the modal view to `to` over kModalDuration.
    void slideModal(bool animated, View* modalView, const Rect& to, const std::function<void()>& finish);

    std::shared_ptr<View> _view;
    std::string _nibName, _nibError;
    std::string _title;
    NavigationItem _navigationItem;
    ViewController* _parent = nullptr;
    std::shared_ptr<ViewController> _modal;
    ViewController* _presenting = nullptr;
    // The host whose view the modal covers and the window it was in, while presented.
    std::weak_ptr<View> _coveredView;
    Window* _modalWindow = nullptr;
    Appearance _appearance = Appearance::Disappeared;
    bool _appearingAnimated = false;
    bool _modalMoving = false;
};

// Makes the screen the window's root: its view fills the window and it appears.
void setRootViewController(Window& window, const std::shared_ptr<ViewController>& screen);

} // namespace Vyx::Kit
