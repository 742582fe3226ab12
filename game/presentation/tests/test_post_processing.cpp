// Post-processing without a device: the screen quads' corners, the target sizes, and what
// the makers refuse.
#include <gtest/gtest.h>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/presentation/PostProcessing.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// Registers the engine's classes for each test, core first because the other libraries build on
// it, so that quads and their attributes can be made with no device present.
class PostProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // The quad's six vertices: position x, y, z and texture coordinate u, v.
    static std::vector<std::array<float, 5>> vertices(Sg::kqGeometry* quad)
    {
        // Returned empty when the quad has no drawable or the lock fails, so the comparison with
        // six expected vertices fails instead of reading unlocked memory.
        std::vector<std::array<float, 5>> out;
        auto* drawable = static_cast<Attrs::kqGeometryAttr*>(quad->getAttr(0));
        Gfx::kqVertexLock lock;
        if (!drawable || drawable->lockVertices(lock, Gfx::kqVertexLock::kRead) != Core::kSuccess)
            return out;
        // Position and texture coordinate have an iterator each over the same lock. Both must
        // advance together, or a corner would be paired with another corner's coordinate.
        Gfx::kqVertexIterator p = lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0);
        Gfx::kqVertexIterator t = lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0);
        for (int i = 0; i < 6; ++i)
        {
            Math::kqVec4f a, b;
            p.read(a), t.read(b);
            out.push_back({a.x, a.y, a.z, b.x, b.y});
            p.next(), t.next();
        }
        // Comes after the last read, as the iterators point into the locked memory.
        drawable->unlockVertices(lock);
        return out;
    }
};

} // namespace

TEST_F(PostProcessingTest, AScreenQuadIsTwoTrianglesWithTheTopEdgeSamplingRowV)
{
    struct Case
    {
        float x, y, w, h, u, v;
    };
    for (const Case& c : {Case{0, 0, 320, 480, 1, 1}, Case{10, 20, 80, 120, 0.625f, 0.9375f}})
    {
        Sg::kqGeometry* quad = createScreenQuad(nullptr, c.x, c.y, c.w, c.h, c.u, c.v);
        ASSERT_NE(quad, nullptr);
        auto* drawable = static_cast<Attrs::kqGeometryAttr*>(quad->getAttr(0));
        EXPECT_EQ(drawable->getPrimitiveType(), Gfx::kqDrawTriangles);
        EXPECT_EQ(drawable->getElementCount(), 6u);
        const float r = c.x + c.w, b = c.y + c.h;
        // In the second case r is 10 + 80 = 90 and b is 20 + 120 = 140. The corner (10, 20)
        // therefore samples (0, 0.9375) and the opposite corner (90, 140) samples (0.625, 0): v
        // falls to 0 as y grows.
        const std::vector<std::array<float, 5>> expected = {{c.x, c.y, 0, 0, c.v}, {r, b, 0, c.u, 0},
                                                            {r, c.y, 0, c.u, c.v}, {c.x, c.y, 0, 0, c.v},
                                                            {c.x, b, 0, 0, 0},     {r, b, 0, c.u, 0}};
        // The comparison is exact and includes the order, so a different winding or starting
        // corner fails as well as a wrong value.
        EXPECT_EQ(vertices(quad), expected);
        quad->release();
    }
}

TEST_F(PostProcessingTest, WithoutADeviceNoSceneTargetIsMadeAndNothingIsHeld)
{
    PostProcessing post;
    PostProcessingSettings settings;
    settings.bloomEnable = true;
    settings.bloomThreshold = 0.45f;
    settings.newspaperFactor = {0.5f, 0.6f, 0.7f, 1.0f};
    // Bloom is switched on to ask for more than the plain scene target. The failed setup must
    // leave nothing half made, which the two checks below look at.
    EXPECT_FALSE(post.setup(nullptr, settings));
    EXPECT_FALSE(post.isSetUp());
    EXPECT_EQ(post.getFadeNode(), nullptr);
}

TEST_F(PostProcessingTest, TargetSizesFollowThePipeline)
{
    PostProcessing post;
    // The sizes can be read before any setup. The blur target is a quarter of the scene target on
    // each side: 320 / 4 = 80 and 480 / 4 = 120.
    EXPECT_EQ(post.getSceneTargetWidth(), 320);
    EXPECT_EQ(post.getSceneTargetHeight(), 480);
    EXPECT_EQ(post.getBlurTargetWidth(), 80);
    EXPECT_EQ(post.getBlurTargetHeight(), 120);
    EXPECT_STREQ(PostProcessing::constantName(PostProcessing::kBloomThreshold), "vq_bloom_threshold");
    // kConstantCount is one past the last constant, so the lookup has to stop there and return
    // null.
    EXPECT_EQ(PostProcessing::constantName(PostProcessing::kConstantCount), nullptr);
}

TEST_F(PostProcessingTest, AnUnknownFormatOrSizeMakesNoRenderTexture)
{
    EXPECT_EQ(createRenderTexture(nullptr, 64, 64, "no_such_format", 0), nullptr);
    EXPECT_EQ(createRenderTexture(nullptr, 0, 64, "r5g6b5", 0), nullptr);
    EXPECT_EQ(createRenderSurface(64, 64, "r5g6b5", "d16", nullptr), nullptr);
    // The lookup works without a device. It also shows that the zero width call above isn't
    // refused for its format name.
    EXPECT_NE(findRenderFormat("r5g6b5"), nullptr);
    // Pointers are compared: both names lead to the same table entry, not to two equal ones.
    EXPECT_EQ(findRenderFormat("r5g6b5"), findRenderFormat("r5g6b5_zorva"));
}
