#pragma once
// The render device's matrices and the built-in matrix shader constants derived from them,
// over the members these routines use (the full visual context joins with the device).
// The records live in their own namespace beside the reflected device classes of the same
// names (kqBaseVisualContext, kqVertexFormat), until the render device takes them over.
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

enum : uint8_t
{
    KQ_VERTEX_USAGE_POSITION = 0,
    KQ_VERTEX_USAGE_TEXCOORD = 5,
    KQ_VERTEX_TYPE_UNUSED = 44,
    KQ_VERTEX_PACKTYPE_DEFAULT = 0,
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

struct kqVertexElement
{
    uint8_t _type, _stream, _stride, _count, _usage, _usageIndex, _packDataOffset, _packType;
    uint16_t _offset, _freq;
};
static_assert(sizeof(kqVertexElement) == 12);

struct kqVertexFormat
{
    const kqVertexElement* _elements = nullptr; // ended by an element of type KQ_VERTEX_TYPE_UNUSED
    const kqMatrix44f* _packMatrices = nullptr; // one per element: its unpack transform
};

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
