#pragma once
// A running Core over an application folder of the caller's, with the game's classes and file
// system, and the way back: what every data-folder fixture of its own starts and stops.
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"

namespace Vyx::Game::Test {

inline void startGameCore(const char* appFolder)
{
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(appFolder);
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    registerGameClasses();
    FileSystem::getInstance().init();
    resetGameServices();
}

inline void stopGameCore()
{
    FileSystem::getInstance().shutdown();
    Core::kqCoreUnregister();
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(nullptr);
    resetGameServices();
}

} // namespace Vyx::Game::Test
