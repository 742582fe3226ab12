#pragma once
// The social client's test support: a main-thread queue the test drains, a dialog host that
// approves (or alters, or cancels) through the test provider, and the provider itself.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "online/zqtest/zqTestProviderServer.h"
#include "platform/social/vxs.h"

namespace socialtest
{

inline constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
inline constexpr uint64_t kUser = 4242;

struct TestQueue
{
    void post(std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(mutex);
        work_.push_back(std::move(work));
    }
    size_t drain()
    {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex);
            now.swap(work_);
        }
        for (auto& w : now)
            w();
        return now.size();
    }
    std::mutex mutex;
    std::deque<std::function<void()>> work_;
};

// The user in front of the dialog, as a script: approve, approve but hand back another
// address, or cancel.
struct ScriptedDialogs : vxs::DialogHost
{
    enum class Act
    {
        Approve,
        WrongState,
        Cancel
    };
    explicit ScriptedDialogs(zqtest::ProviderServer& s) : server(s) {}
    void open(const std::string& address, std::function<void(const std::string&)> done) override
    {
        opened.push_back(address);
        if (act == Act::Cancel)
            return done("");
        std::string back = server.approve(address);
        if (act == Act::WrongState)
            back += "x";
        done(back);
    }
    zqtest::ProviderServer& server;
    Act act = Act::Approve;
    std::vector<std::string> opened;
};

inline vxs::Config config(zqtest::ProviderServer& server, TestQueue& queue, const std::string& sessionFile,
                          uint8_t keyByte, std::function<int64_t()> clock = {})
{
    vxs::Config c;
    c.baseUrl = server.baseUrl();
    c.appKey = kAppKey;
    c.sessionFile = sessionFile;
    for (size_t i = 0; i < vxs::kSealKeySize; ++i)
        c.sealKey[i] = uint8_t(keyByte + i);
    c.hasSealKey = true;
    c.clock = std::move(clock);
    c.post = [&queue](std::function<void()> work) { queue.post(std::move(work)); };
    return c;
}

// Drains the queue until done() holds (5 s at most).
template <class Done>
bool pumpUntil(TestQueue& queue, Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (!queue.drain())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace socialtest
