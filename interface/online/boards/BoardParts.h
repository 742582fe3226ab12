#pragma once
// What the leaderboard screens share: the hop to the main thread, the name question of an
// anonymous account, the name screen they push, a label fitted to its text, the footer
// picture, and the board row's cell. Main thread.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "interface/play/challenges/ChallengeListViewController.h"

namespace Vyx::Kit {
class ImageView;
class Label;
} // namespace Vyx::Kit
namespace Vyx::Shell {
class VQViewController;
}

namespace Vyx::Online {

// The work on the main thread, the calling thread waiting with its game pass let go (at once
// on the main thread).
void onMainAndWait(const std::function<void()>& work);
// "You need a name…" through the delegate's yes/no pop-up.
void askForName(std::function<void()> yes, std::function<void()> no);
// A LeaderboardNameViewController from the nib "LeaderboardName".
std::shared_ptr<Shell::VQViewController> makeNameScreen();
// As wide as its text in its font plus the margin, its centre kept.
void fitLabelWidth(Kit::Label& label, float margin);
// An image view of the picture at its own size.
std::shared_ptr<Kit::ImageView> footerImage(const std::string& picture);

// A board row: the row nib's tagged views moved into a cell of the lists' look. The player's
// own row shows its name in the score's colour and the image's highlighted picture.
class LeaderBoardCell : public Play::ChallengeSelectionCell
{
public:
    using ChallengeSelectionCell::ChallengeSelectionCell;
    const char* className() const override { return "LeaderBoardCell"; }
    static std::shared_ptr<LeaderBoardCell> fromRowNib(const std::shared_ptr<Kit::TableViewCell>& loaded,
                                                       const std::string& reuseIdentifier,
                                                       std::initializer_list<int32_t> tags);
    void setText(int32_t tag, const std::string& text);
    // The image view's pictures (an empty name keeps the nib's).
    void setImages(int32_t tag, const std::string& normal, const std::string& highlighted);
    void setOwnRow(bool own, int32_t nameTag, int32_t scoreTag, int32_t imageTag);
    bool ownRow() const { return _own; }

private:
    bool _own = false;
    bool _keptColour = false;
    Kit::Colour _nameColour;
    std::shared_ptr<const Kit::KitImage> _normal, _highlighted;
};

} // namespace Vyx::Online
