#pragma once
// Threads that hold a GL context. The software rasteriser's calls are deep: a context is
// refused to a thread whose stack is below vxg::kMinGlThreadStack, while engine threads
// default to 64 KB. Other threads keep their size.
#include "engine/core/system/kqThread.h"

namespace Vyx::Gfx
{

// Raises the thread's stack to the GL minimum when it asks for less (a larger request
// stands). Failure, reported, for no thread, a running one or one on its own stack.
Core::kqResult kqPrepareGlThread(Core::kqThread* thread);

} // namespace Vyx::Gfx
