// Sprites on the render system: quads appended to sheet buckets, handed to layer 12 at the
// flush and filled into their geometry by the render thread's callback, compared with a
// golden frame.
#include <filesystem>

#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_source_path.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "game/core/FileSystem.h"
#include "game/presentation/tests/support_render_system.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"
#include "game/ui2d/SpriteScene.h"
#include "game/ui2d/SpriteService.h"
#include "game/ui2d/tests/support_frame_capture.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace
{

const std::filesystem::path kHere =
    std::filesystem::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path();

// A 64 x 32 sheet: left half an arrow-like cell (red top, green bottom, a blue corner mark
// top left), right half solid white; opaque.
Gfx::kqImage2* makeSheet()
{
    auto* i = static_cast<Gfx::kqImage2*>(Gfx::kqImage2::instantiateFromPool(nullptr));
    const uint32_t bytes = i->configure(64, 32, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    EXPECT_NE(bytes, 0u);
    EXPECT_EQ(i->allocatePixelData(bytes), Core::kSuccess);
    Gfx::kqImageLevel b{}, e{};
    EXPECT_EQ(i->lock(&b, &e, true), Core::kSuccess);
    uint8_t* p = b.getLevelData();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* q = p + (y * 64 + x) * 4;
            if (x >= 32)
                q[0] = q[1] = q[2] = 255;
            else if (x < 8 && y < 8)
                q[0] = 0, q[1] = 0, q[2] = 255;
            else if (y < 16)
                q[0] = 255, q[1] = 0, q[2] = 0;
            else
                q[0] = 0, q[1] = 255, q[2] = 0;
            q[3] = 255;
        }
    i->unlock();
    return i;
}

ZorvaSprite* makeSprite(Gfx::kqImage2* sheet, int x, int sortKey)
{
    auto* s = static_cast<ZorvaSprite*>(ZorvaSprite::instantiateFromPool());
    s->_cellList = static_cast<ZorvaSpriteCellList*>(ZorvaSpriteCellList::instantiateFromPool());
    auto* c = static_cast<ZorvaSpriteCell*>(ZorvaSpriteCell::instantiateFromPool());
    c->_x = int16_t(x), c->_width = 32, c->_height = 32, c->_offsetX = -16, c->_offsetY = -16;
    c->_textureLeft = float(x) / 64.0f, c->_textureRight = float(x + 32) / 64.0f;
    c->_textureTop = 0, c->_textureBottom = 1;
    c->_sortKey = sortKey;
    c->_image = sheet;
    sheet->addRef();
    s->_cellList->append(c);
    c->release();
    s->_cellCount = 1;
    return s;
}

class SpritesGl : public RenderSystemTest
{
};

TEST_F(SpritesGl, FlipTurnColourLayersAndTheQuadLimit)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    setSpriteSceneDevice({r.getVisualContext(), [&r] { return r.acquireContext(); }, [&r] { r.releaseContext(); }, {}});
    {
        auto renderer = std::make_unique<SpriteRenderer>(true);
        renderer->setLayerSink([&r](Sg::kqNode* node) { r.addToLayer(node, 12); });
        SpriteRenderer* old = setSpriteBucketList(renderer.get());
        Gfx::kqImage2* sheet = makeSheet();
        ZorvaSprite* arrow = makeSprite(sheet, 0, 0);
        ZorvaSprite* white = makeSprite(sheet, 32, 0);
        TextureSprite s;
        s.setSpriteData(arrow);
        TextureSprite w;
        w.setSpriteData(white);
        auto frame = [&] {
            // Row 1: plain, flip left-right, flip top-bottom, quarter turn, 45 degrees.
            s.draw({40, 40}, 1, 1, 0, {});
            s.setFlip(TextureSprite::kFlipLeftRight);
            s.draw({100, 40}, 1, 1, 0, {});
            s.setFlip(TextureSprite::kFlipTopBottom);
            s.draw({160, 40}, 1, 1, 0, {});
            s.setFlip(TextureSprite::kNoFlip);
            s.setQuarterTurn(true);
            s.draw({220, 40}, 1, 1, 0, {});
            s.setQuarterTurn(false);
            s.draw({280, 40}, 1, 1, 45, {});
            // Row 2: colour and alpha, scaled.
            w.draw({40, 110}, 1, 1, 0, {1, 0.5f, 0, 1});
            w.draw({100, 110}, 1.5f, 0.5f, 0, {0, 0.5f, 1, 0.5f});
            // Layers: layer 6 is packed first, so layer 0's white square draws over it.
            s.setLayer(6);
            s.draw({190, 110}, 2, 2, 0, {});
            w.setLayer(0);
            w.draw({200, 120}, 1, 1, 0, {0.2f, 0.2f, 0.2f, 1});
            w.setLayer(7); // never drawn
            w.draw({280, 110}, 1, 1, 0, {});
            // The limit: 32 small squares on one layer, the 32nd dropped.
            w.setLayer(3);
            for (int i = 0; i < 32; ++i)
                w.draw({16 + (i % 8) * 36, 200 + (i / 8) * 36}, 0.5f, 0.5f, 0, {1, 1, 0, 1});
            s.setLayer(0);
            w.setLayer(0);
        };
        const int32_t hook = r.addFrameHook([&](GameRenderSystem&) {
            frame();
            renderer->flush();
        });
        const std::vector<uint8_t> pixels = Game::Test::drawAndCapture(r);
        r.removeFrameHook(hook);
        Game::Test::expectGoldenFrame(kHere, "sprites", pixels);
        s.setSpriteData(nullptr);
        w.setSpriteData(nullptr);
        arrow->release();
        white->release();
        setSpriteBucketList(old);
        renderer.reset();
        sheet->release();
    }
    setSpriteSceneDevice({});
    r.shutdownGraphics();
}

