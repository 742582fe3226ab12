#pragma once
// Input devices: raw values turned into signals with change flags. The touch device's raw
// values are written by the interface's touch view on the main thread, each one as an
// atomic 32-bit float without a lock; the game thread copies them once a frame.
#include <atomic>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/display/input/kqInputEnums.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Display
{

class kqBaseInputDevice : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBaseInputDevice, Core::kqObject)
public:
    // Values closer than this are the same value.
    static constexpr float kSignalEpsilon = 5e-7f;

    int32_t _id;
    bool _anySignalsChanged;
    Core::kqFloatList* _signals;
    Core::kqBoolList* _signalsChanged;

    void setSignalCount(int32_t n);
    int32_t getSignalCount() const;
    // New values for every signal (extra values are ignored, missing ones leave theirs).
    kqBaseInputDevice* updateSignals(const Core::kqFloatList* values);
    bool updateSignals(const float* values);
    void copySignals(Core::kqFloatList* out) const;
    float getSignal(int32_t index) const;
    bool hasSignalChanged(int32_t index) const;
    void clearSignalChanged(int32_t index);
};

class kqInputDevice : public kqBaseInputDevice
{
    KQ_DECLARE_CLASS(kqInputDevice, kqBaseInputDevice)
public:
    static constexpr int32_t kHardwareSignalCount = TouchSignal::kSignalCount;

    float _hardwareSignals[kHardwareSignalCount];

    void userAllocateFields(bool fromFile) override;
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // The raw values' address: what the platform's touch view writes, through the two
    // accessors below (atomic, relaxed).
    float* getSignalValues() { return _hardwareSignals; }
    void storeHardwareSignal(int32_t index, float value);
    float loadHardwareSignal(int32_t index) const;
    // Signals from the raw values; answers whether any changed.
    bool updateFromHardware();
};

class kqKeyboardInputDevice : public kqBaseInputDevice
{
    KQ_DECLARE_CLASS(kqKeyboardInputDevice, kqBaseInputDevice)
public:
    void userAllocateFields(bool fromFile) override;
    int32_t getPendingCharacter() const { return 0; }
};

class kqMouseInputDevice : public kqBaseInputDevice
{
    KQ_DECLARE_CLASS(kqMouseInputDevice, kqBaseInputDevice)
public:
    void userAllocateFields(bool fromFile) override;
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    // Only the position (kSignalX, kSignalY) can be set.
    Core::kqResult setSignal(int32_t index, float value);
    int32_t getCursorShape() const { return 0; }
};

KQ_DECLARE_OBJECT_LIST(kqInputDeviceList, kqInputDevice)

class kqController : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqController, Core::kqObject)
public:
    kqBaseInputDevice* _device;
    int32_t _deviceId;
    Core::kqFloatList* _buttons;
    Math::kqVec3f _leftStick;
    Math::kqVec3f _rightStick;

    virtual Core::kqResult attach(kqBaseInputDevice* device);
    virtual void update() {}
    // Stick components smaller than the threshold become 0.
    void applyDeadZone(float threshold);
};

class kqZorvaController : public kqController
{
    KQ_DECLARE_CLASS(kqZorvaController, kqController)
public:
    Core::kqResult attach(kqBaseInputDevice* device) override;
};

// Touch helpers over the current touch device (slot 1's position is signals 5 and 6).
class kqMouseInput : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqMouseInput, Core::kqObject)
public:
    static kqBaseInputDevice* _zorvaDevice;
    static kqMouseInputDevice* _device;

    static Math::kqVec2f getTouchPosition();
    static bool isTouchPressed(int32_t index);
    static bool isTouchReleased(int32_t index);
    static void consumeTouchChange(int32_t index);
    // Lower edges inside, upper edges outside.
    static bool isPointInBox(const Math::kqVec2f& p, const Math::kqVec2f& min, const Math::kqVec2f& max);
    static bool isTouchInBox(const Math::kqVec2f& min, const Math::kqVec2f& max);
    static bool isTouchPressedInBox(const Math::kqVec2f& min, const Math::kqVec2f& max, bool inside, bool consume);
    static const char* getTouchSignalName(int32_t index) { return kqTouchSignalName(index); }
    static const char* getMouseSignalName(int32_t value) { return kqMouseSignalName(value); }
    static const char* getKeyboardSignalName(int32_t value) { return kqKeyboardSignalName(value); }
};

class kqMouseDrag : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqMouseDrag, Core::kqObject)
public:
    int32_t _button;
    bool _down;
    Math::kqVec2f _startPosition;

    bool begin();
    bool beginInBox(const Math::kqVec2f& min, const Math::kqVec2f& max);
    bool getDelta(Math::kqVec2f* out) const;
    bool end(Math::kqVec2f* out);
};

} // namespace Vyx::Display
