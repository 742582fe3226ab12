#pragma once
// A song's light show: carries out the song's light cues as the song passes them (venue
// events, sounds, slide-show stretches, lighting and looks by name) and runs the song's fixed
// moments: the intro, star power's intro, its slide show of snapshots and the light cycling
// after it, the song result and the song's end.
#include <cstdint>
#include <functional>
#include <string>

#include "game/core/GameServices.h"
#include "game/core/Object.h"
#include "game/data/ChartData.h"
#include "game/presentation/SlideShowManager.h"

namespace Vyx::Game {

struct ContentPack;
class LightShowSlides;

namespace Data {
class LightDatum;
class SlideShowLook;
}

class LightShowController : public Object
{
public:
    enum State : int32_t
    {
        kStart = 0,
        kTimeline = 1,
        kStarPowerIntro = 2,
        kStarPowerSlideShow = 3,
        kStarPowerActive = 4,
        kSongResult = 5,
        kSongOver = 6,
    };
    static constexpr int32_t kGameplayMessage = 13;
    static constexpr int32_t kSongResultMessage = 17;
    static constexpr int32_t kSongOverMessage = 21;
    static constexpr int32_t kVenueEventMessage = 31;
    static constexpr int32_t kLightingMessage = 12;
    static constexpr int32_t kPyroCue = 1;
    // Subtypes of type 13.
    static constexpr int32_t kStarPowerOn = 8;
    static constexpr int32_t kStarPowerOver = 9;
    static constexpr int32_t kStarPowerIntroDone = 10;
    static constexpr int32_t kSnapshot = 11;
    static constexpr int32_t kSlideShowOver = 12;

    // The song time in whole milliseconds; the default is the song clock.
    using SongClock = std::function<int32_t()>;

    // slides: null for the render system's.
    LightShowController(const std::string& level, const ContentPack* pack, SongClock clock = {},
                        LightShowSlides* slides = nullptr);
    ~LightShowController() override;
    LightShowController(const LightShowController&) = delete;
    LightShowController& operator=(const LightShowController&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;
    void setState(int32_t state);
    // Carries out the cue under the cursor (the cursor stays).
    void handleEvent();

    int32_t getState() const { return _state; }
    int32_t getCursor() const { return _cursor; }
    int32_t getEventCount() const { return _eventCount; }
    int32_t getEventOffsetMs() const { return _eventOffsetMs; }
    int32_t getNextSlideTimeMs() const { return _nextSlideMs; }
    int32_t getSlideIndex() const { return _slideIndex; }
    // "" when no cue file was loaded.
    const std::string& getFileName() const { return _fileName; }

private:
    const Data::LightShowEvent* event(int32_t index) const;
    bool isDue(int32_t index) const;
    bool isSceneHidden() const;
    void send(const Data::LightDatum* datum) const;
    void slideShowOff() const;
    void slideShowOn() const;
    void takeSnapshot();
    void cycleLights();
    // The look when there is one and the device shows looks; the camera flash otherwise.
    void showLookOrFlash(const Data::SlideShowLook* look);

    Core::kqSmartPointer<Data::LightShowEventList> _events;
    std::string _fileName;
    std::string _path;
    const ContentPack* _pack = nullptr;
    bool _loaded = false;
    int32_t _eventCount = 0;
    int32_t _cursor = 0;
    int32_t _state = kStart;
    int32_t _eventOffsetMs = 0;
    int32_t _nextSlideMs = 0;
    int32_t _slideIndex = 0;
    bool _slideDevice = false;
    bool _subscribedGameplay = false;
    SongClock _clock;
    LightShowSlides* _slides;
};

// The framework's light-show service: the slide-show manager's looks and a song's controller,
// for the current 3D mode's content pack.
class GameLightShowService : public SlideShowService
{
public:
    Object* createLightShow(const std::string& level) override;
};

} // namespace Vyx::Game
