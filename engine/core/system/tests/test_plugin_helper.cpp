/*
 * Checks how the plugin helper turns location texts into repositories, searches their folders and
 * passes the files found to a library loader. The fixture builds a temporary folder tree, makes it
 * the application folder and creates a helper over a fresh file context. Tests add repositories,
 * then compare the listed paths, the loader's calls, the captured reports and the registration
 * count. Objects are reference counted, so tests release the lists, folders and helpers they are
 * given, and the file context has to outlive the helper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqPluginHelper.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace
{

// Records the calls a loader gets; can hand out a prepared library.
struct RecordingLoader : kqLibraryLoader
{
    std::vector<std::string> loads;
    int unloads = 0;
    // Handed out once and then cleared, so a search over two files with one library prepared
    // yields that library and one null.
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

// A null list gives an empty vector, so a search without results compares equal whether it
// returned null or an empty list.
std::vector<std::string> texts(const kqStringRefList* list)
{
    std::vector<std::string> out;
    for (int i = 0; list && i < list->getCount(); ++i)
        out.push_back((*list)[i].c_str());
    return out;
}

// A helper made by its meta object, over a file context whose application folder is a
// temporary tree of the test's own.
class PluginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kqReportCapture::start();
        const char* base = std::getenv("TMPDIR");
        // mkdtemp() replaces the six X characters in place, so it needs this writable string, and
        // root then holds the real path.
        root = std::string(base && *base ? base : "/tmp") + "/vyx_plugins_XXXXXX";
        ASSERT_NE(mkdtemp(root.data()), nullptr);
        ASSERT_EQ(mkdir(app().c_str(), 0777), 0);
        // The old context goes before the folders are set and the new one is requested after, so
        // it is built over this test's tree and not an earlier one's.
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(app().c_str());
        kqSetFileWriteFolder(nullptr);
        ASSERT_NE(kqFileContext::getInstance(), nullptr);
        helper = kqPluginHelper::instantiateFromPool(nullptr);
        ASSERT_NE(helper, nullptr);
    }
    void TearDown() override
    {
        // Null when a test has already released the helper itself. Otherwise the helper goes
        // first, while its file context still exists.
        if (helper)
            helper->release();
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(nullptr);
        // FTW_DEPTH visits a folder after its contents, so remove() finds it empty. FTW_PHYS keeps
        // the walk from following symbolic links out of the tree.
        nftw(
            root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
        kqReportCapture::stop();
    }

    std::string app() const { return root + "/app"; }
    // The result of mkdir() is ignored, so the folder may exist already, but its parent must
    // exist. Each stream is a temporary that closes at the end of its statement, before a search
    // looks at the folder.
    void makeFiles(const std::string& folder, const std::vector<std::string>& names)
    {
        mkdir(folder.c_str(), 0777);
        for (const std::string& name : names)
            std::ofstream(folder + "/" + name) << "x";
    }

    // Gives name:location:type for each repository in list order. The type is 0 for an absolute
    // path, 1 for $(QuorinRoot) and 2 for $(ApplicationRoot), so "$(QuorinRoot)ext" shows as
    // "ext:1".
    std::string describe()
    {
        std::string text;
        for (int i = 0; i < helper->getRepositoryCount(); ++i)
        {
            kqPluginRepository* r = helper->getRepository(i);
            text += std::string(r->_name.c_str()) + ":" + r->_location.c_str() + ":" +
                    std::to_string(int(r->_locationType)) + ";";
        }
        return text;
    }

    std::string root;
    kqRegistry registry;
    kqPluginHelper* helper = nullptr;
};

TEST_F(PluginTest, DefaultsFromTheCatalogue)
{
    EXPECT_STREQ(helper->_pluginExtension.c_str(), ".so");
    EXPECT_EQ(helper->_libraryLoader, nullptr);
    ASSERT_NE(helper->_repositoryList, nullptr);
    ASSERT_NE(helper->_loadedPlugins, nullptr);
    EXPECT_EQ(helper->getRepositoryCount(), 0);
    EXPECT_FALSE(helper->loadsCode());
}

TEST_F(PluginTest, LocationListsSplitIntoRepositories)
{
    ASSERT_EQ(helper->addRepositoriesFromText("Quorin", "$(ApplicationRoot)plugins;$(QuorinRoot)ext;/abs/dir"),
              kSuccess);
    EXPECT_EQ(describe(), "Quorin:plugins:2;Quorin:ext:1;Quorin:/abs/dir:0;");
    // The base is an argument here, not a prefix in the text. The text splits into a, empty, b and
    // empty; two are kept, and 3 + 2 = 5.
    ASSERT_EQ(helper->addRepositories("Gfx", "a;;b;", kqPluginRepository::QUORIN_BASE), kSuccess);
    EXPECT_EQ(helper->getRepositoryCount(), 5) << "empty parts are dropped";

    kqPluginRepositoryList* found = helper->findRepositories("Gfx");
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->getCount(), 2);
    EXPECT_STREQ((*found)[0]->_location.c_str(), "a");
    EXPECT_STREQ((*found)[1]->_location.c_str(), "b");
    found->release();

    helper->removeRepositories("Quorin");
    EXPECT_EQ(describe(), "Gfx:a:1;Gfx:b:1;");
    // Counts the live objects of the class, so a reference still held on one of the three removed
    // repositories would raise it above 2.
    EXPECT_EQ(kqPluginRepository::getClassMetaSafe()->getInstanceCount(false), 2) << "removed ones are gone";
}

TEST_F(PluginTest, RepositoriesFromTheConfiguration)
{
    ASSERT_EQ(helper->addDefaultRepositories(registry), kSuccess);
    EXPECT_EQ(describe(), "Quorin:.:2;") << "without the key: the application folder";

    // A second helper is used because the first already holds the default entry, which would stay
    // in the list before the configured ones.
    kqPluginHelper* configured = kqPluginHelper::instantiateFromPool(nullptr);
    const char config[] = "<Quorin><Plugins Quorin=\"$(QuorinRoot)plugins;/opt/extra\" "
                          "QuorinFinal=\"$(ApplicationRoot)last\" Gfx=\"gfx\"/></Quorin>";
    ASSERT_EQ(registry.loadText(config, strlen(config)), kSuccess);
    ASSERT_EQ(configured->addDefaultRepositories(registry), kSuccess);
    std::string text;
    for (int i = 0; i < configured->getRepositoryCount(); ++i)
        text += std::string(configured->getRepository(i)->_location.c_str()) + ",";
    EXPECT_EQ(text, "plugins,/opt/extra,last,") << "the Final list comes after";
    // The Gfx list is in the registry, yet it gave no repository above: addDefaultRepositories()
    // took just the two Quorin keys.
    EXPECT_EQ(registry.findValue("Plugins/@Gfx"), std::string("gfx"));
    configured->release();
    kqRegistry empty;
    kqPluginHelper* fromEmpty = kqPluginHelper::instantiateFromPool(nullptr);
    ASSERT_EQ(fromEmpty->addDefaultRepositories(empty), kSuccess);
    EXPECT_EQ(empty.getRoot(), nullptr) << "reading writes no default";
    fromEmpty->release();
}

TEST_F(PluginTest, RepositoryFolders)
{
    ASSERT_EQ(helper->addRepositoriesFromText("Q", "$(ApplicationRoot)plugins;$(QuorinRoot)ext;/abs/dir"),
              kSuccess);
    const char* expected[] = {"app:/plugins", "quorin:/ext", "/abs/dir"};
    for (int i = 0; i < 3; ++i)
    {
        // The folder comes with a reference that the caller must release; the repository still
        // belongs to the helper and is not released.
        kqFolder* folder = helper->getRepositoryFolder(*helper->getRepository(i));
        ASSERT_NE(folder, nullptr);
        EXPECT_STREQ(folder->_folderName.c_str(), expected[i]);
        folder->release();
    }
}

TEST_F(PluginTest, SearchListsThroughTheDevicesAndMatchesTheWholeExtension)
{
    // The extension starts at the first dot and ignores case: X.SO and y.so match, while X.so.txt
    // has "so.txt". host:/more leads to the same folder as the repository named Other, but a.so is
    // listed once, because the search covers one name.
    makeFiles(app() + "/plugins", {"X.SO", "X.so.txt", "y.so", "lib.foo.so", "readme", "z.dylib"});
    makeFiles(app() + "/more", {"a.so"});
    ASSERT_EQ(helper->addRepositoriesFromText("Quorin", "$(ApplicationRoot)plugins;host:/more;/missing"),
              kSuccess);
    ASSERT_EQ(helper->addRepositoriesFromText("Other", "$(ApplicationRoot)more"), kSuccess);
    kqStringRefList* paths = helper->findPlugins("Quorin");
    std::vector<std::string> found = texts(paths);
    std::sort(found.begin(), found.end());
    // Native paths; "lib.foo.so" has the extension "foo.so", and a missing folder adds nothing.
    EXPECT_EQ(found, (std::vector<std::string>{app() + "/more/a.so", app() + "/plugins/X.SO",
                                                app() + "/plugins/y.so"}));
    if (paths)
        paths->release();

    // Written without the leading dot, unlike the default ".so"; the search accepts both forms.
    helper->_pluginExtension = "dylib";
    kqStringRefList* other = helper->findPlugins("Quorin");
    EXPECT_EQ(texts(other), (std::vector<std::string>{app() + "/plugins/z.dylib"}));
    if (other)
        other->release();
}

TEST_F(PluginTest, AbsoluteFoldersAreReadThroughTheDevicesOnly)
{
    // A native folder outside every device is not listed: the search never opens a folder
    // of its own.
    makeFiles(root + "/outside", {"evil.so"});
    // The folder exists beside the application folder and holds a file with the right extension,
    // so the empty result comes from its place outside the devices.
    ASSERT_EQ(helper->addRepositoriesFromText("Quorin", (root + "/outside").c_str()), kSuccess);
    kqStringRefList* paths = helper->findPlugins("Quorin");
    EXPECT_EQ(texts(paths), std::vector<std::string>{});
    if (paths)
        paths->release();
}

TEST_F(PluginTest, NothingIsLoadedAndThatIsReported)
{
    makeFiles(app() + "/p", {"evil.so"});
    ASSERT_EQ(helper->addRepositoriesFromText("Quorin", "$(ApplicationRoot)p"), kSuccess);
    EXPECT_EQ(helper->loadPlugins("Quorin"), nullptr) << "no loader: nothing to load";
    EXPECT_EQ(helper->loadPlugin("Quorin", "evil.so"), kFailure);

    kqOsxLibraryLoader* loader = kqOsxLibraryLoader::instantiateFromPool(nullptr);
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->_libraries, nullptr);
    helper->_libraryLoader = loader; // the field takes the reference
    EXPECT_FALSE(helper->loadsCode());
    kqLibraryList* loaded = helper->loadPlugins("Quorin");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getCount(), 0);
    loaded->release();
    EXPECT_EQ(helper->_loadedPlugins->getCount(), 0);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(kqReportCapture::texts()[0].find(app() + "/p/evil.so"), std::string::npos);
    EXPECT_NE(kqReportCapture::texts()[0].find("loads no code"), std::string::npos);
    // Success does not mean that a library was loaded: no other.so was created, and the list of
    // loaded plugins stays empty.
    EXPECT_EQ(helper->loadPlugin("Quorin", "other.so"), kSuccess);
    EXPECT_EQ(helper->_loadedPlugins->getCount(), 0);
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
    EXPECT_NE(kqReportCapture::texts()[0].find(
                  "The library 'Old' was compiled for an older version of Quorin (0x00060100), and "
                  "will not be registered. The current version of Quorin is 0x00060200."),
              std::string::npos)
        << kqReportCapture::texts()[0];

    // Version 1 is older too, but the missing function decides first, so no second version report
    // is made.
    kqLibrary silent("NoFunction", nullptr, 1);
    EXPECT_FALSE(silent.registerLibrary());
    EXPECT_EQ(kqReportCapture::texts().size(), 1u) << "a library without a register function is left alone";
}

TEST_F(PluginTest, LoadedLibrariesAreRegisteredKeptAndUnloaded)
{
    gRegistered = 0;
    makeFiles(app() + "/p", {"good.so", "old.so"});
    kqLibrary good("good", &registerCounting, kQuorinCoreVersion);
    kqLibrary old("old", &registerCounting, 1);
    RecordingLoader loader;
    loader.addRef(); // the helper's field holds one
    ASSERT_EQ(helper->addRepositoriesFromText("Quorin", "$(ApplicationRoot)p"), kSuccess);
    helper->_libraryLoader = &loader;
    // Whichever of the two files is listed first receives this library and the other gets null, so
    // two paths are recorded but one library is loaded.
    loader.next = &good;
    kqLibraryList* loaded = helper->loadPlugins("Quorin");
    ASSERT_NE(loaded, nullptr);
    std::vector<std::string> loads = loader.loads;
    std::sort(loads.begin(), loads.end());
    EXPECT_EQ(loads, (std::vector<std::string>{app() + "/p/good.so", app() + "/p/old.so"}));
    loader.next = &old;
    ASSERT_EQ(helper->loadPlugin("Quorin", "old.so"), kSuccess);
    EXPECT_EQ(loader.loads.back(), app() + "/p/old.so");
    EXPECT_EQ(gRegistered, 1) << "only the matching version registers";
    EXPECT_EQ(loaded->getCount(), 1);
    EXPECT_EQ(helper->_loadedPlugins->getCount(), 2) << "a mismatch stays in the list";
    loaded->release();
    // Released here and not in TearDown, because the loader and both libraries are locals that are
    // gone by then. The null pointer keeps TearDown from releasing the helper twice.
    helper->release();
    helper = nullptr;
    EXPECT_EQ(loader.unloads, 2) << "releasing the helper unloads what it loaded";
}

// The rows themselves are in the system catalogue's table; these are what they make.
TEST(PluginCatalogue, AbstractLibrariesAndTheListsElementClasses)
{
    EXPECT_EQ(kqMetaObject::createInstance(kqLibrary::getClassMetaSafe(), nullptr), nullptr)
        << "an abstract library makes no object";
    kqLibraryList* libraries = kqLibraryList::instantiateFromPool(nullptr);
    // A list fresh from the pool already knows its element class; the caller does not set it.
    EXPECT_EQ(libraries->getElementType(), kqLibrary::getClassMetaSafe());
    libraries->release();
    kqPluginRepositoryList* repositories = kqPluginRepositoryList::instantiateFromPool(nullptr);
    EXPECT_EQ(repositories->getElementType(), kqPluginRepository::getClassMetaSafe());
    repositories->release();
    kqPluginRepository* repository = kqPluginRepository::instantiateFromPool(nullptr);
    EXPECT_EQ(repository->_locationType, kqPluginRepository::ABSOLUTE_BASE);
    repository->release();
}

} // namespace
