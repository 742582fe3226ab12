#pragma once
// The save store as the shell runs it: the store in DIR/Documents over the game's records
// (GameLink), its prompt through the delegate's Yes/No pop-up, its retries on the run loop, the
// avatar stand-in's requests applied on the main thread (no avatar system runs yet), and every
// save taken under the game thread's pass lock (a direct call too).
#include <functional>
#include <memory>

#include "game/data/TutorialData.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/save/SaveDataManager.h"

namespace Vyx::Game::Progress {
struct RunStart;
}

namespace Vyx::Kit {
class RunLoop;
}

namespace Vyx::Shell {

class AppDelegate;
class SaveDataBridge;

namespace Save {

// The photo booth's current shot ({0, 0, 0, 33, 33} at first): the store's load sets it from
// the avatar settings and its avatar save writes it there. Main thread.
extern Game::Data::AvatarShot currentAvatarShot;
// The genetics screen's eye and skin colour indices per gender (gender x 2 + 0 eyes, 1 skin):
// the store's load sets them from its optional colour settings and its avatar save writes them.
extern int32_t optionalColorIndices[4];

struct ShellSaveParts
{
    GameRecords game;
    Inbox inbox;
    std::unique_ptr<NullAvatarSystem> avatar;
    std::unique_ptr<PasswordVault> vault;
    std::string vaultNote; // which vault, said once
};

class ShellSaveStore : private ShellSaveParts, public SaveDataManager
{
public:
    // setSavingBlocked reaches the bridge made after the store.
    ShellSaveStore(Kit::RunLoop& loop, AppDelegate& delegate, std::function<void(bool)> setSavingBlocked);
    ~ShellSaveStore() override;
    void load() override;
    // The records as the last load or save left them (main thread), and an edit of them made
    // on the game's own values and handed back to the game (a save gathers them from the game
    // again); main thread, between passes.
    const GameRecords& records() const { return game; }
    void editRecords(const std::function<void(GameRecords&)>& edit);
    // The run's start-up statistics (the main menu's first load) on the game's profile, or on
    // the records when the game has none; the records then hold them. Answers the run counter.
    int32_t startRun(const Game::Progress::RunStart& run);
    // The game thread's pass lock (null: none), for the saves not made through the bridge.
    void setPassLock(PassLock* lock) { _passLock = lock; }

    void loadGameData() override;
    void saveAccountInfo() override;
    void saveAvatarData() override;
    void saveGameDataOnSongComplete() override;
    void saveGameDataOnQuit() override;
    void saveUserSpentTime() override;
    void saveMailData() override;

    // The game's avatar system switching the player's gender itself (the genetics screen, on
    // the game thread): the store answers whether it keeps an outfit of the new gender, so the
    // game puts on no default one, and once the player is rebuilt wears that outfit again
    // (decision 1965). Asked through the bridge, on the main thread while the game thread
    // waits; the stand-in's own gender messages, which the store hears directly, are not these.
    // Stopped before the bridge goes.
    void followGameGender(SaveDataBridge& bridge);
    void stopFollowingGameGender();

private:
    void applyAvatar();
    // The game's player to the gender, where its avatar system runs and has another.
    void switchGameGender(int gender);
    Kit::RunLoop& _loop;
    PassLock* _passLock = nullptr;
    int32_t _genderObserver = 0;
};

} // namespace Save
} // namespace Vyx::Shell
