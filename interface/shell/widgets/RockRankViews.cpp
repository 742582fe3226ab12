/*
 * Shows a player's rank progress in two ways: a header with the current and next rank, and a
 * progress bar that can count up over time. The header is filled once, in its constructor, from
 * the rank manager and two LevelUpSubViews. The bar is laid out by setProgress, on which the
 * animation also rests: set the progress to reach, call setAnimRate to make it the target and
 * rewind, then startAnimating. A repeating timer then calls updateAnimation until the target is
 * reached, the sound stops and the end action runs.
 */
#include "interface/shell/widgets/RockRankViews.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "game/data/ChallengeData.h"
#include "game/play/SoundManager.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/LevelUpSubView.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Shell {

// ---- the header --------------------------------------------------------------------------

RockRankHeaderView::RockRankHeaderView(int32_t instrument)
{
    // Ranks are addressed here by a zero-based index r, with r + 1 as the next one.
    Game::Progress::RockRankManager& ranks = Game::Progress::RockRankManager::getInstance();
    const int32_t xp = ranks.getExperience(instrument);
    const int32_t r = ranks.getRankIndex(instrument);
    const int32_t count = ranks.getRankCount(instrument);
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(kNibName, this, contents, error))
        Core::kqPrintf("ERROR:(RockRankHeaderView) %s\n", error.c_str());
    if (_subView)
        setFrame(_subView->frame());
    // Other instrument values keep whatever picture the nib gave the icon.
    if (_instrumentIcon && (instrument == 0 || instrument == 1))
        _instrumentIcon->setImage(imageNamed(instrument == 1 ? "LevelUp_BassIcon.png" : "LevelUp_GuitarIcon.png"));
    // The label's text in the nib serves as the lookup key: a text NEXT is looked up as "UI:NEXT"
    // and overwritten by the result.
    if (_toNextLabel && !_toNextLabel->text().empty())
        _toNextLabel->setText(localizedString("UI:" + _toNextLabel->text()));
    auto hide = [](const std::shared_ptr<Kit::Label>& label) {
        if (label)
            label->setHidden(true);
    };
    const std::string sp = localizedString("SP");
    const Game::Data::RockRank* current = ranks.getRockRank(instrument, r);
    if (!current)
    {
        // An empty list, or an index past it: no rank to show (it made a view of no rank).
        hide(_currRockRankSP);
        hide(_nextRockRankSP);
        hide(_toNextLabel);
    }
    else
    {
        auto now = std::make_shared<LevelUpSubView>(*current);
        // The bar is set from the same XP that the label below prints, and setActive marks this
        // rank as the reached one.
        now->setXpProgress(xp);
        now->setActive();
        if (_currRockRankView)
            _currRockRankView->addSubview(now);
        if (_currRockRankSP)
            _currRockRankSP->setText(formatGroupedNumber(xp) + " " + sp);
        // The bound is checked before asking for the entry: with 10 ranks and r = 9 there is no
        // next rank, and its labels are hidden.
        const Game::Data::RockRank* next = r + 1 < count ? ranks.getRockRank(instrument, r + 1) : nullptr;
        if (!next)
        {
            hide(_nextRockRankSP);
            hide(_toNextLabel);
        }
        else
        {
            auto coming = std::make_shared<LevelUpSubView>(*next);
            // While xp is not above that rank's start this hides the bar pieces, leaving its
            // number, title and unlit holder.
            coming->setXpProgress(xp);
            if (_nextRockRankView)
                _nextRockRankView->addSubview(coming);
            // What is still missing, not the rank's total: a rank at 5000 with 3200 XP shows 1800.
            if (_nextRockRankSP)
                _nextRockRankSP->setText(formatGroupedNumber(next->_xpRequired - xp) + " " + sp);
        }
    }
    if (_subView)
        addSubview(_subView);
}

void RockRankHeaderView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("currRockRankView", _currRockRankView);
    connections.outlet("nextRockRankView", _nextRockRankView);
    connections.outlet("instrumentIcon", _instrumentIcon);
    connections.outlet("currRockRankSP", _currRockRankSP);
    connections.outlet("nextRockRankSP", _nextRockRankSP);
    connections.outlet("toNextLabel", _toNextLabel);
}

// ---- the bar -----------------------------------------------------------------------------

namespace {

std::shared_ptr<Kit::ImageView> capView(const std::string& name)
{
    auto view = std::make_shared<Kit::ImageView>();
    std::shared_ptr<const Kit::KitImage> image = imageNamed(name);
    // Read before the pointer is moved into the view below. A missing picture gives a zero-sized
    // piece.
    const Kit::Size size = image ? image->size() : Kit::Size{0, 0};
    view->setFrame({0, 0, size.width, size.height});
    view->setImage(std::move(image));
    return view;
}

} // namespace

// One pair of calls shared by all bars and returned by reference, so a caller can replace either;
// the users below therefore test them for null. The defaults do nothing until the sound manager is
// initialised.
UIVQProgressView::SoundCalls& UIVQProgressView::soundCalls()
{
    static SoundCalls calls{[](Game::Data::Sound* sound) {
                                Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
                                if (sounds.isInitialised())
                                    sounds.playSound(sound); // the slot list is not kept
                            },
                            [](Game::Data::Sound* sound) {
                                Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
                                if (sounds.isInitialised())
                                    sounds.stopSound(sound);
                            }};
    return calls;
}

