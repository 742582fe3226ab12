#include "platform/store/vxpStore.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace Vyx::Platform::Store {

namespace {

using json = nlohmann::json;

// The observers, shared with the callbacks already posted: a queue gone by the time one runs
// reaches no observer.
struct Observers
{
    std::mutex lock;
    std::vector<Observer*> list;
    bool alive = true;

    template <class Call> void each(Call call)
    {
        std::vector<Observer*> now;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!alive)
                return;
            now = list;
        }
        for (Observer* o : now)
        {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (std::find(list.begin(), list.end(), o) == list.end())
                    continue; // removed by an earlier callback
            }
            call(*o);
        }
    }
};

class NullPaymentQueue : public PaymentQueue
{
public:
    explicit NullPaymentQueue(MainThreadPost post) : _post(std::move(post)), _observers(std::make_shared<Observers>()) {}
    ~NullPaymentQueue() override
    {
        std::lock_guard<std::mutex> hold(_observers->lock);
        _observers->alive = false;
    }
    void addObserver(Observer* observer) override
    {
        std::lock_guard<std::mutex> hold(_observers->lock);
        _observers->list.push_back(observer);
    }
    void removeObserver(Observer* observer) override
    {
        std::lock_guard<std::mutex> hold(_observers->lock);
        auto& l = _observers->list;
        l.erase(std::remove(l.begin(), l.end(), observer), l.end());
    }
    bool canMakePayments() const override { return false; }
    void requestProducts(const std::vector<std::string>& ids) override
    {
        ProductsResponse response;
        response.invalidProductIdentifiers = ids;
        auto observers = _observers;
        _post([observers, response] { observers->each([&](Observer& o) { o.productsResponse(response); }); });
    }
    void addPayment(const std::string&) override {}
    void finishTransaction(const Transaction&) override {}
    void restoreCompletedTransactions() override {}

private:
    MainThreadPost _post;
    std::shared_ptr<Observers> _observers;
};

// A text field of the store's object; "" when it is missing or not text. (json::value throws
// on a field of another type, and the worker thread would end the program.)
std::string textOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A transaction from the store's JSON; false for one that lacks its identity.
bool readTransaction(const json& t, Transaction& out)
{
    if (!t.is_object() || !t.contains("id") || !t["id"].is_string() || !t.contains("product") ||
        !t["product"].is_string())
        return false;
    out.transactionIdentifier = t["id"].get<std::string>();
    out.productIdentifier = t["product"].get<std::string>();
    const std::string state = textOf(t, "state");
    out.state = state == "purchased" ? TransactionState::Purchased
                : state == "failed"  ? TransactionState::Failed
                : state == "restored" ? TransactionState::Restored
                                      : TransactionState::Purchasing;
    out.receipt = textOf(t, "receipt");
    out.error = textOf(t, "error");
    return true;
}

// A product's price: its shown text, else made from its amount and currency.
std::string productPrice(const json& p)
{
    std::string shown = textOf(p, "price");
    return shown.empty() ? priceText(textOf(p, "amount"), textOf(p, "currency")) : shown;
}

void readProducts(const json& reply, ProductsResponse& response)
{
    if (reply.contains("products") && reply["products"].is_array())
        for (const json& p : reply["products"])
            if (p.is_object() && p.contains("id") && p["id"].is_string())
                response.products.push_back({p["id"].get<std::string>(), textOf(p, "title"), productPrice(p)});
    if (reply.contains("invalid") && reply["invalid"].is_array())
        for (const json& id : reply["invalid"])
            if (id.is_string())
                response.invalidProductIdentifiers.push_back(id.get<std::string>());
}

std::vector<Transaction> readTransactions(const json& reply)
{
    std::vector<Transaction> list;
    if (reply.is_object() && reply.contains("transactions") && reply["transactions"].is_array())
        for (const json& t : reply["transactions"])
        {
            Transaction one;
            if (readTransaction(t, one))
                list.push_back(std::move(one));
        }
    return list;
}

