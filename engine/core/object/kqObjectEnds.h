#pragma once
// Last releases nested deep in other objects' ends wait for the end above them, so the stack
// stays bounded (kqObject::releaseSlow). An owner whose objects live in memory it frees right
// after releasing them (a directory's loaded images) takes the mark before releasing and,
// before freeing, ends what its releases left waiting.
#include <cstddef>

namespace Vyx::Core
{

size_t kqWaitingEndsMark();
void kqFinishEndsAbove(size_t mark);

} // namespace Vyx::Core
