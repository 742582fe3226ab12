/*
 * Narrows the game's notification to its event string for observers, and passes whole messages
 * through a centre as a pointer to a mutex-guarded wrapper.
 */
#include "interface/shell/GameNotifications.h"

namespace Vyx::Shell {

int GameNotificationCentre::addGameEventObserver(EventObserver observer)
{
    return addObserver(kGameNotification, [observer = std::move(observer)](const std::string& key,
                                                                            const std::string& value) {
        // A value posted under another key is dropped without a call.
        if (key == kGameMessageKey)
            observer(value);
    });
}

Game::ObjectMessage ObjectMessageWrapper::msg() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _msg;
}

void ObjectMessageWrapper::setMsg(const Game::ObjectMessage& message)
{
    std::lock_guard<std::mutex> hold(_lock);
    _msg = message;
}

void ObjectMessageWrapper::postObjectMessage(const Game::ObjectMessage& message, const std::string& name,
                                             Kit::NotificationCentre& centre)
{
    // The notification carries only this local's address, so a handler must copy the message with
    // msg() before it returns.
    ObjectMessageWrapper wrapper(message);
    centre.post(name, nullptr, Kit::UserInfo{{kObjectMessageKey, static_cast<void*>(&wrapper)}});
}

} // namespace Vyx::Shell
