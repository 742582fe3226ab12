/*
 * Starts the online library and builds the online objects a world needs, then takes both down
 * again. Starting and creating do nothing unless the settings are active, and each records what it
 * did so that its counterpart undoes only that. The world objects share one notification centre,
 * either the game's or one made here. Destruction and move assignment release those objects before
 * they stop the core.
 */
#include "game/online/GameOnlineLayer.h"

#include "game/core/GameServices.h"
#include "game/data/SystemData.h"
#include "game/online/InboxManager.h"
#include "game/online/MediaTrack.h"
#include "game/online/OrbweaveAccountHandler.h"
#include "game/online/OrbweaveLoginMonitor.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "game/online/StoreManager.h"
#include "online/zqCore/zqCore.h"
#include "platform/posix/kqPlatformReachability.h"

namespace Vyx::Game {

GameOnlineLayer::GameOnlineLayer() = default;

GameOnlineLayer::GameOnlineLayer(const Settings& settings) : _settings(settings) {}

GameOnlineLayer::~GameOnlineLayer()
{
    releaseWorldObjects();
    stopCore();
}

GameOnlineLayer& GameOnlineLayer::operator=(GameOnlineLayer&& other) noexcept
{
    // Only the settings are taken over: world objects and a started core stay with the other
    // layer, and this one begins with neither.
    if (this != &other)
    {
        releaseWorldObjects();
        stopCore();
        _settings = other._settings;
    }
    return *this;
}

void GameOnlineLayer::startCore()
{
    // A core already started elsewhere leaves _startedCore false, so stopCore will not quit it.
    if (!_settings.active || zqCore::isStarted())
        return;
    // The SDK on the C heap through its hooks (the one back end there is).
    zqCore::init(1);
    _startedCore = true;
}

void GameOnlineLayer::stopCore()
{
    if (!_startedCore)
        return;
    zqCore::quit();
    _startedCore = false;
}

void GameOnlineLayer::createWorldObjects()
{
    if (_created || !_settings.active)
        return;
    _created = true;
    GameServices& services = gameServices();
    // The cast gives null for a missing centre and for one of another type; in both cases an own
    // centre takes its place in the services until release.
    LocalNotificationCentre* centre = dynamic_cast<LocalNotificationCentre*>(services.notifications);
    if (!centre)
    {
        _ownCentre = std::make_unique<LocalNotificationCentre>();
        _replacedCentre = services.notifications;
        services.notifications = centre = _ownCentre.get();
    }

    AccountCredentials* account = AccountCredentials::create(_settings.credentials);
    SavedAccount saved;
    // When no saved account can be read, the credentials stay as create made them.
    if (services.saves->readAccount(saved))
        account->fromSaved(saved);
    installConnectionManager();

    OrbweaveLoginMonitor::Settings watch;
    watch.offlineDemo = offlineDemoMode();
    // Before the monitor: in offline demo mode it loads the catalogue as it is made.
    StoreManager::create(StoreManager::Settings{watch.offlineDemo});
    watch.reachability = _settings.reachability;
    // With no reachability given and host watching off, the monitor gets one fixed as unreachable.
    // It is a member so that it outlives the monitor, which is destroyed first on release.
    if (!watch.reachability && !_settings.watchAuthHost)
    {
        _unreachable = std::make_unique<Platform::FakeReachability>(false);
        watch.reachability = _unreachable.get();
    }
    OrbweaveLoginMonitor::create(watch);
    OrbweaveUploadQueue::create(centre);
    _accountHandler = std::make_unique<OrbweaveAccountHandler>(*centre);
    // The inbox hears the world's task and connection notifications; the save store reaches
    // it through InboxManager::instance while the world lives.
    InboxManager::create(*centre);
    // A survey withdrawal an earlier run owes is asked again at this run's connections.
    MediaTrack::Settings survey;
    survey.centre = centre;
    MediaTrack::resumeWithdrawal(survey);
}

void GameOnlineLayer::releaseWorldObjects()
{
    if (!_created)
        return;
    _created = false;
    // Roughly the reverse of creation: whatever was given the centre goes before the centre itself
    // is freed at the end.
    MediaTrack::releaseAll();
    InboxManager::destroy();
    _accountHandler.reset();
    OrbweaveUploadQueue::destroy();
    OrbweaveLoginMonitor::destroy();
    StoreManager::destroy();
    releaseConnectionManager();
    AccountCredentials::destroy();
    _unreachable.reset();
    if (_ownCentre)
    {
        // The earlier centre is put back only while the own one is still installed, so a centre
        // set by other code in the meantime stays.
        if (gameServices().notifications == _ownCentre.get())
            gameServices().notifications = _replacedCentre;
        _ownCentre.reset();
        _replacedCentre = nullptr;
    }
}

bool GameOnlineLayer::offlineDemoMode()
{
    Data::SystemDataManager* manager = Data::SystemDataManager::get();
    const Data::SystemData* system = manager ? manager->getData() : nullptr;
    // No manager or no data counts as normal mode.
    return system && system->_offlineDemoMode;
}

void GameOnlineLayer::installOfflineDemo()
{
    if (_settings.active && offlineDemoMode())
        StoreManager::copyOfflineDemoFiles();
}

Object* GameOnlineLayer::getLoginMonitor() { return OrbweaveLoginMonitor::getInstance(); }

Object* GameOnlineLayer::getUploadQueue() { return OrbweaveUploadQueue::getInstance(); }

void GameOnlineLayer::requestUpload(int32_t kind)
{
    // With no queue the request is dropped, not kept for later.
    if (OrbweaveUploadQueue* queue = OrbweaveUploadQueue::getInstance())
        queue->request(kind);
}

void GameOnlineLayer::queueHighScoreUpload(int32_t instrument, int32_t songIndex)
{
    if (OrbweaveUploadQueue* queue = OrbweaveUploadQueue::getInstance())
        queue->queueSongScore(songIndex, instrument);
}

} // namespace Vyx::Game
