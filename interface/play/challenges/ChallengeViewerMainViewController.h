#pragma once
// The entry to the challenges: the player's overall challenge progress as a large bar and a
// count, three rows (song, guitar and bass challenges) each with its count and small bar, and
// over them the crystal ball with rising smoke, which opens the Duro Ruredo. A row opens the
// challenge viewer's song list or the challenge list of one instrument. Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/play/challenges/CrystalBallSmoke.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class ImageView;
class Label;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class AnimatedImageView;
class UIVQProgressView;
} // namespace Vyx::Shell

namespace Vyx::Play {

class ChallengeViewerMainViewController;

// One row: its localised title and the screen's action a tap performs.
class ChallengeViewerMainEntry : public Shell::TableEntry
{
public:
    using Action = void (ChallengeViewerMainViewController::*)();
    ChallengeViewerMainEntry(std::string name, Action action) : _name(std::move(name)), _tapAction(action) {}
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    Action tapAction() const { return _tapAction; }
    void setTapAction(Action action) { _tapAction = action; }

private:
    std::string _name;
    Action _tapAction = nullptr;
};

class ChallengeViewerMainViewController : public Shell::VQTableViewController
{
public:
    static constexpr float kRowHeight = 47;
    static constexpr const char* kRowNib = "ChallengeMainSelectionCell";
    static constexpr double kBallFrameSeconds = 0.03;
    // The player progress word that says where the next song's challenge was picked.
    static constexpr int32_t kLaunchNone = 0, kLaunchDuroRuredo = 1, kLaunchList = 2;

    const char* className() const override { return "ChallengeViewerMainViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void setCrystalBallFrame(int32_t frame);
    void duroRuredoPressed();
    void transitionToDuroRuredo();
    void songViewPressed();
    void guitarPressed();
    void bassPressed();
    void generalPressed();
    void back() override;

    // One section of the entries, no titles, no index, headers of height 0 and none shown.
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override;

    void topViewMoveUp();
    void topViewMoveDown();
    void belowViewMoveDown();
    void belowViewMoveUp();

    // The completed and total counts of a row's group (0 and 0 past the third).
    int32_t completedCount(int32_t row) const;
    int32_t totalCount(int32_t row) const;
    // The completed share of a row's group: 0 before the shares are taken and for a group
    // with no challenges.
    float progressShare(int32_t row) const;
    bool hasProgressArray() const { return _hasProgress; }
    bool visitingDuroRuredo() const { return _visitingDuroRuredo; }
    float belowViewYMovementAmount() const { return _belowViewYMovementAmount; }

    const std::shared_ptr<Kit::View>& topView() const { return _topView; }
    const std::shared_ptr<Kit::View>& duroRuredoView() const { return _duroRuredoView; }
    const std::shared_ptr<Kit::View>& belowView() const { return _belowView; }
    const std::shared_ptr<Kit::ImageView>& smokeLayer1() const { return _smokeLayer1; }
    const std::shared_ptr<Kit::ImageView>& smokeLayer2() const { return _smokeLayer2; }
    const std::shared_ptr<Shell::AnimatedImageView>& crystalBall() const { return _crystalBall; }
    const std::shared_ptr<Kit::View>& progressView() const { return _progressView; }
    const std::shared_ptr<Kit::Label>& challengeRatioLabel() const { return _challengeRatioLabel; }
    const std::shared_ptr<Shell::UIVQProgressView>& progressBar() const { return _progressBar; }
    CrystalBallSmoke& smoke() { return _smoke; }

private:
    void readCounts();
    void openList(const char* className, const char* nib, int32_t type, int32_t instrument);

    std::shared_ptr<Kit::View> _topView, _duroRuredoView, _belowView;
    std::shared_ptr<Kit::ImageView> _smokeLayer1, _smokeLayer2;
    std::shared_ptr<Shell::AnimatedImageView> _crystalBall;
    std::shared_ptr<Kit::View> _progressView;
    std::shared_ptr<Kit::Label> _challengeRatioLabel;
    std::shared_ptr<Shell::UIVQProgressView> _progressBar;
    std::array<float, 3> _progressArray{};
    bool _hasProgress = false;
    // Song, guitar and bass, in row order.
    std::array<int32_t, 3> _completed{}, _total{};
    float _belowViewYMovementAmount = 0;
    bool _visitingDuroRuredo = false;
    CrystalBallSmoke _smoke;
};

} // namespace Vyx::Play
