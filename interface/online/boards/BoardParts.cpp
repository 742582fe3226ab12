/*
 * Holds the pieces the leaderboard screens share: work moved to the main thread, the prompt and
 * screen for a name, label and footer sizing, and a table row. The row takes its tagged views from
 * a loaded nib cell, and its setters find them again by tag, skipping a tag that is missing or of
 * another kind. Call setImages before setOwnRow, which shows the pictures stored by it.
 */
#include "interface/online/boards/BoardParts.h"

#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {

void onMainAndWait(const std::function<void()>& work)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // On the main thread the work runs directly, since queueing it and waiting would block the
    // very thread that has to run it. Without a main loop there is no queue, so it runs on the
    // caller's thread.
    if (!loop || loop->queue().isMainThread())
        work();
    else
    {
        // The waiting thread's pass goes meanwhile: the work may save (the pending name change
        // does), and a save runs between passes, so it waited for the pass that waited for it.
        Shell::PassLock::Released away;
        loop->queue().performAndWait(work);
    }
}

void askForName(std::function<void()> yes, std::function<void()> no)
{
    Play::playMenu().showYesNoPopUp(
        Shell::localizedString(
            "You need a name to identify your entries on the Leaderboards. Would you like to enter a Leaderboard name now?"),
        std::move(yes), std::move(no));
}

std::shared_ptr<Shell::VQViewController> makeNameScreen()
{
    auto screen = std::make_shared<LeaderboardNameViewController>();
    screen->setNibName("LeaderboardName");
    return screen;
}

void fitLabelWidth(Kit::Label& label, float margin)
{
    // The margin is the total for both sides, and the label grows or shrinks about its centre.
    // With x 100 and width 80 the centre is 140; text 50 wide and margin 10 give width 60 and x
    // 110. Set the text first, as it is what gets measured.
    const float width = Kit::TextRenderer::current().measure(label.text(), label.style(), 0).width + margin;
    Kit::Rect f = label.frame();
    const float centre = f.origin.x + f.size.width / 2;
    f.size.width = width;
    f.origin.x = centre - width / 2;
    label.setFrame(f);
}

std::shared_ptr<Kit::ImageView> footerImage(const std::string& picture)
{
    auto footer = std::make_shared<Kit::ImageView>();
    std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(picture);
    // A missing picture gives an empty footer of size 0 by 0, not null. The size is read before
    // the image is moved away below.
    const Kit::Size size = image ? image->size() : Kit::Size{0, 0};
    footer->setFrame({0, 0, size.width, size.height});
    footer->setImage(std::move(image));
    return footer;
}

// ---- the board row -----------------------------------------------------------------------

std::shared_ptr<LeaderBoardCell> LeaderBoardCell::fromRowNib(const std::shared_ptr<Kit::TableViewCell>& loaded,
                                                             const std::string& reuseIdentifier,
                                                             std::initializer_list<int32_t> tags)
{
    auto row = std::make_shared<LeaderBoardCell>(reuseIdentifier);
    // Without a nib cell the row comes back bare, and the setters then find no tags and change
    // nothing.
    if (!loaded)
        return row;
    row->setFrame(loaded->frame());
    for (int32_t tag : tags)
        if (Kit::View* tagged = loaded->viewWithTag(tag))
        {
            // The superview may hold the last reference, so this one keeps the view alive between
            // removal and adding.
            std::shared_ptr<Kit::View> moved = tagged->shared_from_this();
            moved->removeFromSuperview();
            row->addSubview(moved);
        }
    row->selectedBackgroundColour = Kit::Colour::clear();
    return row;
}

void LeaderBoardCell::setText(int32_t tag, const std::string& text)
{
    if (auto* label = dynamic_cast<Kit::Label*>(viewWithTag(tag)))
        label->setText(text);
}

void LeaderBoardCell::setImages(int32_t tag, const std::string& normal, const std::string& highlighted)
{
    auto* image = dynamic_cast<Kit::ImageView*>(viewWithTag(tag));
    if (!image)
        return;
    // Each picture is stored once, so a reused row ignores other names given later; one that
    // failed to load is tried again. An empty name takes the picture now in the view.
    if (!_normal)
        _normal = normal.empty() ? image->image() : Shell::imageNamed(normal);
    if (!_highlighted)
        _highlighted = Shell::imageNamed(highlighted);
}

void LeaderBoardCell::setOwnRow(bool own, int32_t nameTag, int32_t scoreTag, int32_t imageTag)
{
    _own = own;
    auto* name = dynamic_cast<Kit::Label*>(viewWithTag(nameTag));
    auto* score = dynamic_cast<Kit::Label*>(viewWithTag(scoreTag));
    // The label's first colour is kept before it can be overwritten. If a white name turns yellow
    // for the player's own row, reuse for another player restores white; storing it on every call
    // would keep yellow.
    if (name && !_keptColour)
        _nameColour = name->style().colour, _keptColour = true;
    // Without a score label to copy from, even the player's own row keeps the name's first colour.
    if (name)
        name->setTextColour(own && score ? score->style().colour : _nameColour);
    if (auto* image = dynamic_cast<Kit::ImageView*>(viewWithTag(imageTag)))
        image->setImage(own ? _highlighted : _normal);
}

} // namespace Vyx::Online
