#pragma once
// The game's online connection manager. It brings the game online in stages: the SDK's UDP
// stack, the authentication and lobby host lookups (then online), and on login the
// authentication exchange and the lobby connection, always encrypted (then connected).
// Each change is a local notification "Orbweave..." with "messageData" and an ObjectMessage
// of type 9. It owns the current online task and the 255 statistics pairs the key-archive
// write sends, and is the key archive of the statistics upload.
//
// Threads: the state machine moves only in update, on the game thread. start, login,
// disconnect and goOffline may come from the main thread: they take the manager's lock, and
// what they announce is delivered on the game thread at the next update (at once when called
// on the game thread outside update). Update delivers its own after letting the lock go,
// never under it, and destroys finished tasks after their notifications were delivered.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/core/GameServices.h"
#include "game/core/Object.h"
#include "game/core/OnlineServices.h"
#include "online/zqCore/zqSocket/zqAddr.h"

class zqNetImpl;
class zqGetHostByName;
class zqAuthService;
class zqLobbyService;
class zqLobbyPushHandler;

namespace Vyx::Game {

class OrbweaveTask;

class OrbweaveManager : public ConnectionService, public KeyArchiveService
{
public:
    enum State : int32_t
    {
        STATE_IDLE = 0,
        STATE_STARTING_NETWORK = 1,
        STATE_RESOLVING_AUTH_HOST = 2,
        STATE_RESOLVING_LOBBY_HOST = 3,
        STATE_AUTHENTICATING = 4,
        STATE_CONNECTING_LOBBY = 5,
    };
    // ObjectMessage type 9's values of this manager.
    enum Event : int32_t
    {
        EVENT_CONNECTED = 0,
        EVENT_LOGIN_STARTED = 1,
        EVENT_DISCONNECTED = 2,
        EVENT_OFFLINE = 3,
        EVENT_ONLINE = 4,
        EVENT_AUTHENTICATION_FAILED = 5,
        EVENT_LOBBY_LOST = 6,
    };
    static constexpr int32_t kOnlineMessageType = 9;
    static constexpr uint32_t kTitleId = 5310;
    // The status a login reports when the stored password does not open: the server's
    // "password refused", so the login monitor takes the same road.
    static constexpr uint32_t kPasswordRefused = 716;

    // The manager of the run (null net: the SDK's stack); a second create answers the one
    // there is. destroy goes offline first.
    static OrbweaveManager* create(zqNetImpl* net = nullptr);
    static void destroy();
    static OrbweaveManager* getInstance();

    explicit OrbweaveManager(zqNetImpl* net = nullptr);
    ~OrbweaveManager() override;
    OrbweaveManager(const OrbweaveManager&) = delete;
    OrbweaveManager& operator=(const OrbweaveManager&) = delete;

    // Refused (false, nothing changed) while online, in a state but 0, before the SDK core is
    // started, or when the stack refuses (a stack this start moved out of status 0 is stopped).
    bool start();
    // The stored account; refused unless online, not connected and in state 0. A password
    // that does not open is never sent: the login fails at once with kPasswordRefused.
    bool login();
    // Refused unless online, connected and in state 0; the addresses stay known.
    bool disconnect();
    void goOffline();

    // The frame step: the task runner, then the step of the state; then the deliveries.
    void update() override;
    // The state-0 step: pump the lobby and act on its status.
    void pumpLobby() override;
    bool isConnected() const override { return mConnected.load(); }
    // The runner (the online task service's pumpTasks): drives the current task, starts the
    // next due one. Called with the lock held, from update.
    void updateTasks();

    // Created on demand while online (title 5310, the auth server's address); null offline.
    zqAuthService* getAuthService();
    zqLobbyService* getLobbyService() const
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        return _lobby;
    }
    const zqAddr& authServerAddr() const { return _authServer; }
    const zqAddr& lobbyServerAddr() const { return _lobbyServer; }
    int32_t state() const { return mState.load(); }
    OrbweaveTask* currentTask() const { return _currentTask; }
    // The task timer: restarted (the game clock's ticks) whenever a task has started.
    uint32_t taskTimerStart() const { return _taskTimer; }
    // The statistics upload's key archive: the 255 pairs the key-archive write sends (key i,
    // value -1 at first; sent with operation 0).
    KeyValuePair* statisticsPairs() override { return _statistics; }
    bool isLoggedIn() const override { return mConnected.load(); }
    bool queueKeyValueWrite(const char* taskName, const KeyValuePair* pairs, int32_t count) override;

    // Announcements, in order; delivered as the class comment says.
    void queueNotification(const char* name, NotificationInfo info);
    void queueBroadcast(const ObjectMessage& message);

    std::atomic<bool> mOnline{false};
    std::atomic<bool> mConnected{false};
    std::atomic<int32_t> mState{STATE_IDLE};

private:
    struct Outgoing
    {
        bool isNotification;
        std::string name;
        NotificationInfo info;
        ObjectMessage message;
    };

    void step();
    void stepNetwork();
    void stepLookup(zqGetHostByName*& lookup, bool lobby);
    void stepAuthentication();
    void stepLobbyConnection();
    bool startLookup(zqGetHostByName*& lookup, const char* host, int32_t nextState);
    void startLobbyConnection();
    void quitLookup(zqGetHostByName*& lookup);
    void closeLobby();
    void goOfflineLocked();
    void announce(const char* name, int32_t messageData);
    void broadcastEvent(int32_t event, intptr_t data = 0);
    void retire(OrbweaveTask* task);
    // Delivers what is queued when on the game thread and outside update.
    void deliverIfGameThread();
    void deliver();

    mutable std::recursive_mutex _lock;
    std::mutex _outboxLock;
    std::vector<Outgoing> _outbox;
    std::vector<OrbweaveTask*> _retired;
    std::thread::id _gameThread;
    int _updating = 0;
    // Deliveries in progress on the game thread: a handler's call may deliver inside one.
    int _delivering = 0;

    zqNetImpl* _net;
    zqAddr _authServer;
    zqGetHostByName* _authLookup = nullptr;
    zqAddr _lobbyServer;
    zqGetHostByName* _lobbyLookup = nullptr;
    zqAuthService* _auth = nullptr;
    zqLobbyService* _lobby = nullptr;
    zqLobbyPushHandler* _pushHandler = nullptr;
    KeyValuePair _statistics[kStatisticsPairCount];
    OrbweaveTask* _currentTask = nullptr;
    uint32_t _taskTimer = 0;
};

// How a task announces itself: into the manager's deliveries, or straight to the
// notification centre without a manager.
void postTaskNotification(const char* name, OrbweaveTask* task);

// The game's start-up makes the manager once the online layer has started the SDK core
// (and the task manager with it); nothing goes online until the login monitor asks.
void installConnectionManager();
void releaseConnectionManager();
OrbweaveManager* installedConnectionManager();

} // namespace Vyx::Game
