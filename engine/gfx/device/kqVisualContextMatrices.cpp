/*
 * Holds one matrix per stack entry and rederives the built-in shader constants that depend on the
 * entry just set. Changes go through setMatrix, which links the affected constants into _changed.
 * The pack routines take the same path, folding a vertex format's unpack matrices in before a draw
 * and putting the saved matrices back after it. The model constant uses the inverse view stored at
 * that moment, so the view must be set before the model-view.
 */
#include "engine/gfx/device/kqVisualContextMatrices.h"

#include <cstring>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx::Matrices
{

namespace
{
kqMatrix44f& asMatrix(kqShaderConstant& c) { return *reinterpret_cast<kqMatrix44f*>(c.value); }

// Writes and marks only when the bytes differ (unchanged constants are not uploaded again).
void setIfChanged(kqChangedConstantList& list, kqShaderConstant& c, const float* value, size_t floats)
{
    // The comparison is bitwise: 0.0 and -0.0 count as different, while a NaN with the same bits
    // counts as unchanged.
    if (std::memcmp(c.value, value, floats * sizeof(float)) == 0)
        return;
    std::memcpy(c.value, value, floats * sizeof(float));
    list.mark(c);
}
} // namespace

void kqChangedConstantList::mark(kqShaderConstant& c)
{
    if (c.changedIndex != 0)
        return;
    c.next = head;
    head = &c;
    // Numbering starts at 1 because 0 means unlinked. Three marks give 1, 2 and 3, with 3 at the
    // head. Emptying the list must also zero each changedIndex, or those constants could not be
    // linked again.
    c.changedIndex = ++count;
}

kqBaseVisualContext::kqBaseVisualContext()
{
    for (auto* set : {_matrices, _savedMatrices})
        for (uint32_t i = 0; i < KQ_GFX_MATRIX_STACK_MAX; ++i)
            set[i] = Math::kqMatrix44fIdentity;
    // _eyepoint is left out: it holds a point, not a matrix, and stays zero until a view is set.
    for (kqShaderConstant* c : {&_modelview, &_projection, &_mvp, &_model, &_modelIT, &_modelviewIT, &_texture, &_view,
                                &_viewInverse})
        asMatrix(*c) = Math::kqMatrix44fIdentity;
}

void kqBaseVisualContext::setMatrix(uint32_t stack, const kqMatrix44f& m)
{
    if (stack >= KQ_GFX_MATRIX_STACK_MAX)
    {
        Core::kqReportHandler::reportError("setMatrix: no matrix stack %u", stack);
        return;
    }
    _matrices[stack] = m;
    const kqMatrix44f& mv = _matrices[KQ_GFX_MATRIX_STACK_MODELVIEW];
    const kqMatrix44f& p = _matrices[KQ_GFX_MATRIX_STACK_PROJECTION];
    const kqMatrix44f& v = _matrices[KQ_GFX_MATRIX_STACK_VIEW];
    if (stack == KQ_GFX_MATRIX_STACK_PROJECTION)
    {
        _changed.mark(_projection);
        _changed.mark(_mvp);
        Math::multiplyNeon(asMatrix(_mvp), mv, p);
    }
    else if (stack == KQ_GFX_MATRIX_STACK_MODELVIEW)
    {
        _changed.mark(_modelview);
        _changed.mark(_model);
        // The model-view is model times view, so multiplying by the inverse view on the right
        // leaves the model alone.
        Math::multiplyNeon(asMatrix(_model), mv, asMatrix(_viewInverse));
        _changed.mark(_modelviewIT);
        asMatrix(_modelviewIT).invertAffineUniformScale(mv); // a singular matrix leaves what was there
        _changed.mark(_modelIT);
        Math::multiplyNeon(asMatrix(_modelIT), asMatrix(_modelviewIT), v);
        asMatrix(_modelviewIT).transposeInPlace();
        asMatrix(_modelIT).transposeInPlace();
        _changed.mark(_mvp);
        Math::multiplyNeon(asMatrix(_mvp), mv, p);
    }
    else if (stack >= KQ_GFX_MATRIX_STACK_TEXTURE_0 && stack <= KQ_GFX_MATRIX_STACK_TEXTURE_15)
        _changed.mark(_texture);
    else if (stack == KQ_GFX_MATRIX_STACK_VIEW)
    {
        kqMatrix44f w = Math::kqMatrix44fIdentity;
        w.invertAffine(m);
        setIfChanged(_changed, _view, m.m, 16);
        setIfChanged(_changed, _viewInverse, w.m, 16);
        // Floats 12 to 15 of the inverse view are its translation row, which is the eye's position
        // in world space.
        setIfChanged(_changed, _eyepoint, w.m + 12, 4);
    }
}

template <class Visit> void kqBaseVisualContext::visitPacked(const kqVertexFormat& format, Visit visit)
{
    const kqVertexElement* elements = format.getElements();
    for (uint32_t i = 0, n = elements ? format.getElementCount() : 0; i < n; ++i)
    {
        const kqVertexElement& e = elements[i];
        if (e._packType == KQ_VERTEX_PACKTYPE_DEFAULT)
            continue;
        const kqMatrix44f* pack = format.getPackMatrix(i);
        if (!pack)
            continue; // a format without GL element records has no unpack matrix
        if (e._usage == KQ_VERTEX_USAGE_TEXCOORD)
        {
            // Unit 3 maps to entry 2 + 3 = 5 and unit 15 to entry 17; unit 16 would land on 18,
            // the texgen entry.
            if (e._usageIndex > 15)
            {
                Core::kqReportHandler::reportError("applyPackMatrices: no texture unit %u", e._usageIndex);
                continue;
            }
            visit(uint32_t(KQ_GFX_MATRIX_STACK_TEXTURE_0) + e._usageIndex, *pack);
        }
        else if (e._usage == KQ_VERTEX_USAGE_POSITION)
            visit(uint32_t(KQ_GFX_MATRIX_STACK_MODELVIEW), *pack);
    }
}

void kqBaseVisualContext::applyPackMatrices(const kqVertexFormat& format)
{
    visitPacked(format, [this](uint32_t s, const kqMatrix44f& pack) {
        // Each entry has a single save slot, so a restore with the same format must come before
        // the next apply. Otherwise the already folded matrix would be saved as the original.
        _savedMatrices[s] = _matrices[s];
        kqMatrix44f n = _matrices[s];
        n.preMultiply(pack); // the unpack first, then the stored matrix
        setMatrix(s, n);
    });
}

void kqBaseVisualContext::restorePackMatrices(const kqVertexFormat& format)
{
    visitPacked(format, [this](uint32_t s, const kqMatrix44f&) { setMatrix(s, _savedMatrices[s]); });
}

} // namespace Vyx::Gfx::Matrices
