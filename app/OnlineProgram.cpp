// tunelark online: the game object's frame loop with the online layer active, against the
// servers a file names (zqserver prints them), every online notification and event as one
// JSON line on stdout. Nothing secret is printed: notifications carry numbers and names only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/OnlineServers.h"
#include "app/Programs.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameThread.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/VQMain.h"
#include "game/data/StoreData.h"
#include "game/online/GameOnlineLayer.h"
#include "game/online/InAppPurchaseManager.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/StoreManager.h"
#include "game/play/EngineInput.h"
#include "game/progress/ProgressServices.h"
#include "online/zqCore/zqSettings.h"
#include "platform/store/vxpStore.h"

namespace Vyx::App {

namespace fs = std::filesystem;

namespace {

// Counted in passes of the frame loop, from the pass that finds the pack installed.
constexpr long long kFramesAfterInstall = 60;

const char* const kWatched[] = {
    "OrbweaveOffline", "OrbweaveOnline", "OrbweaveConnecting", "OrbweaveAuthenticated", "OrbweaveAuthenticateFailed",
    "OrbweaveConnected", "OrbweaveConnectFailed", "OrbweaveDisconnected", "gameNotifyXcode"};
// Stems, not whole names: runOnline adds a prefix and three endings, so the first gives
// "OrbweaveCreateAccountTaskStarted", "...Done" and "...Failed".
const char* const kWatchedTasks[] = {"CreateAccountTask", "WriteToLeaderboardTask", "WriteKeyValuePairsTask",
                                     "ListAllPublisherFilesTask", "DownloadPublisherFileTask"};
// The store's own notifications (a purchase with --buy).
const char* const kWatchedStore[] = {"StoreManagerPopulated", "ProductsPopulated", "PaymentStarted",
                                     "TransactionPurchased", "TransactionFailed", "ContentPackDownloadStarted",
                                     "ContentPackDownloadFailed"};

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (uint8_t(c) < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
            out += escape;
        }
        else
            out += c;
    }
    return out + "\"";
}

// Values that are neither number nor text are left out. A name "X" with a number 3 under "n"
// prints {"notification":"X","n":3}. The line is built whole and printed in one call, then flushed
// so that a reader on a pipe gets it at once.
void printNotification(const std::string& name, const Game::NotificationInfo& info)
{
    std::string line = "{\"notification\":" + quoted(name);
    for (const Game::NotificationValue& v : info)
        if (v.kind == Game::NotificationValue::Kind::Number)
            line += "," + quoted(v.key) + ":" + std::to_string(v.number);
        else if (v.kind == Game::NotificationValue::Kind::Text)
            line += "," + quoted(v.key) + ":" + quoted(v.text);
    std::printf("%s}\n", line.c_str());
    std::fflush(stdout);
}

// Type 9's events as the world's objects see them.
struct EventPrinter : Game::Object
{
    void receive(const Game::ObjectMessage& m) override
    {
        if (m.mType != Game::OrbweaveManager::kOnlineMessageType)
            return;
        // The data pointer is printed as the number it carries and never followed.
        std::printf("{\"event\":%d,\"data\":%lld}\n", int(m.mValue), (long long)(reinterpret_cast<intptr_t>(m.mpData)));
        std::fflush(stdout);
    }
};

} // namespace

