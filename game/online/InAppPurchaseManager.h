#pragma once
// The store's purchases: the catalogue's products asked of the platform store, a product
// bought, and a bought (or free) pack's file found among the publisher files, downloaded into
// tmp, checked there and installed as a content pack. Failures show the store's OK pop-ups
// through the shell's pop-up host; every step is announced on the notification centre.
//
// A purchased transaction is finished only once its pack is mounted (hasPack after the
// refresh). Until then the platform store keeps it and gives it again at the next launch; the
// manager resumes it once connected and the catalogue is populated. Failed ones finish at once.
//
// It runs on the main thread: the platform store's callbacks come through the main-thread
// queue, online task notifications (game thread) are run there and waited for.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/vxpStore.h"

namespace Vyx::Game {

namespace Data {
class HostedContentPack;
}
struct StoreCatalogueLists;
class OrbweaveContentStreamingTask;
struct NotificationValue;
using NotificationInfo = std::vector<NotificationValue>;

class InAppPurchaseManager : public Platform::Store::Observer
{
public:
    struct Settings
    {
        // Not owned; the platform store (its callbacks reach the main-thread queue).
        Platform::Store::PaymentQueue* paymentQueue = nullptr;
    };

    static InAppPurchaseManager* open(const Settings& settings);
    static void close();
    static InAppPurchaseManager* instance();

    explicit InAppPurchaseManager(const Settings& settings);
    ~InAppPurchaseManager() override;
    InAppPurchaseManager(const InAppPurchaseManager&) = delete;
    InAppPurchaseManager& operator=(const InAppPurchaseManager&) = delete;

    // Queries of the store screens.
    const std::vector<Platform::Store::Product>& products() const { return _products; }
    bool populated() const { return _populated; }
    bool busy() const { return _busy; }
    bool hasProductsForSale() const { return !_products.empty(); }
    const Platform::Store::Product* getProductById(const std::string& productId) const;
    const OrbweaveContentStreamingTask* currentDownloadTask() const { return _currentDownloadTask; }
    int32_t currentDownloadSize() const { return _currentDownloadSize; }
    // The running download's bytes so far (its task writes them each frame on the game
    // thread); 0 when none runs. The progress screen reads this, never the task.
    uint32_t currentDownloadBytes() const { return _downloadBytes ? _downloadBytes->load() : 0; }
    uint32_t currentTaskId() const { return _currentTaskId.load(); }
    bool mayDownloadContentPack() const;
    // Purchased transactions not yet finished (their packs not yet mounted).
    size_t pendingCount() const { return _pending.size(); }

    // Commands.
    bool purchaseProduct(const std::string& productId);
    bool downloadContentPack(const Data::HostedContentPack* pack);
    void cancelPurchase();
    void closePopUp();

    // The platform store's observer.
    void productsResponse(const Platform::Store::ProductsResponse& response) override;
    void productsRequestFailed(const std::string& error) override;
    void updatedTransactions(const std::vector<Platform::Store::Transaction>& transactions) override;

private:
    void requestProducts();
    // downloadContentPack's work; a listing that does not start shows the download pop-up too
    // when asked (a purchase's), as the refusals before it always do.
    bool fetchPack(const Data::HostedContentPack* pack, bool popUpWhenNotStarted);
    void finishPurchasing(const Platform::Store::Transaction& transaction, bool success);
    void resumePending();
    void failedWithPurchase(bool download);
    void forgetDownload();
    void onTaskNotification(const std::string& name, const NotificationInfo& info);
    void handleListingDone(const NotificationInfo& info);
    void handleTaskFailed(const NotificationInfo& info);
    void finishDownloadingContentPack();
    void onGameNotification(const std::string& event);
    void onLobbyClosed();
    void finishMounted();
    void post(const char* name);

    Settings _settings;
    bool _busy = false;
    bool _populated = false;
    bool _paying = false; // a payment of this run is answered: its failures show their pop-up
    const OrbweaveContentStreamingTask* _currentDownloadTask = nullptr;
    // Read on the game thread as task notifications arrive, written here.
    std::atomic<uint32_t> _currentTaskId{0};
    // The pack being fetched, copied: the caller's catalogue may be swapped and freed meanwhile.
    int32_t _currentPackId = -1;
    std::string _currentPackName;      // its _orbweaveName
    std::string _currentLocalFileName; // its _localFileName
    int32_t _currentDownloadSize = 0;
    // Shared with the download task, which may outlive the manager's interest in it.
    std::shared_ptr<std::atomic<uint32_t>> _downloadBytes;
    std::vector<Platform::Store::Product> _products;
    // Purchased, not yet finished: finished once their pack is mounted.
    std::vector<Platform::Store::Transaction> _pending;
    std::vector<int> _observers;
};

} // namespace Vyx::Game
