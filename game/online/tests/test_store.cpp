// The store against the in-process lobby, content server and platform store: the catalogue
// fetched and loaded, content packs downloaded, checked in tmp and installed, and purchases
// finished only once their pack is mounted.
#include <gtest/gtest.h>

#include <unistd.h>

#include "game/online/InboxManager.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveLoginMonitor.h"
#include "game/core/tests/support_pack_craft.h"
#include "game/online/tests/support_mail.h"
#include "game/online/tests/support_store.h"
#include "game/play/ScoreMessages.h"

using namespace storetest;
using Outcome = zqtest::StoreServer::Outcome;
using DigestTags = zqtest::LobbyServer::DigestTags;

namespace {

const CataloguePack kSamplePack{1, "pack0001", "ContentPack0001.kqa", "sample.pack0001"};

struct Store : StoreWorld
{
    // The sample pack published under its catalogue name; its ID.
    uint64_t publishPack(const std::vector<uint8_t>& bytes, const std::string& name = "pack0001")
    {
        return lobby().addPublisherFile(name, 3, bytes);
    }
    std::string pathOf(uint64_t id) { return lobby().contentFiles()[id].path; }
    // Runs until the purchase manager is idle again and the main queue is empty.
    bool settle()
    {
        return runUntil([this] {
            std::lock_guard<std::mutex> hold(mainLock);
            return !purchases().busy() && mainQueue.empty();
        });
    }
    // A catalogue loaded, and the products request it starts answered.
    bool offer(const std::vector<CataloguePack>& packs) { return loadCatalogue(catalogueText(packs)) && settle(); }
    bool download(const CataloguePack& pack)
    {
        const auto lists = catalogue().catalogue();
        const Data::HostedContentPack* hosted = lists->findHostedContentPack(pack.id);
        return hosted && purchases().downloadContentPack(hosted);
    }
};

} // namespace

// The free sample pack, published with its digest, installs: byte-equal, mounted, its song
// listed, and the screens told.
TEST_F(Store, TheSamplePackPublishedWithTagsInstallsFree)
{
    ASSERT_TRUE(online());
    ASSERT_TRUE(offer({kSamplePack}));
    Data::SongList* songs = Data::SongList::getInstance();
    ASSERT_NE(songs, nullptr);
    EXPECT_LT(songs->findSongIndex("Night Bus"), 0);
    publishPack(samplePack);
    ASSERT_TRUE(download(kSamplePack));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(runUntil([this] { return wasPosted("contentPacksRefreshed"); }));
    EXPECT_EQ(readBytes(documents() / "ContentPack0001.kqa"), samplePack);
    EXPECT_TRUE(packs->hasPack(1));
    EXPECT_EQ(packs->findPack(1)->title, "Late Shift");
    EXPECT_GE(songs->findSongIndex("Night Bus"), 0);
    EXPECT_TRUE(wasPosted("ContentPackDownloadStarted"));
    EXPECT_FALSE(wasPosted("ContentPackDownloadFailed"));
    EXPECT_EQ(filesIn(tmp()), 0u);
    EXPECT_TRUE(popUps.shown.empty());
}

// An installed pack reads the inbox again: the message of the day may tell of it.
TEST_F(Store, AnInstalledPackRefreshesTheInbox)
{
    ASSERT_TRUE(online());
    const std::string motd = "[New Content][3/4/2011][store]\n[MOTD_NewPack]\n[A new pack is in the store.]\n";
    lobby().addPublisherFile("motd.txt", 1, std::vector<uint8_t>(motd.begin(), motd.end()));
    mailtest::FakeMailText text;
    // Made once connected: only the refresh the install asks for reads the file.
    InboxManager* inbox = InboxManager::create(centre, &text);
    inbox->setOfflineDemoQuery([] { return false; });
    ASSERT_TRUE(offer({kSamplePack}));
    publishPack(samplePack);
    ASSERT_TRUE(download(kSamplePack));
    ASSERT_TRUE(runUntil([this] { return wasPosted("contentPacksRefreshed"); }));
    EXPECT_TRUE(runUntil([&] { return inbox->getNumEntries() == 1; }));
    EXPECT_TRUE(inbox->isPopulated());
    InboxManager::destroy();
}