UIVQProgressView::UIVQProgressView(const std::string& leftCap, const std::string& rightCap, const std::string& middle)
    : _leftCap(capView(leftCap)), _middle(capView(middle)), _rightCap(capView(rightCap))
{
    addSubview(_leftCap);
    addSubview(_rightCap);
    addSubview(_middle);
}

// The timer's callback holds a plain this pointer, so the timer has to be invalidated before the
// bar goes.
UIVQProgressView::~UIVQProgressView() { stopAnimating(); }

void UIVQProgressView::clampProgress() { _progress = std::clamp(_progress, 0.0f, 1.0f); }

// Lays out the three pieces for a width w, the container's width times the progress, cut to a
// whole number: 200 * 0.336 gives 67. The width comes from the superview, so without one w is 0
// and all pieces hide, though the progress value is kept. Call it again after the bar is added to
// a view or its container changes size.
void UIVQProgressView::setProgress(float progress)
{
    _progress = progress;
    clampProgress();
    const float container = superview() ? superview()->bounds().size.width : 0;
    const int32_t w = int32_t(container * _progress);
    Kit::Rect l = _leftCap->frame(), r = _rightCap->frame();
    if (w == 0)
    {
        _leftCap->setHidden(true);
        _middle->setHidden(true);
        _rightCap->setHidden(true);
        return;
    }
    // Puts the left cap's right edge at x = 1, so one unit of it lies inside the container.
    l.origin.x = 1 - l.size.width;
    _leftCap->setFrame(l);
    _leftCap->setHidden(false);
    _rightCap->setHidden(false);
    if (w == 1)
    {
        _middle->setHidden(true);
        r.origin.x = l.origin.x + l.size.width;
    }
    else
    {
        // w counts one unit of each cap, which leaves w - 2 for the middle: w = 67 puts it at x =
        // 1 with width 65 and the right cap at 66. At w = 2 the middle is empty and hidden.
        const Kit::Rect m{l.origin.x + l.size.width, l.origin.y, float(w - 2), l.size.height};
        _middle->setFrame(m);
        _middle->setHidden(w - 2 <= 0);
        r.origin.x = m.origin.x + m.size.width;
    }
    _rightCap->setFrame(r);
}

// Turns the current progress into the target and rewinds to 0, so setProgress must come first. A
// time that is not positive, NaN included, changes nothing.
void UIVQProgressView::setAnimRate(float seconds)
{
    if (!(seconds > 0))
        return;
    // Saved before setProgress(0) overwrites _progress.
    _animProgressTarget = _progress;
    setProgress(0);
    // The target divided by the number of ticks: if kStepSeconds were 0.05, a target of 0.6 in 2
    // seconds would take 40 ticks of 0.015.
    _animInc = _animProgressTarget / (seconds / kStepSeconds);
}

void UIVQProgressView::startAnimating()
{
    // Ends a running count first, so that two timers do not advance the same bar.
    stopAnimating();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _timer = loop->scheduleTimer(kStepSeconds, true, [this](Kit::Timer&) { updateAnimation(); });
    if (_loopingSound && _animProgressTarget > 0 && soundCalls().play)
        soundCalls().play(_loopingSound);
}

// _timer doubles as the running mark, so a second call does nothing. The progress stays where it
// was and the end action is not run; that happens only in updateAnimation.
void UIVQProgressView::stopAnimating()
{
    if (!_timer)
        return;
    _timer->invalidate();
    _timer.reset();
    if (_loopingSound && soundCalls().stop)
        soundCalls().stop(_loopingSound);
}

void UIVQProgressView::updateAnimation()
{
    if (_progress < _animProgressTarget)
    {
        // min returns the target itself on the last step, so no rounding is left over. With target
        // 0.5 and step 0.2 the ticks give 0.2, 0.4 and 0.5, and the fourth tick ends the count.
        setProgress(std::min(_progress + _animInc, _animProgressTarget));
        return;
    }
    // Stopped before the action runs, so an action that starts the bar again keeps its new timer.
    stopAnimating();
    if (_animEnd)
    {
        // The action may replace itself or let the bar go.
        std::function<void()> action = _animEnd;
        // No member may be used after this call, since the bar may no longer exist.
        action();
    }
}

// A fraction from 0 to 1 despite the name: progress 0.3 toward 0.6 gives 0.5. A bar that is not
// running counts as done, even one not yet started.
float UIVQProgressView::percentAnimDone() const
{
    // A count-up toward 0 is done from its start (0 / 0 was no number).
    if (!_timer || _animProgressTarget == 0)
        return 1.0f;
    return _progress / _animProgressTarget;
}

// The reverse of percentAnimDone: 0.5 with a target of 0.6 sets 0.3, and a running timer goes on
// from there. A fraction of 1 or more makes the next tick end the count.
void UIVQProgressView::setAnimToPercentageDone(float fraction) { setProgress(fraction * _animProgressTarget); }

} // namespace Vyx::Shell
