#pragma once
// What the framework calls of the online layer: the SDK core, the world's online objects
// (account credentials, connection manager, login monitor, task manager, upload queue, the
// store), the task pump and the connection manager's frame step. Interfaces with Null
// implementations until the online issues land.
#include <cstdint>

namespace Vyx::Game {

class Object;

// One pair of the player's key archive: a peer reads the key as 16 bits, the value as a
// signed 64-bit number.
struct KeyValuePair
{
    uint16_t key;
    int64_t value;
};

// The key archive of the online service, as the statistics upload reaches it: the
// connection manager's pairs and login flag, and the task manager that writes them.
class KeyArchiveService
{
public:
    static constexpr int32_t kStatisticsPairCount = 255;
    static constexpr const char* kWriteTaskName = "WriteKeyValuePairsTask";

    virtual ~KeyArchiveService() = default;
    // The connection manager's kStatisticsPairCount pairs; null while there is no manager.
    virtual KeyValuePair* statisticsPairs() = 0;
    virtual bool isLoggedIn() const = 0;
    // Queues the named write task with its own copy of the pairs; false when no task manager
    // took it.
    virtual bool queueKeyValueWrite(const char* taskName, const KeyValuePair* pairs, int32_t count) = 0;
};

class OnlineLayer
{
public:
    virtual ~OnlineLayer() = default;
    virtual void startCore() = 0;
    virtual void stopCore() = 0;
    // The store's offline demo content, when the system data asks for it.
    virtual void installOfflineDemo() = 0;
    // Credentials, connection manager, login monitor, task manager and upload queue; then
    // the store starts.
    virtual void createWorldObjects() = 0;
    virtual void startStore() = 0;
    virtual void releaseWorldObjects() = 0;
    // Root objects the game updates without owning them (null while there are none).
    virtual Object* getLoginMonitor() = 0;
    virtual Object* getUploadQueue() = 0;
    // Uploads a finished song asks for: its statistics (1) and progress (3).
    static constexpr int32_t kUploadSongStatistics = 1;
    static constexpr int32_t kUploadProgress = 3;
    virtual void requestUpload(int32_t kind) = 0;
    // A new high score of the instrument for the song at that index of the song list.
    virtual void queueHighScoreUpload(int32_t instrument, int32_t songIndex) = 0;
};

// The online task manager's queue, pumped one task at a time.
class OnlineTaskService
{
public:
    virtual ~OnlineTaskService() = default;
    virtual void pumpTasks() = 0;
};

// The connection manager: its frame step pumps the tasks, then runs the step of its
// connection state (the lobby step while connected).
class ConnectionService
{
public:
    virtual ~ConnectionService() = default;
    virtual void update() = 0;
    virtual void pumpLobby() = 0;
    virtual bool isConnected() const = 0;
};

class NullOnlineLayer : public OnlineLayer
{
public:
    void startCore() override {}
    void stopCore() override {}
    void installOfflineDemo() override {}
    void createWorldObjects() override {}
    void startStore() override {}
    void releaseWorldObjects() override {}
    Object* getLoginMonitor() override { return nullptr; }
    Object* getUploadQueue() override { return nullptr; }
    void requestUpload(int32_t) override {}
    void queueHighScoreUpload(int32_t, int32_t) override {}
};

// No connection manager: nothing is ever written.
class NullKeyArchiveService : public KeyArchiveService
{
public:
    KeyValuePair* statisticsPairs() override { return nullptr; }
    bool isLoggedIn() const override { return false; }
    bool queueKeyValueWrite(const char*, const KeyValuePair*, int32_t) override { return false; }
};

class NullOnlineTaskService : public OnlineTaskService
{
public:
    void pumpTasks() override {}
};

// Never connected: its step is the task pump (of the services in force) and the lobby step.
class NullConnectionService : public ConnectionService
{
public:
    void update() override;
    void pumpLobby() override {}
    bool isConnected() const override { return false; }
};

} // namespace Vyx::Game
