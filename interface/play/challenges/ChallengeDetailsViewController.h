#pragma once
// One challenge and its start: the header (name, type, completion mark, medals), the criteria
// and reward pages side by side with their page dots, the leaderboard notice, the brag (the
// right-top button while connected) and Play, which hands the challenge's restrictions to the
// game set-up (one song the song list has) or to the song selection. Optional background
// music. A game started while this screen is on the stack counts as a challenge game. Main
// thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/play/challenges/Challenge.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class ImageView;
class Label;
class PageControl;
class ScrollView;
class View;
} // namespace Vyx::Kit

namespace Vyx::Play {

class GameRestrictions;

class ChallengeDetailsViewController : public Shell::VQViewController
{
public:
    static constexpr const char* kNibName = "ChallengeDetails";
    static constexpr const char* kCriteriaNib = "ChallengeDetailCriteria";
    static constexpr const char* kRewardNib = "ChallengeDetailReward";
    static constexpr const char* kNoLeaderBoard = "ERROR: No Leader Board";
    static constexpr const char* kCompleteMark = "CheckMark_Lrg.png";

    const char* className() const override { return "ChallengeDetailsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    const Challenge& challenge() const { return _challenge; }
    void setChallenge(Challenge challenge) { _challenge = challenge; }
    bool playButtonEnabled() const { return _playButtonEnabled; }
    void setPlayButtonEnabled(bool on) { _playButtonEnabled = on; }
    bool rewardButtonsEnabled() const { return _rewardButtonsEnabled; }
    void setRewardButtonsEnabled(bool on) { _rewardButtonsEnabled = on; }
    bool playBackgroundMusic() const { return _playBackgroundMusic; }
    void setPlayBackgroundMusic(bool on) { _playBackgroundMusic = on; }
    // The two page screens: criteria, reward.
    const std::vector<std::shared_ptr<Kit::ViewController>>& sectionArray() const { return _sectionArray; }

    // ---- actions -------------------------------------------------------------------------
    void playButtonClicked();
    // The same start from a pop-up button, then the pop-up closed.
    void gotoChallenge();
    void changePage();
    void scrollViewDidScroll();
    void scrollViewDidEndDecelerating();
    void back() override;
    void brag();
    void enterFacebookSetup();
    void closePopUp();
    // With the select sound first (a pop-up button).
    void closePopUpWithSound();

    // ---- builders ------------------------------------------------------------------------
    void initializeHeader();
    void initializeCriteriaView();
    void initializeRewardView();
    void setUpChallengeLeaderBoard();
    // The restrictions of the challenge and the screen they go to (steps the start shares).
    std::shared_ptr<Shell::VQViewController> makeStartScreen();

    // ---- outlets -------------------------------------------------------------------------
    Kit::ScrollView* scrollView() const { return _scrollView.get(); }
    Kit::PageControl* pageControl() const { return _pageControl.get(); }
    Kit::Label* challengeNameLabel() const { return _challengeNameLabel.get(); }
    Kit::Label* challengeTypeLabel() const { return _challengeTypeLabel.get(); }
    Kit::ImageView* statusIcon() const { return _statusIcon.get(); }
    Kit::View* medalView() const { return _medalView.get(); }
    Kit::ImageView* bronze() const { return _bronze.get(); }
    Kit::ImageView* silver() const { return _silver.get(); }
    Kit::ImageView* gold() const { return _gold.get(); }
    Kit::Button* playButton() const { return _playButton.get(); }
    Kit::Label* errorLabel() const { return _errorLabel.get(); }
    // The scrolling area (tag 1) of page 0 (criteria) or 1 (reward); null before the load.
    Kit::ScrollView* pageArea(int32_t page) const;
    bool bragOffered() const { return _bragOffered; }

private:
    void start();
    void refreshBragButton();
    Challenge _challenge;
    bool _playButtonEnabled = true, _rewardButtonsEnabled = false, _playBackgroundMusic = false;
    bool _pageControlUsed = false, _bragOffered = false;
    std::vector<std::shared_ptr<Kit::ViewController>> _sectionArray;
    std::shared_ptr<Kit::ScrollView> _scrollView;
    std::shared_ptr<Kit::PageControl> _pageControl;
    std::shared_ptr<Kit::Label> _challengeNameLabel, _challengeTypeLabel, _errorLabel;
    std::shared_ptr<Kit::ImageView> _statusIcon, _bronze, _silver, _gold;
    std::shared_ptr<Kit::View> _medalView;
    std::shared_ptr<Kit::Button> _playButton;
};

} // namespace Vyx::Play
