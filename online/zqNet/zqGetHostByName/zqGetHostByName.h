#pragma once
// One host-name lookup on a worker thread of its own: start it, pump it while getStatus is 1,
// read up to four IPv4 addresses, then quit it (which joins the worker).
//
// The status word is the hand-over between the two threads. The worker publishes its result
// only by moving the status away from pending, so a lookup that was cancelled or timed out
// meanwhile keeps its status and its addresses; the caller reads addresses only after it has
// seen status 2.
#include <atomic>
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqCore/zqUtilities/zqThreads.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByNameConfig.h"

class zqGetHostByName : public zqThreadBody
{
public:
    enum Status : uint32_t
    {
        ZQ_GHBN_UNINITIALIZED = 0,
        ZQ_GHBN_PENDING = 1,
        ZQ_GHBN_DONE = 2,
        ZQ_GHBN_FAILED = 3,
        ZQ_GHBN_CANCELLED = 4,
        ZQ_GHBN_TIMED_OUT = 5,
        ZQ_GHBN_THREAD_FAILED = 6,
    };
    static constexpr uint32_t kMaxAddresses = 4;

    zqGetHostByName();
    ~zqGetHostByName() override;

    bool start(const char* hostName, zqGetHostByNameConfig config);
    void pump();
    uint32_t getStatus() const;
    uint32_t getNumAddresses() const;
    zqInAddr getAddressAt(uint32_t index) const;
    void cancelLookup();
    void quit();

    // The worker thread's body (the argument is the host name).
    void run(void* arguments) override;

private:
    // Held by the worker only while it writes its result: the caller sees it as pending.
    static constexpr uint32_t kStoring = 7;

    // Moves a pending lookup to the given status; false when it was no longer pending.
    bool leavePending(uint32_t status);

    zqElapsedTimer m_timer;
    std::atomic<uint32_t> m_status{ZQ_GHBN_UNINITIALIZED};
    zqWorkerThread* m_worker = nullptr;
    float m_timeout = 10.0f;
    zqInAddr m_addresses[kMaxAddresses];
    std::atomic<uint32_t> m_count{0};
};