// Returns 2 when an option lacks its value, 1 when the servers file or the store line in it fails,
// and 0 once the frames have run, connected or not: the last JSON line tells how the run went.
int runOnline(int argc, char** argv)
{
    long long frames = 2000;
    fs::path data;
    const char* servers = nullptr;
    const char* buy = nullptr;
    // Starts at 2, after the program's name and the command. The option helpers get i and have to
    // move it past the value they take, or the next turn would call that value an unknown
    // argument.
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (strcmp(arg, "--servers") == 0)
        {
            if (!(servers = optionValue(Command::kOnline, argc, argv, i, "--servers needs a file")))
                return 2;
        }
        else if (strcmp(arg, "--buy") == 0)
        {
            if (!(buy = optionValue(Command::kOnline, argc, argv, i, "--buy needs a product ID")))
                return 2;
        }
        else if (strcmp(arg, "--data") == 0)
        {
            if (const int status = dataFolderOption(Command::kOnline, argc, argv, i, data))
                return status;
        }
        else if (strcmp(arg, "--frames") == 0)
        {
            // 0 is allowed: no pass runs, and the closing line is still printed.
            if (!optionCount(Command::kOnline, argc, argv, i, "--frames", 0, 1000000, frames))
                return 2;
        }
        else
            return usageError(Command::kOnline, std::string("unknown argument '") + arg + "'");
    }
    if (!servers)
        return usageError(Command::kOnline, "--servers FILE is needed");
    // The file is read into a copy, which becomes the program's settings only after the read and
    // the --buy check have both passed.
    zqSettings settings = zqGetSettings();
    std::string storeURL;
    if (!readServers("tunelark online", servers, settings, storeURL))
        return 1;
    if (buy && storeURL.empty())
    {
        std::fprintf(stderr, "tunelark online: --buy needs a \"store HOST:PORT\" line in '%s'\n", servers);
        return 1;
    }
    zqSetSettings(settings);
    if (data.empty())
        data = defaultDataFolder(argv[0]);
    if (!data.empty())
    {
        std::error_code error;
        fs::path absolute = fs::absolute(data, error);
        // When the path cannot be made absolute, the folder is used as it was given.
        Core::kqSetFileAppFolder((error ? data : absolute).c_str());
    }

    Game::LocalNotificationCentre centre;
    std::vector<int> observers;
    // The lambda keeps only the pointer, which is enough because the watched names are string
    // literals and live as long as the program.
    for (const char* name : kWatched)
        observers.push_back(centre.addInfoObserver(name, [name](const Game::NotificationInfo& info) { printNotification(name, info); }));
    for (const char* task : kWatchedTasks)
        for (const char* end : {"Started", "Done", "Failed"})
        {
            const std::string name = std::string("Orbweave") + task + end;
            // Here the name is a local built for each ending, so the lambda copies the string.
            observers.push_back(centre.addInfoObserver(name, [name](const Game::NotificationInfo& info) { printNotification(name, info); }));
        }
    if (buy)
        for (const char* name : kWatchedStore)
            observers.push_back(centre.addInfoObserver(name, [name](const Game::NotificationInfo& info) { printNotification(name, info); }));
    // The services keep plain pointers to locals of this function. They are declared outside the
    // game's block, so they outlive it, and the services are reset before the return.
    Game::GameServices& services = Game::gameServices();
    services.notifications = &centre;
    Game::GameOnlineLayer::Settings online;
    online.active = true;
    online.watchAuthHost = true;
    Game::GameOnlineLayer layer(online);
    services.online = &layer;
    Game::ArchiveContentPackManager packs;
    services.contentPacks = &packs;
    Game::EngineInput input;
    services.input = &input;
    services.touchInput = &input;
    Game::Progress::ProgressServices progress;
    bool connected = false;
    bool bought = false, installed = false;
    long long ran = 0; // the passes run
    // The store's callbacks run here, between passes: this thread is the program's main thread.
    std::vector<std::function<void()>> mainQueue;
    // Guards mainQueue, which the payment queue fills through the callback below and the frame
    // loop empties.
    std::mutex mainLock;
    std::unique_ptr<Platform::Store::PaymentQueue> payments;
    if (buy)
    {
        // The callback refers to the queue and its lock by reference; both are declared earlier,
        // so they are still there when the payment queue is destroyed.
        payments = Platform::Store::makePaymentQueue(storeURL, "tunelark-online", [&](std::function<void()> f) {
            std::lock_guard<std::mutex> hold(mainLock);
            mainQueue.push_back(std::move(f));
        });
        Game::InAppPurchaseManager::open(Game::InAppPurchaseManager::Settings{payments.get()});
    }
    {
        // The block ends the game and its thread state before the store manager is closed and the
        // services are reset.
        Game::GameThreadState thread;
        const char* launch[] = {"tunelark"};
        Game::VQMain game(1, launch, nullptr, thread);
        EventPrinter printer;
        Game::ObjectMessenger::getInstance().subscribe(&printer, Game::OrbweaveManager::kOnlineMessageType);
        thread.startMode(Game::GameThreadState::kLoadFrontEnd);
        // Passes keep the game's frame pace: the network answers within the run's wall time.
        // A purchase's run ends a second after the pack is in (the refresh's messages have
        // gone out by then), at most after the frames asked.
        long long stopAt = frames;
        for (ran = 0; ran < std::min(frames, stopAt); ++ran)
        {
            game.runPass();
            std::vector<std::function<void()>> now;
            {
                // The lock is held only for the swap. A callback that queues more work can then
                // take the lock itself without a deadlock, and its work waits for the next pass.
                std::lock_guard<std::mutex> hold(mainLock);
                now.swap(mainQueue);
            }
            for (auto& f : now)
                f();
            Game::InAppPurchaseManager* store = Game::InAppPurchaseManager::instance();
            // Tried at each pass until the store knows the product and purchaseProduct accepts it;
            // after that bought stays true and no second purchase is made.
            if (buy && store && !bought && store->getProductById(buy))
                bought = store->purchaseProduct(buy);
            if (bought && !installed && store)
            {
                const auto catalogue = Game::StoreManager::getInstance() ? Game::StoreManager::getInstance()->catalogue() : nullptr;
                const auto* pack = catalogue ? catalogue->findPackByProductId(buy) : nullptr;
                // Needs all three: the catalogue names a pack for the product, the pack manager
                // has that pack, and no purchase is still pending. Until then the test is repeated
                // at each pass.
                installed = pack && packs.hasPack(pack->_packId) && store->pendingCount() == 0;
                // Found in the pass with ran at 500, the pack sets stopAt to 561, so passes 501 to
                // 560 still run, 60 in all. The loop takes the smaller of this and frames, so with
                // 520 frames asked it ends at 520.
                if (installed)
                    stopAt = ran + 1 + kFramesAfterInstall;
            }
        }
        const Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance();
        // Read while the game still exists, and kept outside the block for the closing line.
        connected = manager && manager->mConnected.load();
        // The printer is a local of this block, so the messenger has to forget it before it goes.
        Game::ObjectMessenger::getInstance().unsubscribe(&printer, Game::OrbweaveManager::kOnlineMessageType);
    }
    // The manager was opened with a plain pointer to the payment queue, so it is closed before
    // that queue is drained and destroyed.
    Game::InAppPurchaseManager::close();
    if (payments)
        payments->drain();
    payments.reset();
    // The keys bought and installed appear only with --buy. Since ran is declared outside the
    // loop, it holds the number of passes really run, which may be below the frames asked.
    if (buy)
        std::printf("{\"frames\":%lld,\"connected\":%s,\"bought\":%s,\"installed\":%s}\n", ran,
                    connected ? "true" : "false", bought ? "true" : "false", installed ? "true" : "false");
    else
        std::printf("{\"frames\":%lld,\"connected\":%s}\n", ran, connected ? "true" : "false");
    // Taken off only now, so notifications sent while the game and the store shut down are printed
    // too.
    for (int id : observers)
        centre.removeObserver(id);
    Game::resetGameServices();
    return 0;
}

} // namespace Vyx::App
