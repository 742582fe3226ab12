// The common traversal's rival: OpenSceneGraph's cull traversal of the same scene (a group of
// 1,000 matrix transforms moved 0..9 in x, each over 9 geometries, no state sets), one frame
// as its scene view culls one: the cull visitor walks the graph into a render stage, the
// stage sorts its bins (by state) and the state graph is pruned. The scene has no camera and
// BM_CommonTraversal_10k tests no bounds, so culling and near/far computation are off here
// too. Compared against BM_CommonTraversal_10k (bench/sg/scene_bench.cpp).
#include <benchmark/benchmark.h>

#include "bench/sg/bench_sg.h"

#if defined(VYX_BENCH_HAVE_OSG)
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>
#endif

namespace
{

#if defined(VYX_BENCH_HAVE_OSG)

// Each geometry one triangle of its own arrays, so every drawable has a bound and a depth.
osg::ref_ptr<osg::Group> osgScene()
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    for (int32_t t = 0; t < kVyxBenchTransforms; ++t)
    {
        osg::ref_ptr<osg::MatrixTransform> transform =
            new osg::MatrixTransform(osg::Matrix::translate(double(t % 10), 0.0, 0.0));
        for (int32_t g = 0; g < kVyxBenchGeometriesPerTransform; ++g)
        {
            osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
            osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
            vertices->push_back({0.0f, 0.0f, -5.0f});
            vertices->push_back({1.0f, 0.0f, -5.0f});
            vertices->push_back({0.0f, 1.0f, -5.0f});
            geometry->setVertexArray(vertices.get());
            geometry->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, 3));
            transform->addChild(geometry.get());
        }
        root->addChild(transform.get());
    }
    return root;
}

void BM_CommonTraversal_10k_OsgCullReference(benchmark::State& state)
{
    osg::ref_ptr<osg::Group> root = osgScene();
    osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
    osg::ref_ptr<osgUtil::StateGraph> states = new osgUtil::StateGraph;
    osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
    osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 320, 480);
    osg::ref_ptr<osg::RefMatrix> projection =
        new osg::RefMatrix(osg::Matrix::perspective(60.0, 320.0 / 480.0, 1.0, 100.0));
    osg::ref_ptr<osg::RefMatrix> modelView = new osg::RefMatrix(osg::Matrix::identity());
    cull->setCullingMode(osg::CullSettings::NO_CULLING);
    cull->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    size_t leaves = 0;
    auto frame = [&]
    {
        states->clean();
        stage->reset();
        cull->reset();
        cull->setStateGraph(states.get());
        cull->setRenderStage(stage.get());
        stage->setViewport(viewport.get());
        cull->pushViewport(viewport.get());
        cull->pushProjectionMatrix(projection.get());
        cull->pushModelViewMatrix(modelView.get(), osg::Transform::ABSOLUTE_RF);
        root->accept(*cull);
        cull->popModelViewMatrix();
        cull->popProjectionMatrix();
        cull->popViewport();
        stage->sort();
        states->prune();
    };
    frame();
    for (const auto& bin : stage->getRenderBinList())
        for (const osgUtil::StateGraph* graph : bin.second->getStateGraphList())
            leaves += graph->_leaves.size();
    for (const osgUtil::StateGraph* graph : stage->getStateGraphList())
        leaves += graph->_leaves.size();
    if (leaves < size_t(kVyxBenchTransforms) * size_t(kVyxBenchGeometriesPerTransform))
    {
        state.SkipWithError("the cull traversal drew less than the scene holds");
        return;
    }
    for (auto _ : state)
    {
        frame();
        benchmark::DoNotOptimize(stage.get());
    }
    state.counters["leaves"] = double(leaves);
}

#else

void BM_CommonTraversal_10k_OsgCullReference(benchmark::State& state)
{
    state.SkipWithError("OpenSceneGraph was not found when the build was configured");
}

#endif

BENCHMARK(BM_CommonTraversal_10k_OsgCullReference)->Unit(benchmark::kMicrosecond);

} // namespace
