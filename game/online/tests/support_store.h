/*
 * Puts a store on top of the connected session, with everything on disk kept under a temporary
 * application folder. SetUp fills that folder and starts the two servers, then makeWorld() builds
 * the managers that one launch of the game would have; endWorld() takes just those down, so a test
 * can call the pair again to relaunch over the same files. Work that the payment queue hands back
 * is held in mainQueue under a lock and run by frame() on the test's thread. What the game
 * announces ends up in posted and popUps for the test to check.
 */
#pragma once
// The store's world over the connected fixture: an application folder of its own with the
// sample song list, the content server, the test store, the archive content-pack manager
// (its refresh requests carried out as the mode manager would), the store catalogue, the
// purchase manager over the HTTP platform store, a main-thread queue the frame pumps, and the
// pop-ups, notifications and game log recorded.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <tomcrypt.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/PopUpHost.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/StoreManager.h"
#include "game/online/tests/support_connection.h"
#include "online/zqtest/zqTestHTTPServer.h"
#include "online/zqtest/zqTestStoreServer.h"
#include "platform/store/vxpStore.h"

namespace storetest {

namespace fs = std::filesystem;
using namespace Vyx::Game;

// A file that can't be opened gives an empty vector, not an error, which is why SetUp asserts that
// both samples hold something.
inline std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces any file already there. The folder must exist, and a failed write is not reported.
inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder that is missing counts as 0, so a test can ask before anything has made it. Subfolders
// count as one entry each and are not entered.
inline size_t filesIn(const fs::path& folder)
{
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored))
        return 0;
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A catalogue of packs, as the publisher writes it: each pack with its number, names and product.
struct CataloguePack
{
    int32_t id;
    std::string orbweaveName;
    std::string localFileName;
    std::string productId;
};

// Objects are named by position, not by pack id: packs with ids 7 and 9 become pack0 and pack1
// under a count of 2. The strings go in unescaped, so they must hold no quotes, ampersands or
// angle brackets.
inline std::string catalogueText(const std::vector<CataloguePack>& packs)
{
    std::string x = "<kqx>\n\t<object refname=\"packs\" type=\"HostedContentPackList\" root=\"true\" count=\"" +
                    std::to_string(packs.size()) + "\">\n";
    for (size_t i = 0; i < packs.size(); ++i)
        x += "\t\t<listitem ref=\"this.pack" + std::to_string(i) + "\"/>\n";
    x += "\t</object>\n";
    for (size_t i = 0; i < packs.size(); ++i)
        x += "\t<object refname=\"pack" + std::to_string(i) + "\" type=\"HostedContentPack\">\n"
             "\t\t<var name=\"_orbweaveName\" value=\"" + packs[i].orbweaveName + "\"/>\n"
             "\t\t<var name=\"_localFileName\" value=\"" + packs[i].localFileName + "\"/>\n"
             "\t\t<var name=\"_packId\" value=\"" + std::to_string(packs[i].id) + "\"/>\n"
             "\t\t<var name=\"_productId\" value=\"" + packs[i].productId + "\"/>\n\t</object>\n";
    x += "\t<object refname=\"featured\" type=\"FeaturedArtistList\" root=\"true\" count=\"0\"/>\n"
         "\t<object refname=\"popular\" type=\"PopularArtistList\" root=\"true\" count=\"0\"/>\n"
         "\t<object refname=\"songBanners\" type=\"SongListBannerList\" root=\"true\" count=\"0\"/>\n"
         "\t<object refname=\"storeBanners\" type=\"StorefrontBannerList\" root=\"true\" count=\"0\"/>\n"
         "\t<object refname=\"settings\" type=\"StoreSettings\" root=\"true\"/>\n</kqx>\n";
    return x;
}

