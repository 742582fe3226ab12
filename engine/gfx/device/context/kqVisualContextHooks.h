#pragma once
// Installs the render device's hooks into the display library: from then on a window
// creates, hands its native handle to, opens and sizes a kqVisualContext.
namespace Vyx::Gfx
{
void kqInstallVisualContextHooks();
}
