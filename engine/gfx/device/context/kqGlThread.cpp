/*
 * Prepares a thread to hold a GL context by raising a stack size that is too small, after turning
 * away threads whose stack cannot be changed.
 */
#include "engine/gfx/device/context/kqGlThread.h"

#include "engine/core/system/kqReportHandler.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx
{

Core::kqResult kqPrepareGlThread(Core::kqThread* thread)
{
    if (!thread)
    {
        Core::kqReportHandler::reportError("kqPrepareGlThread: no thread");
        return Core::kFailure;
    }
    if (thread->_userStack)
    {
        Core::kqReportHandler::reportError("kqPrepareGlThread: thread \"%s\" runs on its own stack", thread->getName());
        return Core::kFailure;
    }
    // Tested before setStackSize, so a running thread whose stack is already big enough still
    // succeeds.
    if (thread->_stackSize >= vxg::kMinGlThreadStack)
        return Core::kSuccess;
    if (thread->setStackSize(unsigned(vxg::kMinGlThreadStack)) != Core::kSuccess)
    {
        Core::kqReportHandler::reportError("kqPrepareGlThread: thread \"%s\" is running; its stack stays", thread->getName());
        return Core::kFailure;
    }
    return Core::kSuccess;
}

} // namespace Vyx::Gfx
