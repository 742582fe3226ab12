/*
 * Builds the default StoreServices table, in which each entry is a small function that forwards to
 * the sound manager, the current player's progress, the shell or the download cache. The store
 * screens reach it through storeServices(), so replacing an entry there changes what they all
 * call. The lambdas look up their target at the time of the call, so a profile that changes or is
 * absent is handled on each use.
 */
#include "interface/online/store/StoreServices.h"

#include "game/data/SoundData.h"
#include "game/play/SoundManager.h"
#include "game/progress/PlayerProgress.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/DownloadableData.h"

namespace Vyx::Online {

namespace {

// Takes a pointer to member rather than a sound, so the field is read from the global sounds
// loaded at that moment. Without global sounds, or with that field unset, nothing plays.
void play(Game::Data::Sound* Game::Data::GlobalSounds::*field)
{
    Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
    if (Game::Data::GlobalSounds* global = sounds.getGlobalSounds(); global && global->*field)
        sounds.playSound(global->*field);
}

StoreServices defaults()
{
    StoreServices s;
    s.playSound = [](StoreSound sound) {
        switch (sound)
        {
        case StoreSound::StartUp: return play(&Game::Data::GlobalSounds::_storeStartUp);
        case StoreSound::PreviewButton: return play(&Game::Data::GlobalSounds::_storePreviewButton);
        case StoreSound::CancelBuy: return play(&Game::Data::GlobalSounds::_storeCancelBuy);
        }
    };
    s.loadSoundSet = [](int32_t set) { Game::GameSoundManager::getInstance().loadSoundSet(set); };
    s.counter = [](int32_t index) {
        Game::Progress::PlayerProgress* progress = Play::currentProgress();
        return progress ? progress->readCounter(index) : 0;
    };
    s.setCounter = [](int32_t index, int32_t value) {
        if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
            progress->setCounter(index, value);
    };
    // Without a profile the visit is 0, the start of 1970, so an artist dated after that counts as
    // new.
    s.featuredVisit = [] {
        Game::Progress::PlayerProgress* progress = Play::currentProgress();
        return progress ? uint64_t(progress->record().featuredArtistTimeStamp) : 0;
    };
    s.popularVisit = [] {
        Game::Progress::PlayerProgress* progress = Play::currentProgress();
        return progress ? uint64_t(progress->record().popularArtistTimeStamp) : 0;
    };
    s.appVersion = [] { return Shell::appBuildVersion(); };
    s.requestPublisherFile = [](int32_t category, const std::string& name,
                                std::shared_ptr<Shell::DownloadableDataCallback> callback) {
        Shell::DownloadableDataManager::instance().requestPublisherFileByCategory(category, name, std::move(callback));
    };
    s.clearPendingDownloads = [] { Shell::DownloadableDataManager::instance().clearPendingDownloadTasks(); };
    return s;
}

} // namespace

// The table is built on the first call and then shared by all callers.
StoreServices& storeServices()
{
    static StoreServices services = defaults();
    return services;
}

// Assigns into the same object, so references obtained from storeServices() earlier stay valid and
// see the defaults again.
void resetStoreServices() { storeServices() = defaults(); }

} // namespace Vyx::Online
