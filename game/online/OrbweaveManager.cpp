/*
 * Takes the game from no network to a connected lobby with a state machine that update advances
 * step by step. start leads through the network and both host lookups to online; login then leads
 * through authentication to the lobby. A failed step tears everything down through
 * goOfflineLocked, except a refused authentication, which leaves the game online. State changes
 * run under the recursive _lock and only queue their notifications and events; deliver sends them
 * after the lock is released, so observers may call back in. updateTasks runs the queued tasks one
 * at a time.
 */
#include "game/online/OrbweaveManager.h"

#include <cstring>

#include "game/core/GameClock.h"
#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveKeyArchiveTask.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"
#include "online/zqNet/zqNet.h"

namespace Vyx::Game {

namespace {

OrbweaveManager* gInstance = nullptr;

// The game ignores every lobby push message.
class OrbweaveEventHandler : public zqLobbyPushHandler
{
public:
    ZQ_MEMORY_OPERATORS
    void onPush1(uint64_t, const char*, bool) override {}
    void onPush2(uint64_t, const char*, uint64_t, const char*, bool) override {}
    void onPush3(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) override {}
    void onPush4(uint64_t, uint64_t, const char*, bool) override {}
};

} // namespace

OrbweaveManager* OrbweaveManager::create(zqNetImpl* net)
{
    if (!gInstance)
        gInstance = new OrbweaveManager(net);
    return gInstance;
}

void OrbweaveManager::destroy()
{
    OrbweaveManager* m = gInstance;
    if (!m)
        return;
    // The offline events go out while getInstance still answers, so their handlers find a manager.
    // The separate deliver is for calls from another thread, where goOffline leaves the events
    // queued.
    m->goOffline();
    m->deliver();
    gInstance = nullptr;
    delete m;
}

OrbweaveManager* OrbweaveManager::getInstance() { return gInstance; }

OrbweaveManager::OrbweaveManager(zqNetImpl* net) : _gameThread(std::this_thread::get_id()), _net(net)
{
    for (int32_t i = 0; i < kStatisticsPairCount; ++i)
        _statistics[i] = {uint16_t(i), -1};
}

OrbweaveManager::~OrbweaveManager()
{
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        // The stack is the SDK's singleton and may be gone already: left alone (decision 488).
        quitLookup(_authLookup);
        quitLookup(_lobbyLookup);
        if (_auth)
            zqMemory::destroy(_auth);
        _auth = nullptr;
        closeLobby();
    }
    // Runs after the lock is released, and also deletes the task that closeLobby may have retired.
    deliver();
    if (gInstance == this)
        gInstance = nullptr;
}

bool OrbweaveManager::start()
{
    std::lock_guard<std::recursive_mutex> hold(_lock);
    // STATE_IDLE alone does not mean stopped, because an online manager rests in it too; hence
    // both tests. A true result only says that the start is under way: the outcome arrives later
    // as EVENT_ONLINE or EVENT_OFFLINE.
    if (mOnline.load() || mState.load() != STATE_IDLE)
        return false;
    // Without the SDK core there is no SDK allocator: the stack could not even be made.
    if (!_net && !zqCore::isStarted())
    {
        VQ_ERROR("online", "cannot go online before the online SDK's core is started");
        return false;
    }
    if (!_net)
        _net = zqNet::getInstance();
    zqNetStartParams params;
    params.m_onlineDiscovery = true;
    params.m_localAddresses.pushBack(zqInetAddr::getAny());
    params.m_upnpConfig.m_disabled = true;
    // A stack that was not idle is another user's: its refusal leaves it as it is. One that
    // this start moved (a failure status) is stopped, or no later start would be accepted.
    const bool wasIdle = _net->getStatus() == zqNetImpl::ZQ_NET_UNINITIALIZED;
    if (!_net->start(params))
    {
        if (wasIdle && _net->getStatus() != zqNetImpl::ZQ_NET_UNINITIALIZED)
            _net->stop();
        return false;
    }
    mState = STATE_STARTING_NETWORK;
    return true;
}

