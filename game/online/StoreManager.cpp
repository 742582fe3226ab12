/*
 * Fetches the store's catalogue file, loads it into a StoreCatalogueLists and publishes that as an
 * immutable shared snapshot. Online, refreshCatalogue starts a listing task, and onOnlineEvent
 * follows it with a download and then a load; in the offline demo the file is loaded directly.
 * _currentTaskId ties each step to the event that ends it. Each publish also updates the reflected
 * Data::StoreManager singleton, while readers keep whichever snapshot they took from catalogue().
 * Separate helpers copy the demo's files into Documents.
 */
#include "game/online/StoreManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/StoreData.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"

namespace Vyx::Game {

namespace {

namespace fs = std::filesystem;

StoreManager* gStore = nullptr;

fs::path applicationFolder()
{
    const char* app = Core::kqGetFileAppFolder();
    // A missing or empty application folder falls back to the current directory.
    return fs::path(app && *app ? app : ".");
}

long systemRead(int fd, void* buffer, unsigned long size) { return long(::read(fd, buffer, size)); }
// The read call copyFile uses, shared by every copy; setCopyReadCall replaces it, and null
// restores the system's.
StoreManager::ReadCall gRead = systemRead;

template <class T> void releaseSlot(T*& slot)
{
    if (slot)
        slot->release();
    slot = nullptr;
}

// Keeps object in the slot if it is of the slot's type and leaves the slot alone otherwise, so a
// caller can offer one object to every slot. When two objects of a type are offered, the later one
// wins.
template <class T> void takeSlot(T*& slot, Core::kqObject* object)
{
    if (!object || !object->isOfType(T::getClassMetaSafe()))
        return;
    // The new reference is taken before the old one is released, so offering the object already in
    // the slot cannot free it.
    object->addRef();
    releaseSlot(slot);
    slot = static_cast<T*>(object);
}

// The reflected singleton mirrors the lists in force (its fields are the catalogue's record).
void mirror(const StoreCatalogueLists& lists)
{
    Data::StoreManager* data = Core::kqTSingleton<Data::StoreManager>::getInstance();
    if (!data)
        return;
    // The slots are emptied first, so a list absent from the new catalogue does not survive from
    // the previous one.
    releaseSlot(data->_contentPacks);
    releaseSlot(data->_featuredArtists);
    releaseSlot(data->_popularArtists);
    releaseSlot(data->_songListBanners);
    releaseSlot(data->_storefrontBanners);
    releaseSlot(data->_storeSettings);
    Core::kqObject* objects[] = {lists.contentPacks,    lists.featuredArtists,   lists.popularArtists,
                                 lists.songListBanners, lists.storefrontBanners, lists.storeSettings};
    data->takeCatalogue(objects, 6);
}

} // namespace

// Gives back the references taken by takeSlot. It runs when the last shared pointer to the
// snapshot goes, which can be long after another catalogue was published.
StoreCatalogueLists::~StoreCatalogueLists()
{
    releaseSlot(contentPacks);
    releaseSlot(featuredArtists);
    releaseSlot(popularArtists);
    releaseSlot(songListBanners);
    releaseSlot(storefrontBanners);
    releaseSlot(storeSettings);
}

bool StoreCatalogueLists::populated() const
{
    // Tests only that all six objects are there; a list that is present but has no entries still
    // counts.
    return contentPacks && featuredArtists && popularArtists && songListBanners && storefrontBanners && storeSettings;
}

// Returns the first match, or null. The pack belongs to this snapshot, so the caller must keep the
// shared pointer from catalogue() for as long as it uses the result.
const Data::HostedContentPack* StoreCatalogueLists::findHostedContentPack(int32_t packId) const
{
    if (contentPacks)
        for (const Data::HostedContentPack* pack : *contentPacks)
            if (pack && pack->_packId == packId)
                return pack;
    return nullptr;
}

const Data::HostedContentPack* StoreCatalogueLists::findPackByProductId(const std::string& productId) const
{
    if (contentPacks)
        for (const Data::HostedContentPack* pack : *contentPacks)
            if (pack && pack->_productId.c_str() && productId == pack->_productId.c_str())
                return pack;
    return nullptr;
}

// Artists are compared by address, not by name, so the artist must come from this same snapshot;
// one from an earlier load matches nothing. A pack is listed once however many of its songs are by
// the artist.
std::vector<const Data::HostedContentPack*>
StoreCatalogueLists::getContentPacksForArtist(const Data::HostedArtist* artist) const
{
    std::vector<const Data::HostedContentPack*> packs;
    if (!contentPacks || !artist)
        return packs;
    for (const Data::HostedContentPack* pack : *contentPacks)
    {
        if (!pack || !pack->_songs)
            continue;
        const bool has = std::any_of(pack->_songs->begin(), pack->_songs->end(),
                                     [artist](const Data::HostedSong* song) { return song && song->_artist == artist; });
        if (has)
            packs.push_back(pack);
    }
    return packs;
}

// Gives each non-empty product ID once, in the order of the packs: packs with the ids A, B, A
// yield A, B.
std::vector<std::string> StoreCatalogueLists::productIds() const
{
    std::vector<std::string> ids;
    if (contentPacks)
        for (const Data::HostedContentPack* pack : *contentPacks)
        {
            const char* id = pack ? pack->_productId.c_str() : nullptr;
            if (id && *id && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    return ids;
}

StoreManager::Listener::Listener(StoreManager& m) : manager(m)
{
    ObjectMessenger::getInstance().subscribe(this, OrbweaveManager::kOnlineMessageType);
}

StoreManager::Listener::~Listener() { ObjectMessenger::getInstance().unsubscribe(this, OrbweaveManager::kOnlineMessageType); }

void StoreManager::Listener::receive(const ObjectMessage& message)
{
    if (message.mType == OrbweaveManager::kOnlineMessageType)
        manager.onOnlineEvent(message);
}

StoreManager* StoreManager::create(const Settings& settings)
{
    // Settings count only on the call that creates the manager; later calls return the existing
    // one unchanged.
    if (!gStore)
    {
        gStore = new StoreManager(settings);
        setStoreCatalogue(gStore);
    }
    return gStore;
}

void StoreManager::destroy()
{
    if (!gStore)
        return;
    // The null catalogue goes back in before the delete, so storeCatalogue() never refers to a
    // destroyed manager.
    setStoreCatalogue(nullptr);
    delete gStore;
    gStore = nullptr;
}

StoreManager* StoreManager::getInstance() { return gStore; }

StoreManager::StoreManager(const Settings& settings)
    : _settings(settings), _listener(std::make_unique<Listener>(*this)),
      _catalogue(std::make_shared<const StoreCatalogueLists>())
{
}

StoreManager::~StoreManager()
{
    // The listener goes first, so no online message can reach the manager while it is being taken
    // down. The clear after it empties the reflected singleton too.
    _listener.reset();
    clear();
}

// Copies the pointer under the lock. The caller's copy keeps that snapshot alive and unchanged
// even if a new one is published meanwhile.
std::shared_ptr<const StoreCatalogueLists> StoreManager::catalogue() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _catalogue;
}

void StoreManager::publish(std::shared_ptr<const StoreCatalogueLists> lists)
{
    mirror(*lists);
    if (Data::StoreManager* data = Core::kqTSingleton<Data::StoreManager>::getInstance())
        data->_populated = lists->populated();
    std::lock_guard<std::mutex> hold(_lock);
    // The swap leaves the old snapshot in the parameter, which is destroyed after the lock is
    // released. Freeing a whole catalogue therefore does not happen under _lock.
    _catalogue.swap(lists);
}

void StoreManager::clear() { publish(std::make_shared<const StoreCatalogueLists>()); }

// The meaning of true depends on the path taken: a catalogue is already there, the demo's was
// loaded just now, or online the listing task was merely started. In the last case the lists
// arrive later through onOnlineEvent.
bool StoreManager::refreshCatalogue()
{
    if (isPopulated())
        return true;
    if (_settings.offlineDemo)
        return loadCatalogue(std::string(kOfflineDemoFolder) + "/" + kCatalogueName);
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    // A refused start stores 0, and onOnlineEvent then ignores every event.
    _currentTaskId = tasks ? tasks->startListAllPublisherFilesTask(kCatalogueCategory, 0, kCatalogueName) : 0;
    return _currentTaskId != 0;
}

void StoreManager::onOnlineEvent(const ObjectMessage& message)
{
    const auto* task = static_cast<const OrbweaveContentStreamingTask*>(message.mpData);
    // Events of other tasks share this message type, so only the task started last by this manager
    // is followed.
    if (!task || !_currentTaskId || task->mTaskId != _currentTaskId)
        return;
    using Task = OrbweaveContentStreamingTask;
    if (message.mValue == Task::KIND_LIST_ALL_PUBLISHER_FILES + Task::kEventOffset)
    {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        // The reported count is capped at kMaxResults, so the loop stays within that limit
        // whatever count the task carries.
        const uint32_t count = std::min<uint32_t>(task->mResultCount, Task::kMaxResults);
        for (uint32_t i = 0; i < count && tasks; ++i)
        {
            // Only the catalogue's own name: a listed name is never made into a path.
            if (std::strcmp(task->mResults[i].m_fileName, kCatalogueName) != 0)
                continue;
            const std::string destination = std::string("../Documents/") + kCatalogueName;
            if (uint32_t id = tasks->startDownloadPublisherFileTask(task->mResults[i].m_fileID, destination.c_str(),
                                                                    nullptr, false))
                _currentTaskId = id;
        }
    }
    else if (message.mValue == Task::KIND_DOWNLOAD_PUBLISHER_FILE + Task::kEventOffset)
    {
        // Cleared before the load, so a repeated end event for the same download does not load the
        // file again.
        _currentTaskId = 0;
        loadCatalogue(std::string("Documents/") + kCatalogueName);
    }
}

bool StoreManager::loadCatalogue(const std::string& path)
{
    if (!FileSystem::isSafePath(path))
    {
        VQ_ERROR("Store", "refused catalogue path '%s'", path.c_str());
        // A refused path leaves the present catalogue in force, unlike the failures below, which
        // come after the clear.
        return isPopulated();
    }
    // The old catalogue is withdrawn before the new one is read, so a failed load leaves the store
    // empty.
    clear();
    std::error_code error;
    if (!fs::is_regular_file(applicationFolder() / path, error))
    {
        VQ_ERROR("Store", "%s: no catalogue", path.c_str());
        return false;
    }
    Core::kqObjectStreamManager* streams = Core::kqObjectStreamManager::getInstance();
    // Every object of the file in the directory: an artist that no list holds (its songs and
    // banners do not count it) is otherwise freed with the load, and is kept below.
    Core::kqObjectFileOptions options;
    options.rootAllObjects = true;
    Core::kqObjectDirectory* directory =
        streams ? streams->load(path.c_str(), path.c_str(), Core::kBlocking, &options, true, false) : nullptr;
    auto lists = std::make_shared<StoreCatalogueLists>();
    if (directory)
    {
        // Each object is offered to all six slots, and takeSlot sorts it by type. The order of
        // objects in the file matters only when a type occurs twice.
        for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        {
            Core::kqObject* object = directory->getObject(i);
            takeSlot(lists->contentPacks, object);
            takeSlot(lists->featuredArtists, object);
            takeSlot(lists->popularArtists, object);
            takeSlot(lists->songListBanners, object);
            takeSlot(lists->storefrontBanners, object);
            takeSlot(lists->storeSettings, object);
            if (object && object->isOfType(Data::HostedArtist::getClassMetaSafe()))
                lists->artists.emplace_back(static_cast<Data::HostedArtist*>(object));
        }
        // The lists hold their own references by now, so the objects they need outlive the
        // directory.
        directory->release();
        streams->removeName(path.c_str());
        // The load held the frame: the picture comes back at once.
        gameServices().render->startFadeIn(0, 0);
    }
    else
        VQ_ERROR("Store", "%s: does not load as an object file", path.c_str());
    const bool populated = lists->populated();
    if (!populated && directory)
        VQ_ERROR("Store", "%s: a catalogue list is missing; the store stays closed", path.c_str());
    // Published even when incomplete or when the load failed; _populated then becomes false in the
    // reflected singleton.
    publish(std::move(lists));
    if (populated)
        gameServices().notifications->post(kPopulatedNotification, "", "");
    return populated;
}

void StoreManager::setCopyReadCall(ReadCall call) { gRead = call ? call : systemRead; }

// Copies in blocks of kCopyBufferSize up to the size measured at the start, and returns true only
// for a whole copy. An empty source skips the loop and gives an empty destination and true.
bool StoreManager::copyFile(const std::string& source, const std::string& destination)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const off_t size = ::lseek(in, 0, SEEK_END);
    // The destination is opened, and so truncated, only once the source has been measured and
    // rewound. A source that cannot be sought leaves an existing destination as it was.
    const int out = size >= 0 && ::lseek(in, 0, SEEK_SET) == 0
                        ? ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                        : -1;
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(kCopyBufferSize);
    off_t copied = 0;
    bool whole = true;
    while (copied < size)
    {
        const long n = gRead(in, buffer.data(), buffer.size());
        // EINTR means that a signal interrupted the call before any data moved, so the read is
        // simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 before the size is a source that shrank: it used to loop for ever.
        if (n <= 0)
        {
            whole = false;
            break;
        }
        long written = 0;
        // write may take fewer bytes than it was given, so the rest is offered again from where it
        // stopped: if 1000 of 4096 bytes go out, the next call starts at offset 1000 with 3096
        // left.
        while (written < n)
        {
            const ssize_t w = ::write(out, buffer.data() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            written += w;
        }
        // A short write used to count as copied.
        if (written < n)
        {
            whole = false;
            break;
        }
        copied += n;
    }
    ::close(in);
    // A write error can surface only at close, so a failing close also makes the copy count as
    // incomplete.
    if (::close(out) != 0)
        whole = false;
    if (!whole)
    {
        VQ_ERROR("Store", "%s: not copied whole; the copy is removed", source.c_str());
        ::unlink(destination.c_str());
    }
    return whole;
}

// Copies only the files directly in the demo folder; subfolders are skipped. Files of the same
// name in Documents are overwritten.
bool StoreManager::copyOfflineDemoFiles()
{
    const fs::path from = applicationFolder() / kOfflineDemoFolder;
    const fs::path to = applicationFolder() / "Documents";
    std::error_code error;
    if (!fs::is_directory(from, error))
    {
        VQ_ERROR("Store", "%s: no offline demo data", kOfflineDemoFolder);
        return false;
    }
    fs::create_directories(to, error);
    bool all = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
    {
        if (!entry.is_regular_file(error))
            continue;
        const std::string name = entry.path().filename().string();
        // A name needs a dot to be copied: "songs.dat" is, "README" is not.
        if (name.find('.') == std::string::npos) // "*.*"
            continue;
        // copyFile stands on the left of && so that it still runs after an earlier failure; one
        // bad file makes the result false without stopping the others.
        all = copyFile(entry.path().string(), (to / name).string()) && all;
    }
    return all;
}

} // namespace Vyx::Game
