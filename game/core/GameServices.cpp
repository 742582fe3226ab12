#include "game/core/GameServices.h"

#include <ctime>

#include "game/core/VersionData.h"

namespace Vyx::Game {

namespace {

struct NullServices
{
    RenderSystem render;
    NullPresentation presentation;
    NullShaderService shaders;
    NullSpriteService sprites;
    NullCameraService cameras;
    NullLightShowService lightShow;
    NullHudService hud;
    NullVenueService venue;
    NullSoundManager sound;
    VenueManager venues;
    SongList songs;
    ContentPackManager contentPacks;
    NullOnlineLayer online;
    NullOnlineTaskService onlineTasks;
    NullConnectionService connection;
    NullTouchInputService touchInput;
    NullSongResultService songResult;
    NullPlayerProgressService progress;
    NullRewardService rewards;
    NullRankService ranks;
    NullChallengeService challenges;
    NullSaveBridge saves;
    NotificationCentre notifications;
    MainThread mainThread;
    InputDevice input;
    DeviceInfo device;
};

NullServices& nullServices()
{
    static NullServices services;
    return services;
}

GameServices makeNull()
{
    NullServices& n = nullServices();
    return {&n.render,      &n.presentation, &n.shaders,     &n.sprites,      &n.cameras,    &n.lightShow,
            &n.hud,         &n.sound,        &n.venues,      &n.songs,        &n.contentPacks, &n.online,
            &n.onlineTasks, &n.connection,   &n.touchInput,  &n.songResult,   &n.progress,   &n.rewards,
            &n.ranks,       &n.challenges,   &n.saves,       &n.notifications, &n.mainThread, &n.input,
            &n.device,      nullptr,         &n.venue};
}

GameServices current = makeNull();

} // namespace

bool RenderSystem::initialiseGraphics()
{
    _up = true;
    loadVersionData();
    return true;
}

void RenderSystem::captureScreenshot(void*) { postGameNotification("ScreenShotCaptured"); }

void RenderSystem::drawFrame()
{
    if (!isSceneHidden())
    {
        updateLighting();
        updatePostEffectConstants();
        drawSlideOverlays();
    }
    drawSceneLayers();
    SpriteService& sprites = *gameServices().sprites;
    sprites.flushSprites();
    sprites.flushFonts();
    drawFade();
    submitDisplayLists();
    swapBuffers();
}

void RenderSystem::setLightTargetPoint(const float point[3])
{
    for (int i = 0; i < 3; ++i)
        _lightTarget[i] = point[i];
}

void RenderSystem::setCameraEyePoint(const float point[3])
{
    for (int i = 0; i < 3; ++i)
        _cameraEye[i] = point[i];
}

std::string ShaderService::libraryPath(const char* library, bool fixedFunction)
{
    return std::string(kFolder) + "/" + library + (fixedFunction ? "_fixedFunction." : ".") + kExtension;
}

void NullHudService::requestWidgets(Object* manager, int32_t value, const int32_t* types)
{
    if (manager)
        manager->receive({kMessageType, value, const_cast<int32_t*>(types)});
}

void NullConnectionService::update()
{
    gameServices().onlineTasks->pumpTasks();
    pumpLobby();
}

LocalDate DeviceInfo::localDate() const
{
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

GameServices& gameServices() { return current; }

GameFlags& gameFlags()
{
    static GameFlags flags;
    return flags;
}

ContentPackManager* nullContentPackManager() { return &nullServices().contentPacks; }

void resetGameServices()
{
    nullServices() = NullServices{};
    current = makeNull();
}

std::string NotificationValue::asText() const
{
    switch (kind)
    {
    case Kind::Number:
        return std::to_string(number);
    case Kind::Pointer:
        return pointer ? "pointer" : "";
    case Kind::Text:
        break;
    }
    return text;
}

const NotificationValue* findNotificationValue(const NotificationInfo& info, const std::string& key)
{
    for (const NotificationValue& v : info)
        if (v.key == key)
            return &v;
    return nullptr;
}

int LocalNotificationCentre::addObserver(const std::string& name, Observer observer)
{
    std::lock_guard<std::mutex> hold(_lock);
    _observers.push_back({_next, name, std::move(observer), nullptr});
    return _next++;
}

int LocalNotificationCentre::addInfoObserver(const std::string& name, InfoObserver observer)
{
    std::lock_guard<std::mutex> hold(_lock);
    _observers.push_back({_next, name, nullptr, std::move(observer)});
    return _next++;
}

void LocalNotificationCentre::removeObserver(int id)
{
    std::lock_guard<std::mutex> hold(_lock);
    for (auto it = _observers.begin(); it != _observers.end(); ++it)
        if (it->id == id)
        {
            _observers.erase(it);
            return;
        }
}

void LocalNotificationCentre::post(const std::string& name, const std::string& key, const std::string& value)
{
    postInfo(name, {NotificationValue::ofText(key, value)});
}

void LocalNotificationCentre::postInfo(const std::string& name, const NotificationInfo& info)
{
    std::vector<Entry> matching;
    {
        std::lock_guard<std::mutex> hold(_lock);
        for (const Entry& e : _observers)
            if (e.name == name)
                matching.push_back(e);
    }
    // Outside the lock: an observer may add or remove observers.
    const std::string key = info.empty() ? std::string() : info.front().key;
    const std::string text = info.empty() ? std::string() : info.front().asText();
    for (const Entry& e : matching)
        if (e.infoObserver)
            e.infoObserver(info);
        else
            e.observer(key, text);
}

void postGameNotification(const std::string& event)
{
    current.notifications->post("gameNotifyXcode", "VQgame_message", event);
}

} // namespace Vyx::Game
