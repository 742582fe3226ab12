#pragma once
// The matrix stack of a transform walk (its top is the accumulated transform) and the
// stacks of volumes, volume lists and matrix-object lists.
#include "engine/math/linear/kqMatrix44.h"
#include "engine/utils/containers/kqStacks.h"
#include "engine/utils/values/kqValueObjects.h"

namespace Vyx::Utils
{

class kqMatrixStack : public kqTDataStack<Math::kqMatrix44f>
{
    KQ_DECLARE_CLASS_OVER(kqMatrixStack, kqTDataStack<Math::kqMatrix44f>, Core::kqDataList)
    kqMatrixStack() = default;

    using kqTDataStack<Math::kqMatrix44f>::push;
    // A copy of the top; an empty stack's transform is the identity, so it pushes that.
    // The index of the new top, -1 when the stack cannot grow.
    int32_t push();
    // Pushes m x top (m alone on an empty stack).
    int32_t pushPreMultiply(const Math::kqMatrix44f& m);
    // Pushes top x m (m alone on an empty stack).
    int32_t pushPostMultiply(const Math::kqMatrix44f& m);
    // top = m x top and top = top x m in place; an empty stack has no top to change and
    // reports failure.
    Core::kqResult preMultiply(const Math::kqMatrix44f& m);
    Core::kqResult postMultiply(const Math::kqMatrix44f& m);
};

class kqVolumeStack : public kqNonRefCountedObjectStack
{
    KQ_DECLARE_CLASS(kqVolumeStack, kqNonRefCountedObjectStack)
public:
    kqVolumeStack() = default;
};

class kqVolumeListStack : public kqNonRefCountedObjectStack
{
    KQ_DECLARE_CLASS(kqVolumeListStack, kqNonRefCountedObjectStack)
public:
    kqVolumeListStack() = default;
};

class kqNonRefCountedMatrixObjectListStack : public kqNonRefCountedObjectStack
{
    KQ_DECLARE_CLASS(kqNonRefCountedMatrixObjectListStack, kqNonRefCountedObjectStack)
public:
    kqNonRefCountedMatrixObjectListStack() = default;
};

} // namespace Vyx::Utils
