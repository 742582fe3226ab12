/*
 * Drives a song's lights, slide looks and cue sounds from a small state machine that update()
 * steps and messages push. The constructor loads the cue list and enters kStart, and the first
 * update moves on to kTimeline, where a cursor walks the cues in list order and stops at the first
 * one not yet due. Star power messages lead away from the timeline through an intro, timed
 * snapshots and random light cycling, the last two sharing _nextSlideMs and _slideIndex. Results
 * go out as messenger broadcasts, calls on the slide object and render modes.
 */
#include "game/presentation/SongCueFile.h"
#include "game/presentation/LightShowController.h"

#include <cstring>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/ThreeDeeMode.h"
#include "game/data/SystemData.h"
#include "game/data/VenueData.h"
#include "game/play/ScoreMessages.h"
#include "game/play/Scoring.h"
#include "game/play/SongClock.h"
#include "game/presentation/LightShowSlides.h"
#include "game/presentation/LightingManager.h"

namespace Vyx::Game {

namespace {

// Without a star power meter the song counts as not ending, so star power messages still take
// effect.
bool isSongEnding()
{
    StarPowerMeter* meter = StarPowerMeter::getInstance();
    return meter && meter->isEndOfSongReached();
}

const Data::SpecialLighting* specialLighting()
{
    LightingManager* lighting = LightingManager::getInstance();
    return lighting ? lighting->getSpecialLighting() : nullptr;
}

RenderSystem& render() { return *gameServices().render; }

} // namespace

// An empty clock falls back to songTimeMs and null slides to the shared default object.
// Subscribing comes last, so a message finds the cue list, cursor and state already set.
LightShowController::LightShowController(const std::string& level, const ContentPack* pack, SongClock clock,
                                         LightShowSlides* slides)
    : _pack(pack), _clock(clock ? std::move(clock) : SongClock(&songTimeMs)),
      _slides(slides ? slides : &defaultLightShowSlides())
{
    _slideDevice = isSlideDevice();
    // isDue() adds this to the clock, so a slide device reaches its cues early: with a lead of
    // 100, a cue at 5000 would be due from 4901.
    _eventOffsetMs = _slideDevice ? kSlideDeviceLeadMs : 0;
    if (!isSceneHidden())
    {
        Data::LightShowEventList::getClassMetaSafe();
        Data::LightShowEvent::getClassMetaSafe();
        // "" for a level name from data that is no plain relative name.
        _path = Data::ChartFiles::lightShow(level.c_str(), _slideDevice ? "" : "_3GS");
        // A song without light cues still runs its fixed moments.
        _events = loadSongCueList<Data::LightShowEventList>(_path, pack, "LightShow", "light cues", "cue", _fileName, _loaded);
        _eventCount = _events ? _events->size() : 0;
        // Cues before the song's own start (the song clock's adjustment is 0) are passed over.
        while (_cursor < _eventCount && (!event(_cursor) || event(_cursor)->time < 0))
            ++_cursor;
    }
    setState(kStart);
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    if (!isSceneHidden())
        _subscribedGameplay = messenger.subscribe(this, kGameplayMessage);
    messenger.subscribe(this, kSongResultMessage);
    messenger.subscribe(this, kSongOverMessage);
}

LightShowController::~LightShowController()
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.unsubscribe(this, kSongOverMessage);
    messenger.unsubscribe(this, kSongResultMessage);
    // The remembered flag decides here, because kSongResult unhides the scene and isSceneHidden()
    // may no longer answer as it did in the constructor.
    if (_subscribedGameplay)
        messenger.unsubscribe(this, kGameplayMessage);
    if (_events)
        _events->setCount(0);
    _events = nullptr;
    // Path and pack must be the ones the list was loaded with, which is why both are kept as
    // members.
    if (_loaded)
        FileSystem::getInstance().unloadFile(_path, FileSystem::kOneContentPack, _pack);
}

bool LightShowController::isSceneHidden() const { return render().isSceneHidden(); }

const Data::LightShowEvent* LightShowController::event(int32_t index) const
{
    // Null means either an index out of range or an empty entry. With no list the count is 0, so
    // _events is not dereferenced.
    return index >= 0 && index < _eventCount ? (*_events)[index] : nullptr;
}

// An entry naming no cue is due as soon as the cursor reaches it, so it holds back nothing.
bool LightShowController::isDue(int32_t index) const
{
    // The end of the list must read as not due: a null entry counts as due, so without this test
    // the cursor loops would run on past the last cue.
    if (index < 0 || index >= _eventCount)
        return false;
    const Data::LightShowEvent* e = event(index);
    // The comparison is strict: with no offset, a cue at 1000 is not due at 1000 but at 1001.
    return !e || e->time < int32_t(int64_t(_clock()) + _eventOffsetMs);
}