// True means the attempt was announced, not that it succeeded: a stored password that does not
// open also returns true, and its failure arrives as an event.
bool OrbweaveManager::login()
{
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        if (!mOnline.load() || mConnected.load() || mState.load() != STATE_IDLE)
            return false;
        AccountCredentials* account = AccountCredentials::getInstance();
        char password[AccountCredentials::kPasswordCapacity];
        const char* opened = account ? account->getPassword(password, sizeof password) : nullptr;
        if (opened)
        {
            zqAuthService* auth = getAuthService();
            // An account task holding the service refuses the login, with nothing changed.
            const bool sent = auth && auth->authenticate(account->getAccountName(), opened);
            // Wiped before either outcome is looked at. A plain memset of a buffer that is not
            // read again may be optimised away, which explicit_bzero rules out.
            explicit_bzero(password, sizeof password);
            if (!sent)
                return false;
        }
        mState = STATE_AUTHENTICATING;
        announce("OrbweaveConnecting", 0);
        broadcastEvent(EVENT_LOGIN_STARTED);
        if (!opened)
        {
            // Never sent: a record that does not open takes the refused password's road.
            announce("OrbweaveAuthenticateFailed", int32_t(kPasswordRefused));
            mState = STATE_IDLE;
            broadcastEvent(EVENT_AUTHENTICATION_FAILED, intptr_t(kPasswordRefused));
        }
    }
    deliverIfGameThread();
    return true;
}

bool OrbweaveManager::disconnect()
{
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        if (!mOnline.load() || !mConnected.load() || mState.load() != STATE_IDLE)
            return false;
        // Only the lobby goes: mOnline and the network stay up, so login can follow without a new
        // start.
        mConnected = false;
        closeLobby();
        announce("OrbweaveDisconnected", 0);
        broadcastEvent(EVENT_DISCONNECTED);
    }
    deliverIfGameThread();
    return true;
}

void OrbweaveManager::goOffline()
{
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        goOfflineLocked();
    }
    deliverIfGameThread();
}

// The caller holds _lock. The events are queued even when nothing was running, and
// OrbweaveLoginMonitor counts each EVENT_OFFLINE it receives, so needless calls use up its limit.
void OrbweaveManager::goOfflineLocked()
{
    // Cleared before the teardown so that a getAuthService call made from within it cannot create
    // a new service.
    mOnline = false;
    mConnected = false;
    mState = STATE_IDLE;
    if (_net && _net->getStatus() != zqNetImpl::ZQ_NET_UNINITIALIZED)
        _net->stop();
    if (_auth)
        zqMemory::destroy(_auth);
    _auth = nullptr;
    quitLookup(_authLookup);
    quitLookup(_lobbyLookup);
    closeLobby();
    announce("OrbweaveOffline", 0);
    broadcastEvent(EVENT_OFFLINE);
}

// Takes things down in order of use: the running and queued tasks first, while the lobby they work
// with still exists, then the lobby, and last the push handler it was given. Each pointer is
// nulled, so a second call finds nothing to do.
void OrbweaveManager::closeLobby()
{
    if (_currentTask)
    {
        _currentTask->abort();
        // Retired instead of deleted, because a queued notification may still carry the task's
        // pointer.
        retire(_currentTask);
        _currentTask = nullptr;
    }
    if (OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance())
        tasks->clear();
    if (_lobby)
    {
        _lobby->disconnect();
        zqMemory::destroy(_lobby);
        _lobby = nullptr;
    }
    if (_pushHandler)
        zqMemory::destroy(static_cast<OrbweaveEventHandler*>(_pushHandler));
    _pushHandler = nullptr;
}

// Takes the pointer by reference and nulls it, so repeated calls are harmless.
void OrbweaveManager::quitLookup(zqGetHostByName*& lookup)
{
    if (!lookup)
        return;
    if (lookup->getStatus() != zqGetHostByName::ZQ_GHBN_UNINITIALIZED)
        lookup->quit();
    delete lookup;
    lookup = nullptr;
}

zqAuthService* OrbweaveManager::getAuthService()
{
    // Made on first use. mOnline is set only after both lookups, so _authServer is already filled
    // in. Callers should not keep the pointer: a successful login and going offline both destroy
    // the service.
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (!_auth && mOnline.load())
        _auth = zqMemory::create<zqAuthService>(kTitleId, _authServer);
    return _auth;
}

