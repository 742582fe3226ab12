/*
 * Turns device values into signals with change flags and answers touch and drag queries from them.
 * For touch, storeHardwareSignal fills the raw array, then updateFromHardware copies it and passes
 * the copy to updateSignals, which compares, flags and stores each value. The kqMouseInput helpers
 * reach the device through a static pointer that the device sets in userInstantiate and clears in
 * userRelease. A press or release is a value plus its change flag, so it must be queried after one
 * update and before the next.
 */
#include "engine/display/input/kqInputDevice.h"

#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Display
{

namespace
{
// The comparison is strict, and a NaN on either side gives false, so a move to or from NaN is not
// flagged.
bool differs(float a, float b)
{
    return std::fabs(a - b) > kqBaseInputDevice::kSignalEpsilon;
}

constexpr int32_t kKeyboardSignalCount = KeyboardSignal::kSignalCount;
constexpr int32_t kMouseSignalCount = MouseSignal::kSignalCount;
} // namespace

// ---- kqBaseInputDevice ----

KQ_IMPLEMENT_CLASS(kqBaseInputDevice)
KQ_FIELDS(kqBaseInputDevice)
{
    KQ_FIELD(_id).setDefault(-1);
    KQ_FIELD(_anySignalsChanged);
    KQ_FIELD(_signals).construct(true).reconstruct(true);
    KQ_FIELD(_signalsChanged).construct(true).reconstruct(true);
}

// Resets every signal and flag to zero, so earlier values are lost even when the count stays the
// same. Does nothing while either list is missing or for a negative count, which keeps the two
// lists equally long.
void kqBaseInputDevice::setSignalCount(int32_t n)
{
    if (!_signals || !_signalsChanged || n < 0)
        return;
    _signals->setCount(n);
    _signalsChanged->setCount(n);
    for (int32_t i = 0; i < n; ++i)
    {
        (*_signals)[i] = 0.0f;
        (*_signalsChanged)[i] = false;
    }
}

int32_t kqBaseInputDevice::getSignalCount() const
{
    return _signals ? _signals->getCount() : 0;
}

// The array must hold at least getSignalCount() values. Null skips the loop: signals and their
// flags stay as they were, and only _anySignalsChanged is cleared.
bool kqBaseInputDevice::updateSignals(const float* values)
{
    const int32_t n = getSignalCount();
    bool any = false;
    for (int32_t i = 0; values && i < n; ++i)
    {
        // The comparison is with the last stored value, which is overwritten even when no change
        // is flagged. Slow drift therefore goes unflagged: 0 to 4e-7 to 8e-7 is two steps of 4e-7,
        // each below the epsilon of 5e-7.
        const bool changed = differs((*_signals)[i], values[i]);
        (*_signalsChanged)[i] = changed;
        (*_signals)[i] = values[i];
        any = any || changed;
    }
    _anySignalsChanged = any;
    return any;
}

kqBaseInputDevice* kqBaseInputDevice::updateSignals(const Core::kqFloatList* values)
{
    const int32_t n = getSignalCount();
    if (!values || values->getCount() >= n)
    {
        // The conditional yields a const float pointer even for null, so this picks the raw
        // overload and does not call itself again.
        updateSignals(values ? values->begin() : nullptr);
        return this;
    }
    // A short list: the signals it does not reach keep their values, unchanged.
    bool any = false;
    for (int32_t i = 0; i < n; ++i)
    {
        // The index test comes first, so a signal beyond the list is neither read from it nor
        // flagged. With 3 values for 15 signals, signals 3 to 14 get false.
        const bool changed = i < values->getCount() && differs((*_signals)[i], (*values)[i]);
        (*_signalsChanged)[i] = changed;
        if (i < values->getCount())
            (*_signals)[i] = (*values)[i];
        any = any || changed;
    }
    _anySignalsChanged = any;
    return this;
}

void kqBaseInputDevice::copySignals(Core::kqFloatList* out) const
{
    if (!out)
        return;
    const int32_t n = getSignalCount();
    out->setCount(n);
    for (int32_t i = 0; i < n; ++i)
        (*out)[i] = (*_signals)[i];
}

float kqBaseInputDevice::getSignal(int32_t index) const
{
    return index >= 0 && index < getSignalCount() ? (*_signals)[index] : 0.0f;
}

bool kqBaseInputDevice::hasSignalChanged(int32_t index) const
{
    return index >= 0 && index < getSignalCount() && (*_signalsChanged)[index];
}

// Clears one flag and leaves the signal's value and _anySignalsChanged alone. Since the value
// stays, a touch consumed at 1 is still flagged as changed when it drops to 0.
void kqBaseInputDevice::clearSignalChanged(int32_t index)
{
    if (index >= 0 && index < getSignalCount())
        (*_signalsChanged)[index] = false;
}

// ---- kqInputDevice ----

KQ_IMPLEMENT_CLASS(kqInputDevice)
KQ_FIELDS(kqInputDevice)
{
    // Raw values are the platform's, written while the game runs: never read from a file.
    KQ_FIELD(_hardwareSignals).persistent(false);
}

void kqInputDevice::userAllocateFields(bool fromFile)
{
    kqBaseInputDevice::userAllocateFields(fromFile);
    setSignalCount(kHardwareSignalCount);
    for (int32_t i = 0; i < kHardwareSignalCount; ++i)
        storeHardwareSignal(i, 0.0f);
}

// The device instantiated last becomes the one the touch helpers read.
void kqInputDevice::userInstantiate(bool fromFile)
{
    kqBaseInputDevice::userInstantiate(fromFile);
    kqMouseInput::_zorvaDevice = this;
}

void kqInputDevice::userRelease()
{
    // The pointer is cleared only if it still names this device, so releasing an older device does
    // not unhook a newer one.
    if (kqMouseInput::_zorvaDevice == this)
        kqMouseInput::_zorvaDevice = nullptr;
    kqBaseInputDevice::userRelease();
}

void kqInputDevice::storeHardwareSignal(int32_t index, float value)
{
    // Relaxed order keeps each float whole but orders nothing between floats: a frame can pair a
    // new X with the previous Y. An index out of range is dropped.
    if (index >= 0 && index < kHardwareSignalCount)
        std::atomic_ref<float>(_hardwareSignals[index]).store(value, std::memory_order_relaxed);
}

float kqInputDevice::loadHardwareSignal(int32_t index) const
{
    if (index < 0 || index >= kHardwareSignalCount)
        return 0.0f;
    // The atomic reference needs a non-const float; the cast is harmless because load writes
    // nothing.
    return std::atomic_ref<float>(const_cast<float&>(_hardwareSignals[index])).load(std::memory_order_relaxed);
}

bool kqInputDevice::updateFromHardware()
{
    // The comparison works on a local copy, so the value compared is also the value stored even if
    // the view writes in between.
    float values[kHardwareSignalCount];
    for (int32_t i = 0; i < kHardwareSignalCount; ++i)
        values[i] = loadHardwareSignal(i);
    if (getSignalCount() == 0)
    {
        _anySignalsChanged = false;
        return false;
    }
    return updateSignals(values);
}

// ---- keyboard and mouse ----

KQ_IMPLEMENT_CLASS(kqKeyboardInputDevice)
KQ_NO_FIELDS(kqKeyboardInputDevice)

void kqKeyboardInputDevice::userAllocateFields(bool fromFile)
{
    kqBaseInputDevice::userAllocateFields(fromFile);
    setSignalCount(kKeyboardSignalCount);
}

KQ_IMPLEMENT_CLASS(kqMouseInputDevice)
KQ_NO_FIELDS(kqMouseInputDevice)

void kqMouseInputDevice::userAllocateFields(bool fromFile)
{
    kqBaseInputDevice::userAllocateFields(fromFile);
    setSignalCount(kMouseSignalCount);
}

void kqMouseInputDevice::userInstantiate(bool fromFile)
{
    kqBaseInputDevice::userInstantiate(fromFile);
    kqMouseInput::_device = this;
}

void kqMouseInputDevice::userRelease()
{
    if (kqMouseInput::_device == this)
        kqMouseInput::_device = nullptr;
    kqBaseInputDevice::userRelease();
}

// Accepts indices 8 and 9 alone, and refuses even those if the signal list is too short. The value
// goes straight into the signal without passing through updateSignals.
Core::kqResult kqMouseInputDevice::setSignal(int32_t index, float value)
{
    if ((index != MouseSignal::kSignalX && index != MouseSignal::kSignalY) || index >= getSignalCount())
        return Core::kFailure;
    (*_signals)[index] = value;
    return Core::kSuccess;
}

KQ_OBJECT_LIST_ROWS(kqInputDeviceList, kqInputDevice)

// ---- controllers ----

KQ_IMPLEMENT_CLASS(kqController)
KQ_FIELDS(kqController)
{
    r.abstractProxy(&kqZorvaController::getClassMetaSafe);
    KQ_FIELD(_device);
    KQ_FIELD(_deviceId);
    KQ_FIELD(_buttons).construct(true).reconstruct(true);
    KQ_FIELD(_leftStick);
    KQ_FIELD(_rightStick);
}

Core::kqResult kqController::attach(kqBaseInputDevice*)
{
    return Core::kFailure;
}

// Works on each component separately, not on the stick's length. The test is strict: with a
// threshold of 0.1, -0.09 becomes 0 and 0.1 stays.
void kqController::applyDeadZone(float threshold)
{
    for (float* c : {&_leftStick.x, &_leftStick.y, &_leftStick.z, &_rightStick.x, &_rightStick.y, &_rightStick.z})
        if (std::fabs(*c) < threshold)
            *c = 0.0f;
}

KQ_IMPLEMENT_CLASS(kqZorvaController)
KQ_FIELDS(kqZorvaController)
{
    r.writeProxy(&kqController::getClassMetaSafe);
}

Core::kqResult kqZorvaController::attach(kqBaseInputDevice* device)
{
    // The new reference is taken before the old one is dropped; otherwise attaching the same
    // device again could destroy it in between.
    if (device)
        device->addRef();
    if (_device)
        _device->release();
    _device = device;
    // The id is copied here, so a later change of the device's _id is not followed. A null device
    // detaches and gives -1.
    _deviceId = device ? device->_id : -1;
    if (_buttons)
    {
        _buttons->setCount(kButtonCount);
        for (int32_t i = 0; i < kButtonCount; ++i)
            (*_buttons)[i] = 0.0f;
    }
    return Core::kSuccess;
}

// ---- touch helpers ----

kqBaseInputDevice* kqMouseInput::_zorvaDevice = nullptr;
kqMouseInputDevice* kqMouseInput::_device = nullptr;

KQ_IMPLEMENT_CLASS(kqMouseInput)
KQ_FIELDS(kqMouseInput)
{
    // The devices enter and leave these themselves; the class holds no reference.
    KQ_STATIC_FIELD("_zorvaDevice", Core::kqObjectRefMetaField, &kqMouseInput::_zorvaDevice)
        .target<kqBaseInputDevice>()
        .refCounted(false);
    KQ_STATIC_FIELD("_device", Core::kqObjectRefMetaField, &kqMouseInput::_device)
        .target<kqMouseInputDevice>()
        .refCounted(false);
}

// Reads slot 1 alone. Without a device the answer is (0, 0), which looks the same as a touch at
// the origin.
Math::kqVec2f kqMouseInput::getTouchPosition()
{
    const kqBaseInputDevice* d = _zorvaDevice;
    return d ? Math::kqVec2f{d->getSignal(TouchSignal::kSignalTouch1X), d->getSignal(TouchSignal::kSignalTouch1Y)}
             : Math::kqVec2f{0.0f, 0.0f};
}

// True for a positive value whose change flag is still set, so a held touch that did not change in
// the last update answers false.
bool kqMouseInput::isTouchPressed(int32_t index)
{
    return _zorvaDevice && _zorvaDevice->getSignal(index) > 0.0f && _zorvaDevice->hasSignalChanged(index);
}

bool kqMouseInput::isTouchReleased(int32_t index)
{
    return _zorvaDevice && std::fabs(_zorvaDevice->getSignal(index)) <= kqBaseInputDevice::kSignalEpsilon &&
           _zorvaDevice->hasSignalChanged(index);
}

void kqMouseInput::consumeTouchChange(int32_t index)
{
    if (_zorvaDevice)
        _zorvaDevice->clearSignalChanged(index);
}

bool kqMouseInput::isPointInBox(const Math::kqVec2f& p, const Math::kqVec2f& min, const Math::kqVec2f& max)
{
    return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y;
}

bool kqMouseInput::isTouchInBox(const Math::kqVec2f& min, const Math::kqVec2f& max)
{
    return isPointInBox(getTouchPosition(), min, max);
}

bool kqMouseInput::isTouchPressedInBox(const Math::kqVec2f& min, const Math::kqVec2f& max, bool inside, bool consume)
{
    if (!isTouchPressed(TouchSignal::kSignalTouched1))
        return false;
    // The box is tested before consuming, so a rejected press stays available to the next caller.
    // With inside false, it is presses outside the box that are accepted.
    if (isTouchInBox(min, max) != inside)
        return false;
    if (consume)
        consumeTouchChange(TouchSignal::kSignalTouched1);
    return true;
}

KQ_IMPLEMENT_CLASS(kqMouseDrag)
KQ_FIELDS(kqMouseDrag)
{
    KQ_FIELD(_button);
    KQ_FIELD(_down);
    KQ_FIELD(_startPosition);
}

bool kqMouseDrag::begin()
{
    if (_down || !kqMouseInput::isTouchPressed(_button))
        return false;
    // Consuming hides the press from later callers in the same frame.
    kqMouseInput::consumeTouchChange(_button);
    _down = true;
    _startPosition = kqMouseInput::getTouchPosition();
    return true;
}

bool kqMouseDrag::beginInBox(const Math::kqVec2f& min, const Math::kqVec2f& max)
{
    // begin consumes the press, so the box must be checked first; a press outside it is left for
    // others.
    if (_down || !kqMouseInput::isTouchPressed(_button) || !kqMouseInput::isTouchInBox(min, max))
        return false;
    return begin();
}

// Returns false and leaves the output untouched when no drag is active. A null output just asks
// whether one is.
bool kqMouseDrag::getDelta(Math::kqVec2f* out) const
{
    if (!_down)
        return false;
    const Math::kqVec2f p = kqMouseInput::getTouchPosition();
    if (out)
        *out = {p.x - _startPosition.x, p.y - _startPosition.y};
    return true;
}

// Must be called in the frame of the release, since the next update with an unchanged value clears
// the flag that isTouchReleased needs.
bool kqMouseDrag::end(Math::kqVec2f* out)
{
    if (!_down || !kqMouseInput::isTouchReleased(_button))
        return false;
    // The delta is read before _down is cleared, because getDelta refuses once the drag is over.
    getDelta(out);
    _down = false;
    return true;
}

} // namespace Vyx::Display
