/*
 * Checks threads and alarms together with the manager that lists them: naming, stack sizes,
 * results, stopping, notifications, priorities and timing. The fixture gives its tests a new
 * manager, since names and thread counts depend on what was registered before. Small entry
 * functions return a known number through the thread's result, so a test can tell which path the
 * thread took. Blocked threads are held on a gate or on a stop request, and the timing tests that
 * need an exact clock install the fake one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <pthread.h>
#include <sched.h>
#include <vector>

#include "engine/core/system/kqAlarm.h"
#include "engine/core/system/kqHash.h"
#include "engine/core/system/kqSpinLock.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/system/tests/support_fake_time.h"

using namespace Vyx::Core;

namespace {
// Each test starts from a fresh manager (counter 0, only the master registered).
class ThreadTest : public ::testing::Test
{
protected:
    // Shutting down first drops a manager left from earlier, so that startUp begins with a new
    // name counter and list.
    void SetUp() override
    {
        kqThreadManager::shutDown();
        ASSERT_EQ(kqThreadManager::startUp(), kSuccess);
    }
    void TearDown() override { kqThreadManager::shutDown(); }
};

// Carries a small integer through the pointer argument and back, sign included: -5 comes out as
// -5.
int32_t returnArg(void* arg)
{
    return int32_t(reinterpret_cast<intptr_t>(arg));
}

// Starts at zero, so a thread waiting on it stays active until the test releases it. The gate has
// to outlive the threads that wait on it.
struct Gate
{
    kqSemaphore sema;
    Gate()
    {
        sema.setInitCount(0);
        sema.activate();
    }
};

int32_t waitOnGate(void* arg)
{
    static_cast<Gate*>(arg)->sema.waitResource(true);
    return 7;
}

// Ends only when a stop is requested. The argument is the thread object itself, which must
// therefore stay alive while this runs.
int32_t loopUntilStopped(void* arg)
{
    auto* thread = static_cast<kqThread*>(arg);
    while (!thread->isStopRequested())
        sched_yield();
    return 42;
}

int32_t reportStackSize(void*)
{
    pthread_attr_t attr;
    // Stays 0 if the attributes cannot be read, which then fails the caller's size checks instead
    // of passing unnoticed.
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    // The result is a 32-bit int, so a larger stack is capped rather than turned into a negative
    // number.
    return int32_t(size > INT32_MAX ? INT32_MAX : size);
}

// Static thread-local storage is carved out of each thread's stack by the C library: a
// program with this much of it still leaves small requested stacks room to run.
thread_local char tlsBlock[16 * 1024];

// Touches the stack every 512 bytes so that the whole frame is really used. tlsBlock[0] is set
// from frame[512], so the last two terms cancel and the argument comes back. The volatile frame
// and the use of tlsBlock keep both from being optimised away.
int32_t useStack(void* arg)
{
    volatile char frame[24 * 1024];
    for (size_t i = 0; i < sizeof frame; i += 512)
        frame[i] = char(i);
    tlsBlock[0] = frame[512];
    return int32_t(reinterpret_cast<intptr_t>(arg)) + tlsBlock[0] - frame[512];
}

// Returns 1 only if the manager finds a current thread from inside the new thread and that thread
// is not the master.
int32_t managerSeesItself(void*)
{
    kqThreadManager* manager = kqGetThreadManager();
    kqThread* current = manager ? manager->getCurrentThread() : nullptr;
    return current && current != manager->_master ? 1 : 0;
}

std::atomic<int> gStarted{0}, gEnded{0};
void countNotify(bool started, kqThread*)
{
    (started ? gStarted : gEnded).fetch_add(1);
}
} // namespace

TEST_F(ThreadTest, DuplicateNamesGetTheCounterAppended)
{
    Gate gate; // keeps every Worker registered while the next one starts
    kqOsxThread threads[3];
    const char* expected[] = {"Worker", "Worker0", "Worker1"};
    for (int i = 0; i < 3; ++i)
    {
        threads[i].setName("Worker");
        threads[i]._function = &waitOnGate;
        threads[i]._arg = &gate;
        ASSERT_EQ(threads[i].start(), kSuccess);
        EXPECT_STREQ(threads[i].getName(), expected[i]);
    }
    // One release for each blocked thread; with fewer, the joins below would not finish.
    gate.sema.releaseMultipleResources(3);
    for (auto& t : threads)
        EXPECT_EQ(kqThreadManager::joinThread(&t), kSuccess);
}

TEST_F(ThreadTest, DefaultsAndEntryResult)
{
    kqOsxThread thread;
    EXPECT_EQ(thread._priority, kqThread::kNormal);
    EXPECT_EQ(thread._stackSize, 65536u);
    EXPECT_STREQ(thread.getName(), "kqThread");
    thread._function = &returnArg;
    thread._arg = reinterpret_cast<void*>(intptr_t(-5));
    ASSERT_EQ(thread.start(), kSuccess);
    int result = 0;
    ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, -5);
}

TEST_F(ThreadTest, WaitForResultPollsThenRepeats)
{
    Gate gate;
    kqOsxThread thread;
    thread._function = &waitOnGate;
    thread._arg = &gate;
    int result = 0;
    EXPECT_EQ(thread.waitForResult(false, &result), kFailure); // never started
    ASSERT_EQ(thread.start(), kSuccess);
    EXPECT_TRUE(thread.isActive());
    EXPECT_EQ(thread.waitForResult(false, &result), kFailure);
    EXPECT_EQ(thread.setStackSize(1 << 20), kFailure);
    EXPECT_EQ(thread.setUserStack(nullptr, 0), kFailure);
    gate.sema.releaseResource();
    // The result is kept after the thread has ended, so waiting again gives 7 each time. Resetting
    // the variable first proves that each wait writes it.
    for (int i = 0; i < 3; ++i)
    {
        result = 0;
        ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
        EXPECT_EQ(result, 7);
    }
    EXPECT_EQ(kqThreadManager::joinThread(&thread), kSuccess);
    EXPECT_FALSE(thread.isActive());
}

TEST_F(ThreadTest, StackSizesAreHonouredAndRaisedToThePlatformMinimum)
{
    struct Case
    {
        unsigned requested;
    } cases[] = {{1}, {4096}, {65536}, {128 * 1024}, {1024 * 1024}};
    for (const Case& c : cases)
    {
        kqOsxThread thread;
        ASSERT_EQ(thread.setStackSize(c.requested), kSuccess);
        thread._function = &reportStackSize;
        ASSERT_EQ(thread.start(), kSuccess);
        int size = 0;
        ASSERT_EQ(thread.waitForResult(true, &size), kSuccess);
        EXPECT_GE(size_t(size), size_t(c.requested)) << c.requested;
        // A request of 1 byte is far below what the system accepts, so start has to raise it for
        // the thread to run at all.
        EXPECT_GE(size_t(size), size_t(PTHREAD_STACK_MIN)) << c.requested;
        // The C library may hand out a larger cached stack, never a smaller one.
        EXPECT_GE(unsigned(size), kqPlatformStackSize(c.requested));
    }
}

TEST_F(ThreadTest, SmallStacksKeepRoomBesideTheProgramsThreadLocals)
{
    // The storage device's I/O thread asks for 8 KB; with 16 KB of thread-locals that left it
    // nothing and every file open failed.
    kqOsxThread thread;
    // The frame of useStack alone is 24 KB, three times this request, so the thread can only
    // finish if the stack was enlarged.
    ASSERT_EQ(thread.setStackSize(8192), kSuccess);
    thread._function = &useStack;
    thread._arg = reinterpret_cast<void*>(intptr_t(7));
    ASSERT_EQ(thread.start(), kSuccess);
    int result = 0;
    ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 7);
}

TEST_F(ThreadTest, TheListHoldsAtMost256Threads)
{
    // The master already holds one place, so 255 more fill the list. The vector is sized once and
    // not grown, because the list refers to these objects by address.
    std::vector<kqThread> placeholders(kqThreadManager::kThreadListCapacity - 1);
    for (auto& t : placeholders)
        ASSERT_EQ(kqThreadManager::addThread(&t), kSuccess);
    EXPECT_EQ(kqThreadManager::getThreadCount(), 256);
    kqOsxThread extra;
    extra._function = &returnArg;
    EXPECT_EQ(extra.start(), kFailure);
    // The failed start leaves the thread inactive, so the same object can be started further down
    // once there is room.
    EXPECT_FALSE(extra.isActive());
    EXPECT_EQ(kqThreadManager::getThreadCount(), 256);
    // 255 / 2 = 127 are removed by hand, which leaves 128 for the destructors. Both ways must work
    // for the count to fall to 1, the master.
    for (size_t i = 0; i < placeholders.size() / 2; ++i)
        kqThreadManager::removeThread(&placeholders[i]);
    placeholders.clear(); // the rest unlist themselves when destroyed
    EXPECT_EQ(kqThreadManager::getThreadCount(), 1);
    EXPECT_EQ(extra.start(), kSuccess);
    EXPECT_EQ(kqThreadManager::joinThread(&extra), kSuccess);
}

TEST_F(ThreadTest, KillStopsCooperativelyAndNeverTheMaster)
{
    kqThread* master = kqGetThreadManager()->_master;
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->_isMaster);
    EXPECT_EQ(master->kill(), kFailure);
    EXPECT_EQ(master->start(), kFailure);
    EXPECT_EQ(kqGetThreadManager()->getCurrentThread(), master);

    kqOsxThread thread;
    EXPECT_EQ(thread.kill(), kFailure); // not active
    thread._function = &loopUntilStopped;
    thread._arg = &thread;
    ASSERT_EQ(thread.start(), kSuccess);
    // Success here means the stop was requested. The thread ends later, when its function next
    // looks at the request.
    EXPECT_EQ(thread.kill(), kSuccess);
    int result = 0;
    ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 42); // the function ran to its own end: the process is still here
    EXPECT_EQ(kqThreadManager::joinThread(&thread), kSuccess);
}

TEST_F(ThreadTest, ExitEndsTheCallingThreadWithItsResult)
{
    kqOsxThread thread;
    thread._function = [](void*) -> int32_t
    {
        kqThreadManager::exitCurrentThread(5);
        return 99; // not reached
    };
    ASSERT_EQ(thread.start(), kSuccess);
    int result = 0;
    ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
    // 5 rather than 99 shows that the exit did not return to the function, and the result still
    // reached the waiter.
    EXPECT_EQ(result, 5);
    EXPECT_EQ(kqThreadManager::joinThread(&thread), kSuccess);
    EXPECT_EQ(kqThreadManager::getThreadCount(), 1);

    kqOsxThread other; // exit from another thread is refused
    Gate gate;
    other._function = &waitOnGate;
    other._arg = &gate;
    ASSERT_EQ(other.start(), kSuccess);
    // Called from the test's own thread. Had it taken effect, the result below would be 1 and not
    // the gate's 7.
    other.exit(1);
    EXPECT_TRUE(other.isActive());
    gate.sema.releaseResource();
    ASSERT_EQ(other.waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 7);
}

TEST_F(ThreadTest, ReleasingARunningThreadStopsAndWaitsForIt)
{
    auto* thread = new kqOsxThread;
    thread->_function = &loopUntilStopped;
    thread->_arg = thread;
    ASSERT_EQ(thread->start(), kSuccess);
    // The running function keeps reading this object, so the destructor has to stop it and wait
    // before the memory is freed.
    delete thread;
    EXPECT_EQ(kqThreadManager::getThreadCount(), 1);
}

TEST_F(ThreadTest, RunningThreadsAreFoundAndNotified)
{
    gStarted = 0;
    gEnded = 0;
    ASSERT_EQ(kqThreadManager::addThreadNotifyFunction(&countNotify), kSuccess);
    kqOsxThread thread;
    thread._function = &managerSeesItself;
    ASSERT_EQ(thread.start(), kSuccess);
    int found = 0;
    ASSERT_EQ(thread.waitForResult(true, &found), kSuccess);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(gStarted.load(), 1);
    // Read straight after the wait, without a join, so the end notification has to be made before
    // the result is handed over.
    EXPECT_EQ(gEnded.load(), 1);
    EXPECT_EQ(kqThreadManager::removeThreadNotifyFunction(&countNotify), kSuccess);
    // The function is no longer registered, so removing it a second time fails.
    EXPECT_EQ(kqThreadManager::removeThreadNotifyFunction(&countNotify), kFailure);
}

TEST_F(ThreadTest, ThreadIdHashesTheWholeHandle)
{
    pthread_t self = pthread_self();
    // All bytes of the handle go into the hash; a handle cut to 32 bits could be equal for two
    // threads.
    EXPECT_EQ(kqThreadManager::getCurrentThreadId(), kqFnv1aHash32(&self, int(sizeof self), kFnv1aBasis32));
    kqOsxThread thread;
    thread._function = [](void*) -> int32_t { return int32_t(kqThreadManager::getCurrentThreadId()); };
    ASSERT_EQ(thread.start(), kSuccess);
    int other = 0;
    ASSERT_EQ(thread.waitForResult(true, &other), kSuccess);
    // The id passed through a signed result, and the cast back restores the same 32 bits before
    // comparing.
    EXPECT_NE(uint32_t(other), kqThreadManager::getCurrentThreadId());
    EXPECT_EQ(kqThreadManager::getHardwareThreadCount(), 2);
    EXPECT_EQ(kqGetSpinCount(), 3000);
}

TEST_F(ThreadTest, SleepConvertsSecondsToMicroseconds)
{
    FakeTime::Scope fake;
    const struct
    {
        // The zero case follows 1500, so it passes only if the recorded sleep is overwritten with
        // 0. The negative case must give 0 too, not wrap to a huge unsigned wait.
        float seconds;
        uint32_t micro;
    } cases[] = {{0.0015f, 1500}, {0.0f, 0}, {-1.0f, 0}, {0.5f, 500000}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(kqThreadManager::sleep(c.seconds), kSuccess);
        EXPECT_EQ(FakeTime::gLastSleep.load(), c.micro) << c.seconds;
    }
}

TEST(ThreadPriority, MapsOntoThePolicyRange)
{
    const struct
    {
        int priority;
        int policy;
    } cases[] = {
        {0, SCHED_OTHER}, {128, SCHED_OTHER}, {199, SCHED_OTHER}, {200, SCHED_FIFO}, {255, SCHED_FIFO}};
    for (const auto& c : cases)
    {
        int policy = -1, prio = -1;
        kqMapThreadPriority(c.priority, &policy, &prio);
        EXPECT_EQ(policy, c.policy) << c.priority;
        int low = sched_get_priority_min(policy), high = sched_get_priority_max(policy);
        // Priorities 0 to 255 are spread over the policy's own range with integer division. Linux
        // uses 1 to 99 for SCHED_FIFO, so 200 gives 1 + 200 * 98 / 255 = 77 and 255 gives 99; for
        // SCHED_OTHER the range is 0 to 0, so the result is 0.
        EXPECT_EQ(prio, low + c.priority * (high - low) / 255) << c.priority;
    }
    int policy, prio;
    kqMapThreadPriority(255, &policy, &prio);
    EXPECT_EQ(prio, sched_get_priority_max(SCHED_FIFO));
    kqMapThreadPriority(0, &policy, &prio);
    EXPECT_EQ(prio, sched_get_priority_min(SCHED_OTHER));
}

TEST_F(ThreadTest, UrgentThreadsStartWithoutPrivileges)
{
    kqOsxThread thread;
    thread._priority = kqThread::kUrgent;
    thread._function = &returnArg;
    thread._arg = reinterpret_cast<void*>(intptr_t(3));
    // Must succeed even where the system denies this process the priority it asks for; the thread
    // then still has to run its function.
    ASSERT_EQ(thread.start(), kSuccess);
    int result = 0;
    ASSERT_EQ(thread.waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(kqGetThreadManager()->_master->setPriority(kqThread::kNormal), kSuccess);
}

namespace {
std::atomic<uint64_t> gFiredAt{0};
// Stores the fake clock's reading at the moment the alarm calls it, so the test can compare the
// firing time exactly.
int32_t recordFiring(void*)
{
    gFiredAt = FakeTime::gNanoseconds.load();
    return 9;
}
} // namespace

TEST_F(ThreadTest, AlarmFiresNoEarlierThanAsked)
{
    // Starting at 1000 instead of 0 tells a deadline counted from the start apart from one taken
    // as an absolute time.
    FakeTime::Scope fake(1000);
    kqSoftwareAlarm alarm;
    alarm._time = 0.5f;
    alarm._function = &recordFiring;
    gFiredAt = 0;
    ASSERT_EQ(alarm.start(), kSuccess);
    int result = 0;
    ASSERT_EQ(alarm.wait(true, &result), kSuccess);
    EXPECT_EQ(result, 9);
    EXPECT_GE(gFiredAt.load(), 1000u + 500000000u);
    EXPECT_EQ(FakeTime::gSleptMicroseconds.load(), 500000u);
    EXPECT_FALSE(alarm.isActive());
}

TEST_F(ThreadTest, LongAlarmsFireOnTime)
{
    // Delays on both sides of 2^32 microseconds (about 4295 seconds).
    const float delays[] = {4000.0f, 4296.0f, 6000.0f};
    for (float seconds : delays)
    {
        FakeTime::Scope fake(0);
        kqSoftwareAlarm alarm;
        alarm._time = seconds;
        alarm._function = &recordFiring;
        gFiredAt = 0;
        ASSERT_EQ(alarm.start(), kSuccess) << seconds;
        int result = 0;
        ASSERT_EQ(alarm.wait(true, &result), kSuccess) << seconds;
        EXPECT_EQ(result, 9) << seconds;
        // A sleep takes a 32-bit count of microseconds. 4296 seconds is 4296000000, which would
        // wrap to 1032704 and fire after about one second, so long delays have to be split into
        // several sleeps. These are whole seconds, so the times can be compared exactly.
        EXPECT_EQ(gFiredAt.load(), uint64_t(seconds) * 1000000000ull) << seconds;
        EXPECT_EQ(FakeTime::gSleptMicroseconds.load(), uint64_t(seconds) * 1000000ull) << seconds;
    }
}

TEST_F(ThreadTest, CancelledAlarmDoesNotFire)
{
    Gate gate;
    kqSoftwareAlarm alarm;
    // The real clock is used here, so an alarm that ignored the cancel would hold up the final
    // wait for an hour.
    alarm._time = 3600.0f;
    alarm._function = &waitOnGate;
    alarm._arg = &gate;
    ASSERT_EQ(alarm.start(), kSuccess);
    int result = -1;
    EXPECT_EQ(alarm.wait(false, &result), kFailure);
    EXPECT_EQ(alarm.cancel(), kSuccess);
    ASSERT_EQ(alarm.wait(true, &result), kSuccess);
    // A cancelled alarm ends with 0. The variable began at -1 and the function would have returned
    // 7, so 0 can only come from the cancelled path.
    EXPECT_EQ(result, 0);
}
