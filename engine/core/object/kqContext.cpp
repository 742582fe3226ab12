/*
 * Supplies the class registration of kqContext, with an empty field list.
 */
#include "engine/core/object/kqContext.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqContext)
KQ_NO_FIELDS(kqContext)

} // namespace Vyx::Core
