#include "game/ui2d/SpriteService.h"

#include "engine/gfx/image/kqImage2.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/presentation/RenderSystem.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/FontLibrary.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteRenderer.h"
#include "game/ui2d/SpriteScene.h"

namespace Vyx::Game
{

namespace
{

GameSpriteService* gInstalled = nullptr;

} // namespace

GameSpriteService::GameSpriteService() = default;

GameSpriteService::~GameSpriteService()
{
    release2D();
    releaseSpriteAnimations();
}

ExternalImageRenderer GameSpriteService::renderSystemImages()
{
    return {[](Gfx::kqImage2* image, bool discard, Core::kqMemoryPool* pool) -> Gfx::kqImage2* {
                if (GameRenderSystem* now = GameRenderSystem::current())
                    return now->registerImageHandle(image, discard, pool);
                VQ_ERROR("Images", "no render system takes the texture \"%s\"",
                         image && image->getNameOrNull() ? image->getNameOrNull() : "");
                return nullptr;
            },
            [](Gfx::kqImage2* image) {
                if (GameRenderSystem* now = GameRenderSystem::current())
                    now->unregisterImageHandle(image);
            },
            [] {
                GameRenderSystem* now = GameRenderSystem::current();
                return now && now->acquireContext();
            },
            [] {
                if (GameRenderSystem* now = GameRenderSystem::current())
                    now->releaseContext();
            }};
}

void GameSpriteService::loadExternalImages(const char* archive)
{
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    // The render system in force at each call: the one up now may be shut down and replaced
    // while the images stay loaded.
    if (GameRenderSystem* rs = GameRenderSystem::current(); rs && rs->isGraphicsUp())
        images.setRenderer(renderSystemImages());
    images.init(archive);
    _imagesStarted = true;
}

void GameSpriteService::unloadExternalImages()
{
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    images.shutdown();
    images.setRenderer({});
    _imagesStarted = false;
}

void GameSpriteService::setUp2D()
{
    if (_renderer)
        return;
    _renderer = std::make_unique<SpriteRenderer>(false);
    setSpriteBucketList(_renderer.get());
    attachScene();
    FontLibrary::setUp();
}

// The scene side once the render system's device is up (it may come up after the 2D layer),
// and again on the next render system's device when the one it was on is shut down, restarted
// or replaced.
bool GameSpriteService::attachScene()
{
    if (!_renderer)
        return false;
    GameRenderSystem* rs = GameRenderSystem::current();
    if (_renderer->hasScene())
    {
        if (rs == _sceneOwner && ownerDeviceUp())
            return true;
        detachScene();
    }
    if (!rs || !rs->isGraphicsUp() || !rs->getVisualContext())
        return false;
    // Held only by the clear hook: the owner's hooks go with it, whatever its address is reused for.
    auto token = std::make_shared<char>(0);
    std::weak_ptr<void> alive = token;
    Gfx::kqVisualContext* device = rs->getVisualContext();
    const uint64_t generation = rs->getGraphicsGeneration();
    setSpriteSceneDevice({device, [rs] { return rs->acquireContext(); }, [rs] { rs->releaseContext(); },
                          [rs, alive, device, generation] {
                              return !alive.expired() && rs->isGraphicsUp() && rs->getVisualContext() == device &&
                                     rs->getGraphicsGeneration() == generation;
                          }});
    if (!_renderer->enableScene())
        return false;
    _renderer->setLayerSink([rs](Sg::kqNode* node) { rs->addToLayer(node, SpriteRenderer::kOverlayLayer); });
    // The frame draw's sprite clear (around mode loads and unloads) empties the buckets only.
    _clearHook = rs->addSpriteClearHook([this, token](GameRenderSystem&) {
        if (_renderer)
            _renderer->clearBuckets();
    });
    _sceneOwner = rs;
    _sceneDevice = device;
    _sceneGeneration = generation;
    _ownerAlive = alive;
    // The image system this service started is linked to the render system from the first
    // device up (the world starts it before graphics); the 2D textures of a device shut down
    // or replaced went with it, and those loaded before any had none: they go to this one.
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    if (_imagesStarted)
        images.setRenderer(renderSystemImages());
    images.registerAgain();
    return true;
}

bool GameSpriteService::ownerDeviceUp() const
{
    return _sceneOwner && !_ownerAlive.expired() && _sceneOwner->isGraphicsUp() &&
           _sceneOwner->getVisualContext() == _sceneDevice && _sceneOwner->getGraphicsGeneration() == _sceneGeneration;
}

void GameSpriteService::detachScene()
{
    // Asked before the hook goes: removing it lets go of the token.
    const bool up = ownerDeviceUp();
    if (_renderer)
    {
        _renderer->setLayerSink({});
        // A device still up is held while the scene side goes (its render thread may draw the
        // last frame); a gone one took the scene's device arrays with it: they are only let go.
        if (!up)
            setSpriteSceneDevice({});
        _renderer->dropScene();
    }
    setSpriteSceneDevice({});
    unhookClear();
}

void GameSpriteService::unhookClear()
{
    if (_sceneOwner && !_ownerAlive.expired())
        _sceneOwner->removeFrameHook(_clearHook);
    _clearHook = -1;
    _sceneOwner = nullptr;
    _sceneDevice = nullptr;
    _sceneGeneration = 0;
    _ownerAlive.reset();
}

void GameSpriteService::release2D()
{
    if (!_renderer)
        return;
    FontLibrary::release();
    // The render thread may still draw the last frame's buckets: wait for it through the
    // context bracket before the buckets and their arrays go (the device counts as up while
    // the clear hook, which holds the token, is still there).
    _renderer->clear();
    if (getSpriteBucketList() == _renderer.get())
        setSpriteBucketList(nullptr);
    _renderer.reset();
    setSpriteSceneDevice({});
    unhookClear();
}

void GameSpriteService::loadSpriteAnimations()
{
    GameRenderSystem* rs = GameRenderSystem::current();
    const bool programmable = !rs || !rs->hasFixedFunction();
    SpriteAnimationSystem::getInstance().load(programmable);
}

void GameSpriteService::releaseSpriteAnimations() { SpriteAnimationSystem::getInstance().clear(); }

void GameSpriteService::flushSprites()
{
    if (!_renderer)
        return;
    attachScene();
    _renderer->flush();
}

void GameSpriteService::flushFonts() { FontLibrary::flush(); }

GameSpriteService* GameSpriteService::install()
{
    if (gInstalled)
        return gInstalled;
    gInstalled = new GameSpriteService;
    gInstalled->_previous = gameServices().sprites;
    gameServices().sprites = gInstalled;
    return gInstalled;
}

void GameSpriteService::uninstall()
{
    if (!gInstalled)
        return;
    if (gameServices().sprites == gInstalled)
        gameServices().sprites = gInstalled->_previous;
    delete gInstalled;
    gInstalled = nullptr;
}

} // namespace Vyx::Game
