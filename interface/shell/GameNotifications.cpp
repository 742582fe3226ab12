#include "interface/shell/GameNotifications.h"

#include <variant>

namespace Vyx::Shell {

GameNotificationCentre::~GameNotificationCentre() = default;

int GameNotificationCentre::addObserver(const std::string& name, Observer observer)
{
    // The kit's empty name means every name; here it is a name like any other.
    return _centre.addObserver(name, [name, observer = std::move(observer)](const Kit::Notification& n) {
        if (n.name != name)
            return;
        const auto& values = n.userInfo.values();
        const auto it = values.begin();
        observer(it->first, std::get<std::string>(it->second));
    });
}

int GameNotificationCentre::addGameEventObserver(EventObserver observer)
{
    return addObserver(kGameNotification, [observer = std::move(observer)](const std::string& key,
                                                                            const std::string& value) {
        if (key == kGameMessageKey)
            observer(value);
    });
}

void GameNotificationCentre::post(const std::string& name, const std::string& key, const std::string& value)
{
    // One pair: the key and its text, as the observers read them back.
    _centre.post(name, nullptr, Kit::UserInfo{{key, value}});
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

} // namespace Vyx::Shell
