#pragma once
// A song's camera director: cuts the scene's camera set to the shot each camera event names
// when the song reaches it, reacts to star power and to the song's end, and announces every
// cut with {28, 0}.
#include <cstdint>
#include <functional>
#include <string>

#include "game/core/Object.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

struct ContentPack;
class CameraSetEntity;

namespace Data {
class CameraDatum;
class Venue;
} // namespace Data

class CameraController : public Object
{
public:
    // Its destructor releases what it loaded: one owner only.
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;
    enum State : int32_t
    {
        kIntro = 0,
        kEvents = 1,
        kStarPowerIntro = 2,
        kStarPowerSlideShow = 3,
        kSongOver = 4,
    };
    static constexpr int32_t kCameraChanged = 28;
    static constexpr int32_t kSongOverMessage = 21;
    static constexpr int32_t kGameplayMessage = 13;

    // The song time in whole milliseconds; the default reads game timer 0 less the intro.
    using SongClock = std::function<int32_t()>;

    CameraController(const Data::Venue* venue, const std::string& level, const ContentPack* pack,
                     SongClock clock = {});
    ~CameraController() override;

    void update() override;
    void receive(const ObjectMessage& message) override;
    void setCamera(const Data::CameraDatum* datum);
    void setState(int32_t state);

    int32_t getState() const { return _state; }
    int32_t getEventCount() const { return _eventCount; }
    int32_t getCursor() const { return _cursor; }
    int32_t getEventOffsetMs() const { return _eventOffsetMs; }
    const std::string& getFileName() const { return _fileName; }
    const Data::CameraDatum* getCurrentCamera() const { return _current; }
    CameraSetEntity* getCameraSet() const { return _cameraSet; }

private:
    int32_t nowMs() const;
    bool isDue(int32_t index) const;
    const Data::CameraEvent* event(int32_t index) const;
    bool isSceneHidden() const;

    Core::kqSmartPointer<Data::CameraEventList> _events;
    std::string _fileName; // "" when no event file was loaded
    std::string _path;
    const ContentPack* _pack = nullptr;
    bool _loaded = false;
    int32_t _eventCount = 0;
    int32_t _cursor = 0;
    int32_t _state = kIntro;
    const Data::CameraDatum* _current = nullptr;
    const Data::CameraDatum* _saved = nullptr;
    CameraSetEntity* _cameraSet = nullptr; // the scene-model slots own it
    int32_t _eventOffsetMs = 0;
    bool _subscribedGameplay = false;
    SongClock _clock;
};

} // namespace Vyx::Game