// The OK action is stored and not run, so nothing happens until the test calls it. Entry i of
// closeActions belongs to entry i of shown.
struct RecordedPopUps : PopUpHost
{
    void showOkPopUp(const std::string& key, std::function<void()> onClose) override
    {
        shown.push_back(key);
        closeActions.push_back(std::move(onClose));
    }
    void closePopUp() override { ++closed; }
    void showActivityAlert(const std::string&, const std::string&) override {}
    void dismissActivityAlert() override {}
    std::vector<std::string> shown;
    std::vector<std::function<void()>> closeActions; // each pop-up's OK action, as shown
    int closed = 0;
};

// The render system's fade-ins as asked, from any thread.
struct RecordedFades : RenderSystem
{
    void startFadeIn(int32_t hold, int32_t length) override
    {
        std::lock_guard<std::mutex> held(lock);
        fades.push_back({hold, length});
    }
    std::vector<std::pair<int32_t, int32_t>> taken()
    {
        std::lock_guard<std::mutex> held(lock);
        // Hands over the list and leaves an empty one, so each fade is reported once.
        return std::exchange(fades, {});
    }
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> fades;
};

// The mode manager's handling of the content-pack requests, on the test's game thread.
struct PackRequests : Object
{
    void receive(const ObjectMessage& m) override
    {
        // SetUp subscribes this object to type 32, and of those messages only value 1 asks for a
        // refresh.
        if (m.mType == 32 && m.mValue == 1)
            gameServices().contentPacks->refreshPacks();
    }
};

