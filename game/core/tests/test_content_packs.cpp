#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/tests/support_pack_craft.h"
#include "game/core/tests/support_trace_services.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;
namespace fs = std::filesystem;

namespace {

struct TraceNotifications : NotificationCentre
{
    explicit TraceNotifications(Trace& t) : trace(t) {}
    void post(const std::string& name, const std::string& key, const std::string& value) override
    {
        trace.push_back(name + " " + key + "=" + value);
    }
    Trace& trace;
};

// An application folder of its own: the sample data's song list, and in its documents
// folder the sample content pack beside files that are no packs.
struct ContentPackFolder : ::testing::Test
{
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tunelark_packs_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        app = root / "App";
        const fs::path sample = VQ_SAMPLE_DATA;
        fs::create_directories(app / "Data/Kqx");
        fs::create_directories(app / "Documents/CorePacks");
        fs::copy_file(sample / "Data/Kqx/Songlist.kqx", app / "Data/Kqx/Songlist.kqx");
        fs::copy_file(sample / "Documents/ContentPack0001.kqa", app / "Documents/ContentPack0001.kqa");
        write(app / "Documents/ContentPack0002.kqa", "not an archive");
        write(app / "Documents/ContentPackLate.kqa", "no number");
        write(app / "Documents/notes.txt", "not a pack");
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(app.c_str());
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        registerGameClasses();
        FileSystem::getInstance().init();
        previousSink = setGameLogSink([this](const std::string& l) { errors.push_back(l); });
        resetGameServices();
        services.install();
        gameServices().notifications = &notifications;
        gameServices().contentPacks = &packs;
    }
    void TearDown() override
    {
        packs.unloadInstalledPacks();
        resetGameServices();
        FileSystem::getInstance().shutdown();
        setGameLogSink(previousSink);
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
        fs::remove_all(root);
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static const Data::ContentPackInfo* info(const ContentPack* pack)
    {
        return static_cast<const Data::ContentPackInfo*>(pack->descriptor);
    }

    fs::path root, app;
    Trace trace;
    TracingServices services{trace};
    TraceNotifications notifications{trace};
    ArchiveContentPackManager packs;
    std::vector<std::string> errors;
    GameLogSink previousSink;
};

} // namespace

TEST(ContentPackNames, NumbersFromFileNames)
{
    struct Case { const char* name; int32_t number; } cases[] = {
        {"ContentPack0001.kqa", 1}, {"ContentPack12.kqa", 12}, {"ContentPack0.kqa", 0},
        {"ContentPack.kqa", -1}, {"ContentPackLate.kqa", -1}, {"ContentPack12a.kqa", -1},
        {"ContentPack-3.kqa", -1}, {"ContentPack1234567890.kqa", -1}, {"ContentPack0001.kqz", -1},
        {"contentpack0001.kqa", -1}, {"ContentPack0001.kqa.part", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveContentPackManager::packNumberOf(c.name), c.number) << c.name;
    EXPECT_EQ(ArchiveContentPackManager::descriptionFile(1), "DescriptionPack0001.kqx");
}

// The game and the data check take the same files: pack names only, by number then name,
// one file per number (a second one would list every song of the pack twice).
TEST(ContentPackNames, OneFilePerNumberInNumberOrder)
{
    std::vector<std::string> skipped;
    auto chosen = ArchiveContentPackManager::choosePackFiles(
        {"ContentPack12.kqa", "ContentPack1.kqa", "ContentPack0001x.kqa", "ContentPack0001.kqa",
         "ContentPack4294967297.kqa", "ContentPack2.kqa"},
        &skipped);
    std::vector<std::string> names;
    for (const auto& file : chosen)
        names.push_back(std::to_string(file.number) + " " + file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"1 ContentPack0001.kqa", "2 ContentPack2.kqa",
                                               "12 ContentPack12.kqa"}));
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "ContentPack0001x.kqa: not a content pack (\"ContentPack<number>.kqa\"): left out",
                  "ContentPack4294967297.kqa: not a content pack (\"ContentPack<number>.kqa\"): left out",
                  "ContentPack1.kqa: pack number 1 is that of ContentPack0001.kqa too: left out"}));
}

