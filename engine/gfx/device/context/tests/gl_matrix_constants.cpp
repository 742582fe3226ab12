// The matrix stacks reach what a draw reads: the built-in matrix constants on either path,
// and the fixed-function matrices on OpenGL ES 1.1.
#include <GLES/gl.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;

namespace
{

// The helpers below serve both kinds of test here: the ones run once, and the ones MatrixConstants
// runs twice by adding a bool parameter.
class MatrixChecks : public Test::GlDeviceTest
{
protected:
    // Elements 12 to 14 hold the translation, the layout OpenGL uses. scaleTranslate(2, 1, 2, 3)
    // takes a point p to 2p + (1, 2, 3). The scale is the same on the three axes, which the
    // uniform-scale inverse used further down relies on.
    static kqMatrix44f scaleTranslate(float s, float x, float y, float z)
    {
        kqMatrix44f m = Math::kqMatrix44fIdentity;
        m.m[0] = m.m[5] = m.m[10] = s;
        m.m[12] = x, m.m[13] = y, m.m[14] = z;
        return m;
    }
    // The device keeps its constants behind untyped pointers, so the cast relies on the caller
    // passing a constant field. A constant that was not made gives null, which the callers turn
    // into a failed assertion instead of a crash.
    static const float* valueOf(void* field)
    {
        auto* c = static_cast<kqVCConstant*>(field);
        return c ? static_cast<const float*>(c->_value) : nullptr;
    }
    // The ASSERT leaves only this helper when the pointer is null, so the calling test goes on to
    // its next matrix. The tolerance is absolute, which suits the small values used here.
    static void expectMatrix(const float* actual, const kqMatrix44f& expected, const char* what)
    {
        ASSERT_NE(actual, nullptr) << what;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected.m[i], 1e-5f) << what << " element " << i;
    }
};

// The parameter picks the path: false opens the device on ES 2, true on ES 1.1, as the suite's
// name generator at the end spells out.
class MatrixConstants : public MatrixChecks, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MatrixConstants, SettingAStackDerivesTheConstantsADrawReads)
{
    KQ_OPEN_GL_DEVICE_ON(GetParam());
    kqBaseVisualContext* d = device();
    kqMatrix44f projection = Math::kqMatrix44fIdentity;
    // With m[11] = -1 and m[15] = 0 the resulting w is -z, as in a perspective projection. The
    // matrix is therefore not affine, and a product that skipped the fourth column would fail the
    // comparison.
    projection.m[0] = 0.5f, projection.m[5] = 0.25f, projection.m[11] = -1.0f, projection.m[15] = 0.0f;
    const kqMatrix44f view = scaleTranslate(1.0f, 0.0f, 0.0f, -5.0f);
    const kqMatrix44f modelview = scaleTranslate(2.0f, 1.0f, 2.0f, 3.0f);

    d->setMatrix(19, view);
    d->setMatrix(0, projection);
    d->setMatrix(1, modelview);

    kqMatrix44f mvp;
    // The transform applied first is the first operand: a vertex goes through the modelview and
    // then the projection.
    Math::multiplyNeon(mvp, modelview, projection);
    expectMatrix(valueOf(d->_matrixModelviewProjectionConstant), mvp, "kq_matrix_mvp");
    kqMatrix44f viewInverse = Math::kqMatrix44fIdentity;
    viewInverse.invertAffine(view);
    expectMatrix(valueOf(d->_inverseViewMatrixConstant), viewInverse, "kq_matrix_view_inverse");
    kqMatrix44f model;
    // The modelview is the model followed by the view, so applying the view's inverse afterwards
    // leaves the model: scale 2 and translation (1, 2, 3 + 5) = (1, 2, 8).
    Math::multiplyNeon(model, modelview, viewInverse);
    expectMatrix(valueOf(d->_matrixModelConstant), model, "kq_matrix_model");
    kqMatrix44f modelviewIT = Math::kqMatrix44fIdentity;
    // Scale 2 inverts to 0.5 and the translation to (-0.5, -1, -1.5). The transpose then moves
    // that translation into elements 3, 7 and 11.
    modelviewIT.invertAffineUniformScale(modelview);
    modelviewIT.transposeInPlace();
    expectMatrix(valueOf(d->_matrixModelviewInverseTransposeConstant), modelviewIT, "kq_matrix_modelviewIT");
    const float* eye = valueOf(d->_eyePointConstant);
    ASSERT_NE(eye, nullptr);
    EXPECT_FLOAT_EQ(eye[2], 5.0f) << "the eye stands where the view's inverse puts it";