// The frame draw's sprite clear (around mode loads) reaches the 2D layer's buckets: after it
// no bucket holds the sheet (its textures let go) and every record is free; the next frame
// draws again. Before, nothing was hooked and the buckets kept the sheet.
TEST_F(SpritesGl, TheFrameDrawsSpriteClearEmptiesTheBuckets)
{
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    GameSpriteService* sprites = GameSpriteService::install();
    sprites->setUp2D();
    SpriteRenderer* renderer = sprites->getRenderer();
    ASSERT_NE(renderer, nullptr);
    Gfx::kqImage2* sheet = makeSheet();
    ZorvaSprite* white = makeSprite(sheet, 32, 0);
    TextureSprite w;
    w.setSpriteData(white);
    const uint32_t held = sheet->getRefCount();
    for (int frame = 0; frame < 2; ++frame)
    {
        w.draw({40, 40}, 1, 1, 0, {});
        r.drawFrame();
    }
    EXPECT_TRUE(renderer->hasScene());
    EXPECT_GT(sheet->getRefCount(), held);
    w.draw({40, 40}, 1, 1, 0, {});
    r.drawFrameAndClearSprites();
    EXPECT_EQ(sheet->getRefCount(), held) << "a bucket or its texture still holds the sheet";
    EXPECT_TRUE(renderer->bucketsInUse().empty());
    EXPECT_TRUE(renderer->previousBuckets().empty());
    EXPECT_EQ(renderer->freeVertexArrayCount(), renderer->vertexArrayCount());
    w.draw({40, 40}, 1, 1, 0, {});
    r.drawFrame();
    EXPECT_EQ(renderer->previousBuckets().size(), 1u);
    EXPECT_GT(sheet->getRefCount(), held);
    w.setSpriteData(nullptr);
    white->release();
    sprites->release2D();
    GameSpriteService::uninstall();
    r.shutdownGraphics();
    EXPECT_EQ(sheet->getRefCount(), 1u);
    sheet->release();
}

