// The touch view writes raw values on its own thread while the game thread updates the
// context: each value is read whole, old or new, with no lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/system/kqCore.h"
#include "engine/display/input/kqInputContext.h"

using namespace Vyx::Display;

TEST(TouchSignals, WriterAndFrameUpdateShareValuesWithoutTearing)
{
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    auto* context = kqInputContext::instantiateFromPool(nullptr);
    ASSERT_EQ(context->createDevices(), Vyx::Core::kSuccess);
    kqInputDevice* d = context->getDevice(0);
    std::atomic<bool> stop{false};
    std::thread view([&] {
        for (int i = 0; !stop.load(); ++i)
            for (int s = 0; s < kqInputDevice::kHardwareSignalCount; ++s)
                d->storeHardwareSignal(s, (i & 1) ? 1.0f : 300.0f);
    });
    for (int frame = 0; frame < 20000; ++frame)
    {
        context->update();
        for (int s = 0; s < kqInputDevice::kHardwareSignalCount; ++s)
        {
            const float v = d->getSignal(s);
            ASSERT_TRUE(v == 0.0f || v == 1.0f || v == 300.0f) << v;
        }
    }
    stop.store(true);
    view.join();
    context->release();
    Vyx::Core::kqCoreUnregister();
}
