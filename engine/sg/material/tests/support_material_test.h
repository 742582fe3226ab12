#pragma once
// Fixtures of the material tests check that the Core's shut-down finds no block still
// allocated: every material, effect and attribute a test made went back, and nothing the
// library keeps outlives the Core.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Sg::Test
{

template <class Base>
class NoBlockLeft : public Base
{
protected:
    void TearDown() override
    {
        Core::kqReportCapture::start();
        Base::TearDown();
        Core::kqReportCapture::stop();
        for (const std::string& text : Core::kqReportCapture::texts())
            EXPECT_EQ(text.find("still allocated"), std::string::npos) << text;
    }
};

} // namespace Vyx::Sg::Test
