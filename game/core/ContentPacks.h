#pragma once
// Content packs: downloaded archives (.kqa) in the documents folder, each mounted as a
// storage device named after its file ("ContentPack0001"), so that "<device>:/Data/<file>"
// reaches the pack's data and "<device>:Kqx/SonglistPack0001.kqx" its song-list part. The
// game file system reads them (its modes 1 and 2); this manager finds, mounts and unmounts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vyx::Core {
class kqArchive;
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game {

// An installed content pack: an archive mounted as a device of its own.
struct ContentPack
{
    std::string deviceName; // empty: not mounted
    int32_t packNumber = -1;
    void* descriptor = nullptr; // the pack's description object (a ContentPackInfo), if any
};

// The null manager: no packs. Others replace it (the archive one below, tests).
class ContentPackManager
{
public:
    virtual ~ContentPackManager() = default;
    // In the manager's order.
    virtual std::vector<const ContentPack*> getInstalledPacks() const { return {}; }
    virtual int32_t getContentPackCount() const { return int32_t(getInstalledPacks().size()); }
    virtual void loadInstalledPacks() {}
    // The packs' descriptions go (world shut-down, before graphics).
    virtual void releasePackState() {}
    // The archives are unmounted (world shut-down, after the online core stops).
    virtual void unloadInstalledPacks() {}
    // Unload, find and mount again; posts "contentPacksRefreshed". A pack's record and
    // description outlive the change (the same ones again when it mounts again).
    virtual void refreshPacks() {}
    // Unmounts the pack of that number and removes its archive; posts "contentPackDeleted"
    // in every case. Neither a refresh nor a delete stops the archive system. False when no installed pack has the number or its file stays.
    virtual bool deletePack(int32_t packNumber)
    {
        (void)packNumber;
        return false;
    }
    // A pack in use (a song's stream reads from it): a refresh or a delete leaves it mounted
    // until its last hold goes; then it is mounted again from its file (or goes, when the
    // file has). Holds of a pack the manager does not know are ignored.
    virtual void holdPack(const ContentPack* pack) { (void)pack; }
    virtual void releasePack(const ContentPack* pack) { (void)pack; }
};

class ArchiveContentPackManager : public ContentPackManager
{
public:
    static constexpr const char* kDocumentsFolder = "Documents";
    static constexpr const char* kFilePrefix = "ContentPack";
    static constexpr const char* kFileExtension = ".kqa";

    ArchiveContentPackManager();
    ~ArchiveContentPackManager() override;
    ArchiveContentPackManager(const ArchiveContentPackManager&) = delete;
    ArchiveContentPackManager& operator=(const ArchiveContentPackManager&) = delete;

    // "ContentPack0001.kqa" gives 1; -1 for a name that is not a pack's (no digits after
    // the prefix, anything else after them, more than nine digits): its number would not
    // name its song-list part.
    static int32_t packNumberOf(std::string_view fileName);
    // The pack's description file at its root: "DescriptionPack0001.kqx".
    static std::string descriptionFile(int32_t packNumber);
    // The files of a listing that the game takes as packs, in number order and then by name,
    // one file per number: a second file of a number would merge the same "...Pack%04d"
    // parts again (every song listed twice). Each name left out goes into *skipped as
    // "<name>: <why>". The game and the data check choose by this one rule.
    struct PackFile
    {
        int32_t number;
        std::string name;
    };
    static std::vector<PackFile> choosePackFiles(std::vector<std::string> names,
                                                 std::vector<std::string>* skipped);

    std::vector<const ContentPack*> getInstalledPacks() const override;
    // Finds the packs of the documents folder in pack-number order, mounts each and reads
    // its description. A pack that does not mount is reported and left out.
    void loadInstalledPacks() override;
    void releasePackState() override;
    void unloadInstalledPacks() override;
    void refreshPacks() override;
    bool deletePack(int32_t packNumber) override;
    void holdPack(const ContentPack* pack) override;
    void releasePack(const ContentPack* pack) override;

private:
    struct Installed
    {
        ContentPack pack;
        std::string fileName;
        Core::kqArchive* archive = nullptr;
        Core::kqObjectDirectory* description = nullptr;
        std::string descriptionName;
        int32_t holds = 0;
        bool stale = false; // a change passed it by while held: mounted again on release
    };
    // Mounts the packs of the documents folder that are not mounted yet, in number order.
    void mountFound();
    bool mount(Installed& installed, int32_t number);
    void sortPacks();
    Installed* recordOf(const ContentPack* pack);
    void remountReleased(Installed& installed);
    void readDescription(Installed& installed);
    void releaseDescription(Installed& installed);
    void unmount(Installed& installed);
    void unmountAll();
    void stopArchives();
    // The player's data that depends on the packs: unloaded before a change, read again after.
    static void beforeChange();
    static void afterChange();

    std::vector<std::unique_ptr<Installed>> _packs; // stable addresses: callers keep ContentPack pointers
    // Packs unmounted by a refresh or delete: kept until world shut-down, and taken up again
    // when their file mounts again, so no ContentPack pointer or description dangles.
    std::vector<std::unique_ptr<Installed>> _retired;
    bool _startedArchives = false;
};

} // namespace Vyx::Game