    // A later projection alone moves the product again.
    d->setMatrix(0, Math::kqMatrix44fIdentity);
    // With an identity projection the product is the modelview itself, so a value left from the
    // earlier projection would show, for example in element 11.
    expectMatrix(valueOf(d->_matrixModelviewProjectionConstant), modelview, "kq_matrix_mvp after the projection");
}

TEST_F(MatrixChecks, OnTheFixedFunctionPathTheGlMatricesFollow)
{
    KQ_OPEN_GL_DEVICE_ES11();
    const kqMatrix44f modelview = scaleTranslate(3.0f, 4.0f, 5.0f, 6.0f);
    const kqMatrix44f projection = scaleTranslate(0.5f, 0.0f, 0.0f, 0.0f);
    device()->setMatrix(1, modelview);
    device()->setMatrix(0, projection);
    float m[16];
    // Both matrices are read only after both were set, so a projection written into the modelview
    // stack would fail the first comparison. The differing scales, 3 and 0.5, tell the two apart.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    expectMatrix(m, modelview, "GL_MODELVIEW");
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    expectMatrix(m, projection, "GL_PROJECTION");
}

// The view's three constants are written and marked only when they differ: the same view
// again leaves them off the next draw's uploads.
TEST_F(MatrixChecks, TheSameViewAgainMarksNothing)
{
    KQ_OPEN_GL_DEVICE();
    kqBaseVisualContext* d = device();
    kqShaderConstantHelper* helper = d->_shaderConstantHelper;
    ASSERT_NE(helper, nullptr);
    const kqMatrix44f view = scaleTranslate(1.0f, 0.0f, 0.0f, -5.0f);
    d->setMatrix(19, view);
    const float* eye = valueOf(d->_eyePointConstant);
    ASSERT_NE(eye, nullptr);
    EXPECT_FLOAT_EQ(eye[2], 5.0f);
    EXPECT_FLOAT_EQ(eye[3], 1.0f);
    kqVCConstant* viewConstants[] = {static_cast<kqVCConstant*>(d->_viewMatrixConstant),
                                     static_cast<kqVCConstant*>(d->_inverseViewMatrixConstant),
                                     static_cast<kqVCConstant*>(d->_eyePointConstant)};
    // Take the three off the changed list, as a delivery would.
    kqVCConstant* kept = nullptr;
    // The changed list is linked through the constants themselves: a null _nextChanged means not
    // on the list, and the last member points at kqVCChangedEnd(). The next pointer has to be read
    // before the link is cleared.
    for (kqVCConstant* c = helper->dirtyHead(); c && c != kqVCChangedEnd();)
    {
        kqVCConstant* next = c->_nextChanged;
        c->_nextChanged = nullptr;
        // The constants that stay are pushed on the front of a new list, so their order is
        // reversed. The first one pushed gets the end marker, not null, or it would look as if it
        // were off the list.
        if (c != viewConstants[0] && c != viewConstants[1] && c != viewConstants[2])
            c->_nextChanged = kept ? kept : kqVCChangedEnd(), kept = c;
        c = next;
    }
    helper->_dirtyConstants = kept;
    const uint32_t sequence = helper->_dirtySequenceId;
    d->setMatrix(19, view);
    // An unchanged sequence and three null links together show that the second call neither marked
    // a change nor put a view constant back on the list.
    EXPECT_EQ(helper->_dirtySequenceId, sequence);
    for (kqVCConstant* c : viewConstants)
        EXPECT_EQ(c->_nextChanged, nullptr);
}

// Stack entries come from callers: one past the stacks is refused with a report and writes nothing.
TEST_F(MatrixChecks, EntriesPastTheStacksAreRefused)
{
    KQ_OPEN_GL_DEVICE();
    Core::kqReportCapture::start();
    // The stacks run from 0 to 19, so 20 and -1 are the nearest entries outside at either end. The
    // zero matrix is passed because a stray write of it would stand out against the identity.
    device()->setMatrix(20, Math::kqMatrix44fZero);
    device()->setMatrix(-1, Math::kqMatrix44fZero);
    EXPECT_EQ(Core::kqReportCapture::texts().size(), 2u);
    Core::kqReportHandler::setOutputFunction(Core::kqReportHandler::getDefaultOutputFunction());
    for (int32_t stack = 0; stack < 20; ++stack)
        EXPECT_EQ(std::memcmp(&device()->getMatrix(stack), &Math::kqMatrix44fIdentity, sizeof(kqMatrix44f)), 0)
            << "stack " << stack;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, MatrixConstants, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ES11" : "ES2"; });

} // namespace
