#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqPluginHelper.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace
{

// Folder listings the tests make up: folder -> file names.
struct FakeFolders
{
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    std::vector<std::string> asked;
};

void listFake(const char* folder, kqInterimStringList& files, void* context)
{
    auto* fake = static_cast<FakeFolders*>(context);
    fake->asked.push_back(folder);
    for (auto& f : fake->folders)
        if (f.first == folder)
            for (auto& name : f.second)
                files.append(kqStringRef(name.c_str()));
}

// Records the calls a loader gets; can hand out a prepared library.
struct RecordingLoader : kqLibraryLoader
{
    std::vector<std::string> loads;
    int unloads = 0;
    kqLibrary* next = nullptr;
    kqLibrary* loadLibrary(const char* path, int) override
    {
        loads.push_back(path);
        kqLibrary* l = next;
        next = nullptr;
        return l;
    }
    void unloadLibrary(kqLibrary*) override { ++unloads; }
};

class PluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kqReportCapture::start();
        helper.setFolderLister(&listFake, &fake);
    }
    void TearDown() override { kqReportCapture::stop(); }

    std::string describe()
    {
        std::string text;
        for (int i = 0; i < helper.getRepositoryCount(); ++i)
        {
            kqPluginRepository* r = helper.getRepository(i);
            text += std::string(r->_name.c_str()) + ":" + r->_location.c_str() + ":" +
                    std::to_string(int(r->_locationType)) + ";";
        }
        return text;
    }

    kqRegistry registry;
    FakeFolders fake;
    kqPluginHelper helper;
};

TEST_F(PluginTest, DefaultsFromTheCatalogue)
{
    EXPECT_STREQ(helper._pluginExtension.c_str(), ".so");
    EXPECT_EQ(helper._libraryLoader, nullptr);
    EXPECT_EQ(helper.getRepositoryCount(), 0);
    EXPECT_FALSE(helper.loadsCode());
}

TEST_F(PluginTest, LocationListsSplitIntoRepositories)
{
    ASSERT_EQ(helper.addRepositoriesFromText("Quorin", "$(ApplicationRoot)plugins;$(QuorinRoot)ext;/abs/dir"),
              kSuccess);
    EXPECT_EQ(describe(), "Quorin:plugins:2;Quorin:ext:1;Quorin:/abs/dir:0;");
    ASSERT_EQ(helper.addRepositories("Gfx", "a;;b;", kqPluginRepository::QUORIN_BASE), kSuccess);
    EXPECT_EQ(helper.getRepositoryCount(), 5) << "empty parts are dropped";

    kqPluginRepositoryList found;
    helper.findRepositories("Gfx", found);
    ASSERT_EQ(found.getCount(), 2);
    EXPECT_STREQ(found[0]->_location.c_str(), "a");
    EXPECT_STREQ(found[1]->_location.c_str(), "b");

    helper.removeRepositories("Quorin");
    EXPECT_EQ(describe(), "Gfx:a:1;Gfx:b:1;");
}

TEST_F(PluginTest, RepositoriesFromTheConfiguration)
{
    ASSERT_EQ(helper.addDefaultRepositories(registry), kSuccess);
    EXPECT_EQ(describe(), "Quorin:.:2;") << "without the key: the application folder";

    kqPluginHelper configured;
    const char config[] = "<Quorin><Plugins Quorin=\"$(QuorinRoot)plugins;/opt/extra\" "
                          "QuorinFinal=\"$(ApplicationRoot)last\" Gfx=\"gfx\"/></Quorin>";
    ASSERT_EQ(registry.loadText(config, strlen(config)), kSuccess);
    ASSERT_EQ(configured.addDefaultRepositories(registry), kSuccess);
    std::string text;
    for (int i = 0; i < configured.getRepositoryCount(); ++i)
        text += std::string(configured.getRepository(i)->_location.c_str()) + ",";
    EXPECT_EQ(text, "plugins,/opt/extra,last,") << "the Final list comes after";
    EXPECT_EQ(registry.findValue("Plugins/@Gfx"), std::string("gfx"));
    kqRegistry empty;
    kqPluginHelper fromEmpty;
    ASSERT_EQ(fromEmpty.addDefaultRepositories(empty), kSuccess);
    EXPECT_EQ(empty.getRoot(), nullptr) << "reading writes no default";
}

TEST_F(PluginTest, RepositoryFolders)
{
    ASSERT_EQ(helper.addRepositoriesFromText("Q", "$(ApplicationRoot)plugins;$(QuorinRoot)ext;/abs/dir"),
              kSuccess);
    char folder[256];
    const char* expected[] = {"app:/plugins", "quorin:/ext", "/abs/dir"};
    for (int i = 0; i < 3; ++i)
    {
        helper.getRepositoryFolder(*helper.getRepository(i), folder, sizeof(folder));
        EXPECT_STREQ(folder, expected[i]);
    }
}

