#pragma once
// The stand-in for the platform's host reachability: whether a packet for the host could
// leave now. A worker thread resolves the host every period (2 s) and connects an unbound UDP
// socket to it, which sends nothing but needs a route; success sets the reachable bit of the
// flags word. Tests use FakeReachability.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <netinet/in.h>

namespace Vyx::Platform {

// The platform's "reachable" flag: bit 1 of the flags word.
inline constexpr uint32_t kReachabilityReachable = 1u << 1;

class Reachability
{
public:
    virtual ~Reachability() = default;
    // Any thread.
    virtual uint32_t flags() const = 0;
    bool isReachable() const { return (flags() & kReachabilityReachable) != 0; }
};

class HostReachability : public Reachability
{
public:
    // IPv4 addresses of the name (network order); false when it does not resolve.
    using Resolver = std::function<bool(const std::string& host, in_addr* address)>;
    static constexpr int kDefaultPeriodMs = 2000;

    // Empty resolver: getaddrinfo.
    explicit HostReachability(std::string host, uint16_t port, Resolver resolver = {}, int periodMs = kDefaultPeriodMs);
    ~HostReachability() override;
    HostReachability(const HostReachability&) = delete;
    HostReachability& operator=(const HostReachability&) = delete;

    // Starts the worker (its first probe at once); false when it is running already.
    bool start();
    // Stops and joins the worker; the flags keep the last probe's answer.
    void stop();
    uint32_t flags() const override { return _flags.load(std::memory_order_acquire); }
    // One probe on the calling thread, its answer stored; for tests and the first look.
    bool probe();
    uint32_t probes() const { return _probes.load(std::memory_order_acquire); }
    // Waits (at most the time given) until the worker has made that many probes.
    bool waitForProbes(uint32_t count, int timeoutMs);

private:
    void run();

    std::string _host;
    uint16_t _port;
    Resolver _resolver;
    int _periodMs;
    std::atomic<uint32_t> _flags{0};
    std::atomic<uint32_t> _probes{0};
    std::mutex _lock;
    std::condition_variable _wake;
    bool _stop = false;
    std::thread _worker;
};

class FakeReachability : public Reachability
{
public:
    explicit FakeReachability(bool reachable = false) { setReachable(reachable); }
    void setReachable(bool reachable) { _flags.store(reachable ? kReachabilityReachable : 0, std::memory_order_release); }
    uint32_t flags() const override { return _flags.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> _flags{0};
};

} // namespace Vyx::Platform
