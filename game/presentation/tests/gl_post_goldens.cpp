// Goldens of the render system's own passes with the build's materials and shader libraries
// (the sample data folder): layers 7-11 of the post chain one by one, the compose and window with
// bloom on and off, the dynamic lightmap's 32 x 32 pass, the full-window screen quad, and on
// the ES 1.1 pbuffer the venue's fixed-function looks (modulate, DOT3, silhouette, the lightmap).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ShaderManager.h"
#include "game/data/VenueData.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderSystemShaders.h"
#include "support_layer_draw.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Attrs;

namespace
{

class GlPostGoldens : public Game::Test::LayerDrawTest
{
protected:
    void SetUp() override
    {
        _data = std::filesystem::path(VQ_SAMPLE_DATA).string();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(_data.c_str());
        Game::Test::LayerDrawTest::SetUp();
        registerGameClasses();
        ShaderManager::registerLibraryClasses();
        FileSystem::getInstance().init();
    }
    void TearDown() override
    {
        // Layer 0 is the light group's without a reference, and the bound materials are
        // unbound while they live.
        lights.shutdown();
        for (Core::kqObject* m : _bound)
            Core::kqObjectHandleManager::getCurrent()->unbindObject(m);
        _bound.clear();
        releaseHeld();
        post.shutdown();
        if (_look && device())
            if (Gfx::Shaders::kqShaderDevice* shaders = device()->getShaderDevice())
                shaders->unregisterFixedFunctionShader(GameRenderSystem::kVenueShaderName);
        if (_look)
            _look->release(), _look = nullptr;
        _shaders.unloadLibraries();
        FileSystem::getInstance().shutdown();
        Game::Test::LayerDrawTest::TearDown();
        resetGameServices();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
    }
    bool haveData() const { return std::filesystem::exists(_data + "/Data/" + PostProcessing::kMaterialFile); }
    // The build's shader libraries on the test's device (the ES 1.1 variants on a pbuffer).
    void loadShaders(bool fixedFunction)
    {
        _shaders.setFixedFunction(fixedFunction);
        _shaders.setContextBracket([this]() { return device(); }, []() {});
        _shaders.loadLibraries();
    }

