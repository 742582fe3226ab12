/*
 * Tells whether the calling thread may use the graphics device, by comparing the device's native
 * handle with the context current on this thread.
 */
#include "engine/attrs/texture/kqAttrUnits.h"

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Attrs
{

bool kqHoldsDevice(Gfx::kqBaseVisualContext* device)
{
    if (!device)
        return false;
    void* context = device->getNativeDeviceHandle();
    return context && vxg::currentContext() == static_cast<vxg::Context*>(context);
}

Gfx::kqVisualContext* kqDeviceHeldHere()
{
    Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent();
    // A current device of another class gives null too.
    return kqHoldsDevice(device) ? dynamic_cast<Gfx::kqVisualContext*>(device) : nullptr;
}

} // namespace Vyx::Attrs
