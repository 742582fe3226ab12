#pragma once
// The render device's matrices and the built-in matrix shader constants derived from them,
// over the members these routines use (the full visual context joins with the device).
// The record lives in its own namespace beside the reflected device class of the same name
// (kqBaseVisualContext), until the render device takes it over; the pack matrices come from
// the vertex formats themselves.
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Gfx::Matrices
{

using Math::kqMatrix44f;

enum KQ_GFX_MATRIX_STACK : uint32_t
{
    KQ_GFX_MATRIX_STACK_PROJECTION = 0,
    KQ_GFX_MATRIX_STACK_MODELVIEW = 1,
    KQ_GFX_MATRIX_STACK_TEXTURE_0 = 2,
    KQ_GFX_MATRIX_STACK_TEXTURE_15 = 17,
    KQ_GFX_MATRIX_STACK_TEXGEN = 18,
    KQ_GFX_MATRIX_STACK_VIEW = 19,
    KQ_GFX_MATRIX_STACK_MAX = 20,
};

// One built-in constant: its value and its link into the list of changed constants.
struct kqShaderConstant
{
    const char* name;
    float value[16];
    kqShaderConstant* next = nullptr;
    int32_t changedIndex = 0; // 0: not in the list
};

struct kqChangedConstantList
{
    kqShaderConstant* head = nullptr;
    int32_t count = 0;
    // Links the constant at the head once; a constant already linked stays where it is.
    void mark(kqShaderConstant& c);
};

// Vertex formats: the element table and each packed element's unpack matrix
// (kqVertexFormat::getPackMatrix).
using Gfx::kqVertexElement;
using Gfx::kqVertexFormat;

class kqBaseVisualContext
{
public:
    kqBaseVisualContext();
    virtual ~kqBaseVisualContext() = default;

    // Stores the matrix of one stack entry and derives the constants that depend on it.
    // An entry outside the stack is refused with a report (nothing written).
    virtual void setMatrix(uint32_t stack, const kqMatrix44f& m);

    // Folds the unpack matrices of packed position and texture-coordinate elements into the
    // model-view and texture matrices before a draw, saving what they replace; the restore
    // after the draw sets the saved matrices back. A texture unit outside 0 to 15 is
    // refused with a report.
    void applyPackMatrices(const kqVertexFormat& format);
    void restorePackMatrices(const kqVertexFormat& format);

    kqMatrix44f _matrices[KQ_GFX_MATRIX_STACK_MAX];
    kqMatrix44f _savedMatrices[KQ_GFX_MATRIX_STACK_MAX];
    kqShaderConstant _modelview{"kq_matrix_modelview", {}}, _projection{"kq_matrix_projection", {}},
        _mvp{"kq_matrix_mvp", {}}, _model{"kq_matrix_model", {}}, _modelIT{"kq_matrix_modelIT", {}},
        _modelviewIT{"kq_matrix_modelviewIT", {}}, _texture{"kq_matrix_texture", {}}, _view{"kq_matrix_view", {}},
        _viewInverse{"kq_matrix_view_inverse", {}}, _eyepoint{"kq_eyepoint", {}};
    kqChangedConstantList _changed;

private:
    template <class Visit> void visitPacked(const kqVertexFormat& format, Visit visit);
};

} // namespace Vyx::Gfx::Matrices
