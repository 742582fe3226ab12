// The network tests run with the Core started (configuration, the memory device).
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"

namespace
{
class CoreEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
} // namespace
