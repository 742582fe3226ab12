#pragma once
// Material tests that read and write files: a folder of their own under /tmp as the
// application and write folder, the core, the scene graph and the image readers registered,
// and no block left allocated at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/support/support_no_block_left.h"

namespace Vyx::Sg::Test
{

class MaterialFolderTest : public ::testing::Test
{
protected:
    // pattern: the folder's mkdtemp pattern, ending in XXXXXX.
    explicit MaterialFolderTest(const char* pattern) : _pattern(pattern) {}
    // What the test's files need in the folder before the core starts.
    virtual void fillFolder() {}
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(_pattern.data()), nullptr);
        _folder = _pattern;
        fillFolder();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(_folder.c_str());
        Core::kqSetFileWriteFolder(_folder.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqSgRegisterMetaObjects();
        Gfx::kqGfxRegister(); // the image readers
    }
    void TearDown() override
    {
        expectNoBlockLeft([] { Core::kqCoreUnregister(); });
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Core::kqSetFileWriteFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    std::string _folder;

private:
    std::string _pattern;
};

} // namespace Vyx::Sg::Test