bool readPayment(const json& reply, Transaction& out)
{
    return reply.is_object() && reply.contains("transaction") && readTransaction(reply["transaction"], out);
}

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    // A store reply is small; a larger one is refused rather than held.
    if (body->size() + size * count > (1u << 20))
        return 0;
    body->append(data, size * count);
    return size * count;
}

class HTTPPaymentQueue : public PaymentQueue
{
public:
    HTTPPaymentQueue(std::string url, std::string device, MainThreadPost post)
        : _url(std::move(url)), _device(std::move(device)), _post(std::move(post)),
          _observers(std::make_shared<Observers>()), _worker([this] { run(); })
    {
    }
    ~HTTPPaymentQueue() override
    {
        {
            std::lock_guard<std::mutex> hold(_jobsLock);
            _stop = true;
        }
        _wake.notify_all();
        _worker.join();
        std::lock_guard<std::mutex> hold(_observers->lock);
        _observers->alive = false;
    }
    void addObserver(Observer* observer) override
    {
        {
            std::lock_guard<std::mutex> hold(_observers->lock);
            _observers->list.push_back(observer);
        }
        // The store's unfinished transactions, to this observer alone.
        auto observers = _observers;
        queue([this, observers, observer] {
            json reply;
            if (!call("POST", "/transactions", json{{"device", _device}}, reply))
                return;
            std::vector<Transaction> list = readTransactions(reply);
            if (list.empty())
                return;
            _post([observers, observer, list] {
                observers->each([&](Observer& o) {
                    if (&o == observer)
                        o.updatedTransactions(list);
                });
            });
        });
    }
    void removeObserver(Observer* observer) override
    {
        std::lock_guard<std::mutex> hold(_observers->lock);
        auto& l = _observers->list;
        l.erase(std::remove(l.begin(), l.end(), observer), l.end());
    }
    bool canMakePayments() const override { return true; }
    void requestProducts(const std::vector<std::string>& ids) override
    {
        auto observers = _observers;
        queue([this, observers, ids] {
            json reply;
            std::string error;
            if (!call("POST", "/products", json{{"ids", ids}}, reply, &error) || !reply.is_object())
            {
                _post([observers, error] { observers->each([&](Observer& o) { o.productsRequestFailed(error); }); });
                return;
            }
            ProductsResponse response;
            readProducts(reply, response);
            _post([observers, response] { observers->each([&](Observer& o) { o.productsResponse(response); }); });
        });
    }
    void addPayment(const std::string& productIdentifier) override
    {
        auto observers = _observers;
        queue([this, observers, productIdentifier] {
            json reply;
            std::string error;
            Transaction t;
            if (!call("POST", "/payments", json{{"device", _device}, {"product", productIdentifier}}, reply, &error) ||
                !readPayment(reply, t))
            {
                // The payment never reached the store: it failed, and there is nothing to finish there.
                t.transactionIdentifier.clear();
                t.productIdentifier = productIdentifier;
                t.state = TransactionState::Failed;
                t.error = error.empty() ? "the store's answer is not a transaction" : error;
            }
            if (t.state == TransactionState::Purchasing)
                return; // held: the store gives it again later
            _post([observers, t] { observers->each([&](Observer& o) { o.updatedTransactions({t}); }); });
        });
    }
    void finishTransaction(const Transaction& transaction) override
    {
        if (transaction.transactionIdentifier.empty())
            return;
        const std::string id = transaction.transactionIdentifier;
        queue([this, id] {
            json reply;
            call("POST", "/finish", json{{"device", _device}, {"transaction", id}}, reply);
        });
    }
    void restoreCompletedTransactions() override
    {
        auto observers = _observers;
        queue([this, observers] {
            json reply;
            if (!call("POST", "/restore", json{{"device", _device}}, reply))
                return;
            std::vector<Transaction> list = readTransactions(reply);
            for (Transaction& t : list)
                t.state = TransactionState::Restored;
            if (!list.empty())
                _post([observers, list] { observers->each([&](Observer& o) { o.updatedTransactions(list); }); });
        });
    }
    void drain() override
    {
        std::unique_lock<std::mutex> hold(_jobsLock);
        _idle.wait(hold, [this] { return _jobs.empty() && !_busy; });
    }

private:
    void queue(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> hold(_jobsLock);
            _jobs.push_back(std::move(job));
        }
        _wake.notify_all();
    }
    void run()
    {
        CURL* curl = curl_easy_init();
        _curl = curl;
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold(_jobsLock);
                _busy = false;
                _idle.notify_all();
                _wake.wait(hold, [this] { return _stop || !_jobs.empty(); });
                if (_stop)
                    break;
                job = std::move(_jobs.front());
                _jobs.pop_front();
                _busy = true;
            }
            job();
        }
        if (curl)
            curl_easy_cleanup(curl);
        _curl = nullptr;
    }
    // Worker thread. False (why set) when the store did not answer 2xx with JSON.
    bool call(const char* method, const std::string& path, const json& body, json& reply, std::string* why = nullptr)
    {
        auto* curl = static_cast<CURL*>(_curl);
        if (!curl)
        {
            if (why)
                *why = "no HTTP handle";
            return false;
        }
        curl_easy_reset(curl);
        const std::string url = _url + path;
        // A product ID is the catalogue's text, which may hold bytes that are not UTF-8: dump
        // would throw on them; they go as U+FFFD, an ID the store does not sell.
        const std::string text =
            body.is_null() ? std::string() : body.dump(-1, ' ', false, json::error_handler_t::replace);
        std::string answer;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        if (std::string(method) == "POST")
        {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(text.size()));
        }
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        if (result != CURLE_OK || status < 200 || status >= 300)
        {
            if (why)
                *why = result != CURLE_OK ? curl_easy_strerror(result) : "the store answered " + std::to_string(status);
            return false;
        }
        reply = json::parse(answer, nullptr, false);
        if (reply.is_discarded())
        {
            if (why)
                *why = "the store's answer is not JSON";
            return false;
        }
        return true;
    }

    std::string _url;
    std::string _device;
    MainThreadPost _post;
    std::shared_ptr<Observers> _observers;
    void* _curl = nullptr; // the worker's own
    std::mutex _jobsLock;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    bool _busy = true; // until the worker first waits
    bool _stop = false;
    std::thread _worker;
};

} // namespace

