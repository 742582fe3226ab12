#pragma once
// The venue catalogue "Kqx/Venues.kqx": every Venue in file order and the defaults for the
// main menu and for play. The framework's venue stand-in answers from it.
#include <string>
#include <vector>

#include "engine/core/object/kqObject.h"
#include "game/core/GameServices.h"
#include "game/core/Object.h"
#include "game/data/VenueData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class GameVenueManager : public VenueManager, public Object
{
public:
    static constexpr const char* kCatalogue = "Kqx/Venues.kqx";
    static constexpr int32_t kMainMenuFallback = 0;
    static constexpr int32_t kGameplayFallback = 1;

    // Made and loaded on first use (in the permanent pool); destroyed at shut-down.
    static GameVenueManager* getInstance();
    static void destroyInstance();

    GameVenueManager();
    ~GameVenueManager() override;
    GameVenueManager(const GameVenueManager&) = delete;
    GameVenueManager& operator=(const GameVenueManager&) = delete;

    // Null, reported, for an index not below the count (a default of 1 with one venue).
    Data::Venue* getVenue(int32_t index) const;
    // The index of the first venue named so (case-sensitive), or the fallback of the kind.
    int32_t getDefaultVenueIndex(bool mainMenu) const;
    int32_t getFirstGameplayVenue() const;
    // Null without defaults.
    const char* getDefaultCameraFilename() const;
    // The catalogue's loaded directory (its object names), or null.
    const Core::kqObjectDirectory* getDirectory() const { return _directory; }
    // -1 when the venue is none of the catalogue's.
    int32_t indexOfVenue(const Core::kqObject* venue) const;

    // The framework's questions.
    int32_t getVenueCount() const override { return int32_t(_venues.size()); }
    int32_t findVenue(const std::string& name) const override;
    int32_t getGameplayDefaultVenue() const override { return getDefaultVenueIndex(false); }
    int32_t getMainMenuDefaultVenue() const override { return getDefaultVenueIndex(true); }

private:
    std::vector<Core::kqSmartPointer<Data::Venue>> _venues;
    Core::kqSmartPointer<Data::VenueDefaults> _defaults;
    Core::kqObjectDirectory* _directory = nullptr;
    bool _loaded = false;
};

} // namespace Vyx::Game
