#pragma once
// The application folder a game fuzz harness reads from: "Data/Kqx" under a folder of its own,
// with Core, the game classes and the game's file system started; the game log goes nowhere.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"

inline std::filesystem::path startFuzzAppFolder(const std::string& harness)
{
    std::filesystem::path app = std::filesystem::temp_directory_path() / (harness + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(app / "Data/Kqx");
    Vyx::Core::kqSetFileAppFolder(app.c_str());
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    Vyx::Game::registerGameClasses();
    Vyx::Game::FileSystem::getInstance().init();
    Vyx::Game::setGameLogSink([](const std::string&) {});
    return app;
}

// The input's bytes as the data file at `path`, in place of what was there.
inline void putFuzzInput(const std::filesystem::path& app, const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(app / "Data" / path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
