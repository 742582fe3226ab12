#include "game/core/GameServices.h"

#include <cmath>
#include <ctime>

#include "game/core/VersionData.h"
#include "game/online/GameOnlineLayer.h"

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
    GameOnlineLayer online;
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
    NullPopUpHost popUps;
};

// Built on first call, so it is ready when the table below is initialised from it. Its address
// never changes.
NullServices& nullServices()
{
    static NullServices services;
    return services;
}

// The initialiser is positional and must follow the member order of GameServices, not that of
// NullServices: venue and popUps come last, after the null that stands for songAudio.
GameServices makeNull()
{
    NullServices& n = nullServices();
    return {&n.render,      &n.presentation, &n.shaders,     &n.sprites,      &n.cameras,    &n.lightShow,
            &n.hud,         &n.sound,        &n.venues,      &n.songs,        &n.contentPacks, &n.online,
            &n.onlineTasks, &n.connection,   &n.touchInput,  &n.songResult,   &n.progress,   &n.rewards,
            &n.ranks,       &n.challenges,   &n.saves,       &n.notifications, &n.mainThread, &n.input,
            &n.device,      nullptr,         &n.venue,       &n.popUps};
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

// The order is what layers the picture: sprites flush before fonts, and the fade comes after both.
// A hidden scene skips only the first three steps; the layers, flushes, fade and swap still run.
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

// With library "a" and fixedFunction set, the file name is "a_fixedFunction." followed by
// kExtension; without it, "a." and kExtension.
std::string ShaderService::libraryPath(const char* library, bool fixedFunction)
{
    return std::string(kFolder) + "/" + library + (fixedFunction ? "_fixedFunction." : ".") + kExtension;
}

// The manager's receive runs before this returns. The cast is there only because the message
// carries a non-const pointer; the list still belongs to the caller. A null manager gets nothing.
void NullHudService::requestWidgets(Object* manager, int32_t value, const int32_t* types)
{
    if (manager)
        manager->receive({kMessageType, value, const_cast<int32_t*>(types)});
}

// Online tasks are pumped before the lobby, through the table, so a replaced task service is the
// one pumped.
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
    // tm counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 becomes year 2000,
    // month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

GameServices& gameServices() { return current; }

// These flags live outside the service table, so resetGameServices() leaves them as they are.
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

// A pointer becomes the word "pointer", or an empty text when null; its address is not given.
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

// The first entry with the key wins. The result points into info, so it lasts only while that
// vector lives unchanged.
const NotificationValue* findNotificationValue(const NotificationInfo& info, const std::string& key)
{
    for (const NotificationValue& v : info)
        if (v.key == key)
            return &v;
    return nullptr;
}

namespace
{
// A kit user-info entry in the game's form (reals are cut to whole numbers; one no 64-bit
// number holds gives 0).
NotificationValue toGameValue(const std::pair<const std::string, Kit::UserValue>& entry)
{
    const auto& [key, value] = entry;
    if (const auto* text = std::get_if<std::string>(&value))
        return NotificationValue::ofText(key, *text);
    if (const auto* integer = std::get_if<int64_t>(&value))
        return NotificationValue::ofNumber(key, *integer);
    // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2. Converting a double outside the
    // int64_t range is undefined, so NaN, infinities and magnitudes from 9.2e18, just under 2^63,
    // give 0 instead.
    if (const auto* real = std::get_if<double>(&value))
        return NotificationValue::ofNumber(key, std::isfinite(*real) && std::fabs(*real) < 9.2e18 ? int64_t(*real) : 0);
    return NotificationValue::ofPointer(key, std::get<void*>(value));
}
} // namespace

int LocalNotificationCentre::addObserver(const std::string& name, Observer observer)
{
    return _centre->addObserver(name,
                                [observer = std::move(observer)](const Kit::Notification& n)
                                {
                                    const auto& values = n.userInfo.values();
                                    // A post without user info still reaches the observer, with an
                                    // empty key and value.
                                    if (values.empty())
                                    {
                                        observer({}, {});
                                        return;
                                    }
                                    const NotificationValue first = toGameValue(*values.begin());
                                    observer(first.key, first.asText());
                                });
}

int LocalNotificationCentre::addInfoObserver(const std::string& name, InfoObserver observer)
{
    return _centre->addObserver(name,
                                [observer = std::move(observer)](const Kit::Notification& n)
                                {
                                    NotificationInfo info;
                                    for (const auto& entry : n.userInfo.values())
                                        info.push_back(toGameValue(entry));
                                    observer(info);
                                });
}

void LocalNotificationCentre::removeObserver(int id) { _centre->removeObserver(id); }

void LocalNotificationCentre::post(const std::string& name, const std::string& key, const std::string& value)
{
    Kit::UserInfo info;
    // With an empty key the value is dropped too, and the post goes out with no user info.
    if (!key.empty())
        info.set(key, value);
    _centre->post(name, nullptr, std::move(info));
}

void LocalNotificationCentre::postInfo(const std::string& name, const NotificationInfo& info)
{
    Kit::UserInfo kitInfo;
    for (const NotificationValue& v : info)
        switch (v.kind)
        {
        case NotificationValue::Kind::Text:
            kitInfo.set(v.key, v.text);
            break;
        case NotificationValue::Kind::Number:
            kitInfo.set(v.key, v.number);
            break;
        case NotificationValue::Kind::Pointer:
            kitInfo.set(v.key, v.pointer);
            break;
        }
    _centre->post(name, nullptr, std::move(kitInfo));
}

void postGameNotification(const std::string& event)
{
    current.notifications->post("gameNotifyXcode", "VQgame_message", event);
}

} // namespace Vyx::Game
