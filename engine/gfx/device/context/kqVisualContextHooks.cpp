// The window's way to the render device: the hooks the display library calls to create,
// hand the native window to, open and size the device.
#include "engine/gfx/device/context/kqVisualContextHooks.h"

#include "engine/core/object/kqMetaObject.h"
#include "engine/display/window/kqWindow.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx
{

namespace
{

// Connects the display library's window to the render device through four plain functions held in
// one table. The window creates the device as a kqObject, hands it the native handle, opens it and
// asks for its colour surface size. The calls after creation check the object's type first, so a
// null object or one of another type does nothing or yields false.
Core::kqObject* hookCreate(Core::kqMemoryPool* pool)
{
    return Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), pool);
}

kqBaseVisualContext* asDevice(Core::kqObject* object)
{
    return object && object->isOfType(kqBaseVisualContext::getClassMetaSafe())
               ? static_cast<kqBaseVisualContext*>(object)
               : nullptr;
}

void hookSetNativeWindowHandle(Core::kqObject* object, void* handle)
{
    if (kqBaseVisualContext* device = asDevice(object))
        device->setNativeWindowHandle(handle);
}

bool hookOpen(Core::kqObject* object, const Display::kqVideoFormat& format)
{
    kqBaseVisualContext* device = asDevice(object);
    if (!device)
        return false;
    // Just these four fields come from the window; the others keep their default initialisation.
    kqVideoFormat full;
    full._windowName = format._windowName;
    full._width = format._width;
    full._height = format._height;
    full._context = format._context;
    return device->open(&full) == Core::kSuccess;
}

// When this returns false, neither output has been written.
bool hookColorSurfaceSize(Core::kqObject* object, int32_t* width, int32_t* height)
{
    kqBaseVisualContext* device = asDevice(object);
    kqSurface* color = device ? device->getBackBufferColorSurface() : nullptr;
    if (!color)
        return false;
    if (width)
        *width = color->_width;
    if (height)
        *height = color->_height;
    return true;
}

// The table has static storage because its address is what gets installed.
const Display::kqVisualContextHooks kHooks{&hookCreate, &hookSetNativeWindowHandle, &hookOpen,
                                           &hookColorSurfaceSize};

} // namespace

void kqInstallVisualContextHooks()
{
    Display::kqSetVisualContextHooks(&kHooks);
}

} // namespace Vyx::Gfx