struct StoreWorld : onlinetest::ConnectionFixture
{
    void SetUp() override
    {
        onlinetest::ConnectionFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would use servers that may not exist.
        if (HasFatalFailure())
            return;
        const fs::path sample = VQ_SAMPLE_DATA;
        samplePack = readBytes(sample / "Documents/ContentPack0001.kqa");
        sampleCatalogue = readBytes(sample / "Data/StoreInfo.kqx");
        ASSERT_FALSE(samplePack.empty());
        ASSERT_FALSE(sampleCatalogue.empty());
        fs::create_directories(appPath() / "Data/Kqx");
        fs::create_directories(documents());
        fs::copy_file(sample / "Data/Kqx/Songlist.kqx", appPath() / "Data/Kqx/Songlist.kqx");
        // Any file context from before is dropped first, so that none lives on past the change of
        // application folder.
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        registerGameClasses();
        FileSystem::getInstance().init();
        ObjectMessenger::getInstance().initialise();
        ObjectMessenger::getInstance().subscribe(&requests, 32);
        gameServices().popUps = &popUps;
        ASSERT_TRUE(http.start(0));
        lobby().setContentServer(&http);
        // The store must be running before makeWorld(), which gives its URL to the payment queue.
        ASSERT_TRUE(store.start(0));
        for (const char* n : {"ContentPackDownloadFailed", "ContentPackDownloadStarted", "ProductsPopulated",
                              "PaymentStarted", "TransactionPurchased", "TransactionFailed", "StoreManagerPopulated"})
            observers.push_back(centre.addObserver(n, [this, n](const std::string&, const std::string&) {
                posted.push_back(n);
            }));
        // For this notification the value is recorded instead of the name, so wasPosted() finds
        // game messages and notification names in the same list.
        observers.push_back(centre.addObserver("gameNotifyXcode", [this](const std::string&, const std::string& value) {
            posted.push_back(value);
        }));
        makeWorld();
    }
    void TearDown() override
    {
        // The world ends first, while its servers are running and the base fixture's services are
        // still in place.
        endWorld();
        store.stop();
        http.stop();
        ObjectMessenger::getInstance().unsubscribe(&requests, 32);
        onlinetest::ConnectionFixture::TearDown();
        Data::SongList::destroyInstance();
        FileSystem::getInstance().shutdown();
        Vyx::Core::kqCoreUnregister();
        Vyx::Core::kqFileContext::destroyInstance();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    // The packs, the catalogue and the purchase manager of one launch, over the same folder.
    void makeWorld()
    {
        packs = std::make_unique<ArchiveContentPackManager>();
        gameServices().contentPacks = packs.get();
        packs->loadInstalledPacks();
        StoreManager::create(StoreManager::Settings{});
        // The payment queue may call this from a thread of its own, so the function is only stored
        // here, under the lock.
        queue = Vyx::Platform::Store::makePaymentQueue(store.url(), "device-one", [this](std::function<void()> f) {
            std::lock_guard<std::mutex> hold(mainLock);
            mainQueue.push_back(std::move(f));
        });
        InAppPurchaseManager::Settings s;
        // The manager gets a plain pointer; the fixture owns the queue and must keep it until the
        // manager is closed.
        s.paymentQueue = queue.get();
        InAppPurchaseManager::open(s);
    }
    void endWorld()
    {
        // The order matters: the manager stops using the queue, the queue finishes its work and
        // goes, and only then is mainQueue cleared, when nothing is left to add to it. Functions
        // still waiting there are dropped without running. The null checks cover a SetUp that
        // stopped early, since TearDown runs even then.
        InAppPurchaseManager::close();
        if (queue)
            queue->drain();
        queue.reset();
        mainQueue.clear();
        StoreManager::destroy();
        if (packs)
            packs->unloadInstalledPacks();
        // The null manager is put in before packs is freed, so the service pointer never points at
        // a dead object.
        gameServices().contentPacks = nullContentPackManager();
        packs.reset();
    }
    void frame() override
    {
        onlinetest::ConnectionFixture::frame();
        // Messages posted during the base frame are delivered in this same frame, before the
        // main-thread functions run.
        ObjectMessenger::getInstance().drainPosted();
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> hold(mainLock);
            // Taking the whole list lets the functions run without the lock, so they may add more.
            // What they add waits for the next frame.
            now.swap(mainQueue);
        }
        for (auto& f : now)
            f();
    }
    bool online() { return goOnline() && connect(); }
    bool wasPosted(const std::string& name) const { return std::find(posted.begin(), posted.end(), name) != posted.end(); }
    InAppPurchaseManager& purchases() { return *InAppPurchaseManager::instance(); }
    StoreManager& catalogue() { return *StoreManager::getInstance(); }
    fs::path appPath() const { return fs::path(app.path); }
    fs::path documents() const { return appPath() / "Documents"; }
    fs::path tmp() const { return appPath() / "tmp"; }
    // A catalogue written into Documents and loaded, as a download would leave it.
    bool loadCatalogue(const std::string& text)
    {
        // Both lines mean the same file: the loader's relative path starts at the application
        // folder that SetUp set.
        writeText(documents() / "StoreInfo.kqx", text);
        return catalogue().loadCatalogue("Documents/StoreInfo.kqx");
    }
    // The installed sample pack, mounted.
    void installSample()
    {
        // Refreshes the packs directly, without the message that PackRequests waits for.
        writeBytes(documents() / "ContentPack0001.kqa", samplePack);
        packs->refreshPacks();
    }
    // The Store lines of the game log since the mark.
    std::vector<std::string> storeLines(size_t from = 0) const
    {
        std::vector<std::string> lines;
        // The mark is an index into gameLog: take its size before the step under test and pass it
        // here. A mark at or past the end gives no lines.
        for (size_t i = from; i < gameLog.size(); ++i)
            if (gameLog[i].find("ERROR(Store)") != std::string::npos)
                lines.push_back(gameLog[i]);
        return lines;
    }

    onlinetest::TempFolder app;
    zqtest::HTTPServer http;
    zqtest::StoreServer store;
    RecordedPopUps popUps;
    PackRequests requests;
    std::unique_ptr<ArchiveContentPackManager> packs;
    std::unique_ptr<Vyx::Platform::Store::PaymentQueue> queue;
    std::mutex mainLock;
    std::deque<std::function<void()>> mainQueue;
    std::vector<std::string> posted;
    std::vector<uint8_t> samplePack;
    std::vector<uint8_t> sampleCatalogue;
};

} // namespace storetest
