/*
 * Serves requests for cached service files by category and name, and hands the local path to
 * waiting callbacks. A request is answered from the metadata table when a current copy is on disk;
 * otherwise it starts a listing or a download and joins the pending list. Task-end notifications
 * find the pending entry by task ID and move it on from listing to download to delivery, or drop
 * it. The table and the list share one mutex, and callbacks are posted only after it is released.
 * open must come before requests, since a closed manager ignores them.
 */
#include "interface/shell/widgets/DownloadableData.h"

#include <cstring>
#include <system_error>

#include <sys/stat.h>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/data/SystemData.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/StoreManager.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/DownloadableImages.h"

namespace fs = std::filesystem;

namespace Vyx::Shell {

namespace {

// Names of the four notifications that move a pending request on. They are compared as whole
// strings in receiveOrbweaveMessage, so the posting side must use exactly these spellings.
constexpr const char* kListDone = "OrbweaveListAllPublisherFilesTaskDone";
constexpr const char* kListFailed = "OrbweaveListAllPublisherFilesTaskFailed";
constexpr const char* kDownloadDone = "OrbweaveDownloadPublisherFileTaskDone";
constexpr const char* kDownloadFailed = "OrbweaveDownloadPublisherFileTaskFailed";

// By category number; 6 lives in the temporary folder.
const char* const kDirectories[DownloadableDataManager::kCategoryCount] = {
    "Cache/Test",        "Cache/Motd",               "Cache/SongListBanner", "Cache/ContentPacks",
    "Cache/StoreBanner", "Cache/ArtistDetailBanner", "Cache/SongPreviews"};

// Uses the overload that does not throw: a missing path, a directory or a failed lookup all count
// as no file.
bool isFile(const std::string& path)
{
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// The length is bounded by the field size, so a name that fills its field without a closing zero
// is still read only to the field's end.
std::string fixedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

DownloadableDataManager::Hooks defaultHooks()
{
    DownloadableDataManager::Hooks h;
    h.storePopulated = [] {
        // A missing store manager counts as not populated, which makes requests return early.
        const Game::StoreManager* store = Game::StoreManager::getInstance();
        return store && store->isPopulated();
    };
    h.offlineDemo = [] {
        const Game::Data::SystemDataManager* manager = Game::Data::SystemDataManager::get();
        const Game::Data::SystemData* system = manager ? manager->getData() : nullptr;
        return system && system->_offlineDemoMode;
    };
    h.listFiles = [](int32_t category, const std::string& name) -> uint32_t {
        Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
        // 0 stands for "nothing started"; the caller then records no pending request.
        return tasks ? tasks->startListAllPublisherFilesTask(category, 0, name.c_str()) : 0;
    };
    h.downloadFile = [](uint64_t fileID, const std::string& destination) -> uint32_t {
        Game::OrbweaveTaskManager* tasks = Game::OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startDownloadPublisherFileTask(fileID, destination.c_str(), nullptr, false) : 0;
    };
    // The queue is taken when the hooks are made (at open, on the main thread).
    Kit::RunLoop* loop = Kit::RunLoop::main();
    Kit::MainThreadQueue* queue = loop ? &loop->queue() : nullptr;
    // Without a main run loop when the hooks are made, posted work is dropped.
    h.postToMain = [queue](std::function<void()> work) {
        if (queue)
            queue->post(std::move(work));
    };
    return h;
}

} // namespace

// ---- callbacks ---------------------------------------------------------------------------

void DownloadableDataCallback::call(const std::string& path)
{
    // The path is kept even without a target, so that a later setTarget can still deliver it.
    _path = path;
    if (_target)
        updateTarget(_target, path);
}

void DownloadableDataCallback::setTarget(std::shared_ptr<Kit::View> target)
{
    // Each target set after the delivery runs updateTarget again, so an image callback reads the
    // file anew. A null target only releases the old one.
    _target = std::move(target);
    if (_target && _path)
        updateTarget(_target, *_path);
}

std::shared_ptr<const Kit::KitImage> DownloadableImageCallback::readImage(const std::string& path)
{
    std::string error;
    // The engine's PNG reader needs the Core, which may not be up on the main thread.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // The load sits between a register and an unregister of the Core, which must stay paired; keep
    // early returns out from between them.
    std::shared_ptr<const Kit::KitImage> image = Kit::KitImage::loadPng(path, error);
    Core::kqCoreUnregister();
    if (!image)
        Core::kqPrintf("ERROR:(DownloadableImageCallback) %s: %s\n", path.c_str(), error.c_str());
    return image;
}

void DownloadableImageCallback::updateTarget(const std::shared_ptr<Kit::View>& target, const std::string& path)
{
    // The first matching type wins, and a target of any other type is left as it was. An
    // unreadable file passes a null picture on to setImage.
    std::shared_ptr<const Kit::KitImage> image = readImage(path);
    if (auto* button = dynamic_cast<DownloadableImageButton*>(target.get()))
        button->setImage(image);
    else if (auto* downloadable = dynamic_cast<DownloadableImageView*>(target.get()))
        downloadable->setImage(image);
    else if (auto* view = dynamic_cast<Kit::ImageView*>(target.get()))
        view->setImage(image);
}

// The one hook shared by all preview callbacks, made at the first call. It is returned by
// reference, so the helper installs or clears it by assignment.
std::function<void(const std::string&)>& DownloadableSongPreviewCallback::previewDownloaded()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The base class gets here only when a target is set, so a preview request needs some view as
// target even though this method ignores it.
void DownloadableSongPreviewCallback::updateTarget(const std::shared_ptr<Kit::View>&, const std::string& path)
{
    if (previewDownloaded())
        previewDownloaded()(path);
}

// ---- the manager -------------------------------------------------------------------------

DownloadableDataManager& DownloadableDataManager::instance()
{
    static DownloadableDataManager manager; // made once, thread-safe
    return manager;
}

// Replaces the whole set, and slots left empty are filled only by open. Requests call
// storePopulated and offlineDemo without testing them, so hooks belong before open.
void DownloadableDataManager::setHooks(Hooks hooks)
{
    std::lock_guard<std::mutex> hold(_lock);
    _hooks = std::move(hooks);
}

void DownloadableDataManager::open()
{
    // Closing first removes an earlier observer, so opening twice does not leave two of them
    // handling each notification.
    close();
    {
        std::lock_guard<std::mutex> hold(_lock);
        Hooks d = defaultHooks();
        // These two hooks have the same type, so one loop can fill both; the other three differ in
        // type and are filled singly.
        for (auto [slot, fallback] : {std::pair{&_hooks.storePopulated, &d.storePopulated},
                                      std::pair{&_hooks.offlineDemo, &d.offlineDemo}})
            if (!*slot)
                *slot = *fallback;
        if (!_hooks.listFiles)
            _hooks.listFiles = d.listFiles;
        if (!_hooks.downloadFile)
            _hooks.downloadFile = d.downloadFile;
        if (!_hooks.postToMain)
            _hooks.postToMain = d.postToMain;
        _downloadedTasks.clear();
        _metaDataCacheDictionary.clear();
        _open = true;
    }
    // Added after the lock is released and the tables are empty, because the handler takes the
    // same mutex.
    _observer = Kit::NotificationCentre::defaultCentre().addObserver(
        std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

void DownloadableDataManager::close()
{
    // The observer goes before the lock is taken. Removal waits for a running delivery, and that
    // delivery may itself be waiting for the mutex, so holding it here would deadlock.
    if (_observer)
    {
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
        _observer = 0;
    }
    std::lock_guard<std::mutex> hold(_lock);
    _downloadedTasks.clear();
    _metaDataCacheDictionary.clear();
    _open = false;
}

bool DownloadableDataManager::isOpen() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _open;
}

const char* DownloadableDataManager::cacheDirectory(int32_t category)
{
    return category >= 0 && category < kCategoryCount ? kDirectories[category] : nullptr;
}

std::string DownloadableDataManager::getCacheFilePath(int32_t category, const std::string& filename)
{
    const char* dir = cacheDirectory(category);
    if (!dir)
        return {};
    // For "a.png", category 1 gives the documents folder + "/Cache/Motd/a.png", and category 6
    // gives the documents folder + "/../tmp/Cache/SongPreviews/a.png".
    return documentsFolder() + (category == kSongPreviewCategory ? "/../tmp/" : "/") + dir + "/" + filename;
}

std::string DownloadableDataManager::getRelativeCachePath(int32_t category, const std::string& filename)
{
    const char* dir = cacheDirectory(category);
    if (!dir)
        return {};
    return std::string(category == kSongPreviewCategory ? "../tmp/" : "../Documents/") + dir + "/" + filename;
}

std::string DownloadableDataManager::refusedName(int32_t category, const std::string& filename)
{
    // The category is tested first because the length test below needs a real folder; without one
    // the relative path would be empty and pass.
    if (!cacheDirectory(category))
        return "category " + std::to_string(category) + " has no cache folder";
    if (filename.empty())
        return "an empty name";
    if (filename.find('/') != std::string::npos)
        return "a name with '/'";
    // Two dots are refused anywhere, so "a..b.png" is turned down as well as "..".
    if (filename.find("..") != std::string::npos)
        return "a name with '..'";
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, pass; as signed values they
    // would be negative and fall below 0x20.
    for (unsigned char c : filename)
        if (c < 0x20 || c == 0x7f)
            return "a name with a control byte";
    // In category 1 the prefix "../Documents/Cache/Motd/" takes 24 bytes, which leaves 103 of the
    // 127 for the name.
    if (getRelativeCachePath(category, filename).size() > kMaxRelativePath)
        return "a cache path over " + std::to_string(kMaxRelativePath) + " bytes";
    return {};
}

std::string DownloadableDataManager::makeUniqueKey(int32_t category, const std::string& filename)
{
    // Category 2 with "a.png" gives "2_a.png". The digits end at the first underscore, so two
    // different pairs cannot share a key.
    return std::to_string(category) + "_" + filename;
}

// The pointer leads into the table: use it only while the lock is held and before the table is
// cleared.
const DownloadableDataManager::MetaDataCache* DownloadableDataManager::findMeta(int32_t category,
                                                                                const std::string& filename) const
{
    auto it = _metaDataCacheDictionary.find(makeUniqueKey(category, filename));
    return it == _metaDataCacheDictionary.end() ? nullptr : &it->second;
}

std::optional<DownloadableDataManager::MetaDataCache> DownloadableDataManager::getMetaDataFromCache(
    int32_t category, const std::string& filename) const
{
    std::lock_guard<std::mutex> hold(_lock);
    const MetaDataCache* meta = findMeta(category, filename);
    // A copy is returned, because a pointer into the table could go stale once the lock is
    // released.
    return meta ? std::optional<MetaDataCache>(*meta) : std::nullopt;
}

void DownloadableDataManager::registerMetaDataCache(uint64_t fileID, int32_t category, const std::string& filename,
                                                    uint32_t timeStamp)
{
    std::lock_guard<std::mutex> hold(_lock);
    // Replaces any entry of the same key. A non-zero timeStamp declares the local copy current,
    // though a request still checks that the file exists.
    _metaDataCacheDictionary[makeUniqueKey(category, filename)] = MetaDataCache{filename, fileID, timeStamp};
}

size_t DownloadableDataManager::pendingCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _downloadedTasks.size();
}

// The iterator holds only under the lock and until the list next grows or shrinks.
std::vector<DownloadableDataManager::DownloadTask>::iterator DownloadableDataManager::findTask(uint32_t taskID)
{
    for (auto it = _downloadedTasks.begin(); it != _downloadedTasks.end(); ++it)
        if (it->taskID == taskID)
            return it;
    return _downloadedTasks.end();
}

std::optional<DownloadableDataManager::DownloadTask> DownloadableDataManager::getDownloadTask(uint32_t taskID) const
{
    std::lock_guard<std::mutex> hold(_lock);
    for (const DownloadTask& t : _downloadedTasks)
        if (t.taskID == taskID)
            return t;
    return std::nullopt;
}

// Takes the lock itself to copy the hook, so it must not be called with the lock held: the mutex
// is not recursive. Each callback is posted separately, and the posted work shares its ownership
// until it has run.
void DownloadableDataManager::callCallbacks(Delivery delivery)
{
    std::function<void(std::function<void()>)> post;
    {
        std::lock_guard<std::mutex> hold(_lock);
        post = _hooks.postToMain;
    }
    if (!post)
        return;
    for (auto& callback : delivery.callbacks)
        post([callback, path = delivery.path] { callback->call(path); });
}

uint32_t DownloadableDataManager::downloadFileByFileID(uint64_t fileID, int32_t category, const std::string& filename)
{
    // The cache folders are the manager's to make: the download lands only in a folder that is
    // there, and a fresh install has none (no banner or preview ever came).
    std::error_code ignored;
    fs::create_directories(fs::path(getCacheFilePath(category, filename)).parent_path(), ignored);
    return _hooks.downloadFile ? _hooks.downloadFile(fileID, getRelativeCachePath(category, filename)) : 0;
}

void DownloadableDataManager::pushDownloadTask(uint32_t taskID, int32_t category, const std::string& filename,
                                               std::shared_ptr<DownloadableDataCallback> callback, bool downloading)
{
    // Requests for the same category and name share one entry: two screens waiting for "a.png" are
    // both called by a single delivery.
    for (DownloadTask& t : _downloadedTasks)
        if (t.categoryNo == category && t.filename == filename)
        {
            // The task just started is not tracked: its notifications match no request.
            t.callbacks.push_back(std::move(callback));
            return;
        }
    _downloadedTasks.push_back(DownloadTask{taskID, category, filename, {std::move(callback)}, downloading});
}

void DownloadableDataManager::requestPublisherFileByCategory(int32_t category, const std::string& filename,
                                                             std::shared_ptr<DownloadableDataCallback> callback)
{
    if (!callback)
        return;
    Hooks hooks;
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (!_open)
            return;
        // The copy lets the two state hooks below run without the lock. A request that ends early
        // here or below is silent: its callback is not called.
        hooks = _hooks;
    }
    if (!hooks.storePopulated())
        return;
    if (std::string why = refusedName(category, filename); !why.empty())
    {
        Core::kqPrintf("ERROR:(DownloadableDataManager) refused: %s\n", why.c_str());
        return;
    }
    // In offline demo mode an existing file is delivered whatever its age, and nothing is listed
    // or downloaded.
    if (hooks.offlineDemo())
    {
        const std::string path = getCacheFilePath(category, filename);
        if (isFile(path))
            callCallbacks({{std::move(callback)}, path});
        return;
    }
    std::optional<Delivery> cached;
    {
        // The task starts and is recorded under the lock, so that its end (on the game
        // thread) cannot come before the request it belongs to.
        std::lock_guard<std::mutex> hold(_lock);
        const MetaDataCache* meta = findMeta(category, filename);
        uint32_t id = 0;
        bool downloading = false;
        // Three cases: a non-zero stamp with the file on disk is delivered; a known entry with
        // stamp 0 or a missing file is downloaded by its ID; an unknown name is listed first.
        if (meta && meta->timeStamp != 0 && isFile(getCacheFilePath(category, meta->filename)))
            cached = Delivery{{std::move(callback)}, getCacheFilePath(category, meta->filename)};
        else
        {
            if (meta)
            {
                id = downloadFileByFileID(meta->fileID, category, meta->filename);
                downloading = true;
            }
            else
                id = _hooks.listFiles ? _hooks.listFiles(category, filename) : 0;
            if (id != 0)
                pushDownloadTask(id, category, filename, std::move(callback), downloading);
        }
    }
    // Delivered only now because callCallbacks takes the lock again.
    if (cached)
        callCallbacks(std::move(*cached));
}

void DownloadableDataManager::clearPendingDownloadTasks()
{
    std::lock_guard<std::mutex> hold(_lock);
    // Tasks already started are not stopped here; their end notifications find no entry and are
    // ignored.
    _downloadedTasks.clear();
}

void DownloadableDataManager::updateMetaDataCacheDictionary(const Game::OrbweaveContentStreamingTask& listing)
{
    // A listing that reports 40 results is read only up to 16.
    const uint32_t count = std::min<uint32_t>(listing.mResultCount, kMaxListing);
    for (uint32_t i = 0; i < count; ++i)
    {
        const zqFileMetaData& r = listing.mResults[i];
        const std::string name = fixedText(r.m_fileName, sizeof r.m_fileName);
        const int32_t category = int32_t(r.m_category);
        // The service's names become paths: one that would leave its folder is not kept.
        if (std::string why = refusedName(category, name); !why.empty())
        {
            Core::kqPrintf("ERROR:(DownloadableDataManager) listing entry refused: %s\n", why.c_str());
            continue;
        }
        uint32_t stamp = 0;
        const std::string path = getCacheFilePath(category, name);
        // The local copy's time in whole seconds, rounded down.
        struct stat st;
        // With a service time of 1000, a local file at 1000 or later keeps its own time as stamp
        // and counts as current. One at 999.9 rounds down to 999, so the stamp stays 0 and the
        // file is downloaded.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            int64_t(st.st_mtim.tv_sec) >= int64_t(r.m_modifiedTime))
            stamp = uint32_t(st.st_mtim.tv_sec);
        _metaDataCacheDictionary[makeUniqueKey(category, name)] = MetaDataCache{name, r.m_fileID, stamp};
    }
}

std::optional<DownloadableDataManager::Delivery> DownloadableDataManager::executeTask(
    std::vector<DownloadTask>::iterator task)
{
    const MetaDataCache* meta = findMeta(task->categoryNo, task->filename);
    if (!meta)
    {
        // The listing did not bring the wanted name, so the request ends without calling its
        // callbacks.
        _downloadedTasks.erase(task);
        return std::nullopt;
    }
    if (meta->timeStamp != 0)
    {
        // Callbacks and path are taken out before the erase, which destroys the entry they come
        // from.
        Delivery d{std::move(task->callbacks), getCacheFilePath(task->categoryNo, meta->filename)};
        _downloadedTasks.erase(task);
        return d;
    }
    const uint32_t id = downloadFileByFileID(meta->fileID, task->categoryNo, meta->filename);
    if (id == 0)
        _downloadedTasks.erase(task);
    else
    {
        // The same entry takes over the download's ID, so the next notification finds it with its
        // callbacks. The flag tells a later failure that a partial file may exist.
        task->taskID = id;
        task->downloading = true;
    }
    return std::nullopt;
}

DownloadableDataManager::Delivery DownloadableDataManager::handleDownloadFinish(
    std::vector<DownloadTask>::iterator task, uint32_t modifiedTime)
{
    // Creates the entry when there is none, hence the name filled in below. The stamp becomes the
    // service's modified time, and a non-zero one lets later requests use the cache.
    MetaDataCache& meta = _metaDataCacheDictionary[makeUniqueKey(task->categoryNo, task->filename)];
    if (meta.filename.empty())
        meta.filename = task->filename;
    meta.timeStamp = modifiedTime;
    Delivery d{std::move(task->callbacks), getCacheFilePath(task->categoryNo, meta.filename)};
    _downloadedTasks.erase(task);
    return d;
}

void DownloadableDataManager::receiveOrbweaveMessage(const Kit::Notification& n)
{
    // The observer sees all notifications, so unrelated ones are turned away before the lock is
    // touched.
    if (!n.userInfo.has("taskPointer"))
        return;
    const bool listDone = n.name == kListDone, downloadDone = n.name == kDownloadDone;
    const bool listFailed = n.name == kListFailed, downloadFailed = n.name == kDownloadFailed;
    if (!listDone && !downloadDone && !listFailed && !downloadFailed)
        return;
    // The pointer arrives untyped and is cast back to the base task first; only then can
    // dynamic_cast check for a content streaming task.
    auto* record = static_cast<Game::OrbweaveTask*>(n.userInfo.pointer("taskPointer"));
    auto* task = dynamic_cast<Game::OrbweaveContentStreamingTask*>(record);
    if (!task)
        return;
    // Both are filled under the lock and acted on after it, which keeps file removal and posting
    // out of the locked part.
    std::optional<Delivery> delivery;
    std::string removed;
    {
        std::lock_guard<std::mutex> hold(_lock);
        auto pending = findTask(task->mTaskId);
        // Tasks that no pending request is waiting for end here, and their results are not
        // recorded.
        if (pending == _downloadedTasks.end())
            return;
        if (listDone)
        {
            // A name already in the table keeps its entry; otherwise the listing is merged first,
            // so that executeTask can find it.
            if (!findMeta(pending->categoryNo, pending->filename))
                updateMetaDataCacheDictionary(*task);
            delivery = executeTask(pending);
        }
        else if (downloadDone)
            delivery = handleDownloadFinish(pending, task->mTransfer.m_modifiedTime);
        else
        {
            // A failed download may leave a part of the file at the cache path, newer than
            // the service's copy: the next listing would take it as current.
            if (downloadFailed && pending->downloading)
            {
                const MetaDataCache* meta = findMeta(pending->categoryNo, pending->filename);
                removed = getCacheFilePath(pending->categoryNo, meta ? meta->filename : pending->filename);
            }
            _downloadedTasks.erase(pending);
        }
    }
    if (!removed.empty())
    {
        std::error_code ignored;
        fs::remove(removed, ignored);
    }
    if (delivery)
        callCallbacks(std::move(*delivery));
}

} // namespace Vyx::Shell
