/*
 * Holds a set of input devices, answers lookups in it, and passes device changes on to a stored
 * callback. The generic context keeps the callbacks and the list but cannot create devices. The
 * platform context adds one device, polls the list in update and drops the devices on release. The
 * list must exist before devices are created; without it, lookups find nothing and update does
 * nothing.
 */
#include "engine/display/input/kqInputContext.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/display/window/kqWindow.h"

namespace Vyx::Display
{

void kqInputCallbackMetaField::initKind()
{
    Core::kqCompoundMetaField::initKind();
    // The members are added only once; a second call finds the list filled and leaves it alone.
    if (_fieldList.count != 0)
        return;
    auto* function = Core::kqNewMetaField<Core::kqRawRefMetaField>(getMemoryPool());
    // Only the function member loses its persistent flag, since a code address means nothing
    // outside the running process.
    if (function)
        function->_properties &= ~Core::kqMetaField::kPersistent;
    addMember(function, "_function", int32_t(offsetof(kqInputCallback, _function)));
    addMember(Core::kqNewMetaField<Core::kqRawRefMetaField>(getMemoryPool()), "_userData",
              int32_t(offsetof(kqInputCallback, _userData)));
}

KQ_IMPLEMENT_FIELD_KIND(kqInputCallbackMetaField)
KQ_NO_FIELDS(kqInputCallbackMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqInputCallbackArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqInputCallbackArrayMetaField)

KQ_IMPLEMENT_CLASS(kqInputContext)
KQ_FIELDS(kqInputContext)
{
    r.abstractProxy(&kqZorvaInputContext::getClassMetaSafe);
    KQ_FIELD(_window);
    KQ_FIELD(_devices).construct(true).reconstruct(true);
    KQ_FIELD(_keyboard);
    KQ_FIELD(_mouse);
    KQ_FIELD_AS(_connectedCallback, kqInputCallbackMetaField).persistent(false);
    KQ_FIELD_AS(_disconnectedCallback, kqInputCallbackMetaField).persistent(false);
    KQ_FIELD_AS(_signalCallback, kqInputCallbackMetaField).persistent(false);
}

void kqInputContext::setConnectedCallback(kqInputCallback::Function function, void* userData)
{
    _connectedCallback = {function, userData};
}

void kqInputContext::setDisconnectedCallback(kqInputCallback::Function function, void* userData)
{
    _disconnectedCallback = {function, userData};
}

void kqInputContext::setSignalCallback(kqInputCallback::Function function, void* userData)
{
    _signalCallback = {function, userData};
}

kqBaseInputDevice* kqInputContext::findDevice(int32_t id) const
{
    if (!_devices)
        return nullptr;
    // Empty slots are skipped, because releaseDevices leaves nulls in the list.
    for (kqInputDevice* device : *_devices)
        if (device && device->_id == id)
            return device;
    return nullptr;
}

Core::kqResult kqInputContext::createDevices()
{
    // The generic context has no devices to create, so a derived class must override this.
    return Core::kFailure;
}

int32_t kqInputContext::getDeviceCount() const
{
    return _devices ? _devices->size() : 0;
}

kqInputDevice* kqInputContext::getDevice(int32_t index) const
{
    // Without a list the count is 0, so every index fails the test and the list is not touched.
    return index >= 0 && index < getDeviceCount() ? (*_devices)[index] : nullptr;
}

KQ_IMPLEMENT_CLASS(kqZorvaInputContext)
KQ_FIELDS(kqZorvaInputContext)
{
    r.writeProxy(&kqInputContext::getClassMetaSafe);
}

Core::kqResult kqZorvaInputContext::createDevices()
{
    if (!_devices)
        return Core::kFailure;
    kqInputDevice* device = kqInputDevice::instantiateFromPool(getMemoryPool());
    if (!device)
        return Core::kFailure;
    device->_id = 0;
    const Core::kqResult r = _devices->append(device);
    device->release(); // the list holds it now
    return r;
}

void kqZorvaInputContext::releaseDevices()
{
    if (!_devices)
        return;
    // The slots are emptied but the list keeps its length, so getDeviceCount still counts them and
    // getDevice answers null.
    for (int32_t i = 0; i < _devices->size(); ++i)
        if (kqInputDevice* device = (*_devices)[i])
        {
            _devices->data()[i] = nullptr; // the list's reference goes with the release below
            device->release();
        }
}

void kqZorvaInputContext::update()
{
    if (!_devices)
        return;
    for (kqInputDevice* device : *_devices)
        if (device && device->updateFromHardware())
            _signalCallback(device);
}

void kqZorvaInputContext::userRelease()
{
    // Devices go first, while the list is still there to walk, and the base class releases the
    // rest.
    releaseDevices();
    kqInputContext::userRelease();
}

} // namespace Vyx::Display
