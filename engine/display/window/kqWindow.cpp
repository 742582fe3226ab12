#include "engine/display/window/kqWindow.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Display
{

KQ_IMPLEMENT_CLASS(kqWindow)
KQ_NO_FIELDS(kqWindow)

} // namespace Vyx::Display
