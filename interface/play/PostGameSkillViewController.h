#pragma once
// The results screen of the Skill points tab: under the played instrument's rock-rank header,
// one scrolling column of what the song earned (the ranks reached, the skill points, the
// challenges completed with the song's and the instrument's progress); while online, the brag
// of the new rock rank. Main thread.
#include <memory>

#include "interface/play/PostGameBaseViewController.h"

namespace Vyx::Kit {
class ScrollView;
}

namespace Vyx::Play {

class PostGameSectionHeaderView;

class PostGameSkillViewController : public PostGameBaseViewController
{
public:
    static constexpr const char* kNibName = "PostGameSkillPoints";

    PostGameSkillViewController() { setNibName(kNibName); }
    const char* className() const override { return "PostGameSkillViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void gotoSkillPointsScreen() override {}
    void refreshBragButton();
    void brag();
    void bragPopUpYes();
    void enterFacebookSetup();
    void closePopUp();
    void initializeRanksEarnedSection();
    void initializeSkillPointsEarnedSection();
    void initializeCompletedChallengesSections();

    bool bragButtonShown() const { return _bragShown; }
    Kit::View* headerView() const { return _headerView.get(); }
    Kit::ScrollView* scrollView() const { return _scrollView.get(); }
    float currFrameHeight() const { return _currFrameHeight; }
    // The sections in column order.
    const std::vector<std::shared_ptr<PostGameSectionHeaderView>>& sections() const { return _sections; }

private:
    void place(const std::shared_ptr<PostGameSectionHeaderView>& section);

    std::shared_ptr<Kit::View> _headerView;
    std::shared_ptr<Kit::ScrollView> _scrollView;
    std::vector<std::shared_ptr<PostGameSectionHeaderView>> _sections;
    float _currFrameHeight = 0;
    bool _bragShown = false;
};

} // namespace Vyx::Play
