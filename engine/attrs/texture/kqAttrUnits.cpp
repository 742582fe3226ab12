#include "engine/attrs/texture/kqAttrUnits.h"

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Attrs
{

void kqTakeStoredUnit(int32_t unit, int32_t count, int16_t* cached, const char* className,
                      std::atomic<bool>& reported)
{
    if (unit == -1)
        return;
    if (unit >= 0 && unit < count)
    {
        *cached = int16_t(unit);
        return;
    }
    *cached = -1;
    if (!reported.exchange(true))
        Core::kqReportHandler::reportError("%s: unit %d read from a file is outside 0 to %d; the attribute is skipped.",
                                           className, unit, count - 1);
}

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
    return kqHoldsDevice(device) ? dynamic_cast<Gfx::kqVisualContext*>(device) : nullptr;
}

} // namespace Vyx::Attrs
