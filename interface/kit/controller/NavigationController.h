#pragma once
// The navigation controller: a stack of screens under a navigation bar. Push slides the new
// screen in from the right while the old one leaves to the left (pop the other way), over
// kSlideDuration; the screens hear will-appear and will-disappear as the slide starts and
// did-appear and did-disappear when it ends, and only the shown screen's view stays in the
// tree. The bar shows the top screen's title (its navigation item's, else its own) and items.
// A change asked while a slide runs first ends that slide where it was going.
#include <functional>
#include <memory>
#include <vector>

#include "interface/kit/controller/NavigationBar.h"
#include "interface/kit/controller/ViewController.h"

namespace Vyx::Kit
{

class NavigationController : public ViewController
{
public:
    static constexpr double kSlideDuration = 0.35;
    static constexpr double kBarDuration = 0.2;

    explicit NavigationController(std::shared_ptr<ViewController> root);
    const char* className() const override { return "NavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return _stack; }
    ViewController* topViewController() const { return _stack.empty() ? nullptr : _stack.back().get(); }

    // Refused (false) for null, for a screen already on a stack and for one presented modally.
    bool pushViewController(const std::shared_ptr<ViewController>& screen, bool animated);
    // The popped screen; null at the root.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // The screens popped, top first; empty when the screen is not on the stack or on top.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* screen, bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    // A new stack (an empty one or one with nulls is refused); the slide is a push when the new
    // top was not on the old stack, else a pop.
    bool setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated);

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return _barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    // The bar's background image (stretched over it).
    void setNavigationBarBackgroundImage(std::shared_ptr<const KitImage> image);
    // Re-reads the top screen's title and items into the bar.
    void updateNavigationBar();

    bool isTransitioning() const { return static_cast<bool>(_finishSlide); }

    void loadView() override;
    void didReceiveMemoryWarning() override;

protected:
    void forwardAppearance(bool begin, bool appearing, bool animated) override;

private:
    void adopt(ViewController& screen);
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, int direction,
                    bool animated, std::vector<std::shared_ptr<ViewController>> released);
    Rect contentFrame() const;
    void finishRunningSlide();

    std::vector<std::shared_ptr<ViewController>> _stack;
    std::shared_ptr<NavigationBar> _bar;
    std::shared_ptr<View> _content;
    bool _barHidden = false;
    std::function<void()> _finishSlide;
};

} // namespace Vyx::Kit
