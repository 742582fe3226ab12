/*
 * Builds accumulated transforms by pushing a copy of the top and multiplying that copy, so the
 * entries below keep their values for a later pop. The multiply calls without a push change the
 * top itself. The rest registers the matrix stack and three object stacks.
 */
#include "engine/utils/values/kqMatrixStack.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Utils
{

using namespace Core;
using Math::kqMatrix44f;

int32_t kqMatrixStack::push()
{
    return isEmpty() ? push(Math::kqMatrix44fIdentity) : push(top());
}

int32_t kqMatrixStack::pushPreMultiply(const kqMatrix44f& m)
{
    if (isEmpty())
        return push(m);
    const kqMatrix44f factor = m; // m may be an element of the block the push moves
    int32_t at = push(top());
    // When the push fails the old top is still on top, and multiplying would corrupt the caller's
    // current transform.
    if (at >= 0)
        top().preMultiply(factor);
    return at;
}

int32_t kqMatrixStack::pushPostMultiply(const kqMatrix44f& m)
{
    if (isEmpty())
        return push(m);
    // Copied before the push for the same reason as in pushPreMultiply.
    const kqMatrix44f factor = m;
    int32_t at = push(top());
    if (at >= 0)
        top().postMultiply(factor);
    return at;
}

// Overwrites the top, so its earlier value is lost unless the caller pushed first.
kqResult kqMatrixStack::preMultiply(const kqMatrix44f& m)
{
    if (isEmpty())
        return kFailure;
    top().preMultiply(m);
    return kSuccess;
}

kqResult kqMatrixStack::postMultiply(const kqMatrix44f& m)
{
    if (isEmpty())
        return kFailure;
    top().postMultiply(m);
    return kSuccess;
}

KQ_IMPLEMENT_CLASS(kqMatrixStack)
KQ_FIELDS(kqMatrixStack)
{
    // Describes the inherited _data block as matrix elements, with an alignment of 4.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<Math::kqMatrix44fMetaField>().memTypeAlignment(4);
}

// Stacks that hold objects of one class without counting them: their class registers first.
#define KQ_UTILS_CLASS_STACK_ROWS(X, Element)                                                                \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.ensure(&Element::getClassMetaSafe);                                                                \
    }

// These stacks register no fields of their own, just the class and its need for the element class.
KQ_UTILS_CLASS_STACK_ROWS(kqVolumeStack, Math::kqVolume)
KQ_UTILS_CLASS_STACK_ROWS(kqVolumeListStack, Math::kqVolumeList)
KQ_UTILS_CLASS_STACK_ROWS(kqNonRefCountedMatrixObjectListStack, kqNonRefCountedMatrixObjectList)

#undef KQ_UTILS_CLASS_STACK_ROWS

} // namespace Vyx::Utils
