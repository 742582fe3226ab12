// The registered thread, synchronisation and time classes: names, parents, fields with
// their kinds in order, abstract flags; creation through the abstract meta objects yields
// the platform classes, which work and release cleanly.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqAlarm.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqEnvironment.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/core/system/kqPluginHelper.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/system/kqSystemMetaFields.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/system/kqTimer.h"

using namespace Vyx::Core;

namespace
{

// One expected field. `name` is compared with what kqMetaField::name() gives and `kind` with the
// class name of the meta field object, so a member whose type changes kind shows up here as well.
struct FieldRow
{
    const char* name;
    const char* kind;
};

struct ClassRow
{
    // Holds the getter, not its result, so building the table registers nothing. The class is
    // asked for when a test calls row.meta().
    kqMetaObject* (*meta)();
    const char* name;
    const char* parent;
    bool abstract;
    // A derived row repeats its parent's fields. kqOsxThread lists the eight of kqThread and then
    // four of its own, so a field added to kqThread has to be added to both rows.
    std::vector<FieldRow> fields; // inherited first, in order
};

// The fields every list has.
const std::vector<FieldRow> kListFields = {
    {"_count", "kqIntMetaField"}, {"_capacity", "kqIntMetaField"}, {"_data", "kqMemoryRefMetaField"}};

// Gives the expected rows. The table is built on the first call, from inside a test, when
// kListFields is already constructed; the list rows take copies of it.
const std::vector<ClassRow>& catalogue()
{
    static const std::vector<ClassRow> rows = {
        {&kqNamedObject::getClassMetaSafe,
         "kqNamedObject",
         "kqObject",
         false,
         {{"_name", "kqStringMetaField"}}},
        {&kqSemaphore::getClassMetaSafe,
         "kqSemaphore",
         "kqNamedObject",
         true,
         {{"_name", "kqStringMetaField"}}},
        {&kqOsxSemaphore::getClassMetaSafe,
         "kqOsxSemaphore",
         "kqSemaphore",
         false,
         {{"_name", "kqStringMetaField"},
          {"_initCount", "kqUnsignedIntMetaField"},
          {"_maxCount", "kqUnsignedIntMetaField"},
          {"_isActive", "kqBoolMetaField"},
          {"_sema", "kqStructMetaField"},
          {"_semaCount", "kqIntMetaField"}}},
        {&kqSignal::getClassMetaSafe, "kqSignal", "kqNamedObject", true, {{"_name", "kqStringMetaField"}}},
        {&kqOsxSignal::getClassMetaSafe,
         "kqOsxSignal",
         "kqSignal",
         false,
         {{"_name", "kqStringMetaField"},
          {"_mutex", "kqStructMetaField"},
          {"_cond", "kqStructMetaField"},
          {"_raised", "kqBoolMetaField"},
          {"_active", "kqBoolMetaField"},
          {"_autoReset", "kqBoolMetaField"}}},
        {&kqThread::getClassMetaSafe,
         "kqThread",
         "kqNamedObject",
         true,
         {{"_name", "kqStringMetaField"},
          {"_priority", "kqEnumMetaField"},
          {"_arg", "kqRawRefMetaField"},
          {"_stack", "kqRawRefMetaField"},
          {"_stackSize", "kqUnsignedIntMetaField"},
          {"_function", "kqRawRefMetaField"},
          {"_isMaster", "kqBoolMetaField"},
          {"_userStack", "kqBoolMetaField"}}},
        {&kqOsxThread::getClassMetaSafe,
         "kqOsxThread",
         "kqThread",
         false,
         {{"_name", "kqStringMetaField"},
          {"_priority", "kqEnumMetaField"},
          {"_arg", "kqRawRefMetaField"},
          {"_stack", "kqRawRefMetaField"},
          {"_stackSize", "kqUnsignedIntMetaField"},
          {"_function", "kqRawRefMetaField"},
          {"_isMaster", "kqBoolMetaField"},
          {"_userStack", "kqBoolMetaField"},
          {"_threadID", "kqStructMetaField"},
          {"_threadDoneSema", "kqObjectRefMetaField"},
          {"_result", "kqIntMetaField"},
          {"_isActive", "kqBoolMetaField"}}},
        {&kqThreadManager::getClassMetaSafe,
         "kqThreadManager",
         "kqObject",
         true,
         {{"_threadList", "kqObjectRefMetaField"},
          {"_threadCounter", "kqIntMetaField"},
          {"_threadNotifyFunctionList", "kqObjectRefMetaField"}}},
        {&kqOsxThreadManager::getClassMetaSafe,
         "kqOsxThreadManager",
         "kqThreadManager",
         false,
         {{"_threadList", "kqObjectRefMetaField"},
          {"_threadCounter", "kqIntMetaField"},
          {"_threadNotifyFunctionList", "kqObjectRefMetaField"}}},
        {&kqThreadList::getClassMetaSafe,
         "kqThreadList",
         "kqObjectList",
         false,
         kListFields},
        {&kqNonRefCountedThreadList::getClassMetaSafe,
         "kqNonRefCountedThreadList",
         "kqNonRefCountedObjectList",
         false,
         kListFields},
        {&kqThreadNotifyFunctionList::getClassMetaSafe,
         "kqThreadNotifyFunctionList",
         "kqDataList",
         false,
         kListFields},
        {&kqAlarm::getClassMetaSafe,
         "kqAlarm",
         "kqObject",
         true,
         {{"_time", "kqFloatMetaField"}, {"_function", "kqRawRefMetaField"}, {"_arg", "kqRawRefMetaField"}}},
        {&kqSoftwareAlarm::getClassMetaSafe,
         "kqSoftwareAlarm",
         "kqAlarm",
         false,
         {{"_time", "kqFloatMetaField"},
          {"_function", "kqRawRefMetaField"},
          {"_arg", "kqRawRefMetaField"},
          {"_thread", "kqObjectRefMetaField"},
          {"_result", "kqIntMetaField"}}},
        {&kqReadWriteLock::getClassMetaSafe,
         "kqReadWriteLock",
         "kqObject",
         false,
         {{"_sema", "kqObjectRefMetaField"},
          {"_writeLock", "kqObjectRefMetaField"},
          {"_maxReaders", "kqIntMetaField"}}},
        {&kqTimer::getClassMetaSafe,
         "kqTimer",
         "kqObject",
         false,
         {{"_active", "kqBoolMetaField"},
          {"_startTime", "kqFloatMetaField"},
          {"_elapsedSeconds", "kqFloatMetaField"}}},
        {&kqLibrary::getClassMetaSafe,
         "kqLibrary",
         "kqNamedObject",
         true,
         {{"_name", "kqStringMetaField"}, {"_registerFunction", "kqRawRefMetaField"}, {"_version", "kqIntMetaField"}}},
        {&kqOsxLibrary::getClassMetaSafe,
         "kqOsxLibrary",
         "kqLibrary",
         false,
         {{"_name", "kqStringMetaField"},
          {"_registerFunction", "kqRawRefMetaField"},
          {"_version", "kqIntMetaField"},
          {"_handle", "kqRawRefMetaField"}}},
        {&kqLibraryList::getClassMetaSafe, "kqLibraryList", "kqObjectList", false, kListFields},
        {&kqLibraryLoader::getClassMetaSafe, "kqLibraryLoader", "kqObject", false, {}},
        {&kqOsxLibraryLoader::getClassMetaSafe,
         "kqOsxLibraryLoader",
         "kqLibraryLoader",
         false,
         {{"_libraries", "kqObjectRefMetaField"}}},
        {&kqPluginRepository::getClassMetaSafe,
         "kqPluginRepository",
         "kqNamedObject",
         false,
         {{"_name", "kqStringMetaField"}, {"_location", "kqStringMetaField"}, {"_locationType", "kqEnumMetaField"}}},
        {&kqPluginRepositoryList::getClassMetaSafe, "kqPluginRepositoryList", "kqObjectList", false, kListFields},
        {&kqPluginHelper::getClassMetaSafe,
         "kqPluginHelper",
         "kqObject",
         false,
         {{"_pluginExtension", "kqStringMetaField"},
          {"_repositoryList", "kqObjectRefMetaField"},
          {"_libraryLoader", "kqObjectRefMetaField"},
          {"_loadedPlugins", "kqObjectRefMetaField"}}},
        {&kqEnvironment::getClassMetaSafe, "kqEnvironment", "kqObject", true, {}},
        {&kqCRC::getClassMetaSafe, "kqCRC", "kqObject", false, {}},
        {&kqBitMaskList::getClassMetaSafe, "kqBitMaskList", "kqObjectList", false, kListFields},
        {&kqSystemTime::getClassMetaSafe, "kqSystemTime", "kqObject", false, {}},
        {&kqTimeArithmetic::getClassMetaSafe, "kqTimeArithmetic", "kqObject", false, {}},
    };
    return rows;
}

// Flattens a class's fields into one string of "name:kind " pieces in index order, trailing space
// included. kqNamedObject gives "_name:kqStringMetaField " and a class without fields, such as
// kqCRC, gives an empty string. One comparison then covers names, kinds, count and order together.
std::string describe(const kqMetaObject* meta)
{
    std::string text;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        const kqMetaField* f = meta->getIndexedMetaField(i);
        text += std::string(f->name()) + ":" + f->getClassName() + " ";
    }
    return text;
}

} // namespace