void OrbweaveManager::update()
{
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        // While this is above zero, a goOffline or login made from inside the pump only queues its
        // events. Without it deliverIfGameThread would run observers with _lock still held.
        ++_updating;
        gameServices().onlineTasks->pumpTasks();
        step();
        --_updating;
    }
    deliver();
}

void OrbweaveManager::updateTasks()
{
    std::lock_guard<std::recursive_mutex> hold(_lock);
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    if (_currentTask)
    {
        // abort is called again on each pass until the task reports mDone; only then is the task
        // retired.
        if (_currentTask->mAbortRequested.load())
            _currentTask->abort();
        else
            _currentTask->update();
        if (!_currentTask->mDone)
            return;
        retire(_currentTask);
        _currentTask = nullptr;
        if (tasks)
            tasks->currentTaskEnded();
    }
    if (!tasks)
        return;
    // Reached in the same call in which the previous task ended, so the next one does not wait for
    // another pass.
    OrbweaveTask* next = tasks->popNextTask();
    if (!next)
        return;
    _currentTask = next;
    if (next->start() == 1)
    {
        next->postStarted();
        _taskTimer = gameClockNow();
        return;
    }
    // Not started: gone at once, with nothing announced.
    _currentTask = nullptr;
    tasks->currentTaskEnded();
    delete next;
}

void OrbweaveManager::step()
{
    switch (mState.load())
    {
    case STATE_IDLE:
        pumpLobby();
        break;
    case STATE_STARTING_NETWORK:
        stepNetwork();
        break;
    case STATE_RESOLVING_AUTH_HOST:
        stepLookup(_authLookup, false);
        break;
    case STATE_RESOLVING_LOBBY_HOST:
        stepLookup(_lobbyLookup, true);
        break;
    case STATE_AUTHENTICATING:
        stepAuthentication();
        break;
    case STATE_CONNECTING_LOBBY:
        stepLobbyConnection();
        break;
    // A state value without a step of its own is brought back to idle through the offline path.
    default:
        goOfflineLocked();
        break;
    }
}

void OrbweaveManager::pumpLobby()
{
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (!_lobby)
        return;
    _lobby->pump();
    const int32_t status = _lobby->getStatus();
    if (status == ZQ_LOBBY_CLOSED)
    {
        // The order matters to OrbweaveLoginMonitor: EVENT_OFFLINE makes it idle and
        // EVENT_LOBBY_LOST then marks it dropped. The other way round it would end idle and start
        // a reconnection.
        goOfflineLocked();
        broadcastEvent(EVENT_LOBBY_LOST);
    }
    else if (status == ZQ_LOBBY_CLOSING)
        mConnected = false;
}

void OrbweaveManager::stepNetwork()
{
    // A missing stack reads as uninitialised and so takes the offline branch, like any status
    // other than starting or running.
    const int32_t status = _net ? _net->getStatus() : zqNetImpl::ZQ_NET_UNINITIALIZED;
    if (status == zqNetImpl::ZQ_NET_STARTING)
        _net->pump();
    else if (status != zqNetImpl::ZQ_NET_RUNNING)
        goOfflineLocked();
    else
        startLookup(_authLookup, zqGetSettings().authHost, STATE_RESOLVING_AUTH_HOST);
}

bool OrbweaveManager::startLookup(zqGetHostByName*& lookup, const char* host, int32_t nextState)
{
    lookup = new zqGetHostByName();
    // Set before the lookup starts, because a failed start resets it to idle through
    // goOfflineLocked; set afterwards, it would undo that reset. The teardown also deletes the
    // lookup, so the reference is null when false is returned.
    mState = nextState;
    if (lookup->start(host, zqGetHostByNameConfig()))
        return true;
    goOfflineLocked();
    return false;
}

