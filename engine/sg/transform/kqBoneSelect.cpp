#include "engine/sg/transform/kqBoneSelect.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqBlendMatrixSelect)
KQ_FIELDS(kqBlendMatrixSelect)
{
    KQ_OWNED(_blendMatrixIndices);
    KQ_FIELD(_skeletonTransform);
    KQ_FIELD(_skeletonInverseTransform);
}

KQ_IMPLEMENT_CLASS(kqModelViewMatrixBoneSelect)
KQ_FIELDS(kqModelViewMatrixBoneSelect)
{
    KQ_FIELD(_matrixIndex).setDefault(1);
}

KQ_OBJECT_LIST_ROWS(kqModelViewMatrixBoneSelectList, kqModelViewMatrixBoneSelect)

} // namespace Vyx::Sg