void LightShowController::send(const Data::LightDatum* datum) const
{
    // Null is passed over, so callers hand in lookup results unchecked. Subtype 0 marks a message
    // whose data is a lighting set, unlike the pyro cue, which carries none.
    if (datum)
        ObjectMessenger::getInstance().broadcast(
            {kLightingMessage, 0, const_cast<Data::LightDatum*>(datum)});
}

void LightShowController::slideShowOff() const
{
    if (!_slideDevice && render().isSlideShowMode())
        render().setSlideShowMode(false);
}

void LightShowController::slideShowOn() const
{
    if (!_slideDevice && !render().isSlideShowMode())
        render().setSlideShowMode(true);
}

void LightShowController::showLookOrFlash(const Data::SlideShowLook* look)
{
    if (look && render().isProgrammablePipeline())
        _slides->scheduleSlideLook(look, int32_t(int64_t(_clock()) + _eventOffsetMs), false);
    else
        _slides->startCameraFlash();
}

void LightShowController::handleEvent()
{
    // An empty entry does nothing here, and update() still steps past it.
    const Data::LightShowEvent* e = event(_cursor);
    const char* name = e ? e->eventID.c_str() : nullptr;
    if (!name)
        return;
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    // Every named cue is announced to the venue first, whether or not its name is handled below.
    // The message carries a pointer to the name, not a copy.
    messenger.broadcast({kVenueEventMessage, 0, const_cast<char*>(name)});
    if (std::strcmp(name, "LIGHT_CrowdCheer") == 0)
        playGlobalSound(GlobalSound::CrowdTrigger);
    else if (std::strcmp(name, "LIGHT_PyroEvent") == 0)
    {
        messenger.broadcast({kLightingMessage, kPyroCue, nullptr});
        gameServices().sound->playVenueSound(SoundManager::VenueSound::Pyro);
    }
    else if (std::strcmp(name, "LIGHT_EnterSlideshowMode") == 0)
    {
        if (!_slideDevice)
            render().setSlideShowMode(true);
    }
    else if (std::strcmp(name, "LIGHT_ExitSlideshowMode") == 0)
    {
        if (!_slideDevice)
            render().setSlideShowMode(false);
    }
    else
    {
        // Any other name is looked up both as lighting and as a slide look, so one cue can set off
        // either, both or neither.
        if (LightingManager* lighting = LightingManager::getInstance())
            send(lighting->findLighting(name));
        // The look gets the cue's own time, not the current one, so a cue handled early on a slide
        // device still shows when it was written for.
        if (const Data::SlideShowLook* look = _slides->findLook(name))
            _slides->scheduleSlideLook(look, e->time, false);
    }
}

// Runs the entry actions of a state and stores it last. A hidden scene skips most of these actions
// but the state still changes, and entering the current state again repeats them.
void LightShowController::setState(int32_t state)
{
    const bool hidden = isSceneHidden();
    const Data::SpecialLighting* special = specialLighting();
    switch (state)
    {
    case kStart:
        _slides->resetSlideState();
        if (!hidden)
        {
            if (special)
                send(special->_introLighting);
            if (const Data::SlideShowLook* look = _slides->introLook())
                _slides->scheduleSlideLook(look, _clock(), false);
            slideShowOff();
        }
        break;
    case kTimeline:
        if (!hidden)
        {
            slideShowOff();
            // Cues that fell due meanwhile (star power's stretch) are never carried out.
            while (isDue(_cursor))
                ++_cursor;
        }
        break;
    case kStarPowerIntro:
        if (!hidden)
        {
            if (special)
                send(special->_starPowerIntroLighting);
            showLookOrFlash(_slides->starPowerIntroLook());
            slideShowOff();
        }
        break;
    case kStarPowerSlideShow:
    case kStarPowerActive:
        if (!hidden)
        {
            // Due at once: the next update takes the first snapshot or picks the first light.
            _nextSlideMs = _clock();
            _slideIndex = 0;
            if (state == kStarPowerSlideShow)
                slideShowOn();
            else
                slideShowOff();
        }
        break;
    case kSongResult:
        render().setSceneHidden(false);
        slideShowOff();
        break;
    case kSongOver:
        if (special)
            send(special->_songOverLighting);
        _slides->setOneLayerSlideShow(false);
        // Forced, so the success look shows even while slides are frozen.
        if (const Data::SlideShowLook* look = _slides->songSuccessLook())
            _slides->scheduleSlideLook(look, _clock(), true);
        render().setProgressiveDrawing(false);
        slideShowOn();
        break;
    default:
        break;
    }
    _state = state;
}

