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

private:
    void applyAvatar();
    Kit::RunLoop& _loop;
    PassLock* _passLock = nullptr;
};

} // namespace Save
} // namespace Vyx::Shell