    // A scene target frame with something for every pass: a dark blue clear, a white bar and
    // a yellow square above the bloom threshold, a grey block under it, a dull red one across it.
    Sg::kqAttrSet* testScene()
    {
        Sg::kqAttrSet* scene = layer(320, 480);
        scene->appendAttr(post.getSceneTargetBinding());
        scene->appendAttr(clear(0.08f, 0.08f, 0.2f));
        scene->appendAttr(untextured());
        const struct
        {
            float x, y, w, h;
            float r, g, b;
        } blocks[] = {{40, 60, 240, 24, 1, 1, 1},
                      {200, 180, 60, 60, 1, 0.9f, 0.2f},
                      {40, 320, 120, 80, 0.25f, 0.25f, 0.25f},
                      {180, 340, 100, 60, 0.6f, 0.15f, 0.1f}};
        for (const auto& b : blocks)
        {
            auto* block = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
            block->_trigger = true;
            block->appendAttr(colour(b.r, b.g, b.b));
            block->appendChild(keep(createScreenQuad(device(), b.x, b.y, b.w, b.h, 1, 1)));
            scene->appendChild(block);
        }
        return scene;
    }
    // A window layer showing `texture` (bound on unit 0) stretched over x, y, w, h.
    Sg::kqAttrSet* show(kqTextureBindAttr2* texture, float x = 0, float y = 0, float w = 320, float h = 480)
    {
        Sg::kqAttrSet* l = layer(320, 480);
        l->appendAttr(window());
        l->appendAttr(clear(0, 0, 0));
        l->appendAttr(texture);
        l->appendAttr(textureState(0, true));
        l->appendAttr(post.getDepthOff());
        l->appendChild(keep(createScreenQuad(device(), x, y, w, h, 1, 1)));
        return l;
    }
    // An RGBA texture of side x side texels on unit 0, sampled nearest (rows from GL's row 0).
    kqTextureBindAttr2* pictureTexture(int32_t side, const std::vector<uint8_t>& rgba)
    {
        auto* image = keep(Gfx::kqImage2::instantiateFromPool(nullptr));
        const uint32_t bytes =
            image->configure(uint16_t(side), uint16_t(side), 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
        if (!bytes || image->allocatePixelData(bytes) != Core::kSuccess)
            return nullptr;
        Gfx::kqImageLevel level{};
        if (image->lock(&level, nullptr, true) != Core::kSuccess)
            return nullptr;
        std::copy(rgba.begin(), rgba.begin() + std::min<size_t>(rgba.size(), bytes), level.getLevelData());
        image->unlock();
        auto* texture = keep(kqTextureAttr2::instantiateFromPool(nullptr));
        texture->_magFilter = texture->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER_NEAREST;
        texture->_wrapS = texture->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP(0);
        texture->setImage(image);
        texture->setup(device());
        return bindOn(texture, 0);
    }
    // Four bands (red, green, blue, grey from the bottom), each a ramp from black at the left
    // to full at the right, side x side texels.
    static std::vector<uint8_t> rampPicture(int32_t side)
    {
        std::vector<uint8_t> picture;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
            {
                const uint8_t v = uint8_t(x * 255 / (side - 1));
                const int32_t band = y * 4 / side;
                picture.insert(picture.end(), {band == 0 || band == 3 ? v : uint8_t(0),
                                               band == 1 || band == 3 ? v : uint8_t(0),
                                               band == 2 || band == 3 ? v : uint8_t(0), 255});
            }
        return picture;
    }
    // A window quad as createScreenQuad makes it, with a second coordinate set (the venue's
    // lightmap set) equal to the first.
    Sg::kqGeometry* twoSetQuad(float x, float y, float w, float h)
    {
        static const Gfx::kqVertexElement elements[] = {
            {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 3, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
            {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 2, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
            {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 2, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1, 0, 0, 0, 0},
            {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
        Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(elements);
        Gfx::kqVertexBuffer* buffer = format ? Gfx::kqVertexBuffer::create(6, format, Gfx::kqDrawTriangles) : nullptr;
        if (format)
            format->release();
        Gfx::kqVertexLock lock;
        if (!buffer || buffer->lock(lock, Gfx::kqVertexLock::kWrite) != Core::kSuccess)
            return nullptr;
        const float corners[6][4] = {{x, y, 0, 1}, {x + w, y + h, 1, 0}, {x + w, y, 1, 1},
                                     {x, y, 0, 1}, {x, y + h, 0, 0},     {x + w, y + h, 1, 0}};
        Gfx::kqVertexIterator p = lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
        Gfx::kqVertexIterator t0 = lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0);
        Gfx::kqVertexIterator t1 = lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1);
        for (const auto& c : corners)
        {
            p.write(Math::kqVec4f{c[0], c[1], 0, 1});
            t0.write(Math::kqVec4f{c[2], c[3], 0, 0});
            t1.write(Math::kqVec4f{c[2], c[3], 0, 0});
            p.next(), t0.next(), t1.next();
        }
        buffer->unlock(lock);
        auto* drawable = keep(kqGeometryAttr::instantiateFromPool(nullptr));
        drawable->setBuffers(buffer, nullptr);
        buffer->release();
        drawable->setup(device());
        auto* node = keep(Sg::kqGeometry::instantiateFromPool(nullptr));
        node->_trigger = true;
        node->appendAttr(drawable);
        return node;
    }
    // A material whose one pass draws with the library's program, bound to stagegold.<name>.
    Sg::kqFxMaterialNode* materialNode(const char* name, const char* library, const char* vertex, const char* pixel)
    {
        auto* material = keep(Data::BasicMaterial::instantiateFromPool(nullptr));
        auto* effect = keep(Sg::kqEffect::instantiateFromPool(nullptr));
        auto* technique = keep(Sg::kqTechnique::instantiateFromPool(nullptr));
        auto* pass = keep(Sg::kqTechniquePass::instantiateFromPool(nullptr));
        auto* vs = keep(kqPlatformVertexShaderAttr::instantiateFromPool(nullptr));
        auto* ps = keep(kqPlatformPixelShaderAttr::instantiateFromPool(nullptr));
        auto* vsBind = keep(kqVertexShaderBindAttr::instantiateFromPool(nullptr));
        auto* psBind = keep(kqPixelShaderBindAttr::instantiateFromPool(nullptr));
        if (!material || !material->_techniqueInstance || !effect || !technique || !pass || !pass->_attrs)
            return nullptr;
        auto handleOf = [](const char* space, const char* n)
        { return Core::kqHandle(Core::kqHandleName(Core::kqName(space), Core::kqName(n))); };
        vs->_shaderBufferHandle = handleOf(library, vertex);
        ps->_shaderBufferHandle = handleOf(library, pixel);
        Core::kqAddRefObject(vs), Core::kqAddRefObject(ps);
        vsBind->_vertexShader = vs;
        psBind->_pixelShader = ps;
        pass->_attrs->append(vsBind);
        pass->_attrs->append(psBind);
        pass->_texcoordBits = 1;
        technique->setName("main");
        technique->_passList->append(pass);
        effect->setName(pixel);
        effect->_techniqueList->append(technique);
        Core::kqAddRefObject(effect);
        material->_techniqueInstance->_effect = effect;
        material->_techniqueInstance->_techniqueIndex = 0;
        const Core::kqHandleName handle(Core::kqName("stagegold"), Core::kqName(name));
        Core::kqObjectHandleManager::getCurrent()->add(material, handle, false);
        _bound.push_back(material);
        auto* node = keep(Sg::kqFxMaterialNode::instantiateFromPool(nullptr));
        node->_materialInstance = Core::kqHandle(handle);
        return node;
    }

    // The ES 2 chain with post effects and bloom on over the test scene: layers 7-10 filled
    // and the window layer 11.
    struct Chain
    {
        Sg::kqAttrSet* scene = nullptr;
        Sg::kqAttrSet* layers[4] = {};
        Sg::kqAttrSet* window = nullptr;
    };
    void liveChain(Chain& c)
    {
        loadShaders(false);
        PostProcessingSettings settings;
        settings.postEffectsEnable = true;
        settings.bloomEnable = true;
        ASSERT_TRUE(post.setup(device(), settings));
        ASSERT_TRUE(post.materialsBound()) << PostProcessing::kMaterialFile;
        c.scene = testScene();
        c.layers[0] = layer(80, 120), c.layers[1] = layer(80, 120), c.layers[2] = layer(80, 120);
        c.layers[3] = layer(320, 480);
        post.fillChainLayers(c.layers, device());
        ASSERT_TRUE(post.isChainLive());
        c.window = layer(320, 480);
        c.window->appendAttr(window());
        post.fillWindowLayer(c.window, device());
    }
    // The whole chain's window frame with the bloom on or off.
    std::vector<uint8_t> drawChain(const Chain& c, bool bloom)
    {
        post.updateConstants(bloom, 0.3f);
        return drawFrame({c.scene, c.layers[0], c.layers[1], c.layers[2], c.layers[3], c.window});
    }
    // The venue's fixed-function look on the ES 1.1 pbuffer: registered before the libraries
    // load, as the render system's start-up does (a pixel shader takes the look of its entry
    // point when it is made), and the post chain's fixed-function form.
    void venueLook()
    {
        _look = VenueShader::instantiateFromPool(nullptr);
        ASSERT_NE(_look, nullptr);
        ASSERT_TRUE(Gfx::Shaders::kqRegisterFixedFunctionShader(*device(), _look, GameRenderSystem::kVenueShaderName));
        loadShaders(true);
        PostProcessingSettings settings;
        settings.programmable = false;
        ASSERT_TRUE(post.setup(device(), settings));
    }
    // A window layer drawing the venue material node over `texture` (unit 0), with the material
    // parameter set the looks read.
    Sg::kqAttrSet* venueLayer(kqTextureBindAttr2* texture, Sg::kqFxMaterialNode* venue)
    {
        Sg::kqAttrSet* l = layer(320, 480);
        l->appendAttr(window());
        l->appendAttr(clear(0.1f, 0.1f, 0.1f));
        l->appendAttr(post.getMaterialParameters());
        l->appendAttr(texture);
        l->appendAttr(textureState(0, true));
        l->appendAttr(post.getDepthOff());
        l->appendChild(venue);
        return l;
    }

    PostProcessing post;
    LightGroup lights;
    std::string _data;
    VenueShader* _look = nullptr;

private:
    ShaderManager _shaders;
    std::vector<Core::kqObject*> _bound;
};

#define VQ_NEED_SAMPLE_DATA()                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!haveData())                                                                                     \
            GTEST_SKIP() << "no sample data folder at " << _data;                                            \
    } while (0)

// The post chain with post effects and bloom on: each layer's output target shown on the
// window by itself (the blur targets stretched from 80 x 120), then the window layer 11 draws.
TEST_F(GlPostGoldens, LayersSevenToElevenOneByOne)
{
    KQ_OPEN_GL_DEVICE();
    VQ_NEED_SAMPLE_DATA();
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(liveChain(chain));
    const struct
    {
        const char* golden;
        size_t layers; // of the chain, from layer 7
        kqTextureBindAttr2* output;
    } steps[] = {
        {"post_layer07_downsample.png", 1, post.getBlurTargetAUnit0()},
        {"post_layer08_blur_h.png", 2, post.getBlurTargetB()},
        {"post_layer09_blur_v.png", 3, post.getBlurTargetAUnit0()},
        {"post_layer10_compose.png", 4, post.getComposeTarget()},
        {"post_layer10_compose_bloom.png", 4, post.getComposeTarget()},
    };
    // The compose with the bloom off is the scene through the compose material; with it on
    // the blurred highlights (unit 1) are added. Layers 7-9 do not read the switch.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.golden);
        const bool bloom = std::string(step.golden).find("_bloom") != std::string::npos;
        post.updateConstants(bloom, 0.3f);
        std::vector<Sg::kqAttrSet*> layers{chain.scene};
        layers.insert(layers.end(), chain.layers, chain.layers + step.layers);
        layers.push_back(show(step.output));
        const std::vector<uint8_t> frame = drawFrame(layers);
        Game::Test::expectGoldenFrame(frame, step.golden);
        // The downsample keeps only what passes the threshold: the grey block is gone.
        if (step.layers == 1)
        {
            EXPECT_LE(Game::Test::pixelOf(frame, 100, 360)[0], 8);
        }
    }
    std::vector<uint8_t> windows[2];
    for (bool bloom : {false, true})
    {
        SCOPED_TRACE(bloom ? "bloom on" : "bloom off");
        windows[bloom] = drawChain(chain, bloom);
        Game::Test::expectGoldenFrame(windows[bloom],
                                      bloom ? "post_layer11_window_bloom.png" : "post_layer11_window.png");
    }
    // The glow: just below the white bar the clear takes the blurred bar's light.
    const std::array<int, 3> glow = Game::Test::pixelOf(windows[1], 160, 92),
                             plain = Game::Test::pixelOf(windows[0], 160, 92);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(glow[c], plain[c] + 15) << c;
}

// The compose material copies the scene target through to the window with the bloom off:
// the clear, the grey block under the threshold and the white bar are the scene's (16-bit
// colour), and with the bloom on what lies far from any highlight stays so.
TEST_F(GlPostGoldens, TheComposePassCopiesTheSceneWithTheBloomOff)
{
    KQ_OPEN_GL_DEVICE();
    VQ_NEED_SAMPLE_DATA();
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(liveChain(chain));
    const std::vector<uint8_t> frames[2] = {drawChain(chain, false), drawChain(chain, true)};
    const auto off = [&](int x, int y) { return Game::Test::pixelOf(frames[0], x, y); };
    const auto on = [&](int x, int y) { return Game::Test::pixelOf(frames[1], x, y); };
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(off(100, 360)[c], 64, 6) << c;
        EXPECT_NEAR(off(160, 72)[c], 255, 2) << c;
        EXPECT_NEAR(on(100, 360)[c], off(100, 360)[c], 3) << c;
        EXPECT_NEAR(on(10, 470)[c], off(10, 470)[c], 3) << c;
    }
    EXPECT_NEAR(off(10, 470)[2], 51, 6);
}

// Layer 0 on ES 2 with the dynamic lightmap: the build's "lightmap.avatarlightmap" draws the
// 32 x 32 texture from the fills and the irradiance set (identity view). Fills from the left
// light the texels facing right red, from the right the left ones blue, from above the top
// green; shown stretched to 320 x 320.
TEST_F(GlPostGoldens, TheLightmapPassLightsTheThirtyTwoSquareTexture)
{
    KQ_OPEN_GL_DEVICE();
    VQ_NEED_SAMPLE_DATA();
    loadShaders(false);
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    Sg::kqAttrSet* layer0 = layer(LightGroup::kLightmapSize, LightGroup::kLightmapSize);
    lights.setup(device(), layer0, true);
    ASSERT_TRUE(lights.isDynamicLightmapEnabled());
    ASSERT_TRUE(lights.loadAvatarLightmap("Materials/lightmap.kqz"));
    ASSERT_EQ(layer0->getChildCount(), 1);
    const struct
    {
        float direction[3];
        float rgb[3];
    } fills[LightGroup::kFillCount] = {{{-1, 0, 0}, {0.9f, 0.2f, 0.1f}}, {{1, 0, 0}, {0.1f, 0.3f, 0.9f}},
                                       {{0, -1, 0}, {0.1f, 0.8f, 0.2f}}, {{0, 1, 0}, {0.3f, 0.3f, 0.3f}},
                                       {{0, 0, -1}, {0.2f, 0.2f, 0.2f}}, {{0, 0, 1}, {0, 0, 0}}};
    for (int32_t i = 0; i < LightGroup::kFillCount; ++i)
    {
        lights.setFillLightDirection(i, fills[i].direction[0], fills[i].direction[1], fills[i].direction[2]);
        lights.setFillLightColor(i, fills[i].rgb[0], fills[i].rgb[1], fills[i].rgb[2], 1);
        lights.setIrradianceCoefficient(i, 0.1f);
        lights.setIrradianceColor(i, 0.1f, 0.1f, 0.12f, 1);
    }
    const Math::kqMatrix44f view = Math::kqMatrix44fIdentity;
    const float focus[3] = {0, 0, 1}, eye[3] = {0, 0, 0};
    auto* overlay = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
    lights.updateFrame(focus, eye, &view, false, overlay);
    const std::vector<uint8_t> frame =
        drawFrame({layer0, show(bindOn(lights.lightmapTexture()->_texture, 0), 0, 80, 320, 320)});
    Game::Test::expectGoldenFrame(frame, "lightmap_pass.png");
    // The texel facing right (+x) is lit red, the one facing left blue.
    const std::array<int, 3> right = Game::Test::pixelOf(frame, 300, 240), left = Game::Test::pixelOf(frame, 20, 240);
    EXPECT_GT(right[0], right[2] + 40);
    EXPECT_GT(left[2], left[0] + 40);
}

// createScreenQuad (0, 0, 320, 480, 1, 1) over the window: vertex 4 at (0, 480) takes texture
// coordinate (0, 0), so texture row 0 lies along the bottom edge and column 0 at the left.
// A 4 x 4 picture of four quarters: row 0-1 red | green, rows 2-3 blue | white.
TEST_F(GlPostGoldens, TheFullWindowQuadPutsTextureRowZeroAlongTheBottom)
{
    KQ_OPEN_GL_DEVICE();
    VQ_NEED_SAMPLE_DATA();
    ASSERT_TRUE(post.setup(device(), PostProcessingSettings{}));
    std::vector<uint8_t> picture;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            static const uint8_t quarters[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
            const uint8_t* c = quarters[y / 2][x / 2];
            picture.insert(picture.end(), {c[0], c[1], c[2], 255});
        }
    kqTextureBindAttr2* texture = pictureTexture(4, picture);
    ASSERT_NE(texture, nullptr);
    Sg::kqAttrSet* l = layer(320, 480);
    l->appendAttr(window());
    l->appendAttr(clear(1, 0, 1));
    l->appendAttr(texture);
    l->appendAttr(textureState(0, true));
    l->appendAttr(post.getDepthOff());
    l->appendChild(keep(createScreenQuad(device(), 0, 0, 320, 480, 1, 1)));
    const std::vector<uint8_t> frame = drawFrame({l});
    Game::Test::expectGoldenFrame(frame, "quad_full_window.png");
    const struct
    {
        int x, y;
        std::array<int, 3> rgb;
    } corners[] = {{2, 477, {255, 0, 0}}, {317, 477, {0, 255, 0}}, {2, 2, {0, 0, 255}}, {317, 2, {255, 255, 255}}};
    for (const auto& c : corners)
        EXPECT_EQ(Game::Test::pixelOf(frame, c.x, c.y), c.rgb) << c.x << ", " << c.y;
}

// On the ES 1.1 pbuffer the venue's material program is the registered "venuePS" look over the
// fixed pipeline: plain modulate, the newspaper DOT3 combine with the factor as its constant
// colour, and the silhouette's flat colour with texturing off. The picture: four bands (red,
// green, blue, grey from the bottom), each a ramp from black at the left to full at the right.
TEST_F(GlPostGoldens, OnTheFixedFunctionPbufferTheVenueLooksModulateDot3AndSilhouette)
{
    KQ_OPEN_GL_DEVICE_ES11();
    VQ_NEED_SAMPLE_DATA();
    ASSERT_NO_FATAL_FAILURE(venueLook());
    _look->setNewspaperFactor({0.7f, 0.7f, 0.7f, 1});
    _look->setSilhouetteColor(0.52f, 0.18f, 0.38f, 1);
    kqTextureBindAttr2* texture = pictureTexture(64, rampPicture(64));
    ASSERT_NE(texture, nullptr);
    Sg::kqFxMaterialNode* venue = materialNode("venuelook", "Venue", "venueVS", "venuePS");
    ASSERT_NE(venue, nullptr);
    venue->appendChild(keep(createScreenQuad(device(), 20, 40, 280, 400, 1, 1)));
    Sg::kqAttrSet* l = venueLayer(texture, venue);
    const struct
    {
        const char* golden;
        bool newspaper, silhouette;
    } looks[] = {{"es11_venue_modulate.png", false, false},
                 {"es11_venue_dot3.png", true, false},
                 {"es11_venue_silhouette.png", false, true}};
    std::vector<uint8_t> frames[3];
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(looks[k].golden);
        post.setVenueNewspaperEnabled(looks[k].newspaper);
        post.setVenueSilhouetteEnabled(looks[k].silhouette);
        frames[k] = drawFrame({l});
        Game::Test::expectGoldenFrame(frames[k], looks[k].golden);
    }
    // Modulate: the grey band's right end is the texel. DOT3 with 0.7 grey: 4 x 0.2 x (r + g + b
    // - 1.5), so the full grey is 1.2 (clamped to white) and a full red alone is black.
    // Silhouette: the quad is the flat colour.
    const std::array<int, 3> modulateGrey = Game::Test::pixelOf(frames[0], 290, 80);
    EXPECT_GT(modulateGrey[0], 240);
    EXPECT_EQ(Game::Test::pixelOf(frames[1], 290, 80), (std::array<int, 3>{255, 255, 255}));
    const std::array<int, 3> dot3Red = Game::Test::pixelOf(frames[1], 290, 400);
    EXPECT_LE(dot3Red[0], 4);
    const std::array<int, 3> flat = Game::Test::pixelOf(frames[2], 160, 240);
    EXPECT_NEAR(flat[0], 133, 4);
    EXPECT_NEAR(flat[1], 46, 4);
    EXPECT_NEAR(flat[2], 97, 4);
}

