#pragma once
// The cache of publisher files (banners, song previews): a screen asks for a file by category
// and name with a callback; the manager answers from the cache when its copy is known to be
// current, else lists the file on the service, downloads it into the cache and then calls
// every waiting callback on the main thread with the local path.
//
// Requests come on the main thread; the online layer's task notifications arrive on the game
// thread. One mutex guards the pending list and the metadata table; callbacks run on the main
// thread, posted without waiting. Names that would not stay inside their cache folder are
// refused, at the request and in a listing (decision 1570); a failed download's file at the
// cache path is removed so that it is never taken as current (decision 1571).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Vyx::Kit {
class KitImage;
class View;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Game {
class OrbweaveContentStreamingTask;
}

namespace Vyx::Shell {

// Whoever waits for a file; `target` is the thing to update. Main thread.
class DownloadableDataCallback
{
public:
    virtual ~DownloadableDataCallback() = default;
    // Delivery: keeps the path and updates the target when there is one.
    void call(const std::string& path);
    // Either order of delivery and target works: a target set after the delivery is updated now.
    void setTarget(std::shared_ptr<Kit::View> target);
    const std::shared_ptr<Kit::View>& getTarget() const { return _target; }
    const std::optional<std::string>& downloadedFilePath() const { return _path; }

protected:
    virtual void updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path)
    {
        (void)target, (void)path;
    }

private:
    std::optional<std::string> _path;
    std::shared_ptr<Kit::View> _target;
};

// Gives the target (an image view, a DownloadableImageButton or DownloadableImageView) the
// picture read from the file; an unreadable file gives none.
class DownloadableImageCallback : public DownloadableDataCallback
{
public:
    static std::shared_ptr<const Kit::KitImage> readImage(const std::string& path);

protected:
    void updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path) override;
};

// Hands the path to the song-preview helper; the target is not used.
class DownloadableSongPreviewCallback : public DownloadableDataCallback
{
public:
    // The helper's songPreviewDownloaded while SongPreviewHelper is open (none: nothing).
    static std::function<void(const std::string& path)>& previewDownloaded();

protected:
    void updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path) override;
};

class DownloadableDataManager
{
public:
    static constexpr int32_t kCategoryCount = 7;
    static constexpr int32_t kSongPreviewCategory = 6;
    // The online layer's limit on a destination relative to the application folder.
    static constexpr size_t kMaxRelativePath = 127;
    static constexpr uint32_t kMaxListing = 16;

    struct MetaDataCache
    {
        std::string filename;
        uint64_t fileID = 0;
        // Seconds since 1970; 0 = no current local copy.
        uint32_t timeStamp = 0;
    };
    struct DownloadTask
    {
        uint32_t taskID = 0;
        int32_t categoryNo = 0;
        std::string filename;
        std::vector<std::shared_ptr<DownloadableDataCallback>> callbacks;
        bool downloading = false;
    };
    // What the manager asks of the rest of the program (the defaults: the store catalogue,
    // the system data, the online task manager, the main run loop's queue). listFiles and
    // downloadFile run under the manager's lock: they only queue, the end comes later.
    struct Hooks
    {
        std::function<bool()> storePopulated;
        std::function<bool()> offlineDemo;
        // The listing of a category filtered by name; the task's identity, 0 when none started.
        std::function<uint32_t(int32_t category, const std::string& name)> listFiles;
        // The download of a file ID to a destination relative to the application folder.
        std::function<uint32_t(uint64_t fileID, const std::string& destination)> downloadFile;
        // Runs work on the main thread later, without waiting.
        std::function<void(std::function<void()>)> postToMain;
    };

    static DownloadableDataManager& instance();
    DownloadableDataManager(const DownloadableDataManager&) = delete;
    DownloadableDataManager& operator=(const DownloadableDataManager&) = delete;

    // Empty hooks take the defaults. Tests replace them before open.
    void setHooks(Hooks hooks);
    // The empty pending list and table; observes every notification of the default centre.
    void open();
    // Drops both and stops observing (waits for a delivery running on another thread).
    void close();
    bool isOpen() const;

    void requestPublisherFileByCategory(int32_t category, const std::string& filename,
                                        std::shared_ptr<DownloadableDataCallback> callback);
    // Forgets every pending request: their callbacks are never called.
    void clearPendingDownloadTasks();

    // The cache path: Documents (tmp for category 6), the category's folder, the name.
    static std::string getCacheFilePath(int32_t category, const std::string& filename);
    // The same relative to the application folder, as the online layer takes it.
    static std::string getRelativeCachePath(int32_t category, const std::string& filename);
    static const char* cacheDirectory(int32_t category);
    // Why a name cannot be a cache file name of the category ("" when it can).
    static std::string refusedName(int32_t category, const std::string& filename);
    static std::string makeUniqueKey(int32_t category, const std::string& filename);

    std::optional<MetaDataCache> getMetaDataFromCache(int32_t category, const std::string& filename) const;
    void registerMetaDataCache(uint64_t fileID, int32_t category, const std::string& filename, uint32_t timeStamp);
    size_t pendingCount() const;
    std::optional<DownloadTask> getDownloadTask(uint32_t taskID) const;

    // The notification entry, on the posting thread.
    void receiveOrbweaveMessage(const Kit::Notification& notification);

private:
    DownloadableDataManager() = default;
    struct Delivery
    {
        std::vector<std::shared_ptr<DownloadableDataCallback>> callbacks;
        std::string path;
    };
    void callCallbacks(Delivery delivery);
    // Below, the lock is held.
    uint32_t downloadFileByFileID(uint64_t fileID, int32_t category, const std::string& filename);
    void pushDownloadTask(uint32_t taskID, int32_t category, const std::string& filename,
                          std::shared_ptr<DownloadableDataCallback> callback, bool downloading);
    void updateMetaDataCacheDictionary(const Game::OrbweaveContentStreamingTask& listing);
    std::vector<DownloadTask>::iterator findTask(uint32_t taskID);
    const MetaDataCache* findMeta(int32_t category, const std::string& filename) const;
    // After a listing: a delivery, or a download started (the request stays pending).
    std::optional<Delivery> executeTask(std::vector<DownloadTask>::iterator task);
    Delivery handleDownloadFinish(std::vector<DownloadTask>::iterator task, uint32_t modifiedTime);

    Hooks _hooks;
    mutable std::mutex _lock;
    bool _open = false;
    std::vector<DownloadTask> _downloadedTasks;
    std::map<std::string, MetaDataCache> _metaDataCacheDictionary;
    int32_t _observer = 0;
};

} // namespace Vyx::Shell
