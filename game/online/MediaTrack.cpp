#include "game/online/MediaTrack.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/PopUpHost.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Game {

namespace {

constexpr const char* kRemoveDone = "OrbweaveRemoveFileTaskDone";
constexpr const char* kRemoveFailed = "OrbweaveRemoveFileTaskFailed";
constexpr const char* kCollectSelector = "collectDataInternal";
constexpr const char* kCloseSelector = "attemptClosePopup";

// The objects kept alive for a withdrawal they still owe, and each one's own keep-alive: the
// online world resumes and releases them on the game thread, the survey runs on the main one.
std::mutex gKeptLock;
std::vector<std::weak_ptr<MediaTrack>>& keptObjects()
{
    static std::vector<std::weak_ptr<MediaTrack>> kept;
    return kept;
}

bool connected()
{
    const OrbweaveManager* manager = OrbweaveManager::getInstance();
    return manager && manager->mConnected.load();
}

std::string storedPath()
{
    char name[64];
    std::snprintf(name, sizeof name, MediaTrack::kStoredPathFormat, MediaTrack::kFileName);
    return name;
}

uint32_t taskIdOf(const NotificationInfo& info)
{
    const NotificationValue* id = findNotificationValue(info, "taskId");
    return id ? uint32_t(id->number) : 0;
}

void putLE32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

} // namespace

std::shared_ptr<MediaTrack> MediaTrack::create(Settings settings)
{
    return std::shared_ptr<MediaTrack>(new MediaTrack(std::move(settings)));
}

std::shared_ptr<MediaTrack> MediaTrack::resumeWithdrawal(Settings settings)
{
    std::shared_ptr<MediaTrack> track = create(std::move(settings));
    if (!track->removalOwed())
        return nullptr;
    track->observe();
    {
        std::lock_guard<std::mutex> hold(gKeptLock);
        track->_keepAlive = track;
        keptObjects().push_back(track);
    }
    track->startRemoval();
    return track;
}

void MediaTrack::releaseAll()
{
    // Released outside the lock: a last reference runs the destructor.
    std::vector<std::shared_ptr<MediaTrack>> released;
    {
        std::lock_guard<std::mutex> hold(gKeptLock);
        for (const std::weak_ptr<MediaTrack>& weak : keptObjects())
            if (std::shared_ptr<MediaTrack> track = weak.lock())
                released.push_back(std::move(track->_keepAlive));
        keptObjects().clear();
    }
}

size_t MediaTrack::withdrawalsOwed()
{
    std::lock_guard<std::mutex> hold(gKeptLock);
    size_t owed = 0;
    for (const std::weak_ptr<MediaTrack>& weak : keptObjects())
        if (std::shared_ptr<MediaTrack> track = weak.lock())
            owed += track->_keepAlive ? 1 : 0;
    return owed;
}

MediaTrack::MediaTrack(Settings settings) : _settings(std::move(settings))
{
    if (!_settings.library)
        _settings.library = std::make_shared<vxm::FolderLibrary>(vxm::musicFolder(_settings.musicFolder));
}

MediaTrack::~MediaTrack()
{
    if (_settings.centre)
        for (int id : _observers)
            _settings.centre->removeObserver(id);
    if (_worker.joinable())
        _worker.join();
}

std::string MediaTrack::documentsFolder() const
{
    if (!_settings.documentsFolder.empty())
        return _settings.documentsFolder;
    const char* app = Core::kqGetFileAppFolder();
    return std::string(app && *app ? app : ".") + "/Documents";
}

std::string MediaTrack::path(const char* name) const
{
    return documentsFolder() + "/" + name;
}

int64_t MediaTrack::now() const
{
    return _settings.clock ? _settings.clock() : int64_t(std::time(nullptr));
}

Kit::RunLoop* MediaTrack::runLoop() const
{
    return _settings.runLoop ? _settings.runLoop : Kit::RunLoop::main();
}

PopUpHost* MediaTrack::popUps() const
{
    return _settings.popUps ? _settings.popUps : gameServices().popUps;
}

bool MediaTrack::checkTimeElapsed() const
{
    struct stat info = {};
    if (::stat(path(kFileName).c_str(), &info) != 0)
        return true;
    const int64_t age = now() - int64_t(info.st_mtim.tv_sec);
    // A date in the future (the clock was set back) counts the same.
    return age >= kSurveyInterval || age <= -kSurveyInterval;
}

bool MediaTrack::removalOwed() const
{
    return ::access(path(kRemovalMark).c_str(), F_OK) == 0;
}

