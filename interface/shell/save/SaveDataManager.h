#pragma once
// The save store: "VQZorva.sqlite" in the Documents folder, read whole at open into a context of
// objects, written back by the save methods one transaction each. Main thread only (isLoading
// excepted).
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "interface/shell/SaveStore.h"
#include "interface/shell/save/GameRecords.h"
#include "interface/shell/save/PasswordVault.h"
#include "interface/shell/save/SaveContext.h"

namespace Vyx::Game {
class AccountCredentials;
}

namespace Vyx::Shell::Save {

inline constexpr const char* kStoreName = "VQZorva.sqlite";
// The one seed of every hash the system writes (19 characters).
inline constexpr const char* kHashSeed = "tunelark.save.seed1";
inline constexpr int kOpenTries = 6;
inline constexpr double kRetrySeconds = 0.5;
inline constexpr int kBackupsKept = 3;

struct SaveHooks
{
    std::string documents; // DIR/Documents
    GameRecords* game = nullptr;
    NullAvatarSystem* avatar = nullptr;
    Inbox* inbox = nullptr;
    Game::AccountCredentials* account = nullptr; // null: the record of the run, if any
    PasswordVault* vault = nullptr;
    // The Yes/No pop-up with a localisation key; the answer comes later, on the main thread.
    std::function<void(const std::string& key, std::function<void(bool clear)> answer)> askClear;
    // Runs again on the main thread after a delay (the open's retries).
    std::function<void(double seconds, std::function<void()> again)> schedule;
    std::function<void(const std::string& name)> notify;          // local notifications
    std::function<void(const std::string& name)> postGameMessage; // game messages
    std::function<void(bool blocked)> setSavingBlocked;
    std::function<void(const std::string& line)> log;
    std::function<std::string()> stamp; // the backups' DATE; UTC time when unset
    // The records filled from the game's services before a load or a save (making the song
    // list for a load) and given back to them after a load; unset, the records are all there is.
    std::function<void(GameRecords&, bool forLoad)> gather;
    std::function<void(const GameRecords&)> apply;
};

class SaveDataManager : public SaveStore
{
public:
    explicit SaveDataManager(SaveHooks hooks);
    ~SaveDataManager() override;

    // The full load with its integrity check, retries, backup and clearing.
    void load() override;
    bool isLoading() const override { return _loading; }
    void loadGameData() override;
    void loadActiveAvatarData() override;
    bool hasGenderAvatarPieces(int gender) override;
    void saveAccountInfo() override;
    void saveAvatarData() override;
    void saveGameDataOnSongComplete() override;
    void saveGameDataOnQuit() override;
    void saveUserSpentTime() override;
    void saveMailData() override;
    void removeContext() override;
    void writeProgress(const Game::SavedProgress& progress) override;
    bool readProgress(Game::SavedProgress& progress) override;

    // Access.
    SaveContext* getManagedObjectContext();
    Object* getSingleElement(const std::string& entity);
    Object* insertItem(const std::string& entity);
    void removeAllData(const std::string& entity);
    bool commitSave();
    void clearGameData();
    uint32_t computeHashCode(SaveContext& context, const Object& root, const std::string& seed);
    void loadMailData();

    // The avatar's hand-shake ("gameNotifyXcode" events).
    void gameMessage(const std::string& name);
    void updateDisableCreateDefaultAvatar();
    // The game's avatar system switching the player's gender itself (the genetics screen; the
    // stand-in made no switch): whether the store keeps an outfit of that gender of which a
    // piece resolves (so the game puts on no default one), and, once the player is rebuilt,
    // the stand-in taking the gender and that outfit worn again (none: nothing is asked).
    bool hasWearableOutfit(int gender);
    void wearGenderOutfit(int gender);
    void loadOptionalColorSettings(Object& settings);
    bool loadActiveAvatarPieces(Object& settings);
    void saveActiveAvatarPieces(Object& settings);
    void saveOptionalColorSettings(Object& settings);
    void removeActiveAvatarPieces(int gender);

    int failCount() const { return _failCount; }
    // Kept after the clear-data prompt, or a backup that failed: no save writes and no load
    // reads it for the run.
    bool refusingSaves() const { return _refuse; }
    std::string storePath() const { return _hooks.documents + "/" + kStoreName; }

private:
    void error(const std::string& what);
    void gather(bool forLoad);
    void apply();
    Game::AccountCredentials* account() const;
    Object* child(Object& owner, const char* field);
    void copyIntoGame(SaveContext& c, Object& root);
    void restoreProgressCore(SaveContext& c, Object& stats, Object* stats2);
    void writeQuitData(SaveContext& c, Object& root);
    // Replaces a to-many link's children: rows named by a current record are dropped and made
    // again; rows whose name resolves to nothing loaded now are kept (a missing content pack).
    void replaceNamed(SaveContext& c, Object& owner, const char* relation, const char* nameField,
                      const std::function<bool(const std::string&)>& resolves,
                      const std::function<void(SaveContext&, Object& owner)>& make);
    void replaceAll(SaveContext& c, Object& owner, const char* relation,
                    const std::function<void(SaveContext&, Object& owner)>& make);
    void giveUp(const std::string& why);
    bool backup();
    std::string stamp() const;

    SaveHooks _hooks;
    std::unique_ptr<SaveContext> _context;
    int _failCount = 0;
    std::atomic<bool> _loading{false};
    bool _refuse = false;
    bool _asking = false;
    bool _openedNewFile = false; // the last open made the file
};

} // namespace Vyx::Shell::Save
