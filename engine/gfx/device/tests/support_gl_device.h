#pragma once
// The GL test fixture: a 320x480 device on the surfaceless EGL display, OpenGL ES 2 by
// default or ES 1.1 on a pbuffer. Without a surfaceless display a test skips with one line.
//
//   class MyTest : public Vyx::Gfx::Test::GlDeviceTest {};
//   TEST_F(MyTest, Something) { KQ_OPEN_GL_DEVICE(); ... device() ... }
//   TEST_F(MyTest, OnEs11) { KQ_OPEN_GL_DEVICE_ES11(); ... }
// Test programs that use it are named gl_*.cpp (label "gl").
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx::Test
{

class GlDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        _oldOutput = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&GlDeviceTest::recordReport);
        reports().clear();
    }
    void TearDown() override
    {
        closeDevice();
        Core::kqReportHandler::setOutputFunction(_oldOutput);
        Core::kqCoreUnregister();
    }

    // Creates and opens the device; false (with the reason in *why) when it cannot.
    bool openDevice(bool es11, const kqVideoFormat* format = nullptr, const char** why = nullptr)
    {
        if (!vxg::displayAvailable())
        {
            if (why)
                *why = "no surfaceless EGL display here";
            return false;
        }
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->setBool("Gfx/@forceOpenGLES11", es11);
        _device = static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        if (!_device)
        {
            if (why)
                *why = "the device class could not be created";
            return false;
        }
        kqVideoFormat standard;
        standard._width = 320;
        standard._height = 480;
        if (_device->open(format ? format : &standard) != Core::kSuccess)
        {
            if (why)
                *why = "the device did not open";
            return false;
        }
        return true;
    }
    void closeDevice()
    {
        if (_device)
        {
            _device->acquireDevice();
            _device->release();
            _device = nullptr;
        }
    }
    kqVisualContext* device() const { return _device; }
    // A second device on a GL context of its own, opened at 320x480 and made current (null
    // when it cannot be); the caller releases it.
    static kqVisualContext* openAnotherDevice()
    {
        auto* other = static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        kqVideoFormat standard;
        standard._width = 320;
        standard._height = 480;
        if (!other || other->open(&standard) != Core::kSuccess)
        {
            if (other)
                other->release();
            return nullptr;
        }
        other->acquireDevice();
        return other;
    }

    // Reports made through the engine's report handler since SetUp.
    static std::vector<std::string>& reports()
    {
        static std::vector<std::string> r;
        return r;
    }
    static bool reported(const char* part)
    {
        for (const std::string& r : reports())
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    static int recordReport(int, const char* text)
    {
        reports().emplace_back(text ? text : "");
        return 0;
    }
    kqVisualContext* _device = nullptr;
    Core::kqReportHandler::OutputFunction _oldOutput = nullptr;
};

} // namespace Vyx::Gfx::Test

// Opens the 320x480 device (ES 1.1 on a pbuffer when es11), or skips the test with one line.
#define KQ_OPEN_GL_DEVICE_ON(es11)                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        const char* why_ = "";                                                                               \
        if (!openDevice((es11), nullptr, &why_))                                                             \
        {                                                                                                    \
            if (!::vxg::displayAvailable())                                                                  \
                GTEST_SKIP() << why_;                                                                        \
            FAIL() << why_;                                                                                  \
        }                                                                                                    \
    } while (0)
// The ES 2 device.
#define KQ_OPEN_GL_DEVICE() KQ_OPEN_GL_DEVICE_ON(false)
// The same on OpenGL ES 1.1 (a pbuffer).
#define KQ_OPEN_GL_DEVICE_ES11() KQ_OPEN_GL_DEVICE_ON(true)
