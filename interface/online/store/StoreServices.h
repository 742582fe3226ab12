#pragma once
// What the store screens ask of the program beyond the play screens' services (sounds, the
// game thread's mode, pop-ups: Play::playMenu()) and the connection (Play::PlayOnline): the
// store's own sounds, the sound set, the profile's counters and artist-list visits, and the
// publisher-file cache. The defaults are the game's and the cache's; tests replace them.
// Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vyx::Shell {
class DownloadableDataCallback;
}

namespace Vyx::Online {

enum class StoreSound
{
    StartUp,        // _storeStartUp
    PreviewButton,  // _storePreviewButton
    CancelBuy,      // _storeCancelBuy
};

struct StoreServices
{
    std::function<void(StoreSound)> playSound;
    // The sound manager's set: 0 menus, 2 the store.
    std::function<void(int32_t set)> loadSoundSet;
    // The profile's general counters by index (none: 0, nothing kept).
    std::function<int32_t(int32_t index)> counter;
    std::function<void(int32_t index, int32_t value)> setCounter;
    // The last visits of the featured and popular artist lists, seconds since 1970.
    std::function<uint64_t()> featuredVisit, popularVisit;
    // The application's version as the bundle gives it ("major.minor").
    std::function<std::string()> appVersion;
    std::function<void(int32_t category, const std::string& name, std::shared_ptr<Shell::DownloadableDataCallback>)>
        requestPublisherFile;
    std::function<void()> clearPendingDownloads;
};
StoreServices& storeServices();
void resetStoreServices();

// The profile's general counters the store keeps.
inline constexpr int32_t kStoreVisitsCounter = 2, kHelpVisitsCounter = 6, kBannerSelectedCounter = 9;

} // namespace Vyx::Online