// The store's OK pop-up closes as the shell's own do: with the select sound.
TEST_F(Store, TheStoresPopUpClosesWithTheSelectSound)
{
    std::vector<GlobalSound> sounds;
    const GlobalSoundSink previous = setGlobalSoundSink([&](GlobalSound sound) { sounds.push_back(sound); });
    EXPECT_FALSE(purchases().downloadContentPack(nullptr));
    ASSERT_EQ(popUps.shown, std::vector<std::string>{"POPUP_failedToDownload"});
    ASSERT_TRUE(popUps.closeActions[0]);
    EXPECT_TRUE(sounds.empty());
    popUps.closeActions[0]();
    EXPECT_EQ(sounds, std::vector<GlobalSound>{GlobalSound::UISelect});
    EXPECT_EQ(popUps.closed, 1);
    setGlobalSoundSink(previous);
}

// The picture fades in after a catalogue load and once the avatar is loaded again.
TEST_F(Store, ACatalogueLoadAndTheLoadedAvatarFadeIn)
{
    RecordedFades render;
    RenderSystem* previous = gameServices().render;
    gameServices().render = &render;
    ASSERT_TRUE(loadCatalogue(catalogueText({kSamplePack})));
    using Fades = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(render.taken(), (Fades{{0, 0}}));
    // A catalogue that does not load fades nothing in.
    EXPECT_FALSE(catalogue().loadCatalogue("Documents/NoStoreInfo.kqx"));
    EXPECT_TRUE(render.taken().empty());
    bool reloaded = false;
    const int observer = centre.addObserver("ReloadedSaveData", [&](const std::string&, const std::string&) {
        EXPECT_TRUE(render.taken().empty()); // the notice first, then the fade
        reloaded = true;
    });
    postGameNotification("AvatarCompletelyLoaded");
    ASSERT_TRUE(runUntil([&] { return reloaded; }));
    EXPECT_EQ(render.taken(), (Fades{{0, 0}}));
    centre.removeObserver(observer);
    gameServices().render = previous;
}

// Each bad download leaves the installed pack as it was and mounted, nothing in tmp, the
// failure posted and one line naming the check that failed.
TEST_F(Store, ABadDownloadKeepsTheInstalledPack)
{
    ASSERT_TRUE(online());
    installSample();
    ASSERT_TRUE(packs->hasPack(1));
    std::vector<uint8_t> cut(samplePack.begin(), samplePack.begin() + long(samplePack.size() - 100));
    std::vector<uint8_t> notArchive(4096, 0x42);
    const std::vector<uint8_t> longBlock = packcraft::blockLengthPastExtent(samplePack);
    ASSERT_FALSE(longBlock.empty());
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        zqtest::HTTPFault fault;
        DigestTags tags;
        CataloguePack pack;
        const char* check;
    };
    const CataloguePack otherNumber{2, "pack0001", "ContentPack0002.kqa", "sample.pack0002"};
    const std::vector<Row> rows = {
        {"ShortBody", samplePack, zqtest::HTTPFault::ShortBody, DigestTags::Listed, kSamplePack, "transfer:"},
        // The HTTP transfer refuses a reply of another length than the file's before the pack's
        // own size check sees it.
        {"ShortLength", samplePack, zqtest::HTTPFault::ShortLength, DigestTags::Listed, kSamplePack, "transfer:"},
        {"LongBody", samplePack, zqtest::HTTPFault::LongBody, DigestTags::Listed, kSamplePack, "transfer:"},
        {"a flipped byte", samplePack, zqtest::HTTPFault::Damaged, DigestTags::Listed, kSamplePack, "digest:"},
        {"wrong tags", samplePack, zqtest::HTTPFault::None, DigestTags::Falsified, kSamplePack, "digest:"},
        {"an archive cut past its blocks (tags matching)", cut, zqtest::HTTPFault::None, DigestTags::Listed,
         kSamplePack, "archive"},
        {"a block length past its extent (tags matching)", longBlock, zqtest::HTTPFault::None, DigestTags::Listed,
         kSamplePack, "runs past its extent"},
        {"another pack's number", samplePack, zqtest::HTTPFault::None, DigestTags::Listed, otherNumber,
         "description:"},
        {"not an archive", notArchive, zqtest::HTTPFault::None, DigestTags::Listed, kSamplePack, "archive header:"},
        {"Stall then cancelPurchase", samplePack, zqtest::HTTPFault::Stall, DigestTags::Listed, kSamplePack,
         "transfer: cancelled"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        lobby().contentFiles().clear();
        lobby().setPublisherDigestTags(row.tags);
        const uint64_t id = publishPack(row.bytes);
        lobby().setPublisherDigestTags(DigestTags::Listed);
        http.setFault(pathOf(id), row.fault);
        ASSERT_TRUE(offer({row.pack}));
        posted.clear();
        const size_t mark = gameLog.size();
        ASSERT_TRUE(download(row.pack));
        if (row.fault == zqtest::HTTPFault::Stall)
        {
            ASSERT_TRUE(runUntil([this] { return purchases().currentDownloadTask() != nullptr; }));
            runUntil([this] { return http.requestCount() > 0 && false; }, 200);
            purchases().cancelPurchase();
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(readBytes(documents() / "ContentPack0001.kqa"), samplePack);
        EXPECT_FALSE(fs::exists(documents() / "ContentPack0002.kqa"));
        EXPECT_TRUE(packs->hasPack(1));
        EXPECT_EQ(filesIn(tmp()), 0u);
        EXPECT_TRUE(wasPosted("ContentPackDownloadFailed"));
        EXPECT_FALSE(wasPosted("contentPacksRefreshed"));
        const std::vector<std::string> lines = storeLines(mark);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(row.check), std::string::npos) << lines[0];
        EXPECT_TRUE(popUps.shown.empty());
    }
}

