#pragma once
// The challenge details' two pages: the criteria page (what to do next, and the medals or the
// challenge done, each a block of the challenge data's own texts) and the reward page (what
// each medal and the whole challenge give). The blocks load their look from their nibs with
// themselves as owner; every text that may run long is fitted to its lines and pushes what
// follows down. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit {
class Label;
class ScrollView;
} // namespace Vyx::Kit
namespace Vyx::Game::Data {
class ChallengeDesc;
class RewardList;
} // namespace Vyx::Game::Data

namespace Vyx::Play {

// The label as many lines high as its text needs in its width; x, y and width stay.
void fitLabel(Kit::Label& label);
// The medal's name as the tuning gives it (0 bronze, 1 silver, 2 gold); empty for another.
std::string medalName(int32_t medal);

class ChallengeDetailsCriteriaSubView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr const char* kNibName = "ChallengeDetailCriteriaSubView";
    ChallengeDetailsCriteriaSubView();
    const char* className() const override { return "ChallengeDetailsCriteriaSubView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;

    // What to do next: the current tier's text with the medal it unlocks, or the text alone.
    // A block given is filled again from its nib's layout instead of a new one loaded.
    static std::shared_ptr<ChallengeDetailsCriteriaSubView>
    initCriteriaWithChallenge(const Game::Data::ChallengeDesc& c, std::shared_ptr<ChallengeDetailsCriteriaSubView> reuse = {});
    // A done tier (medal 0-2) or the whole challenge (-1): its title and text, no unlocks.
    static std::shared_ptr<ChallengeDetailsCriteriaSubView>
    initCompletedWithChallenge(const Game::Data::ChallengeDesc& c, int32_t medal,
                               std::shared_ptr<ChallengeDetailsCriteriaSubView> reuse = {});

    float currFrameHeight() const { return _currFrameHeight; }
    Kit::Label* title() const { return _title.get(); }
    Kit::Label* criteria() const { return _criteria.get(); }
    Kit::Label* unlocksTitle() const { return _unlocksTitle.get(); }
    Kit::Label* unlocksText() const { return _unlocksText.get(); }
    const std::shared_ptr<Kit::View>& subView() const { return _subView; }

private:
    bool ready() const;
    // Back to the nib's frames and shown labels, nothing stacked.
    void restart();
    // The text under the title's place, title hidden (the untiered form).
    void showTextAlone(const std::string& text);
    void finish();
    std::shared_ptr<Kit::View> _subView;
    std::shared_ptr<Kit::Label> _title, _criteria, _unlocksTitle, _unlocksText;
    float _currFrameHeight = 0;
    // The nib's spacings, measured before anything moves, and its frames.
    float _spacing1 = 0, _spacing2 = 0, _bottomMargin = 0;
    Kit::Rect _nibFrames[5];
    std::string _nibTexts[4];
};

class ChallengeDetailsSectionHeaderView : public Kit::View, public Kit::NibConnectable
{
public:
    static constexpr const char* kNibName = "ChallengeDetailsSectionHeaderView";
    explicit ChallengeDetailsSectionHeaderView(const std::string& name);
    const char* className() const override { return "ChallengeDetailsSectionHeaderView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;

    // Each fills the section anew: the blocks of an earlier fill are filled again, the ones
    // left over dropped.
    void populateWithNextChallengeCriteria(const Game::Data::ChallengeDesc& c);
    void populateWithCompletedChallengeCriteria(const Game::Data::ChallengeDesc& c);
    // The section's name, centred at its width plus ten.
    void setName(const std::string& name);

    float currFrameHeight() const { return _currFrameHeight; }
    Kit::Label* sectionName() const { return _sectionName.get(); }
    const std::shared_ptr<Kit::View>& subView() const { return _subView; }

private:
    void restart();
    // The next block of the earlier fill, if any.
    std::shared_ptr<ChallengeDetailsCriteriaSubView> reusable() const;
    void stack(const std::shared_ptr<ChallengeDetailsCriteriaSubView>& block);
    void dropUnused();
    std::shared_ptr<Kit::View> _subView;
    std::shared_ptr<Kit::Label> _sectionName;
    float _currFrameHeight = 0;
    std::vector<std::shared_ptr<ChallengeDetailsCriteriaSubView>> _blocks;
    size_t _used = 0;
    std::string _name;
    bool _named = false;
};

namespace ChallengePages {
constexpr float kSectionTop = 7, kSectionGap = 20;
constexpr float kRewardTop = 10, kRewardGap = 30, kRewardBottom = 10;
constexpr int32_t kAreaTag = 1;
constexpr int32_t kIconTag = 2, kMedalTag = 3, kStatTag = 4, kGearHeadingTag = 5, kGearTag = 6;
constexpr const char* kRewardInfoNib = "ChallengeDetailRewardInfo";

// The criteria page's area (tag 1 of the page) emptied and filled: CRITERIA while not
// complete, COMPLETE once complete or a tier is done.
void buildCriteria(Kit::ScrollView& area, const Game::Data::ChallengeDesc& c);
// The reward page's area filled: a block per rewarding hidden tier, then BONUS for the
// challenge's own rewards.
void buildRewards(Kit::ScrollView& area, const Game::Data::ChallengeDesc& c);
// Fills a reward block's texts (tags 4-6) from the list; answers the height used.
float formatRewardText(const Game::Data::RewardList* rewards, Kit::View& rewardView);
} // namespace ChallengePages

} // namespace Vyx::Play
