#include "game/core/GameServices.h"

namespace Vyx::Game {

namespace {

struct NullServices
{
    RenderSystem render;
    SoundManager sound;
    VenueManager venues;
    SongList songs;
    ContentPackManager contentPacks;
    OnlineLayer online;
    PlayerProgressService progress;
    SaveBridge saves;
    NotificationCentre notifications;
};

NullServices& nullServices()
{
    static NullServices services;
    return services;
}

GameServices makeNull()
{
    NullServices& n = nullServices();
    return {&n.render, &n.sound, &n.venues, &n.songs, &n.contentPacks, &n.online, &n.progress, &n.saves,
            &n.notifications, nullptr};
}

GameServices current = makeNull();

} // namespace

GameServices& gameServices() { return current; }

GameFlags& gameFlags()
{
    static GameFlags flags;
    return flags;
}

void resetGameServices()
{
    nullServices() = NullServices{};
    current = makeNull();
}

void postGameNotification(const std::string& event)
{
    current.notifications->post("gameNotifyXcode", "VQgame_message", event);
}

} // namespace Vyx::Game
