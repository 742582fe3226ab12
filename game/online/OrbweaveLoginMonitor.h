#pragma once
// Brings the game online and logs it in without the player: while the auth server's host is
// reachable and the game is in the foreground (and not in a song), it starts the connection
// manager; on the online event it logs the stored account in, or creates an anonymous one
// when there is none, giving up after 20 attempts. Losing the host or going to the
// background sends the manager offline; after 15 offline events it stays offline for the run.
//
// Game thread only. The reachability's flags word is written by its own thread and read
// here once a frame (an atomic word, no lock).
#include <cstdint>
#include <memory>

#include "game/core/Object.h"

namespace Vyx::Platform {
class Reachability;
}

namespace Vyx::Game {

class OrbweaveLoginMonitor : public Object
{
public:
    enum MonitorState : int32_t
    {
        MONITOR_IDLE = 0,
        MONITOR_STARTING = 1,
        MONITOR_ONLINE = 2,
        MONITOR_CONNECTED = 3,
        MONITOR_DROPPED = 4,
    };
    static constexpr int32_t kAnonymousAttemptLimit = 20;
    // More offline events than this and the monitor no longer starts the network.
    static constexpr int32_t kOfflineLimit = 14;
    // Flags word before the first report.
    static constexpr uint32_t kNoReport = 0xffffffffu;

    struct Settings
    {
        // The system data's offline demo mode: report connected, watch nothing.
        bool offlineDemo = false;
        // Null: watch the auth server's host of the SDK settings (a HostReachability).
        Platform::Reachability* reachability = nullptr;
    };

    // The monitor of the run; a second create answers the one there is.
    static OrbweaveLoginMonitor* create(const Settings& settings);
    static void destroy();
    static OrbweaveLoginMonitor* getInstance();

    explicit OrbweaveLoginMonitor(const Settings& settings);
    ~OrbweaveLoginMonitor() override;
    OrbweaveLoginMonitor(const OrbweaveLoginMonitor&) = delete;
    OrbweaveLoginMonitor& operator=(const OrbweaveLoginMonitor&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;
    // A failed or started anonymous creation; the 20th sends the game offline for good.
    void countAnonymousAttempt();

    bool reachable() const { return _reachable; }
    int32_t monitorState() const { return _state; }
    int32_t anonymousAttempts() const { return _anonymousAttempts; }
    int32_t offlineCount() const { return _offlineCount; }

private:
    // An anonymous identity and its create-account task (refused while offline).
    void createAnonymousAccount();
    void countAttemptAndCreate();

    bool _reachable = false;
    int32_t _state = MONITOR_IDLE;
    int32_t _anonymousAttempts = 0;
    int32_t _offlineCount = 0;
    uint32_t _flags = kNoReport;
    Platform::Reachability* _reachability = nullptr;
    std::unique_ptr<Platform::Reachability> _ownReachability;
};

} // namespace Vyx::Game
