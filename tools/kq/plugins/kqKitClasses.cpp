// The interface kit's records as a class plug-in of the engine tool: kq dump and kq convert
// read the interface files (nibs).
#include "interface/kit/nib/NibRecords.h"
#include "tools/kq/kqCommandTable.h"

namespace Vyx::Tools
{

KQ_TOOL_CLASSES(kit, "Kit", &Kit::registerNibClasses)

} // namespace Vyx::Tools
