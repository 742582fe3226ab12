/*
 * Keeps a window's size, title and open flag, and holds one counted reference to a render device
 * reached through a process-wide table of hooks. The base class stores values and refuses to open.
 * The derived class settles size and title, creates a device if it has none, hands it the native
 * handle, opens it and takes over its surface size. Hooks therefore have to be installed before
 * open is called. Both classes change the device through one helper, which keeps the reference
 * count balanced.
 */
#include "engine/display/window/kqWindow.h"

#include <atomic>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Display
{

namespace
{
// Holds the installer's pointer, not a copy, so the table must outlive its use here. The release
// store pairs with the acquire load, so a thread that sees the pointer also sees the table's
// contents.
std::atomic<const kqVisualContextHooks*> gHooks{nullptr};

// Takes the new reference before dropping the old one, and updates the field in between, so
// anything run by the old device's release already finds the new value. Setting the same device
// again leaves the count alone.
void setDevice(kqWindow& window, Core::kqObject* device)
{
    if (device == window._vc)
        return;
    if (device)
        device->addRef();
    Core::kqObject* old = window._vc;
    window._vc = device;
    if (old)
        old->release();
}
} // namespace

void kqSetVisualContextHooks(const kqVisualContextHooks* hooks)
{
    gHooks.store(hooks, std::memory_order_release);
}

const kqVisualContextHooks* kqGetVisualContextHooks()
{
    return gHooks.load(std::memory_order_acquire);
}

KQ_IMPLEMENT_CLASS(kqWindow)
KQ_FIELDS(kqWindow)
{
    r.abstractProxy(&kqZorvaWindow::getClassMetaSafe);
    KQ_FIELD_AS(_givenWindowHandle, Core::kqRawRefMetaField).persistent(false);
    KQ_FIELD(_width).setDefault(640);
    KQ_FIELD(_height).setDefault(480);
    KQ_FIELD(_vc);
    KQ_FIELD(_winName);
    KQ_FIELD(_open);
}

void kqWindow::userRelease()
{
    setDevice(*this, nullptr);
    Core::kqObject::userRelease();
}

bool kqWindow::open(const kqVideoFormat*)
{
    return false;
}

void kqWindow::close()
{
    _open = false;
}

void kqWindow::setTitle(const char* title)
{
    _winName = title;
}

// The window always covers the screen.
void kqWindow::setPosition(int32_t, int32_t) {}

void kqWindow::getPosition(int32_t* x, int32_t* y) const
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}

void kqWindow::setSize(int32_t width, int32_t height)
{
    _width = width;
    _height = height;
}

void kqWindow::getSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = _width;
    if (height)
        *height = _height;
}

bool kqWindow::setVisualContext(Core::kqObject* device)
{
    setDevice(*this, device);
    return true;
}

KQ_IMPLEMENT_CLASS(kqZorvaWindow)
KQ_FIELDS(kqZorvaWindow)
{
    r.writeProxy(&kqWindow::getClassMetaSafe);
    r.inheritedAs<Core::kqIntMetaField>("_width").setDefault(320);
    r.inheritedAs<Core::kqIntMetaField>("_height").setDefault(480);
}

bool kqZorvaWindow::open(const kqVideoFormat* format)
{
    kqVideoFormat used = format ? *format : kqVideoFormat{};
    // One missing dimension discards both: -1 x 100 on a 320 x 480 window becomes 320 x 480, not
    // 320 x 100.
    if (used._width == -1 || used._height == -1)
    {
        used._width = _width;
        used._height = _height;
    }
    // Size and title are stored before a device is tried, so they stay changed when the open
    // fails.
    _width = used._width;
    _height = used._height;
    _winName = used._windowName ? used._windowName : kDefaultTitle;
    const kqVisualContextHooks* hooks = kqGetVisualContextHooks();
    if (!_vc && hooks && hooks->create)
        if (Core::kqObject* device = hooks->create(getMemoryPool()))
        {
            setDevice(*this, device);
            device->release(); // the window's reference is the one left
        }
    // A device supplied through setVisualContext still needs the hooks, since opening goes through
    // them.
    if (!_vc || !hooks)
    {
        _open = false;
        return false;
    }
    if (hooks->setNativeWindowHandle)
        hooks->setNativeWindowHandle(_vc, _givenWindowHandle);
    // A refused open keeps the device, so the next attempt reuses it; close drops it.
    if (!hooks->open || !hooks->open(_vc, used))
    {
        _open = false;
        return false;
    }
    _open = true;
    // The locals start from the requested size, and the fields change only when the query
    // succeeds.
    int32_t w = _width, h = _height;
    if (hooks->getColorSurfaceSize && hooks->getColorSurfaceSize(_vc, &w, &h))
    {
        _width = w;
        _height = h;
    }
    return true;
}

void kqZorvaWindow::close()
{
    setDevice(*this, nullptr);
    _winName = nullptr;
    _open = false;
}

void kqZorvaWindow::setTitle(const char* title)
{
    if (title && *title)
        _winName = title;
}

bool kqZorvaWindow::setVisualContext(Core::kqObject* device)
{
    // A device can be replaced through this call but not removed; close does that.
    if (!device)
        return false;
    setDevice(*this, device);
    return true;
}

} // namespace Vyx::Display
