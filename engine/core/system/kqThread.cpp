/*
 * Runs engine threads on POSIX threads. start readies two semaphores, lists the object with the
 * thread manager, creates the platform thread and stores its handle; only then does the start gate
 * let threadBody call the thread's function. A run ends in finish, which releases the
 * done-semaphore last; join, waitForResult and the shut-down wait on that semaphore and put the
 * unit back for the next waiter. The handle is guarded by the manager's lookup mutex, and
 * _joinable lets a single caller join it. The base class adds the current-thread lookup and the
 * stack ownership rules.
 */
#include "engine/core/system/kqThread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sched.h>
#include <unistd.h>

#include "engine/core/catalogue/kqCoreEnums.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/system/kqHash.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSystemObject.h"
#include "engine/core/system/kqSystemRegistration.h"
#include "engine/core/system/kqThreadManager.h"
#include "platform/posix/kqPlatformClock.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KQ_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KQ_SANITIZED_STACKS 1
#endif
#endif

namespace Vyx::Core
{

namespace
{
#if defined(KQ_SANITIZED_STACKS)
// Sanitizers multiply stack use; small engine stacks would overflow under them.
constexpr size_t kSanitizerStackFloor = 512 * 1024;
#else
constexpr size_t kSanitizerStackFloor = 0;
#endif
// The C library carves the program's static thread-local storage out of the requested stack,
// and 64-bit frames are larger than the target's: no thread here gets less than this.
constexpr size_t kHostStackFloor = 64 * 1024;

// Takes the handle by reference so that the read itself happens under the lock; a by-value
// parameter would be copied before the mutex is held.
pthread_t lockedHandle(const pthread_t& handle)
{
    pthread_mutex_lock(&kqThreadManager::lookupMutex());
    pthread_t copy = handle;
    pthread_mutex_unlock(&kqThreadManager::lookupMutex());
    return copy;
}

} // namespace

// ---- registration

KQ_IMPLEMENT_ABSTRACT_CLASS(kqThread)
KQ_FIELDS(kqThread)
{
    const int32_t normal = kNormal;
    r.abstractProxy(&kqOsxThread::getClassMetaSafe);
    r.inheritedAs<kqStringMetaField>("_name").setDefault("kqThread");
    KQ_FIELD_AS(_priority, kqEnumMetaField).enumType(&kqGetPriorityEnum).setDefault(&normal);
    KQ_FIELD(_arg);
    // A copy never shares a stack: each thread frees the one it owns.
    KQ_FIELD(_stack).copy(kCopyByReset);
    KQ_FIELD(_stackSize).setDefault(kBaseStackSize);
    KQ_FIELD(_function);
    KQ_FIELD(_isMaster);
    KQ_FIELD(_userStack).copy(kCopyByReset);
}

KQ_IMPLEMENT_CLASS(kqOsxThread)
KQ_FIELDS(kqOsxThread)
{
    r.writeProxy(&kqThread::getClassMetaSafe);
    // Replaces the base default of 4096 bytes with 65536, as the constructor does for plain
    // construction.
    r.inheritedAs<kqUnsignedIntMetaField>("_stackSize").setDefault(kDefaultStackSize);
    // A copy never shares the platform thread.
    KQ_FIELD_AS(_threadID, kqStructMetaField).alignment(alignof(pthread_t)).copy(kCopyByReset);
    // Each thread keeps the done-semaphore it was made with; a copy never shares it.
    KQ_FIELD(_threadDoneSema).construct(true).reconstruct(true).mutableField().copy(kCopyByNoCopy);
    KQ_FIELD(_result);
    KQ_FIELD_AS(_isActive, kqBoolMetaField).copy(kCopyByReset);
}

// ---- kqThread: the engine class; its platform operations answer failure.

kqThread::kqThread()
    : _priority(kNormal), _arg(nullptr), _stack(nullptr), _stackSize(kBaseStackSize), _function(nullptr),
      _isMaster(false), _userStack(false)
{
    _name = "kqThread";
}

namespace {
// The calling thread's object. A thread clears it itself when it finishes; a master object can
// be destroyed from another thread, so the count of destroyed masters dates each answer.
thread_local kqThread* tCurrentObject = nullptr;
// The value of gMastersGone at the time tCurrentObject was set.
thread_local uint64_t tCurrentMasters = 0;
std::atomic<uint64_t> gMastersGone{0};
} // namespace

kqThread* kqThread::getCurrentObject()
{
    // A changed count means that some master has gone since the pointer was stored, perhaps this
    // one, so the pointer is dropped without being dereferenced. Stored at count 0 and read at
    // count 1, it gives null until setCurrentObject runs again.
    if (tCurrentObject && tCurrentMasters != gMastersGone.load(std::memory_order_acquire))
        tCurrentObject = nullptr;
    return tCurrentObject;
}

void kqThread::setCurrentObject(kqThread* thread)
{
    tCurrentObject = thread;
    tCurrentMasters = gMastersGone.load(std::memory_order_acquire);
}

kqThread::~kqThread()
{
    kqThread::userRelease();
}

void kqThread::userRelease()
{
    // A thread object never stays listed after it is gone.
    kqThreadManager::forgetThread(this);
    kqMemoryContext::forgetThreadObject(this);
    // This reaches the calling thread's pointer alone; for a master, the counter below invalidates
    // the pointers other threads hold.
    if (tCurrentObject == this)
        tCurrentObject = nullptr;
    if (_isMaster)
        gMastersGone.fetch_add(1, std::memory_order_acq_rel);
    freeOwnedStack();
}

kqResult kqThread::sleep(float)
{
    return kFailure;
}

kqResult kqThread::yield()
{
    return kFailure;
}

kqResult kqThread::join(kqThread*)
{
    return kFailure;
}

void kqThread::exit(int) {}

uint32_t kqThread::getThreadId()
{
    return 0;
}

bool kqThread::isSameThread(kqThread* other)
{
    return other == this;
}

kqResult kqThread::start()
{
    return kFailure;
}

kqResult kqThread::kill()
{
    return kFailure;
}

kqResult kqThread::waitForResult(bool, int*)
{
    return kFailure;
}

kqResult kqThread::setPriority(int priority)
{
    _priority = priority;
    return kSuccess;
}

// A user stack is neither freed nor forgotten here, so callers that give it up must clear _stack
// themselves.
void kqThread::freeOwnedStack()
{
    if (_stack && !_userStack)
        kqFreeMemory(_stack);
    if (!_userStack)
        _stack = nullptr;
}

kqResult kqThread::setStackSize(unsigned size)
{
    if (isActive())
        return kFailure;
    _stackSize = size;
    freeOwnedStack();
    // A user stack's pointer is still set at this point. It must go before _userStack turns false,
    // or a later clean-up would free the caller's memory.
    _stack = nullptr;
    _userStack = false;
    return kSuccess;
}

kqResult kqThread::setUserStack(void* stack, unsigned size)
{
    if (isActive())
        return kFailure;
    // Must run while _userStack still describes the old stack; once the flag is true, an owned
    // block would be taken for the caller's and leak.
    freeOwnedStack();
    _stack = stack;
    _userStack = true;
    _stackSize = size;
    return kSuccess;
}

// Raises the request to the largest floor, then rounds up to whole pages. With 4096-byte pages and
// 64 KiB as the largest floor, 4096 becomes 65536, and 70000 becomes 18 pages, 73728.
unsigned kqPlatformStackSize(unsigned requested)
{
    size_t size = requested;
    size_t minimum = size_t(PTHREAD_STACK_MIN);
    if (minimum < kHostStackFloor)
        minimum = kHostStackFloor;
    if (minimum < kSanitizerStackFloor)
        minimum = kSanitizerStackFloor;
    if (size < minimum)
        size = minimum;
    long page = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure; the size then stays unrounded.
    if (page > 0)
        size = (size + size_t(page) - 1) / size_t(page) * size_t(page);
    return size > UINT_MAX ? UINT_MAX : unsigned(size);
}

void kqMapThreadPriority(int priority, int* policy, int* schedPriority)
{
    int p = priority < 0 ? 0 : (priority > 255 ? 255 : priority);
    *policy = p <= 199 ? SCHED_OTHER : SCHED_FIFO;
    // The range belongs to the policy. Where SCHED_FIFO spans 1 to 99, as on Linux, priority 200
    // gives 1 + 200 * 98 / 255 = 77; SCHED_OTHER spans 0 to 0 there, so everything up to 199 gives
    // 0.
    int low = sched_get_priority_min(*policy);
    int high = sched_get_priority_max(*policy);
    *schedPriority = low + p * (high - low) / 255;
}

// ---- kqOsxThread

kqOsxThread::kqOsxThread() : _threadID(), _threadDoneSema(nullptr), _result(0), _isActive(false)
{
    _stackSize = kDefaultStackSize;
    // If the allocation fails this stays null, and start refuses to run.
    _threadDoneSema = kqNewSystemObject<kqOsxSemaphore>();
    if (_threadDoneSema)
        _threadDoneSema->setInitCount(0);
    _startGate.setInitCount(0);
}

void kqOsxThread::userInstantiate(bool fromFile)
{
    kqThread::userInstantiate(fromFile);
    if (_threadDoneSema)
        _threadDoneSema->setInitCount(0);
    _startGate.setInitCount(0);
}

kqOsxThread::~kqOsxThread()
{
    // Must come first: a running thread still releases the done-semaphore that is deleted next.
    shutDownThread();
    kqDeleteSystemObject(_threadDoneSema);
    _threadDoneSema = nullptr;
}

void kqOsxThread::userRelease()
{
    // The done-semaphore is a field: the field passes let it go after this.
    shutDownThread();
    _startGate.deactivate();
    kqThread::userRelease();
}

// Blocks until the thread's function returns or calls exit, so a function that ignores
// isStopRequested holds up the release of its object.
void kqOsxThread::shutDownThread()
{
    if (isActive() && !_isMaster)
    {
        // Ask the thread to end and wait for it: its memory must outlive it.
        kill();
        if (_threadDoneSema)
        {
            _threadDoneSema->waitResource(true);
            _threadDoneSema->releaseResource();
        }
    }
    // Also needed for a thread that ended by itself, which stays joinable until somebody joins it.
    joinPlatformThread();
}

pthread_t kqOsxThread::getHandle() const
{
    return lockedHandle(_threadID);
}

kqResult kqOsxThread::sleep(float seconds)
{
    double us = double(seconds) * 1000000.0;
    // Negative times become 0 and long ones stop at INT32_MAX microseconds, about 35 minutes; 0.5
    // s gives 500000.
    int32_t micro = us <= 0.0 ? 0 : (us >= double(INT32_MAX) ? INT32_MAX : int32_t(us));
    Platform::sleepMicroseconds(uint32_t(micro));
    return kSuccess;
}

kqResult kqOsxThread::yield()
{
    sched_yield();
    return kSuccess;
}

kqResult kqOsxThread::join(kqThread* other)
{
    auto* thread = dynamic_cast<kqOsxThread*>(other);
    // The cast also turns away null. A failed start leaves the semaphore inactive, so joining
    // after one fails instead of blocking.
    if (!thread || thread->_isMaster || !thread->_threadDoneSema || !thread->_threadDoneSema->isActive())
        return kFailure;
    // The handle means something only while _joinable is set: after a join the platform may give
    // the same value to another thread.
    if (thread->_joinable.load() && pthread_equal(thread->getHandle(), pthread_self()))
        return kFailure; // a thread cannot wait for its own end
    if (thread->_threadDoneSema->waitResource(true) != kSuccess)
        return kFailure;
    thread->_threadDoneSema->releaseResource(); // let further waiters pass
    // Several joiners can get here; the exchange on _joinable lets one of them through.
    thread->joinPlatformThread();
    return kSuccess;
}

void kqOsxThread::finish(int result)
{
    // Stored before the semaphore is released, so a woken waitForResult reads the final value.
    _result = result;
    setCurrentObject(nullptr); // a waiter may release this object once it is done
    kqThreadManager::removeThread(this);
    // Cleared before the release, so a woken waiter finds the object inactive and may restart it
    // or change its stack.
    _isActive.store(false, std::memory_order_release);
    // Last touch of this object from the thread: a waiter may release it after this.
    _threadDoneSema->releaseResource();
}

void kqOsxThread::exit(int result)
{
    if (_isMaster || !isActive())
        return;
    if (!pthread_equal(getHandle(), pthread_self()))
    {
        kqReportHandler::reportError("kqThread::exit: thread '%s' can only end itself", getName());
        return;
    }
    finish(result);
    // Does not return, so threadBody never reaches its own finish call and the run is finished
    // once.
    pthread_exit(nullptr);
}

// Identifies the calling thread, whichever object it is called on. As a 32-bit hash of the
// handle's bytes, it does not guarantee distinct values for distinct threads.
uint32_t kqOsxThread::getThreadId()
{
    pthread_t self = pthread_self();
    return kqFnv1aHash32(&self, int(sizeof self), kFnv1aBasis32);
}

bool kqOsxThread::isSameThread(kqThread* other)
{
    auto* thread = dynamic_cast<kqOsxThread*>(other);
    return thread && pthread_equal(getHandle(), thread->getHandle());
}

void* kqOsxThread::threadBody(void* self)
{
    auto* thread = static_cast<kqOsxThread*>(self);
    // Without this wait the function could call exit before start has stored the handle that exit
    // compares.
    thread->_startGate.waitResource(true);
    char name[16];
    // Linux refuses thread names over 15 characters plus terminator, so longer ones are cut;
    // strncpy adds no terminator when it cuts.
    strncpy(name, thread->getName(), sizeof name - 1);
    name[sizeof name - 1] = '\0';
    pthread_setname_np(pthread_self(), name);
    setCurrentObject(thread);
    int32_t result = thread->_function ? thread->_function(thread->_arg) : 0;
    thread->finish(result);
    return nullptr;
}

kqResult kqOsxThread::start()
{
    if (_isMaster || isActive() || !_threadDoneSema)
        return kFailure;
    // Storing a new handle over an unjoined one would lose the only means of joining the old
    // thread.
    joinPlatformThread(); // an earlier run of this object

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return kFailure;
    pthread_attr_setstacksize(&attr, kqPlatformStackSize(_stackSize));
    int policy = SCHED_OTHER, schedPriority = 0;
    kqMapThreadPriority(_priority, &policy, &schedPriority);
    sched_param param{};
    param.sched_priority = schedPriority;
    // Without this, a thread on Linux inherits its creator's scheduling and the policy and
    // priority set next are ignored.
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, policy);
    pthread_attr_setschedparam(&attr, &param);

