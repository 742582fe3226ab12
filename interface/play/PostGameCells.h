#pragma once
// The blocks of the rock-rank screen's column: a section with its header, the macro cell (a
// rank reached, the skill-point total, a completed challenge, or none completed) and the micro
// cell (a reward, or a source of skill points). Each loads its look from its nib with itself as
// owner and stacks its children, growing to fit. Only a completed challenge takes a tap. Main
// thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit {
class Button;
class ImageView;
class Label;
} // namespace Vyx::Kit
namespace Vyx::Game::Data {
class ChallengeDesc;
class Reward;
class RockRank;
} // namespace Vyx::Game::Data
namespace Vyx::Shell {
class UIVQProgressView;
}

namespace Vyx::Play {

// A block's nib loaded with the block as owner, the block framed as its subView.
class PostGameBlock : public Kit::View, public Kit::NibConnectable
{
public:
    const char* nibClassName() const override { return className(); }
    const std::shared_ptr<Kit::View>& subView() const { return _subView; }
    float currFrameHeight() const { return _currFrameHeight; }
    // Below the blocks stacked so far, at its own size.
    void stack(const std::shared_ptr<Kit::View>& child);
    // The block's height becomes the stacked height.
    void fitHeight();

protected:
    bool load(const char* nib);
    std::shared_ptr<Kit::View> _subView;
    float _currFrameHeight = 0;
};

class PostGameMicroCell : public PostGameBlock
{
public:
    static constexpr const char* kNibName = "PostGameSkillMicroCell";
    PostGameMicroCell();
    const char* className() const override { return "PostGameMicroCell"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    static std::shared_ptr<PostGameMicroCell> withReward(const Game::Data::Reward& reward);
    static std::shared_ptr<PostGameMicroCell> fromChallengeSP(int32_t points);
    static std::shared_ptr<PostGameMicroCell> fromNotesHitSP(int32_t points);
    void cellClicked() {}

    Kit::ImageView* icon() const { return _icon.get(); }
    Kit::Label* text() const { return _text.get(); }
    Kit::Label* subtext() const { return _subtext.get(); }
    Kit::Button* cell() const { return _cell.get(); }

private:
    void setIcon(const char* name);
    // text keeps its place and takes its text's width; subtext follows it to the right edge.
    void layOutLabels();
    std::shared_ptr<Kit::Button> _cell;
    std::shared_ptr<Kit::ImageView> _icon;
    std::shared_ptr<Kit::Label> _text, _subtext;
};

class PostGameMacroCell : public PostGameBlock
{
public:
    static constexpr const char* kNibName = "PostGameSkillMacroCell";
    static constexpr const char* kNoChallengeClassLog =
        "ERROR:(PostGameMacroCell) no class ChallengeDetailsViewController";
    PostGameMacroCell();
    const char* className() const override { return "PostGameMacroCell"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    static std::shared_ptr<PostGameMacroCell> withRockRank(const Game::Data::RockRank& rank, int32_t instrument);
    // Notes and challenge skill points.
    static std::shared_ptr<PostGameMacroCell> withSkillPoints(int32_t notesPoints, int32_t challengePoints);
    // Null for a tiered parent with no completed tier.
    static std::shared_ptr<PostGameMacroCell> withChallenge(Game::Data::ChallengeDesc& challenge);
    static std::shared_ptr<PostGameMacroCell> withNullChallenge();
    void cellClicked();

    Game::Data::ChallengeDesc* challenge() const { return _challenge; }
    Kit::ImageView* icon() const { return _icon.get(); }
    Kit::Label* title() const { return _title.get(); }
    Kit::Label* subTitle() const { return _subTitle.get(); }
    Kit::Button* cell() const { return _cell.get(); }

private:
    std::shared_ptr<Kit::Button> _cell;
    std::shared_ptr<Kit::ImageView> _icon;
    std::shared_ptr<Kit::Label> _title, _subTitle;
    Game::Data::ChallengeDesc* _challenge = nullptr;
};

class PostGameSectionHeaderView : public PostGameBlock
{
public:
    static constexpr const char* kNibName = "SectionHeaderView";
    explicit PostGameSectionHeaderView(const std::string& name);
    const char* className() const override { return "PostGameSectionHeaderView"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void populateWithRockRanks(const std::vector<Game::Data::RockRank*>& ranks, int32_t instrument);
    void populateWithSkillPoints(int32_t notesPoints, int32_t challengePoints);
    void populateWithChallenges(const std::vector<Game::Data::ChallengeDesc*>& challenges);
    Kit::Label* sectionName() const { return _sectionName.get(); }

protected:
    // The derived header loads its own nib once its outlets are its own.
    PostGameSectionHeaderView() = default;
    void loadNamed(const std::string& name, const char* nib);
    std::shared_ptr<Kit::Label> _sectionName;
};

class PostGameSectionHeaderProgressView : public PostGameSectionHeaderView
{
public:
    static constexpr const char* kNibName = "ChallengeSectionHeaderView";
    explicit PostGameSectionHeaderProgressView(const std::string& name);
    const char* className() const override { return "PostGameSectionHeaderProgressView"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void setProgress(int32_t done, int32_t total);
    Shell::UIVQProgressView* progressBar() const { return _progressBar.get(); }
    Kit::Label* progressRatio() const { return _progressRatio.get(); }

private:
    std::shared_ptr<Kit::View> _progressView;
    std::shared_ptr<Kit::Label> _progressRatio;
    std::shared_ptr<Shell::UIVQProgressView> _progressBar;
};

} // namespace Vyx::Play
