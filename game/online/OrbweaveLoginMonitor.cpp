/*
 * Steers OrbweaveManager from two sides: update polls reachability and the background flag, while
 * receive follows the events the manager broadcasts. update leaves MONITOR_IDLE by starting the
 * manager and returns to it by taking the manager offline; the events set the states in between.
 * The attempt and offline counters only grow, and together they gate the start in update.
 */
#include "game/online/OrbweaveLoginMonitor.h"

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveAccountHandler.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/StoreCatalogue.h"
#include "online/zqCore/zqSettings.h"
#include "platform/posix/kqPlatformReachability.h"

namespace Vyx::Game {

namespace {
OrbweaveLoginMonitor* gInstance = nullptr;
} // namespace

OrbweaveLoginMonitor* OrbweaveLoginMonitor::create(const Settings& settings)
{
    if (!gInstance)
        gInstance = new OrbweaveLoginMonitor(settings);
    return gInstance;
}

void OrbweaveLoginMonitor::destroy()
{
    delete gInstance;
    gInstance = nullptr;
}

OrbweaveLoginMonitor* OrbweaveLoginMonitor::getInstance() { return gInstance; }

OrbweaveLoginMonitor::OrbweaveLoginMonitor(const Settings& settings)
{
    if (settings.offlineDemo)
    {
        // This monitor is not yet subscribed when the event goes out, so the catalogue refresh
        // that receive does on EVENT_CONNECTED is done here directly. No watcher is set, so
        // _reachable stays false and update never starts the network.
        gameServices().notifications->postInfo("OrbweaveConnected", {});
        ObjectMessenger::getInstance().broadcast({OrbweaveManager::kOnlineMessageType, OrbweaveManager::EVENT_CONNECTED});
        storeCatalogue().refresh();
    }
    else if (settings.reachability)
        _reachability = settings.reachability;
    else
    {
        const zqSettings& sdk = zqGetSettings();
        auto host = std::make_unique<Platform::HostReachability>(sdk.authHost, uint16_t(sdk.authPort));
        if (host->start())
        {
            // _reachability only points at the watcher, which _ownReachability owns. If the watch
            // does not start, both stay null and the monitor never sees the host as reachable.
            _reachability = host.get();
            _ownReachability = std::move(host);
        }
        else
            VQ_ERROR("online", "the auth server's reachability could not be watched");
    }
    ObjectMessenger::getInstance().subscribe(this, OrbweaveManager::kOnlineMessageType);
}

OrbweaveLoginMonitor::~OrbweaveLoginMonitor()
{
    ObjectMessenger::getInstance().unsubscribe(this, OrbweaveManager::kOnlineMessageType);
    _reachable = false;
    _ownReachability.reset();
    _reachability = nullptr;
    _flags = kNoReport;
    if (gInstance == this)
        gInstance = nullptr;
}

void OrbweaveLoginMonitor::update()
{
    if (_reachability)
        _flags = _reachability->flags();
    // kNoReport has every bit set, so without this test the word before the first report would
    // read as reachable.
    if (_flags != kNoReport)
        _reachable = (_flags & Platform::kReachabilityReachable) != 0;
    OrbweaveManager* manager = OrbweaveManager::getInstance();
    if (!manager)
        return;
    const bool background = gameFlags().applicationInBackground.load();
    if (_state == MONITOR_IDLE)
    {
        const ModeManager* modes = ModeManager::peekInstance();
        const bool inSong = modes && modes->isSongModeActive();
        if (_reachable && !background && !inSong && _anonymousAttempts < kAnonymousAttemptLimit &&
            _offlineCount <= kOfflineLimit)
        {
            // Set before the call and taken back on refusal, so a later update tries again.
            _state = MONITOR_STARTING;
            if (!manager->start())
                _state = MONITOR_IDLE;
        }
        return;
    }
    // A song only holds back a new start; a connection already under way or up is kept during one.
    if (_reachable && !background)
        return;
    manager->goOffline();
    _state = MONITOR_IDLE;
    ++_offlineCount;
}

void OrbweaveLoginMonitor::receive(const ObjectMessage& message)
{
    if (message.mType != OrbweaveManager::kOnlineMessageType)
        return;
    OrbweaveManager* manager = OrbweaveManager::getInstance();
    AccountCredentials* account = AccountCredentials::getInstance();
    switch (message.mValue)
    {
    case OrbweaveManager::EVENT_CONNECTED:
        _state = MONITOR_CONNECTED;
        storeCatalogue().refresh();
        break;
    case OrbweaveManager::EVENT_OFFLINE:
        _state = MONITOR_IDLE;
        ++_offlineCount;
        break;
    case OrbweaveManager::EVENT_ONLINE:
        _state = MONITOR_ONLINE;
        if (account && account->mValidAccount)
        {
            if (manager && !manager->login())
                manager->goOffline();
        }
        else
            countAttemptAndCreate();
        break;
    case OrbweaveManager::EVENT_AUTHENTICATION_FAILED:
        // Other failure codes change nothing here: the state stays as it is and no account is
        // created.
        if (uint32_t(message.number()) != OrbweaveManager::kPasswordRefused)
            break;
        if (!account || !account->mAnonymousAccount)
            postGameNotification("incorrectOrbweavePasswordCreatingNewAccount");
        countAttemptAndCreate();
        break;
    case OrbweaveManager::EVENT_LOBBY_LOST:
        // The manager sends EVENT_OFFLINE just before this event, so the idle state set there is
        // overwritten. update therefore does not reconnect while the host stays reachable and the
        // game in the foreground; losing either brings the monitor back to idle.
        _state = MONITOR_DROPPED;
        postGameNotification("bootedFromOnline");
        break;
    default:
        break;
    }
}

void OrbweaveLoginMonitor::countAnonymousAttempt()
{
    ++_anonymousAttempts;
    if (_anonymousAttempts < kAnonymousAttemptLimit)
        return;
    if (OrbweaveManager* manager = OrbweaveManager::getInstance())
        manager->goOffline();
    // The start test in update needs a count below the limit, so the idle state reached here is
    // not left again by update.
    _state = MONITOR_IDLE;
    postGameNotification("tooManyAnonymousAccountAttempts");
}

void OrbweaveLoginMonitor::countAttemptAndCreate()
{
    countAnonymousAttempt();
    OrbweaveAccountHandler::startAnonymousAccount();
}

} // namespace Vyx::Game
