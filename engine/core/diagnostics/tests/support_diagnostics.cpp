#include "engine/core/diagnostics/tests/support_diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

std::string fixtureBytes(const char* name)
{
    std::ifstream in(std::string(VYX_DIAGNOSTICS_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeWholeFile(const char* path, const std::string& bytes)
{
    kqFile file;
    if (file.open(path, kqFile::kModeWrite) != kSuccess)
        return false;
    return file.write(bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
}

std::string goldenText(const char* name, const std::string& actual)
{
    if (getenv("VYX_UPDATE_GOLDEN"))
        std::ofstream(std::string(VYX_DIAGNOSTICS_FIXTURES) + "/" + name, std::ios::binary) << actual;
    return fixtureBytes(name);
}

std::string fixtureInRam(const char* name)
{
    std::string path = std::string("ram:/") + name;
    EXPECT_TRUE(writeWholeFile(path.c_str(), fixtureBytes(name))) << name;
    return path;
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
