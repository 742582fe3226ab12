#pragma once
// The game's online layer: the SDK core for the game object's life, and the world's online
// objects in their order (credentials, connection and task managers, login monitor, upload
// queue) with the account handler beside them. It is the layer of the game services from
// the start, but dormant (every step does nothing, as the null layer did) until a program
// configures it active: the plain runs neither start the SDK nor make an install key. The
// login monitor watches the auth server's host only when asked (watchAuthHost, or a
// reachability of its own); otherwise it sees an unreachable host (decision 1174).
#include <cstdint>
#include <memory>

#include "game/core/OnlineServices.h"
#include "game/online/AccountCredentials.h"

namespace Vyx::Platform {
class Reachability;
class FakeReachability;
} // namespace Vyx::Platform

namespace Vyx::Game {

class LocalNotificationCentre;
class NotificationCentre;
class OrbweaveAccountHandler;

class GameOnlineLayer : public OnlineLayer
{
public:
    struct Settings
    {
        bool active = false;
        CredentialSettings credentials;
        bool watchAuthHost = false;
        // Not owned; wins over watchAuthHost.
        Platform::Reachability* reachability = nullptr;
    };

    GameOnlineLayer();
    explicit GameOnlineLayer(const Settings& settings);
    ~GameOnlineLayer() override;
    GameOnlineLayer(const GameOnlineLayer&) = delete;
    GameOnlineLayer& operator=(const GameOnlineLayer&) = delete;
    // The services' reset: what this layer made is released, the other's settings taken.
    GameOnlineLayer& operator=(GameOnlineLayer&& other) noexcept;

    void configure(const Settings& settings) { _settings = settings; }

    // zqCore::init, unless the core runs already (then its owner stops it).
    void startCore() override;
    void stopCore() override;
    // The offline demo data into the documents folder, when the system data asks for it.
    void installOfflineDemo() override;
    void createWorldObjects() override;
    void startStore() override {}
    void releaseWorldObjects() override;
    Object* getLoginMonitor() override;
    Object* getUploadQueue() override;
    void requestUpload(int32_t kind) override;
    void queueHighScoreUpload(int32_t instrument, int32_t songIndex) override;

private:
    static bool offlineDemoMode();
    Settings _settings;
    bool _startedCore = false;
    bool _created = false;
    std::unique_ptr<Platform::FakeReachability> _unreachable;
    // The account handler and the queue listen on a local centre: the one in force, or this
    // one put in its place while the world lives (decision 1173).
    std::unique_ptr<LocalNotificationCentre> _ownCentre;
    NotificationCentre* _replacedCentre = nullptr;
    std::unique_ptr<OrbweaveAccountHandler> _accountHandler;
};

} // namespace Vyx::Game
