#pragma once
// The input context: the window it serves, its input devices, and three callbacks. Once a
// frame, on the game thread, update turns every device's raw values into signals. On this
// platform every context made through its meta object is a kqZorvaInputContext, with one
// touch device.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/display/input/kqInputDevice.h"

namespace Vyx::Display
{

class kqWindow;
class kqBaseInputDevice;

// A function and its user data: 16 bytes on this host (two native pointers).
struct kqInputCallback
{
    using Function = void (*)(kqBaseInputDevice* device, void* userData);
    Function _function;
    void* _userData;

    void operator()(kqBaseInputDevice* device) const
    {
        if (_function)
            _function(device, _userData);
    }
};
static_assert(sizeof(kqInputCallback) == 2 * sizeof(void*));

// The field kind of one callback. A function address is never read from a file: only
// _userData is persistent, and the context's callback fields are not.
class kqInputCallbackMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqInputCallbackMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqInputCallback)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqInputCallbackArrayMetaField, kqInputCallbackMetaField, kqInputCallback)

class kqInputContext : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqInputContext, Core::kqObject)
public:
    kqWindow* _window;
    kqInputDeviceList* _devices;
    kqKeyboardInputDevice* _keyboard;
    kqMouseInputDevice* _mouse;
    kqInputCallback _connectedCallback;
    kqInputCallback _disconnectedCallback;
    kqInputCallback _signalCallback;

    void setConnectedCallback(kqInputCallback::Function function, void* userData);
    void setDisconnectedCallback(kqInputCallback::Function function, void* userData);
    void setSignalCallback(kqInputCallback::Function function, void* userData);
    kqBaseInputDevice* findDevice(int32_t id) const;

    // Own virtual operations, in slot order.
    virtual Core::kqResult createDevices();
    virtual void releaseDevices() {}
    virtual void update() {}
    virtual int32_t getDeviceCount() const;
    virtual kqInputDevice* getDevice(int32_t index) const;
};

class kqZorvaInputContext : public kqInputContext
{
    KQ_DECLARE_CLASS(kqZorvaInputContext, kqInputContext)
public:
    Core::kqResult createDevices() override;
    // Each device is released and its entry left null (the count stays).
    void releaseDevices() override;
    // Skips released (null) entries.
    void update() override;
    void userRelease() override;
};

} // namespace Vyx::Display
