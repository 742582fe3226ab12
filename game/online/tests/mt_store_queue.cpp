// The platform store's HTTP queue: its worker thread talks to the test store while every
// callback runs on the test's own (main) thread, through the queue it is handed.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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
