/*
 * Loads the game's texts through its own file system and asks the object stream manager whether
 * they are registered under their name. The tests on those texts need the Core, the game classes
 * and the file system, which DataFolder brings up in that order and takes down in reverse. The
 * last test needs none of this, as it reads the interface's string table straight from a bundle.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/shell/Localization.h"

using namespace Vyx;

namespace {

// The game's file system over a data folder, in place.
struct DataFolder
{
    // The old file context goes first, so nothing set up for an earlier test's folder carries
    // over. The Core has to be registered before the game's classes, and both before the file
    // system starts.
    explicit DataFolder(const std::string& folder)
    {
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(folder.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Game::registerGameClasses();
        Game::FileSystem::getInstance().init();
    }
    // The texts are unloaded while the file system and the Core still stand. A test may already
    // have unloaded them, as a second unload does nothing.
    ~DataFolder()
    {
        Shell::unloadLocalizedStrings();
        Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Game::resetGameServices();
    }
    // Asks without creating the manager. A directory that is found comes with a reference to give
    // back; after the release the pointer is merely compared with null.
    static bool registered()
    {
        Core::kqObjectStreamManager* manager = Core::kqObjectStreamManager::getInstanceIfCreated();
        Core::kqObjectDirectory* directory = manager ? manager->findName("Localizable") : nullptr;
        if (directory)
            directory->release();
        return directory != nullptr;
    }
};

} // namespace

TEST(LocalizedStrings, TheWorldsTextsAreLoadedAgainAfterThePacksChangeAndUnloadedOnce)
{
    DataFolder data(VQ_SAMPLE_DATA);
    EXPECT_FALSE(data.registered());
    ASSERT_TRUE(Shell::loadLocalizedStrings());
    EXPECT_TRUE(data.registered());
    ASSERT_TRUE(Shell::loadLocalizedStrings()); // the packs changed: read again, held once
    EXPECT_TRUE(data.registered());
    // One unload undoes both loads, so loading again replaces the texts and does not count up.
    Shell::unloadLocalizedStrings();
    EXPECT_FALSE(data.registered());
    Shell::unloadLocalizedStrings(); // nothing left to unload
    EXPECT_FALSE(data.registered());
}

// The inner block ends the DataFolder before its folder is deleted from disk.
TEST(LocalizedStrings, AMissingFileLoadsNothing)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "vyx_shell_no_texts";
    std::filesystem::create_directories(empty / "Data");
    {
        DataFolder data(empty.string());
        EXPECT_FALSE(Shell::loadLocalizedStrings());
        EXPECT_FALSE(data.registered());
        Shell::unloadLocalizedStrings();
    }
    std::filesystem::remove_all(empty);
}

// The keys the save store asks the interface's table for: each has its own text there.
TEST(LocalizedStrings, TheSaveStoresPromptAndButtonsHaveTexts)
{
    Kit::Bundle bundle(std::string(VQ_SAMPLE_DATA) + "/Data/Interface");
    for (const char* key : {"ClearDataPrompt", "UI:Yes", "UI:No"})
    {
        SCOPED_TRACE(key);
        const std::string text = Shell::localizedString(bundle, key);
        EXPECT_FALSE(text.empty());
        // A missing entry comes back as its own key, so a text that is not empty is no proof; it
        // must also differ from the key.
        EXPECT_NE(text, key);
    }
}
