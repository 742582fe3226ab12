/*
 * Shows the finished song's result and offers to share it. The labels and images are filled once,
 * when the view loads, from two sources: the post-game record for the results and instrument, and
 * the song-play settings for the song and difficulty. The brag and leaderboard buttons depend on
 * the connection instead, so they are refreshed at each appearance and whenever the connection
 * observer fires. Every outlet is tested before use, so a nib that leaves one out only loses that
 * item.
 */
#include "interface/play/PostGameStatsViewController.h"

#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SoundData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

// The words are lookup keys for localizedString, not display text. The range test comes before the
// index, so 4 gives "four", 6 gives "golden five", and -1 or 7 gives an empty string.
std::string PostGameStatsViewController::starWordKey(int32_t stars)
{
    static const char* const kWords[] = {"zero", "one", "two", "three", "four", "five", "golden five"};
    return stars >= 0 && stars <= 6 ? kWords[stars] : "";
}

void PostGameStatsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    PostGameBaseViewController::registerNibConnections(connections);
    connections.outlet("songName", _songName);
    connections.outlet("artistName", _artistName);
    connections.outlet("difficultyLabel", _difficultyLabel);
    connections.outlet("instrumentLabel", _instrumentLabel);
    // The array counts from 0 but the nib names and star(k) count from 1, so _stars[0] is bound to
    // "star1" and _stars[4] to "star5".
    for (size_t k = 0; k < _stars.size(); ++k)
        connections.outlet("star" + std::to_string(k + 1), _stars[k]);
    connections.outlet("score", _score);
    connections.outlet("accuracy", _accuracy);
    connections.outlet("percentSign", _percentSign);
    connections.outlet("noteStreakLabel", _noteStreakLabel);
    connections.outlet("bestScoreImage", _bestScoreImage);
    connections.outlet("bestAccuracyImage", _bestAccuracyImage);
    connections.outlet("bestNoteStreakImage", _bestNoteStreakImage);
    connections.outlet("leaderBoardButton", _leaderBoardButton);
    connections.action("gotoLeaderboard:", [this](Kit::Control&) { gotoLeaderboard(); });
    connections.action("gotoEmailTellAFriend:", [this](Kit::Control&) { gotoEmailTellAFriend(); });
}

void PostGameStatsViewController::viewDidLoad()
{
    PostGameBaseViewController::viewDidLoad();
    setTitle(Shell::localizedString("Song Stats"));
    setHidesBackButton(true);
    // Both fills write into outlets, so they need the nib to be connected already. They are not
    // repeated on appearing, so later changes to the record don't reach the labels.
    initSongInfo();
    initSongStats();
}

void PostGameStatsViewController::viewDidUnload()
{
    // After this the public getters return null until the next load, so their callers have to
    // allow for that.
    _songName.reset(), _artistName.reset(), _difficultyLabel.reset(), _instrumentLabel.reset();
    for (auto& s : _stars)
        s.reset();
    _score.reset(), _accuracy.reset(), _percentSign.reset(), _noteStreakLabel.reset();
    _bestScoreImage.reset(), _bestAccuracyImage.reset(), _bestNoteStreakImage.reset();
    _leaderBoardButton.reset();
    PostGameBaseViewController::viewDidUnload();
}

void PostGameStatsViewController::viewWillAppear(bool animated)
{
    PostGameBaseViewController::viewWillAppear(animated);
    selectStats();
    refreshBragButton();
    refreshLeaderBoardButton();
    // Both buttons hang on the same connection state, so one callback refreshes the two and they
    // never disagree. It captures a bare this and must not outlive the screen.
    observeConnection([this] {
        refreshBragButton();
        refreshLeaderBoardButton();
    });
}

void PostGameStatsViewController::viewDidAppear(bool animated)
{
    PostGameBaseViewController::viewDidAppear(animated);
    stopSongMode();
}

void PostGameStatsViewController::initSongInfo()
{
    const Game::Data::SongDefinition* song = playedSong();
    const PostGameRecord& r = PostGameRecord::current();
    if (_songName)
        _songName->setText(songTitle(song));
    if (_artistName)
        _artistName->setText(songArtist(song));
    // The difficulty comes from the live settings while the instrument comes from the record, so
    // the settings must still describe the finished song when this runs.
    if (_difficultyLabel)
        _difficultyLabel->setText(upperCased(difficultyName(playedDifficulty())));
    if (_instrumentLabel)
        _instrumentLabel->setText(upperCased(instrumentName(r.instrument)));
}

