/*
 * Keeps a flags word saying whether a route to a host was found. start launches a worker that runs
 * probe, then sleeps on _wake for one period or until stop sets _stop. _lock guards _stop and the
 * raising of the probe count, and _wake serves both the worker's sleep and waitForProbes.
 */
#include "platform/posix/kqPlatformReachability.h"

#include <chrono>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vyx::Platform {

namespace {

bool resolveSystem(const std::string& host, in_addr* address)
{
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

HostReachability::HostReachability(std::string host, uint16_t port, Resolver resolver, int periodMs)
    : _host(std::move(host)), _port(port), _resolver(resolver ? std::move(resolver) : Resolver(resolveSystem)),
      _periodMs(periodMs > 0 ? periodMs : kDefaultPeriodMs)
{
}

HostReachability::~HostReachability() { stop(); }

bool HostReachability::start()
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_worker.joinable())
        return false;
    _stop = false;
    _worker = std::thread([this] { run(); });
    return true;
}

void HostReachability::stop()
{
    {
        std::lock_guard<std::mutex> hold(_lock);
        _stop = true;
    }
    _wake.notify_all();
    // Joined without _lock held, because the worker takes it in probe and run before it can exit.
    // A stop during a probe waits for that probe to finish.
    if (_worker.joinable())
        _worker.join();
}

bool HostReachability::probe()
{
    in_addr address;
    bool reachable = false;
    if (_resolver(_host, &address))
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0)
        {
            sockaddr_in to;
            std::memset(&to, 0, sizeof to);
            to.sin_family = AF_INET;
            to.sin_port = htons(_port);
            to.sin_addr = address;
            // A UDP connect only picks the route: it fails when there is none.
            reachable = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
            ::close(fd);
        }
    }
    // The flags are stored before the count rises, so a waiter released by waitForProbes sees this
    // probe's answer or a newer one. Counting under _lock keeps the notification from falling
    // between a waiter's test and its sleep.
    _flags.store(reachable ? kReachabilityReachable : 0, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(_lock);
        _probes.fetch_add(1, std::memory_order_acq_rel);
    }
    _wake.notify_all();
    return reachable;
}

bool HostReachability::waitForProbes(uint32_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> hold(_lock);
    return _wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return _probes.load() >= count; });
}

void HostReachability::run()
{
    for (;;)
    {
        probe();
        std::unique_lock<std::mutex> hold(_lock);
        // The predicate ignores wake-ups meant for waitForProbes and catches a stop made during
        // probe, so run then returns without sleeping.
        if (_wake.wait_for(hold, std::chrono::milliseconds(_periodMs), [&] { return _stop; }))
            return;
    }
}

} // namespace Vyx::Platform
