/*
 * Starts, watches and ends a lookup from the caller's thread while a worker resolves the name.
 * Both sides change one atomic status by compare-and-exchange, so an answer, a cancel and a
 * time-out cannot overwrite each other. A time-out is noticed only inside pump, and after any
 * outcome quit must join the worker before start is accepted again.
 */
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"

#include <cstring>
#include <sched.h>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformSocket.h"

namespace {
const char* const kChannel = "gethostbyname";
}

zqGetHostByName::zqGetHostByName()
{
    for (zqInAddr& a : m_addresses)
        a = ZQ_BLANK_ADDRESS;
}

zqGetHostByName::~zqGetHostByName()
{
    // Deleting a lookup that was never quit would leave its thread running on a freed body.
    if (m_worker)
    {
        m_worker->join();
        delete m_worker;
        m_worker = nullptr;
    }
}

bool zqGetHostByName::start(const char* hostName, zqGetHostByNameConfig config)
{
    if (m_status.load(std::memory_order_acquire) != ZQ_GHBN_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot start a host name lookup unless class is in the uninitialized state.");
        return false;
    }
    if (!hostName)
    {
        ZQ_LOG_WARN(kChannel, "Cannot start a host name lookup without a name.");
        return false;
    }
    // If the thread fails to start, this object stays allocated until quit or the destructor
    // deletes it.
    m_worker = new zqWorkerThread(this, 0, 0);
    m_timeout = config.m_timeout;
    m_timer.reset();
    m_timer.start();
    config.sanityCheckConfig();
    // Has to be set before the thread starts, because run returns at once when it finds any status
    // but pending.
    m_status.store(ZQ_GHBN_PENDING, std::memory_order_release);
    // Counts the terminating zero, since run reads its argument as a C string: "six.example" gives
    // 12.
    const uint32_t length = uint32_t(strlen(hostName)) + 1;
    if (m_worker->start(hostName, length))
    {
        ZQ_LOG_INFO(kChannel, "Lookup started for %s.", hostName);
        return true;
    }
    m_status.store(ZQ_GHBN_THREAD_FAILED, std::memory_order_release);
    ZQ_LOG_ERR(kChannel, "Failed to start host name lookup thread for %s.", hostName);
    return false;
}

bool zqGetHostByName::leavePending(uint32_t status)
{
    for (;;)
    {
        // Reset on every pass, because a failed exchange overwrites it with the status it found.
        uint32_t expected = ZQ_GHBN_PENDING;
        if (m_status.compare_exchange_strong(expected, status, std::memory_order_acq_rel))
            return true;
        // Any status but storing means the lookup has already ended, and that outcome stands.
        if (expected != kStoring)
            return false;
        sched_yield(); // the worker is writing its result; it ends in a few instructions
    }
}

void zqGetHostByName::pump()
{
    if (getStatus() != ZQ_GHBN_PENDING)
    {
        ZQ_LOG_INFO(kChannel, "Pumping class while no active lookup. This is perfectly safe but not necessary.");
        return;
    }
    if (m_timer.getElapsedTimeInS() > m_timeout)
    {
        ZQ_LOG_ERR(kChannel, "Lookup has timed out after %f seconds, cancelling thread.", double(m_timeout));
        cancelLookup();
        // Only a lookup this call cancelled times out; one that finished meanwhile keeps its result.
        uint32_t expected = ZQ_GHBN_CANCELLED;
        m_status.compare_exchange_strong(expected, ZQ_GHBN_TIMED_OUT, std::memory_order_acq_rel);
    }
}

uint32_t zqGetHostByName::getStatus() const
{
    const uint32_t status = m_status.load(std::memory_order_acquire);
    // Callers never see the storing state, so a loop that waits while the status is pending does
    // not stop before the addresses are written.
    return status == kStoring ? uint32_t(ZQ_GHBN_PENDING) : status;
}

uint32_t zqGetHostByName::getNumAddresses() const
{
    return m_count.load(std::memory_order_relaxed);
}

zqInAddr zqGetHostByName::getAddressAt(uint32_t index) const
{
    // The relaxed load is enough for a caller that has seen the done status: that acquire load
    // pairs with the worker's release store.
    if (index < m_count.load(std::memory_order_relaxed))
        return m_addresses[index];
    if (index < kMaxAddresses)
        ZQ_LOG_WARN(kChannel, "No address at index %u , blank zqInAddr returned", index);
    else
        ZQ_LOG_WARN(kChannel, "Address at index %u is outside the array , blank zqInAddr returned", index);
    return ZQ_BLANK_ADDRESS;
}

void zqGetHostByName::cancelLookup()
{
    if (getStatus() == ZQ_GHBN_PENDING && leavePending(ZQ_GHBN_CANCELLED))
    {
        // Called after the status has changed, so a worker that returns from the resolver finds
        // the lookup no longer pending and drops its answer.
        zqPlatformSocket::cancelGetHostByName(this);
        return;
    }
    ZQ_LOG_WARN(kChannel, "No pending lookup to cancel");
}

void zqGetHostByName::quit()
{
    if (m_status.load(std::memory_order_acquire) == ZQ_GHBN_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "quit has no effect on class in the uninitialized state.");
        return;
    }
    if (getStatus() == ZQ_GHBN_PENDING && leavePending(ZQ_GHBN_CANCELLED))
        zqPlatformSocket::cancelGetHostByName(this);
    if (m_worker)
    {
        // Blocks until run has returned, so a resolver that is still busy holds up the caller.
        m_worker->join();
        delete m_worker;
        m_worker = nullptr;
    }
    else
    {
        ZQ_LOG_ERR(kChannel, "Thread pointer already null during quit, this is unexpected.");
    }
    // Stored last, when no worker is left that could change it. The addresses and their count stay
    // readable.
    m_status.store(ZQ_GHBN_UNINITIALIZED, std::memory_order_release);
}
