/*
 * Implements the shell's shared widgets and registers them by class name. StickyButton keeps its
 * pressed look after a touch and clears that of its siblings, painting each look through the
 * normal control state. AnimatedImageView steps through a list of images on a repeating timer of
 * the main run loop, with _currentFrame naming the image to show next. VQLabel switches to a
 * custom font when the text engine has it, and CommonSectionHeaderView draws a table header in one
 * of two layouts.
 */
#include "interface/shell/widgets/CommonViews.h"

#include <cmath>

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Shell {

// ---- StickyButton ------------------------------------------------------------------------

void StickyButton::registerNibConnections(Kit::NibConnections& connections)
{
    // Outlet names count from 1 and slots from 0, so "other1" fills _others[0].
    for (int32_t i = 0; i < kGroupSize; ++i)
        connections.outlet("other" + std::to_string(i + 1), [this, i](const Kit::NibValue& v, bool apply) {
            // A view of another class, or none, is refused. With apply false the connection is
            // only checked and nothing is stored.
            auto button = std::dynamic_pointer_cast<StickyButton>(v.view);
            if (button && apply)
                _others[size_t(i)] = button;
            return button != nullptr;
        });
    connections.action("touch", [this](Kit::Control&) { touch(); });
}

void StickyButton::awakeFromNib()
{
    _enabledSticky = true;
    auto pairOf = [this](uint32_t state) {
        return Pair{backgroundImageForState(state), titleColourForState(state)};
    };
    // The looks must be copied before updateImage() runs, since it overwrites the normal state
    // they are read from.
    _normal = pairOf(Kit::kStateNormal);
    _highlight = pairOf(Kit::kStateHighlighted);
    _disabled = pairOf(Kit::kStateDisabled);
    _active = _normal;
    updateImage(_active);
}

void StickyButton::updateImage(const Pair& pair)
{
    setBackgroundImage(pair.image, Kit::kStateNormal);
    setTitleColour(pair.colour, Kit::kStateNormal);
}

void StickyButton::highlight()
{
    _active = _highlight;
    updateImage(_active);
}

void StickyButton::unhighlight()
{
    _active = _normal;
    updateImage(_active);
}

void StickyButton::enable()
{
    if (_enabledSticky)
        return;
    _enabledSticky = true;
    // disable() leaves _active alone, so a button that was highlighted before comes back
    // highlighted.
    updateImage(_active);
}

void StickyButton::disable()
{
    if (!_enabledSticky)
        return;
    _enabledSticky = false;
    updateImage(_disabled);
}

void StickyButton::touch()
{
    if (!_enabledSticky)
        return;
    highlight();
    // Siblings are held weakly, so a group whose members name each other does not keep itself
    // alive; empty or expired slots are skipped.
    for (const auto& weak : _others)
        if (auto button = weak.lock())
            button->unhighlight();
}

std::shared_ptr<StickyButton> StickyButton::other(int32_t index) const
{
    // The index counts from 1 like the outlet names; anything outside 1 to kGroupSize gives null.
    return index >= 1 && index <= kGroupSize ? _others[size_t(index - 1)].lock() : nullptr;
}

void StickyButton::setOther(int32_t index, const std::shared_ptr<StickyButton>& button)
{
    if (index >= 1 && index <= kGroupSize)
        _others[size_t(index - 1)] = button;
}

// ---- VQLabel -----------------------------------------------------------------------------

VQLabel::VQLabel(const Kit::Rect& frame) : Kit::Label(frame) { makeCustom(); }

void VQLabel::makeCustom()
{
    // Only the text engine knows its fonts; the null form (no engine yet) takes any name.
    if (auto* vxt = dynamic_cast<Kit::VxtTextRenderer*>(Kit::TextRenderer::installed()); vxt && !vxt->hasFont(kFontName))
    {
        // The label keeps the font it already had.
        Core::kqPrintf("The font \"%s\" wasn't found!\n", kFontName);
        return;
    }
    setFont({kFontName, style().font.size});
}

// ---- AnimatedImageView -------------------------------------------------------------------

AnimatedImageView::~AnimatedImageView() { stopAnimating(); }

void AnimatedImageView::loadAnimation(const std::string& prefix)
{
    unloadAnimations();
    std::vector<std::shared_ptr<const Kit::KitImage>> frames;
    // With the prefix "spin", files spin0.png, spin1.png and spin3.png give two frames, because
    // the gap at 2 ends the search.
    for (int32_t i = 0;; ++i)
    {
        // Frames are read until one is missing: only a missing first frame is an error.
        const std::string name = prefix + std::to_string(i) + ".png";
        std::shared_ptr<const Kit::KitImage> image = i == 0 ? imageNamed(name) : imageNamedIfPresent(name);
        if (!image)
            break;
        frames.push_back(std::move(image));
    }
    setAnimationFrames(std::move(frames));
}

void AnimatedImageView::setAnimationFrames(std::vector<std::shared_ptr<const Kit::KitImage>> frames)
{
    // Stops the timer first, so no tick can index the old list while it is replaced.
    unloadAnimations();
    _images = std::move(frames);
    _animationLength = int32_t(_images.size());
}

void AnimatedImageView::startAnimatingWithInterval(double seconds, int32_t frame)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // Checked before stopping, so a refused call leaves a running animation as it was.
    if (_images.empty() || frame < 0 || frame >= _animationLength || !loop)
        return;
    stopAnimating();
    _currentFrame = frame;
    // Shows the first image now instead of one interval later; the timer then carries on from the
    // next.
    update();
    // The callback holds a bare this, which is why the destructor has to stop the timer.
    _timer = loop->scheduleTimer(seconds, true, [this](Kit::Timer&) { update(); });
}

