// The worker thread's side of a lookup.
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformSocket.h"

void zqGetHostByName::run(void* arguments)
{
    if (m_status.load(std::memory_order_acquire) != ZQ_GHBN_PENDING || !arguments)
    {
        ZQ_LOG_WARN("gethostbyname", "Host name lookup thread cannot be started unless a request is pending.");
        return;
    }
    uint32_t found[kMaxAddresses];
    const unsigned count =
        zqPlatformSocket::getHostByName(static_cast<const char*>(arguments), found, kMaxAddresses);
    // A result that comes after a cancel or a time-out is dropped: the status is taken from
    // pending before anything is written, and a status the caller set is never overwritten.
    uint32_t expected = ZQ_GHBN_PENDING;
    if (!m_status.compare_exchange_strong(expected, kStoring, std::memory_order_acq_rel))
        return;
    for (unsigned i = 0; i < count; ++i)
        m_addresses[i] = found[i];
    m_count.store(count, std::memory_order_relaxed);
    m_status.store(count > 0 ? ZQ_GHBN_DONE : ZQ_GHBN_FAILED, std::memory_order_release);
}
