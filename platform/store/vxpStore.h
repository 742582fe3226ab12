#pragma once
// vxs: the platform store the purchase manager buys through: a products request, whether
// payments can be made, payments, the transaction observer (purchased with a receipt, failed,
// restored), finishing a transaction and restoring bought ones. A transaction stays with the
// store until it is finished, and every new observer is given the unfinished ones again.
//
// The HTTP back end speaks JSON to the store URL of the settings; without a URL the null back
// end sells nothing and takes no payment. Requests run on a worker thread; every callback is
// handed to the caller's main-thread queue (the post function), never run on the worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vyx::Platform::Store {

struct Product
{
    std::string productIdentifier;
    std::string localizedTitle;
    std::string price; // as the store shows it
};

enum class TransactionState : int32_t
{
    Purchasing = 0,
    Purchased = 1,
    Failed = 2,
    Restored = 3,
};

struct Transaction
{
    std::string transactionIdentifier;
    std::string productIdentifier;
    TransactionState state = TransactionState::Purchasing;
    std::string receipt; // the store's signed receipt of a purchased or restored one
    std::string error;   // why a failed one failed
};

struct ProductsResponse
{
    std::vector<Product> products;
    std::vector<std::string> invalidProductIdentifiers;
};

class Observer
{
public:
    virtual ~Observer() = default;
    virtual void productsResponse(const ProductsResponse& response) = 0;
    virtual void productsRequestFailed(const std::string& error) = 0;
    virtual void updatedTransactions(const std::vector<Transaction>& transactions) = 0;
};

// Hands a callback to the main thread (its queue runs it later, in order).
using MainThreadPost = std::function<void(std::function<void()>)>;

class PaymentQueue
{
public:
    virtual ~PaymentQueue() = default;
    // The observer is given the unfinished transactions again (from the store) once added.
    virtual void addObserver(Observer* observer) = 0;
    virtual void removeObserver(Observer* observer) = 0;
    virtual bool canMakePayments() const = 0;
    // One response (or failure) per request, to every observer.
    virtual void requestProducts(const std::vector<std::string>& productIdentifiers) = 0;
    virtual void addPayment(const std::string& productIdentifier) = 0;
    virtual void finishTransaction(const Transaction& transaction) = 0;
    virtual void restoreCompletedTransactions() = 0;
    // Waits for the requests in flight (their callbacks are posted, not run).
    virtual void drain() {}
};

// The store's answers as the queue reads them from the text it sent (outside input): false, or
// none, when the text is not such an answer; a field of another type reads as empty.
bool readProductsAnswer(const std::string& text, ProductsResponse& out);
// A price as the store shows it from its amount and ISO currency code: "$0.99" (USD),
// "\u20ac0.99" (EUR), else "CODE 0.99"; "" without an amount.
std::string priceText(const std::string& amount, const std::string& currency);
bool readPaymentAnswer(const std::string& text, Transaction& out);
std::vector<Transaction> readTransactionsAnswer(const std::string& text);

// No store: every product invalid, no payments.
std::unique_ptr<PaymentQueue> makeNullPaymentQueue(MainThreadPost post);
// JSON over HTTP to storeURL ("http://host:port"); a device name tells the store whose
// transactions these are. An empty URL gives the null queue.
std::unique_ptr<PaymentQueue> makePaymentQueue(const std::string& storeURL, const std::string& device,
                                               MainThreadPost post);

} // namespace Vyx::Platform::Store