std::array<char, MediaTrack::kNameField> MediaTrack::nameField(const std::string& utf8)
{
    std::array<char, kNameField> field = {};
    size_t written = 0;
    for (size_t i = 0; i < utf8.size() && written < kNameLength;)
    {
        const unsigned char c = static_cast<unsigned char>(utf8[i++]);
        if (c == 0)
            break;
        if (c < 0x80)
        {
            field[written++] = char(c);
            continue;
        }
        // One "?" per character: a lead byte takes its continuation bytes with it.
        if (c >= 0xC0)
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
                ++i;
        field[written++] = '?';
    }
    return field;
}

std::vector<MediaTrack::Artist> MediaTrack::summarise(const std::vector<vxm::MediaItem>& items)
{
    std::map<std::string, Artist> byName;
    for (const vxm::MediaItem& item : items)
    {
        if (item.artist.empty())
            continue;
        Artist& a = byName[item.artist];
        // The name is copied once per artist, not once per file.
        if (a.name.empty())
            a.name = item.artist;
        // Saturated: a wrapped sum would rank a heavy artist last.
        a.playCount = item.playCount > UINT32_MAX - a.playCount ? UINT32_MAX : a.playCount + item.playCount;
        const int64_t date = item.hasLastPlayed ? item.lastPlayed : 0;
        a.lastPlayed = std::max(a.lastPlayed, date);
    }
    std::vector<Artist> artists;
    artists.reserve(byName.size());
    for (auto& [name, artist] : byName)
        artists.push_back(std::move(artist));
    std::stable_sort(artists.begin(), artists.end(),
                     [](const Artist& a, const Artist& b) { return a.playCount > b.playCount; });
    if (artists.size() > kMaxRecords)
        artists.resize(kMaxRecords);
    return artists;
}

std::vector<uint8_t> MediaTrack::records(const std::vector<Artist>& artists)
{
    std::vector<uint8_t> out;
    out.reserve(std::min(artists.size(), kMaxRecords) * kRecordSize);
    for (size_t i = 0; i < artists.size() && i < kMaxRecords; ++i)
    {
        uint8_t record[kRecordSize] = {};
        const std::array<char, kNameField> name = nameField(artists[i].name);
        std::copy(name.begin(), name.end(), record);
        putLE32(record + 32, artists[i].playCount);
        const int64_t date = std::clamp<int64_t>(artists[i].lastPlayed, 0, UINT32_MAX);
        putLE32(record + 36, uint32_t(date));
        out.insert(out.end(), record, record + kRecordSize);
    }
    return out;
}

void MediaTrack::collectData()
{
    Kit::RunLoop* loop = runLoop();
    if (!connected() || !loop || _compiling.load())
        return;
    // Consent given again: the survey is wanted, the withdrawal no longer owed.
    if (removalOwed())
    {
        ::unlink(path(kRemovalMark).c_str());
        _removeTask = 0;
    }
    popUps()->showActivityAlert("POPUP_IPOD_collection_title", "POPUP_IPOD_collection_message");
    _compiling = true;
    std::shared_ptr<MediaTrack> self = shared_from_this();
    loop->performAfter(this, kCollectSelector, kCollectDelay, [self] { self->collectInternal(); });
    loop->performAfter(this, kCloseSelector, kCloseInterval, [self] { self->attemptClosePopup(); });
}

void MediaTrack::collectInternal()
{
    Kit::RunLoop* loop = runLoop();
    if (_worker.joinable())
        _worker.join();
    // The worker holds no reference: the delayed close keeps the object while it compiles.
    std::weak_ptr<MediaTrack> weak = weak_from_this();
    std::shared_ptr<vxm::MediaLibrary> library = _settings.library;
    Kit::MainThreadQueue* queue = &loop->queue();
    _worker = std::thread([weak, library, queue] {
        std::vector<uint8_t> bytes = records(summarise(library->artistsQuery()));
        queue->post([weak, bytes = std::move(bytes)]() mutable {
            if (std::shared_ptr<MediaTrack> self = weak.lock())
                self->finishCollect(std::move(bytes));
        });
    });
}