void AnimatedImageView::update()
{
    // Asked before indexing: a run without _loop ends with _currentFrame equal to
    // _animationLength, for which there is no image.
    if (isDone())
    {
        stopAnimating();
        return;
    }
    setImage(_images[size_t(_currentFrame)]);
    // With three frames the index goes 0, 1, 2 and then back to 0 if _loop is set, otherwise to 3.
    if (++_currentFrame == _animationLength && _loop)
        _currentFrame = 0;
}

void AnimatedImageView::stopAnimating()
{
    if (_timer)
        _timer->invalidate();
    _timer.reset();
}

void AnimatedImageView::setCurrentFrame(int32_t frame)
{
    if (_images.empty() || frame < 0 || frame >= _animationLength)
        return;
    // The index is not advanced, so a running timer shows this frame once more on its next tick
    // before moving on.
    _currentFrame = frame;
    setImage(_images[size_t(frame)]);
}

void AnimatedImageView::terminate()
{
    stopAnimating();
    // Puts the index past the end but keeps the images, so the animation can be started again
    // without loading.
    _currentFrame = _animationLength;
    setImage(nullptr);
}

void AnimatedImageView::unloadAnimations()
{
    stopAnimating();
    // A zero length makes later start and seek calls return early; the image on display is not
    // cleared.
    _currentFrame = _animationLength = 0;
    _images.clear();
}

// ---- CommonSectionHeaderView -------------------------------------------------------------

CommonSectionHeaderView::CommonSectionHeaderView() : Kit::DrawnView(Kit::Rect{0, 0, kWidth, kHeight})
{
    setBackgroundColour(Kit::Colour::clear());
    headerFont();
}

const Kit::Font& CommonSectionHeaderView::headerFont()
{
    static const Kit::Font font{"system-bold", 14};
    return font;
}

void CommonSectionHeaderView::setIndexTitle(std::string title)
{
    _indexTitle = std::move(title);
    setNeedsDisplay();
}

void CommonSectionHeaderView::setDisplayType(int32_t type)
{
    _displayType = type;
    setNeedsDisplay();
}

void CommonSectionHeaderView::draw(Kit::DrawContext& context, const Kit::Rect& bounds) const
{
    (void)bounds;
    const Kit::Font& font = headerFont();
    const Kit::Size text = _indexTitle.empty() ? Kit::Size{0, 0} : context.measureText(_indexTitle, font);
    const Kit::Colour black = Kit::Colour::black(), white = Kit::Colour::white();
    if (_displayType == kSongSettingType)
    {
        if (auto image = imageNamed("SongSettingHeader.png"))
            context.drawImage(image, Kit::Point{0, 0});
        if (auto image = imageNamed("Artist_Detail_TopCellBracketBorder.png"))
            context.drawImage(image, Kit::Point{0, 0});
        // Centres the title on the 320 width at a whole coordinate: a width of 101 gives 109.5,
        // cut to 109, and a black box from 94 that is 131 wide.
        const float c = std::trunc((320 - text.width) * 0.5f);
        context.fillRect({c - 15, 16, text.width + 30, 16}, black);
        if (!_indexTitle.empty())
            context.drawText(_indexTitle, Kit::Point{c, 14}, font, white);
        return;
    }
    // Stretched or squeezed to 320 across while keeping the image's own height.
    if (auto image = imageNamed("Songlist_Header.png"))
        context.drawImage(image, Kit::Rect{0, 0, 320, image->size().height});
    // An empty title measures zero high, so this box vanishes, whereas the song setting layout
    // still paints one 30 wide.
    context.fillRect({4, 6, text.width + 15, text.height}, black);
    if (!_indexTitle.empty())
        context.drawText(_indexTitle, Kit::Point{8, 8}, font, white);
}

void registerCommonViewClasses()
{
    Kit::ClassRegistry& r = Kit::ClassRegistry::shared();
    r.registerView<StickyButton>("StickyButton");
    r.registerView<VQLabel>("VQLabel");
    r.registerView<FloatableTableView>("FloatableTableView");
    r.registerView<AnimatedImageView>("AnimatedImageView");
    r.registerView<CommonSectionHeaderView>("CommonSectionHeaderView");
}

} // namespace Vyx::Shell
