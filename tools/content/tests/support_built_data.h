#pragma once
// The build's data folder ("data" beside the test's working folder, the build root) as the
// application folder, with the game's and the model files' classes and the animation pools up,
// every game report kept: a content test's fixture opens it first and closes it last.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/presentation/AnimatedModel.h"

namespace Vyx::Game::Content::Test {

struct BuiltDataFolder : ::testing::Test
{
    // False (the test skipped) when the folder lacks `probe` (a path under Data/).
    bool openDataFolder(const char* probe)
    {
        data = std::filesystem::absolute("data").string();
        if (!std::filesystem::exists(data + "/Data/" + probe))
        {
            skipped = true;
            return false;
        }
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(data.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        FileSystem::getInstance().init();
        previousSink = setGameLogSink([this](const std::string& l) { log.push_back(l); });
        resetGameServices();
        AnimatedModel::startUp();
        started = Anim::kqAnimPools::createPools() == Core::kSuccess;
        EXPECT_TRUE(started) << "the animation pools";
        return started;
    }
    // After the fixture's own objects are gone; every report the test made fails it.
    void closeDataFolder()
    {
        if (!started)
            return;
        Anim::kqAnimPools::releasePools();
        FileSystem::getInstance().shutdown();
        setGameLogSink(previousSink);
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        resetGameServices();
        for (const std::string& line : log)
            ADD_FAILURE() << "reported: " << line;
        started = false;
    }

    std::string data;
    std::vector<std::string> log;
    GameLogSink previousSink;
    bool started = false;
    bool skipped = false;
};

} // namespace Vyx::Game::Content::Test

// Opens the folder in a fixture's SetUp, skipping the test when it lacks `probe`.
#define VQ_OPEN_BUILT_DATA(probe)                                                                        \
    do                                                                                                   \
    {                                                                                                    \
        if (!openDataFolder(probe))                                                                      \
        {                                                                                                \
            if (skipped)                                                                                 \
                GTEST_SKIP() << "no sample data folder at " << data;                                    \
            return;                                                                                      \
        }                                                                                                \
    } while (0)
