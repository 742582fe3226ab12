#include "engine/core/diagnostics/tests/support_diagnostics.h"

#include <gtest/gtest.h>

#include "engine/core/files/kqFile.h"
#include "engine/core/system/kqCore.h"

namespace Vyx::Core::Test
{

std::string readWholeFile(const char* path)
{
    kqFile file;
    if (file.open(path, kqFile::kModeRead) != kSuccess)
        return "<unreadable>";
    std::string text(size_t(file.getSize()), '\0');
    int64_t got = file.read(text.data(), int64_t(text.size()));
    text.resize(got < 0 ? 0 : size_t(got));
    return text;
}

namespace
{
class CoreEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { kqCoreRegister(kqCoreHeaderVersion); }
    void TearDown() override { kqCoreUnregister(); }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreEnvironment);
} // namespace

} // namespace Vyx::Core::Test
