#pragma once
// What the save bridge runs of the save store. The store lives on the main thread: every
// member but isLoading is called there only.
#include "game/core/GameplayServices.h"

namespace Vyx::Shell {

class SaveStore
{
public:
    virtual ~SaveStore() = default;
    // The full load with its integrity check.
    virtual void load() = 0;
    // Any thread.
    virtual bool isLoading() const = 0;
    // Progress, rewards and challenges read again into the game ("gameLoadComplete" at the end).
    virtual void loadGameData() = 0;
    virtual void loadActiveAvatarData() = 0;
    virtual bool hasGenderAvatarPieces(int gender) = 0;
    virtual void saveAccountInfo() = 0;
    virtual void saveAvatarData() = 0;
    virtual void saveGameDataOnSongComplete() = 0;
    virtual void saveGameDataOnQuit() = 0;
    virtual void saveUserSpentTime() = 0;
    virtual void saveMailData() = 0;
    virtual void removeContext() = 0;
    // The profile's mirror in the store (decision 103); false when the store holds none.
    virtual void writeProgress(const Game::SavedProgress&) {}
    virtual bool readProgress(Game::SavedProgress&) { return false; }
};

// Until the save store exists: loads nothing, saves nothing, and (having no avatar to
// rebuild) never unblocks saving.
class NullSaveStore : public SaveStore
{
public:
    void load() override {}
    bool isLoading() const override { return false; }
    void loadGameData() override {}
    void loadActiveAvatarData() override {}
    bool hasGenderAvatarPieces(int) override { return false; }
    void saveAccountInfo() override {}
    void saveAvatarData() override {}
    void saveGameDataOnSongComplete() override {}
    void saveGameDataOnQuit() override {}
    void saveUserSpentTime() override {}
    void saveMailData() override {}
    void removeContext() override {}
};

} // namespace Vyx::Shell
