// The platform store's HTTP queue: its worker thread talks to the test store while every
// callback runs on the test's own (main) thread, through the queue it is handed.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <curl/curl.h>

#include "online/zqtest/zqTestStoreServer.h"
#include "platform/store/vxpStore.h"

using namespace Vyx::Platform::Store;

namespace {

struct Recorder : Observer
{
    void productsResponse(const ProductsResponse& r) override
    {
        EXPECT_EQ(std::this_thread::get_id(), main);
        products = r;
        ++answers;
    }
    void productsRequestFailed(const std::string&) override { ++answers; }
    void updatedTransactions(const std::vector<Transaction>& t) override
    {
        EXPECT_EQ(std::this_thread::get_id(), main);
        transactions.insert(transactions.end(), t.begin(), t.end());
        ++answers;
    }
    std::thread::id main = std::this_thread::get_id();
    ProductsResponse products;
    std::vector<Transaction> transactions;
    int answers = 0;
};

struct MainQueue
{
    void post(std::function<void()> f)
    {
        std::lock_guard<std::mutex> hold(lock);
        work.push_back(std::move(f));
    }
    // Runs what arrived until the condition holds (at most 10 s).
    template <class Done> bool runUntil(Done done)
    {
        for (int i = 0; i < 10000 && !done(); ++i)
        {
            std::deque<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> hold(lock);
                now.swap(work);
            }
            for (auto& f : now)
                f();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void runFor(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        runUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }
    std::mutex lock;
    std::deque<std::function<void()>> work;
};

} // namespace

TEST(StoreQueue, AnswersArriveOnTheMainThreadAndUnfinishedOnesComeAgain)
{
    zqtest::StoreServer store;
    ASSERT_TRUE(store.start(0));
    store.addProduct("p1", "One", "0.99");
    MainQueue main;
    Recorder first;
    {
        auto queue = makePaymentQueue(store.url(), "dev", [&](std::function<void()> f) { main.post(std::move(f)); });
        queue->addObserver(&first);
        queue->requestProducts({"p1", "nope"});
        ASSERT_TRUE(main.runUntil([&] { return first.answers >= 1; }));
        ASSERT_EQ(first.products.products.size(), 1u);
        EXPECT_EQ(first.products.invalidProductIdentifiers, std::vector<std::string>{"nope"});
        queue->addPayment("p1");
        ASSERT_TRUE(main.runUntil([&] { return !first.transactions.empty(); }));
        EXPECT_EQ(first.transactions[0].state, TransactionState::Purchased);
        queue->removeObserver(&first);
        queue->drain();
    }
    // A new queue's observer is given the unfinished purchase; once finished, no more.
    Recorder second;
    auto queue = makePaymentQueue(store.url(), "dev", [&](std::function<void()> f) { main.post(std::move(f)); });
    queue->addObserver(&second);
    ASSERT_TRUE(main.runUntil([&] { return !second.transactions.empty(); }));
    EXPECT_EQ(second.transactions[0].transactionIdentifier, first.transactions[0].transactionIdentifier);
    queue->finishTransaction(second.transactions[0]);
    queue->drain();
    EXPECT_EQ(store.finishCount("p1"), 1u);
    Recorder third;
    queue->addObserver(&third);
    queue->drain();
    main.runFor(200);
    EXPECT_TRUE(third.transactions.empty());
    queue.reset();
    store.stop();
}

TEST(StoreQueue, WithoutAURLNothingIsSold)
{
    MainQueue main;
    Recorder r;
    auto queue = makePaymentQueue("", "dev", [&](std::function<void()> f) { main.post(std::move(f)); });
    EXPECT_FALSE(queue->canMakePayments());
    queue->addObserver(&r);
    queue->requestProducts({"p1"});
    ASSERT_TRUE(main.runUntil([&] { return r.answers == 1; }));
    EXPECT_TRUE(r.products.products.empty());
    EXPECT_EQ(r.products.invalidProductIdentifiers, std::vector<std::string>{"p1"});
}

// A store whose answers carry fields of the wrong type, and a catalogue's product ID that is
// not UTF-8: each used to throw on the queue's worker thread, which ended the program. The
// answers arrive, the odd fields read as empty, and an ID the store cannot know is invalid.
TEST(StoreQueue, HostileAnswersAndIDsThatAreNotTextArriveAsAnswers)
{
    zqtest::HTTPServer hostile;
    hostile.setHandler("/products", [](const zqtest::HTTPRequest&, const std::string&) {
        return zqtest::HTTPReply{200, "application/json",
                                 R"({"products":[{"id":"p1","title":5,"price":null},{"id":7}],"invalid":[1,"p2"]})"};
    });
    hostile.setHandler("/transactions", [](const zqtest::HTTPRequest&, const std::string&) {
        return zqtest::HTTPReply{200, "application/json",
                                 R"({"transactions":[{"id":"t1","product":"p1","state":1,"receipt":[],"error":{}}]})"};
    });
    hostile.setHandler("/payments", [](const zqtest::HTTPRequest&, const std::string&) {
        return zqtest::HTTPReply{200, "application/json",
                                 R"({"transaction":{"id":"t2","product":"p1","state":false}})"};
    });
    ASSERT_TRUE(hostile.start(0));
    MainQueue main;
    Recorder r;
    auto queue = makePaymentQueue("http://127.0.0.1:" + std::to_string(hostile.getPort()), "dev",
                                  [&](std::function<void()> f) { main.post(std::move(f)); });
    queue->addObserver(&r);
    // The unfinished one, whose state is not text: still purchasing.
    ASSERT_TRUE(main.runUntil([&] { return r.answers >= 1; }));
    queue->requestProducts({"p1"});
    ASSERT_TRUE(main.runUntil([&] { return r.answers >= 2; }));
    ASSERT_EQ(r.products.products.size(), 1u);
    EXPECT_EQ(r.products.products[0].productIdentifier, "p1");
    EXPECT_EQ(r.products.products[0].localizedTitle, "");
    EXPECT_EQ(r.products.products[0].price, "");
    EXPECT_EQ(r.products.invalidProductIdentifiers, std::vector<std::string>{"p2"});
    ASSERT_EQ(r.transactions.size(), 1u);
    EXPECT_EQ(r.transactions[0].state, TransactionState::Purchasing);
    EXPECT_EQ(r.transactions[0].receipt, "");
    EXPECT_EQ(r.transactions[0].error, "");
    // A payment answered with a state that is not text is held: nothing is delivered.
    queue->addPayment("p1");
    queue->drain();
    main.runFor(100);
    EXPECT_EQ(r.transactions.size(), 1u);
    queue.reset();
    hostile.stop();

    zqtest::StoreServer store;
    ASSERT_TRUE(store.start(0));
    store.addProduct("p1", "One", "0.99");
    Recorder s;
    queue = makePaymentQueue(store.url(), "dev", [&](std::function<void()> f) { main.post(std::move(f)); });
    queue->addObserver(&s);
    queue->requestProducts({"p1", "bad\xff\xfe"});
    ASSERT_TRUE(main.runUntil([&] { return s.answers >= 1; }));
    ASSERT_EQ(s.products.products.size(), 1u);
    EXPECT_EQ(s.products.invalidProductIdentifiers.size(), 1u);
    queue->addPayment("bad\xff");
    ASSERT_TRUE(main.runUntil([&] { return !s.transactions.empty(); }));
    EXPECT_EQ(s.transactions[0].state, TransactionState::Failed);
    queue.reset();
    store.stop();
}

namespace {

size_t keep(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One POST as any client may send it; the status (0 when the server did not answer).
long postTo(const std::string& url, const std::string& body, std::string* reply)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, reply);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

} // namespace

// The test store (zqserver serves it to any local client): requests whose fields are not text
// are answered, and a title that is not UTF-8 goes as U+FFFD; each used to throw on the
// server's thread and end the program.
TEST(TestStore, OddRequestsAreAnsweredAndTheStoreStaysUp)
{
    zqtest::StoreServer store;
    ASSERT_TRUE(store.start(0));
    store.addProduct("p1", "Bad \xff title", "0.99");
    struct Row
    {
        const char* path;
        const char* body;
        long status;
    };
    const Row rows[] = {
        {"/products", R"({"device":5,"ids":["p1",3]})", 200},
        {"/payments", R"({"device":[],"product":{}})", 404},
        {"/transactions", R"({"device":null})", 200},
        {"/finish", R"({"device":"d","transaction":7})", 404},
        {"/restore", R"({"device":true})", 200},
        {"/products", "not json", 400},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + " " + row.body);
        std::string reply;
        EXPECT_EQ(postTo(store.url() + row.path, row.body, &reply), row.status);
    }
    std::string reply;
    ASSERT_EQ(postTo(store.url() + "/products", R"({"ids":["p1"]})", &reply), 200);
    EXPECT_NE(reply.find("Bad \ufffd title"), std::string::npos) << reply;
    store.stop();
}