void MediaTrack::finishCollect(std::vector<uint8_t> bytes)
{
    if (_worker.joinable())
        _worker.join();
    std::error_code ignored;
    std::filesystem::create_directories(documentsFolder(), ignored);
    // Written aside and renamed over: a cut write leaves the last survey whole.
    const std::string file = path(kFileName);
    const std::string aside = file + ".new";
    bool written = false;
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        written = bool(out.flush());
    }
    if (written && ::rename(aside.c_str(), file.c_str()) == 0)
    {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        if (!tasks || tasks->startUploadFileTask(storedPath().c_str()) == 0)
            VQ_ERROR("Orbweave--Task", "the media survey's upload was not queued");
    }
    else
    {
        ::unlink(aside.c_str());
        VQ_ERROR("Orbweave--Task", "the media survey file could not be written: %s", file.c_str());
    }
    _compiling = false;
}

void MediaTrack::attemptClosePopup()
{
    if (_compiling.load())
    {
        if (Kit::RunLoop* loop = runLoop())
        {
            std::shared_ptr<MediaTrack> self = shared_from_this();
            loop->performAfter(this, kCloseSelector, kCloseInterval, [self] { self->attemptClosePopup(); });
        }
        return;
    }
    popUps()->dismissActivityAlert();
}

void MediaTrack::removeData()
{
    std::error_code ignored;
    std::filesystem::create_directories(documentsFolder(), ignored);
    // The mark first: a run that ends before the server heard still owes the removal.
    {
        std::ofstream mark(path(kRemovalMark), std::ios::trunc);
        mark << storedPath() << "\n";
        if (!mark.flush())
            VQ_ERROR("Orbweave--Task", "the survey's removal mark could not be written");
    }
    ::unlink(path(kFileName).c_str());
    observe();
    {
        std::lock_guard<std::mutex> hold(gKeptLock);
        if (!_keepAlive)
        {
            _keepAlive = shared_from_this();
            keptObjects().push_back(_keepAlive);
        }
    }
    startRemoval();
}

void MediaTrack::startRemoval()
{
    if (_removeTask != 0 || !removalOwed() || !connected())
        return;
    if (OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance())
        _removeTask = tasks->startRemoveFileTask(storedPath().c_str());
}

void MediaTrack::observe()
{
    if (!_settings.centre || !_observers.empty())
        return;
    Kit::RunLoop* loop = runLoop();
    if (!loop)
        return;
    std::weak_ptr<MediaTrack> weak = weak_from_this();
    Kit::MainThreadQueue* queue = &loop->queue();
    // Connection and task notifications come on the game thread; the survey acts on the main one.
    auto onMain = [weak, queue](std::function<void(MediaTrack&)> work) {
        queue->post([weak, work = std::move(work)] {
            if (std::shared_ptr<MediaTrack> self = weak.lock())
                work(*self);
        });
    };
    _observers.push_back(_settings.centre->addInfoObserver("OrbweaveConnected", [onMain](const NotificationInfo&) {
        onMain([](MediaTrack& t) { t.onConnected(); });
    }));
    // A task dropped when the lobby closes posts nothing: forget it, so the next connection asks again.
    for (const char* name : {"OrbweaveOffline", "OrbweaveDisconnected"})
        _observers.push_back(_settings.centre->addInfoObserver(name, [onMain](const NotificationInfo&) {
            onMain([](MediaTrack& t) { t._removeTask = 0; });
        }));
    _observers.push_back(_settings.centre->addInfoObserver(kRemoveDone, [onMain](const NotificationInfo& info) {
        const uint32_t id = taskIdOf(info);
        onMain([id](MediaTrack& t) { t.onRemoveEnded(id, true); });
    }));
    _observers.push_back(_settings.centre->addInfoObserver(kRemoveFailed, [onMain](const NotificationInfo& info) {
        const uint32_t id = taskIdOf(info);
        // The task lives through its delivery: its error is read here. A file the server does
        // not hold is withdrawn already.
        const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
        const auto* task = pointer ? static_cast<const OrbweaveTask*>(pointer->pointer) : nullptr;
        const bool absent = task && task->mError == kStorageFileNotFound;
        onMain([id, absent](MediaTrack& t) { t.onRemoveEnded(id, absent); });
    }));
}

void MediaTrack::onConnected()
{
    startRemoval();
}

void MediaTrack::onRemoveEnded(uint32_t id, bool done)
{
    if (id == 0 || id != _removeTask)
        return;
    _removeTask = 0;
    if (!done)
        return; // asked again at the next connection
    ::unlink(path(kRemovalMark).c_str());
    // Last, outside the lock: this may be the object's last reference.
    std::shared_ptr<MediaTrack> keep;
    std::lock_guard<std::mutex> hold(gKeptLock);
    keep = std::move(_keepAlive);
}

} // namespace Vyx::Game
