#include "engine/gfx/catalogue/kqAttrDefaultManager.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Attrs
{

// No prototype: the class is abstract. Its ensure table holds only its own tail.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqAttrDefaultManager)
KQ_NO_FIELDS(kqAttrDefaultManager)

} // namespace Vyx::Attrs
