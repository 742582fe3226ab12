#pragma once
// The render system's fixture over the sample data folder (the build's "data", beside the
// test's working folder): the file context points there and the file system is up.
#include <filesystem>
#include <string>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/FileSystem.h"
#include "game/presentation/tests/support_render_system.h"

namespace Vyx::Game::Test
{

class DataRenderSystemTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        _data = std::filesystem::absolute("data").string();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(_data.c_str());
        RenderSystemTest::SetUp();
        FileSystem::getInstance().init();
    }
    void TearDown() override
    {
        FileSystem::getInstance().shutdown();
        RenderSystemTest::TearDown();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
    }
    // The sample data folder is there (missing, the tests that need it skip).
    bool haveData() const { return std::filesystem::exists(_data + "/Data/Fonts/Hud.font"); }

    std::string _data;
};

} // namespace Vyx::Game::Test