// Without tags the digest is not checked: the pack installs, and the log says it was unverified.
TEST_F(Store, APackListedWithoutTagsInstallsUnverified)
{
    ASSERT_TRUE(online());
    ASSERT_TRUE(offer({kSamplePack}));
    lobby().setPublisherDigestTags(DigestTags::Omitted);
    publishPack(samplePack);
    ASSERT_TRUE(download(kSamplePack));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(runUntil([this] { return packs->hasPack(1); }));
    bool unverified = false;
    for (const std::string& line : gameLog)
        unverified = unverified || line.find("unverified") != std::string::npos;
    EXPECT_TRUE(unverified);
}

// A catalogue's names are names: a local name that is a path, or not its pack's archive, is
// never fetched.
TEST_F(Store, CatalogueNamesThatAreNotThePacksOwnAreRefused)
{
    ASSERT_TRUE(online());
    publishPack(samplePack);
    for (const CataloguePack& pack : {CataloguePack{1, "pack0001", "../Documents/ContentPack0001.kqa", "p"},
                                      CataloguePack{1, "pack0001", "ContentPack0002.kqa", "p"},
                                      CataloguePack{1, "pack0001", "Songlist.kqx", "p"}})
    {
        SCOPED_TRACE(pack.localFileName);
        ASSERT_TRUE(offer({pack}));
        popUps.shown.clear();
        EXPECT_FALSE(download(pack));
        EXPECT_EQ(popUps.shown, std::vector<std::string>{"POPUP_failedToDownload"});
        EXPECT_FALSE(purchases().busy());
    }
    EXPECT_FALSE(packs->hasPack(1));
}

// The screen's pack comes from the catalogue it shows; the catalogue is loaded again (and the
// old one let go) before the listing answers. The pack fetched is still the one asked for: the
// manager used to keep a pointer into the old catalogue and read it after it was freed.
TEST_F(Store, APackAskedForFromACatalogueSwappedMeanwhileIsStillFetched)
{
    ASSERT_TRUE(online());
    ASSERT_TRUE(offer({kSamplePack}));
    publishPack(samplePack);
    auto shown = catalogue().catalogue();
    const Data::HostedContentPack* hosted = shown->findHostedContentPack(1);
    ASSERT_NE(hosted, nullptr);
    ASSERT_TRUE(offer({kSamplePack}));
    ASSERT_NE(catalogue().catalogue(), shown);
    ASSERT_TRUE(purchases().downloadContentPack(hosted));
    shown.reset();
    // Another catalogue's objects take the freed ones' place.
    ASSERT_TRUE(loadCatalogue(catalogueText({CataloguePack{1, "elsewhere", "ContentPack0001.kqa", "x"},
                                             CataloguePack{2, "elsewhere2", "ContentPack0002.kqa", "y"}})));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(runUntil([this] { return packs->hasPack(1); }));
    EXPECT_EQ(readBytes(documents() / "ContentPack0001.kqa"), samplePack);
    EXPECT_TRUE(popUps.shown.empty());
}

