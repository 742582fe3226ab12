#pragma once
// Fixtures for the scene-graph node tests: the Core and the scene-graph classes registered
// for each test, and dropped again after it.
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/tests/support/support_no_block_left.h"

namespace Vyx::Sg::Test
{

class RegisteredSgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqSgRegisterMetaObjects();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// Also checks that the test released every node it made.
class SgNodeTest : public RegisteredSgTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(kqNode::getClassMetaSafe()->getInstanceCount(true), 0) << "every node released";
        RegisteredSgTest::TearDown();
    }
};

} // namespace Vyx::Sg::Test
