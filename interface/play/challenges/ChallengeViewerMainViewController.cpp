/*
 * Shows how many song, guitar and bass challenges are done, as one total and as three rows, and
 * leads to the lists and the suggestion screen. readCounts fills two arrays in row order, and the
 * total, the row labels and the row bars are all computed from them. The totals are shown before
 * the screen appears; the row shares are set once it has appeared, followed by a table reload. The
 * rows carry member functions that end in openList. The suggestion screen is reached by sliding
 * the views away first, and a flag makes the next appearance slide them back.
 */
#include "interface/play/challenges/ChallengeViewerMainViewController.h"


#include "engine/core/system/kqReportHandler.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/SoundManager.h"
#include "game/progress/ChallengeTracker.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

constexpr const char* kClass = "ChallengeViewerMainViewController";
// The row nib's views moved into the cell, in this order (5, 6 and 7 are decoration).
constexpr int32_t kCellTags[] = {1, 4, 5, 2, 6, 7};
// The tags of the views that cellForRow fills for each row; the other moved views are left as the
// nib made them.
constexpr int32_t kTitleTag = 1, kCountTag = 4, kBarTag = 2;

using ChallengeParts::ratio;
using ChallengeParts::share;

// Notes in the profile where a challenge start would come from; without a profile nothing is
// noted.
void setLaunchSource(int32_t source)
{
    if (Game::Progress::PlayerProgress* progress = currentProgress())
        progress->setPendingChallengeStartSource(source);
}

// The row nib's owner: its cell outlet only, so the cell is taken from the load and no
// outlet of the screen keeps it.
struct RowNibOwner : Kit::NibConnectable
{
    std::shared_ptr<Kit::TableViewCell> cell;
    void registerNibConnections(Kit::NibConnections& connections) override { connections.outlet("tvCell", cell); }
    const char* nibClassName() const override { return kClass; }
};

} // namespace

void ChallengeViewerMainViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("topView", _topView);
    connections.outlet("duroRuredoView", _duroRuredoView);
    connections.outlet("belowView", _belowView);
    connections.outlet("smokeLayer1", _smokeLayer1);
    connections.outlet("smokeLayer2", _smokeLayer2);
    connections.outlet("crystalBall", _crystalBall);
    connections.outlet("progressView", _progressView);
    connections.outlet("challengeRatioLabel", _challengeRatioLabel);
    connections.action("duroRuredoPressed", [this](Kit::Control&) { duroRuredoPressed(); });
}

void ChallengeViewerMainViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    // cellForRow uses this one name both as the reuse key and as the nib to load.
    rowNibName = kRowNib;
    setRowHeight(kRowHeight);
    setRender3DBackground(false);
    showSidebar = false;
    showSectionHeaders = false;
    setTitle(Shell::localizedString("Challenge Viewer"));
    // The order of the entries matters: row 0, 1 and 2 are also the indexes of the song, guitar
    // and bass counts in readCounts. An entry moved or inserted here without the same change there
    // would show another row's numbers.
    entries().push_back(std::make_shared<ChallengeViewerMainEntry>(Shell::localizedString("Songs"),
                                                                   &ChallengeViewerMainViewController::songViewPressed));
    entries().push_back(std::make_shared<ChallengeViewerMainEntry>(Shell::localizedString("Guitar"),
                                                                   &ChallengeViewerMainViewController::guitarPressed));
    entries().push_back(std::make_shared<ChallengeViewerMainEntry>(Shell::localizedString("Bass"),
                                                                   &ChallengeViewerMainViewController::bassPressed));
    setToDefaultTable();
    // Needs the progress holder from the nib; without one the bar still exists but hangs in no
    // view.
    _progressBar = ChallengeParts::addLargeBar(_progressView.get());
    if (const std::shared_ptr<Kit::TableView>& table = tableView())
    {
        table->setRowHeight(kRowHeight);
        auto footer = std::make_shared<Kit::ImageView>();
        std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed("ChallengeMain_CellFooter.png");
        footer->setImage(image);
        // Without the image the footer keeps its default frame, since there is no size to take.
        if (image)
            footer->setFrame({0, 0, image->size().width, image->size().height});
        table->setTableFooterView(footer);
    }
    // The first appearance must not slide the views back, as they have not been moved yet.
    _visitingDuroRuredo = false;
    // Taken while the view is still at its nib size; both slides of the lower view use this one
    // amount.
    _belowViewYMovementAmount = _belowView ? _belowView->frame().size.height : 0;
    if (_crystalBall)
    {
        _crystalBall->loadAnimation("CrystalBallGlow_");
        _crystalBall->setLoop(true);
    }
    _smoke.setLayers(_smokeLayer1, _smokeLayer2);
    // Until viewDidAppear sets the shares, progressShare answers 0 and the rows draw empty bars.
    _hasProgress = false;
}

void ChallengeViewerMainViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    _topView.reset();
    _duroRuredoView.reset();
    _belowView.reset();
    _smokeLayer1.reset();
    _smokeLayer2.reset();
    _crystalBall.reset();
    _progressView.reset();
    _challengeRatioLabel.reset();
    _progressBar.reset();
    // The smoke must let go of the two layers given to it in viewDidLoad.
    _smoke.setLayers(nullptr, nullptr);
}

void ChallengeViewerMainViewController::readCounts()
{
    Game::Progress::ChallengeTracker* tracker = currentTracker();
    // Songs first, then instrument 0 and instrument 1, the same numbers that the guitar and bass
    // rows open. Without a tracker all six counts are 0.
    _completed = {tracker ? tracker->getCompletedSongChallengeCount() : 0,
                  tracker ? tracker->getCompletedInstrumentChallengeCount(0) : 0,
                  tracker ? tracker->getCompletedInstrumentChallengeCount(1) : 0};
    _total = {tracker ? tracker->getSongChallengeCount() : 0, tracker ? tracker->getInstrumentChallengeCount(0) : 0,
              tracker ? tracker->getInstrumentChallengeCount(1) : 0};
}

void ChallengeViewerMainViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    ChallengeParts::post(24, 0, 3);
    const Game::Data::SystemData* system = systemData();
    ChallengeParts::post(23, 1, system ? system->_crowdSfxVolumePercentSongSelect : 0);
    // The counts are read at each appearance, so challenges completed since the last visit show
    // up. With 3, 2 and 1 done of 10, 5 and 5 the label reads "6/20" and the bar stands at 0.3.
    readCounts();
    // No challenges at all: an empty bar (the share divided by a total of 0).
    ChallengeParts::showCounts(_progressBar.get(), _challengeRatioLabel.get(), _completed[0] + _completed[1] + _completed[2],
                               _total[0] + _total[1] + _total[2]);
    if (_crystalBall)
        _crystalBall->startAnimatingWithInterval(kBallFrameSeconds, 0);
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
    _smoke.start();
    // Set only by duroRuredoPressed, so coming back from a list does not slide anything. It is
    // cleared after use, or the next appearance would move the views once more.
    if (_visitingDuroRuredo)
    {
        playChallengeSound("_postGameMenuWhoosh");
        topViewMoveDown();
        belowViewMoveUp();
        _visitingDuroRuredo = false;
    }
}

void ChallengeViewerMainViewController::viewDidAppear(bool animated)
{
    VQTableViewController::viewDidAppear(animated);
    if (_progressBar)
        _progressBar->startAnimating();
    // Read again so that the row labels and the shares below come from the same counts.
    readCounts();
    // The shares have to be set, and the flag after them, before the reload, because cellForRow
    // reads both through progressShare. 3 done of 12 gives 0.25; a total of 0 gives 0.
    for (size_t i = 0; i < _progressArray.size(); ++i)
        _progressArray[i] = share(_completed[i], _total[i]);
    _hasProgress = true;
    if (const std::shared_ptr<Kit::TableView>& table = tableView())
        table->reloadData();
}

void ChallengeViewerMainViewController::viewWillDisappear(bool animated)
{
    VQTableViewController::viewWillDisappear(animated);
    if (_progressBar)
        _progressBar->stopAnimating();
}

void ChallengeViewerMainViewController::viewDidDisappear(bool animated)
{
    VQTableViewController::viewDidDisappear(animated);
    // Ends a delayed transition that has not run yet, so that it cannot push a screen over another
    // one.
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
    _smoke.fadeOut(0.001);
    if (_crystalBall)
        _crystalBall->stopAnimating();
}

int32_t ChallengeViewerMainViewController::completedCount(int32_t row) const
{
    // A row outside the three gives 0, so a caller need not check the index before it asks.
    return row >= 0 && row < 3 ? _completed[size_t(row)] : 0;
}

int32_t ChallengeViewerMainViewController::totalCount(int32_t row) const
{
    return row >= 0 && row < 3 ? _total[size_t(row)] : 0;
}