// Asks each row's getter for its meta object and compares name, parent, abstract flag and field
// string. The trace names the class, since the checks are the same lines for each row.
TEST(SystemCatalogue, ClassesRegisterAsTheRowsSay)
{
    for (const ClassRow& row : catalogue())
    {
        SCOPED_TRACE(row.name);
        kqMetaObject* meta = row.meta();
        // A null here ends the whole test, not just this row, because the lines below dereference
        // the pointer. Rows after it are then left unchecked.
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->getName(), row.name);
        ASSERT_NE(meta->_parent, nullptr);
        EXPECT_STREQ(meta->_parent->getName(), row.parent);
        EXPECT_EQ(meta->isAbstract(), row.abstract);
        // Built with the same separators as describe(), down to the space after the last field. A
        // change to the format in one place has to be made in the other.
        std::string expected;
        for (const FieldRow& f : row.fields)
            expected += std::string(f.name) + ":" + f.kind + " ";
        EXPECT_EQ(describe(meta), expected);
    }
}

// The proxies are compared as function addresses and are not called. A different function that
// returned the same meta object would not pass.
TEST(SystemCatalogue, PlatformClassesAreWrittenAsTheirEngineClass)
{
    EXPECT_EQ(kqOsxSemaphore::getClassMetaSafe()->getWriteProxyFunction(), &kqSemaphore::getClassMetaSafe);
    EXPECT_EQ(kqOsxSignal::getClassMetaSafe()->getWriteProxyFunction(), &kqSignal::getClassMetaSafe);
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getWriteProxyFunction(), &kqThread::getClassMetaSafe);
}

