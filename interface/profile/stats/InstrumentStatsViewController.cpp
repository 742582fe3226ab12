/*
 * Shows the table of one instrument and runs the exchange that shares its rock rank. The
 * instrument number, set before loading, selects the title, header, rows, menu number and kind of
 * brag. A brag goes from the button to a question, from a yes to an asynchronous share, and from
 * its outcome to a closing pop-up. Two guards cover the time in between: pop-up answers go through
 * a weak pointer, and the share's answer checks a shared flag that the destructor clears. _sharing
 * keeps a second share from starting while one is open.
 */
#include "interface/profile/stats/InstrumentStatsViewController.h"

#include "game/data/SongList.h"
#include "game/online/FriendMonitor.h"
#include "game/presentation/AvatarSystem.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/nib/Nib.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/stats/StatsValues.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/widgets/RockRankViews.h"

namespace Vyx::Profile {

namespace {

using N = StatsNumber;
using Play::PlayOnline;
using Play::playMenu;

void post(int32_t type, int32_t value, intptr_t data)
{
    // Does nothing when no post service is set.
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, data));
}

void selectSound()
{
    if (playMenu().playSelectSound)
        playMenu().playSelectSound();
}

} // namespace

// A share still under way holds its own reference to the flag, so the flag can be read after the
// screen is gone, and it then reads false.
InstrumentStatsViewController::~InstrumentStatsViewController() { _alive->store(false); }

void InstrumentStatsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    StatsTableViewController::registerNibConnections(connections);
    connections.outlet("headerView", _headerView);
}