TEST_F(ContentPackFolder, PacksAreFoundMountedReadAndUnmounted)
{
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    const ContentPack* pack = packs.getInstalledPacks()[0];
    EXPECT_EQ(pack->deviceName, "ContentPack0001");
    EXPECT_EQ(pack->packNumber, 1);
    ASSERT_NE(info(pack), nullptr);
    EXPECT_EQ(info(pack)->_id, 1);
    EXPECT_STREQ(info(pack)->_title.c_str(), "Late Shift");
    EXPECT_FLOAT_EQ(info(pack)->_version, 1.0f);
    EXPECT_STREQ(info(pack)->_archiveName.c_str(), "ContentPack0001");
    EXPECT_STREQ(info(pack)->_filename.c_str(), "Documents/ContentPack0001.kqa");
    EXPECT_NE(info(pack)->_archive, nullptr);
    // The two broken files are named; the other file is none of the manager's business.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Documents/ContentPackLate.kqa: not a content pack"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Documents/ContentPack0002.kqa: does not mount"), std::string::npos) << errors[1];

    // The pack's data through the game file system: one file of the pack (mode 2), and its
    // song-list part merged into the base file (mode 1) with the pack as the songs' pack.
    FileSystem& files = FileSystem::getInstance();
    EXPECT_TRUE(files.fileExists("Audio/Tracks/nightbus.ogg", pack));
    EXPECT_EQ(FileSystem::dataPath("Audio/Tracks/nightbus.ogg", pack), "ContentPack0001:/Data/Audio/Tracks/nightbus.ogg");
    const std::string chart = "Audio/KQZ/nightbus_gems_expert.kqz";
    Vyx::Core::kqObjectDirectory* gems = files.loadFile(chart, nullptr, FileSystem::kOneContentPack, pack);
    ASSERT_NE(gems, nullptr);
    EXPECT_NE(Data::findFirst<Data::BeatList>(gems), nullptr);
    gems->release();
    EXPECT_TRUE(files.unloadFile(chart, FileSystem::kOneContentPack, pack));
    Vyx::Core::kqObjectDirectory* songs = files.loadFile("Kqx/Songlist.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_NE(songs, nullptr);
    int fromPack = 0;
    for (int32_t i = 0; i < songs->getObjectCount(); ++i)
        if (auto* song = dynamic_cast<Data::SongDefinition*>(songs->getObject(i)))
            fromPack += song->_contentPack == info(pack);
    EXPECT_EQ(fromPack, 2); // "Night Bus" and "Last Stop"
    songs->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Songlist.kqx", FileSystem::kWithSongPacks));

    // Unmounted, the pack's device reaches nothing any more.
    ContentPack copy = *pack;
    packs.unloadInstalledPacks();
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_FALSE(files.fileExists("Audio/Tracks/nightbus.ogg", &copy));
    EXPECT_FALSE(Vyx::Core::kqArchive::isInitialized()); // the manager started it, the manager stops it
}

TEST_F(ContentPackFolder, PacksMountInNumberOrderWithTheirOwnDescriptions)
{
    // Two more packs: number 10 before 3 in no particular listing order; pack 3 without a
    // description keeps no title.
    auto pack = [this](const char* file, const std::string& description, const std::string& title) {
        Vyx::Core::kqArchiveWriter writer({});
        std::string text = "<kqx>\n\t<object refname=\"d\" type=\"ContentPackInfo\" root=\"true\">\n"
                           "\t\t<var name=\"_title\" value=\"" + title + "\"/>\n\t</object>\n</kqx>\n";
        writer.addBytes(description, std::vector<uint8_t>(text.begin(), text.end()));
        std::string error;
        ASSERT_TRUE(Vyx::Core::kqWriteArchiveFile(writer, (app / "Documents" / file).c_str(), error)) << error;
    };
    pack("ContentPack10.kqa", "DescriptionPack0010.kqx", "Ten");
    pack("ContentPack3.kqa", "Other.kqx", "Three");
    packs.loadInstalledPacks();
    std::vector<std::pair<std::string, std::string>> found;
    for (const ContentPack* p : packs.getInstalledPacks())
        found.push_back({p->deviceName, info(p)->_title.c_str()});
    using Found = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(found, (Found{{"ContentPack0001", "Late Shift"}, {"ContentPack3", ""}, {"ContentPack10", "Ten"}}));
    EXPECT_EQ(packs.getInstalledPacks()[1]->packNumber, 3);
    bool namedTheMissingDescription = false;
    for (const std::string& e : errors)
        namedTheMissingDescription |= e.find("ContentPack3:DescriptionPack0003.kqx: no ContentPackInfo") != std::string::npos;
    EXPECT_TRUE(namedTheMissingDescription);
}

TEST_F(ContentPackFolder, RefreshAndDeleteReloadThePlayersPackData)
{
    packs.loadInstalledPacks();
    // Saved and blocked first; the save store read again last, once saving is open again.
    const Trace reload{"saves.saveAll", "saves.setSavingBlocked on", "ranks.unload", "rewards.unload",
                       "presentation.releaseAvatarPieces", "presentation.unloadLocalisedStrings",
                       "challenges.unloadChallenges", "presentation.loadLocalisedStrings",
                       "presentation.reloadAvatarPieces", "rewards.load", "challenges.reloadChallenges",
                       "ranks.load", "saves.setSavingBlocked off", "saves.readSaveStore"};
    trace.clear();
    packs.refreshPacks();
    Trace refreshed = reload;
    refreshed.push_back("gameNotifyXcode VQgame_message=contentPacksRefreshed");
    EXPECT_EQ(trace, refreshed);
    EXPECT_EQ(packs.getContentPackCount(), 1);

    // A number no pack has changes nothing, but the screens still hear of it.
    trace.clear();
    EXPECT_FALSE(packs.deletePack(7));
    EXPECT_EQ(trace, (Trace{"gameNotifyXcode VQgame_message=contentPackDeleted"}));
    EXPECT_EQ(packs.getContentPackCount(), 1);

    trace.clear();
    EXPECT_TRUE(packs.deletePack(1));
    Trace deleted = reload;
    deleted.push_back("gameNotifyXcode VQgame_message=contentPackDeleted");
    EXPECT_EQ(trace, deleted);
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_FALSE(fs::exists(app / "Documents/ContentPack0001.kqa"));
    EXPECT_TRUE(fs::exists(app / "Documents/notes.txt"));
}

// A second file of a number is left out while the first serves the pack; deleting the pack
// deletes both, or the second would mount in its place and the pack would stay.
TEST_F(ContentPackFolder, DeletingAPackDeletesEveryFileOfItsNumber)
{
    fs::copy_file(app / "Documents/ContentPack0001.kqa", app / "Documents/ContentPack1.kqa");
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_TRUE(packs.deletePack(1));
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_FALSE(fs::exists(app / "Documents/ContentPack0001.kqa"));
    EXPECT_FALSE(fs::exists(app / "Documents/ContentPack1.kqa"));
    EXPECT_TRUE(fs::exists(app / "Documents/ContentPack0002.kqa"));
    EXPECT_TRUE(fs::exists(app / "Documents/ContentPackLate.kqa"));
}

TEST_F(ContentPackFolder, APacksRecordAndDescriptionOutliveARefreshAndADelete)
{
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    const ContentPack* pack = packs.getInstalledPacks()[0];
    const void* description = pack->descriptor;
    FileSystem& files = FileSystem::getInstance();
    // A song of the pack, as the song list holds it, and a chart loaded through the pack.
    Vyx::Core::kqObjectDirectory* songs = files.loadFile("Kqx/Songlist.kqx", nullptr, FileSystem::kWithSongPacks);
    ASSERT_NE(songs, nullptr);
    const Data::SongDefinition* fromPack = nullptr;
    for (int32_t i = 0; i < songs->getObjectCount() && !fromPack; ++i)
        if (auto* song = dynamic_cast<Data::SongDefinition*>(songs->getObject(i)); song && song->_contentPack)
            fromPack = song;
    ASSERT_NE(fromPack, nullptr);
    const std::string chart = "Audio/KQZ/nightbus_gems_expert.kqz";
    Vyx::Core::kqObjectDirectory* gems = files.loadFile(chart, nullptr, FileSystem::kOneContentPack, pack);
    ASSERT_NE(gems, nullptr);
    gems->release();

    packs.refreshPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_EQ(pack->descriptor, description);
    EXPECT_EQ(fromPack->_contentPack, pack->descriptor); // the song still finds its pack
    EXPECT_TRUE(files.fileExists("Audio/Tracks/nightbus.ogg", pack));

    // Deleted, the record a mode still holds reaches nothing, and what it loaded unloads.
    EXPECT_TRUE(packs.deletePack(1));
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_EQ(pack->deviceName, "ContentPack0001");
    EXPECT_FALSE(files.fileExists("Audio/Tracks/nightbus.ogg", pack));
    EXPECT_EQ(info(pack)->_archive, nullptr);
    EXPECT_TRUE(files.unloadFile(chart, FileSystem::kOneContentPack, pack));
    songs->release();
    EXPECT_TRUE(files.unloadFile("Kqx/Songlist.kqx", FileSystem::kWithSongPacks));
}

TEST_F(ContentPackFolder, AHeldPackStaysMountedThroughARefreshAndADeleteUntilItsRelease)
{
    packs.loadInstalledPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    const ContentPack* pack = packs.getInstalledPacks()[0];
    FileSystem& files = FileSystem::getInstance();
    const std::string track = "Audio/Tracks/nightbus.ogg";
    // A file of the pack open for reading, as a song's stream keeps it.
    auto readsOn = [](Vyx::Core::kqFile& file) {
        char bytes[64];
        return file.read(bytes, sizeof bytes) == int64_t(sizeof bytes);
    };
    Vyx::Core::kqFile stream;
    ASSERT_EQ(stream.open((pack->deviceName + ":/Data/" + track).c_str(), Vyx::Core::kqFile::kModeRead), Vyx::Core::kSuccess);
    ASSERT_TRUE(readsOn(stream));

    packs.holdPack(pack);
    const void* archive = info(pack)->_archive;
    packs.refreshPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_EQ(info(pack)->_archive, archive); // the same mount
    EXPECT_TRUE(readsOn(stream));
    EXPECT_TRUE(files.fileExists(track, pack));
    packs.releasePack(pack); // the refresh it missed: mounted again from its file
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_NE(info(pack)->_archive, nullptr);
    EXPECT_TRUE(files.fileExists(track, pack));
    stream.close();

    // Deleted while held: no longer installed, its file gone, but what reads it reads on.
    ASSERT_EQ(stream.open((pack->deviceName + ":/Data/" + track).c_str(), Vyx::Core::kqFile::kModeRead), Vyx::Core::kSuccess);
    packs.holdPack(pack);
    EXPECT_TRUE(packs.deletePack(1));
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_FALSE(fs::exists(app / "Documents/ContentPack0001.kqa"));
    EXPECT_TRUE(readsOn(stream));
    packs.refreshPacks(); // nothing to mount, and the held mount stays
    EXPECT_TRUE(readsOn(stream));
    packs.releasePack(pack);
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_EQ(info(pack)->_archive, nullptr);
    EXPECT_FALSE(files.fileExists(track, pack));
    packs.releasePack(pack); // a release without a hold changes nothing
    stream.close();

    // Released after its file came back, a pack deleted while held is installed again.
    fs::copy_file(fs::path(VQ_SAMPLE_DATA) / "Documents/ContentPack0001.kqa", app / "Documents/ContentPack0001.kqa");
    packs.refreshPacks();
    ASSERT_EQ(packs.getContentPackCount(), 1);
    pack = packs.getInstalledPacks()[0];
    packs.holdPack(pack);
    EXPECT_TRUE(packs.deletePack(1));
    fs::copy_file(fs::path(VQ_SAMPLE_DATA) / "Documents/ContentPack0001.kqa", app / "Documents/ContentPack0001.kqa");
    packs.refreshPacks(); // installed again at once, on its old mount
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_TRUE(files.fileExists(track, pack));
    packs.releasePack(pack);
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_TRUE(files.fileExists(track, pack));
}

// A pack deleted while its song plays and put back is in the song list from the refresh that
// installs it, not only from the refresh after its hold goes.
TEST_F(ContentPackFolder, APackPutBackWhileHeldIsListedAtTheRefreshThatInstallsIt)
{
    packs.loadInstalledPacks();
    Data::SongList* songs = Data::SongList::getInstance(); // loaded as it is made
    ASSERT_GE(songs->findSongIndex("Night Bus"), 0);
    const ContentPack* pack = packs.getInstalledPacks()[0];
    packs.holdPack(pack);
    EXPECT_TRUE(packs.deletePack(1));
    EXPECT_LT(songs->findSongIndex("Night Bus"), 0);
    fs::copy_file(fs::path(VQ_SAMPLE_DATA) / "Documents/ContentPack0001.kqa", app / "Documents/ContentPack0001.kqa");
    packs.refreshPacks();
    EXPECT_GE(songs->findSongIndex("Night Bus"), 0);
    ASSERT_EQ(packs.getContentPackCount(), 1);
    EXPECT_EQ(packs.findPack(1)->title, "Late Shift");
    // At its release it is mounted from the new file, and stays listed.
    packs.releasePack(pack);
    EXPECT_EQ(packs.getInstalledPacks()[0], pack);
    EXPECT_NE(info(pack)->_archive, nullptr);
    EXPECT_GE(songs->findSongIndex("Night Bus"), 0);
    Data::SongList::destroyInstance();
}

TEST_F(ContentPackFolder, AnotherArchiveStaysReadableWhenTheLastPackGoes)
{
    packs.loadInstalledPacks(); // the manager starts the archive system
    fs::remove(app / "Documents/ContentPack0002.kqa");
    fs::copy_file(app / "Documents/ContentPack0001.kqa", app / "Data/Other.kqa");
    Vyx::Core::kqArchive* other = Vyx::Core::kqArchive::instantiateFromPool(nullptr);
    ASSERT_EQ(other->mount("Data/Other.kqa", "Other"), Vyx::Core::kSuccess);
    auto readable = [] {
        Vyx::Core::kqFile file;
        if (file.open("Other:/Data/Audio/Tracks/nightbus.ogg", Vyx::Core::kqFile::kModeRead) != Vyx::Core::kSuccess)
            return false;
        char bytes[64];
        bool whole = file.read(bytes, sizeof bytes) == int64_t(sizeof bytes);
        file.close();
        return whole;
    };
    EXPECT_TRUE(readable());
    packs.refreshPacks();
    EXPECT_TRUE(readable());
    EXPECT_TRUE(packs.deletePack(1));
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_TRUE(readable()); // the game's own archives use the same archive system
    other->unmount();
    other->release();
}

// The screens' reads: by index and by number, copies from a list that a change swaps whole.
TEST_F(ContentPackFolder, PacksAreReadByIndexAndNumberFromAListSwappedWhole)
{
    EXPECT_EQ(packs.getContentPackCount(), 0);
    packs.loadInstalledPacks();
    struct Case { int32_t index; bool found; } byIndex[] = {{-1, false}, {0, true}, {1, false}, {500, false}};
    for (const Case& c : byIndex)
        EXPECT_EQ(packs.getPack(c.index).has_value(), c.found) << c.index;
    const auto first = packs.getPack(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->fileName, "Documents/ContentPack0001.kqa");
    EXPECT_EQ(first->archiveName, "ContentPack0001");
    EXPECT_EQ(first->title, "Late Shift");
    EXPECT_TRUE(packs.hasPack(1));
    EXPECT_FALSE(packs.hasPack(2)); // its file is not an archive
    EXPECT_FALSE(packs.findPack(0));
    ASSERT_TRUE(packs.findPack(1));
    EXPECT_EQ(packs.findPack(1)->title, "Late Shift");

    // A reader's list stays as it was through a delete; the next read sees the new one.
    const auto before = packs.packList();
    EXPECT_TRUE(packs.deletePack(1));
    ASSERT_EQ(before->size(), 1u);
    EXPECT_EQ((*before)[0].title, "Late Shift");
    EXPECT_EQ(packs.getContentPackCount(), 0);
    EXPECT_FALSE(packs.hasPack(1));
}

// A downloaded pack's checks, each failure named by its check.
TEST(DownloadedPackCheck, EachCheckNamesItsFailure)
{
    Vyx::Core::kqArchiveWriter::Options options;
    options.storage = Vyx::Core::kqArchiveWriter::kStorageBlocks;
    Vyx::Core::kqArchiveWriter writer(options);
    const std::string text = "<kqx/>\n";
    writer.addBytes("DescriptionPack0003.kqx", std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i % 251);
    writer.addBytes("Data/song.ogg", data);
    Vyx::Core::kqArchiveMemorySink sink;
    ASSERT_TRUE(writer.write(sink)) << writer.error();
    const std::vector<uint8_t> good = sink.bytes;
    std::vector<uint8_t> cut(good.begin(), good.end() - 50);
    const std::vector<uint8_t> longBlock = packcraft::blockLengthPastExtent(good);
    ASSERT_FALSE(longBlock.empty());
    // The length check itself refuses it, before the inflater is asked.
    EXPECT_NE(checkPackArchive(longBlock, 3).find("runs past its extent"), std::string::npos);
    struct Case { const char* name; std::vector<uint8_t> bytes; int32_t number; const char* why; } cases[] = {
        {"whole", good, 3, ""},
        {"another pack's number", good, 4, "description:"},
        {"cut short", cut, 3, "archive"},
        {"a block's length past its extent", longBlock, 3, "archive file"},
        {"no archive", std::vector<uint8_t>(300, 7), 3, "archive header:"},
        {"empty", {}, 3, "archive header:"},
    };
    for (const Case& c : cases)
    {
        const std::string why = checkPackArchive(c.bytes, c.number);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
        if (!*c.why)
        {
            EXPECT_TRUE(why.empty()) << c.name << ": " << why;
        }
    }
    // Size and digest come before the archive; the digest only when it was listed.
    const fs::path file = fs::temp_directory_path() / ("tunelark_check_" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    DownloadedPack pack;
    pack.path = file.string();
    pack.packNumber = 3;
    pack.bytes = good.size();
    pack.listedSize = uint32_t(good.size());
    EXPECT_EQ(checkDownloadedPack(pack), "");
    pack.hasListedDigest = true;
    pack.listedDigest[0] = 1;
    EXPECT_EQ(checkDownloadedPack(pack).rfind("digest:", 0), 0u);
    pack.listedSize = uint32_t(good.size() + 1);
    EXPECT_EQ(checkDownloadedPack(pack).rfind("size:", 0), 0u);
    fs::remove(file);
}