TEST_F(PluginTest, SearchMatchesTheExtensionIgnoringCase)
{
    fake.folders = {{"/abs/dir", {"X.SO", "X.so.txt", "y.so", "readme", "z.dylib"}},
                    {"app:/plugins", {"a.so"}}};
    ASSERT_EQ(helper.addRepositoriesFromText("Quorin", "/abs/dir;$(ApplicationRoot)plugins;/missing"),
              kSuccess);
    kqInterimStringList paths;
    helper.findPlugins("Quorin", paths);
    std::string text;
    for (const kqStringRef& p : paths)
        text += std::string(p.c_str()) + ";";
    EXPECT_EQ(text, "/abs/dir/X.SO;/abs/dir/y.so;app:/plugins/a.so;");
    EXPECT_EQ(fake.asked.size(), 3u) << "a missing folder contributes nothing";

    helper._pluginExtension = "dylib";
    kqInterimStringList other;
    helper.findPlugins("Quorin", other);
    ASSERT_EQ(other.getCount(), 1);
    EXPECT_STREQ(other[0].c_str(), "/abs/dir/z.dylib");
}

TEST_F(PluginTest, NothingIsLoadedAndThatIsReported)
{
    fake.folders = {{"/abs/dir", {"evil.so"}}};
    ASSERT_EQ(helper.addRepositoriesFromText("Quorin", "/abs/dir"), kSuccess);
    kqLibraryList loaded;
    EXPECT_EQ(helper.loadPlugins("Quorin", loaded), kFailure) << "no loader: nothing to load";

    kqOsxLibraryLoader loader;
    helper._libraryLoader = &loader;
    EXPECT_FALSE(helper.loadsCode());
    EXPECT_EQ(helper.loadPlugins("Quorin", loaded), kSuccess);
    EXPECT_EQ(loaded.getCount(), 0);
    EXPECT_EQ(helper.getLoadedPlugins().getCount(), 0);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(kqReportCapture::texts()[0].find("/abs/dir/evil.so"), std::string::npos);
    EXPECT_NE(kqReportCapture::texts()[0].find("loads no code"), std::string::npos);
    EXPECT_EQ(helper.loadPlugin("Quorin", "other.so"), kSuccess);
    EXPECT_EQ(helper.getLoadedPlugins().getCount(), 0);
    helper._libraryLoader = nullptr;
}

int gRegistered = 0;
void registerCounting(kqLibrary*)
{
    ++gRegistered;
}

TEST_F(PluginTest, VersionRuleDecidesRegistration)
{
    gRegistered = 0;
    kqLibrary current("Current", &registerCounting, kQuorinCoreVersion);
    EXPECT_TRUE(current.registerLibrary());
    EXPECT_EQ(gRegistered, 1);

    kqLibrary old("Old", &registerCounting, 0x60100);
    EXPECT_FALSE(old.registerLibrary());
    EXPECT_EQ(gRegistered, 1);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_EQ(kqReportCapture::texts()[0].find("ERROR"), 0u);
    EXPECT_NE(
        kqReportCapture::texts()[0].find("The library 'Old' was compiled for an older version of Quorin (0x00060100), and "
                         "will not be registered. The current version of Quorin is 0x00060200."),
        std::string::npos)
        << kqReportCapture::texts()[0];

    kqLibrary silent("NoFunction", nullptr, 1);
    EXPECT_FALSE(silent.registerLibrary());
    EXPECT_EQ(kqReportCapture::texts().size(), 1u) << "a library without a register function is left alone";
}

TEST_F(PluginTest, LoadedLibrariesAreRegisteredKeptAndUnloaded)
{
    gRegistered = 0;
    fake.folders = {{"/p", {"good.so", "old.so"}}};
    ASSERT_EQ(helper.addRepositoriesFromText("Quorin", "/p"), kSuccess);
    kqLibrary good("good", &registerCounting, kQuorinCoreVersion);
    kqLibrary old("old", &registerCounting, 1);
    RecordingLoader loader;
    auto* owner = new kqPluginHelper();
    owner->setFolderLister(&listFake, &fake);
    ASSERT_EQ(owner->addRepositoriesFromText("Quorin", "/p"), kSuccess);
    owner->_libraryLoader = &loader;
    loader.next = &good;
    kqLibraryList loaded;
    ASSERT_EQ(owner->loadPlugins("Quorin", loaded), kSuccess);
    EXPECT_EQ(loader.loads, (std::vector<std::string>{"/p/good.so", "/p/old.so"}));
    loader.next = &old;
    ASSERT_EQ(owner->loadPlugin("Quorin", "old.so"), kSuccess);
    EXPECT_EQ(gRegistered, 1) << "only the matching version registers";
    EXPECT_EQ(loaded.getCount(), 1);
    EXPECT_EQ(owner->getLoadedPlugins().getCount(), 2) << "a mismatch stays in the list";
    delete owner;
    EXPECT_EQ(loader.unloads, 2) << "releasing the helper unloads what it loaded";
}

} // namespace
