/*
 * Exercises the game's file layer on real files: path rules, shared raw files, object files with
 * their content packs, start-up copies, and the print, tuning and version data read through it.
 * Each DataFolder test gets a temporary application folder, writes its own input there as text and
 * asks the singletons about it. Those singletons outlive a single test, so the fixture rebuilds
 * the engine's file context around each test, and tests that change other global state set it to a
 * known value first. Loads are counted: what a test takes from the file system it hands back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/resource.h>

#include "engine/core/system/kqReportHandler.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ConfigFile.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/PrintChannels.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "game/core/MemorySystem.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/core/VersionData.h"

namespace TestData {
using namespace Vyx::Core;
// Files in the version and naming tests name this class as their object type. Those tests call
// getClassMetaSafe() before the load, so the class is known when the file's type name is met.
class TestVersionData : public kqObject
{
    KQ_DECLARE_CLASS(TestVersionData, kqObject)
public:
    int32_t _changelist;
};
KQ_IMPLEMENT_CLASS(TestVersionData)
KQ_FIELDS(TestVersionData)
{
    KQ_FIELD(_changelist);
}

// What a song pack's file adds: objects that may point back at their pack's description.
class TestPackDescription : public kqObject
{
    KQ_DECLARE_CLASS(TestPackDescription, kqObject)
public:
    int32_t _number;
};
KQ_IMPLEMENT_CLASS(TestPackDescription)
KQ_FIELDS(TestPackDescription)
{
    KQ_FIELD(_number);
}

class TestPackedSong : public kqObject
{
    KQ_DECLARE_CLASS(TestPackedSong, kqObject)
public:
    TestPackDescription* _contentPack;
};
KQ_IMPLEMENT_CLASS(TestPackedSong)
KQ_FIELDS(TestPackedSong)
{
    // Uncounted, so a song does not keep its pack's description alive. Whoever made the
    // description must hold it for as long as the songs are loaded.
    KQ_FIELD(_contentPack).refCounted(false);
}

// A field of that name that is no reference to a pack must not be written.
class TestNumberedSong : public kqObject
{
    KQ_DECLARE_CLASS(TestNumberedSong, kqObject)
public:
    int32_t _contentPack;
};
KQ_IMPLEMENT_CLASS(TestNumberedSong)
KQ_FIELDS(TestNumberedSong)
{
    // The test file gives no value for this field, so -7 after a load means nobody wrote to it. A
    // zero default could not be told from a cleared field.
    KQ_FIELD(_contentPack).setDefault(-7);
}

class TestOtherSong : public kqObject
{
    KQ_DECLARE_CLASS(TestOtherSong, kqObject)
public:
    // A pointer under the same field name but to another class: the merge has to compare the class
    // pointed to, not just the name and that it is a reference.
    TestNumberedSong* _contentPack;
};
KQ_IMPLEMENT_CLASS(TestOtherSong)
KQ_FIELDS(TestOtherSong)
{
    KQ_FIELD(_contentPack).refCounted(false);
}
} // namespace TestData

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

// A folder of its own as the application folder, with "Data" and the core-pack folder.
struct DataFolder : ::testing::Test
{
    // The order matters. The old file context goes before the application folder changes, so the
    // next one is made with the new folder in place. The core is registered before the ConfigFile
    // class and FileSystem::init(). The sink comes after init(), so errors holds nothing that
    // init() logs.
    void SetUp() override
    {
        // The process id and the test's name keep folders apart when several test processes run at
        // once.
        root = fs::temp_directory_path() / ("tunelark_files_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers of an aborted run are removed before the
        // folders are made.
        fs::remove_all(root);
        app = root / "App";
        fs::create_directories(app / "Data");
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(app.c_str());
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        ConfigFile::getClassMetaSafe();
        FileSystem::getInstance().init();
        // The lambda captures the fixture, so TearDown must put the previous sink back before the
        // fixture is destroyed.
        previousSink = setGameLogSink([this](const std::string& l) { errors.push_back(l); });
        resetGameServices();
    }
    void TearDown() override
    {
        // Shut down first, while the core, the file context and the folder it may still need
        // exist. The sink is still the fixture's at this point, so lines logged by the shutdown do
        // not reach the previous sink.
        FileSystem::getInstance().shutdown();
        setGameLogSink(previousSink);
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
        fs::remove_all(root);
        resetGameServices();
    }
    // The game's installed packs, as the content-pack service answers them.
    struct Packs : ContentPackManager
    {
        std::vector<const ContentPack*> getInstalledPacks() const override { return list; }
        // Plain pointers to packs that are locals of a test body. The body's locals are gone
        // before TearDown runs, which is why tests that fill this list call resetGameServices() as
        // their last step.
        std::vector<const ContentPack*> list;
    } packs;
    // "host:/packs/one" mounted as "packone", the game's only installed pack.
    void installPackOne(const ContentPack& pack)
    {
        // "host:" stands for the application folder, so the pack's files lie under App/packs/one.
        // A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_EQ(Vyx::Core::kqFileContext::getInstance()->addVirtualDevice("host:/packs/one", "packone"),
                  Vyx::Core::kSuccess);
        packs.list = {&pack};
        gameServices().contentPacks = &packs;
    }
    // Creates missing parent folders and replaces a file that is already there. Binary mode keeps
    // the byte count equal to the text's length, which the size checks rely on.
    void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Builds the text of a ConfigFile: the root object refers to a list, the list to one object
    // per entry. For {{"Memory", "on"}} the list has count="1" and one item "this.e0", and object
    // e0 holds the field and its value. An empty vector gives count="0" and no entry objects.
    // Texts go in unescaped, so they must not hold quotes or other markup characters.
    static std::string configFile(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string text = "<kqx>\n\t<object refname=\"config\" type=\"ConfigFile\" root=\"true\">\n"
                           "\t\t<var name=\"_entryList\" ref=\"this.entries\"/>\n\t</object>\n";
        std::string list = "\t<object refname=\"entries\" type=\"ConfigEntryList\" count=\"" +
                           std::to_string(entries.size()) + "\">\n";
        // Gathered apart from the list, because the entry objects may be written only after the
        // list object is closed.
        std::string objects;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            list += "\t\t<listitem ref=\"this.e" + std::to_string(i) + "\"/>\n";
            objects += "\t<object refname=\"e" + std::to_string(i) + "\" type=\"ConfigEntry\">\n"
                       "\t\t<var name=\"_configField\" value=\"" + entries[i].first + "\"/>\n"
                       "\t\t<var name=\"_configValue\" value=\"" + entries[i].second + "\"/>\n\t</object>\n";
        }
        return text + list + "\t</object>\n" + objects + "</kqx>\n";
    }

    fs::path root, app;
    // Lines the game log gave to the sink during the test. Tests check whether it is empty, not
    // the wording.
    std::vector<std::string> errors;
    GameLogSink previousSink;
};

} // namespace

// Needs no fixture: the functions called here work on the path text alone.
TEST(FileSystemPaths, KeysNamesAndChecks)
{
    // Letter case and the direction of the slashes do not count in a key, so both spellings find
    // the same loaded file.
    EXPECT_EQ(FileSystem::rawFileKey("Kqx\\Songlist.kqx"), FileSystem::rawFileKey("kqx/songlist.kqx"));
    EXPECT_EQ(FileSystem::rawFileKeyText("Kqx/A.kqx"), ".\\kqx\\a.kqx");
    // Both kinds of slash end a folder, and only the last extension is cut: "Songlist.v1.kqx"
    // keeps its ".v1".
    EXPECT_EQ(FileSystem::baseName("Kqx\\Sub/Songlist.v1.kqx"), "Songlist.v1");
    EXPECT_EQ(FileSystem::baseName("plain"), "plain");
    EXPECT_EQ(FileSystem::normalise("a\\b/./c"), "a/b/c");
    // Two dots are refused as a whole path segment, not as part of a name: "x..y/z" passes, while
    // "a/.." fails although it stays inside the folder. Colons and leading slashes of either kind
    // are refused too, and so is an empty path.
    struct Case { const char* path; bool safe; } cases[] = {
        {"Kqx/Songlist.kqx", true}, {"a\\b.kqx", true}, {"x..y/z", true}, {"", false}, {"../etc/passwd", false},
        {"Kqx/../../x", false}, {"Kqx\\..\\x", false}, {"/etc/passwd", false}, {"\\x", false},
        {"host:/x", false}, {"c:x", false}, {"a/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::isSafePath(c.path), c.safe) << c.path;
    std::string longPath(600, 'a');
    EXPECT_EQ(FileSystem::dataPath(longPath), "Data/" + longPath); // never cut to a fixed buffer
    // The first member becomes the device in front of the path, so it has to be a bare name. An
    // unusable name or path gives an empty string, which callers must check for.
    ContentPack pack{"pack7", 7, nullptr}, badDevice{"host:/x", 1, nullptr}, unnamed{"", 2, nullptr};
    EXPECT_EQ(FileSystem::dataPath("Kqx/a.kqx", &pack), "pack7:/Data/Kqx/a.kqx");
    EXPECT_EQ(FileSystem::dataPath("Kqx/a.kqx", &badDevice), "");
    EXPECT_EQ(FileSystem::dataPath("Kqx/a.kqx", &unnamed), "");
    EXPECT_EQ(FileSystem::dataPath("../a.kqx", &pack), "");
}

TEST_F(DataFolder, RawFilesAreSharedByFullPath)
{
    write(app / "Data/Kqx/a.txt", "alpha");
    write(app / "Data/Kqx/b.txt", "beta");
    FileSystem& files = FileSystem::getInstance();
    int64_t size = 0;
    void* a = files.loadRawFile("Kqx/a.txt", true, &size);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size, 5);
    // The comparison as a C string needs a zero after the five bytes of the file. The reported
    // size does not include it.
    EXPECT_STREQ(static_cast<char*>(a), "alpha");
    int64_t sharedSize = -1;
    // A second load under another spelling gives the same buffer and raises its count to 2. The
    // size is still filled in although nothing new is read.
    EXPECT_EQ(files.loadRawFile("kqx\\A.TXT", true, &sharedSize), a);
    EXPECT_EQ(sharedSize, 5);
    void* b = files.loadRawFile("Kqx/b.txt", true);
    EXPECT_NE(b, a);
    EXPECT_TRUE(files.isRawFileLoaded("Kqx/a.txt"));
    // Both ways of releasing work on one count: two loads, then 1 left after the release by
    // pointer and 0 after the release by path. At 0 the file is no longer loaded, and a further
    // release answers -1 instead of a count.
    EXPECT_EQ(files.releaseRawFile(a), 1);
    EXPECT_EQ(files.releaseRawFileByPath("Kqx/a.txt"), 0);
    EXPECT_FALSE(files.isRawFileLoaded("Kqx/a.txt"));
    EXPECT_EQ(files.releaseRawFile(a), -1);
    EXPECT_EQ(files.loadRawFile("Kqx/missing.txt", true), nullptr);
    EXPECT_EQ(files.loadRawFile("../App/Data/Kqx/a.txt", true), nullptr);
    EXPECT_EQ(files.getFileSize("Kqx/b.txt"), 4);
    EXPECT_FALSE(files.fileExists("Kqx/missing.txt"));
    // A missing file has size 0, so a size of 0 does not prove that a file is there; fileExists()
    // answers that.
    EXPECT_EQ(files.getFileSize("Kqx/missing.txt"), 0);
    EXPECT_TRUE(files.fileExists("Kqx/b.txt"));
    EXPECT_EQ(files.releaseRawFile(b), 0);
}

TEST_F(DataFolder, AFolderIsNoFile)
{
    // The host device opens folders for reading; the game's file answers must not.
    write(app / "Data/Kqx/Sub/inner.txt", "in");
    FileSystem& files = FileSystem::getInstance();
    // The trailing slash is a case of its own: the path then ends in an empty name.
    for (const char* folder : {"Kqx", "Kqx/Sub", "Kqx/Sub/"})
    {
        EXPECT_FALSE(files.fileExists(folder)) << folder;
        EXPECT_EQ(files.getFileSize(folder), 0) << folder;
        EXPECT_EQ(files.loadRawFile(folder, true), nullptr) << folder;
    }
    // The counterpart: the file inside the folder is found, so the refusals above are not caused
    // by a wrong path.
    EXPECT_TRUE(files.fileExists("Kqx/Sub/inner.txt"));
}

TEST_F(DataFolder, RawFilesWhoseKeysCollideStayApart)
{
    // Two paths with the same 32-bit key: the full path tells them apart.
    ASSERT_EQ(FileSystem::rawFileKey("raw/512789.txt"), FileSystem::rawFileKey("raw/749192.txt"));
    write(app / "Data/raw/512789.txt", "first");
    write(app / "Data/raw/749192.txt", "second");
    FileSystem& files = FileSystem::getInstance();
    void* a = files.loadRawFile("raw/512789.txt", true);
    void* b = files.loadRawFile("raw/749192.txt", true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(static_cast<char*>(a), "first");
    EXPECT_STREQ(static_cast<char*>(b), "second");
    // Release by path must compare the whole path as well. Going by the key alone could hit the
    // first file and leave the second loaded.
    EXPECT_EQ(files.releaseRawFileByPath("raw/749192.txt"), 0);
    EXPECT_TRUE(files.isRawFileLoaded("raw/512789.txt"));
    EXPECT_EQ(files.releaseRawFile(a), 0);
}

// The file system holds at most 32 raw files at a time. One more load fails with null and leaves
// the earlier ones as they are.
TEST_F(DataFolder, ThirtyThreeRawFilesDoNotFit)
{
    FileSystem& files = FileSystem::getInstance();
    std::vector<void*> held;
    // Each index is its own file, so each load needs a new place instead of sharing one: 0 to 31
    // fill the table, and 32 finds it full.
    for (int i = 0; i < 33; ++i)
    {
        write(app / ("Data/raw/" + std::to_string(i)), "x");
        held.push_back(files.loadRawFile("raw/" + std::to_string(i), true));
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(held[size_t(i)], nullptr);
    EXPECT_EQ(held[32], nullptr);
    // The file system is shared by the tests, so the 32 places are given back here. The failed
    // load has nothing to release.
    for (int i = 0; i < 32; ++i)
        files.releaseRawFile(held[size_t(i)]);
}

// An object file is looked for in the Data folder and also in Documents/CorePacks, and a
// ConfigFile is turned into a map of field to value.
TEST_F(DataFolder, ObjectFilesFromTheDataAndCorePackFolders)
{
    write(app / "Data/Kqx/One.kqx", configFile({{"Memory", "on"}}));
    write(app / "Documents/CorePacks/Kqx/Two.kqx", configFile({{"UI--Store", "on"}}));
    FileSystem& files = FileSystem::getInstance();
    ConfigSwitches one, two, none;
    EXPECT_TRUE(files.loadConfigSwitches("Kqx/One.kqx", one));
    EXPECT_EQ(one, (ConfigSwitches{{"Memory", "on"}}));
    EXPECT_TRUE(files.loadConfigSwitches("Kqx/Two.kqx", two)); // only in the core-pack folder
    EXPECT_EQ(two, (ConfigSwitches{{"UI--Store", "on"}}));
    EXPECT_FALSE(files.loadConfigSwitches("Kqx/Three.kqx", none));
    // Joined to the Data folder, this path would lead to the Two.kqx written above. Null therefore
    // means the path was refused, not that the file is missing.
    EXPECT_EQ(files.loadFile("../Documents/CorePacks/Kqx/Two.kqx", nullptr, FileSystem::kPlain), nullptr);
    EXPECT_EQ(files.loadFile("host:/Documents/CorePacks/Kqx/Two.kqx", nullptr, FileSystem::kPlain), nullptr);
    // One.kqx has just been loaded, so this null comes from the mode: 9 is not one the loader
    // knows.
    EXPECT_EQ(files.loadFile("Kqx/One.kqx", nullptr, 9), nullptr);
}

// Both files have the same relative path and base name, so the pack has to be part of what
// identifies a loaded directory. If it were not, the second load would answer the first pack's
// data.
TEST_F(DataFolder, SameNamedFilesOfTwoPacksStayApart)
{
    write(app / "packs/one/Data/Kqx/Description.kqx", configFile({{"Camera", "on"}}));
    write(app / "packs/two/Data/Kqx/Description.kqx", configFile({{"Lighting", "on"}}));
    auto* context = Vyx::Core::kqFileContext::getInstance();
    ASSERT_EQ(context->addVirtualDevice("host:/packs/one", "packone"), Vyx::Core::kSuccess);
    ASSERT_EQ(context->addVirtualDevice("host:/packs/two", "packtwo"), Vyx::Core::kSuccess);
    ContentPack one{"packone", 1, nullptr}, two{"packtwo", 2, nullptr};
    FileSystem& files = FileSystem::getInstance();
    // In this mode the file is read from the pack's own Data folder, here
    // "packone:/Data/Kqx/Description.kqx". The tables merged by kWithSongPacks lie in the pack's
    // Kqx folder without Data.
    Vyx::Core::kqObjectDirectory* a = files.loadFile("Kqx/Description.kqx", nullptr, FileSystem::kOneContentPack, &one);
    Vyx::Core::kqObjectDirectory* b = files.loadFile("Kqx/Description.kqx", nullptr, FileSystem::kOneContentPack, &two);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b); // two directories, not the first one shared
    // Gives the first entry's field name of the first ConfigFile in the directory, or an empty
    // text if there is none. It reads entry 0 unasked, so the list must not be empty.
    auto value = [](Vyx::Core::kqObjectDirectory* d) {
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (auto* c = dynamic_cast<ConfigFile*>(d->getObject(i)))
                return std::string((*c->_entryList)[0]->_configField.c_str());
        return std::string();
    };
    EXPECT_EQ(value(a), "Camera");
    EXPECT_EQ(value(b), "Lighting");
    // A load is undone in two steps: release() gives back the directory reference the caller got,
    // and unloadFile() ends the load itself. The unload needs the same path, mode and pack as the
    // load.
    a->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Description.kqx", FileSystem::kOneContentPack, &one));
    EXPECT_EQ(value(b), "Lighting"); // the other pack's directory is still there
    b->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Description.kqx", FileSystem::kOneContentPack, &two));
    // A pack whose name cannot be a device is refused before any file is found, and unlike a
    // missing optional file this is written to the log.
    ContentPack bad{"../x", 3, nullptr};
    EXPECT_EQ(files.loadFile("Kqx/Description.kqx", nullptr, FileSystem::kOneContentPack, &bad), nullptr);
    EXPECT_FALSE(errors.empty());
}

TEST_F(DataFolder, APackNamedLikeAnEngineDeviceIsRefused)
{
    // A pack's name is its device name: one of the engine's own devices would read the game's
    // own folder (or the engine's memory files) as the pack's data.
    write(app / "Data/Kqx/Songs.kqx", configFile({{"Base", "on"}}));
    FileSystem& files = FileSystem::getInstance();
    for (const char* name : {"host", "HOST", "app", "cwd", "quorin", "ram", "disc", "hdd", "mem"})
    {
        // With the name "host" the path would be "host:/Data/Kqx/Songs.kqx", which is the file
        // written above. Null thus shows a refusal. "HOST" is in the list because letter case must
        // not get round the check.
        ContentPack pack{name, 1, nullptr};
        EXPECT_EQ(FileSystem::dataPath("Kqx/Songs.kqx", &pack), "") << name;
        EXPECT_EQ(files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kOneContentPack, &pack), nullptr) << name;
    }
    // Only a whole name is reserved: names that merely contain "host" or "ram" are allowed, as are
    // a hyphen, an underscore and digits.
    EXPECT_TRUE(FileSystem::isSafeDeviceName("hostpack"));
    EXPECT_TRUE(FileSystem::isSafeDeviceName("pack-ram_2"));
}

TEST_F(DataFolder, PrintChannelsFollowTheirConfigurationFile)
{
    using Vyx::Game::Data::PrintHandler;
    // The handler is one object for the whole process, so its masks may still hold what another
    // test set. fresh() clears them wherever a check depends on the starting state.
    PrintHandler& print = *PrintHandler::getInstance();
    auto fresh = [&] {
        print.mPrintChannels = 0;
        for (uint32_t& s : print.mPrintSubchannels)
            s = 0;
    };
    fresh();
    EXPECT_FALSE(print.loadChannelConfig()); // no file: the masks stay
    EXPECT_EQ(print.mPrintChannels, 0u);

    // A ConfigFile without its entry list changes nothing either.
    write(app / "Data/Kqx/PrintChannelConfig.kqx",
          "<kqx>\n\t<object refname=\"config\" type=\"ConfigFile\" root=\"true\"/>\n</kqx>\n");
    EXPECT_FALSE(print.loadChannelConfig());
    EXPECT_EQ(print.mPrintChannels, 0u);
    for (uint32_t s : print.mPrintSubchannels)
        EXPECT_EQ(s, 0u);

    // An empty list is a valid configuration, unlike a missing one. The load succeeds and sets
    // bits 0 to 10 of the channel mask, and in each subchannel mask just bit 0, the Default.
    write(app / "Data/Kqx/PrintChannelConfig.kqx", configFile({}));
    EXPECT_TRUE(print.loadChannelConfig()); // nothing switched on: every channel with its Default
    EXPECT_EQ(print.mPrintChannels, 0x7ffu);
    for (uint32_t s : print.mPrintSubchannels)
        EXPECT_EQ(s, 1u);

    write(app / "Data/Kqx/PrintChannelConfig.kqx",
          configFile({{"Orbweave", "on"}, {"Gameplay--InputHandling", "on"}, {"UI--Store", "On"},
                      {"Animation--Combiner", "on"}, {"Animation--Combiner", "off"}}));
    // The previous load left bit 0 set everywhere. Clearing it proves that the bits below come
    // from this file.
    fresh();
    EXPECT_TRUE(print.loadChannelConfig());
    // A channel named without a subchannel gets all 31 bits. A "Channel--Subchannel" entry adds
    // one bit to the Default: Gameplay has bits 0 and 1, so 0x3, and Animation has bits 0 and 4,
    // so 0x11.
    EXPECT_EQ(print.mPrintSubchannels[ePC_Orbweave], 0x7fffffffu);
    EXPECT_EQ(print.mPrintSubchannels[ePC_Gameplay], 0x3u);
    EXPECT_EQ(print.mPrintSubchannels[ePC_UI], 0x1u); // "On" is not "on"
    EXPECT_EQ(print.mPrintSubchannels[ePC_Animation], 0x11u); // the first entry of a name counts
    // Channels the file does not mention are switched on as well, with their Default.
    EXPECT_EQ(print.mPrintChannels, 0x7ffu);
}

TEST(PrintHandler, SwitchesAndLines)
{
    using Vyx::Game::Data::PrintHandler;
    PrintHandler& print = *PrintHandler::getInstance();
    print.disableAllChannels();
    print.disableChannelCompletely(3);
    // Subchannel 40 does not fit a 32-bit mask and must be ignored. A shift that wrapped round
    // would set bit 40 - 32 = 8, and channel 3 would no longer be 0.
    print.enableSubchannel(3, 40);
    print.enableSubchannel(12, 1);
    EXPECT_EQ(print.mPrintSubchannels[3], 0u);
    // Switches on two things: the channel's own bit and its subchannel 0.
    print.enableChannelDefault(3);
    EXPECT_TRUE(print.isChannelOn(3));
    EXPECT_TRUE(print.isSubchannelOn(3, 0));
    // Starting from 1, bit 2 makes the mask 5, and taking away bit 0 leaves 4.
    print.enableSubchannel(3, 2);
    print.disableSubchannel(3, 0);
    EXPECT_EQ(print.mPrintSubchannels[3], 4u);
    // Clears the channel's bit and keeps its subchannel mask, so the choice of subchannels
    // survives while the channel is off. disableChannelCompletely() clears the mask too.
    print.disableChannel(3);
    EXPECT_FALSE(print.isChannelOn(3));
    EXPECT_EQ(print.mPrintSubchannels[3], 4u);
    // Sets 31 bits, more than the 11 that loading a configuration switches on.
    print.enableAllChannels();
    EXPECT_EQ(print.mPrintChannels, 0x7fffffffu);
    EXPECT_EQ(PrintHandler::errorLine("Tag", "file.cpp", 12, "broke"), "ERROR(Tag): file.cpp : 12 : broke\n");
    // Without a message the separator in front of it is dropped as well, and the line still ends
    // with a line break.
    EXPECT_EQ(PrintHandler::errorLine("Tag", "file.cpp", 12, nullptr), "ERROR(Tag): file.cpp : 12\n");
    std::string big(5000, 'x');
    // Longer texts are cut to 2047 characters; the call does not fail.
    EXPECT_EQ(PrintHandler::formatMessage("%s", big.c_str()).size(), 2047u);
    // Each call has its own text: an earlier result is not overwritten by a later call.
    std::string first = PrintHandler::formatMessage("%d", 1);
    std::string second = PrintHandler::formatMessage("%d", 2);
    EXPECT_EQ(first, "1");
    EXPECT_EQ(second, "2");
}

// The framework's tuning record is the data model's one, through its one manager.
TEST_F(DataFolder, SystemDataDefaultsWhenTheFileIsMissing)
{
    using namespace Vyx::Game::Data;
    SystemDataManager& data = *SystemDataManager::get();
    // A missing file makes load() answer false, yet a record with default values is there
    // afterwards. Callers can read getData() without a null check, and nothing is logged because
    // the file is optional.
    EXPECT_FALSE(data.load()); // no file
    ASSERT_NE(data.getData(), nullptr);
    EXPECT_EQ(data.getData()->_overrideVenue, -1);
    EXPECT_TRUE(errors.empty()); // nothing reported

    write(app / "Data/Kqx/SystemData.kqx",
          "<kqx>\n\t<object refname=\"tuning\" type=\"SystemData\" root=\"true\">\n"
          "\t\t<var name=\"_overrideVenue\" value=\"2\"/>\n"
          "\t\t<var name=\"_enableMemoryPrinting\" value=\"true\"/>\n\t</object>\n</kqx>\n");
    // Switched off first, so that finding it on after the load can only be the work of the file's
    // _enableMemoryPrinting.
    MemorySystem::getInstance().setMemoryPrinting(false);
    EXPECT_TRUE(data.load());
    // The file's venue counts in debug builds; other builds keep -1 even though the file says 2.
    EXPECT_EQ(data.getData()->_overrideVenue, kDebugBuild ? 2 : -1); // a debugging aid
    EXPECT_TRUE(MemorySystem::getInstance().isMemoryPrinting());
    // Unloading puts the default record back instead of leaving none.
    data.unload();
    ASSERT_NE(data.getData(), nullptr);
    EXPECT_EQ(data.getData()->_overrideVenue, -1);
    // The switch belongs to the memory system, not to the fixture, so it is put back by hand for
    // the tests that follow.
    MemorySystem::getInstance().setMemoryPrinting(false);
}

TEST_F(DataFolder, SongPacksMergeIntoTheBaseFile)
{
    using namespace TestData;
    TestPackedSong::getClassMetaSafe();
    TestNumberedSong::getClassMetaSafe();
    TestOtherSong::getClassMetaSafe();
    write(app / "Data/Kqx/Songs.kqx",
          "<kqx>\n\t<object refname=\"base\" type=\"TestPackedSong\" root=\"true\"/>\n</kqx>\n");
    // A pack's table is named after the base file, "Pack" and the pack number in four digits:
    // Songs.kqx and pack 1 give SongsPack0001.kqx.
    write(app / "packs/one/Kqx/SongsPack0001.kqx",
          "<kqx>\n\t<object refname=\"added\" type=\"TestPackedSong\" root=\"true\"/>\n"
          "\t<object refname=\"numbered\" type=\"TestNumberedSong\" root=\"true\"/>\n"
          "\t<object refname=\"other\" type=\"TestOtherSong\" root=\"true\"/>\n</kqx>\n");
    ASSERT_EQ(Vyx::Core::kqFileContext::getInstance()->addVirtualDevice("host:/packs/one", "packone"),
              Vyx::Core::kSuccess);
    // The test holds this reference until the directory is unloaded, since the songs point at the
    // description without counting it.
    auto* description = static_cast<TestPackDescription*>(TestPackDescription::instantiateFromPool(nullptr));
    // Two packs must be passed over without spoiling the merge: one with no device name, and one
    // with the number -1 although its device is mounted.
    ContentPack pack{"packone", 1, description}, unmounted{"", 2, description}, unnumbered{"packone", -1, description};
    packs.list = {&unmounted, &pack, &unnumbered};
    gameServices().contentPacks = &packs;

    FileSystem& files = FileSystem::getInstance();
    Vyx::Core::kqObjectDirectory* d = files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_NE(d, nullptr);
    // One object from the base file plus three from the pack; the other two packs add nothing. The
    // base object comes first and the added ones follow in file order, which the fixed indices
    // below depend on.
    ASSERT_EQ(d->getObjectCount(), 4);
    auto* base = dynamic_cast<TestPackedSong*>(d->getObject(0));
    auto* added = dynamic_cast<TestPackedSong*>(d->getObject(1));
    auto* numbered = dynamic_cast<TestNumberedSong*>(d->getObject(2));
    auto* other = dynamic_cast<TestOtherSong*>(d->getObject(3));
    // A cast gives null when the object is of another class, so all four are checked before they
    // are read.
    ASSERT_TRUE(base && added && numbered && other);
    EXPECT_EQ(base->_contentPack, nullptr);       // the base file's own object
    EXPECT_EQ(added->_contentPack, description);  // added by the pack
    EXPECT_EQ(numbered->_contentPack, -7);        // a number is no pack reference
    EXPECT_EQ(other->_contentPack, nullptr);      // a reference to another class
    d->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Songs.kqx", FileSystem::kWithSongPacks));
    description->release();
    resetGameServices();
}

// A pack adds only the tables it has: one without the file merges nothing, quietly.
TEST_F(DataFolder, APackWithoutTheTableMergesNothingAndReportsNothing)
{
    write(app / "Data/Kqx/Songs.kqx", configFile({{"Base", "on"}}));
    // The pack is mounted and has a table, but for a base file called Other. Songs.kqx would need
    // SongsPack0001.kqx.
    write(app / "packs/one/Kqx/OtherPack0001.kqx", configFile({{"Added", "on"}}));
    ContentPack pack{"packone", 1, nullptr};
    installPackOne(pack);
    // The capture spans just the load, so reports from the set-up or the clean-up do not count.
    Vyx::Core::kqReportCapture::start();
    Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kWithSongPacks);
    Vyx::Core::kqReportCapture::stop();
    ASSERT_NE(d, nullptr);
    // Copied now because the directory must not be read once it has been released and unloaded.
    const int32_t objects = d->getObjectCount();
    d->release();
    EXPECT_TRUE(FileSystem::getInstance().unloadFile("Kqx/Songs.kqx", FileSystem::kWithSongPacks));
    EXPECT_EQ(objects, 1) << "the base file's record alone";
    // The text after << is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Vyx::Core::kqReportCapture::texts().empty()) << Vyx::Core::kqReportCapture::texts().front();
    resetGameServices();
}

TEST_F(DataFolder, ASecondSongPackLoadSharesTheMergedFile)
{
    // The second load answers the directory already merged; the packs' objects are not added again.
    write(app / "Data/Kqx/Songs.kqx", configFile({{"Base", "on"}}));
    write(app / "packs/one/Kqx/SongsPack0001.kqx", configFile({{"Added", "on"}}));
    ContentPack pack{"packone", 1, nullptr};
    installPackOne(pack);
    FileSystem& files = FileSystem::getInstance();
    Vyx::Core::kqObjectDirectory* first = files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_NE(first, nullptr);
    int32_t count = first->getObjectCount();
    Vyx::Core::kqObjectDirectory* second = files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_EQ(second, first);
    EXPECT_EQ(second->getObjectCount(), count);
    second->release();
    // Ends one of the two loads. The merged directory has to stay whole for the other, so the
    // number of objects does not change.
    EXPECT_TRUE(files.unloadFile("Kqx/Songs.kqx", FileSystem::kWithSongPacks));
    EXPECT_EQ(first->getObjectCount(), count); // one load still holds it
    first->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Songs.kqx", FileSystem::kWithSongPacks));

    // A plain load first: the song-pack load still merges the packs into the shared file.
    Vyx::Core::kqObjectDirectory* plain = files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kPlain);
    ASSERT_NE(plain, nullptr);
    // Taken before the second load, because that load adds the pack's objects to this same
    // directory. Whoever holds the plain load sees them from then on.
    int32_t plainCount = plain->getObjectCount();
    Vyx::Core::kqObjectDirectory* withPacks = files.loadFile("Kqx/Songs.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_EQ(withPacks, plain);
    EXPECT_EQ(withPacks->getObjectCount(), count);
    EXPECT_GT(count, plainCount);
    withPacks->release();
    plain->release();
    // One unload for each load, each with the mode it was loaded in; the call without a mode
    // stands for the plain one.
    EXPECT_TRUE(files.unloadFile("Kqx/Songs.kqx", FileSystem::kWithSongPacks));
    EXPECT_TRUE(files.unloadFile("Kqx/Songs.kqx"));
    resetGameServices();
}

TEST_F(DataFolder, VersionDataKeepsItsChangelist)
{
    TestData::TestVersionData::getClassMetaSafe();
    // The number is kept for the whole process and may already be set, so the test compares with
    // the value it finds instead of a fixed default.
    int32_t before = getVersionChangelist();
    EXPECT_FALSE(loadVersionData()); // no file: unchanged
    EXPECT_EQ(getVersionChangelist(), before);
    // A readable file with the right field under another object name. The object is looked up by
    // its refname, so its 11 must not be taken over.
    write(app / "Data/version.kqx",
          "<kqx>\n\t<object refname=\"other\" type=\"TestVersionData\" root=\"true\">\n"
          "\t\t<var name=\"_changelist\" value=\"11\"/>\n\t</object>\n</kqx>\n");
    EXPECT_FALSE(loadVersionData()); // no "versionData": unchanged
    EXPECT_EQ(getVersionChangelist(), before);
    write(app / "Data/version.kqx",
          "<kqx>\n\t<object refname=\"versionData\" type=\"TestVersionData\" root=\"true\">\n"
          "\t\t<var name=\"_changelist\" value=\"4242\"/>\n\t</object>\n</kqx>\n");
    // The same path was loaded a moment ago with other contents. Getting 4242 shows that the
    // failed load did not leave the old file in memory to be shared.
    EXPECT_TRUE(loadVersionData());
    EXPECT_EQ(getVersionChangelist(), 4242);
}

// A file's handles are named by its base name, whatever its folder and extension.
TEST_F(DataFolder, LoadedObjectsAreNamedByTheFileBaseName)
{
    TestData::TestVersionData::getClassMetaSafe();
    // The folder "en.lproj" has a dot too, so the folders must be cut off before the extension is
    // looked for.
    write(app / "Data/Localized/en.lproj/Localizable.kqx",
          "<kqx>\n\t<object refname=\"bio_x\" type=\"TestVersionData\" root=\"true\">\n"
          "\t\t<var name=\"_changelist\" value=\"7\"/>\n\t</object>\n</kqx>\n");
    FileSystem& files = FileSystem::getInstance();
    EXPECT_EQ(FileSystem::registeredName("Localized/en.lproj/Localizable.kqx", FileSystem::kPlain, nullptr),
              "Localizable");
    Vyx::Core::kqObjectDirectory* d = files.loadFile("Localized/en.lproj/Localizable.kqx", nullptr, FileSystem::kPlain);
    ASSERT_NE(d, nullptr);
    Vyx::Core::kqHandle byBase, byFileName;
    // A handle's text is the registered file name, a dot and the object's refname. With the
    // extension included the name matches no loaded file, and the handle finds nothing.
    byBase.setFromText("Localizable.bio_x");
    byFileName.setFromText("Localizable.kqx.bio_x");
    EXPECT_EQ(byBase.getObject(), d->getObject(0));
    EXPECT_EQ(byFileName.getObject(), nullptr);
    // Emptied before the directory goes, so that the handle does not refer to an object of an
    // unloaded file.
    byBase = Vyx::Core::kqHandle();
    d->release();
    EXPECT_TRUE(files.unloadFile("Localized/en.lproj/Localizable.kqx"));
}

TEST_F(DataFolder, StartUpCopiesIntoTheCorePackFolder)
{
    write(app / "Data/KQX/a.kqx", "12345");
    write(app / "Data/Audio/KQZ/b.kqz", "abc");
    FileSystem& files = FileSystem::getInstance();
    // The answer is the number of files copied. In song-pack mode the copy gets ".v1_0" after its
    // name; in plain mode it keeps the name, and subfolders such as Audio/KQZ are repeated in the
    // target.
    EXPECT_EQ(files.scanFolder("KQX", FileSystem::kWithSongPacks), 1);
    EXPECT_EQ(files.scanFolder("Audio/KQZ", FileSystem::kPlain), 1);
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(app / "Documents/CorePacks/KQX/a.kqx.v1_0"), "12345");
    EXPECT_EQ(read(app / "Documents/CorePacks/Audio/KQZ/b.kqz"), "abc");
    // Same size: kept. A different size: copied again at the next start.
    EXPECT_EQ(files.scanFolder("KQX", FileSystem::kWithSongPacks), 0);
    // Two bytes against the source's five, as after a copy that was cut short. Size is what
    // decides, so a change that keeps the length would not be noticed.
    write(app / "Documents/CorePacks/KQX/a.kqx.v1_0", "12");
    EXPECT_EQ(files.scanFolder("KQX", FileSystem::kWithSongPacks), 1);
    EXPECT_EQ(read(app / "Documents/CorePacks/KQX/a.kqx.v1_0"), "12345");
    EXPECT_EQ(files.scanFolder("TracksUS", FileSystem::kPlain), 0); // no such folder
    EXPECT_EQ(files.scanFolder("../App", FileSystem::kPlain), 0);
}

TEST_F(DataFolder, AStartUpCopyWhoseSourceDoesNotOpenLeavesTheOldCopy)
{
    write(app / "Data/KQX/a.kqx", "12345");
    // The old copy differs in size, so the scan does want to replace it and gets as far as opening
    // the source.
    write(app / "Documents/CorePacks/KQX/a.kqx", "12");
    // Only one more descriptor: the folder listing gets it, the source's open does not.
    int lowest = 0;
    // fcntl() with F_GETFD fails for a number that is not open, so the loop stops at the lowest
    // free descriptor, the one the next open will get.
    while (fcntl(lowest, F_GETFD) != -1)
        ++lowest;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The limit is one above the highest number allowed. If 3 is the lowest free one, a limit of 4
    // leaves room for descriptor 3 and no other.
    tight.rlim_cur = rlim_t(lowest + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    int32_t copied = FileSystem::getInstance().scanFolder("KQX", FileSystem::kPlain);
    // Restored before the results are checked, so that reading the copy, and the tests that
    // follow, can open files again.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(copied, 0);
    std::ifstream in(app / "Documents/CorePacks/KQX/a.kqx", std::ios::binary);
    // The old bytes survive only if the source is opened before the target is emptied. In the
    // other order the failed open would leave an empty copy.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "12");
}

TEST_F(DataFolder, StartUpCopyKeepsHostileFileNamesInsideTheCorePackFolder)
{
    // A backslash is an ordinary character of a file name here; as a separator it must not
    // lead the copy out of the core-pack folder.
    write(app / "Data/KQX/..\\..\\..\\..\\escaped", "evil");
    write(app / "Data/KQX/good.kqx", "ok");
    FileSystem& files = FileSystem::getInstance();
    // Just good.kqx is counted: the refused name neither adds to the number nor stops the rest of
    // the folder from being copied.
    EXPECT_EQ(files.scanFolder("KQX", FileSystem::kPlain), 1);
    // Read as separators, four steps up from App/Documents/CorePacks/KQX end in the test's root
    // folder, so that is where a stray copy would appear.
    EXPECT_FALSE(fs::exists(root / "escaped"));
    EXPECT_FALSE(fs::exists(app / "escaped"));
    EXPECT_TRUE(fs::exists(app / "Documents/CorePacks/KQX/good.kqx"));
    // The skipped file is reported in the log, so the missing copy can be noticed.
    EXPECT_FALSE(errors.empty());
}