// In the catalogue rows these struct fields show as kqStructMetaField, which does not tell one
// struct from another. The recorded size ties each of them to the host type it has to hold.
TEST(SystemCatalogue, PlatformFieldsHoldThisHostsTypes)
{
    kqMetaObject* sema = kqOsxSemaphore::getClassMetaSafe();
    EXPECT_EQ(sema->getField("_sema")->getSize(), sizeof(sem_t));
    kqMetaObject* signal = kqOsxSignal::getClassMetaSafe();
    EXPECT_EQ(signal->getField("_mutex")->getSize(), sizeof(pthread_mutex_t));
    EXPECT_EQ(signal->getField("_cond")->getSize(), sizeof(pthread_cond_t));
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getField("_threadID")->getSize(), sizeof(pthread_t));
    // The done-semaphore is mutable (bit 25) and made with the thread.
    EXPECT_TRUE(kqOsxThread::getClassMetaSafe()->getField("_threadDoneSema")->_properties &
                kqMetaField::kMutable);
}

// Creates through the abstract class's meta object, then walks one semaphore through activate,
// take, poll and release before copying it and letting it go.
TEST(SystemCatalogue, SemaphoreFromItsMetaObjectIsThePlatformClassAndWorks)
{
    kqObject* made = kqMetaObject::createInstance(kqSemaphore::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "kqOsxSemaphore");
    auto* sema = static_cast<kqSemaphore*>(made);
    // The default name is that of the engine class, although the object made is a kqOsxSemaphore.
    EXPECT_STREQ(sema->getName(), "kqSemaphore");
    // An initial count and a maximum of 1 make the default semaphore a lock: one taker at a time.
    EXPECT_EQ(sema->getInitCount(), 1u);
    EXPECT_EQ(sema->getMaxCount(), 1u);
    EXPECT_FALSE(sema->isActive());
    // The waits below need an active semaphore, so a failure here ends the test instead of letting
    // them run on an inactive one.
    ASSERT_EQ(sema->activate(), kSuccess);
    EXPECT_EQ(sema->waitResource(true), kSuccess);
    // The count went from 1 to 0 in the wait above. This thread is also the one that releases it
    // on the next line, so the call has to return kFailure at once; a blocking wait would hang the
    // test.
    EXPECT_EQ(sema->waitResource(false), kFailure); // a poll of a taken lock
    EXPECT_EQ(sema->releaseResource(), kSuccess);
    // Back to the initial value: 1, minus the successful wait, plus the release. The failed poll
    // took nothing.
    EXPECT_EQ(sema->getCount(), 1);
    // A copy of an active semaphore never shares its platform semaphore.
    kqObject* copy = sema->createCopy(1);
    ASSERT_NE(copy, nullptr);
    // Activation is not carried over, so a copy has to be activated before it can be waited on.
    EXPECT_FALSE(static_cast<kqSemaphore*>(copy)->isActive());
    copy->release();
    // Released while active: the platform semaphore goes with it.
    sema->release();
    // Reaches 0 when both the original and its copy are gone; a leaked copy would leave 1.
    EXPECT_EQ(kqOsxSemaphore::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Runs on a single thread, so the order matters: the signal is raised before it is waited on.
// Waiting first would block with no other thread to raise it.
TEST(SystemCatalogue, SignalFromItsMetaObjectIsThePlatformClassAndWorks)
{
    kqObject* made = kqMetaObject::createInstance(kqSignal::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "kqOsxSignal");
    auto* signal = static_cast<kqSignal*>(made);
    EXPECT_STREQ(signal->getName(), "kqSignal");
    ASSERT_EQ(signal->activate(false, true), kSuccess);
    signal->raise();
    EXPECT_TRUE(signal->isRaised());
    signal->wait(); // auto-reset: consumed by this wait
    // One wait used up the raise. A second wait() at this point would block.
    EXPECT_FALSE(signal->isRaised());
    signal->release();
    EXPECT_EQ(kqOsxSignal::getClassMetaSafe()->getInstanceCount(false), 0);
}

namespace
{
// Thread function for the test below. Its return value becomes the thread's result, and `arg` must
// point to an int32_t that lives until the thread has finished.
int32_t addOne(void* arg)
{
    return *static_cast<int32_t*>(arg) + 1;
}
} // namespace

// Sets up the thread by writing its fields directly, starts it and collects the result. With 41
// passed in, addOne returns 42, which shows that both the argument and the return value make the
// trip.
TEST(SystemCatalogue, ThreadFromItsMetaObjectIsThePlatformClassAndRuns)
{
    kqObject* made = kqMetaObject::createInstance(kqThread::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "kqOsxThread");
    // Cast to the platform class, not kqThread, because _threadDoneSema is declared by
    // kqOsxThread.
    auto* thread = static_cast<kqOsxThread*>(made);
    EXPECT_EQ(thread->_priority, 128);
    EXPECT_EQ(thread->_stackSize, 65536u); // the platform default, not the engine class's 4096
    EXPECT_STREQ(thread->getName(), "kqThread");
    // The semaphore has to exist before start() is called, since it is made along with the thread
    // object.
    ASSERT_NE(thread->_threadDoneSema, nullptr);
    EXPECT_STREQ(thread->_threadDoneSema->getClassName(), "kqOsxSemaphore");
    int32_t value = 41;
    // The function and its argument are set before start(), as the new thread may read them
    // straight away.
    thread->_function = &addOne;
    thread->_arg = &value;
    ASSERT_EQ(thread->start(), kSuccess);
    int result = 0;
    // Waits until the function has returned. This also keeps `value`, a local of this test, alive
    // for as long as the other thread reads it.
    EXPECT_EQ(thread->waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 42);
    thread->release();
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), 0);
    // The thread owns its done-semaphore, so releasing the thread has to bring this count down
    // too.
    EXPECT_EQ(kqOsxSemaphore::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Covers releasing a thread whose function is still looping. The release has to request the stop,
// wait for the function to return and then let the object go.
TEST(SystemCatalogue, ThreadReleasedWhileRunningStopsAndJoins)
{
    auto* thread = kqOsxThread::instantiateFromPool(nullptr);
    ASSERT_NE(thread, nullptr);
    // The function has no captures and learns which thread it runs on through its argument. _arg
    // is a plain pointer that adds no reference, so the release below still drops the last one.
    thread->_arg = thread;
    thread->_function = [](void* self) -> int32_t
    {
        // Polls about once a millisecond, so the stop request is noticed quickly. A function that
        // ignored isStopRequested() would keep release() from returning.
        while (!static_cast<kqThread*>(self)->isStopRequested())
            usleep(1000);
        return 0;
    };
    ASSERT_EQ(thread->start(), kSuccess);
    thread->release(); // asks the thread to end and waits for it
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Objects built as plain C++ locals, without their meta objects, must come out with the same
// defaults as the ones made through them.
TEST(SystemCatalogue, PlainConstructionKeepsTheDefaults)
{
    // kqSemaphore is marked abstract in the catalogue, yet C++ can construct it. The flag steers
    // creation through the meta object, which yields the platform class instead.
    kqSemaphore embedded;
    EXPECT_EQ(embedded.getInitCount(), 1u);
    EXPECT_FALSE(embedded.isActive());
    kqOsxThread thread;
    EXPECT_EQ(thread._stackSize, kqOsxThread::kDefaultStackSize);
    EXPECT_EQ(thread._priority, int(kqThread::kNormal));
    EXPECT_STREQ(thread.getName(), "kqThread");
}

// The same address comparison as for the semaphore, signal and thread: the alarm and thread
// manager platform classes also write themselves as their engine class.
TEST(SystemCatalogue, WriteProxiesOfTheOtherPlatformClasses)
{
    EXPECT_EQ(kqSoftwareAlarm::getClassMetaSafe()->getWriteProxyFunction(), &kqAlarm::getClassMetaSafe);
    EXPECT_EQ(kqOsxThreadManager::getClassMetaSafe()->getWriteProxyFunction(),
              &kqThreadManager::getClassMetaSafe);
}

TEST(SystemCatalogue, RegisteringTheThreadManagerStartsTheCoresManager)
{
    // Called for its side effect; the returned meta object is not needed. After it the Core's
    // manager must exist and have its master thread.
    kqThreadManager::getClassMetaSafe();
    ASSERT_NE(kqGetThreadManager(), nullptr);
    EXPECT_NE(kqGetThreadManager()->_master, nullptr);
    // A further manager made through the meta object is the platform class and lets go cleanly.
    kqObject* made = kqMetaObject::createInstance(kqThreadManager::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "kqOsxThreadManager");
    auto* other = static_cast<kqThreadManager*>(made);
    ASSERT_NE(other->_threadList, nullptr);
    EXPECT_STREQ(other->_threadList->getClassName(), "kqNonRefCountedThreadList");
    EXPECT_EQ(other->_threadList->getCapacity(), kqThreadManager::kThreadListCapacity);
    ASSERT_NE(other->_threadNotifyFunctionList, nullptr);
    EXPECT_STREQ(other->_threadNotifyFunctionList->getClassName(), "kqThreadNotifyFunctionList");
    // The Core's manager keeps its threads in the registered list too, the master first.
    kqThreadManager* core = kqGetThreadManager();
    ASSERT_NE(core->_threadList, nullptr);
    EXPECT_STREQ(core->_threadList->getClassName(), "kqNonRefCountedThreadList");
    // Element 0 is read on the next line, so an empty list has to stop the test here.
    ASSERT_GE(core->_threadList->getCount(), 1);
    EXPECT_EQ((*core->_threadList)[0], core->_master);
    EXPECT_EQ(core->_threadList->getElementType(), kqThread::getClassMetaSafe());
    made->release();
    // There were two such lists, one in each manager. Releasing `made` takes its own along, 2 to
    // 1, and the Core's manager goes on using the other.
    EXPECT_EQ(kqNonRefCountedThreadList::getClassMetaSafe()->getInstanceCount(false), 1) << "the Core's";
}

namespace
{
// Alarm function for the two tests below. The value 7 tells an alarm that fired from one that did
// not, which leaves the flag at 0.
int32_t setFlag(void* arg)
{
    *static_cast<int32_t*>(arg) = 7;
    return 0;
}
} // namespace

// A time of 0 lets the alarm fire without a noticeable delay. The flag is read after wait() has
// returned, so the alarm's thread is done writing to it.
TEST(SystemCatalogue, AlarmFromItsMetaObjectIsTheSoftwareAlarmAndFires)
{
    kqObject* made = kqMetaObject::createInstance(kqAlarm::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getClassName(), "kqSoftwareAlarm");
    auto* alarm = static_cast<kqSoftwareAlarm*>(made);
    // The alarm runs its function on a thread it owns, and that thread is made with the alarm,
    // before start().
    ASSERT_NE(alarm->_thread, nullptr);
    EXPECT_STREQ(alarm->_thread->getClassName(), "kqOsxThread");
    int32_t flag = 0;
    alarm->_time = 0.0f;
    alarm->_function = &setFlag;
    alarm->_arg = &flag;
    ASSERT_EQ(alarm->start(), kSuccess);
    EXPECT_EQ(alarm->wait(true, nullptr), kSuccess);
    EXPECT_EQ(flag, 7);
    alarm->release();
    EXPECT_EQ(kqSoftwareAlarm::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Thirty seconds is far longer than the steps before the release take, so the alarm is still
// pending when it is let go. If release() sat out the time instead of cancelling, the test would
// take half a minute and the flag would be 7.
TEST(SystemCatalogue, AlarmReleasedWhilePendingIsCancelledFirst)
{
    auto* alarm = kqSoftwareAlarm::instantiateFromPool(nullptr);
    ASSERT_NE(alarm, nullptr);
    int32_t flag = 0;
    alarm->_time = 30.0f;
    alarm->_function = &setFlag;
    alarm->_arg = &flag;
    ASSERT_EQ(alarm->start(), kSuccess);
    alarm->release(); // must not leave the alarm's thread reading freed memory
    EXPECT_EQ(flag, 0);
    // The pending alarm's thread has to be gone as well, not merely told to stop.
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Takes the lock as a reader, then as a writer, then polls for a read while the writer holds it.
// With four slots a reader uses one and gives it back; the writer takes the four, which leaves the
// poll nothing.
TEST(SystemCatalogue, ReadWriteLockFromItsMetaObjectHasTwoSemaphoresAndFourReaders)
{
    auto* lock = kqReadWriteLock::instantiateFromPool(nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(lock->_sema, nullptr);
    ASSERT_NE(lock->_writeLock, nullptr);
    // The two have to be separate objects; one semaphore serving in both places would make the
    // lock wait on itself.
    EXPECT_NE(lock->_sema, lock->_writeLock);
    EXPECT_STREQ(lock->_sema->getClassName(), "kqOsxSemaphore");
    EXPECT_EQ(lock->_maxReaders, 4);
    ASSERT_EQ(lock->activate(), kSuccess);
    EXPECT_EQ(lock->lockRead(), kSuccess);
    EXPECT_EQ(lock->unlockRead(), kSuccess);
    EXPECT_EQ(lock->lockWrite(), kSuccess);
    EXPECT_EQ(lock->lockRead(false), kFailure); // the writer holds every reader slot
    EXPECT_EQ(lock->unlockWrite(), kSuccess);
    lock->release();
    // The lock owns both semaphores, so one release has to end the pair.
    EXPECT_EQ(kqOsxSemaphore::getClassMetaSafe()->getInstanceCount(false), 0);
}

TEST(SystemCatalogue, TimerFromItsMetaObjectStartsIdle)
{
    auto* timer = kqTimer::instantiateFromPool(nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // Exact float comparison is fine here, because the zeros are defaults and not the outcome of a
    // calculation.
    EXPECT_EQ(timer->_startTime, 0.0f);
    EXPECT_EQ(timer->_elapsedSeconds, 0.0f);
    timer->release();
    // Registering the clock class starts the clock.
    kqSystemTime::getClassMetaSafe();
    // A frequency other than 0 shows that the clock state was filled in by registering the class,
    // without a separate start call.
    EXPECT_NE(kqSystemTime::getClockState().frequency, 0u);
}

namespace
{
// A holder of the three platform value kinds.
class CatalogueClock : public kqObject
{
    KQ_DECLARE_CLASS(CatalogueClock, kqObject)
public:
    kqTimeOfDay _when;
    kqSpinLock _lock;
    // An array, so that it is described by the array kind and not as a single lock.
    kqSpinLock _locks[3];
};
KQ_IMPLEMENT_CLASS(CatalogueClock)
KQ_FIELDS(CatalogueClock)
{
    // A member is described through its entry here, and its kind follows from its C++ type. The
    // copy, reset and text checks further down depend on these three entries.
    KQ_FIELD(_when);
    KQ_FIELD(_lock);
    KQ_FIELD(_locks);
}
} // namespace

// Checks each kind's own registration and its generic instance, then the kinds chosen for the
// members of CatalogueClock.
TEST(SystemCatalogue, FieldKindsOfTimeOfDayAndSpinLocks)
{
    struct KindRow
    {
        kqMetaObject* (*meta)();
        kqMetaField* (*generic)();
        const char* name;
        const char* parent;
    };
    const KindRow kinds[] = {
        {&kqTimeOfDayMetaField::getClassMetaSafe, &kqTimeOfDayMetaField::getGenericMetaFieldSafe,
         "kqTimeOfDayMetaField", "kqMetaField"},
        {&kqSpinLockMetaField::getClassMetaSafe, &kqSpinLockMetaField::getGenericMetaFieldSafe,
         "kqSpinLockMetaField", "kqCompoundMetaField"},
        {&kqSpinLockArrayMetaField::getClassMetaSafe, &kqSpinLockArrayMetaField::getGenericMetaFieldSafe,
         "kqSpinLockArrayMetaField", "kqSpinLockMetaField"},
    };
    for (const KindRow& k : kinds)
    {
        SCOPED_TRACE(k.name);
        kqMetaObject* meta = k.meta();
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->getName(), k.name);
        EXPECT_STREQ(meta->_parent->getName(), k.parent);
        ASSERT_NE(k.generic(), nullptr);
        EXPECT_STREQ(k.generic()->getClassName(), k.name);
    }
    kqMetaObject* array = kqSpinLockArrayMetaField::getClassMetaSafe();
    // Inherited fields come first, so the last index is the field the array kind adds itself: the
    // number of elements.
    kqMetaField* last = array->getIndexedMetaField(array->getMetaFieldCount() - 1);
    EXPECT_STREQ(last->name(), "_num");
    EXPECT_STREQ(last->getClassName(), "kqIntMetaField");

    kqMetaObject* holder = CatalogueClock::getClassMetaSafe();
    EXPECT_STREQ(holder->getField("_when")->getClassName(), "kqTimeOfDayMetaField");
    // Room for six values of 4 bytes, matching the six that initialise a kqTimeOfDay in the next
    // test.
    EXPECT_EQ(holder->getField("_when")->getSize(), 24u);
    EXPECT_STREQ(holder->getField("_lock")->getClassName(), "kqSpinLockMetaField");
    EXPECT_EQ(holder->getField("_lock")->getSize(), 4u);
    EXPECT_STREQ(holder->getField("_locks")->getClassName(), "kqSpinLockArrayMetaField");
    EXPECT_EQ(holder->getField("_locks")->getSize(), 12u); // three locks of 4 bytes
}

TEST(SystemCatalogue, TimeOfDayAndSpinLockFieldsCopyResetAndWriteText)
{
    auto* a = CatalogueClock::instantiateFromPool(nullptr);
    ASSERT_NE(a, nullptr);
    // The order is year, month, day, hour, minute, second, with months counted from 1. So 3 is
    // written as "Mar", and the day and time are padded to two digits.
    a->_when = kqTimeOfDay{2010, 3, 7, 9, 5, 2};
    // Sets the last lock of the three, so a copy or reset that handled just the first element
    // would be noticed.
    a->_locks[2]._value = 1;
    kqMetaField* when = a->getMeta()->getField("_when");
    EXPECT_STREQ(when->toTextInObject(a, nullptr).c_str(), "Mar 07 09:05:02 2010");
    auto* b = static_cast<CatalogueClock*>(a->createCopy(1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->_when.compare(a->_when), 0);
    EXPECT_EQ(b->_locks[2]._value.load(), 1); // every lock of the run is described
    // Compared before the text below changes the copy's time.
    EXPECT_TRUE(b->isAlikeExactly(a));
    // The reverse of the text check above: "Dec" has to be read back as month 12.
    when->fromTextInObject(b, "Dec 31 23:59:58 2026", nullptr);
    EXPECT_EQ(b->_when.year, 2026);
    EXPECT_EQ(b->_when.month, 12);
    // Resets the copy to its field defaults, which here are a zero time and unlocked locks.
    b->reset();
    EXPECT_EQ(b->_when.year, 0);
    EXPECT_EQ(b->_locks[2]._value.load(), 0);
    b->release();
    a->release();
}

TEST(SystemCatalogue, CopiesOfThreadsAndAlarmsShareNoPlatformState)
{
    auto* thread = kqOsxThread::instantiateFromPool(nullptr);
    ASSERT_NE(thread, nullptr);
    // 0x20000 is 131072, different from the default of 65536, so finding it in the copy shows that
    // the size was copied and not just defaulted.
    thread->setStackSize(0x20000);
    // Sixteen bytes will do, as this thread is not started. The block exists to show who frees it.
    thread->_stack = kqDefaultAllocate(16, 16); // an owned stack
    auto* copy = static_cast<kqOsxThread*>(thread->createCopy(0));
    ASSERT_NE(copy, nullptr);
    // The size is copied but the block is not. If both objects pointed to it, the two releases
    // below would free it twice.
    EXPECT_EQ(copy->_stack, nullptr);
    EXPECT_EQ(copy->_stackSize, 0x20000u);
    ASSERT_NE(copy->_threadDoneSema, nullptr);
    EXPECT_NE(copy->_threadDoneSema, thread->_threadDoneSema);
    copy->release();
    thread->release(); // frees its stack once

    auto* alarm = kqSoftwareAlarm::instantiateFromPool(nullptr);
    ASSERT_NE(alarm, nullptr);
    auto* alarmCopy = static_cast<kqSoftwareAlarm*>(alarm->createCopy(1));
    ASSERT_NE(alarmCopy, nullptr);
    EXPECT_NE(alarmCopy->_thread, alarm->_thread);
    // An alarm passes itself to its thread as the argument. Copied as it stands, the pointer would
    // make the copy's thread work on the source alarm, which may be gone by then.
    EXPECT_EQ(alarmCopy->_thread->_arg, alarmCopy); // bound to the copy, not the source
    alarmCopy->release();
    alarm->release();
    // Four threads were made here: the thread, its copy and one for each alarm.
    EXPECT_EQ(kqOsxThread::getClassMetaSafe()->getInstanceCount(false), 0);
}
