#include "game/play/EngineInput.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "engine/core/object/kqObjectMemory.h"
#include "engine/display/input/kqInputContext.h"
#include "engine/display/window/kqWindow.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game {

namespace {
Display::kqInputContext* gContext = nullptr;
// The touch view's thread writes through the context while the game thread makes and ends
// it: a write holds this lock, so it never reaches a device the end has let go.
std::mutex gContextLock;
// Per slot, one bit: the touched value last written, and a press written since the last
// frame's copy. Written by the touch view's thread, taken by the game thread.
std::atomic<uint32_t> gWrittenDown{0};
std::atomic<uint32_t> gPressLatch{0};
} // namespace

bool EngineInput::setUp(Display::kqWindow* window)
{
    shutDown();
    Display::kqInputContext* context = Display::kqInputContext::instantiateFromPool(Core::kqObjectPoolByName("Input"));
    if (!context)
        return false;
    if (window)
        window->addRef();
    context->_window = window;
    if (context->createDevices() != Core::kSuccess || !context->getDevice(0))
    {
        context->release();
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(gContextLock);
        gContext = context;
    }
    for (int32_t slot = 0; slot < TouchInput::kTouchCount; ++slot)
        writeTouch(slot, false, 0.0f, 0.0f);
    gPressLatch.store(0);
    return true;
}

void EngineInput::shutDown()
{
    Display::kqInputContext* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(gContextLock);
        context = gContext;
        gContext = nullptr;
    }
    if (!context)
        return;
    context->releaseDevices();
    context->release();
}

Display::kqInputContext* EngineInput::getCurrentContext()
{
    return gContext;
}

Display::kqInputDevice* EngineInput::getTouchDevice()
{
    return gContext ? gContext->getDevice(0) : nullptr;
}

void EngineInput::writeTouch(int32_t slot, bool down, float x, float y)
{
    std::lock_guard<std::mutex> hold(gContextLock);
    Display::kqInputDevice* device = getTouchDevice();
    if (!device || slot < 0 || slot >= TouchInput::kTouchCount)
        return;
    // Place first: a reader that sees the new touched value mostly sees its place too.
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouch1X + 2 * slot, x);
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouch1Y + 2 * slot, y);
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouched1 + slot, down ? 1.0f : 0.0f);
    const uint32_t bit = 1u << slot;
    const uint32_t was = down ? gWrittenDown.fetch_or(bit) : gWrittenDown.fetch_and(~bit);
    // After the touched value: a frame that takes the latch has the value or an earlier copy.
    if (down && !(was & bit))
        gPressLatch.fetch_or(bit);
}

void EngineInput::create()
{
    if (!TouchInput::getInstance())
        _made = new TouchInput;
}

void EngineInput::destroy()
{
    delete _made;
    _made = nullptr;
}

bool EngineInput::exists() const
{
    return TouchInput::getInstance() != nullptr;
}

void EngineInput::update()
{
    if (TouchInput* input = TouchInput::getInstance())
        input->update();
}

bool EngineInput::isTouch0Down() const
{
    const TouchInput* input = TouchInput::getInstance();
    return input && input->getFirstTouch().down;
}

uint32_t EngineInput::getTouchButtonBits() const
{
    const TouchInput* input = TouchInput::getInstance();
    return input ? uint32_t(input->getButtonBits()) : 0u;
}

void EngineInput::updateDevice()
{
    _signalCount = 0;
    if (!gContext)
        return;
    gContext->update();
    const Display::kqInputDevice* device = getTouchDevice();
    if (!device || !device->_signals)
        return;
    const size_t count = size_t(device->getSignalCount());
    if (count < std::size(_signals))
        return;
    const float* copied = device->_signals->begin();
    for (size_t i = 0; i < std::size(_signals); ++i)
        _signals[i] = copied[i];
    _signalCount = std::size(_signals);
    // A touch down and up again since the last copy: down in this frame, up in the next,
    // at the place it was lifted (a lifted touch keeps its place). A new press right after a
    // tap so shown waits one frame, so that the tap's release is seen between the two.
    const uint32_t pressed = gPressLatch.exchange(0) | _carried;
    uint32_t shown = 0;
    _carried = 0;
    for (int32_t slot = 0; slot < TouchInput::kTouchCount; ++slot)
    {
        const uint32_t bit = 1u << slot;
        float& touched = _signals[Display::TouchSignal::kSignalTouched1 + slot];
        if (!(pressed & bit))
            continue;
        if (_tapShown & bit)
        {
            touched = 0.0f;
            _carried |= bit;
        }
        else if (touched < 0.5f)
        {
            touched = 1.0f;
            shown |= bit;
        }
    }
    _tapShown = shown;
}

const float* EngineInput::getSignals(size_t& count) const
{
    count = getTouchDevice() ? _signalCount : 0;
    return count ? _signals : nullptr;
}

} // namespace Vyx::Game