void OrbweaveManager::stepLookup(zqGetHostByName*& lookup, bool lobby)
{
    const uint32_t status = lookup ? lookup->getStatus() : zqGetHostByName::ZQ_GHBN_UNINITIALIZED;
    if (status == zqGetHostByName::ZQ_GHBN_PENDING)
    {
        lookup->pump();
        return;
    }
    // A lookup that finishes without an address counts as failed. Otherwise only the first address
    // is used.
    if (status != zqGetHostByName::ZQ_GHBN_DONE || lookup->getNumAddresses() == 0)
    {
        goOfflineLocked();
        return;
    }
    const zqSettings& settings = zqGetSettings();
    // Built before quitLookup deletes the object the address is read from.
    const zqAddr found(zqInetAddr(lookup->getAddressAt(0)), lobby ? settings.lobbyPort : settings.authPort);
    quitLookup(lookup);
    if (!lobby)
    {
        _authServer = found;
        startLookup(_lobbyLookup, settings.lobbyHost, STATE_RESOLVING_LOBBY_HOST);
        return;
    }
    _lobbyServer = found;
    // Only now are both server addresses known, which is what getAuthService and
    // startLobbyConnection rely on.
    mOnline = true;
    mState = STATE_IDLE;
    announce("OrbweaveOnline", 0);
    broadcastEvent(EVENT_ONLINE);
}

void OrbweaveManager::stepAuthentication()
{
    if (!_auth)
    {
        goOfflineLocked();
        return;
    }
    // A non-zero result means the exchange is still running, and the state stays put until a later
    // update.
    if (_auth->pump() != 0)
        return;
    const uint32_t code = _auth->getErrorCode();
    if (code == ZQ_AUTH_SUCCESS)
    {
        startLobbyConnection();
        announce("OrbweaveAuthenticated", int32_t(ZQ_AUTH_SUCCESS));
        return;
    }
    // The network and the auth service are kept, so after a refusal login can be called again at
    // once.
    announce("OrbweaveAuthenticateFailed", int32_t(code));
    mState = STATE_IDLE;
    broadcastEvent(EVENT_AUTHENTICATION_FAILED, intptr_t(code));
}

void OrbweaveManager::startLobbyConnection()
{
    _lobby = zqMemory::create<zqLobbyService>();
    auto* handler = zqMemory::create<OrbweaveEventHandler>();
    _pushHandler = handler;
    _lobby->setPushHandler(handler);
    const zqAddr address = _lobbyServer;
    // Always encrypted: the session key of the login protects every lobby frame.
    _lobby->connect(address, _auth->getAuthInfo(), true);
    // Destroyed only after connect has been given its auth info; a later getAuthService call makes
    // a new one.
    zqMemory::destroy(_auth);
    _auth = nullptr;
    mState = STATE_CONNECTING_LOBBY;
}

void OrbweaveManager::stepLobbyConnection()
{
    const int32_t status = _lobby ? _lobby->getStatus() : 0;
    if (status == ZQ_LOBBY_CONNECTED)
    {
        mConnected = true;
        mState = STATE_IDLE;
        announce("OrbweaveConnected", ZQ_LOBBY_CONNECTED);
        broadcastEvent(EVENT_CONNECTED);
    }
    else if (status == ZQ_LOBBY_CONNECTING)
        _lobby->pump();
    else
    {
        // Queued ahead of the offline events, so observers learn the lobby's status before they
        // hear that the game is offline.
        announce("OrbweaveConnectFailed", status);
        goOfflineLocked();
    }
}

bool OrbweaveManager::queueKeyValueWrite(const char* taskName, const KeyValuePair* pairs, int32_t count)
{
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    // A count above kStatisticsPairCount is refused whole, not cut. True means that the write was
    // queued, not that it was done.
    if (!tasks || !tasks->canStartLobbyTasks() || !pairs || count <= 0 || count > kStatisticsPairCount)
        return false;
    return tasks->addTask(new OrbweaveKeyArchiveWriteTask(taskName, pairs, count)) != 0;
}

void OrbweaveManager::announce(const char* name, int32_t messageData)
{
    queueNotification(name, {NotificationValue::ofNumber("messageData", messageData)});
}

void OrbweaveManager::broadcastEvent(int32_t event, intptr_t data)
{
    queueBroadcast(ObjectMessage::withNumber(kOnlineMessageType, event, data));
}

void OrbweaveManager::queueNotification(const char* name, NotificationInfo info)
{
    // The outbox has its own mutex, held just for the push, so queueing does not wait for the
    // _lock that update holds through a whole step.
    std::lock_guard<std::mutex> hold(_outboxLock);
    _outbox.push_back({true, name, std::move(info), {}});
}

