#pragma once
// The save store as the shell runs it: the store in DIR/Documents over the stand-in game
// records, its prompt through the delegate's Yes/No pop-up, its retries on the run loop and
// the avatar stand-in's requests applied on the main thread (no avatar system runs yet).
#include <memory>

#include "interface/shell/save/SaveDataManager.h"

namespace Vyx::Kit {
class RunLoop;
}

namespace Vyx::Shell {

class AppDelegate;

namespace Save {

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
    // The game records the store reads into and saves (main thread).
    GameRecords& records() { return game; }

private:
    void applyAvatar();
    Kit::RunLoop& _loop;
};

} // namespace Save
} // namespace Vyx::Shell
