#pragma once
// Tests that fail when the Core's shut-down finds a block still allocated: every object the
// test made went back, and nothing the library keeps (a cache, a list a reader filled, a
// static) outlives the Core.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Sg::Test
{

// Runs the shut-down (whatever ends with the Core's unregistration) and fails on a report
// of blocks still allocated.
template <class ShutDown> void expectNoBlockLeft(ShutDown&& shutDown)
{
    Core::kqReportCapture::start();
    shutDown();
    Core::kqReportCapture::stop();
    for (const std::string& text : Core::kqReportCapture::texts())
        EXPECT_EQ(text.find("still allocated"), std::string::npos) << text;
}

// A fixture whose base's tear-down ends with the Core's unregistration.
template <class Base>
class NoBlockLeft : public Base
{
protected:
    void TearDown() override
    {
        expectNoBlockLeft([this] { Base::TearDown(); });
    }
};

} // namespace Vyx::Sg::Test
