#pragma once
// The screens' common views: the sticky button of tab and radio groups, the label in the
// game's display font, the table whose headers may scroll with the rows, the image view that
// plays numbered pictures on a timer, and the drawn header of a list section. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/kit/view/Label.h"

namespace Vyx::Kit {
class Timer;
}

namespace Vyx::Shell {

// A button that stays highlighted after its touch and unhighlights the others of its group.
// Its look is a pair of a background picture and a title colour put on the normal state.
class StickyButton : public Kit::Button, public Kit::NibConnectable, public Kit::NibAwakable
{
public:
    static constexpr int32_t kGroupSize = 5;
    using Kit::Button::Button;
    const char* className() const override { return "StickyButton"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;
    // Takes the normal, highlighted and disabled pairs from the states the nib gave.
    void awakeFromNib() override;

    struct Pair
    {
        std::shared_ptr<const Kit::KitImage> image;
        Kit::Colour colour = Kit::Colour::white();
    };
    void updateImage(const Pair& pair);
    void highlight();
    void unhighlight();
    void enable();
    void disable();
    // The touch action (also sent by screens to choose a button from code).
    void touch();

    bool enabled() const { return _enabledSticky; }
    // A disabled choice stays a touchable control: the dump tells it by this.
    ShownValues shownValues() const override { return {{"stickyEnabled", _enabledSticky}}; }
    const Pair& normalPair() const { return _normal; }
    const Pair& activePair() const { return _active; }
    const Pair& highlightPair() const { return _highlight; }
    const Pair& disabledPair() const { return _disabled; }
    void setNormalPair(Pair pair) { _normal = std::move(pair); }
    void setHighlightPair(Pair pair) { _highlight = std::move(pair); }
    void setDisabledPair(Pair pair) { _disabled = std::move(pair); }
    // The others of the group, 1 to 5; null for an absent one. Held weakly: the group's
    // buttons name each other and the view tree owns them (decision 1400).
    std::shared_ptr<StickyButton> other(int32_t index) const;
    void setOther(int32_t index, const std::shared_ptr<StickyButton>& button);

private:
    bool _enabledSticky = true;
    Pair _normal, _active, _highlight, _disabled;
    std::array<std::weak_ptr<StickyButton>, kGroupSize> _others;
};

// A label in "Brevant-Black" at its size; a missing font is logged and the nib's kept.
class VQLabel : public Kit::Label, public Kit::NibAwakable
{
public:
    static constexpr const char* kFontName = "Brevant-Black";
    VQLabel() = default;
    explicit VQLabel(const Kit::Rect& frame);
    const char* className() const override { return "VQLabel"; }
    void awakeFromNib() override { makeCustom(); }
    void makeCustom();
};

// A table that answers whether its section headers and footers stay pinned; by default they
// scroll with the rows (decision 1620).
class FloatableTableView : public Kit::TableView
{
public:
    using Kit::TableView::TableView;
    const char* className() const override { return "FloatableTableView"; }
    bool floatsSectionHeaders() const override { return _floatHeaders; }
    bool floatHeaders() const { return _floatHeaders; }
    void setFloatHeaders(bool on)
    {
        _floatHeaders = on;
        setNeedsLayout();
    }
    bool floatFooters() const { return _floatFooters; }
    void setFloatFooters(bool on) { _floatFooters = on; }

private:
    bool _floatHeaders = false, _floatFooters = false;
};

// Plays the pictures prefix0.png, prefix1.png ... one a timer step.
class AnimatedImageView : public Kit::ImageView
{
public:
    using Kit::ImageView::ImageView;
    // Its timer calls it: destruction stops the timer first.
    ~AnimatedImageView() override;
    const char* className() const override { return "AnimatedImageView"; }

    // Loads prefix + index + ".png" from 0 until the first that is not there.
    void loadAnimation(const std::string& prefix);
    // Loaded pictures (tests, subclasses).
    void setAnimationFrames(std::vector<std::shared_ptr<const Kit::KitImage>> frames);
    void startAnimatingWithInterval(double seconds, int32_t frame = 0);
    void update();
    bool isDone() const { return _currentFrame >= _animationLength; }
    void stopAnimating();
    void setCurrentFrame(int32_t frame);
    int32_t currentFrame() const { return _currentFrame; }
    int32_t animationLength() const { return _animationLength; }
    void terminate();
    void unloadAnimations();
    bool loop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    bool hasTimer() const { return _timer != nullptr; }

private:
    std::vector<std::shared_ptr<const Kit::KitImage>> _images;
    std::shared_ptr<Kit::Timer> _timer;
    int32_t _currentFrame = 0;
    int32_t _animationLength = 0;
    bool _loop = false;
};

// A list section's header: type 1 the song set-up look, any other the song list look.
class CommonSectionHeaderView : public Kit::DrawnView
{
public:
    static constexpr float kWidth = 317, kHeight = 31;
    static constexpr int32_t kSongSettingType = 1;
    CommonSectionHeaderView();
    const char* className() const override { return "CommonSectionHeaderView"; }

    // The one bold 14-point font of every header.
    static const Kit::Font& headerFont();
    const std::string& indexTitle() const { return _indexTitle; }
    void setIndexTitle(std::string title);
    int32_t displayType() const { return _displayType; }
    void setDisplayType(int32_t type);

protected:
    void draw(Kit::DrawContext& context, const Kit::Rect& bounds) const override;

private:
    std::string _indexTitle;
    int32_t _displayType = 0;
};

// Registers the common views by class name for the interface files.
void registerCommonViewClasses();

} // namespace Vyx::Shell
