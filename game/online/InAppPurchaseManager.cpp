/*
 * Turns a bought or chosen pack into an installed one through a chain of asynchronous steps: a
 * populated catalogue triggers the products request, a payment comes back as a transaction kept in
 * _pending, and a fetch runs a listing task, then a download task, then a pack refresh on the game
 * thread. requestProducts, purchaseProduct and fetchPack each refuse to begin while _busy is set,
 * and _currentTaskId picks the current fetch's notifications out of those of other tasks. A step
 * that ends clears this state with forgetDownload. Work that had to wait is taken up again by
 * resumePending when the connection, the catalogue, the products or a refresh arrives.
 */
#include "game/online/InAppPurchaseManager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/StoreData.h"
#include "game/online/InboxManager.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/StoreManager.h"
#include "game/play/ScoreMessages.h"

namespace Vyx::Game {

namespace {

using Platform::Store::Transaction;
using Platform::Store::TransactionState;

// Set by open and cleared by close; a manager constructed directly is not seen by instance().
InAppPurchaseManager* gInstance = nullptr;

constexpr const char* kListingTask = "OrbweaveListAllPublisherFilesTask";
constexpr const char* kDownloadTask = "OrbweaveDownloadPublisherFileTask";
// The content-pack request to the game thread: mValue 1 refreshes.
constexpr int32_t kContentPackMessageType = 32;
constexpr int32_t kRefreshPacks = 1;

// Null when the notification service in force is not a LocalNotificationCentre; the manager then
// observes no notifications but still serves the platform store's callbacks.
LocalNotificationCentre* localCentre() { return dynamic_cast<LocalNotificationCentre*>(gameServices().notifications); }

// The shared pointer keeps the lists alive while a caller uses a pack pointer found in them, even
// if the store swaps its catalogue meanwhile. Null when there is no store.
std::shared_ptr<const StoreCatalogueLists> catalogueNow()
{
    StoreManager* store = StoreManager::getInstance();
    return store ? store->catalogue() : std::shared_ptr<const StoreCatalogueLists>();
}

// A null string becomes an empty one, since building a std::string from a null pointer is
// undefined.
const char* text(const Core::kqStringRef& ref) { return ref.c_str() ? ref.c_str() : ""; }

} // namespace

// A second call returns the manager already there and ignores the settings passed to it.
InAppPurchaseManager* InAppPurchaseManager::open(const Settings& settings)
{
    if (!gInstance)
        gInstance = new InAppPurchaseManager(settings);
    return gInstance;
}

// A repeated call does nothing, as deleting null has no effect; a later open builds a new manager
// from its own settings.
void InAppPurchaseManager::close()
{
    delete gInstance;
    gInstance = nullptr;
}

InAppPurchaseManager* InAppPurchaseManager::instance() { return gInstance; }

InAppPurchaseManager::InAppPurchaseManager(const Settings& settings) : _settings(settings)
{
    if (LocalNotificationCentre* centre = localCentre())
    {
        // Task notifications come on the game thread: each is carried out on the main thread,
        // which the game thread waits for.
        for (const char* task : {kListingTask, kDownloadTask})
            for (const char* end : {"Started", "Done", "Failed"})
            {
                // Two tasks with three endings give six names, such as
                // "OrbweaveListAllPublisherFilesTaskDone". The name is captured by value because
                // it is gone when the loop goes round.
                const std::string name = std::string(task) + end;
                // The id is tested on the game thread first, so that thread does not wait for the
                // main one over tasks that run while no fetch does.
                _observers.push_back(centre->addInfoObserver(name, [this, name](const NotificationInfo& info) {
                    if (_currentTaskId)
                        gameServices().mainThread->performAndWait([&] { onTaskNotification(name, info); });
                }));
            }
        for (const char* closed : {"OrbweaveOffline", "OrbweaveDisconnected"})
            _observers.push_back(centre->addInfoObserver(closed, [this](const NotificationInfo&) {
                gameServices().mainThread->performAndWait([this] { onLobbyClosed(); });
            }));
        // A purchase given again while offline was only put in _pending; the connection is one of
        // the events that start its download.
        _observers.push_back(centre->addInfoObserver("OrbweaveConnected", [this](const NotificationInfo&) {
            gameServices().mainThread->performAndWait([this] { resumePending(); });
        }));
        _observers.push_back(centre->addObserver("gameNotifyXcode", [this](const std::string& key, const std::string& value) {
            if (key == "VQgame_message")
                gameServices().mainThread->performAndWait([this, value] { onGameNotification(value); });
        }));
        _observers.push_back(centre->addObserver(StoreManager::kPopulatedNotification,
                                                 [this](const std::string&, const std::string&) {
                                                     // The order matters little to the result: if
                                                     // requestProducts sends a request, _busy makes
                                                     // resumePending return at once and productsResponse
                                                     // calls it again. If there was nothing to ask for,
                                                     // the pending purchases resume here.
                                                     gameServices().mainThread->performAndWait([this] {
                                                         requestProducts();
                                                         resumePending();
                                                     });
                                                 }));
    }
    if (_settings.paymentQueue)
        _settings.paymentQueue->addObserver(this);
}

// The queue holds this object and the notification lambdas capture it, so both kinds of
// registration have to be withdrawn before the members go.
InAppPurchaseManager::~InAppPurchaseManager()
{
    if (_settings.paymentQueue)
        _settings.paymentQueue->removeObserver(this);
    if (LocalNotificationCentre* centre = localCentre())
        for (int id : _observers)
            centre->removeObserver(id);
}

void InAppPurchaseManager::post(const char* name) { gameServices().notifications->post(name, "", ""); }

// The pointer leads into _products and is good only until requestProducts or productsResponse
// clears that list. Null for an unknown id.
const Platform::Store::Product* InAppPurchaseManager::getProductById(const std::string& productId) const
{
    for (const auto& product : _products)
        if (product.productIdentifier == productId)
            return &product;
    return nullptr;
}

// Tells of the connection alone; whether another operation is running is a separate test of _busy
// in the callers.
bool InAppPurchaseManager::mayDownloadContentPack() const
{
    const OrbweaveManager* manager = OrbweaveManager::getInstance();
    return manager && manager->mConnected.load();
}

void InAppPurchaseManager::requestProducts()
{
    const auto catalogue = catalogueNow();
    if (_busy || !catalogue || !catalogue->populated() || !_settings.paymentQueue)
        return;
    // The old products go before the answer comes, so purchaseProduct refuses every id in the
    // meantime, and the list stays empty if the request fails.
    _products.clear();
    const std::vector<std::string> ids = catalogue->productIds();
    // With no ids no request is sent, and _busy must stay clear because no answer would come to
    // reset it.
    if (ids.empty())
        return;
    _busy = true;
    _settings.paymentQueue->requestProducts(ids);
}

void InAppPurchaseManager::productsResponse(const Platform::Store::ProductsResponse& response)
{
    // Cleared before resumePending below, which returns at once while _busy is set.
    _busy = false;
    _populated = true;
    _products.clear();
    for (const auto& product : response.products)
    {
        // A product the store returns but also names as invalid is left out, so it can be neither
        // shown nor bought.
        const auto& invalid = response.invalidProductIdentifiers;
        if (std::find(invalid.begin(), invalid.end(), product.productIdentifier) == invalid.end())
            _products.push_back(product);
    }
    post("ProductsPopulated");
    resumePending();
}

// Nothing is posted and no retry is made here; the next request goes out when the catalogue is
// announced as populated again.
void InAppPurchaseManager::productsRequestFailed(const std::string& error)
{
    VQ_ERROR("Store", "the products request failed: %s", error.c_str());
    _busy = false;
}

// True means only that the payment was handed to the queue; its outcome arrives later in
// updatedTransactions. A refusal returns before anything is recorded or posted.
bool InAppPurchaseManager::purchaseProduct(const std::string& productId)
{
    if (_busy || !getProductById(productId) || !_settings.paymentQueue || !_settings.paymentQueue->canMakePayments())
        return false;
    gameServices().progress->recordStorePurchase();
    post("PaymentStarted");
    _settings.paymentQueue->addPayment(productId);
    _busy = true;
    // Tells finishPurchasing that the transaction answers a payment of this run and not one the
    // store gives again.
    _paying = true;
    return true;
}

void InAppPurchaseManager::updatedTransactions(const std::vector<Transaction>& transactions)
{
    // Transactions in other states are passed over, and _busy stays set for a payment still under
    // way.
    for (const Transaction& t : transactions)
    {
        if (t.state == TransactionState::Purchased)
        {
            post("TransactionPurchased");
            finishPurchasing(t, true);
        }
        else if (t.state == TransactionState::Failed)
        {
            post("TransactionFailed");
            finishPurchasing(t, false);
        }
    }
}

void InAppPurchaseManager::finishPurchasing(const Transaction& transaction, bool success)
{
    // Kept in a local because _paying is reset just below, while the choice between waiting
    // quietly and showing a failure comes later.
    const bool ours = _paying;
    // A transaction given again by the store leaves _busy alone, as it may belong to a products
    // request or a fetch still running.
    if (ours)
    {
        _busy = false;
        _paying = false;
    }
    if (!success)
    {
        // Nothing was bought: it finishes at once.
        _settings.paymentQueue->finishTransaction(transaction);
        failedWithPurchase(false);
        return;
    }
    // Finishing here, before the download, lost a purchase whose download then failed: it is
    // finished only once its pack is mounted, and stays with the store until then.
    const auto known = std::find_if(_pending.begin(), _pending.end(), [&](const Transaction& p) {
        // Compared by transaction identifier, as the store can give an unfinished transaction
        // again; a repeat must not enter _pending twice.
        return p.transactionIdentifier == transaction.transactionIdentifier;
    });
    if (known == _pending.end())
        _pending.push_back(transaction);
    // The pack is null both when no catalogue is there and when the catalogue does not know the
    // product.
    const auto catalogue = catalogueNow();
    const Data::HostedContentPack* pack =
        catalogue ? catalogue->findPackByProductId(transaction.productIdentifier) : nullptr;
    // The transaction is in _pending by now, so finishMounted finds it and finishes it with no
    // download.
    if (pack && gameServices().contentPacks->hasPack(pack->_packId))
    {
        finishMounted(); // bought before and installed already
        return;
    }
    // A purchase of this run skips this exit even when offline: it goes on to fetchPack, whose
    // refusal shows the player the pop-up.
    if (!ours && (!mayDownloadContentPack() || !catalogue || !catalogue->populated() || _busy))
        return; // given again at launch: resumed once connected and populated
    // A listing that did not start after a purchase used to end silently: no pop-up, nothing
    // posted, and the screens waited on.
    if (pack && fetchPack(pack, ours))
        return;
    // When fetchPack failed it has shown the pop-up itself, so only the product without a pack is
    // reported here. The transaction stays in _pending either way.
    if (!pack)
        failedWithPurchase(true);
}

void InAppPurchaseManager::resumePending()
{
    if (_busy || _pending.empty() || !mayDownloadContentPack())
        return;
    const auto catalogue = catalogueNow();
    if (!catalogue || !catalogue->populated())
        return;
    // Purchases whose packs are mounted leave _pending first, so they are not downloaded again by
    // the loop below.
    finishMounted();
    // The first whose download starts: a pending purchase whose pack cannot be fetched used to
    // hold back every one after it for good.
    std::vector<std::string> products;
    // The ids are copied so that a change to _pending while a download is being started cannot
    // invalidate the loop.
    for (const Transaction& t : _pending)
        products.push_back(t.productIdentifier);
    // With A and B pending and A's file name refused, A shows its pop-up, B's listing starts and
    // the loop ends there. A third would only be refused, since _busy is set by then.
    for (const std::string& product : products)
        if (const Data::HostedContentPack* pack = catalogue->findPackByProductId(product))
            if (downloadContentPack(pack))
                return;
}

// The catalogue is needed to get from a product to its pack number. Without it, or for a product
// it does not list, the transaction stays pending.
void InAppPurchaseManager::finishMounted()
{
    const auto catalogue = catalogueNow();
    if (!catalogue)
        return;
    for (auto it = _pending.begin(); it != _pending.end();)
    {
        const Data::HostedContentPack* pack = catalogue->findPackByProductId(it->productIdentifier);
        if (pack && gameServices().contentPacks->hasPack(pack->_packId))
        {
            _settings.paymentQueue->finishTransaction(*it);
            // erase gives the iterator after the removed element; the old one is no longer valid.
            it = _pending.erase(it);
        }
        else
            ++it;
    }
}

bool InAppPurchaseManager::downloadContentPack(const Data::HostedContentPack* pack)
{
    return fetchPack(pack, false);
}

// True means that the listing started, not that the file was found: handleListingDone starts the
// download later. A refusal because of _busy leaves the running operation's state untouched.
bool InAppPurchaseManager::fetchPack(const Data::HostedContentPack* pack, bool popUpWhenNotStarted)
{
    if (_busy || !pack || !mayDownloadContentPack())
    {
        failedWithPurchase(true);
        return false;
    }
    // The catalogue's names are names, never paths: the local one is the archive of the
    // pack's own number (a name like "../x" or another pack's would land elsewhere).
    const std::string local = text(pack->_localFileName);
    // Pack 12 passes with "ContentPack12.kqa" and is refused with "ContentPack7.kqa". The test for
    // a negative number stands apart because -1 marks "no pack" in _currentPackId and
    // handleListingDone would not download it.
    if (ArchiveContentPackManager::packNumberOf(local) != pack->_packId || pack->_packId < 0)
    {
        VQ_ERROR("Store", "pack %d: its file name '%s' is not ContentPack<number>.kqa of its number; not fetched",
                 int(pack->_packId), local.c_str());
        failedWithPurchase(true);
        return false;
    }
    _currentPackId = pack->_packId;
    _currentPackName = text(pack->_orbweaveName);
    _currentLocalFileName = local;
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    // Id 0 stands for "no task", whether there is no task manager or the listing did not start;
    // _busy is derived from it.
    _currentTaskId = tasks ? tasks->startListAllPublisherFilesTask(3, 0, _currentPackName.c_str()) : 0;
    _busy = _currentTaskId != 0;
    if (!_busy)
    {
        VQ_ERROR("Store", "pack %d: the listing of '%s' did not start", int(_currentPackId), _currentPackName.c_str());
        // Cleared before the failure is announced, so a listener that asks finds the manager free
        // again. The log line comes earlier because it reads the fields cleared here.
        forgetDownload();
        if (popUpWhenNotStarted)
            failedWithPurchase(true);
    }
    return _busy;
}

void InAppPurchaseManager::onTaskNotification(const std::string& name, const NotificationInfo& info)
{
    // Tested again on the main thread: the id may have been cleared between the game thread's test
    // and this call.
    if (!_currentTaskId)
        return;
    const NotificationValue* id = findNotificationValue(info, "taskId");
    if (!id || uint32_t(id->number) != _currentTaskId)
    {
        // A notification with another task's id drops the task pointer, after which cancelPurchase
        // does nothing. The id and _busy stay, so the fetch still ends through its own
        // notification.
        if (id && id->number && _currentDownloadTask)
        {
            VQ_ERROR("Store", "Was waiting on a download, but another task is running!");
            _currentDownloadTask = nullptr;
        }
        return;
    }
    // The listing's "Started" matches no branch and is ignored; the pointer is kept only for a
    // download, where cancelling and progress need it.
    if (name == std::string(kDownloadTask) + "Done")
        finishDownloadingContentPack();
    else if (name == std::string(kDownloadTask) + "Failed" || name == std::string(kListingTask) + "Failed")
        handleTaskFailed(info);
    else if (name == std::string(kDownloadTask) + "Started")
    {
        const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
        if (pointer)
            _currentDownloadTask = static_cast<const OrbweaveContentStreamingTask*>(pointer->pointer);
    }
    else if (name == std::string(kListingTask) + "Done")
        handleListingDone(info);
}

void InAppPurchaseManager::handleListingDone(const NotificationInfo& info)
{
    const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
    if (!pointer || !pointer->pointer)
        return;
    const auto* task = static_cast<const OrbweaveContentStreamingTask*>(pointer->pointer);
    // The listing is over. With the id at 0, a non-zero value further down can only come from a
    // download that started.
    _currentTaskId = 0;
    // Asked again because the connection may have been lost while the listing ran.
    if (mayDownloadContentPack() && _currentPackId >= 0)
    {
        const std::string& wanted = _currentPackName;
        // For pack 12 this gives "../tmp/ContentPack12.kqa". The local name was matched to the
        // pack number in fetchPack, so it adds no folders of its own.
        const std::string destination = "../tmp/" + _currentLocalFileName;
        const char* app = Core::kqGetFileAppFolder();
        const std::string home = std::string(app && *app ? app : ".") + "/";
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        // The reported count is capped at the size of the results array before it is used as an
        // index limit.
        const uint32_t count = std::min<uint32_t>(task->mResultCount, OrbweaveContentStreamingTask::kMaxResults);
        for (uint32_t i = 0; i < count && tasks; ++i)
        {
            if (wanted != task->mResults[i].m_fileName)
                continue;
            // A new counter for each download: an earlier task that still holds the old one cannot
            // change the progress shown for this one.
            _downloadBytes = std::make_shared<std::atomic<uint32_t>>(0);
            _currentTaskId = tasks->startDownloadContentPackTask(task->mResults[i], destination.c_str(), home.c_str(),
                                                                 _currentPackId, _downloadBytes);
            _currentDownloadSize = int32_t(task->mResults[i].m_fileSize);
        }
    }
    // A lost connection, no file of the wanted name, no task manager and a download that did not
    // start all leave the id at 0 and share the failure below.
    _busy = _currentTaskId != 0;
    if (_busy)
        post("ContentPackDownloadStarted");
    else
    {
        forgetDownload();
        failedWithPurchase(true);
    }
}

// Only logs and posts, with no pop-up. The purchase stays in _pending and is not retried here; the
// next connection, catalogue, products answer or pack refresh does that.
void InAppPurchaseManager::handleTaskFailed(const NotificationInfo& info)
{
    const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
    const auto* task = pointer ? static_cast<const OrbweaveContentStreamingTask*>(pointer->pointer) : nullptr;
    std::string why = "listing: the publisher files were not listed";
    if (task && task->isDownload())
    {
        // A failed check of the content is the most exact reason and wins over a cancel; the byte
        // counts are left for plain transfer errors, as in "transfer: failed (error 5) after 1024
        // of 4096 bytes".
        const auto* interceptor = task->interceptor();
        if (interceptor && !interceptor->checkFailure().empty())
            why = interceptor->checkFailure();
        else if (task->mAbortRequested.load())
            why = "transfer: cancelled";
        else
            why = "transfer: failed (error " + std::to_string(task->mError) + ") after " +
                  std::to_string(interceptor ? interceptor->bytesWritten() : 0) + " of " +
                  std::to_string(_currentDownloadSize) + " bytes";
    }
    VQ_ERROR("Store", "pack %d not installed: %s", int(_currentPackId), why.c_str());
    // Comes after the log line, which still needs the pack number and the download size.
    forgetDownload();
    post("ContentPackDownloadFailed");
}

void InAppPurchaseManager::finishDownloadingContentPack()
{
    // The fetch is over but the purchase is not: finishTransaction waits for
    // "contentPacksRefreshed", handled in onGameNotification.
    forgetDownload();
    // The game thread installs it: the refresh mounts the pack the download moved in place.
    ObjectMessenger::getInstance().post(ObjectMessage(kContentPackMessageType, kRefreshPacks));
}

void InAppPurchaseManager::onGameNotification(const std::string& event)
{
    if (event == "contentPacksRefreshed")
    {
        forgetDownload();
        // The new pack's news (its motd) is read again with the inbox.
        if (InboxManager* inbox = InboxManager::instance())
            inbox->refreshInbox();
        // The purchase is finished once its pack is there; a pack that did not mount keeps it.
        finishMounted();
        // resumePending also calls finishMounted, but only when connected and not busy; the
        // separate call before it finishes mounted purchases offline too.
        resumePending();
    }
    else if (event == "AvatarCompletelyLoaded")
    {
        post("ReloadedSaveData");
        gameServices().render->startFadeIn(0, 0);
    }
}

void InAppPurchaseManager::onLobbyClosed()
{
    // A task the lobby's close dropped unstarted posts nothing: busy stayed set for good. The
    // purchase stays pending.
    if (!_currentTaskId)
        return;
    VQ_ERROR("Store", "pack %d not installed: the lobby closed during the download", int(_currentPackId));
    forgetDownload();
    post("ContentPackDownloadFailed");
}

// Raises a flag and changes no state here; clearing up is left to the task's "Failed"
// notification, where handleTaskFailed reads the same flag to name the reason.
void InAppPurchaseManager::cancelPurchase()
{
    if (_currentDownloadTask)
        const_cast<OrbweaveContentStreamingTask*>(_currentDownloadTask)->mAbortRequested.store(true);
}

void InAppPurchaseManager::closePopUp()
{
    // As the shell's own pop-ups close.
    playGlobalSound(GlobalSound::UISelect);
    gameServices().popUps->closePopUp();
}

// "ContentPackDownloadFailed" is posted for a failed payment as well, so listeners cannot tell the
// two cases apart by it; only the pop-up text differs.
void InAppPurchaseManager::failedWithPurchase(bool download)
{
    gameServices().popUps->showOkPopUp(download ? "POPUP_failedToDownload" : "POPUP_failedToPurchase",
                                       [] {
                                           // The manager is looked up when the button is pressed,
                                           // not captured, because it may have been closed while
                                           // the pop-up was open.
                                           if (InAppPurchaseManager* m = instance())
                                               m->closePopUp();
                                       });
    post("ContentPackDownloadFailed");
}

// Ends a fetch at whatever stage it is. _pending and _paying are left alone, and resetting
// _downloadBytes gives up only this side's share of the counter.
void InAppPurchaseManager::forgetDownload()
{
    _busy = false;
    _currentDownloadTask = nullptr;
    _currentTaskId = 0;
    _currentPackId = -1;
    _currentPackName.clear();
    _currentLocalFileName.clear();
    _currentDownloadSize = 0;
    _downloadBytes.reset();
}

} // namespace Vyx::Game