// The progress screen reads the running download's byte count from the manager, never the
// task (which the game thread frees when it ends): the count follows the task's each frame
// and goes with the download.
TEST_F(Store, TheDownloadsByteCountFollowsItsTaskAndGoesWithIt)
{
    ASSERT_TRUE(online());
    ASSERT_TRUE(offer({kSamplePack}));
    publishPack(samplePack);
    EXPECT_EQ(purchases().currentDownloadBytes(), 0u);
    ASSERT_TRUE(purchases().downloadContentPack(catalogue().catalogue()->findHostedContentPack(1)));
    uint32_t most = 0;
    bool followed = true;
    ASSERT_TRUE(runUntil([&] {
        const uint32_t bytes = purchases().currentDownloadBytes();
        if (const OrbweaveContentStreamingTask* task = purchases().currentDownloadTask())
            followed = followed && bytes == task->mBytesTransferred.load();
        most = std::max(most, bytes);
        return packs->hasPack(1);
    }));
    EXPECT_TRUE(followed);
    EXPECT_LE(most, samplePack.size());
    EXPECT_EQ(purchases().currentDownloadBytes(), 0u);
}

// ---- purchases ----------------------------------------------------------------------------

namespace {

struct Purchases : Store
{
    void SetUp() override
    {
        Store::SetUp();
        if (HasFatalFailure())
            return;
        store.addProduct("sample.pack0001", "Late Shift", "0.99");
        store.setFinishProbe([this] { return fs::exists(documents() / "ContentPack0001.kqa") ? "installed" : "missing"; });
    }
    // The catalogue loaded and the products asked of the store.
    bool populate(const std::vector<CataloguePack>& packs)
    {
        return loadCatalogue(catalogueText(packs)) && runUntil([this] { return purchases().populated(); });
    }
};

} // namespace

