/*
 * Registers the single value field of each value object, then the lists that hold such objects.
 */
#include "engine/utils/values/kqValueObjects.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Utils
{

using namespace Core;

KQ_IMPLEMENT_CLASS(kqVec4fObject)
KQ_FIELDS(kqVec4fObject)
{
    KQ_FIELD(_value);
}

KQ_IMPLEMENT_CLASS(kqVec3fObject)
KQ_FIELDS(kqVec3fObject)
{
    KQ_FIELD(_value);
}

KQ_IMPLEMENT_CLASS(kqMatrixObject)
KQ_FIELDS(kqMatrixObject)
{
    KQ_FIELD(_m);
}

// Each element class has two list classes, one counting references and one not, and both rows name
// the same element class.
KQ_OBJECT_LIST_ROWS(kqVec4fObjectList, kqVec4fObject)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedVec4fObjectList, kqVec4fObject)
KQ_OBJECT_LIST_ROWS(kqVec3fObjectList, kqVec3fObject)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedVec3fObjectList, kqVec3fObject)
KQ_OBJECT_LIST_ROWS(kqMatrixObjectList, kqMatrixObject)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedMatrixObjectList, kqMatrixObject)

} // namespace Vyx::Utils
