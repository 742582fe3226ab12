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
inline constexpr const char* kObjectMessageKey = "ObjectMessage";

// The game's local centre (over the kit's: a removal waits until no other thread is still
// calling the observer, so a screen that unregisters on the main thread may be freed at once;
// decisions 982, 990) with the shell's two conveniences for the game's own events.
class GameNotificationCentre : public Game::LocalNotificationCentre
{
public:
    using EventObserver = std::function<void(const std::string& event)>;

    // The game events alone: the observer gets the event name of "gameNotifyXcode".
    int addGameEventObserver(EventObserver observer);
    void postGameMessage(const std::string& event) { post(kGameNotification, kGameMessageKey, event); }
    size_t observerCount() { return kitCentre().observerCount(); }
    // Removals now waiting for a call on another thread to end.
    size_t waitingRemovals() { return kitCentre().waitingRemovals(); }
};

// A whole game message carried through a notification; read and written whole.
class ObjectMessageWrapper
{
public:
    explicit ObjectMessageWrapper(const Game::ObjectMessage& message = {}) : _msg(message) {}
    Game::ObjectMessage msg() const;
    void setMsg(const Game::ObjectMessage& message);
    // Posts the named notification (no sender) with a wrapper of a copy of the message under
    // "ObjectMessage"; the wrapper lives for the delivery, which is at once on this thread.
    static void postObjectMessage(const Game::ObjectMessage& message, const std::string& name,
                                  Kit::NotificationCentre& centre = Kit::NotificationCentre::defaultCentre());

private:
    mutable std::mutex _lock;
    Game::ObjectMessage _msg;
};

} // namespace Vyx::Shell
