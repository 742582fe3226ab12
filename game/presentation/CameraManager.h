#pragma once
// The game-wide camera catalogue "Kqx/CameraData.kqx": every named shot and the shots of the
// fixed moments of a song (intro, star power, song over).
#include "game/core/Object.h"
#include "game/data/VenueData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class CameraManager : public Object
{
public:
    // Its destructor releases what it loaded: one owner only.
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;
    static constexpr const char* kCatalogue = "Kqx/CameraData.kqx";
    static constexpr uint32_t kCapacity = 20;

    // Made and loaded on first use (in the permanent pool); destroyed at shut-down.
    static CameraManager* getInstance();
    static void destroyInstance();

    CameraManager();
    ~CameraManager() override;

    Data::CameraDatum* findCamera(const char* key) const;
    Data::CameraDatum* getDefaultCamera() const;
    Data::CameraDatum* getIntroCamera() const;
    Data::CameraDatum* getStarPowerIntroCamera() const;
    // Null for a missing list or an index outside it.
    Data::CameraDatum* getStarPowerSlideshowCamera(int32_t index) const;
    // One shot of the device class's list at random; null when that list is missing or empty.
    Data::CameraDatum* getSongOverCamera() const;
    // The file's first parameters, given to every shot without its own; null when none.
    Data::CameraParameters* getDefaultParameters() const { return _defaultParameters; }

private:
    Data::CameraDatumHashTable* _cameras = nullptr;
    Core::kqSmartPointer<Data::SpecialCameras> _special;
    Core::kqSmartPointer<Data::CameraParameters> _defaultParameters;
    Core::kqObjectDirectory* _directory = nullptr;
    bool _loaded = false;
};

} // namespace Vyx::Game
