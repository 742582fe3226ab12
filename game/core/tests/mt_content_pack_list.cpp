// The installed packs read from another thread while the game thread refreshes: the reader
// sees the list before or after each refresh, never a half-built one (and no race, under TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

// One thread reads without pause while this one refreshes, with a real archive on disk as the
// source.
TEST(ContentPackList, AReaderOnAnotherThreadSeesWholeListsThroughRefreshes)
{
    // The process id in the name keeps parallel runs apart, and removing the folder first clears
    // what an earlier run with the same id left behind.
    const fs::path app = fs::temp_directory_path() / ("tunelark_pack_list_" + std::to_string(getpid()));
    fs::remove_all(app);
    fs::create_directories(app / "Documents");
    Vyx::Core::kqArchiveWriter writer({});
    const std::string text = "<kqx>\n\t<object refname=\"d\" type=\"ContentPackInfo\" root=\"true\">\n"
                             "\t\t<var name=\"_title\" value=\"Seven\"/>\n\t</object>\n</kqx>\n";
    // The pack number appears in both names: 7 in the archive's and 0007 in the description's.
    writer.addBytes("DescriptionPack0007.kqx", std::vector<uint8_t>(text.begin(), text.end()));
    std::string error;
    ASSERT_TRUE(Vyx::Core::kqWriteArchiveFile(writer, (app / "Documents/ContentPack7.kqa").c_str(), error)) << error;
    Vyx::Core::kqFileContext::destroyInstance();
    // The application folder is set before the engine registers and the file system starts, so
    // both find the temporary Documents folder.
    Vyx::Core::kqSetFileAppFolder(app.c_str());
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    registerGameClasses();
    FileSystem::getInstance().init();
    resetGameServices();
    {
        ArchiveContentPackManager packs;
        gameServices().contentPacks = &packs;
        packs.loadInstalledPacks();
        ASSERT_TRUE(packs.hasPack(7));
        std::atomic<bool> stop{false};
        // Counted in atomics and checked after the join, so the reader thread makes no test
        // assertions itself.
        std::atomic<int> reads{0}, torn{0};
        std::thread reader([&] {
            while (!stop.load())
            {
                // The result is held in a local, so the fields compared below all come from a
                // single lookup.
                const auto pack = packs.findPack(7);
                if (packs.getContentPackCount() != 1 || !pack || pack->title != "Seven" ||
                    pack->archiveName != "ContentPack7")
                    ++torn;
                ++reads;
            }
        });
        for (int i = 0; i < 20; ++i)
            packs.refreshPacks();
        // The refreshes may finish before the reader has been scheduled; waiting for 100 reads
        // keeps the test from passing without having read anything.
        while (reads.load() < 100)
            std::this_thread::yield();
        stop = true;
        // The reader must be finished before the packs are unloaded, or it would count the empty
        // list as torn.
        reader.join();
        EXPECT_EQ(torn.load(), 0);
        packs.unloadInstalledPacks();
        // The service pointer is put back before the local manager leaves its scope.
        gameServices().contentPacks = nullContentPackManager();
    }
    resetGameServices();
    FileSystem::getInstance().shutdown();
    Vyx::Core::kqCoreUnregister();
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(nullptr);
    fs::remove_all(app);
}