// A render system shut down and a new one started under a 2D layer that stays set up: the
// layer's sink, its sprite clear and its scene's device arrays stayed on the first (freed)
// one, so the new frames got no sprites and its sprite clear reached no bucket.
TEST_F(SpritesGl, TheTwoDLayerFollowsTheNextRenderSystem)
{
    VQ_START_RENDER_SYSTEM();
    GameSpriteService* sprites = GameSpriteService::install();
    sprites->setUp2D();
    SpriteRenderer* renderer = sprites->getRenderer();
    ASSERT_NE(renderer, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        GameRenderSystem& r = render();
        Gfx::kqImage2* sheet = makeSheet();
        ZorvaSprite* white = makeSprite(sheet, 32, 0);
        const uint32_t held = sheet->getRefCount();
        TextureSprite w;
        w.setSpriteData(white);
        w.draw({100, 100}, 1, 1, 0, {});
        const std::vector<uint8_t> pixels = Game::Test::drawAndCapture(r);
        EXPECT_TRUE(renderer->hasScene()) << round;
        ASSERT_EQ(pixels.size(), size_t(Game::Test::kFrameW) * Game::Test::kFrameH * 4);
        const uint8_t* at = &pixels[(size_t(100) * Game::Test::kFrameW + 100) * 4];
        EXPECT_EQ(at[0] + at[1] + at[2], 3 * 255) << "round " << round << ": the sprite is not in the frame";
        w.draw({100, 100}, 1, 1, 0, {});
        r.drawFrameAndClearSprites();
        EXPECT_EQ(sheet->getRefCount(), held) << "round " << round << ": the sprite clear reached no bucket";
        EXPECT_TRUE(renderer->previousBuckets().empty()) << round;
        w.setSpriteData(nullptr);
        white->release();
        sheet->release();
        if (round == 0)
        {
            // The first one goes while the 2D layer stays; the next is made and started.
            dropRender();
            VQ_START_RENDER_SYSTEM();
        }
    }
    sprites->release2D();
    GameSpriteService::uninstall();
    render().shutdownGraphics();
}

// A sheet that stays loaded while the render system is replaced, under the game's setting that
// keeps uploaded pixels: the first device's records dropped the pixels anyway, so the next
// device made the sheet's texture from nothing and drew the sprites black.
TEST_F(SpritesGl, ASheetKeptAcrossRenderSystemsDrawsOnTheNext)
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    registry->setBool("Gfx/@discardOriginalTextureImages", false);
    VQ_START_RENDER_SYSTEM();
    GameSpriteService* sprites = GameSpriteService::install();
    sprites->setUp2D();
    Gfx::kqImage2* sheet = makeSheet();
    ZorvaSprite* white = makeSprite(sheet, 32, 0);
    ZorvaSprite* arrow = makeSprite(sheet, 0, 0);
    TextureSprite w, a;
    w.setSpriteData(white);
    a.setSpriteData(arrow);
    for (int round = 0; round < 2; ++round)
    {
        w.draw({100, 100}, 1, 1, 0, {});
        a.draw({200, 100}, 1, 1, 0, {});
        const std::vector<uint8_t> pixels = Game::Test::drawAndCapture(render());
        ASSERT_EQ(pixels.size(), size_t(Game::Test::kFrameW) * Game::Test::kFrameH * 4);
        const uint8_t* at = &pixels[(size_t(100) * Game::Test::kFrameW + 100) * 4];
        EXPECT_EQ(at[0] + at[1] + at[2], 3 * 255) << "round " << round << ": the white cell is not white";
        // The arrow's centre row sits between its red and green halves; its corner is blue.
        const uint8_t* corner = &pixels[(size_t(100 - 12) * Game::Test::kFrameW + 200 - 12) * 4];
        const uint8_t* top = &pixels[(size_t(100 - 12) * Game::Test::kFrameW + 200 + 8) * 4];
        EXPECT_FALSE(corner[0] == top[0] && corner[1] == top[1] && corner[2] == top[2])
            << "round " << round << ": the arrow's corner mark is gone";
        render().drawFrameAndClearSprites();
        if (round == 0)
        {
            dropRender();
            VQ_START_RENDER_SYSTEM();
        }
    }
    w.setSpriteData(nullptr);
    a.setSpriteData(nullptr);
    white->release();
    arrow->release();
    sprites->release2D();
    GameSpriteService::uninstall();
    render().shutdownGraphics();
    EXPECT_EQ(sheet->getRefCount(), 1u);
    sheet->release();
}

