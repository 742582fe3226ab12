#include "engine/core/system/kqNamedObject.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqNamedObject)
KQ_FIELDS(kqNamedObject)
{
    KQ_FIELD(_name);
}

} // namespace Vyx::Core