void PostGameStatsViewController::initSongStats()
{
    const PostGameRecord& r = PostGameRecord::current();
    // Six stars turn all five images into the perfect star. Below that, image k is full when the
    // rating reaches k: a rating of 3 fills images 1 to 3 and leaves 4 and 5 empty.
    for (int32_t k = 1; k <= 5; ++k)
        if (Kit::ImageView* image = star(k))
            image->setImage(Shell::imageNamed(r.stars == 6       ? "Star_Fill_Perfect_Medium.png"
                                              : r.stars >= k ? "StarRatingFull.png"
                                                             : "StarRatingEmpty.png"));
    if (_score)
        _score->setText(Shell::formatGroupedNumber(r.score));
    // The mark is hidden unless this result set a new best. The accuracy and streak marks work the
    // same way.
    if (_bestScoreImage)
        _bestScoreImage->setHidden(!r.newBestScore);
    if (_accuracy)
    {
        _accuracy->setText(std::to_string(r.accuracy));
        if (_percentSign)
        {
            // The new number has to be set first, because its width is measured from the label's
            // own text and style. "100" is wider than "95", so the sign moves with the value.
            const float width = Kit::TextRenderer::current().measure(_accuracy->text(), _accuracy->style(), 0).width;
            Kit::Rect f = _percentSign->frame();
            // Only x changes; y and size stay as the nib set them. For a label at x 100, 80 wide,
            // with text 30 wide, the sign goes to 100 + 40 + 15 + 3 = 158.
            f.origin.x = percentSignX(_accuracy->frame().origin.x, _accuracy->frame().size.width, width);
            _percentSign->setFrame(f);
            _percentSign->setText("%");
        }
    }
    if (_bestAccuracyImage)
        _bestAccuracyImage->setHidden(!r.newBestAccuracy);
    if (_noteStreakLabel)
        _noteStreakLabel->setText(std::to_string(r.bestStreak));
    if (_bestNoteStreakImage)
        _bestNoteStreakImage->setHidden(!r.newBestStreak);
}

void PostGameStatsViewController::refreshBragButton()
{
    _bragShown = PlayOnline::current().connected();
    if (_bragShown)
        setUpRightTopButton("NavBar_BragBtn", [this] { brag(); });
    else
        removeRightTopButton();
}

void PostGameStatsViewController::refreshLeaderBoardButton()
{
    if (!_leaderBoardButton)
        return;
    const bool online = PlayOnline::current().connected();
    // Offline the button is only hidden; its enabled state keeps its last value and is worked out
    // again once online.
    _leaderBoardButton->setHidden(!online);
    if (online)
    {
        const Game::Data::SongDefinition* song = playedSong();
        const int32_t i = PostGameRecord::current().instrument;
        // The instrument is checked against the two entries before it is used as an index. The
        // button is enabled only when the song has a positive board number for that instrument, so
        // a song without one shows a disabled button while online.
        _leaderBoardButton->setEnabled(song && i >= 0 && i < 2 && song->_scoreBoard[i] > 0);
    }
}

void PostGameStatsViewController::gotoLeaderboard()
{
    menuClick();
    const Game::Data::SongDefinition* song = playedSong();
    Game::Data::SongList* songs = Game::Data::SongList::getInstanceIfCreated();
    LeaderBoardRequest request;
    request.title = upperCased(instrumentName(PostGameRecord::current().instrument)) + " " + Shell::localizedString("SCORE");
    // The request carries the song's place in the list, looked up again by its song string.
    // Without a list or a played song it is -1.
    request.songIndex = songs && song ? songs->findSongIndex(song->_songString.c_str()) : -1;
    request.instrument = PostGameRecord::current().instrument;
    request.isSongLeaderBoard = true;
    // No leaderboard screen may come back, and then this screen simply stays.
    if (std::shared_ptr<Shell::VQViewController> next = PlayOnline::current().makeLeaderBoard(request, className()))
        pushViewControllerWithDelay(next, true);
}

void PostGameStatsViewController::gotoEmailTellAFriend()
{
    postGameProfile().bumpCounter("tellAFriendPostGameCount");
    menuClick();
    PlayOnline::current().emailTellAFriend(this);
}

// The tap is counted before the account check, so the counter includes players who have no
// Facebook session yet.
void PostGameStatsViewController::brag()
{
    menuClick();
    postGameProfile().bumpCounter("facebookPostGameStatsSelectCount");
    if (!PlayOnline::current().facebookConnected())
        playFlow().showYesNoPopUp(Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
                                  [this] { enterFacebookSetup(); }, [this] { closePopUp(); });
    else
        playFlow().showYesNoPopUp(Shell::localizedString("Share your high score for this song on Facebook?"),
                                  [this] { bragPopUpYes(); }, [this] { closePopUp(); });
}

void PostGameStatsViewController::enterFacebookSetup()
{
    closePopUp();
    PlayOnline::current().launchFacebookLogIn();
}

// The order is fixed by position, so a new or moved string has to match what the high-score brag
// expects.
std::vector<std::string> PostGameStatsViewController::bragArguments() const
{
    const Game::Data::SongDefinition* song = playedSong();
    const PostGameRecord& r = PostGameRecord::current();
    const std::string word = starWordKey(r.stars);
    // An out-of-range rating yields an empty word, which is passed on as it is rather than looked
    // up as a key. The list therefore keeps its six places.
    return {songArtist(song), songTitle(song), word.empty() ? "" : Shell::localizedString(word),
            instrumentName(r.instrument), Shell::formatGroupedNumber(r.score), difficultyName(playedDifficulty())};
}

void PostGameStatsViewController::bragPopUpYes()
{
    menuClick();
    // The answer can come long after the question was shown, so the connection is tested again
    // before sharing.
    if (PlayOnline::current().connected())
    {
        PlayOnline::current().brag(PlayOnline::kBragHighScore, bragArguments());
        // The button and its flag go together, so the score isn't offered again straight after
        // sharing. A later refresh while online restores both.
        removeRightTopButton();
        _bragShown = false;
        playFlow().showOkPopUp(Shell::localizedString("POPUP_highScoreShared"), [this] { closePopUp(); });
    }
    else
        playFlow().showOkPopUp(Shell::localizedString("POPUP_connectionLost"), [this] { closePopUp(); });
}

void PostGameStatsViewController::closePopUp()
{
    menuClick();
    playFlow().closePopUp();
}

} // namespace Vyx::Play