// Takes one snapshot per call, or ends the slide show once all are taken. With 3 slides of 500 ms
// entered at 10000, snapshots 0, 1 and 2 fall at 10000, 10500 and 11000, and the call at 11500
// moves on to kStarPowerActive, so the last slide keeps its full time.
void LightShowController::takeSnapshot()
{
    const int32_t count = tuning()._starPowerSlideshowSlideNum;
    if (_slideIndex >= count)
    {
        // This controller subscribes to the same message type, but receive() ignores this subtype
        // and kSnapshot.
        ObjectMessenger::getInstance().broadcast({kGameplayMessage, kSlideShowOver, nullptr});
        setState(kStarPowerActive);
        return;
    }
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(kGameplayMessage, kSnapshot, _slideIndex));
    if (const Data::SpecialLighting* special = specialLighting())
        send(special->_starPowerSlideshowLighting);
    showLookOrFlash(_slides->starPowerSlideshowLook(_slideIndex));
    playGlobalSound(_slideIndex + 1 == count ? GlobalSound::StarPowerSnapshotFinal : GlobalSound::StarPowerSnapshot);
    // Counted from the previous due time rather than the clock, so a late update does not delay
    // the later slides.
    _nextSlideMs = int32_t(int64_t(_nextSlideMs) + tuning()._starPowerSlideshowSlideDurationMs);
    ++_slideIndex;
}

// With no snapshots in the tuning there is no light to pick: the lights stay as they are (the
// pick took a random number modulo a count of 0).
void LightShowController::cycleLights()
{
    const int32_t count = tuning()._starPowerSlideshowSlideNum;
    if (count <= 0)
        return;
    // The index lies between 0 and count - 1, as 17 % 5 gives 2, and the same light may come up
    // twice running.
    _slideIndex = int32_t(gameRandom().next() % uint32_t(count));
    if (LightingManager* lighting = LightingManager::getInstance())
        send(lighting->getStarPowerActiveLighting(_slideIndex));
    showLookOrFlash(_slides->starPowerSlideshowLook(_slideIndex));
    _nextSlideMs = int32_t(int64_t(_nextSlideMs) + tuning()._starPowerPostSlideshowLightIntervalMs);
}

void LightShowController::update()
{
    switch (_state)
    {
    case kStart:
        setState(kTimeline);
        break;
    case kTimeline:
        // One long frame can make several cues due, and all of them are carried out in order. The
        // hidden test is repeated for each cue.
        while (!isSceneHidden() && isDue(_cursor))
        {
            handleEvent();
            ++_cursor;
        }
        break;
    case kStarPowerSlideShow:
        if (!isSceneHidden() && _clock() >= _nextSlideMs)
            takeSnapshot();
        break;
    case kStarPowerActive:
        if (!isSceneHidden() && _clock() >= _nextSlideMs)
            cycleLights();
        break;
    default:
        break;
    }
}

void LightShowController::receive(const ObjectMessage& message)
{
    switch (message.mType)
    {
    // The result and the song's end are obeyed even with a hidden scene, while gameplay messages
    // are dropped below.
    case kSongResultMessage:
        setState(kSongResult);
        return;
    case kSongOverMessage:
        setState(kSongOver);
        return;
    case kGameplayMessage:
        break;
    default:
        return;
    }
    if (isSceneHidden())
        return;
    const bool ending = isSongEnding();
    switch (message.mValue)
    {
    case kStarPowerOn:
        if (!ending)
            setState(kStarPowerIntro);
        break;
    case kStarPowerIntroDone:
        // While the song is ending, star power falls back to the timeline instead. The state test
        // avoids entering kTimeline again, which would discard cues that are due but not yet
        // handled.
        if (!ending)
            setState(kStarPowerSlideShow);
        else if (_state != kTimeline)
            setState(kTimeline);
        break;
    case kStarPowerOver:
        // takeSnapshot() has already announced the end of the slide show when kStarPowerActive was
        // reached through it. If star power stops sooner, the announcement is made here.
        if (!ending && _state != kStarPowerActive)
            ObjectMessenger::getInstance().broadcast({kGameplayMessage, kSlideShowOver, nullptr});
        setState(kTimeline);
        break;
    default:
        break;
    }
}

Object* GameLightShowService::createLightShow(const std::string& level)
{
    // Without a 3D mode the song is loaded with no content pack.
    ThreeDeeMode* mode = ThreeDeeMode::current();
    return new (std::nothrow) LightShowController(level, mode ? mode->contentPack() : nullptr);
}

} // namespace Vyx::Game
