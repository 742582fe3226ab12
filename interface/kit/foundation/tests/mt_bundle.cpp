// The bundle's string tables across threads: the game thread asks for localised texts while
// the main thread translates an interface file, each table read once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "interface/kit/foundation/Bundle.h"

using namespace Vyx::Kit;
namespace fs = std::filesystem;

// Two threads race to be the first to use a fresh bundle's tables. A second read of the broken
// table would show as extra errors, which is how reading once is checked.
TEST(KitBundleThreads, TwoThreadsLookUpTextsWhileTheTablesAreRead)
{
    const fs::path dir = fs::temp_directory_path() / ("kit_bundle_threads_" + std::to_string(::getpid()));
    fs::create_directories(dir / "en.lproj");
    std::ofstream(dir / "en.lproj" / "Localizable.strings") << "\"UI:Play\" = \"Play\";\n\"song\" = \"Song\";\n";
    std::ofstream(dir / "en.lproj" / "Other.strings") << "\"broken\n";
    // Measures how many errors one read of the broken table leaves, so the test does not depend on
    // the parser's exact count.
    Bundle once(dir.string());
    once.localizedString("missing", "", "Other");
    const size_t reported = once.errors().size();
    ASSERT_GT(reported, 0u);
    for (int round = 0; round < 20; ++round)
    {
        // A new bundle each round starts with its tables unread, giving the race 20 chances.
        Bundle bundle(dir.string());
        std::atomic<int> ready{0};
        std::atomic<int> wrong{0};
        auto lookups = [&](const char* key, const char* text) {
            ++ready;
            // Holds both threads until the other has arrived, so that their first lookups overlap.
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
            {
                if (bundle.localizedString(key) != text)
                    ++wrong;
                // Odd turns ask the broken table and even turns one that has no file; both must
                // answer the key itself.
                if (bundle.localizedString("missing", "", i % 2 ? "Other" : "Third") != "missing")
                    ++wrong;
            }
        };
        std::thread game(lookups, "song", "Song");
        lookups("UI:Play", "Play");
        game.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(bundle.errors().size(), reported); // each table read once
    }
    fs::remove_all(dir);
}