    // A finished run leaves its unit in the semaphore. Activating afresh returns to the initial
    // count of 0; otherwise waiters of the new run would pass at once.
    if (_threadDoneSema->isActive())
        _threadDoneSema->deactivate();
    _threadDoneSema->activate();
    if (_startGate.isActive())
        _startGate.deactivate();
    _startGate.activate();
    // A stop request left from an earlier run would end the new one early.
    _stopRequested.store(false);

    // Listing comes before creation, so a refusal leaves no platform thread to undo.
    if (kqThreadManager::addThread(this) != kSuccess)
    {
        _threadDoneSema->deactivate();
        pthread_attr_destroy(&attr);
        return kFailure;
    }
    // Must be set before the gate opens: finish clears it, and a later store would mark an ended
    // thread as active.
    _isActive.store(true);
    pthread_t handle{};
    int rc = pthread_create(&handle, &attr, &threadBody, this);
    if (rc == EPERM || (rc == EINVAL && policy != SCHED_OTHER))
    {
        // Real-time scheduling needs privileges: run at the best priority this process may set.
        param.sched_priority = 0;
        pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        pthread_attr_setschedparam(&attr, &param);
        rc = pthread_create(&handle, &attr, &threadBody, this);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        // No thread will call finish, so its bookkeeping is undone here; with the semaphore
        // inactive, join and waitForResult fail instead of blocking.
        kqThreadManager::removeThread(this);
        _isActive.store(false);
        _threadDoneSema->deactivate();
        return kFailure;
    }
    pthread_mutex_lock(&kqThreadManager::lookupMutex());
    _threadID = handle;
    pthread_mutex_unlock(&kqThreadManager::lookupMutex());
    // Set before the gate opens, so that whoever waits for even the shortest run finds it
    // joinable.
    _joinable.store(true);
    _startGate.releaseResource();
    return kSuccess;
}

