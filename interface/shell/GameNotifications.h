#pragma once
// The game's channel to the screens: "gameNotifyXcode" with the event under "VQgame_message",
// delivered at once on the posting thread (so mostly on the game thread). Handlers only read
// the event and hand their work to the main thread.
#include <functional>
#include <mutex>
#include <string>

#include "game/core/GameServices.h"
#include "game/core/Object.h"
#include "interface/kit/foundation/NotificationCentre.h"

namespace Vyx::Shell {

inline constexpr const char* kGameNotification = "gameNotifyXcode";
inline constexpr const char* kGameMessageKey = "VQgame_message";

// Observers by name, called synchronously on the posting thread, over the kit's centre.
// Unlike the game's LocalNotificationCentre a removal waits until no other thread is still
// calling the observer, so a screen that unregisters on the main thread may be freed at once.
class GameNotificationCentre : public Game::NotificationCentre
{
public:
    using Observer = std::function<void(const std::string& key, const std::string& value)>;
    using EventObserver = std::function<void(const std::string& event)>;

    ~GameNotificationCentre() override;
    // Answers an identity for removeObserver (never 0).
    int addObserver(const std::string& name, Observer observer);
    // The game events alone: the observer gets the event name of "gameNotifyXcode".
    int addGameEventObserver(EventObserver observer);
    // No call starts after this; it returns once running calls on other threads have ended,
    // except those it is inside: its own thread's, and one waiting on the main thread for
    // the work this removal runs in (decisions 982, 990). An unknown identity is ignored.
    void removeObserver(int id) { _centre.removeObserver(id); }
    void post(const std::string& name, const std::string& key, const std::string& value) override;
    void postGameMessage(const std::string& event) { post(kGameNotification, kGameMessageKey, event); }
    size_t observerCount() const { return _centre.observerCount(); }
    // Removals now waiting for a call on another thread to end.
    size_t waitingRemovals() const { return _centre.waitingRemovals(); }

private:
    Kit::NotificationCentre _centre;
};

// A whole game message carried through a notification; read and written whole.
class ObjectMessageWrapper
{
public:
    explicit ObjectMessageWrapper(const Game::ObjectMessage& message = {}) : _msg(message) {}
    Game::ObjectMessage msg() const;
    void setMsg(const Game::ObjectMessage& message);

private:
    mutable std::mutex _lock;
    Game::ObjectMessage _msg;
};

} // namespace Vyx::Shell
