// Input devices and contexts: signals with change flags from the touch view's raw values,
// the touch helpers, drags, and the context's devices and callbacks.
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"
#include "engine/display/input/kqInputContext.h"
#include "engine/display/window/kqWindow.h"

using namespace Vyx::Display;
using Vyx::Math::kqVec2f;

namespace
{

// Registers the core anew for each test and unregisters it afterwards, so the tests release their
// objects before they end.
class InputDevices : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

TEST_F(InputDevices, TouchDeviceStartsWithFifteenZeroSignals)
{
    kqInputDevice* d = kqInputDevice::instantiateFromPool(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->_id, -1);
    EXPECT_EQ(d->getSignalCount(), 15);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(d->getSignalValues()[i], 0.0f);
    // Instantiating the device is enough to make it current for the touch helpers, and releasing
    // it empties the pointer again.
    EXPECT_EQ(kqMouseInput::_zorvaDevice, d);
    d->release();
    EXPECT_EQ(kqMouseInput::_zorvaDevice, nullptr);
    auto* keys = kqKeyboardInputDevice::instantiateFromPool(nullptr);
    auto* mouse = kqMouseInputDevice::instantiateFromPool(nullptr);
    // Both counts come from the enumerations: 209 includes the unnamed gaps between keys, 10 is
    // the mouse's eight button and wheel signals plus X and Y.
    EXPECT_EQ(keys->getSignalCount(), 209);
    EXPECT_EQ(mouse->getSignalCount(), 10);
    EXPECT_EQ(kqMouseInput::_device, mouse);
    keys->release();
    mouse->release();
}

// Runs values through one signal in sequence, so each case is judged against the value the case
// before it left.
TEST_F(InputDevices, ChangesAreMovesBeyondTheEpsilon)
{
    kqInputDevice* d = kqInputDevice::instantiateFromPool(nullptr);
    const struct
    {
        float value;
        bool changed;
    } cases[] = {{4e-7f, false}, {0.0f, false}, {6e-7f, true}, {6e-7f, false}, {1.0f, true}, {1.0f, false}, {0.0f, true}};
    for (const auto& c : cases)
    {
        d->storeHardwareSignal(0, c.value);
        EXPECT_EQ(d->updateFromHardware(), c.changed) << c.value;
        EXPECT_EQ(d->hasSignalChanged(0), c.changed);
        EXPECT_EQ(d->_anySignalsChanged, c.changed);
        // Holds for the unflagged cases too: the signal takes the new value even when the move is
        // too small to count.
        EXPECT_EQ(d->getSignal(0), c.value);
    }
    // A touch that begins and ends between two updates is never seen.
    d->storeHardwareSignal(1, 1.0f);
    d->storeHardwareSignal(1, 0.0f);
    // Only the last raw value, 0, is there when the update samples it, and it equals the stored
    // signal.
    EXPECT_FALSE(d->updateFromHardware());
    EXPECT_FALSE(d->hasSignalChanged(1));
    d->release();
}

TEST_F(InputDevices, MouseTakesOnlyItsPosition)
{
    auto* mouse = kqMouseInputDevice::instantiateFromPool(nullptr);
    // Index 2 is not a position signal, so the call fails and the signal keeps its 0.
    EXPECT_EQ(mouse->setSignal(MouseSignal::kSignalRightButton, 1.0f), Vyx::Core::kFailure);
    EXPECT_EQ(mouse->getSignal(MouseSignal::kSignalRightButton), 0.0f);
    EXPECT_EQ(mouse->setSignal(MouseSignal::kSignalX, 12.0f), Vyx::Core::kSuccess);
    EXPECT_EQ(mouse->getSignal(MouseSignal::kSignalX), 12.0f);
    mouse->release();
}

TEST_F(InputDevices, TouchHelpersAndBoxes)
{
    kqInputDevice* d = kqInputDevice::instantiateFromPool(nullptr);
    d->storeHardwareSignal(TouchSignal::kSignalTouched1, 1.0f);
    d->storeHardwareSignal(TouchSignal::kSignalTouch1X, 10.0f);
    d->storeHardwareSignal(TouchSignal::kSignalTouch1Y, 20.0f);
    d->updateFromHardware();
    EXPECT_TRUE(kqMouseInput::isTouchPressed(0));
    EXPECT_EQ(kqMouseInput::getTouchPosition().x, 10.0f);
    EXPECT_TRUE(kqMouseInput::isPointInBox({10, 20}, {10, 20}, {11, 21}));  // lower edges inside
    EXPECT_FALSE(kqMouseInput::isPointInBox({11, 20}, {10, 20}, {11, 21})); // upper edges outside
    // The press at (10, 20) lies outside this box. Although consume is true, a refused press is
    // not consumed, and the next two lines depend on that.
    EXPECT_FALSE(kqMouseInput::isTouchPressedInBox({0, 0}, {5, 5}, true, true));
    // Accepts the press for being outside, and leaves it in place because consume is false.
    EXPECT_TRUE(kqMouseInput::isTouchPressedInBox({0, 0}, {5, 5}, false, false));
    EXPECT_TRUE(kqMouseInput::isTouchPressedInBox({0, 0}, {50, 50}, true, true));
    EXPECT_FALSE(kqMouseInput::isTouchPressed(0)) << "the press was consumed";
    d->storeHardwareSignal(TouchSignal::kSignalTouched1, 0.0f);
    d->updateFromHardware();
    // The release is seen although the press was consumed: the signal itself stayed at 1, so the
    // drop to 0 sets the change flag again.
    EXPECT_TRUE(kqMouseInput::isTouchReleased(0));
    d->release();
}

// Plays three frames: press at (100, 100), move to (130, 90), release at (140, 80).
TEST_F(InputDevices, DragReportsTheDeltaFromStartToLastPosition)
{
    kqInputDevice* d = kqInputDevice::instantiateFromPool(nullptr);
    kqMouseDrag* drag = kqMouseDrag::instantiateFromPool(nullptr);
    // Signal 0 is the first touch's state, and 5 and 6 are its X and Y.
    auto frame = [&](float touched, float x, float y) {
        d->storeHardwareSignal(0, touched);
        d->storeHardwareSignal(5, x);
        d->storeHardwareSignal(6, y);
        d->updateFromHardware();
    };
    frame(1.0f, 100, 100);
    // The press is outside the box and stays unconsumed, which lets begin succeed on the next
    // line.
    EXPECT_FALSE(drag->beginInBox({0, 0}, {50, 50}));
    EXPECT_TRUE(drag->begin());
    EXPECT_FALSE(drag->begin()) << "already down";
    frame(1.0f, 130, 90);
    kqVec2f delta{};
    EXPECT_TRUE(drag->getDelta(&delta));
    EXPECT_EQ(delta.x, 30.0f);
    EXPECT_FALSE(drag->end(&delta)) << "still touched";
    // The frame that lifts the touch also moves it, and end reads that last position: 140 - 100 =
    // 40 and 80 - 100 = -20.
    frame(0.0f, 140, 80);
    EXPECT_TRUE(drag->end(&delta));
    EXPECT_EQ(delta.x, 40.0f);
    EXPECT_EQ(delta.y, -20.0f);
    EXPECT_FALSE(drag->getDelta(&delta));
    drag->release();
    d->release();
}

TEST_F(InputDevices, ControllerAttachAndDeadZone)
{
    auto* c = kqController::instantiateFromPool(nullptr);
    ASSERT_NE(c, nullptr);
    // Asking for the base class gives an object of the platform's class.
    EXPECT_STREQ(c->getMeta()->_name.c_str(), "kqZorvaController");
    kqInputDevice* d = kqInputDevice::instantiateFromPool(nullptr);
    // Set before attach, which copies the id at that moment.
    d->_id = 3;
    EXPECT_EQ(c->attach(d), Vyx::Core::kSuccess);
    EXPECT_EQ(c->_deviceId, 3);
    EXPECT_EQ(c->_buttons->getCount(), 14);
    c->_leftStick = {0.05f, -0.2f, 0.0f};
    c->_rightStick = {-0.09f, 0.1f, 1.0f};
    // 0.05 and -0.09 are below 0.1 in magnitude and become 0. -0.2 stays, and so does 0.1, which
    // equals the threshold.
    c->applyDeadZone(0.1f);
    EXPECT_EQ(c->_leftStick.x, 0.0f);
    EXPECT_EQ(c->_leftStick.y, -0.2f);
    EXPECT_EQ(c->_rightStick.x, 0.0f);
    EXPECT_EQ(c->_rightStick.y, 0.1f);
    c->release();
    d->release();
}

// Passed as user data, so it must outlive the context that holds its address.
struct CallbackCount
{
    int calls = 0;
    kqBaseInputDevice* device = nullptr;
};

void countSignal(kqBaseInputDevice* device, void* user)
{
    auto* count = static_cast<CallbackCount*>(user);
    ++count->calls;
    count->device = device;
}

TEST_F(InputDevices, ContextMakesOneTouchDeviceAndCallsBackOnChange)
{
    auto* context = kqInputContext::instantiateFromPool(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->getMeta()->_name.c_str(), "kqZorvaInputContext");
    CallbackCount count;
    context->setConnectedCallback(&countSignal, &count);
    ASSERT_EQ(context->createDevices(), Vyx::Core::kSuccess);
    // createDevices does not announce its device even though the connected callback is set
    // beforehand. The counter is thus still 0 when the signal callback starts to use it.
    EXPECT_EQ(count.calls, 0) << "no connected call";
    ASSERT_EQ(context->getDeviceCount(), 1);
    kqInputDevice* d = context->getDevice(0);
    EXPECT_EQ(d->_id, 0);
    EXPECT_EQ(context->findDevice(0), d);
    EXPECT_EQ(context->findDevice(1), nullptr);
    context->setSignalCallback(&countSignal, &count);
    // The raw values are still all 0 and equal the signals, so this update makes no call.
    context->update();
    EXPECT_EQ(count.calls, 0);
    d->storeHardwareSignal(TouchSignal::kSignalTouch3Y, 200.0f);
    context->update();
    EXPECT_EQ(count.calls, 1);
    EXPECT_EQ(count.device, d);
    EXPECT_TRUE(d->hasSignalChanged(TouchSignal::kSignalTouch3Y));
    // The raw value is still 200, so nothing has changed and the count stays at 1.
    context->update();
    EXPECT_EQ(count.calls, 1);
    context->releaseDevices();
    EXPECT_EQ(context->getDeviceCount(), 1) << "the entry stays, empty";
    EXPECT_EQ(context->getDevice(0), nullptr);
    context->update(); // skips the empty entry
    context->release();
}

TEST_F(InputDevices, CallbackKindIsTwoPointersAndNeverReadsItsFunction)
{
    auto* kind = static_cast<kqInputCallbackMetaField*>(kqInputCallbackMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(kind, nullptr);
    // Two pointers of 8 bytes each, which also puts _userData at offset 8.
    EXPECT_EQ(kind->getSize(), 16u);
    ASSERT_EQ(kind->_fieldList.count, 2);
    EXPECT_STREQ(kind->_fieldList[0]->name(), "_function");
    EXPECT_FALSE(kind->_fieldList[0]->isPersistent());
    EXPECT_STREQ(kind->_fieldList[1]->name(), "_userData");
    EXPECT_EQ(kind->_fieldList[1]->_offset, 8);
    auto* array = kqInputCallbackArrayMetaField::instantiateFromPool(nullptr);
    array->_num = 3;
    // The size is read after this call, once _num is set: 3 callbacks of 16 bytes make 48.
    array->updateTypeInfo();
    EXPECT_EQ(array->getSize(), 48u);
    array->release();
}

// Covers the ends of the ranges and the misses: keyboard value 1 falls in a gap, and mouse value
// 11 lies beyond the count entry at 10.
TEST_F(InputDevices, SignalNames)
{
    const struct
    {
        const char* (*name)(int32_t);
        int32_t value;
        const char* expected;
    } cases[] = {{&kqMouseInput::getKeyboardSignalName, 27, "Escape"},
                 {&kqMouseInput::getKeyboardSignalName, 96, "Tilde"},
                 {&kqMouseInput::getKeyboardSignalName, 183, "F12"},
                 {&kqMouseInput::getKeyboardSignalName, 1, nullptr},
                 {&kqMouseInput::getTouchSignalName, 0, "Touched1"},
                 {&kqMouseInput::getTouchSignalName, 14, "Touch5Y"},
                 {&kqMouseInput::getMouseSignalName, 0, "LeftButton"},
                 {&kqMouseInput::getMouseSignalName, 11, nullptr}};
    for (const auto& c : cases)
    {
        const char* got = c.name(c.value);
        if (!c.expected)
            EXPECT_EQ(got, nullptr) << c.value;
        else
            EXPECT_STREQ(got, c.expected);
    }
}

} // namespace
