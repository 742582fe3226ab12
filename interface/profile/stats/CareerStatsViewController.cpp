/*
 * Fills the career screen's labels from the player's progress and the avatar system, and opens the
 * more detailed statistics screens. The nib connects the labels first, then viewDidLoad decides
 * whether the online name shows and calls initStats. Coming back from a pushed screen runs
 * viewWillAppear alone, which posts two messages but reads no value again. The buttons play a
 * sound and push a new screen, whose nib name and instrument are set before the push.
 */
#include "interface/profile/stats/CareerStatsViewController.h"

#include "game/data/SystemData.h"
#include "game/online/AccountCredentials.h"
#include "game/presentation/AvatarSystem.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"
#include "interface/profile/stats/StatsValues.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Profile {

namespace {

using Play::playMenu;

void post(int32_t type, int32_t value, intptr_t data)
{
    // The message is built only when a post service is set; without one the call does nothing.
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage::withNumber(type, value, data));
}

void selectSound()
{
    if (playMenu().playSelectSound)
        playMenu().playSelectSound();
}

void show(const std::shared_ptr<Kit::Label>& label, const std::string& text)
{
    // An outlet the nib left unconnected, or one already reset by viewDidUnload, is a null pointer
    // here and is passed over.
    if (label)
        label->setText(text);
}

} // namespace

void CareerStatsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("songsCompleted", _songsCompleted);
    connections.outlet("totalNotesHit", _totalNotesHit);
    connections.outlet("gameplayTime", _gameplayTime);
    connections.outlet("avatarCustomizationTime", _avatarCustomizationTime);
    connections.outlet("avatarPiecesAvailable", _avatarPiecesAvailable);
    connections.outlet("avatarPiecesTotal", _avatarPiecesTotal);
    connections.outlet("challengesCompleted", _challengesCompleted);
    connections.outlet("challengesTotal", _challengesTotal);
    connections.outlet("playerNameLabel", _playerNameLabel);
    // The handlers hold a plain this, which does not keep the screen alive. The guitar and bass
    // buttons both end in gotoInstrumentStats, with 0 and 1.
    connections.action("gotoSongStats", [this](Kit::Control&) { gotoSongStats(); });
    connections.action("gotoGuitarStats", [this](Kit::Control&) { gotoGuitarStats(); });
    connections.action("gotoBassStats", [this](Kit::Control&) { gotoBassStats(); });
    connections.action("gotoGeneralStats", [this](Kit::Control&) { gotoGeneralStats(); });
}

void CareerStatsViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("CareerStats"));
    if (_playerNameLabel)
    {
        const Game::AccountCredentials* account = Game::AccountCredentials::getInstance();
        // All three conditions are needed: an account, not an anonymous one, and a connection at
        // this moment. The test is made once per load, so a connection lost later leaves the name
        // standing.
        const bool named = account && !account->mAnonymousAccount && Play::PlayOnline::current().connected();
        _playerNameLabel->setHidden(!named);
        // The text is touched only when the label shows. An account without a name gives an empty
        // text instead of a null pointer.
        if (named)
            _playerNameLabel->setText(account->getAccountName() ? account->getAccountName() : "");
    }
    initStats();
}

void CareerStatsViewController::initStats()
{
    // Held until the method returns, so that all eight values are read under the one lock. The
    // pointers below are fetched after it is taken.
    Shell::PassLock::Held between(gamePassLock());
    Game::Progress::PlayerProgress* progress = Play::currentProgress();
    const Game::AvatarSystem* avatars = Game::AvatarSystem::getInstance();
    auto number = [](int64_t n) { return std::to_string(n); };
    // Without progress the value is 0 and the label reads "0", so no label keeps the nib's own
    // text. The rows below follow the same rule for absent progress or avatars.
    show(_songsCompleted, number(progress ? progress->getSongsCompleted() : 0));
    show(_totalNotesHit, number(progress ? progress->record().notesHit : 0));
    // Through 64-bit integers: a float lost whole seconds past 2^24 ms.
    show(_gameplayTime, dayClockText(progress ? progress->getTotalGamePlayTime() : 0));
    show(_avatarCustomizationTime, dayClockText(progress ? progress->getAvatarCustomizationTimeMs() : 0));
    show(_avatarPiecesAvailable, number(avatars ? avatars->countAvailableOutfitPieces() : 0));
    show(_avatarPiecesTotal, number(avatars ? avatars->countOutfitPieces() : 0));
    // This call and the next pass the same true, so the completed count and the total are taken on
    // the same terms.
    show(_challengesCompleted, number(progress ? progress->tracker().countCompletedChallenges(true) : 0));
    show(_challengesTotal, number(progress ? progress->tracker().countChallenges(true) : 0));
}

void CareerStatsViewController::viewDidUnload()
{
    VQViewController::viewDidUnload();
    // The list holds the addresses of the members: a list of the shared pointers themselves would
    // be copies, and resetting those would leave the labels held.
    for (std::shared_ptr<Kit::Label>* label :
         {&_songsCompleted, &_totalNotesHit, &_gameplayTime, &_avatarCustomizationTime, &_avatarPiecesAvailable,
          &_avatarPiecesTotal, &_challengesCompleted, &_challengesTotal, &_playerNameLabel})
        label->reset();
}

void CareerStatsViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    post(24, 0, 3);
    const Game::Data::SystemData* system = Play::systemData();
    // The volume comes from the system data on each appearance, and is 0 when there is none.
    post(23, 1, system ? system->_crowdSfxVolumePercentSongSelect : 0);
}

void CareerStatsViewController::goBack()
{
    if (playMenu().playBackSound)
        playMenu().playBackSound();
    // Outside a navigation controller there is nothing to pop, and only the sound is heard.
    if (Kit::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

void CareerStatsViewController::gotoSongStats()
{
    selectSound();
    // By class name: the song statistics are made as the program's other openers make them.
    pushViewController(Play::PlayOnline::screenByClass("SongStatsViewController", "SongStats", className()), true);
}

void CareerStatsViewController::gotoInstrumentStats(int32_t instrument)
{
    selectSound();
    auto screen = std::make_shared<InstrumentStatsViewController>();
    screen->setNibName("InstrumentStats");
    // The new screen chooses its title, header and rows from this number while its view loads, so
    // it has to be set before the push.
    screen->setInstrument(instrument);
    pushViewController(screen, true);
}

void CareerStatsViewController::gotoGeneralStats()
{
    selectSound();
    auto screen = std::make_shared<GeneralStatsViewController>();
    screen->setNibName("GeneralStats");
    pushViewController(screen, true);
}

} // namespace Vyx::Profile