// Static, so the rows depend on the argument and the game's records, not on a loaded screen. Each
// source may be absent, and its rows then show 0.
StatsTableViewController::Rows InstrumentStatsViewController::makeRows(int32_t instrument)
{
    // Brings any number to 0 or 1 before it is used as an array index: 0 stays 0, while 1, 7 or -1
    // become 1. The per-instrument counters below are read with it.
    const int32_t i = instrument == 0 ? 0 : 1;
    // Covers all the reads below until the rows are returned.
    Shell::PassLock::Held between(gamePassLock());
    Game::Progress::PlayerProgress* progress = Play::currentProgress();
    const Game::Data::SongList* songs = Game::Data::SongList::getInstance();
    const Game::AvatarSystem* avatars = Game::AvatarSystem::getInstance();
    // Each row names both its keys, guitar first, and this picks the one for the instrument. A
    // swapped pair would put the other instrument's caption over the right number.
    auto key = [i](const char* guitar, const char* bass) { return Shell::localizedString(i == 0 ? guitar : bass); };
    auto count = [&key](const char* guitar, const char* bass, int64_t value) {
        return std::make_shared<StatsCellInfo>(key(guitar, bass), N::integer(value), kStatsNumber);
    };
    // The record is indexed by statistic first and instrument second. The stated return type
    // widens the counter and the 0 alike to 64 bits.
    auto hits = [progress, i](Game::Progress::PerInstrumentStat s) -> int64_t {
        return progress ? progress->record().perInstrument[s][i] : 0;
    };
    auto plays = [songs, i](int32_t difficulty) -> int64_t {
        return songs ? songs->getTotalTimesCompletedAtDifficulty(i, difficulty) : 0;
    };
    // Unlike the counts, the average is stored as a real number and marked for one decimal, so a
    // value such as 3.5 is not cut to 3.
    auto stars = [&key, songs, i](const char* guitar, const char* bass, int32_t difficulty) {
        return std::make_shared<StatsCellInfo>(key(guitar, bass),
                                               N::real(songs ? songs->getAverageStarRank(i, difficulty) : 0.0f),
                                               kStatsOneDecimal, true);
    };
    using namespace Game::Progress;
    // The star power counters are two separate ones, not a pair in perInstrument, so the choice is
    // made here by hand.
    const int32_t usedCounter = i == 0 ? GC_StarPowerUsedGuitar : GC_StarPowerUsedBass;
    // The list is in display order, with 22 entries to match kRowCount. The four play counts and
    // the four star averages both run from easy to expert. The last row is a fraction: 3
    // instruments available of 10 go in as 3 and 10.
    return {
        count("STATS_numberGuitarPlays", "STATS_numberBassPlays", songs ? songs->getTotalTimesCompleted(i) : 0),
        count("STATS_numberUniqueGuitarPlays", "STATS_numberUniqueBassPlays", songs ? songs->countCompletedSongs(i) : 0),
        count("STATS_overallTotalScoreGuitar", "STATS_overallTotalScoreBass", songs ? songs->getTotalBestScore(i) : 0),
        count("STATS_totalStarPowerMetersUsedGuitar", "STATS_totalStarPowerMetersUsedBass",
              progress ? progress->readCounter(usedCounter) : 0),
        count("STATS_totalStarsEarnedGuitar", "STATS_totalStarsEarnedBass", songs ? songs->getTotalStars(i) : 0),
        count("STATS_totalNotesHitGuitar", "STATS_totalNotesHitBass", hits(PI_NotesHit)),
        count("STATS_totalTapGemsHitGuitar", "STATS_totalTapGemsHitBass", hits(PI_TapGemsHit)),
        count("STATS_totalTapChordsHitGuitar", "STATS_totalTapChordsHitBass", hits(PI_TapChordsHit)),
        count("STATS_totalStrumGemsHitGuitar", "STATS_totalStrumGemsHitBass", hits(PI_StrumGemsHit)),
        count("STATS_totalAccentNotesHitGuitar", "STATS_totalAccentNotesHitBass", hits(PI_AccentNotesHit)),
        count("STATS_totalSlideNotesHitGuitar", "STATS_totalSlideNotesHitBass", hits(PI_SlideNotesHit)),
        count("STATS_totalHoldNotesHitGuitar", "STATS_totalHoldNotesHitBass", hits(PI_HoldNotesHit)),
        count("STATS_totalHoldNotesWhammiedGuitar", "STATS_totalHoldNotesWhammiedBass", hits(PI_HoldNotesWhammied)),
        count("STATS_numberEasyGuitarPlays", "STATS_numberEasyBassPlays", plays(Game::Data::DIFFICULTY_Easy)),
        count("STATS_numberMediumGuitarPlays", "STATS_numberMediumBassPlays", plays(Game::Data::DIFFICULTY_Medium)),
        count("STATS_numberHardGuitarPlays", "STATS_numberHardBassPlays", plays(Game::Data::DIFFICULTY_Hard)),
        count("STATS_numberExpertGuitarPlays", "STATS_numberExpertBassPlays", plays(Game::Data::DIFFICULTY_Expert)),
        stars("STATS_avgStarEasyGuitar", "STATS_avgStarEasyBass", Game::Data::DIFFICULTY_Easy),
        stars("STATS_avgStarMediumGuitar", "STATS_avgStarMediumBass", Game::Data::DIFFICULTY_Medium),
        stars("STATS_avgStarHardGuitar", "STATS_avgStarHardBass", Game::Data::DIFFICULTY_Hard),
        stars("STATS_avgStarExpertGuitar", "STATS_avgStarExpertBass", Game::Data::DIFFICULTY_Expert),
        std::make_shared<StatsCellInfo>(key("STATS_guitarUnlocked", "STATS_bassUnlocked"),
                                        N::integer(avatars ? avatars->countAvailableInstruments(i) : 0), kStatsFraction,
                                        false, N::integer(avatars ? avatars->countInstrumentsOfKind(i) : 0)),
    };
}

void InstrumentStatsViewController::viewDidLoad()
{
    StatsTableViewController::viewDidLoad();
    // Only 0 and 1 have a title here. Another number leaves the title as it was, while the header
    // and the rows take the bass side.
    if (_instrument == 0 || _instrument == 1)
        setTitle(Shell::localizedString(_instrument == 0 ? "GuitarStats" : "BassStats"));
    // The rank header is added to a container from the nib; without that outlet the table still
    // gets its rows.
    if (_headerView)
        _headerView->addSubview(std::make_shared<Shell::RockRankHeaderView>(isBass() ? 1 : 0));
    setRows(makeRows(_instrument));
    // The connection is looked at once, during loading. Going online later does not add the button
    // before the view loads again, and going offline does not remove it, which is why bragPopUpYes
    // asks again.
    _bragButton = PlayOnline::current().connected();
    if (_bragButton)
        setUpRightTopButton(kBragButton, [this] { brag(); });
}

void InstrumentStatsViewController::viewDidUnload()
{
    StatsTableViewController::viewDidUnload();
    _headerView.reset();
}

// The nib name has no menu identity: the screen announces its instrument's own.
void InstrumentStatsViewController::viewDidAppear(bool animated)
{
    StatsTableViewController::viewDidAppear(animated);
    // Value 10 goes with appearing and 11, in viewWillDisappear, with leaving. Both must carry the
    // same menu number, so both derive it from isBass(). Here the base class runs first, and on
    // leaving it runs last.
    post(0, 10, isBass() ? kBassMenu : kGuitarMenu);
}

