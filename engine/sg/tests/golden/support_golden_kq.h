#pragma once
// The golden fixture of the programs that draw their scenes through `kq scene --png`.
#include <filesystem>
#include <string>

#include "engine/core/system/kqCore.h"
#include "engine/sg/tests/golden/support_golden.h"
#include "tools/kq/tests/support_kq.h"

namespace Vyx::Sg::Test
{

template <class Param> class KqGoldenTest : public GoldenTest<::testing::TestWithParam<Param>>
{
protected:
    using GoldenTest<::testing::TestWithParam<Param>>::GoldenTest;

    // The scene drawn by `kq scene --png` at w x h into name in the folder, the tool's Core
    // started from configuration; the PNG's bytes, empty where it failed.
    std::string renderScene(const std::filesystem::path& scene, const char* name, const std::string& configuration,
                            int w, int h)
    {
        const std::string out = (std::filesystem::path(this->_dir) / name).string();
        Core::kqGetCoreStartupInputs().configurationText = configuration.c_str();
        Tools::Test::Outcome o = Tools::Test::invokeKq(
            {"scene", scene.string(), "--png", out, "--size", std::to_string(w) + "x" + std::to_string(h)});
        Core::kqGetCoreStartupInputs().configurationText = nullptr;
        EXPECT_EQ(o.code, Tools::kExitOk) << o.err;
        return o.code == Tools::kExitOk ? readBytes(out) : std::string();
    }
};

} // namespace Vyx::Sg::Test
