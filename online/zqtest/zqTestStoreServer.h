#pragma once
// A platform store for tests, tools and benchmarks: JSON over HTTP on 127.0.0.1 (its own HTTP
// server). It sells the products it is given; a payment's outcome is what the test set for the
// product (purchased, failed, or held with no answer); purchased ones carry a receipt signed
// with HMAC-SHA256 under a key made for this run. A transaction stays unfinished until the
// client finishes it, and each new observer (a POST to /transactions) is given the unfinished
// ones of its device again. Every step goes into a ledger, in order.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "online/zqtest/zqTestHTTPServer.h"

namespace zqtest {

class StoreServer
{
public:
    enum class Outcome
    {
        Purchased,
        Failed,
        Held,
    };
    struct Transaction
    {
        std::string id;
        std::string device;
        std::string product;
        std::string state; // "purchasing", "purchased", "failed"
        std::string receipt;
        bool finished = false;
    };

    StoreServer();
    bool start(uint16_t port = 0);
    void stop();
    uint16_t getPort() const { return m_http.getPort(); }
    // "http://127.0.0.1:<port>"
    std::string url() const;

    // A product with its shown price text, or with an amount and currency code the client
    // makes the shown text of.
    void addProduct(const std::string& id, const std::string& title, const std::string& price);
    void addProduct(const std::string& id, const std::string& title, const std::string& amount,
                    const std::string& currency);
    void setOutcome(const std::string& product, Outcome outcome);
    // What the ledger notes beside a finish (the test's view of the client then, say).
    void setFinishProbe(std::function<std::string()> probe);

    std::vector<std::string> ledger();
    std::vector<Transaction> transactions();
    // The receipt is the one this run's key signs for the transaction.
    bool verifyReceipt(const Transaction& t) const;
    size_t finishCount(const std::string& product);
    HTTPServer& http() { return m_http; }

private:
    HTTPReply handle(const HTTPRequest& request, const std::string& body);
    std::string sign(const Transaction& t) const;

    HTTPServer m_http;
    std::mutex m_mutex;
    uint8_t m_key[32];
    struct Product
    {
        std::string title, price, amount, currency;
    };
    std::map<std::string, Product> m_products;
    std::map<std::string, Outcome> m_outcomes;
    std::vector<Transaction> m_transactions;
    std::vector<std::string> m_ledger;
    std::function<std::string()> m_probe;
    uint32_t m_next = 1;
};

} // namespace zqtest
