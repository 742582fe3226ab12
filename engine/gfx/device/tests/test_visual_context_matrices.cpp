#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/kqVisualContextMatrices.h"

using namespace Vyx::Gfx::Matrices;
using namespace Vyx::Math;

namespace
{
const kqMatrix44f& M(const kqShaderConstant& c) { return *reinterpret_cast<const kqMatrix44f*>(c.value); }
bool same(const kqMatrix44f& a, const kqMatrix44f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
} // namespace

TEST(VisualContextMatrices, ViewWritesOnlyWhatChanged)
{
    kqBaseVisualContext vc;
    kqMatrix44f view;
    view.makeTranslation(kqVec3f{0, 0, -5});
    vc.setMatrix(KQ_GFX_MATRIX_STACK_VIEW, view);
    EXPECT_EQ(vc._eyepoint.value[2], 5.0f);
    EXPECT_EQ(vc._eyepoint.value[3], 1.0f);
    EXPECT_EQ(vc._changed.count, 3);
    // The same view again: nothing written or marked.
    vc._changed = {};
    for (kqShaderConstant* c : {&vc._view, &vc._viewInverse, &vc._eyepoint})
        c->changedIndex = 0, c->next = nullptr;
    vc.setMatrix(KQ_GFX_MATRIX_STACK_VIEW, view);
    EXPECT_EQ(vc._changed.count, 0);
}

TEST(VisualContextMatrices, ModelviewDerivesItsConstants)
{
    kqBaseVisualContext vc;
    kqMatrix44f mv;
    mv.makeRotation(0.2f, 0.4f, 0.1f);
    mv.setTranslation(kqVec3f{1, 2, 3});
    vc.setMatrix(KQ_GFX_MATRIX_STACK_MODELVIEW, mv);
    // Identity view: model = model-view, modelIT = modelviewIT.
    EXPECT_TRUE(same(M(vc._model), mv));
    EXPECT_TRUE(same(M(vc._modelIT), M(vc._modelviewIT)));
    kqMatrix44f inv, it;
    inv.invertAffineUniformScale(mv);
    it.transpose(inv);
    EXPECT_TRUE(same(M(vc._modelviewIT), it));
    kqMatrix44f proj;
    proj.makeOrthographic(-1, 1, -1, 1, 1, 3);
    vc.setMatrix(KQ_GFX_MATRIX_STACK_PROJECTION, proj);
    kqMatrix44f mvp;
    multiply(mvp, mv, proj);
    EXPECT_TRUE(same(M(vc._mvp), mvp));
    // Marking twice links once.
    const int32_t count = vc._changed.count;
    vc.setMatrix(KQ_GFX_MATRIX_STACK_TEXTURE_0 + 3, kqMatrix44fIdentity);
    vc.setMatrix(KQ_GFX_MATRIX_STACK_TEXTURE_0 + 4, kqMatrix44fIdentity);
    EXPECT_EQ(vc._changed.count, count + 1);
}

TEST(VisualContextMatrices, PackMatricesAppliedAndRestored)
{
    kqBaseVisualContext vc;
    kqMatrix44f mv;
    mv.makeTranslation(kqVec3f{0, 0, -4});
    vc.setMatrix(KQ_GFX_MATRIX_STACK_MODELVIEW, mv);
    kqMatrix44f unpack;
    unpack.makeUniformScale(1.0f / 1024);
    const kqVertexElement elements[] = {{0, 0, 0, 3, KQ_VERTEX_USAGE_POSITION, 0, 0, 1, 0, 0},
                                        {0, 0, 0, 2, KQ_VERTEX_USAGE_TEXCOORD, 1, 0, 1, 0, 0},
                                        {KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const kqMatrix44f packs[] = {unpack, unpack, kqMatrix44fIdentity};
    const kqVertexFormat format{elements, packs};
    vc.applyPackMatrices(format);
    kqMatrix44f want;
    multiply(want, unpack, mv);
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], want));
    EXPECT_EQ(vc._matrices[KQ_GFX_MATRIX_STACK_TEXTURE_0 + 1].m[0], 1.0f / 1024);
    vc.restorePackMatrices(format);
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], mv));
    EXPECT_EQ(vc._matrices[KQ_GFX_MATRIX_STACK_TEXTURE_0 + 1].m[0], 1.0f);

    // An unpacked position leaves the model-view alone.
    const kqVertexElement plain[] = {{0, 0, 0, 3, KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
                                     {KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    vc.applyPackMatrices(kqVertexFormat{plain, packs});
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], mv));
}

// Stack entries and texture units come from callers and vertex formats: outside values
// used to index past the matrices; they are now refused with a report.
TEST(VisualContextMatrices, OutOfRangeEntriesAreRefused)
{
    kqBaseVisualContext vc;
    Vyx::Core::kqReportCapture::start();
    vc.setMatrix(KQ_GFX_MATRIX_STACK_MAX, kqMatrix44fZero);
    vc.setMatrix(1000, kqMatrix44fZero);
    const kqVertexElement bad[] = {{0, 0, 0, 2, KQ_VERTEX_USAGE_TEXCOORD, 16, 0, 1, 0, 0},
                                   {KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    const kqMatrix44f packs[] = {kqMatrix44fZero, kqMatrix44fZero};
    vc.applyPackMatrices(kqVertexFormat{bad, packs});
    EXPECT_EQ(Vyx::Core::kqReportCapture::texts().size(), 3u);
    for (const kqMatrix44f& m : vc._matrices)
        EXPECT_TRUE(same(m, kqMatrix44fIdentity));
    Vyx::Core::kqReportHandler::setOutputFunction(Vyx::Core::kqReportHandler::getDefaultOutputFunction());
}
