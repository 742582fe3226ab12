/*
 * Runs queued work in rounds until a round runs nothing more.
 */
#include "interface/shell/MainQueue.h"

namespace Vyx::Shell {

size_t ManualMainQueue::runPending()
{
    size_t count = 0;
    while (size_t ran = owned.drain())
        count += ran;
    return count;
}

} // namespace Vyx::Shell