kqResult kqOsxThread::kill()
{
    if (_isMaster || !isActive())
        return kFailure;
    // Cooperative: a signal's default action would end the whole process.
    _stopRequested.store(true, std::memory_order_release);
    // Success means that the thread was asked to stop, not that it has ended.
    return kSuccess;
}

// With block false this fails while the thread still runs. Unlike join, it leaves the platform
// thread unjoined, for a later join, start or release to deal with.
kqResult kqOsxThread::waitForResult(bool block, int* result)
{
    if (!_threadDoneSema || !_threadDoneSema->isActive())
        return kFailure;
    if (_threadDoneSema->waitResource(block) != kSuccess)
        return kFailure;
    _threadDoneSema->releaseResource();
    if (result)
        *result = _result;
    return kSuccess;
}

kqResult kqOsxThread::setPriority(int priority)
{
    _priority = priority;
    // An idle object just keeps the value for start to apply; a master never passes through start,
    // so its platform thread is changed directly.
    if (!isActive() && !_isMaster)
        return kSuccess;
    int policy = SCHED_OTHER, schedPriority = 0;
    kqMapThreadPriority(priority, &policy, &schedPriority);
    sched_param param{};
    param.sched_priority = schedPriority;
    pthread_t handle = getHandle();
    int rc = pthread_setschedparam(handle, policy, &param);
    // Without the privilege for real-time scheduling the thread gets SCHED_OTHER, and that counts
    // as success; _priority keeps the requested value.
    if (rc == EPERM && policy != SCHED_OTHER)
    {
        param.sched_priority = 0;
        rc = pthread_setschedparam(handle, SCHED_OTHER, &param);
    }
    return rc == 0 ? kSuccess : kFailure;
}

// _joinable stays false, so the clean-up never joins a thread this object did not create.
void kqOsxThread::attachToCurrentThread()
{
    pthread_mutex_lock(&kqThreadManager::lookupMutex());
    _threadID = pthread_self();
    pthread_mutex_unlock(&kqThreadManager::lookupMutex());
    setCurrentObject(this);
}

void kqOsxThread::joinPlatformThread()
{
    // The exchange claims the join in one step; joining the same handle twice is undefined.
    if (!_joinable.exchange(false))
        return;
    pthread_t handle = getHandle();
    if (pthread_equal(handle, pthread_self()))
        pthread_detach(handle); // released from its own thread
    else
        pthread_join(handle, nullptr);
}

} // namespace Vyx::Core
