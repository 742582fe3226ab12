// A sprite sheet file, whatever its bytes: the sheet loads into a sprite list or not at all,
// and every sprite of it, at every frame and with every flip and turn, draws into the
// buckets, answers its boxes and flushes without reading outside its cells, lists or layers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/ui2d/ScreenObject.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{
std::filesystem::path gApp;
int32_t gNow = 0;
} // namespace

// Registration keeps process-wide tables: made once here, not inside an input's run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gApp = startFuzzAppFolder("fuzz_sprite_sheet");
    Gfx::kqGfxRegister();
    registerSpriteDataClasses();
    std::filesystem::create_directories(gApp / "Data/Sprites");
    // The sheet's picture: cells without an image of their own show it.
    Gfx::kqImage2* i = Gfx::kqImage2::instantiateFromPool(nullptr);
    const uint32_t bytes = i->configure(8, 8, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8"));
    if (!bytes || i->allocatePixelData(bytes) != Core::kSuccess ||
        Gfx::kqSaveImageFile("Data/Sprites/fuzz.png", i) != Core::kSuccess)
        std::abort();
    i->release();
    setSpriteClockSource([] { return gNow; });
    // The Core's tables go before the leak check at exit.
    std::atexit([] {
        Vyx::Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& app = gApp;
    putFuzzInput(app, "Sprites/fuzz.kqx", data, size);
    static int32_t now = 0;
    static bool clock = [] { return setSpriteClockSource([] { return now; }), true; }();
    (void)clock;

    SpriteRenderer renderer;
    SpriteRenderer* old = setSpriteBucketList(&renderer);
    auto* file = static_cast<SpriteAnimationFile*>(SpriteAnimationFile::instantiateFromPool());
    file->_filename = Core::kqStringRef("fuzz.kqx");
    if (ZorvaSpriteList* list = renderer.loadSheet(file))
    {
        int32_t n = 0;
        for (ZorvaSprite* s : *list)
        {
            if (!s || ++n > 64)
                break;
            TextureSprite t;
            t.setSpriteData(s);
            const int32_t cells = t.getCellCount();
            for (int32_t f = -1; f <= (cells < 40 ? cells : 40); ++f)
                for (int32_t v = 0; v < 6; ++v)
                {
                    t.setFrame(f);
                    t.setFlip(v % 3);
                    t.setQuarterTurn(v >= 3);
                    t.setTextureSwap(v == 4);
                    t.setLayer((f + v) % 9 - 1);
                    (void)t.getCellBox();
                    (void)t.getBoundingCellBox();
                    (void)t.getRollover();
                    t.draw({160, 240}, v == 1 ? -1.0f : 1.5f, 1.0f, v * 45, {1, 1, 1, 1});
                    const float corners[12] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
                    t.drawQuad3D(corners, {0.5f, 0.5f, 0.5f, 0.5f});
                }
            gNow += 1000;
            t.setFrame(0);
            t.advance();
            (void)t.stepBack();
            (void)t.stepForward();
            SpriteObject o(new TextureSprite, {10, 10});
            static_cast<TextureSprite*>(o.getSprite())->setSpriteData(s);
            o.update();
            o.draw();
            t.setSpriteData(nullptr);
        }
        for (const SpriteBucket* b : renderer.bucketsInUse())
            for (uint32_t L = 0; L < Gfx::kqSpriteLayerCount; ++L)
                if (b->_primitiveCounts[L] > SpriteBucket::kMaxLayerTriangles ||
                    (b->_vertexArrays[L] && b->_vertexArrays[L]->_quads * 2 != b->_primitiveCounts[L]))
                    std::abort();
    }
    renderer.flush();
    renderer.flush();
    renderer.unloadSheet(file);
    file->release();
    setSpriteBucketList(old);
    return 0;
}