void OrbweaveManager::queueBroadcast(const ObjectMessage& message)
{
    std::lock_guard<std::mutex> hold(_outboxLock);
    _outbox.push_back({false, {}, {}, message});
}

void OrbweaveManager::retire(OrbweaveTask* task)
{
    std::lock_guard<std::mutex> hold(_outboxLock);
    _retired.push_back(task);
}

void OrbweaveManager::deliverIfGameThread()
{
    // Elsewhere the messages stay queued until the next update delivers them, which keeps
    // observers on the game thread.
    if (std::this_thread::get_id() == _gameThread && _updating == 0)
        deliver();
}

void OrbweaveManager::deliver()
{
    // A handler may call back (a login on "OrbweaveOnline"): each round takes what is queued.
    // Only the outermost delivery destroys retired tasks: one a handler aborted may be the
    // "taskPointer" of the notification still being delivered to later observers.
    ++_delivering;
    for (;;)
    {
        std::vector<Outgoing> out;
        std::vector<OrbweaveTask*> retired;
        {
            // Both lists are taken under one lock, so what was queued before a task was retired is
            // delivered before that task is deleted. Swapping leaves an empty outbox for handlers
            // to add to, and no lock is held while they run.
            std::lock_guard<std::mutex> hold(_outboxLock);
            out.swap(_outbox);
            // If a handler calls goOffline during a delivery, the nested call runs at depth 2: it
            // sends the new events but leaves _retired alone, and a later round of the outer loop
            // deletes the task.
            if (_delivering == 1)
                retired.swap(_retired);
        }
        if (out.empty() && retired.empty())
            break;
        for (const Outgoing& o : out)
            if (o.isNotification)
                gameServices().notifications->postInfo(o.name, o.info);
            else
                ObjectMessenger::getInstance().broadcast(o.message);
        // Observers read a task's results while its end is delivered; it goes after.
        for (OrbweaveTask* task : retired)
            delete task;
    }
    --_delivering;
}

// With a manager the notification joins the outbox and keeps its place among the events; without
// one it is posted at once on the calling thread. A null task gives the id 0.
void postTaskNotification(const char* name, OrbweaveTask* task)
{
    NotificationInfo info{NotificationValue::ofNumber("taskId", task ? int64_t(task->mTaskId) : 0),
                          NotificationValue::ofPointer("taskPointer", task)};
    if (OrbweaveManager* m = OrbweaveManager::getInstance())
        m->queueNotification(name, std::move(info));
    else
        gameServices().notifications->postInfo(name, info);
}

zqAuthService* getOrbweaveAuthService()
{
    OrbweaveManager* m = OrbweaveManager::getInstance();
    return m ? m->getAuthService() : nullptr;
}

zqLobbyService* getOrbweaveLobbyService()
{
    OrbweaveManager* m = OrbweaveManager::getInstance();
    return m ? m->getLobbyService() : nullptr;
}

namespace {
ConnectionService* gReplacedConnection = nullptr;
bool gInstalled = false;
} // namespace

void installConnectionManager()
{
    // A call made before the SDK core has started changes nothing and can be repeated later.
    if (gInstalled || !zqCore::isStarted())
        return;
    OrbweaveTaskManager::create();
    gReplacedConnection = gameServices().connection;
    gameServices().connection = OrbweaveManager::create();
    gInstalled = true;
}

void releaseConnectionManager()
{
    if (!gInstalled)
        return;
    OrbweaveManager* m = OrbweaveManager::getInstance();
    // Restored only if the service is still this manager, so a connection put in its place since
    // then is left alone.
    if (gameServices().connection == m)
        gameServices().connection = gReplacedConnection;
    // The manager goes before the task manager because its teardown clears the queued tasks there.
    OrbweaveManager::destroy();
    OrbweaveTaskManager::destroy();
    gReplacedConnection = nullptr;
    gInstalled = false;
}

// A manager made directly through create, without installConnectionManager, is not reported here.
OrbweaveManager* installedConnectionManager() { return gInstalled ? OrbweaveManager::getInstance() : nullptr; }

} // namespace Vyx::Game
