// The matrix stacks reach what a draw reads: the built-in matrix constants on either path,
// and the fixed-function matrices on OpenGL ES 1.1.
#include <GLES/gl.h>

#include <cstring>

#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;

namespace
{

class MatrixChecks : public Test::GlDeviceTest
{
protected:
    static kqMatrix44f scaleTranslate(float s, float x, float y, float z)
    {
        kqMatrix44f m = Math::kqMatrix44fIdentity;
        m.m[0] = m.m[5] = m.m[10] = s;
        m.m[12] = x, m.m[13] = y, m.m[14] = z;
        return m;
    }
    static const float* valueOf(void* field)
    {
        auto* c = static_cast<kqVCConstant*>(field);
        return c ? static_cast<const float*>(c->_value) : nullptr;
    }
    static void expectMatrix(const float* actual, const kqMatrix44f& expected, const char* what)
    {
        ASSERT_NE(actual, nullptr) << what;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected.m[i], 1e-5f) << what << " element " << i;
    }
};

class MatrixConstants : public MatrixChecks, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MatrixConstants, SettingAStackDerivesTheConstantsADrawReads)
{
    KQ_OPEN_GL_DEVICE_ON(GetParam());
    kqBaseVisualContext* d = device();
    kqMatrix44f projection = Math::kqMatrix44fIdentity;
    projection.m[0] = 0.5f, projection.m[5] = 0.25f, projection.m[11] = -1.0f, projection.m[15] = 0.0f;
    const kqMatrix44f view = scaleTranslate(1.0f, 0.0f, 0.0f, -5.0f);
    const kqMatrix44f modelview = scaleTranslate(2.0f, 1.0f, 2.0f, 3.0f);

    d->setMatrix(19, view);
    d->setMatrix(0, projection);
    d->setMatrix(1, modelview);

    kqMatrix44f mvp;
    Math::multiplyNeon(mvp, modelview, projection);
    expectMatrix(valueOf(d->_matrixModelviewProjectionConstant), mvp, "kq_matrix_mvp");
    kqMatrix44f viewInverse = Math::kqMatrix44fIdentity;
    viewInverse.invertAffine(view);
    expectMatrix(valueOf(d->_inverseViewMatrixConstant), viewInverse, "kq_matrix_view_inverse");
    kqMatrix44f model;
    Math::multiplyNeon(model, modelview, viewInverse);
    expectMatrix(valueOf(d->_matrixModelConstant), model, "kq_matrix_model");
    kqMatrix44f modelviewIT = Math::kqMatrix44fIdentity;
    modelviewIT.invertAffineUniformScale(modelview);
    modelviewIT.transposeInPlace();
    expectMatrix(valueOf(d->_matrixModelviewInverseTransposeConstant), modelviewIT, "kq_matrix_modelviewIT");
    const float* eye = valueOf(d->_eyePointConstant);
    ASSERT_NE(eye, nullptr);
    EXPECT_FLOAT_EQ(eye[2], 5.0f) << "the eye stands where the view's inverse puts it";

    // A later projection alone moves the product again.
    d->setMatrix(0, Math::kqMatrix44fIdentity);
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
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    expectMatrix(m, modelview, "GL_MODELVIEW");
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    expectMatrix(m, projection, "GL_PROJECTION");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, MatrixConstants, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ES11" : "ES2"; });

} // namespace
