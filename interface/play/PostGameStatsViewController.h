#pragma once
// The results screen of the Stats tab: the song just played (title, artist, difficulty,
// instrument), its stars, score, accuracy with the percent sign placed after the centred
// number, best streak with the new-best marks; while online the high-score brag and the
// song's leaderboard; the tell-a-friend mail. Main thread.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "interface/play/PostGameBaseViewController.h"

namespace Vyx::Kit {
class ImageView;
class Label;
} // namespace Vyx::Kit

namespace Vyx::Play {

class PostGameStatsViewController : public PostGameBaseViewController
{
public:
    static constexpr const char* kNibName = "PostGameStats";
    // The brag's star word by the stars (6: a golden five); "" outside 0 to 6.
    static std::string starWordKey(int32_t stars);
    // The percent sign's x: 3 points after the number centred in the accuracy label.
    static float percentSignX(float labelX, float labelWidth, float textWidth) { return labelX + labelWidth / 2 + textWidth / 2 + 3; }

    PostGameStatsViewController() { setNibName(kNibName); }
    const char* className() const override { return "PostGameStatsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void gotoStatsScreen() override {}
    void initSongInfo();
    void initSongStats();
    void refreshBragButton();
    void refreshLeaderBoardButton();
    void gotoLeaderboard();
    void gotoEmailTellAFriend();
    void brag();
    void bragPopUpYes();
    void enterFacebookSetup();
    void closePopUp();
    // The brag's six strings: artist, title, star word, instrument, grouped score, difficulty.
    std::vector<std::string> bragArguments() const;
    bool bragButtonShown() const { return _bragShown; }

    Kit::Label* songName() const { return _songName.get(); }
    Kit::Label* artistName() const { return _artistName.get(); }
    Kit::Label* difficultyLabel() const { return _difficultyLabel.get(); }
    Kit::Label* instrumentLabel() const { return _instrumentLabel.get(); }
    Kit::ImageView* star(int32_t k) const { return k >= 1 && k <= 5 ? _stars[size_t(k - 1)].get() : nullptr; }
    Kit::Label* score() const { return _score.get(); }
    Kit::Label* accuracy() const { return _accuracy.get(); }
    Kit::Label* percentSign() const { return _percentSign.get(); }
    Kit::Label* noteStreakLabel() const { return _noteStreakLabel.get(); }
    Kit::ImageView* bestScoreImage() const { return _bestScoreImage.get(); }
    Kit::ImageView* bestAccuracyImage() const { return _bestAccuracyImage.get(); }
    Kit::ImageView* bestNoteStreakImage() const { return _bestNoteStreakImage.get(); }
    Kit::Button* leaderBoardButton() const { return _leaderBoardButton.get(); }

private:
    std::shared_ptr<Kit::Label> _songName, _artistName, _difficultyLabel, _instrumentLabel;
    std::array<std::shared_ptr<Kit::ImageView>, 5> _stars;
    std::shared_ptr<Kit::Label> _score, _accuracy, _percentSign, _noteStreakLabel;
    std::shared_ptr<Kit::ImageView> _bestScoreImage, _bestAccuracyImage, _bestNoteStreakImage;
    std::shared_ptr<Kit::Button> _leaderBoardButton;
    bool _bragShown = false;
};

} // namespace Vyx::Play
