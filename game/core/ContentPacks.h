#pragma once
// Content packs: downloaded archives (.kqa) in the documents folder, each mounted as a
// storage device named after its file ("ContentPack0001"), so that "<device>:/Data/<file>"
// reaches the pack's data and "<device>:Kqx/SonglistPack0001.kqx" its song-list part. The
// game file system reads them (its modes 1 and 2); this manager finds, mounts and unmounts.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

// What the screens read of an installed pack (any thread): a copy, so a refresh on the game
// thread never changes one under a reader.
struct ContentPackEntry
{
    int32_t id = -1;
    float version = 0;
    std::string fileName;    // "Documents/ContentPack0001.kqa"
    std::string archiveName; // the device name: "ContentPack0001"
    std::string title;
};
using ContentPackList = std::vector<ContentPackEntry>;

// A downloaded pack, checked where it lies (tmp) before it may replace the installed one:
// what the listing said of it, and what arrived.
struct DownloadedPack
{
    std::string path;            // the file in tmp
    uint32_t listedSize = 0;     // the listing's fileSize
    bool hasListedDigest = false; // the listing carried the SHA-256 tags
    uint8_t listedDigest[32] = {};
    int32_t packNumber = -1;     // the catalogue's pack number
    uint64_t bytes = 0;          // what arrived
    uint8_t digest[32] = {};     // its SHA-256
};
// Empty when every check passes: the size, the digest (skipped without listed tags), the
// archive's header and tables, every file read whole, and "DescriptionPack%04d.kqx" of the
// pack's number in it. Otherwise one line naming the failed check and why.
std::string checkDownloadedPack(const DownloadedPack& pack);
// The archive checks alone, over the whole file's bytes: the archive device's header and
// table checks, every block inflated, the description of the number found.
std::string checkPackArchive(std::span<const uint8_t> bytes, int32_t packNumber);

// The null manager: no packs. Others replace it (the archive one below, tests).
class ContentPackManager
{
public:
    virtual ~ContentPackManager() = default;
    // In the manager's order.
    virtual std::vector<const ContentPack*> getInstalledPacks() const { return {}; }
    // The list the screens read, from any thread: rebuilt aside by a change and swapped in
    // whole when it is done, so a reader sees the list before or after, never half of it.
    virtual std::shared_ptr<const ContentPackList> packList() const;
    int32_t getContentPackCount() const { return int32_t(packList()->size()); }
    // None outside 0 to count - 1.
    std::optional<ContentPackEntry> getPack(int32_t index) const;
    bool hasPack(int32_t id) const { return findPack(id).has_value(); }
    std::optional<ContentPackEntry> findPack(int32_t id) const;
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
    std::shared_ptr<const ContentPackList> packList() const override;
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
    // The player's data that depends on the packs: saved and released before a change, read
    // again after it, in that order.
    void beforeChange();
    void afterChange();
    // The readers' list made again from the mounted packs and swapped in.
    void publish();

    std::vector<std::unique_ptr<Installed>> _packs; // stable addresses: callers keep ContentPack pointers
    // Packs unmounted by a refresh or delete: kept until world shut-down, and taken up again
    // when their file mounts again, so no ContentPack pointer or description dangles.
    std::vector<std::unique_ptr<Installed>> _retired;
    bool _startedArchives = false;
    bool _savingWasBlocked = false; // saving is put back as it was after a change
    mutable std::mutex _listLock; // guards the pointer only; the list itself never changes
    std::shared_ptr<const ContentPackList> _list;
};

} // namespace Vyx::Game
