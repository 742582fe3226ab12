/*
 * Sets matrices on a bare kqBaseVisualContext and checks the constants derived from them, the list
 * of changed constants and the unpacking of fixed-point vertex data. No GL call is made here: the
 * tests read the context's fields directly. The fixture builds vertex formats with filled pack
 * words, which applyPackMatrices folds into the matrix stacks and restorePackMatrices takes out
 * again. The last test feeds entries beyond the stacks and expects reports and untouched matrices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/kqVisualContextMatrices.h"

using namespace Vyx::Gfx::Matrices;
using namespace Vyx::Math;

namespace
{
const kqMatrix44f& M(const kqShaderConstant& c) { return *reinterpret_cast<const kqMatrix44f*>(c.value); }
// Compares bits, not values within a tolerance, so an expected matrix has to be computed with the
// same operations in the same order as the context uses.
bool same(const kqMatrix44f& a, const kqMatrix44f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Vertex formats on the running platform part, whose packed elements get unpack matrices
// from their pack words.
class PackMatrices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Gfx::kqVertexFormat::getClassMetaSafe();
        Vyx::Gfx::kqVertexFormatZorva::getClassMetaSafe();
    }
    void TearDown() override
    {
        // The formats are objects of the core's class system, so they go before the core is
        // unregistered.
        for (kqVertexFormat* f : _formats)
            f->release();
        Vyx::Core::kqCoreUnregister();
    }
    // A format of the elements (the end marker added) whose fixed-point elements have shift.
    const kqVertexFormat& format(std::initializer_list<kqVertexElement> rows, uint32_t shift)
    {
        std::vector<kqVertexElement> t(rows);
        // create() is given no element count; the unused-type entry is what ends the array.
        t.push_back(kqVertexElement{Vyx::Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        kqVertexFormat* f = kqVertexFormat::create(t.data());
        f->setPlatform(Vyx::Gfx::kqGetDefaultVertexFormatPlatform(Vyx::Gfx::kqPlatformZorva));
        const uint32_t one = 1;
        // Room for a single vertex followed by the pack words; `one` doubles as the one-entry
        // array of vertex counts.
        std::vector<uint8_t> data(size_t(f->getDataSize(&one, 1, Vyx::Gfx::kqDrawTriangles) + f->getPackDataSize()));
        // Elements without a pack word give null and are passed over. The words have to be in
        // place before setupBuffer is handed the buffer.
        for (uint32_t i = 0; i < f->getElementCount(); ++i)
            if (uint8_t* w = f->getPackWordAddress(&f->getElements()[i], data.data(), &one, 1, Vyx::Gfx::kqDrawTriangles))
                std::memcpy(w, &shift, 4);
        f->_platformFormat->setupBuffer(f, data.data(), const_cast<uint32_t*>(&one), 1, Vyx::Gfx::kqDrawTriangles);
        _formats.push_back(f);
        return *f;
    }
    std::vector<kqVertexFormat*> _formats;
};
constexpr uint8_t kShort3 = Vyx::Gfx::KQ_VERTEX_TYPE_SHORT3, kShort2 = Vyx::Gfx::KQ_VERTEX_TYPE_SHORT2,
                  kFixed = Vyx::Gfx::KQ_VERTEX_PACKTYPE_FIXEDPOINT;
} // namespace

TEST(VisualContextMatrices, ViewWritesOnlyWhatChanged)
{
    kqBaseVisualContext vc;
    kqMatrix44f view;
    view.makeTranslation(kqVec3f{0, 0, -5});
    vc.setMatrix(KQ_GFX_MATRIX_STACK_VIEW, view);
    // A view that moves the world by -5 in z belongs to an eye at z = +5.
    EXPECT_EQ(vc._eyepoint.value[2], 5.0f);
    EXPECT_EQ(vc._eyepoint.value[3], 1.0f);
    // The view, its inverse and the eye point.
    EXPECT_EQ(vc._changed.count, 3);
    // The same view again: nothing written or marked.
    vc._changed = {};
    // The marks live in the constants themselves. If only the list were emptied, they would still
    // look linked, and a needless second write would go uncounted.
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
    // This inversion needs a uniform scale, which a rotation with a translation has (scale 1).
    inv.invertAffineUniformScale(mv);
    it.transpose(inv);
    EXPECT_TRUE(same(M(vc._modelviewIT), it));
    kqMatrix44f proj;
    proj.makeOrthographic(-1, 1, -1, 1, 1, 3);
    vc.setMatrix(KQ_GFX_MATRIX_STACK_PROJECTION, proj);
    kqMatrix44f mvp;
    // The left factor acts on a vertex first: model-view, then projection.
    multiply(mvp, mv, proj);
    EXPECT_TRUE(same(M(vc._mvp), mvp));
    // Marking twice links once.
    const int32_t count = vc._changed.count;
    vc.setMatrix(KQ_GFX_MATRIX_STACK_TEXTURE_0 + 3, kqMatrix44fIdentity);
    vc.setMatrix(KQ_GFX_MATRIX_STACK_TEXTURE_0 + 4, kqMatrix44fIdentity);
    EXPECT_EQ(vc._changed.count, count + 1);
}

TEST_F(PackMatrices, PackMatricesAppliedAndRestored)
{
    kqBaseVisualContext vc;
    kqMatrix44f mv;
    mv.makeTranslation(kqVec3f{0, 0, -4});
    vc.setMatrix(KQ_GFX_MATRIX_STACK_MODELVIEW, mv);
    kqMatrix44f unpack;
    // A shift of 10 means ten fraction bits, so a stored 1024 stands for 1.0.
    unpack.makeUniformScale(1.0f / 1024);
    const kqVertexFormat& format = this->format({{kShort3, 0, 0, 3, Vyx::Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, kFixed, 0, 0},
                                                 {kShort2, 0, 0, 2, Vyx::Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1, 0, kFixed, 0, 0}},
                                                10);
    vc.applyPackMatrices(format);
    kqMatrix44f want;
    // Unpacking comes before the translation: a stored z of 2048 becomes 2, then -2. In the other
    // order the -4 would be scaled down as well.
    multiply(want, unpack, mv);
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], want));
    // The texture coordinate element has usage index 1, so its scale lands in the matrix of
    // texture unit 1.
    EXPECT_EQ(vc._matrices[KQ_GFX_MATRIX_STACK_TEXTURE_0 + 1].m[0], 1.0f / 1024);
    vc.restorePackMatrices(format);
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], mv));
    EXPECT_EQ(vc._matrices[KQ_GFX_MATRIX_STACK_TEXTURE_0 + 1].m[0], 1.0f);

    // An unpacked position leaves the model-view alone.
    vc.applyPackMatrices(this->format({{kShort3, 0, 0, 3, Vyx::Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0}}, 10));
    EXPECT_TRUE(same(vc._matrices[KQ_GFX_MATRIX_STACK_MODELVIEW], mv));
}

// Stack entries and texture units come from callers and vertex formats: outside values
// used to index past the matrices; they are now refused with a report.
TEST_F(PackMatrices, OutOfRangeEntriesAreRefused)
{
    kqBaseVisualContext vc;
    const kqVertexFormat& bad =
        format({{kShort2, 0, 0, 2, Vyx::Gfx::KQ_VERTEX_USAGE_TEXCOORD, 16, 0, kFixed, 0, 0}}, 10);
    // Capture starts after the format is built, so the count covers just the three refused calls.
    Vyx::Core::kqReportCapture::start();
    // A zero matrix is used because a stray write would then show against the identity checked
    // below.
    vc.setMatrix(KQ_GFX_MATRIX_STACK_MAX, kqMatrix44fZero);
    vc.setMatrix(1000, kqMatrix44fZero);
    vc.applyPackMatrices(bad);
    EXPECT_EQ(Vyx::Core::kqReportCapture::texts().size(), 3u);
    for (const kqMatrix44f& m : vc._matrices)
        EXPECT_TRUE(same(m, kqMatrix44fIdentity));
    // Puts the default output back so that later tests do not go on reporting into the capture.
    Vyx::Core::kqReportHandler::setOutputFunction(Vyx::Core::kqReportHandler::getDefaultOutputFunction());
}