TEST_F(Purchases, APaidPackIsBoughtInstalledAndFinishedOnceAfterItsFile)
{
    ASSERT_TRUE(online());
    publishPack(samplePack);
    ASSERT_TRUE(populate({kSamplePack}));
    ASSERT_TRUE(purchases().hasProductsForSale());
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    ASSERT_TRUE(runUntil([this] { return store.finishCount("sample.pack0001") == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(packs->hasPack(1));
    EXPECT_EQ(readBytes(documents() / "ContentPack0001.kqa"), samplePack);
    const auto transactions = store.transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_TRUE(store.verifyReceipt(transactions[0]));
    const auto ledger = store.ledger();
    EXPECT_NE(std::find(ledger.begin(), ledger.end(), "finish " + transactions[0].id + " installed"), ledger.end());
    EXPECT_EQ(std::find(ledger.begin(), ledger.end(), "finish " + transactions[0].id + " missing"), ledger.end());
    EXPECT_EQ(purchases().pendingCount(), 0u);
    EXPECT_TRUE(popUps.shown.empty());
}

TEST_F(Purchases, AFailedDownloadKeepsThePurchaseForTheNextLaunch)
{
    ASSERT_TRUE(online());
    const uint64_t id = publishPack(samplePack);
    http.setFault(pathOf(id), zqtest::HTTPFault::Damaged);
    ASSERT_TRUE(populate({kSamplePack}));
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    ASSERT_TRUE(runUntil([this] { return wasPosted("ContentPackDownloadFailed"); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(store.finishCount("sample.pack0001"), 0u);
    EXPECT_FALSE(packs->hasPack(1));
    EXPECT_EQ(purchases().pendingCount(), 1u);

    // A new launch over the same folder and store: the store gives the purchase again, and
    // the manager installs it once connected and populated.
    http.setFault(pathOf(id), zqtest::HTTPFault::None);
    endWorld();
    makeWorld();
    ASSERT_TRUE(populate({kSamplePack}));
    ASSERT_TRUE(runUntil([this] { return store.finishCount("sample.pack0001") == 1; }));
    EXPECT_TRUE(packs->hasPack(1));
    EXPECT_EQ(store.transactions().size(), 1u); // no second payment
}

// Two purchases given again at launch: the first one's pack cannot be fetched (its listing
// does not start); the second still installs. The first used to hold it back for good.
TEST_F(Purchases, APendingPurchaseThatCannotBeFetchedHoldsNoOtherBack)
{
    ASSERT_TRUE(online());
    const uint64_t id = publishPack(samplePack);
    store.addProduct("broken", "Broken", "0.99");
    const std::vector<CataloguePack> offered = {{2, std::string(130, 'n'), "ContentPack0002.kqa", "broken"},
                                                kSamplePack};
    ASSERT_TRUE(populate(offered));
    ASSERT_TRUE(purchases().purchaseProduct("broken"));
    ASSERT_TRUE(runUntil([this] { return wasPosted("TransactionPurchased"); }));
    ASSERT_TRUE(settle());
    http.setFault(pathOf(id), zqtest::HTTPFault::Damaged);
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    ASSERT_TRUE(runUntil([this] { return purchases().pendingCount() == 2 && !purchases().busy(); }));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(packs->hasPack(1));

    http.setFault(pathOf(id), zqtest::HTTPFault::None);
    endWorld();
    makeWorld();
    ASSERT_TRUE(populate(offered));
    ASSERT_TRUE(runUntil([this] { return store.finishCount("sample.pack0001") == 1; }));
    EXPECT_TRUE(packs->hasPack(1));
    EXPECT_EQ(store.finishCount("broken"), 0u);
    EXPECT_EQ(purchases().pendingCount(), 1u);
}

TEST_F(Purchases, AFailedPaymentShowsItsPopUpAndFinishes)
{
    ASSERT_TRUE(online());
    store.setOutcome("sample.pack0001", Outcome::Failed);
    ASSERT_TRUE(populate({kSamplePack}));
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    ASSERT_TRUE(runUntil([this] { return wasPosted("TransactionFailed"); }));
    ASSERT_TRUE(runUntil([this] { return store.finishCount("sample.pack0001") == 1; }));
    EXPECT_EQ(popUps.shown, std::vector<std::string>{"POPUP_failedToPurchase"});
    EXPECT_TRUE(wasPosted("ContentPackDownloadFailed"));
    EXPECT_FALSE(purchases().busy());
}

TEST_F(Purchases, AProductWithoutAPackShowsTheDownloadPopUpAndStaysUnfinished)
{
    ASSERT_TRUE(online());
    store.addProduct("orphan", "No pack", "0.99");
    // The catalogue offers the product, but its pack is gone from the catalogue loaded while
    // the payment is under way.
    ASSERT_TRUE(populate({kSamplePack, CataloguePack{9, "pack0009", "ContentPack0009.kqa", "orphan"}}));
    ASSERT_TRUE(purchases().purchaseProduct("orphan"));
    ASSERT_TRUE(loadCatalogue(catalogueText({kSamplePack})));
    ASSERT_TRUE(runUntil([this] { return wasPosted("TransactionPurchased"); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(popUps.shown, std::vector<std::string>{"POPUP_failedToDownload"});
    EXPECT_EQ(store.finishCount("orphan"), 0u);
}

// A purchased pack whose listing cannot start (its online name is too long for a listing)
// shows the download pop-up and posts the failure once; the purchase stays unfinished. It used
// to end there silently, the screens waiting for good.
TEST_F(Purchases, APurchaseWhoseListingDoesNotStartShowsTheDownloadPopUp)
{
    ASSERT_TRUE(online());
    const CataloguePack longName{1, std::string(130, 'n'), "ContentPack0001.kqa", "sample.pack0001"};
    ASSERT_TRUE(populate({longName}));
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    ASSERT_TRUE(runUntil([this] { return wasPosted("TransactionPurchased"); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(popUps.shown, std::vector<std::string>{"POPUP_failedToDownload"});
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "ContentPackDownloadFailed"), 1);
    EXPECT_EQ(store.finishCount("sample.pack0001"), 0u);
    EXPECT_EQ(purchases().pendingCount(), 1u);
    EXPECT_EQ(purchases().currentTaskId(), 0u);
    // A free pack's download that cannot start answers NO, and its caller tells the player.
    popUps.shown.clear();
    const auto lists = catalogue().catalogue();
    EXPECT_FALSE(purchases().downloadContentPack(lists->findHostedContentPack(1)));
    EXPECT_TRUE(popUps.shown.empty());
}

TEST_F(Purchases, SharedProductsAreAskedOnceInvalidOnesDropAndABusyManagerRefuses)
{
    ASSERT_TRUE(online());
    ASSERT_TRUE(populate({kSamplePack, CataloguePack{2, "pack0002", "ContentPack0002.kqa", "sample.pack0001"},
                          CataloguePack{3, "pack0003", "ContentPack0003.kqa", "not.sold"}}));
    const auto ledger = store.ledger();
    EXPECT_NE(std::find(ledger.begin(), ledger.end(), "products 1 1"), ledger.end());
    ASSERT_EQ(purchases().products().size(), 1u);
    EXPECT_EQ(purchases().products()[0].productIdentifier, "sample.pack0001");
    EXPECT_EQ(purchases().getProductById("not.sold"), nullptr);
    EXPECT_FALSE(purchases().purchaseProduct("not.sold"));

    store.setOutcome("sample.pack0001", Outcome::Held);
    ASSERT_TRUE(purchases().purchaseProduct("sample.pack0001"));
    EXPECT_FALSE(purchases().purchaseProduct("sample.pack0001"));
    EXPECT_TRUE(purchases().busy());
}

TEST_F(Purchases, GoingOfflineDuringTheListingFreesTheManager)
{
    ASSERT_TRUE(online());
    publishPack(samplePack);
    ASSERT_TRUE(offer({kSamplePack}));
    ASSERT_TRUE(download(kSamplePack));
    ASSERT_TRUE(purchases().busy());
    // The lobby goes before the listing ran: the task is dropped unstarted and posts nothing.
    ASSERT_TRUE(manager->disconnect());
    ASSERT_TRUE(runUntil([this] { return !purchases().busy(); }, 2000));
    EXPECT_TRUE(wasPosted("ContentPackDownloadFailed"));
    EXPECT_EQ(purchases().currentTaskId(), 0u);
}

// ---- catalogue ----------------------------------------------------------------------------

TEST_F(Store, TheSampleCatalogueLoadsFromTheLobbyOnceConnected)
{
    lobby().addPublisherFile("StoreInfo.kqx", 3, sampleCatalogue);
    ASSERT_TRUE(online());
    ASSERT_TRUE(catalogue().refreshCatalogue());
    ASSERT_TRUE(runUntil([this] { return catalogue().isPopulated(); }));
    EXPECT_TRUE(wasPosted("StoreManagerPopulated"));
    const auto lists = catalogue().catalogue();
    const Data::HostedContentPack* pack = lists->findPackByProductId("sample.pack0001");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->_packId, 1);
    EXPECT_EQ(lists->findHostedContentPack(1), pack);
    // The second artist's priced pack.
    const Data::HostedContentPack* second = lists->findPackByProductId("sample.pack0002");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lists->findHostedContentPack(2), second);
    EXPECT_FALSE(second->_isFree);
    EXPECT_EQ(lists->findHostedContentPack(3), nullptr);
    ASSERT_NE(lists->featuredArtists, nullptr);
    ASSERT_EQ(lists->featuredArtists->size(), 2);
    for (int32_t artist = 0; artist < 2; ++artist)
    {
        const auto packs = lists->getContentPacksForArtist((*lists->featuredArtists)[artist]);
        ASSERT_EQ(packs.size(), 1u);
        EXPECT_EQ(packs[0], artist == 0 ? pack : second);
        EXPECT_EQ(packs[0]->_songs->size(), 2);
    }
    // A second connected event starts nothing.
    const size_t queued = OrbweaveTaskManager::getInstance()->queuedCount();
    EXPECT_TRUE(catalogue().refreshCatalogue());
    EXPECT_EQ(OrbweaveTaskManager::getInstance()->queuedCount(), queued);
    EXPECT_EQ(catalogue().currentTaskId(), 0u);
}

TEST(StoreCatalogue, OfflineDemoCopiesItsFilesAndPopulatesWithoutANetwork)
{
    onlinetest::TempFolder app;
    const fs::path sample = VQ_SAMPLE_DATA;
    fs::create_directories(fs::path(app.path) / "Data");
    fs::copy(sample / "Data/OfflineDemoMode", fs::path(app.path) / "Data/OfflineDemoMode", fs::copy_options::recursive);
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(app.path.c_str());
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    registerGameClasses();
    EXPECT_TRUE(StoreManager::copyOfflineDemoFiles());
    for (const char* name : {"StoreInfo.kqx", "motd.txt"})
        EXPECT_EQ(readBytes(fs::path(app.path) / "Documents" / name),
                  readBytes(sample / "Data/OfflineDemoMode" / name))
            << name;
    StoreManager* store = StoreManager::create(StoreManager::Settings{true});
    EXPECT_TRUE(store->refreshCatalogue());
    EXPECT_TRUE(store->isPopulated());
    EXPECT_EQ(store->currentTaskId(), 0u);
    StoreManager::destroy();
    Vyx::Core::kqCoreUnregister();
    Vyx::Core::kqFileContext::destroyInstance();
    Vyx::Core::kqSetFileAppFolder(nullptr);
}

namespace {
// A source that shrinks once the copy has its size: the read after the first ends early.
int gReads = 0;
long shrinkingRead(int fd, void* buffer, unsigned long size)
{
    if (gReads++ == 1)
        return 0;
    return long(::read(fd, buffer, size < 1000 ? size : 1000));
}
long shortRead(int fd, void* buffer, unsigned long size) { return long(::read(fd, buffer, size)); }
} // namespace

TEST(StoreCatalogue, ASourceThatShrinksIsNotCopied)
{
    onlinetest::TempFolder folder;
    const fs::path source = fs::path(folder.path) / "motd.txt", copy = fs::path(folder.path) / "copy.txt";
    writeText(source, std::string(5000, 'm'));
    gReads = 0;
    StoreManager::setCopyReadCall(shrinkingRead);
    EXPECT_FALSE(StoreManager::copyFile(source.string(), copy.string()));
    EXPECT_FALSE(fs::exists(copy));
    StoreManager::setCopyReadCall(shortRead);
    EXPECT_TRUE(StoreManager::copyFile(source.string(), copy.string()));
    EXPECT_EQ(readBytes(copy), readBytes(source));
    StoreManager::setCopyReadCall(nullptr);
    EXPECT_FALSE(StoreManager::copyFile((fs::path(folder.path) / "none").string(), copy.string()));
}

// The listing's digest is its 8 tags, each a big-endian word; none is no digest, and some but
// not all (or one twice) is a digest that cannot be trusted.
TEST(PackDigestTags, EightBigEndianWordsOrNone)
{
    zqFileMetaData listed;
    uint8_t digest[32] = {};
    EXPECT_EQ(OrbweaveContentStreamingTask::digestFromTags(listed, digest), 0);
    listed.m_tags[0].set(1, 2); // another tag
    listed.m_tagCount = 1;
    EXPECT_EQ(OrbweaveContentStreamingTask::digestFromTags(listed, digest), 0);
    for (uint32_t i = 0; i < 8; ++i)
        listed.m_tags[1 + i].set(OrbweaveContentStreamingTask::kDigestTagKey + 7 - i, 0x01020304u * (7 - i + 1));
    listed.m_tagCount = 9;
    ASSERT_EQ(OrbweaveContentStreamingTask::digestFromTags(listed, digest), 1);
    EXPECT_EQ(digest[0], 0x01);
    EXPECT_EQ(digest[3], 0x04);
    EXPECT_EQ(digest[28], 0x08);
    EXPECT_EQ(digest[31], 0x20);
    listed.m_tagCount = 8; // the last word missing
    EXPECT_EQ(OrbweaveContentStreamingTask::digestFromTags(listed, digest), -1);
    listed.m_tags[8].set(OrbweaveContentStreamingTask::kDigestTagKey + 1, 5); // word 1 twice, word 0 none
    listed.m_tagCount = 9;
    EXPECT_EQ(OrbweaveContentStreamingTask::digestFromTags(listed, digest), -1);
}
