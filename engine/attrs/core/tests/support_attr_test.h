#pragma once
// Small attribute classes for the core tests: one that records its applies and a field to
// change, registered like any attribute class.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs::Test
{

// Applying appends _value to the process-wide trace (the render thread writes it).
class kqTraceAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTraceAttr, kqVisualAttribute)
public:
    int32_t _value;
    void apply(Gfx::kqVisualContext* context) override;
    static std::vector<int32_t>& trace();
};

// Applying does nothing at all.
class kqIdleAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqIdleAttr, kqVisualAttribute)
public:
    int32_t _value;
};

class AttrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqAttrsRegister();
        kqTraceAttr::getClassMetaSafe();
        kqIdleAttr::getClassMetaSafe();
        kqTraceAttr::trace().clear();
        _oldOutput = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&AttrTest::recordReport);
        reports().clear();
    }
    void TearDown() override
    {
        Core::kqReportHandler::setOutputFunction(_oldOutput);
        Core::kqCoreUnregister();
    }
    static kqTraceAttr* trace(int32_t value, bool copy = false)
    {
        kqTraceAttr* a = kqTraceAttr::instantiateFromPool(nullptr);
        a->_value = value;
        a->_readOnlyCopy = copy;
        return a;
    }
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
    Core::kqReportHandler::OutputFunction _oldOutput = nullptr;
};

} // namespace Vyx::Attrs::Test
