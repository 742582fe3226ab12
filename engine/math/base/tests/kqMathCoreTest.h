#pragma once
// Tests that need the Core started: each test runs between a Core start and stop, with the
// report output put back afterwards.
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Math::Test
{

class kqMathCoreTest : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override
    {
        Core::kqReportHandler::setOutputFunction(Core::kqReportHandler::getDefaultOutputFunction());
        Core::kqCoreUnregister();
    }
};

} // namespace Vyx::Math::Test