void InstrumentStatsViewController::viewWillDisappear(bool animated)
{
    post(0, 11, isBass() ? kBassMenu : kGuitarMenu);
    StatsTableViewController::viewWillDisappear(animated);
}

// ---- the brag ----------------------------------------------------------------------------

void InstrumentStatsViewController::brag()
{
    selectSound();
    // Both ways on need the question pop-up, so without it the button gives only its sound.
    if (!playMenu().showYesNoPopUp)
        return;
    // The Facebook log-in is asked for before the brag itself. The yes then leads to the log-in
    // and does not go on to share, so the player presses the button again afterwards.
    if (!PlayOnline::current().facebookConnected())
        playMenu().showYesNoPopUp(
            Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
            forThis(&InstrumentStatsViewController::enterFacebookSetup), forThis(&InstrumentStatsViewController::closePopUp));
    else
        playMenu().showYesNoPopUp(Shell::localizedString("Share your Rock Rank on Facebook?"),
                                  forThis(&InstrumentStatsViewController::bragPopUpYes),
                                  forThis(&InstrumentStatsViewController::closePopUp));
}

// A pop-up's action reaches the screen only while it lives: an answer after it went (a brag,
// a log-in) acted on a freed screen.
std::function<void()> InstrumentStatsViewController::forThis(void (InstrumentStatsViewController::*step)())
{
    // This needs a screen owned by a shared pointer, as CareerStatsViewController makes it;
    // otherwise the weak pointer is empty and the answers do nothing. The locked pointer keeps the
    // screen alive while the step runs. The static cast is sound because the weak pointer came
    // from this very object.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    return [weak, step] {
        if (auto self = std::static_pointer_cast<InstrumentStatsViewController>(weak.lock()))
            ((*self).*step)();
    };
}

void InstrumentStatsViewController::enterFacebookSetup()
{
    // The question is closed before the log-in starts. closePopUp also plays the select sound, so
    // none is played here.
    closePopUp();
    PlayOnline::current().launchFacebookLogIn();
}

void InstrumentStatsViewController::bragPopUpYes()
{
    selectSound();
    // The question may have stood open for a while, so the connection is checked again before
    // anything is sent.
    if (!PlayOnline::current().connected())
    {
        if (playMenu().showOkPopUp)
            playMenu().showOkPopUp(Shell::localizedString("POPUP_connectionLost"),
                                   forThis(&InstrumentStatsViewController::closePopUp));
        return;
    }
    // A second yes before the first share has answered sends nothing. bragEnded lifts the block.
    if (_sharing)
        return;
    // Set before the call: if the answer came while shareBrag was still running, setting it
    // afterwards would undo the reset in bragEnded and block later shares.
    _sharing = true;
    // The pop-up waits for what came of the share: it told "shared" before the post was sent,
    // also when nothing was posted or the post failed.
    std::shared_ptr<std::atomic<bool>> alive = _alive;
    // The flag is captured by value beside the plain this and is tested before this is used.
    // Capturing _alive through this would read the screen to learn whether it still exists.
    PlayOnline::current().shareBrag(isBass() ? PlayOnline::kBragBassLevelUp : PlayOnline::kBragGuitarLevelUp, {},
                                    [this, alive](Game::BragOutcome outcome) {
                                        if (alive->load())
                                            bragEnded(outcome);
                                    });
}

void InstrumentStatsViewController::bragEnded(Game::BragOutcome outcome)
{
    // Cleared for any outcome, so that after a failure the button, which is kept, can start
    // another share.
    _sharing = false;
    const bool posted = outcome == Game::BragOutcome::Posted;
    if (posted)
    {
        // Shared once per visit.
        removeRightTopButton();
        // Kept in step with the button just removed, since hasBragButton() reports this field.
        _bragButton = false;
    }
    // The outcome is told even when the button has gone; the two possible texts differ only by
    // posted.
    if (playMenu().showOkPopUp)
        playMenu().showOkPopUp(Shell::localizedString(posted ? "POPUP_rockRankShared" : "POPUP_shareFailed"),
                               forThis(&InstrumentStatsViewController::closePopUp));
}

void InstrumentStatsViewController::closePopUp()
{
    // Serves as the no answer, as the OK answer and as the first step of enterFacebookSetup, so
    // the sound for all three is played here.
    selectSound();
    if (playMenu().closePopUp)
        playMenu().closePopUp();
}

} // namespace Vyx::Profile
