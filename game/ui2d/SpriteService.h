#pragma once
// The real 2D layer behind gameServices().sprites: the loose-texture archive, the sprite
// renderer (with its scene when a render system is up; headless without), the sprite
// animation table, the fonts, and the once-a-frame hand-over of both to render layer 12.
// Game thread only.
#include <cstdint>
#include <memory>

#include "game/core/PresentationServices.h"
#include "game/ui2d/ExternalImageSystem.h"

namespace Vyx::Gfx
{
class kqVisualContext;
}

namespace Vyx::Game
{

class GameRenderSystem;
class SpriteRenderer;

class GameSpriteService : public SpriteService
{
public:
    GameSpriteService();
    ~GameSpriteService() override;
    GameSpriteService(const GameSpriteService&) = delete;
    GameSpriteService& operator=(const GameSpriteService&) = delete;

    void loadExternalImages(const char* archive) override;
    void unloadExternalImages() override;
    // The image system's link to the render system current at each call.
    static ExternalImageRenderer renderSystemImages();
    // The sprite renderer (its scene on the render system's device when one is up), then the
    // fonts.
    void setUp2D() override;
    void release2D() override;
    void loadSpriteAnimations() override;
    void releaseSpriteAnimations() override;
    void flushSprites() override;
    void flushFonts() override;

    SpriteRenderer* getRenderer() const { return _renderer.get(); }

    // Makes one and puts it into gameServices().sprites (the previous one is answered);
    // uninstall puts the null one back.
    static GameSpriteService* install();
    static void uninstall();

private:
    bool attachScene();
    // Lets go of the render system the scene side is on (it was shut down or replaced).
    void detachScene();
    // The sprite clear off its owner (when the owner still exists), the owner forgotten.
    void unhookClear();
    // The render system the scene side is on still exists (its hooks do), with that device up
    // since the same start-up.
    bool ownerDeviceUp() const;

    std::unique_ptr<SpriteRenderer> _renderer;
    SpriteService* _previous = nullptr;
    GameRenderSystem* _sceneOwner = nullptr;      // where the scene side hangs and the bucket clear is hooked
    Gfx::kqVisualContext* _sceneDevice = nullptr; // its device when the scene side was made
    uint64_t _sceneGeneration = 0;                // and its start-up (a restart may reuse the address)
    bool _imagesStarted = false; // loadExternalImages ran: the image system is linked to each device up
    std::weak_ptr<void> _ownerAlive;              // held by the clear hook: it expires when the owner goes
    int32_t _clearHook = -1;
};

} // namespace Vyx::Game
