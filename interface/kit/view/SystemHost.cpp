/*
 * Holds one host pointer, which it does not delete, and an idle-timer flag that keeps its value
 * whether or not a host is installed.
 */
#include "interface/kit/view/SystemHost.h"

namespace Vyx::Kit
{

namespace
{
SystemHost* host = nullptr;
bool idleDisabled = false;
} // namespace

SystemHost* SystemHost::installed() { return host; }

void SystemHost::install(SystemHost* h)
{
    host = h;
    // Replays a flag set before this host was installed.
    if (host && idleDisabled)
        host->setIdleTimerDisabled(true);
}

bool IdleTimer::isDisabled() { return idleDisabled; }

void IdleTimer::setDisabled(bool disabled)
{
    if (disabled == idleDisabled)
        return;
    idleDisabled = disabled;
    if (host)
        host->setIdleTimerDisabled(disabled);
}

} // namespace Vyx::Kit
