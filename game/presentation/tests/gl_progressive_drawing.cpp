// Progressive scene drawing on the real device: the two whole frames after the switch, the
// frame that traverses and emits nothing, one drawing attribute a frame with a vertex budget
// of 1 (the state restored before each), and a slide size of no area refused at start-up.
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/presentation/tests/support_render_system.h"

using namespace Vyx;
using namespace Vyx::Game;
using Vyx::Game::Test::RenderSystemTest;

namespace
{

const Gfx::kqVertexElement kPositionColour[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0},
                                                {3, 0, 0, 4, 4, 0, 0, 0, 0, 0},
                                                {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Three quads of four vertices under one geometry node each.
class Quads
{
public:
    Quads()
    {
        _format = Gfx::kqVertexFormat::create(kPositionColour);
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t runs[] = {4};
            Gfx::kqVertexBuffer* b = Gfx::kqVertexBuffer::createStreams(runs, 1, _format, Gfx::kqDrawTriangleStrip);
            Gfx::kqVertexLock lock;
            if (b->lock(lock, Gfx::kqVertexLock::kWrite) == Core::kSuccess)
            {
                Gfx::kqVertexIterator p = lock.begin(0, 0), k = lock.begin(4, 0);
                const float x = -0.9f + 0.6f * float(i);
                const float xy[4][2] = {{x, -0.5f}, {x + 0.5f, -0.5f}, {x, 0.5f}, {x + 0.5f, 0.5f}};
                for (const auto& v : xy)
                {
                    p.write(Math::kqVec4f{v[0], v[1], 0, 1});
                    k.write(Math::kqVec4f{1, 0, 0, 1});
                    p.next(), k.next();
                }
                b->unlock(lock);
            }
            Attrs::kqGeometryAttr* g = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
            g->setBuffers(b, nullptr);
            b->release();
            Sg::kqGeometry* node = Sg::kqGeometry::instantiateFromPool(nullptr);
            node->_attributes->append(g);
            node->_trigger = true;
            g->release();
            nodes.push_back(node);
        }
    }
    ~Quads()
    {
        for (Sg::kqGeometry* n : nodes)
            n->release();
        _format->release();
    }
    std::vector<Sg::kqGeometry*> nodes;

private:
    Gfx::kqVertexFormat* _format;
};

class ProgressiveDrawing : public RenderSystemTest
{
};

TEST_F(ProgressiveDrawing, AVertexBudgetOfOneSendsOneDrawingAttributeAFrameWithItsState)
{
    systemData()._maxNodesPerSceneDraw = 1000;
    systemData()._maxAttrsPerSceneDraw = 1000;
    systemData()._maxVertsPerSceneDraw = 1;
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    Quads quads;
    // What each frame hands over: its geometry and viewports (the restored state).
    std::vector<int32_t> geometry, viewports, clears;
    r.addBeforeSubmitHook([&](GameRenderSystem& s) {
        Attrs::kqNonRefCountedAttrList* list = s.getRenderQueue()->_attrList->getWriteList();
        int32_t g = 0, v = 0, c = 0;
        for (int32_t i = 0; list && i < list->getCount(); ++i)
        {
            Attrs::kqAttr* a = (*list)[i];
            g += a->isOfType(Attrs::kqGeometryAttr::getClassMetaSafe());
            v += a->isOfType(Attrs::kqViewportAttr::getClassMetaSafe());
            c += a->isOfType(Attrs::kqClearAttr::getClassMetaSafe());
        }
        clears.push_back(c);
        geometry.push_back(g);
        viewports.push_back(v);
    });
    r.setProgressiveDraw(true);
    std::vector<float> completed;
    for (int f = 0; f < 9; ++f)
    {
        for (Sg::kqGeometry* n : quads.nodes)
            r.addToLayer(n, kLayerVenue);
        r.drawFrame();
        completed.push_back(r.getCompletedSceneDraws());
    }
    // Two whole frames, a traversing frame with nothing emitted, then one drawing attribute a
    // frame: layer 1's scene clear (100 vertices), its three quads, the clear of the layers
    // after it; the frame after that sends the remaining state and ends the pass.
    const std::vector<int32_t> expected = {3, 3, 0, 0, 1, 1, 1, 0, 0};
    EXPECT_EQ(geometry, expected);
    const std::vector<int32_t> expectedClears = {2, 2, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(clears, expectedClears);
    for (int f : {4, 5, 6})
        EXPECT_GE(viewports[size_t(f)], 2) << "frame " << f << ": layer 1's state restored, then the window layers'";
    EXPECT_FLOAT_EQ(completed[1], 2);
    EXPECT_FLOAT_EQ(completed[7], 2);
    EXPECT_FLOAT_EQ(completed[8], 3);
    EXPECT_EQ(r.getRefusedStateSlots(), 0);
    r.shutdownGraphics();
}

TEST_F(ProgressiveDrawing, ASlideSizeWithoutAreaIsRefusedAtStartUp)
{
    systemData()._slideWidth3GS = 0;
    systemData()._slideHeight3GS = 256;
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    EXPECT_TRUE(reported("slide size 0x256 refused"));
    EXPECT_EQ(r.getSlideWidth(), 512);
    EXPECT_EQ(r.getSlideHeight(), 512);
    r.setSlideShowMode(true);
    EXPECT_TRUE(r.isSlideShowMode());
    EXPECT_FLOAT_EQ(r.getViewAspectRatio(), 1.0f);
    EXPECT_EQ(r.getLayerViewport(kLayerVenue)->_w, 512);
    EXPECT_FLOAT_EQ(r.getLayerProjection(kLayerVenue)->_m.at(0, 0), 2.0f / 512);
    EXPECT_FALSE(r.isSceneDrawRequested()) << "in slide-show mode the scene waits for a slide pass";
    r.setSlideShowMode(false);
    EXPECT_TRUE(r.isSceneDrawRequested());
}

} // namespace
