#include "game/play/EngineInput.h"

#include "engine/core/object/kqObjectMemory.h"
#include "engine/display/input/kqInputContext.h"
#include "engine/display/window/kqWindow.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game {

namespace {
Display::kqInputContext* gContext = nullptr;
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
    gContext = context;
    for (int32_t slot = 0; slot < TouchInput::kTouchCount; ++slot)
        writeTouch(slot, false, 0.0f, 0.0f);
    return true;
}

void EngineInput::shutDown()
{
    Display::kqInputContext* context = gContext;
    gContext = nullptr;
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
    Display::kqInputDevice* device = getTouchDevice();
    if (!device || slot < 0 || slot >= TouchInput::kTouchCount)
        return;
    // Place first: a reader that sees the new touched value mostly sees its place too.
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouch1X + 2 * slot, x);
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouch1Y + 2 * slot, y);
    device->storeHardwareSignal(Display::TouchSignal::kSignalTouched1 + slot, down ? 1.0f : 0.0f);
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
    if (gContext)
        gContext->update();
}

const float* EngineInput::getSignals(size_t& count) const
{
    const Display::kqInputDevice* device = getTouchDevice();
    if (!device || !device->_signals)
    {
        count = 0;
        return nullptr;
    }
    count = size_t(device->getSignalCount());
    return device->_signals->begin();
}

} // namespace Vyx::Game
