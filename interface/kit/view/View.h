#pragma once
// The retained view tree. A view has a frame in its superview's coordinates (kept as a centre
// and a bounds size), bounds whose origin is the offset of its content (scrolling), alpha,
// hidden, clips-to-bounds, a background colour or image, user interaction, exclusive touch, a
// tag and an accessibility label, and its subviews in back-to-front order. Frame, centre,
// bounds, alpha and background colour animate inside an animation block: the model value
// changes at once (layout and hit tests read it), the shown value (what a snapshot draws)
// follows the animation. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "interface/kit/base/KitGeometry.h"
#include "interface/kit/view/Responder.h"

namespace Vyx::Kit
{

class DisplayList;
class KitImage;
class Window;

class View : public Responder, public std::enable_shared_from_this<View>
{
public:
    // The animated properties' track numbers.
    enum AnimatedProperty : int32_t
    {
        kAnimCenter = 0,
        kAnimBounds = 1,
        kAnimAlpha = 2,
        kAnimColour = 3,
    };
    // Views below this alpha take no touches.
    static constexpr float kHitAlpha = 0.01f;

    View() = default;
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The name the class registry and the view dumps know the class by.
    virtual const char* className() const { return "View"; }

    // ---- geometry ------------------------------------------------------------------------
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return _bounds; }
    void setBounds(const Rect& bounds);
    Point center() const { return _center; }
    void setCenter(Point center);
    // What a snapshot draws (the animated values).
    Rect shownFrame() const;
    Rect shownBounds() const { return _shownBounds; }
    float shownAlpha() const { return _shownAlpha; }
    Colour shownBackgroundColour() const { return _shownColour; }

    // ---- appearance ----------------------------------------------------------------------
    float alpha() const { return _alpha; }
    void setAlpha(float alpha);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    bool clipsToBounds() const { return _clips; }
    void setClipsToBounds(bool clips) { _clips = clips; }
    Colour backgroundColour() const { return _colour; }
    void setBackgroundColour(const Colour& colour);
    // Drawn stretched over the bounds, under the content; a stretchable image keeps its caps.
    const std::shared_ptr<const KitImage>& backgroundImage() const { return _backgroundImage; }
    void setBackgroundImage(std::shared_ptr<const KitImage> image) { _backgroundImage = std::move(image); }

    // ---- touches and identity ------------------------------------------------------------
    bool isUserInteractionEnabled() const { return _interaction; }
    void setUserInteractionEnabled(bool on) { _interaction = on; }
    bool isExclusiveTouch() const { return _exclusive; }
    void setExclusiveTouch(bool on) { _exclusive = on; }
    // A view that passes touches through takes none itself: a touch on none of its subviews
    // goes to the views behind it (a strip of buttons over a control of its own size).
    bool passesTouchesThrough() const { return _passesThrough; }
    void setPassesTouchesThrough(bool on) { _passesThrough = on; }
    int32_t tag() const { return _tag; }
    void setTag(int32_t tag) { _tag = tag; }
    const std::string& accessibilityLabel() const { return _accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { _accessibilityLabel = std::move(label); }

    // ---- the tree ------------------------------------------------------------------------
    View* superview() const { return _superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
    // Adding a view takes it from its old superview first; adding a view to itself or to one
    // of its own subviews is refused (false).
    bool addSubview(const std::shared_ptr<View>& view);
    bool insertSubview(const std::shared_ptr<View>& view, size_t index);
    bool insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    bool insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const;
    // This view or the first of its descendants, depth first, with the tag.
    View* viewWithTag(int32_t tag);
    // The window this view is in, null when it is in none.
    Window* window() const;
    virtual Window* asWindow() const { return nullptr; }

    // ---- layout --------------------------------------------------------------------------
    void setNeedsLayout() { _needsLayout = true; }
    bool needsLayout() const { return _needsLayout; }
    // Lays out this view when marked, then its subviews, depth first.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return size; }
    void sizeToFit();

    // ---- coordinates and hit testing -----------------------------------------------------
    // A point of this view's coordinates in another's (null: the window's) and back.
    Point convertPointTo(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    virtual bool pointInside(Point p) const;
    // The deepest view under the point (this view's coordinates) that takes touches: hidden
    // views, views below alpha 0.01 and views with interaction off skip their subtree.
    virtual View* hitTest(Point p);
    // Besides interaction: whether this view takes touches now (a disabled control does not).
    virtual bool takesTouches() const { return true; }

    // A scroll view takes touches over from its subviews once they move: the window tells the
    // nearest such ancestor of a touched view what the touch does, and when it answers true to
    // a move the subview's touch is cancelled and the rest goes to the ancestor.
    virtual bool interceptsSubviewTouches() const { return false; }
    virtual void interceptBegan(Touch& touch) { (void)touch; }
    virtual bool interceptMoved(Touch& touch)
    {
        (void)touch;
        return false;
    }
    virtual void interceptEnded(Touch& touch) { (void)touch; }

    // The controller whose root view this is (set by the controller), for the responder chain.
    Responder* owningController() const { return _controller; }
    void setOwningController(Responder* controller) { _controller = controller; }
    Responder* nextResponder() const override;

    // ---- first responder -----------------------------------------------------------------
    // The window's first responder takes its typed text and keys. A view becomes it only in
    // a window and when it says it can; a view leaving its window stops being it.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Whether the platform's text input (input method, on-screen keyboard) runs while this
    // view is first responder.
    virtual bool wantsTextInput() const { return false; }
    // The window tells the view after the change.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

    // ---- drawing -------------------------------------------------------------------------
    // Adds this view's own content (over its background, under its subviews) to the list, in
    // its own coordinates (shown bounds: the content offset is already applied by the caller).
    virtual void drawContent(DisplayList& list) const { (void)list; }
    // Adds what sits over the subviews too (a scroll view's indicators, a table's index), in
    // the same coordinates, within the same clip.
    virtual void drawOverlay(DisplayList& list) const { (void)list; }
    // What a view that draws itself shows beyond its text (a row's stars), by name, in the
    // order a UI script's dump writes them; none in the base.
    using ShownValues = std::vector<std::pair<std::string, std::variant<bool, int64_t, std::string>>>;
    virtual ShownValues shownValues() const { return {}; }

    // The tree changed under a window: views that care (a controller's appearance) hear it.
    virtual void didMoveToWindow() {}

protected:
    void animate(int32_t property, int32_t components, float* shown, const float* oldModel, const float* target);

private:
    bool canAdopt(const View* view) const;
    void detach();
    void notifyWindowChange();

    Point _center;
    Rect _bounds;
    float _alpha = 1;
    Colour _colour = Colour::clear();
    Point _shownCenter;
    Rect _shownBounds;
    float _shownAlpha = 1;
    Colour _shownColour = Colour::clear();
    std::shared_ptr<const KitImage> _backgroundImage;
    bool _hidden = false;
    bool _clips = false;
    bool _interaction = true;
    bool _exclusive = false;
    bool _passesThrough = false;
    bool _needsLayout = true;
    int32_t _tag = 0;
    std::string _accessibilityLabel;
    View* _superview = nullptr;
    std::vector<std::shared_ptr<View>> _subviews;
    Responder* _controller = nullptr;
};

} // namespace Vyx::Kit
