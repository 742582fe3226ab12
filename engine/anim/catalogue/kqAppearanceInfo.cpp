/*
 * Defines kqAppearanceInfo's class metadata, with its one field marked for construction and
 * reconstruction, and its list type's.
 */
#include "engine/anim/catalogue/kqAppearanceInfo.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Anim
{

KQ_IMPLEMENT_CLASS(kqAppearanceInfo)
KQ_FIELDS(kqAppearanceInfo)
{
    KQ_FIELD(_skinGraphList).construct(true).reconstruct(true);
}
KQ_OBJECT_LIST_ROWS(kqAppearanceInfoList, kqAppearanceInfo)

} // namespace Vyx::Anim