// The 2D textures read from a data folder of its own.
class ExternalImagesGl : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        _root = std::filesystem::temp_directory_path() / ("tunelark_images_gl_" + std::to_string(getpid()));
        std::filesystem::remove_all(_root);
        std::filesystem::create_directories(_root / "Data/Textures/band");
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(_root.c_str());
        RenderSystemTest::SetUp();
        FileSystem::getInstance().init();
        // Whether an image drops its pixels once on a device is its own flag's choice.
        Core::kqRegistry* registry = Core::kqCoreGetRegistry();
        ASSERT_NE(registry, nullptr);
        registry->setBool("Gfx/@discardOriginalTextureImages", false);
    }
    void TearDown() override
    {
        FileSystem::getInstance().shutdown();
        RenderSystemTest::TearDown();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        std::filesystem::remove_all(_root);
    }
    static constexpr const char* kBandPaths[2] = {"band/drum", "band/kept"};
    // The 2D layer set up on the running render system, with band/drum (its pixels discarded
    // once on the device) and band/kept loaded into infos.
    ::testing::AssertionResult loadBandImages(GameSpriteService*& sprites, ExternalImageInfo* (&infos)[2])
    {
        writeTexture("drum");
        writeTexture("kept");
        sprites = GameSpriteService::install();
        sprites->loadExternalImages(nullptr);
        sprites->setUp2D();
        ExternalImageSystem& images = ExternalImageSystem::getInstance();
        for (int k = 0; k < 2; ++k)
        {
            infos[k] = static_cast<ExternalImageInfo*>(ExternalImageInfo::instantiateFromPool());
            infos[k]->_imagePath = Core::kqStringRef(kBandPaths[k]);
            infos[k]->_discardOriginal = k == 0;
            images.loadImage(infos[k]);
            if (!infos[k]->_image)
                return ::testing::AssertionFailure() << kBandPaths[k] << " has no image";
            EXPECT_NE(infos[k]->_image->_texHandle, -1) << kBandPaths[k];
        }
        return ::testing::AssertionSuccess();
    }
    // After the 2D layer's flush each band image is a texture of the render system's (which)
    // device, whose record is that image's.
    ::testing::AssertionResult bandOnTheDevice(GameSpriteService* sprites, ExternalImageInfo* (&infos)[2],
                                               const char* which)
    {
        sprites->flushSprites();
        Gfx::Textures::kqTextureDevice* textures = render().getVisualContext()->getTextureDevice();
        if (!textures)
            return ::testing::AssertionFailure() << "the " << which << " device has no texture device";
        for (int k = 0; k < 2; ++k)
        {
            Gfx::kqImage2* image = infos[k]->_image;
            const Gfx::kqTexture* record =
                image->_texHandle == -1 ? nullptr : textures->texture(image->_texHandle);
            if (!record)
                return ::testing::AssertionFailure()
                       << kBandPaths[k] << " has no texture on the " << which << " device";
            EXPECT_EQ(record->_image, image) << kBandPaths[k];
        }
        return ::testing::AssertionSuccess();
    }
    // Every image unloaded by now; the 2D layer and the render system closed.
    void closeBand(GameSpriteService* sprites)
    {
        EXPECT_EQ(ExternalImageSystem::getInstance().loadedCount(), 0u);
        sprites->release2D();
        sprites->unloadExternalImages();
        GameSpriteService::uninstall();
        render().shutdownGraphics();
    }
    // "Textures/band/<name>.kqz": one 4 x 4 image.
    void writeTexture(const char* name)
    {
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        Gfx::kqImage2* i = Gfx::kqImage2::instantiateFromPool(nullptr);
        const uint32_t size = i->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8"));
        ASSERT_EQ(i->allocatePixelData(size), Core::kSuccess);
        d->appendNamedObject(i, Core::kqName("image"));
        i->release();
        const std::string path = "Data/Textures/band/" + std::string(name) + ".kqz";
        std::string error;
        ASSERT_EQ(Core::kqKQZWriteFile(d, path.c_str(), Core::kqKQZ::kPlatformThis, {}, error),
                  Core::kSuccess)
            << error;
        d->release();
    }
    std::filesystem::path _root;
};