float ChallengeViewerMainViewController::progressShare(int32_t row) const
{
    return _hasProgress && row >= 0 && row < 3 ? _progressArray[size_t(row)] : 0.0f;
}

// ---- rows --------------------------------------------------------------------------------

std::shared_ptr<Kit::TableViewCell> ChallengeViewerMainViewController::cellForRow(Kit::TableView& table,
                                                                                  Kit::IndexPath path)
{
    // A cell is built from the nib only when the table has none to reuse; the part after that
    // block fills new and reused cells alike, so no text of an earlier row remains.
    std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(rowNibName);
    if (!cell)
    {
        auto made = std::make_shared<ChallengeSelectionCell>(rowNibName);
        // It holds no challenge: its drawn row (a list row's background) stays off, the nib's
        // views are the row.
        made->drawingView().setHidden(true);
        // Lives only for this load. The nib's own cell goes with it, while the views moved into
        // the new cell are held there as subviews.
        RowNibOwner owner;
        Kit::NibContents contents;
        std::string error;
        // If the load fails or brings no cell, the error is logged and the bare cell is still
        // returned; the lookups by tag below then find nothing and fill nothing.
        if (Kit::Nib::load(rowNibName, &owner, contents, error) && owner.cell)
        {
            made->setFrame(owner.cell->frame());
            made->setBackgroundColour(owner.cell->backgroundColour());
            for (int32_t tag : kCellTags)
                if (Kit::View* v = owner.cell->viewWithTag(tag))
                    made->addSubview(v->shared_from_this());
        }
        else
            Core::kqPrintf("ERROR:(%s) %s\n", kClass, error.empty() ? "the row nib has no cell" : error.c_str());
        made->selectedBackgroundColour = Kit::Colour::clear();
        cell = made;
    }
    // One number serves as the place among the sorted entries and as the index of the counts,
    // which holds as long as the rows keep the order they were added in.
    const int32_t row = path.row;
    auto entry = std::dynamic_pointer_cast<ChallengeViewerMainEntry>(getSortedEntryByGlobalIndex(row));
    if (auto* title = dynamic_cast<Kit::Label*>(cell->viewWithTag(kTitleTag)))
        title->setText(entry ? entry->name() : "");
    if (auto* count = dynamic_cast<Kit::Label*>(cell->viewWithTag(kCountTag)))
        count->setText(ratio(completedCount(row), totalCount(row)));
    if (Kit::View* holder = cell->viewWithTag(kBarTag))
    {
        // A new bar for each fill, since a reused cell brings along the one of its earlier row.
        auto bar = ChallengeParts::replaceSmallBar(*holder, progressShare(row));
        bar->setAnimRate(1.0f);
        bar->startAnimating();
    }
    return cell;
}

void ChallengeViewerMainViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    playMenu().playSelectSound();
    table.deselectRow(path, true);
    // The action is a member function pointer kept in the entry, so the row's own entry decides
    // what opens and no switch over row numbers is needed. A row without an entry or an action
    // only plays the sound and loses its highlight.
    auto entry = std::dynamic_pointer_cast<ChallengeViewerMainEntry>(getSortedEntryByGlobalIndex(path.row));
    if (entry && entry->tapAction())
        (this->*entry->tapAction())();
}

// ---- actions -----------------------------------------------------------------------------

void ChallengeViewerMainViewController::openList(const char* name, const char* nib, int32_t type, int32_t instrument)
{
    setLaunchSource(kLaunchList);
    std::shared_ptr<Shell::VQViewController> next = PlayOnline::screenByClass(name, nib, kClass);
    // The settings must be in place before the push, because the list expects them before its view
    // loads.
    if (auto settings = std::dynamic_pointer_cast<ChallengeListViewController>(next))
    {
        // The two "leave it alone" values differ: types start at 1, so 0 means none, while
        // instrument 0 is a real one and needs -1 for none. The guitar row passes 2 and 0 and sets
        // both; the song row passes 0 and -1 and sets neither.
        if (type > 0)
            settings->setType(type);
        if (instrument >= 0)
            settings->setInstrument(instrument);
    }
    // The delayed push switches taps off until this screen appears again.
    pushViewControllerWithDelay(next, true);
    enableBackButton(false);
}

void ChallengeViewerMainViewController::songViewPressed()
{
    openList("ChallengeViewerSongListViewController", "ChallengeViewerSong", 0, -1);
}

// Type 2 is the list of one instrument, here instrument 0, the one counted in row 1.
void ChallengeViewerMainViewController::guitarPressed() { openList("ChallengeListViewController", "ChallengeList", 2, 0); }

