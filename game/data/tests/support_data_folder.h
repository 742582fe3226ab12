/*
 * Gives a test its own scratch application folder and the running engine state that reads from it.
 * SetUp goes from the ground up: the folder, the path setting, Core, the game classes, the file
 * system, then the log sink and services. TearDown shuts the file system down while Core is still
 * registered and deletes the folder last among the file steps. A fixture that adds its own
 * TearDown has to finish with engine objects before it calls this one.
 */
#pragma once
// A folder of its own as the application folder, with "Data", a running Core, the game's
// file system and the game classes registered; files are written as the test needs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"

struct GameDataFolder : ::testing::Test
{
    void SetUp() override
    {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / ("tunelark_data_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left under this name.
        fs::remove_all(root);
        app = root / "App";
        fs::create_directories(app / "Data");
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(app.c_str());
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        Vyx::Game::registerGameClasses();
        Vyx::Game::FileSystem::getInstance().init();
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // fixture is destroyed.
        previousSink = Vyx::Game::setGameLogSink([this](const std::string& l) { log.push_back(l); });
        Vyx::Game::resetGameServices();
    }
    void TearDown() override
    {
        Vyx::Game::FileSystem::getInstance().shutdown();
        Vyx::Game::setGameLogSink(previousSink);
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
        std::filesystem::remove_all(root);
        Vyx::Game::resetGameServices();
    }
    // A file under the data folder.
    void write(const std::string& path, const std::string& text)
    {
        // "Kqx/A.kqx" lands in App/Data/Kqx/A.kqx; missing parent folders are made first.
        std::filesystem::path p = app / "Data" / path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    std::filesystem::path root, app;
    std::vector<std::string> log;
    Vyx::Game::GameLogSink previousSink;
};
