#include "interface/shell/frontend/SongPreviewHelper.h"

#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/widgets/DownloadableData.h"

namespace Vyx::Shell {

namespace {

std::unique_ptr<SongPreviewHelper> gHelper;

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

SongPreviewHelper::~SongPreviewHelper()
{
    if (_timer)
        _timer->invalidate();
}

void SongPreviewHelper::awaitPreview()
{
    // One preview at a time: a playing one left running would, at its stream's end, cancel
    // the one now awaited.
    if (_playing)
        stopPreview();
    _awaiting = true;
}

void SongPreviewHelper::songPreviewDownloaded(const std::string& path)
{
    if (!_awaiting)
        return; // stopped meanwhile, or never asked for: a late file plays nothing
    const Services& s = services();
    if (!s.openStream || !s.openStream(path))
        return stopPreview();
    _awaiting = false;
    _playing = true;
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        _timer = loop->scheduleTimer(kTimerSeconds, true, [this](Kit::Timer&) {
            const Services& now = services();
            if (!now.streamPlaying || !now.streamPlaying())
                stopPreview();
        });
}

void SongPreviewHelper::stopPreview()
{
    const bool stopped = _awaiting || _playing;
    if (_playing && services().stopStream)
        services().stopStream();
    _awaiting = _playing = false;
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    if (stopped)
        Kit::NotificationCentre::defaultCentre().post(kStoppedNotification);
}

} // namespace Vyx::Shell