void ChallengeViewerMainViewController::bassPressed() { openList("ChallengeListViewController", "ChallengeList", 2, 1); }

// Type 1 is the list of general challenges; -1 leaves the list's instrument as it is.
void ChallengeViewerMainViewController::generalPressed() { openList("ChallengeListViewController", "ChallengeList", 1, -1); }

void ChallengeViewerMainViewController::duroRuredoPressed()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // A second press would otherwise leave two transitions waiting.
    if (loop)
        loop->cancelPerforms(this);
    const Game::Data::SystemData* system = systemData();
    _smoke.fadeOut(system ? system->_duroRuredoTopViewMoveDuration : 0);
    topViewMoveUp();
    belowViewMoveDown();
    // Tells the next viewWillAppear to undo the two slides just started.
    _visitingDuroRuredo = true;
    playMenu().playSelectSound();
    playChallengeSound("_duroRuredoSlideDown");
    enableBackButton(false);
    // Taps are off from the press until the move ends: a row or a second press during the
    // forward delay pushed a second screen under or over the Duro Ruredo.
    view()->setUserInteractionEnabled(false);
    // Without a run loop nothing can be delayed, so the suggestion screen is pushed at once.
    if (!loop)
        return transitionToDuroRuredo();
    // The delayed call holds the screen weakly and does nothing if it has gone before the delay is
    // over.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    loop->performAfter(this, "transitionToDuroRuredo", system ? system->_duroRuredoForwardTransitionDelay : 0, [weak] {
        if (auto self = std::static_pointer_cast<ChallengeViewerMainViewController>(weak.lock()))
            self->transitionToDuroRuredo();
    });
}

void ChallengeViewerMainViewController::transitionToDuroRuredo()
{
    // Set at the transition and not at the press, so a press whose transition is cancelled leaves
    // the source as it was.
    setLaunchSource(kLaunchDuroRuredo);
    std::shared_ptr<Shell::VQViewController> next =
        PlayOnline::screenByClass("ChallengeSuggestionViewController", "ChallengeSuggestion", kClass);
    // Passes on the frame after the one shown here, 4 becoming 5, or 0 without a ball. The way
    // back does the same through this class's setCrystalBallFrame.
    if (auto suggestion = std::dynamic_pointer_cast<ChallengeSuggestionViewController>(next))
        suggestion->setCrystalBallFrame(_crystalBall ? _crystalBall->currentFrame() + 1 : 0);
    pushViewControllerWithDelay(next, false);
}

void ChallengeViewerMainViewController::setCrystalBallFrame(int32_t frame)
{
    if (_crystalBall)
        _crystalBall->setCurrentFrame(frame);
}

void ChallengeViewerMainViewController::back()
{
    // Leaving the viewer clears the source, so that a challenge started elsewhere is not put down
    // to a list or the suggestion screen.
    setLaunchSource(kLaunchNone);
    VQTableViewController::back();
}

// ---- slides ------------------------------------------------------------------------------

void ChallengeViewerMainViewController::topViewMoveUp()
{
    const Game::Data::SystemData* system = systemData();
    // The view's height is read at the moment of the move. A slide changes only y, so moving down
    // later covers the same distance: up 200, then down 200. The check is needed here because the
    // frame is read before slide can look for a null view.
    if (_topView)
        ChallengeParts::slide(_topView, -_topView->frame().size.height, system ? system->_duroRuredoTopViewMoveDuration : 0);
}

void ChallengeViewerMainViewController::topViewMoveDown()
{
    const Game::Data::SystemData* system = systemData();
    if (_topView)
        ChallengeParts::slide(_topView, _topView->frame().size.height, system ? system->_duroRuredoTopViewMoveDuration : 0);
}

void ChallengeViewerMainViewController::belowViewMoveDown()
{
    const Game::Data::SystemData* system = systemData();
    // Uses the height stored at load and leaves the null check to slide; the move up passes the
    // same amount negated, so the pair ends where it began.
    ChallengeParts::slide(_belowView, _belowViewYMovementAmount, system ? system->_duroRuredoBelowViewMoveDuration : 0);
}

void ChallengeViewerMainViewController::belowViewMoveUp()
{
    const Game::Data::SystemData* system = systemData();
    ChallengeParts::slide(_belowView, -_belowViewYMovementAmount, system ? system->_duroRuredoBelowViewMoveDuration : 0);
}

} // namespace Vyx::Play
