/*
 * Answers a client's store requests from state kept in memory, while the test sets products and
 * outcomes and reads the results through the public methods. handle picks a branch by path: a
 * payment makes a transaction and signs it if purchased, /transactions and /restore list stored
 * ones, and /finish marks one finished. The setters, the readers and handle share the maps and
 * vectors under m_mutex, since requests arrive on the server's thread. sign and verifyReceipt take
 * no lock, as they read only m_key, which is fixed after construction.
 */
#include "online/zqtest/zqTestStoreServer.h"

#include <random>

#include <nlohmann/json.hpp>
#include <tomcrypt.h>

namespace zqtest {

namespace {

using json = nlohmann::json;

// Text that is not UTF-8 (a product's title from a catalogue file) goes as U+FFFD: dump
// would throw on the server's thread.
HTTPReply answer(int status, const json& body)
{
    return HTTPReply{status, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

// A request's text field; "" when missing or not text (json::value throws on another type).
std::string textOf(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The client's view of a transaction: device and the finished flag stay out, and receipt is
// present only when there is one.
json toJSON(const StoreServer::Transaction& t)
{
    json j{{"id", t.id}, {"product", t.product}, {"state", t.state}};
    if (!t.receipt.empty())
        j["receipt"] = t.receipt;
    if (t.state == "failed")
        j["error"] = "the payment was declined";
    return j;
}

} // namespace

StoreServer::StoreServer()
{
    std::random_device seed;
    for (uint8_t& b : m_key)
        b = uint8_t(seed());
}

bool StoreServer::start(uint16_t port)
{
    m_http.setHandler("/", [this](const HTTPRequest& r, const std::string& body) { return handle(r, body); });
    return m_http.start(port);
}

void StoreServer::stop() { m_http.stop(); }

std::string StoreServer::url() const { return "http://127.0.0.1:" + std::to_string(m_http.getPort()); }

void StoreServer::addProduct(const std::string& id, const std::string& title, const std::string& price)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // A non-empty price is what makes /products send the price text; this form leaves amount and
    // currency empty. Adding an id again replaces its product.
    m_products[id] = {title, price, {}, {}};
}

void StoreServer::addProduct(const std::string& id, const std::string& title, const std::string& amount,
                             const std::string& currency)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_products[id] = {title, {}, amount, currency};
}

// Read once, when a payment is made, so a later change leaves existing transactions as they are.
void StoreServer::setOutcome(const std::string& product, Outcome outcome)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_outcomes[product] = outcome;
}

void StoreServer::setFinishProbe(std::function<std::string()> probe)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_probe = std::move(probe);
}

std::vector<std::string> StoreServer::ledger()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_ledger;
}

std::vector<StoreServer::Transaction> StoreServer::transactions()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_transactions;
}

size_t StoreServer::finishCount(const std::string& product)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    size_t n = 0;
    // The id must end the line or be followed by a space: for T1, "finish T10" has '0' at index 9
    // (7 + 2) and is not counted.
    for (const std::string& line : m_ledger)
        for (const Transaction& t : m_transactions)
            if (t.product == product && line.rfind("finish " + t.id, 0) == 0 &&
                (line.size() == 7 + t.id.size() || line[7 + t.id.size()] == ' '))
                ++n;
    return n;
}

std::string StoreServer::sign(const Transaction& t) const
{
    // Registering a hash again gives back its existing index, so doing this on every call is fine.
    const int hash = register_hash(&sha256_desc);
    // State and the finished flag are not signed, so a receipt still verifies after its
    // transaction is finished.
    const std::string text = t.id + "|" + t.product + "|" + t.device;
    unsigned char mac[32];
    unsigned long length = sizeof mac;
    if (hash < 0 || hmac_memory(hash, m_key, sizeof m_key, reinterpret_cast<const unsigned char*>(text.data()),
                                text.size(), mac, &length) != CRYPT_OK)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // High half of the byte first: 0xAF becomes "af", and the 32 bytes give 64 characters.
    for (unsigned long i = 0; i < length; ++i)
        hex += {digits[mac[i] >> 4], digits[mac[i] & 15]};
    return hex;
}

// sign returns "" on failure, so the empty check keeps a transaction without a receipt from
// matching it.
bool StoreServer::verifyReceipt(const Transaction& t) const { return !t.receipt.empty() && t.receipt == sign(t); }

