#include "interface/shell/frontend/SongPreviewHelper.h"

#include "game/core/ObjectMessenger.h"
#include "game/data/SongData.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/widgets/DownloadableData.h"

namespace Vyx::Shell {

namespace {

std::unique_ptr<SongPreviewHelper> gHelper;

// The last part of a path ("a/b.ogg" and "b.ogg" both "b.ogg").
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

SongPreviewHelper::Services& SongPreviewHelper::services()
{
    static Services s;
    return s;
}

void SongPreviewHelper::resetServices() { services() = Services{}; }

void SongPreviewHelper::open()
{
    if (gHelper)
        return;
    gHelper.reset(new SongPreviewHelper);
    DownloadableSongPreviewCallback::previewDownloaded() = [](const std::string& path) {
        if (gHelper)
            gHelper->songPreviewDownloaded(path);
    };
}

void SongPreviewHelper::close()
{
    if (!gHelper)
        return;
    gHelper->stopPreview();
    DownloadableSongPreviewCallback::previewDownloaded() = nullptr;
    gHelper.reset();
}

SongPreviewHelper* SongPreviewHelper::instance() { return gHelper.get(); }

SongPreviewHelper::~SongPreviewHelper() { stopTimer(); }

void SongPreviewHelper::post(const Game::ObjectMessage& message)
{
    if (services().post)
        services().post(message);
    else
        Game::ObjectMessenger::getInstance().post(message);
}

void SongPreviewHelper::previewHostedSong(const std::string& fileName)
{
    stopPreview();
    if (services().requestPreviewFile)
        services().requestPreviewFile(fileName);
    else
        DownloadableDataManager::instance().requestPublisherFileByCategory(
            DownloadableDataManager::kSongPreviewCategory, fileName, std::make_shared<DownloadableSongPreviewCallback>());
    _awaiting = true;
    _current = fileName;
}

void SongPreviewHelper::previewLocalSong(Game::Data::SongDefinition* song)
{
    stopPreview();
    if (!song)
        return;
    if (services().setPreviewSong)
        services().setPreviewSong(song);
    post(Game::ObjectMessage::withNumber(24, 0, 4));
    startPreviewAndTimer();
    _current = song->_songString.c_str() ? song->_songString.c_str() : "";
}

void SongPreviewHelper::awaitPreview()
{
    // One preview at a time: a playing one left running would, at its stream's end, cancel
    // the one now awaited.
    if (_playing)
        stopPreview();
    _awaiting = true;
    _current.clear();
}

bool SongPreviewHelper::isPreviewingHostedSong(const std::string& fileName) const
{
    return isPreviewingSong() && fileName == _current;
}

bool SongPreviewHelper::isPreviewingLocalSong(const Game::Data::SongDefinition* song) const
{
    return song && isPreviewingSong() && song->_songString.c_str() && _current == song->_songString.c_str();
}

std::string SongPreviewHelper::getActualPathForPreview(const std::string& path)
{
    return std::string(kStreamFolder) + "/" + fileNameOf(path);
}

void SongPreviewHelper::songPreviewDownloaded(const std::string& path)
{
    if (!_awaiting)
        return; // stopped meanwhile, or never asked for: a late file plays nothing
    // The mended fault: a stopped fetch's file arriving while the next one is awaited played
    // under the next row; only the file the current preview names plays.
    if (!_current.empty() && fileNameOf(path) != fileNameOf(_current))
        return;
    const Services& s = services();
    // The cache's own path is what this host's stream opens (getActualPathForPreview is the
    // engine-relative form of the same file).
    if (!s.openStream || !s.openStream(path))
        return stopPreview();
    startPreviewAndTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _timer = loop->scheduleTimer(kTimerSeconds, true, [this](Kit::Timer&) {
            const Services& now = services();
            if (!now.streamPlaying || !now.streamPlaying())
                stopPreview();
        });
}

void SongPreviewHelper::startPreviewAndTimer()
{
    stopTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _limit = loop->scheduleTimer(kPreviewSeconds, false, [this](Kit::Timer&) { stopPreview(); });
    _awaiting = false;
    _playing = true;
    Kit::NotificationCentre::defaultCentre().post(kStartedNotification);
}

void SongPreviewHelper::stopTimer()
{
    for (std::shared_ptr<Kit::Timer>* t : {&_timer, &_limit})
    {
        if (*t)
            (*t)->invalidate();
        t->reset();
    }
}

void SongPreviewHelper::stopPreview()
{
    const bool stopped = _awaiting || _playing;
    if (_playing)
    {
        post(Game::ObjectMessage(24, 0, 0));
        if (services().stopStream)
            services().stopStream();
    }
    _awaiting = _playing = false;
    _current.clear();
    stopTimer();
    if (stopped)
        Kit::NotificationCentre::defaultCentre().post(kStoppedNotification);
}

} // namespace Vyx::Shell
