/*
 * Picks which camera shot is on screen during a song and passes it to a CameraSetEntity that it
 * places in the scene-model slots. The constructor loads the cue list, cuts to the intro shot and
 * subscribes to messages; the first update() then enters kEvents. In that state update() walks a
 * cursor forward through the cues that are due, while receive() moves the state to star power,
 * back to the cues or to song over. Shot changes from either path go through setCamera(), which
 * skips a repeated shot and broadcasts a real one. The cursor only moves forward, so a cue is used
 * once.
 */
#include "game/presentation/SongCueFile.h"
#include "game/presentation/CameraController.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/ThreeDeeMode.h"
#include "game/data/SystemData.h"
#include "game/play/Scoring.h"
#include "game/play/SongClock.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/SceneModelSlots.h"

namespace Vyx::Game {

namespace {

// These are mValue codes of a kGameplayMessage and are compared only in receive(), so they have to
// equal what the sender puts there.
constexpr int32_t kStarPowerOn = 8;
constexpr int32_t kStarPowerEntranceDone = 10;
constexpr int32_t kStarPowerSnapshot = 11;
constexpr int32_t kSlideShowOver = 12;

const Data::SystemData* tuningOrNull()
{
    Data::SystemDataManager* m = Data::SystemDataManager::get();
    return m ? m->getData() : nullptr;
}

// Zero is the moment the intro ends: with the timer at 5200 and an intro of 4000 the song time is
// 1200, and during the intro it is negative, so no cue with a time of 0 or later is due yet.
int32_t defaultSongTimeMs()
{
    ThreeDeeMode* mode = ThreeDeeMode::current();
    const Data::SystemData* t = tuningOrNull();
    return timerMs(mode ? mode->getGameTimer() : nullptr) - (t ? t->_totalIntroTimeMs : 0);
}

bool isSongEnding()
{
    StarPowerMeter* meter = StarPowerMeter::getInstance();
    return meter && meter->isEndOfSongReached();
}

GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

} // namespace

CameraController::CameraController(const Data::Venue* venue, const std::string& level, const ContentPack* pack,
                                   SongClock clock)
    : _pack(pack), _clock(clock ? std::move(clock) : SongClock(&defaultSongTimeMs))
{
    const bool slides = isSlideDevice();
    const char* suffix = slides ? "" : "_3GS";
    // nowMs() adds this to the clock, so a positive value makes a cue due that much earlier.
    _eventOffsetMs = slides ? kSlideDeviceLeadMs : 0;
    if (!isSceneHidden())
    {
        // "" for a level name from data that is no plain relative name.
        _path = Data::ChartFiles::camera(level.c_str(), suffix);
        // A song without camera cues (a loose chart's) keeps the set's own shot, quietly.
        _events = loadSongCueList<Data::CameraEventList>(_path, pack, "Camera", "camera cues", "event", _fileName, _loaded);
        // Stays 0 with a hidden scene or no list. isDue() is then false for any index, so the cue
        // loops end at once without touching _events.
        _eventCount = _events ? _events->size() : 0;
        // Events before the song's own start (none at an adjustment of 0) are passed over.
        while (_cursor < _eventCount && (!event(_cursor) || event(_cursor)->time < 0))
            ++_cursor;
    }
    // The null datum makes the set open on the catalogue's default shot until setState(kIntro)
    // below picks another.
    _cameraSet = gameCreate<CameraSetEntity>(gameplayPool(), venue, nullptr);
    SceneModelSlots* slots = SceneModelSlots::getInstance();
    if (slots && _cameraSet)
    {
        slots->set(_cameraSet, SceneModelSlots::kCameraSlot);
        slots->current = SceneModelSlots::kCameraSlot;
    }
    setState(kIntro);
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.subscribe(this, kSongOverMessage);
    // The result is kept because the destructor cannot ask isSceneHidden() again: the answer may
    // have changed since, and the unsubscribe must match what was done here.
    if (!isSceneHidden())
        _subscribedGameplay = messenger.subscribe(this, kGameplayMessage);
}

CameraController::~CameraController()
{
    // Unsubscribing comes first so that no message arrives while the members are being torn down.
    // The cue list is emptied and dropped before the file it was read from is unloaded.
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    if (_subscribedGameplay)
        messenger.unsubscribe(this, kGameplayMessage);
    messenger.unsubscribe(this, kSongOverMessage);
    if (_events)
        _events->setCount(0);
    _events = nullptr;
    if (_loaded)
        FileSystem::getInstance().unloadFile(_path, FileSystem::kOneContentPack, _pack);
}

bool CameraController::isSceneHidden() const { return gameServices().render->isSceneHidden(); }

// The sum is made in 64 bits because a clock value near the int32_t limit plus the offset would
// overflow a signed 32-bit addition.
int32_t CameraController::nowMs() const { return int32_t(int64_t(_clock()) + _eventOffsetMs); }

const Data::CameraEvent* CameraController::event(int32_t index) const
{
    // Null means either an index outside the list or an empty entry; isDue() repeats the range
    // check to tell the two apart.
    return index >= 0 && index < _eventCount ? (*_events)[index] : nullptr;
}

// An empty entry of the list (an item naming no event) is passed over as soon as the cursor
// reaches it, so it cannot hold back the cues after it (decision 1590).
bool CameraController::isDue(int32_t index) const
{
    const Data::CameraEvent* e = event(index);
    // The comparison is strict: a cue at 1000 is not due at 1000 but at 1001. An index past the
    // end is never due, which is what stops the loops that advance the cursor.
    return index >= 0 && index < _eventCount && (!e || e->time < nowMs());
}

// A null datum leaves the present shot running, so callers can pass a failed lookup straight in.
void CameraController::setCamera(const Data::CameraDatum* datum)
{
    if (!datum || !_cameraSet)
        return;
    // The catalogue may name a shot that the loaded camera files do not contain; the default shot
    // then takes its place.
    if (!_cameraSet->hasCamera(datum->_name.c_str()))
    {
        datum = CameraManager::getInstance()->getDefaultCamera();
        if (!datum)
            return;
    }
    // Compared after the fallback, so two missing shots in a row both resolve to the default and
    // the second neither restarts it nor broadcasts.
    if (datum == _current)
        return;
    if (CameraSetModel* model = _cameraSet->model())
        model->setChannelDirection(CameraSetEntity::kChannel, 0);
    if (SceneModelSlots* slots = SceneModelSlots::getInstance())
        slots->current = SceneModelSlots::kCameraSlot;
    _cameraSet->setCamera(datum, 0, datum->_loop);
    // Set before the broadcast, so a listener that calls getCurrentCamera() from its handler gets
    // the new shot.
    _current = datum;
    ObjectMessenger::getInstance().broadcast({kCameraChanged, 0, nullptr});
}

// Runs the entry action of the new state and stores the state last. A listener reached by the
// broadcast inside setCamera() therefore still reads the old value from getState().
void CameraController::setState(int32_t state)
{
    CameraManager& cameras = *CameraManager::getInstance();
    const bool hidden = isSceneHidden();
    switch (state)
    {
    case kIntro:
        if (!hidden)
            setCamera(cameras.getIntroCamera());
        break;
    case kEvents:
        if (!hidden)
        {
            // Catches up on cues that fell due while another state held the cursor, cutting once
            // instead of once per cue. With cues at 1000, 2000 and 3000 and the time at 2500, the
            // cursor stops at the third and only the second cue's shot is shown.
            const Data::CameraDatum* candidate = nullptr;
            for (; isDue(_cursor); ++_cursor)
                if (const Data::CameraEvent* e = event(_cursor))
                    candidate = cameras.findCamera(e->eventID.c_str());
            // With no cue to show, the shot from before star power returns. Coming from the intro
            // _saved is null, so the intro shot simply stays until the first cue is due.
            setCamera(candidate ? candidate : _saved);
            _saved = nullptr;
        }
        break;
    case kStarPowerIntro:
        if (!hidden)
        {
            // Has to be read before setCamera() overwrites _current.
            _saved = _current;
            setCamera(cameras.getStarPowerIntroCamera());
        }
        break;
    case kSongOver:
        setCamera(cameras.getSongOverCamera());
        break;
    // kStarPowerSlideShow lands here: it has no entry shot, as its shots come one at a time with
    // kStarPowerSnapshot messages.
    default:
        break;
    }
    _state = state;
}

void CameraController::update()
{
    if (_state == kIntro)
    {
        setState(kEvents);
        return;
    }
    // During star power and song over the cursor stands still; setState(kEvents) deals with
    // whatever became due meanwhile.
    if (_state != kEvents)
        return;
    CameraManager& cameras = *CameraManager::getInstance();
    while (!isSceneHidden() && isDue(_cursor))
    {
        const Data::CameraEvent* e = event(_cursor);
        // A cue naming an unknown shot changes nothing on screen, but the cursor still moves past
        // it, so it cannot block later cues.
        if (const Data::CameraDatum* datum = e ? cameras.findCamera(e->eventID.c_str()) : nullptr)
            setCamera(datum);
        ++_cursor;
    }
}

void CameraController::receive(const ObjectMessage& message)
{
    // Tested ahead of the hidden-scene check below, so the song's end changes the state even when
    // no scene is drawn.
    if (message.mType == kSongOverMessage)
    {
        setState(kSongOver);
        return;
    }
    if (message.mType != kGameplayMessage || isSceneHidden())
        return;
    switch (message.mValue)
    {
    case kStarPowerOn:
        if (!isSongEnding())
            setState(kStarPowerIntro);
        break;
    case kStarPowerEntranceDone:
        if (!isSongEnding())
            setState(kStarPowerSlideShow);
        break;
    case kStarPowerSnapshot:
        // Changes the shot without changing the state. A number outside the slideshow list gives
        // null, which setCamera() ignores.
        if (!isSongEnding())
            setCamera(CameraManager::getInstance()->getStarPowerSlideshowCamera(message.number()));
        break;
    // Not tied to isSongEnding() as the cases above are, so a slideshow that began before the
    // song's end can still hand back to the cues.
    case kSlideShowOver:
        setState(kEvents);
        break;
    default:
        break;
    }
}

} // namespace Vyx::Game