HTTPReply StoreServer::handle(const HTTPRequest& r, const std::string& body)
{
    // With exceptions off, bad JSON parses to a discarded value, which is no object and so gets
    // the 400 below.
    const json in = json::parse(body, nullptr, false);
    if (r.method != "POST" || !in.is_object())
        return answer(400, json{{"error", "a POST of a JSON object"}});
    const std::string device = textOf(in, "device");
    // A unique_lock because /finish has to let go of it while the probe runs.
    std::unique_lock<std::mutex> hold(m_mutex);
    if (r.path == "/products")
    {
        json products = json::array(), invalid = json::array();
        if (in.contains("ids") && in["ids"].is_array())
            for (const json& id : in["ids"])
            {
                // An id that is not text lands in neither list: with only "a" known, ["a", 7, "b"]
                // is noted as "products 1 1".
                if (!id.is_string())
                    continue;
                const auto p = m_products.find(id.get<std::string>());
                if (p == m_products.end())
                    invalid.push_back(id);
                else if (!p->second.price.empty())
                    products.push_back({{"id", p->first}, {"title", p->second.title}, {"price", p->second.price}});
                else
                    products.push_back({{"id", p->first},
                                        {"title", p->second.title},
                                        {"amount", p->second.amount},
                                        {"currency", p->second.currency}});
            }
        m_ledger.push_back("products " + std::to_string(products.size()) + " " + std::to_string(invalid.size()));
        return answer(200, json{{"products", products}, {"invalid", invalid}});
    }
    if (r.path == "/payments")
    {
        const std::string product = textOf(in, "product");
        // Refused before m_next moves, so an unknown product uses up no id and leaves no ledger
        // line.
        if (!m_products.count(product))
            return answer(404, json{{"error", "no such product"}});
        Transaction t;
        t.id = "T" + std::to_string(m_next++);
        t.device = device;
        t.product = product;
        // A product with no outcome set is purchased. A held one gets the state "purchasing" and
        // no receipt.
        const auto o = m_outcomes.find(product);
        const Outcome outcome = o == m_outcomes.end() ? Outcome::Purchased : o->second;
        t.state = outcome == Outcome::Purchased ? "purchased" : outcome == Outcome::Failed ? "failed" : "purchasing";
        // Comes after id, product and device are filled in, because the signature covers all
        // three.
        if (outcome == Outcome::Purchased)
            t.receipt = sign(t);
        m_transactions.push_back(t);
        m_ledger.push_back("payment " + t.id + " " + product + " " + t.state);
        return answer(200, json{{"transaction", toJSON(t)}});
    }
    if (r.path == "/transactions")
    {
        json list = json::array();
        // Failed payments are listed too until they are finished; held ones are left out.
        for (const Transaction& t : m_transactions)
            if (t.device == device && !t.finished && t.state != "purchasing")
                list.push_back(toJSON(t));
        m_ledger.push_back("observer " + std::to_string(list.size()));
        return answer(200, json{{"transactions", list}});
    }
    if (r.path == "/finish")
    {
        const std::string id = textOf(in, "transaction");
        for (Transaction& t : m_transactions)
            if (t.id == id && t.device == device && !t.finished)
            {
                // Set before the lock is let go, so a second finish of the same id meanwhile gets
                // the 404.
                t.finished = true;
                // Copied under the lock, as setFinishProbe may replace m_probe during the call.
                const auto probe = m_probe;
                hold.unlock(); // the probe looks at the client's side
                const std::string seen = probe ? probe() : std::string();
                hold.lock();
                // Uses id and not t: while the lock was open a new payment may have grown
                // m_transactions and moved its elements.
                m_ledger.push_back("finish " + id + (seen.empty() ? "" : " " + seen));
                return answer(200, json::object());
            }
        return answer(404, json{{"error", "no unfinished transaction of that identifier"}});
    }
    if (r.path == "/restore")
    {
        json list = json::array();
        // The finished flag is not looked at, so purchases already finished come back as well.
        for (const Transaction& t : m_transactions)
            if (t.device == device && t.state == "purchased")
                list.push_back(toJSON(t));
        m_ledger.push_back("restore " + std::to_string(list.size()));
        return answer(200, json{{"transactions", list}});
    }
    return answer(404, json{{"error", "no such request"}});
}

} // namespace zqtest
