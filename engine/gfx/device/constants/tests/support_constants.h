#pragma once
// A device made through its meta object (no GL context), its constant helper, and bindings
// made as the program linker makes them; GL calls go to a kqGlRecorder.
#include <gtest/gtest.h>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/constants/tests/support_gl_recorder.h"

namespace Vyx::Gfx::Testing
{

class ConstantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        _oldOutput = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&ConstantsTest::recordReport);
        reports().clear();
        recorder = std::make_unique<kqGlRecorder>();
        device = static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        ASSERT_NE(device, nullptr);
        helper = device->_shaderConstantHelper;
        ASSERT_NE(helper, nullptr);
        helper->initialize();
        draw(); // whatever the device registered is delivered: the tests start with no change queued
        device->_currentPixelShaderHandle = -1;
        recorder->clear();
    }
    void TearDown() override
    {
        if (device)
        {
            device->releaseShaderConstants();
            device->release();
        }
        for (auto* list : lists)
            list->release();
        recorder.reset();
        Core::kqReportHandler::setOutputFunction(_oldOutput);
        Core::kqCoreUnregister();
    }

    static std::vector<std::string>& reports()
    {
        static std::vector<std::string> r;
        return r;
    }
    static int countReports(const char* part)
    {
        int n = 0;
        for (const std::string& r : reports())
            n += r.find(part) != std::string::npos;
        return n;
    }
    static int recordReport(int, const char* text)
    {
        reports().emplace_back(text ? text : "");
        return 0;
    }
    Core::kqReportHandler::OutputFunction _oldOutput = nullptr;

    // A uniform binding of a linked program.
    kqGfxShaderConstant* uniform(const char* name, uint32_t glType, int32_t location, uint32_t count = 1)
    {
        auto* b = kqGfxShaderConstant::instantiateFromPool(nullptr);
        b->setName(name);
        b->_reserved = glType;
        b->_baseRegister = uint32_t(location);
        b->_elementCount = count;
        return b;
    }
    // A program's binding list (the test keeps one reference).
    kqGfxShaderConstantList* program(std::initializer_list<kqGfxShaderConstant*> bindings)
    {
        auto* list = kqGfxShaderConstantList::instantiateFromPool(nullptr);
        for (auto* b : bindings)
        {
            list->append(b);
            b->release();
        }
        lists.push_back(list);
        return list;
    }
    // Makes a program current and draws: the delivery pass.
    void draw()
    {
        device->_currentPixelShaderHandle = 0;
        helper->updateShaderConstants(device);
    }
    bool onChangedList(const kqVCConstant* c) const
    {
        for (kqVCConstant* p = helper->dirtyHead(); p && p != kqVCChangedEnd(); p = p->_nextChanged)
            if (p == c)
                return true;
        return false;
    }

    std::unique_ptr<kqGlRecorder> recorder;
    kqVisualContext* device = nullptr;
    kqShaderConstantHelper* helper = nullptr;
    std::vector<kqGfxShaderConstantList*> lists;
};

} // namespace Vyx::Gfx::Testing
