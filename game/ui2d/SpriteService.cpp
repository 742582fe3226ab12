#include "game/ui2d/SpriteService.h"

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

void GameSpriteService::loadExternalImages(const char* archive)
{
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    if (GameRenderSystem* rs = GameRenderSystem::current(); rs && rs->isGraphicsUp())
        images.setRenderer({[rs](Gfx::kqImage2* image, bool discard, Core::kqMemoryPool* pool) {
                                return rs->registerImageHandle(image, discard, pool);
                            },
                            [rs](Gfx::kqImage2* image) { rs->unregisterImageHandle(image); },
                            [rs] { return rs->acquireContext(); }, [rs] { rs->releaseContext(); }});
    images.init(archive);
}

void GameSpriteService::unloadExternalImages()
{
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    images.shutdown();
    images.setRenderer({});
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

// The scene side once the render system's device is up (it may come up after the 2D layer).
bool GameSpriteService::attachScene()
{
    if (!_renderer)
        return false;
    if (_renderer->hasScene())
        return true;
    GameRenderSystem* rs = GameRenderSystem::current();
    if (!rs || !rs->isGraphicsUp() || !rs->getVisualContext())
        return false;
    setSpriteSceneDevice({rs->getVisualContext(), [rs] { return rs->acquireContext(); },
                          [rs] { rs->releaseContext(); },
                          [rs] { return GameRenderSystem::current() == rs && rs->isGraphicsUp(); }});
    if (!_renderer->enableScene())
        return false;
    _renderer->setLayerSink([rs](Sg::kqNode* node) { rs->addToLayer(node, SpriteRenderer::kOverlayLayer); });
    // The frame draw's sprite clear (around mode loads and unloads) empties the buckets only.
    _clearHook = rs->addSpriteClearHook([this](GameRenderSystem&) {
        if (_renderer)
            _renderer->clearBuckets();
    });
    _clearHookOwner = rs;
    return true;
}

void GameSpriteService::release2D()
{
    if (!_renderer)
        return;
    FontLibrary::release();
    if (_clearHookOwner && GameRenderSystem::current() == _clearHookOwner)
        _clearHookOwner->removeFrameHook(_clearHook);
    _clearHookOwner = nullptr;
    // The render thread may still draw the last frame's buckets: wait for it through the
    // context bracket before the buckets and their arrays go.
    _renderer->clear();
    if (getSpriteBucketList() == _renderer.get())
        setSpriteBucketList(nullptr);
    _renderer.reset();
    setSpriteSceneDevice({});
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