std::string priceText(const std::string& amount, const std::string& currency)
{
    if (amount.empty())
        return {};
    if (currency == "USD")
        return "$" + amount;
    if (currency == "EUR")
        return "\xe2\x82\xac" + amount;
    return currency.empty() ? amount : currency + " " + amount;
}

bool readProductsAnswer(const std::string& text, ProductsResponse& out)
{
    const json reply = json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        return false;
    readProducts(reply, out);
    return true;
}

bool readPaymentAnswer(const std::string& text, Transaction& out)
{
    const json reply = json::parse(text, nullptr, false);
    return !reply.is_discarded() && readPayment(reply, out);
}

std::vector<Transaction> readTransactionsAnswer(const std::string& text)
{
    const json reply = json::parse(text, nullptr, false);
    return reply.is_discarded() ? std::vector<Transaction>() : readTransactions(reply);
}

std::unique_ptr<PaymentQueue> makeNullPaymentQueue(MainThreadPost post)
{
    return std::make_unique<NullPaymentQueue>(std::move(post));
}

std::unique_ptr<PaymentQueue> makePaymentQueue(const std::string& storeURL, const std::string& device,
                                               MainThreadPost post)
{
    if (storeURL.empty())
        return makeNullPaymentQueue(std::move(post));
    return std::make_unique<HTTPPaymentQueue>(storeURL, device, std::move(post));
}

} // namespace Vyx::Platform::Store
