/*
 * Each test starts with a fresh file context on the folder in VQ_SAMPLE_DATA, then the core, the
 * game classes and the file system, in that order. TearDown shuts the file system down while the
 * core is still registered, then clears the services and the song result so that nothing carries
 * over to the next test.
 */
#pragma once
// The data folder the build wrote, read in place with the game's classes and file system.
#include <gtest/gtest.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/play/SongResult.h"

namespace ProgressTest {

struct SampleDataFixture : ::testing::Test
{
    void SetUp() override
    {
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Game::registerGameClasses();
        Vyx::Game::FileSystem::getInstance().init();
    }
    void TearDown() override
    {
        Vyx::Game::FileSystem::getInstance().shutdown();
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
        Vyx::Game::resetGameServices();
        Vyx::Game::SongResult::destroy();
    }
};

} // namespace ProgressTest