// As the world starts: the image system starts before graphics are up, so it took no link to
// the render system, and no texture loaded later reached the device (the avatar's parts drew
// with none of their composited textures in the window). The 2D layer's set-up on the device
// links it: an image loaded before is registered then, one loaded after at once.
TEST_F(ExternalImagesGl, TheImageSystemStartedBeforeGraphicsRegistersOnceTheDeviceIsUp)
{
    if (!::vxg::displayAvailable())
        GTEST_SKIP() << "no surfaceless EGL display here";
    writeTexture("drum");
    writeTexture("kept");
    GameSpriteService* sprites = GameSpriteService::install();
    sprites->loadExternalImages(nullptr);
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    ExternalImageInfo* infos[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        infos[k] = static_cast<ExternalImageInfo*>(ExternalImageInfo::instantiateFromPool());
        infos[k]->_imagePath = Core::kqStringRef(kBandPaths[k]);
        infos[k]->_discardOriginal = k == 0;
    }
    images.loadImage(infos[0]);
    ASSERT_NE(infos[0]->_image, nullptr);
    EXPECT_EQ(infos[0]->_image->_texHandle, -1) << "no device yet";
    ASSERT_TRUE(render().initialiseGraphics()) << "the render system did not start";
    sprites->setUp2D();
    EXPECT_NE(infos[0]->_image->_texHandle, -1) << "registered once the device is up";
    images.loadImage(infos[1]);
    ASSERT_NE(infos[1]->_image, nullptr);
    EXPECT_NE(infos[1]->_image->_texHandle, -1) << "registered as it loads";
    EXPECT_TRUE(bandOnTheDevice(sprites, infos, "first"));
    for (ExternalImageInfo* info : infos)
    {
        images.unloadImage(info);
        info->release();
    }
    closeBand(sprites);
}

// The 2D textures stay loaded while the render system is replaced: their hooks called the
// first (freed) render system, and their textures went with its device, so the next one drew
// them with none. The next one registers them again, a discarded one read from its file.
TEST_F(ExternalImagesGl, TwoDTexturesFollowTheNextRenderSystem)
{
    VQ_START_RENDER_SYSTEM();
    GameSpriteService* sprites = nullptr;
    ExternalImageInfo* infos[2] = {};
    ASSERT_TRUE(loadBandImages(sprites, infos));
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    dropRender();
    VQ_START_RENDER_SYSTEM();
    ASSERT_TRUE(bandOnTheDevice(sprites, infos, "next"));
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(infos[k]->_image->hasPixelData(), k == 1) << kBandPaths[k];
        images.unloadImage(infos[k]);
        infos[k]->release();
    }
    closeBand(sprites);
}

// The render system shut down and started again in place, its device at the same address: the
// 2D layer took it for the device it had, so the 2D textures, which went with the first one,
// were not registered again and the restarted device drew them with none. A restart is a new
// device, whatever its address.
TEST_F(ExternalImagesGl, TwoDTexturesFollowARestartInPlace)
{
    VQ_START_RENDER_SYSTEM();
    GameSpriteService* sprites = nullptr;
    ExternalImageInfo* infos[2] = {};
    ASSERT_TRUE(loadBandImages(sprites, infos));
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    // Twice: the second restart must be seen as well as the first.
    for (int restart = 1; restart <= 2; ++restart)
    {
        SCOPED_TRACE(restart == 1 ? "first restart" : "second restart");
        const Gfx::kqVisualContext* before = render().getVisualContext();
        render().shutdownGraphics();
        VQ_START_RENDER_SYSTEM();
        // The same address is the case this test is for (the allocator hands the freed device's
        // memory out again); an allocator that does not reuse it, as under the address checker,
        // makes it the replaced case, which must hold as well.
        SCOPED_TRACE(render().getVisualContext() == before ? "restarted at the same address" : "restarted elsewhere");
        ASSERT_TRUE(bandOnTheDevice(sprites, infos, "restarted"));
    }
    for (int k = 0; k < 2; ++k)
    {
        images.unloadImage(infos[k]);
        infos[k]->release();
    }
    closeBand(sprites);
}

} // namespace
