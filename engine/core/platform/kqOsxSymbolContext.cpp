#include "engine/core/platform/kqOsxSymbolContext.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqOsxSymbolContext)
KQ_FIELDS(kqOsxSymbolContext)
{
    r.writeProxy(&kqProgramSymbolContext::getClassMetaSafe);
}

} // namespace Vyx::Core
