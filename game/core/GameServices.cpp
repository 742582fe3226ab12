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

int LocalNotificationCentre::addObserver(const std::string& name, Observer observer)
{
    return _centre->addObserver(name,
                                [observer = std::move(observer)](const Kit::Notification& n)
                                {
                                    // The game's posts carry one text; others show their first text.
                                    for (const auto& [key, value] : n.userInfo.values())
                                        if (const auto* text = std::get_if<std::string>(&value))
                                        {
                                            observer(key, *text);
                                            return;
                                        }
                                    observer({}, {});
                                });
}

void LocalNotificationCentre::removeObserver(int id) { _centre->removeObserver(id); }

void LocalNotificationCentre::post(const std::string& name, const std::string& key, const std::string& value)
{
    Kit::UserInfo info;
    if (!key.empty())
        info.set(key, value);
    _centre->post(name, nullptr, std::move(info));
}

void postGameNotification(const std::string& event)
{
    current.notifications->post("gameNotifyXcode", "VQgame_message", event);
}

} // namespace Vyx::Game