// The venue look's texture unit 1 on the ES 1.1 pbuffer: the venue lightmap (the light group's
// bind and state, as a venue model gets them) modulates the ramp picture exactly when the
// look's lighting is on and a venue lightmap is set. The lightmap: its left half white, its
// right half a quarter grey, on the second coordinate set.
TEST_F(GlPostGoldens, OnTheFixedFunctionPbufferTheVenueLookDrawsTheVenueLightmapOnUnitOne)
{
    KQ_OPEN_GL_DEVICE_ES11();
    VQ_NEED_SAMPLE_DATA();
    ASSERT_NO_FATAL_FAILURE(venueLook());
    lights.setup(device(), layer(LightGroup::kLightmapSize, LightGroup::kLightmapSize), false);
    _look->setVenueLightmapSource(&lights);
    kqTextureBindAttr2* texture = pictureTexture(64, rampPicture(64));
    std::vector<uint8_t> halves;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            const uint8_t v = x == 0 ? 255 : 64;
            halves.insert(halves.end(), {v, v, v, 255});
        }
    kqTextureBindAttr2* lightmap = pictureTexture(2, halves);
    ASSERT_TRUE(texture && lightmap);
    Sg::kqFxMaterialNode* venue = materialNode("venuelightmap", "Venue", "venueVS", "venuePS");
    ASSERT_NE(venue, nullptr);
    auto* model = keep(Sg::kqAttrSet::instantiateFromPool(nullptr));
    model->_trigger = true;
    lights.addLightingAttrs(model, false);
    ASSERT_EQ(model->getAttrCount(), 2); // the venue lightmap's bind and state, unit 1
    model->appendChild(twoSetQuad(20, 40, 280, 400));
    venue->appendChild(model);
    Sg::kqAttrSet* l = venueLayer(texture, venue);
    const struct
    {
        const char* golden; // null: the plain modulate look's picture
        bool lighting, lightmap;
    } cases[] = {{"es11_venue_lightmap.png", true, true},
                 {nullptr, true, false},
                 {nullptr, false, true},
                 {"es11_venue_lightmap.png", true, true}};
    std::vector<uint8_t> frames[std::size(cases)];
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(k);
        _look->setLightingEnabled(cases[k].lighting);
        lights.setVenueLightmap(cases[k].lightmap ? lightmap->_texture : nullptr);
        EXPECT_EQ(_look->drawsVenueLightmap(), cases[k].lighting && cases[k].lightmap);
        frames[k] = drawFrame({l});
        Game::Test::expectGoldenFrame(frames[k], cases[k].golden ? cases[k].golden : "es11_venue_modulate.png");
    }
    // The grey band: on the lightmap's white half the texel as it is, on its grey half a
    // quarter of it; without the lightmap the whole band is the texel.
    const std::array<int, 3> lit = Game::Test::pixelOf(frames[0], 290, 80),
                             white = Game::Test::pixelOf(frames[0], 150, 80);
    const std::array<int, 3> plainRight = Game::Test::pixelOf(frames[1], 290, 80),
                             plainLeft = Game::Test::pixelOf(frames[1], 150, 80);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(lit[c], plainRight[c] / 4, 4) << c;
        EXPECT_NEAR(white[c], plainLeft[c], 2) << c;
    }
    _look->setVenueLightmapSource(nullptr);
}

} // namespace
