/*
 * Tests starting and stopping the Core and what depends on it: use count, singletons, classes,
 * shut-down callbacks and configuration, with small tables for platforms, default parameters and
 * base classes. The two CoreLifecycle tests run their body in a child process, which reports
 * through its exit code: 0 for success, 1 from the first failed KQ_CHILD_CHECK. Start-up
 * singletons and callbacks leave their traces in events() and in global counters, which
 * threeCycles compares with the expected order. The CoreTest cases share one process, so the
 * fixture unregisters the Core and restores the inputs and report levels after each. Start-up
 * inputs have to be set before the first kqCoreRegister, which reads them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/kqLogHandler.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace
{

// The log shared by the singletons and the start-up callback. As a function-local static it is
// built on first use and outlives the Core, so it can be read after shut-down.
std::vector<std::string>& events()
{
    static std::vector<std::string> list;
    return list;
}

// Records what is still there when the callback runs; the text is the first entry of the order
// expected in threeCycles. The class count is tested with > 0 because it is -1, not 0, without a
// Core.
void shutdownSeenFromStartUp()
{
    // Runs while the registry and the classes are still there.
    events().push_back(std::string("startup callback: registry ") + (kqCoreGetRegistry() ? "up" : "gone") +
                       ", classes " + (kqCoreGetMetaObjectCount() > 0 ? "up" : "gone"));
}

// Two host start-up singletons; pushed First then Second, so Second is made first.
template <int N> class kqTestStartup : public kqSingleton
{
public:
    explicit kqTestStartup(kqRawInit r) : kqSingleton(r) {}
    static const char* name() { return N == 1 ? "First" : "Second"; }
    // Runs while the Core starts. The object enters itself in the singleton list, which is what
    // makes shut-down release it, and then logs that it was made.
    void userInstantiate(bool fromFile) override
    {
        kqSingleton::userInstantiate(fromFile);
        kqSingleton::registerSingleton(this);
        events().push_back(std::string("make ") + name());
        // One of the two adds the callback, so it runs once per cycle. It is added during
        // start-up, ahead of those threeCycles adds, and therefore runs after them.
        if (N == 1)
            kqCoreAddShutdownCallback(&shutdownSeenFromStartUp);
    }
    // Takes the object off the singleton list, then notes whether two of the Core's own singletons
    // still exist. That note is how the test sees that host singletons go first.
    void userRelease() override
    {
        kqSingleton::unregisterSingleton(this);
        // The Core's own singletons are released after every host one.
        events().push_back(std::string("release ") + name() +
                           (kqFileContext::getInstanceIfCreated() && kqObjectHandleManager::getCurrent()
                                ? " (core singletons up)"
                                : " (core singletons gone)"));
    }
};

// A class of its own for each number gives the two singletons separate meta objects while they
// share the template's behaviour.
class kqTestFirstStartup : public kqTestStartup<1>
{
    KQ_DECLARE_CLASS(kqTestFirstStartup, kqTestStartup<1>)
};
class kqTestSecondStartup : public kqTestStartup<2>
{
    KQ_DECLARE_CLASS(kqTestSecondStartup, kqTestStartup<2>)
};

} // namespace

// The order of the two KQ_STARTUP_SINGLETON lines below matters: swapping them would swap the
// "make" and "release" events. They stand at namespace scope, so these singletons are made in the
// other Core tests here as well.
KQ_IMPLEMENT_CLASS(kqTestFirstStartup)
KQ_NO_FIELDS(kqTestFirstStartup)
KQ_IMPLEMENT_CLASS(kqTestSecondStartup)
KQ_NO_FIELDS(kqTestSecondStartup)
KQ_STARTUP_SINGLETON(kqTestFirstStartup)
KQ_STARTUP_SINGLETON(kqTestSecondStartup)

namespace
{

int gCallbackOrder = 0;
int gFirstRan = 0, gSecondRan = 0;
// Stamps its place in the running order, counted from 1, so 0 still means that it has not run.
void firstCallback()
{
    gFirstRan = ++gCallbackOrder;
}
void secondCallback()
{
    gSecondRan = ++gCallbackOrder;
}

// Looks through the captured reports for a block still allocated at shut-down. The first one found
// is printed, so the child's output names it when the parent reports the failure.
bool anyLeakLine()
{
    for (const std::string& text : kqReportCapture::texts())
        if (text.find("still allocated") != std::string::npos)
        {
            fprintf(stderr, "leak line: %s", text.c_str());
            return true;
        }
    return false;
}

// A failed gtest check inside the child would not change its exit code, so this prints the
// condition and exits with 1. It expects a local variable named `cycle` where it is used, and the
// do-while makes it a single statement.
#define KQ_CHILD_CHECK(cond)                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            fprintf(stderr, "cycle %d: %s failed\n", cycle, #cond);                                          \
            std::exit(1);                                                                                    \
        }                                                                                                    \
    } while (0)

// Three full cycles in one process; every class comes and goes each time.
void threeCycles()
{
    // Declared outside the loop because the check macro prints it: 0 stands for before the loop, 1
    // to 3 for the cycles and 4 for the part after them.
    int cycle = 0;
    // Classes may be registered without a Core, so the count to return to is whatever it was at
    // the outset, not necessarily 0.
    const int32_t before = kqMetaObject::getMetaObjectCount();
    KQ_CHILD_CHECK(kqCoreGetMetaObjectCount() == -1);
    for (cycle = 1; cycle <= 3; ++cycle)
    {
        // The log and the counters outlive a cycle, so they are cleared here or the second cycle
        // would see the events of the first.
        events().clear();
        gCallbackOrder = gFirstRan = gSecondRan = 0;
        // Capturing starts before the registration and stops after the unregistration, so that
        // reports made during shut-down, where leaks are named, are included.
        kqReportCapture::start();
        kqCoreRegister(kqCoreHeaderVersion);
        KQ_CHILD_CHECK(kqCoreGetUseCount() == 1);
        KQ_CHILD_CHECK(kqCoreGetMetaObjectCount() > 0);
        // Made in chain order: the Core's own (reference system first), then the host's.
        KQ_CHILD_CHECK(kqSingleton::getSingletonCount() == 7);
        // Indexes 0 to 4 are the five singletons the Core makes itself. The two host ones take 5
        // and 6, which gives the 7 above.
        KQ_CHILD_CHECK(kqSingleton::getSingleton(0) == kqExternalReferenceSystem::getInstanceIfCreated());
        KQ_CHILD_CHECK(kqSingleton::getSingleton(1) == kqLogHandler::getCurrent());
        KQ_CHILD_CHECK(kqSingleton::getSingleton(2) == kqFileContext::getInstanceIfCreated());
        KQ_CHILD_CHECK(kqSingleton::getSingleton(3) == kqMemoryHandleContext::get());
        KQ_CHILD_CHECK(kqSingleton::getSingleton(4) == kqObjectHandleManager::getCurrent());
        KQ_CHILD_CHECK(events().size() == 2 && events()[0] == "make Second" && events()[1] == "make First");
        // Drops the "make" entries, leaving the list to hold shut-down events alone for the
        // comparison further down.
        events().clear();
        // Classes and enumerations are used lazily while the Core runs.
        kqNamedObject* named = kqNamedObject::instantiateFromPool(nullptr);
        named->setName("cycle");
        KQ_CHILD_CHECK(kqGetResetTypeEnum() != nullptr && kqGetResetTypeEnum()->getCount() == 5);
        KQ_CHILD_CHECK(kqCoreFindGenericMetaField("kqIntMetaField") ==
                       kqIntMetaField::getGenericMetaFieldSafe());
        named->release();
        // Abstract proxies, containers and owned fields register afresh every cycle.
        kqSemaphore* lock = kqSemaphore::instantiateFromPool(nullptr);
        KQ_CHILD_CHECK(lock && strcmp(lock->getClassName(), "kqOsxSemaphore") == 0);
        lock->release();
        kqStringObjectHashTable* table = kqStringObjectHashTable::instantiateFromPool(nullptr);
        KQ_CHILD_CHECK(table && table->activate(8) == kSuccess);
        kqObject* value = kqObject::instantiateFromPool(nullptr);
        table->insert(kqStringRef("key"), kqTRef<kqObject>(value));
        // Gives up the local reference; the table's own keeps the value until the table is
        // released. A reference left over here would show up as a leak line.
        value->release();
        table->release();
        // The thread services started while the Core runs go with it.
        KQ_CHILD_CHECK(kqThreadManager::getHardwareThreadCount() >= 1 && kqGetThreadManager() != nullptr);
        KQ_CHILD_CHECK(jqIsInitialised());
        // Object files are ready: the global resource holds its "system" directory.
        KQ_CHILD_CHECK(kqResource::getGlobal() && kqResource::getGlobal()->findDirectory("system"));
        // Added first, so it must run second; the numbers stamped by the two callbacks are checked
        // after shut-down.
        KQ_CHILD_CHECK(kqCoreAddShutdownCallback(&firstCallback) == kSuccess);
        KQ_CHILD_CHECK(kqCoreAddShutdownCallback(&secondCallback) == kSuccess);

        // Takes the use count from 1 to 0, which runs the callbacks, releases the singletons and
        // removes the classes before it returns.
        kqCoreUnregister();
        kqReportCapture::stop();
        KQ_CHILD_CHECK(!anyLeakLine());
        KQ_CHILD_CHECK(kqCoreGetUseCount() == 0 && kqGetCoreState() == nullptr);
        // Back to -1, the answer for "no Core", and not merely 0 classes.
        KQ_CHILD_CHECK(kqCoreGetMetaObjectCount() == -1);
        KQ_CHILD_CHECK(kqMetaObject::getMetaObjectCount() == before);
        // Static fields may remain only when classes had been registered before the Core came up;
        // otherwise the count has to be 0.
        KQ_CHILD_CHECK(kqGetStaticMetaFieldCount() == 0 || before > 0);
        KQ_CHILD_CHECK(kqGetMetaEnumCount() == 0);
        KQ_CHILD_CHECK(kqSingleton::getSingletonCount() == 0);
        KQ_CHILD_CHECK(kqTSingleton<kqLogHandler>::getInstanceIfCreated() == nullptr);
        KQ_CHILD_CHECK(kqFileContext::getInstanceIfCreated() == nullptr);
        KQ_CHILD_CHECK(kqObjectHandleManager::getCurrent() == nullptr);
        KQ_CHILD_CHECK(kqExternalReferenceSystem::getInstanceIfCreated() == nullptr);
        KQ_CHILD_CHECK(kqMemoryContext::get() == nullptr);
        // The class's own pointer has to be cleared as well. A stale one would make the next cycle
        // use a meta object that is gone instead of registering a new one.
        KQ_CHILD_CHECK(kqNamedObject::getClassMetaBase() == nullptr);
        KQ_CHILD_CHECK(kqGetThreadManager() == nullptr);
        KQ_CHILD_CHECK(!jqIsInitialised());
        KQ_CHILD_CHECK(kqResource::getGlobal() == nullptr);
        // Callbacks ran last to first, the host singletons last to first before the Core's.
        KQ_CHILD_CHECK(gSecondRan == 1 && gFirstRan == 2);
        // The callback comes first, while registry and classes exist. Then come the host
        // singletons in reverse order of making: Second was made first, so it is released last.
        const std::vector<std::string> expected = {"startup callback: registry up, classes up",
                                                   "release First (core singletons up)",
                                                   "release Second (core singletons up)"};
        // On a mismatch the events are printed before the check below ends the process.
        for (const std::string& e : events())
            if (events() != expected)
                fprintf(stderr, "event: %s\n", e.c_str());
        KQ_CHILD_CHECK(events() == expected);
    }
    cycle = 4;
    // Classes register again on first use without a Core.
    kqNamedObject* named = kqNamedObject::instantiateFromPool(nullptr);
    KQ_CHILD_CHECK(named && kqNamedObject::getClassMetaBase() != nullptr);
    named->setName("after");
    KQ_CHILD_CHECK(kqGetResetTypeEnum() && kqGetResetTypeEnum()->getValueName(2) == "kResetByReference");
    named->release();
    // The parent expects code 0 from an explicit exit; a death test whose statement simply returns
    // counts as failed.
    std::exit(0);
}

} // namespace

TEST(CoreLifecycle, ThreeFullCyclesInAFreshProcess)
{
    // A fresh process: no class of an earlier test is registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style starts the test program again for the child instead of carrying on
    // from a fork, so statics and registered classes begin anew. The test passes when threeCycles
    // reaches its exit with code 0.
    EXPECT_EXIT(threeCycles(), ::testing::ExitedWithCode(0), "");
}

namespace
{
// A start-up service its own code makes and ends, and a later singleton that its end leaves
// room for at the very same address (as a pool hands a freed block out again).
int gServiceEnds = 0, gLaterReleases = 0;
// Counts its releases and leaves its memory alone, because it lives in the static buffer below.
// serviceEndedEarly destroys it by hand.
class LaterSingleton : public kqObject
{
public:
    void userRelease() override { ++gLaterReleases; }
};
// One buffer for both objects, which makes them share an address for certain instead of hoping for
// a pool to hand the block out again. It is sized and aligned for the derived class, so a kqObject
// fits too.
alignas(LaterSingleton) unsigned char gServiceStorage[sizeof(LaterSingleton)];
// Builds the service in the buffer. The start-up entry calls this when the Core starts.
kqObject* makeService()
{
    return ::new (gServiceStorage) kqObject();
}
// Runs the destructor without freeing anything, as the storage is static. The counter reveals a
// second call for the same service.
void endService(kqObject* service)
{
    ++gServiceEnds;
    service->~kqObject();
}

// Ends a start-up service early, puts another singleton at the same address and shuts the Core
// down. Shut-down must not take the newcomer for the service: that would run endService again on
// an object it did not make.
void serviceEndedEarly()
{
    int cycle = 1;
    // The entry is a local that the start-up chain keeps pointing to. That holds because the
    // function leaves through std::exit and does not return.
    kqStartupSingletonEntry entry{nullptr, &makeService, &endService, nullptr, nullptr};
    kqPushStartupSingleton(&entry);
    kqCoreRegister(kqCoreHeaderVersion);
    // The registration stored the made object in the entry; it has to be the one in the buffer.
    kqObject* service = entry.instance;
    KQ_CHILD_CHECK(service == reinterpret_cast<kqObject*>(gServiceStorage));
    // Its own code ends it while the Core runs (kqFileContext::destroyInstance).
    kqSingleton::unregisterSingleton(service);
    // Ended after it has left the singleton list, so the list holds no pointer to a destroyed
    // object.
    endService(service);
    kqObject* later = ::new (gServiceStorage) LaterSingleton();
    kqSingleton::registerSingleton(later);
    kqCoreUnregister();
    // The shut-down released the later one; the service's end did not run a second time.
    KQ_CHILD_CHECK(gServiceEnds == 1);
    // Exactly one release, by way of the singleton list, shows that the newcomer was treated as an
    // object in its own right.
    KQ_CHILD_CHECK(gLaterReleases == 1);
    KQ_CHILD_CHECK(kqSingleton::getSingletonCount() == 0);
    later->~kqObject();
    std::exit(0);
}
} // namespace

TEST(CoreLifecycle, ASingletonAtAnEarlyEndedServicesAddressIsReleasedAtShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(serviceEndedEarly(), ::testing::ExitedWithCode(0), "");
}

namespace
{
// Registers the Core for one test and restores the inputs.
class CoreTest : public ::testing::Test
{
protected:
    // Unregisters in a loop, because a test may register several times or stop halfway at a failed
    // assertion. The inputs are reset once the Core is down, and the report levels are put back
    // since a configuration may have changed them.
    void TearDown() override
    {
        while (kqCoreGetUseCount() > 0)
            kqCoreUnregister();
        kqGetCoreStartupInputs() = kqCoreStartupInputs();
        kqReportCapture::stop();
        kqReportHandler::setErrorLevel(kError);
        kqReportHandler::setNotifyLevel(kNotice);
        kqReportHandler::setBreakOnError(false);
    }
    // Counts the captured reports that contain the text, not its occurrences; a report that has it
    // twice still adds 1.
    static int countContaining(const char* text)
    {
        int n = 0;
        for (const std::string& t : kqReportCapture::texts())
            n += t.find(text) != std::string::npos;
        return n;
    }
};
} // namespace

// Four registrations follow one another, two of them with a wrong version. Those report the
// mismatch but count like the others, so four unregistrations are needed before the Core goes.
TEST_F(CoreTest, SecondRegistrationChangesOnlyTheCountAndMismatchReportsOncePerCall)
{
    kqReportCapture::start();
    kqCoreRegister(kqCoreHeaderVersion);
    kqCoreState* state = kqGetCoreState();
    int32_t classes = kqCoreGetMetaObjectCount();
    kqCoreRegister(kqCoreHeaderVersion);
    EXPECT_EQ(kqCoreGetUseCount(), 2u);
    EXPECT_EQ(kqGetCoreState(), state);
    EXPECT_EQ(kqCoreGetMetaObjectCount(), classes);
    EXPECT_EQ(countContaining("do not match"), 0);
    kqCoreRegister(0x60100);
    // The versions are printed in decimal: 393728 is 0x60200, the 6.2.0 of this Core, and 393472
    // is the 0x60100 passed above.
    EXPECT_EQ(
        countContaining("ERROR: The headers used to build the Quorin Core (version 393728) do not match the "
                        "currently registering dll or application (version 393472)."),
        1);
    kqCoreRegister(0x50000);
    EXPECT_EQ(countContaining("do not match"), 2);
    // Takes the use count from 4 to 1. The state has to survive each of these steps; the
    // unregistration after the loop ends it.
    for (int i = 0; i < 3; ++i)
    {
        kqCoreUnregister();
        EXPECT_NE(kqGetCoreState(), nullptr);
    }
    kqCoreUnregister();
    EXPECT_EQ(kqGetCoreState(), nullptr);
    // More unregistrations than registrations change nothing.
    kqCoreUnregister();
    // The count is unsigned, so going below 0 would wrap to a huge number instead of showing -1.
    EXPECT_EQ(kqCoreGetUseCount(), 0u);
    EXPECT_EQ(kqCoreGetMetaObjectCount(), -1);
}

TEST_F(CoreTest, MismatchIsQuietWhenTheConfigurationSaysSo)
{
    // Set before the registration, because the setting has to be known by the time the version
    // passed in the same call is compared.
    kqGetCoreStartupInputs().configurationText =
        "<quorin><Core failOnDllVersionMismatch=\"false\"/></quorin>";
    kqReportCapture::start();
    kqCoreRegister(0x60100);
    EXPECT_EQ(countContaining("do not match"), 0);
}

// Reads the text's effects after start-up, a report level and a virtual device, and then finds
// that the memory file they came from cannot be opened any more.
TEST_F(CoreTest, ConfigurationMemoryFileExistsOnlyDuringStartUp)
{
    kqGetCoreStartupInputs().configurationText =
        "<quorin><Core notifyReportLevel=\"kWarning\"><VirtualDevices data=\"ram:/data\"/></Core></quorin>";
    kqCoreRegister(kqCoreHeaderVersion);
    // Read from the memory file while start-up ran ...
    ASSERT_NE(kqCoreGetRegistry(), nullptr);
    EXPECT_EQ(kqReportHandler::getNotifyLevel(), kWarning);
    // The attribute name becomes the device name: data="ram:/data" gives a device called "data:".
    EXPECT_NE(kqFileContext::getInstance()->findStorageDeviceByName("data:"), nullptr);
    // ... and gone once it finished.
    kqFile file;
    EXPECT_NE(file.open(kqCoreConfigurationPath, kqFile::kModeRead), kSuccess);
}

// Sets one value in the text only, one in the file only and one in both, to show how the two are
// merged.
TEST_F(CoreTest, ConfigurationFileIsMergedOverTheText)
{
    // A writable array, because mkstemp replaces the six X characters in place with the name it
    // chose.
    char path[] = "/tmp/kq_core_configXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] =
        "<quorin><Core errorReportLevel=\"kWarning\" stringPoolStatisticsLevel=\"3\"/></quorin>";
    // Leaves out the terminating zero, which does not belong in the XML.
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    kqGetCoreStartupInputs().configurationText =
        "<quorin><Core errorReportLevel=\"kInfo\" notifyReportLevel=\"kWarning\"/></quorin>";
    // Files are read under the device roots: the temporary folder serves as the host's.
    kqFileContext::destroyInstance();
    // Changed while no file context exists, so that the one made by start-up takes /tmp as its
    // host folder.
    kqSetFileAppFolder("/tmp");
    // Skips the five characters of "/tmp/": "/tmp/kq_core_configAbCdEf" becomes
    // "host:/kq_core_configAbCdEf".
    std::string enginePath = std::string("host:/") + (path + 5);
    kqGetCoreStartupInputs().configurationFile = enginePath.c_str();
    kqCoreRegister(kqCoreHeaderVersion);
    EXPECT_EQ(kqReportHandler::getErrorLevel(), kWarning);  // the file wins
    EXPECT_EQ(kqReportHandler::getNotifyLevel(), kWarning); // the text's value stays
    // Given in the file alone, so it has to arrive although the text does not mention it.
    EXPECT_EQ(kqGetCoreState()->stringPoolStatisticsLevel, 3);
    // Unregistered here and not left to TearDown, because the file context is destroyed and the
    // folder put back right after.
    kqCoreUnregister();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    unlink(path);
}

// An unreadable configuration file is reported once and does not stop the start-up, which goes on
// with the built-in values.
TEST_F(CoreTest, MissingConfigurationFileLeavesTheDefaults)
{
    kqGetCoreStartupInputs().configurationFile = "/nonexistent/quorin.xml";
    kqReportCapture::start();
    kqCoreRegister(kqCoreHeaderVersion);
    EXPECT_EQ(countContaining("was not read"), 1);
    EXPECT_TRUE(kqGetCoreState()->failOnDllVersionMismatch);
    EXPECT_EQ(kqReportHandler::getErrorLevel(), kError);
}

TEST_F(CoreTest, StateAndOperationsOutsideAndInsideTheCore)
{
    // Without a Core the queries answer with -1 or null, and adding a callback fails instead of
    // being kept for later.
    EXPECT_EQ(kqCoreGetMetaObjectCount(), -1);
    EXPECT_EQ(kqCoreGetMetaObject(0), nullptr);
    EXPECT_EQ(kqCoreFindGenericMetaField("kqIntMetaField"), nullptr);
    EXPECT_EQ(kqCoreAddShutdownCallback(&firstCallback), kFailure);
    kqCoreRegister(kqCoreHeaderVersion);
    kqCoreState* s = kqGetCoreState();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->started && s->alive && !s->shuttingDown);
    EXPECT_LE(s->baseMetaObjectCount, s->startMetaObjectCount);
    EXPECT_EQ(kqGetDefaultMedium(), KQ_CORE_MEDIA_HOST);
    EXPECT_EQ(kqCoreGetMetaObject(0), kqMetaObject::getMetaObjectByIndex(0));
    EXPECT_EQ(kqCoreFindGenericMetaField("kqNoSuchMetaField"), nullptr);
    EXPECT_NE(kqCoreGetEmptyMetaEnum(), nullptr);
    EXPECT_EQ(kqCoreGetEmptyMetaEnum()->getCount(), 0);
    EXPECT_STREQ(kqCoreGetEmptyMetaEnum()->_name.c_str(), "");
    // Starts out as kFailure, so the success checked below must have been written by the call.
    kqResult result = kFailure;
    kqCoreDisableRegistration(&result);
    EXPECT_EQ(result, kSuccess);
    EXPECT_FALSE(kqMetaSystem::isRegistrationEnabled());
    kqCoreUnregister();
    // The next Core (and classes without one) may register again.
    EXPECT_TRUE(kqMetaSystem::isRegistrationEnabled());
    // The banner can still be read after the Core has been shut down.
    EXPECT_NE(strstr(kqCoreGetVersionBanner(), "Quorin v6.2.0"), nullptr);
}

namespace
{
// A class with one ordinary and one static field, used to follow both through removal and a second
// registration.
class kqTestRemovable : public kqObject
{
    KQ_DECLARE_CLASS(kqTestRemovable, kqObject)
public:
    static kqStringRef sLabel;
    // Has no C++ initialiser; the 4 that the test finds comes from the field's registered default.
    int32_t _value;
};
kqStringRef kqTestRemovable::sLabel;
} // namespace

KQ_IMPLEMENT_CLASS(kqTestRemovable)
KQ_FIELDS(kqTestRemovable)
{
    KQ_FIELD(_value).setDefault(4);
    // The static member is given "shared" when the class registers, so it is null again once the
    // static fields are released.
    KQ_STATIC_FIELD("sLabel", kqStringMetaField, &kqTestRemovable::sLabel).setDefault("shared");
}

// Releases the static fields by the class's index first and removes the class afterwards, while
// the index still belongs to it.
TEST_F(CoreTest, StaticFieldsReleaseAndAClassRemovedRegistersAgain)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqMetaObject* meta = kqTestRemovable::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(kqTestRemovable::sLabel.c_str(), "shared");
    int32_t count = kqCoreGetMetaObjectCount();
    int32_t index = meta->_index;
    EXPECT_EQ(kqCoreGetMetaObject(index), meta);
    kqCoreReleaseStaticFields(index);
    EXPECT_TRUE(kqTestRemovable::sLabel.isNull()); // its static value was destructed
    kqCoreRemoveMetaObject(meta);
    EXPECT_EQ(kqCoreGetMetaObjectCount(), count - 1);
    // The class pointer is cleared by the removal, which is what makes the next use register the
    // class again. The old `meta` is not touched from here on.
    EXPECT_EQ(kqTestRemovable::getClassMetaBase(), nullptr);
    // The next use registers it again, static value included.
    kqTestRemovable* again = kqTestRemovable::instantiateFromPool(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->_value, 4);
    EXPECT_STREQ(kqTestRemovable::sLabel.c_str(), "shared");
    again->release();
}

TEST_F(CoreTest, RemovingAMetaEnum)
{
    kqCoreRegister(kqCoreHeaderVersion);
    const char* const names[] = {"a"};
    const int32_t values[] = {1};
    kqMetaEnum* e = kqMetaEnum::registerEnum("kqTestRemovedEnum", names, values, 1, false);
    // Taken with the enumeration already registered, so removing it has to give one less.
    int32_t count = kqGetMetaEnumCount();
    EXPECT_EQ(kqCoreRemoveMetaEnum(e), kSuccess);
    EXPECT_EQ(kqGetMetaEnumCount(), count - 1);
    // The pointer is no longer in the list, so a second removal fails without changing anything.
    EXPECT_EQ(kqCoreRemoveMetaEnum(e), kFailure);
    EXPECT_EQ(kqCoreRemoveMetaEnum(nullptr), kFailure);
}

TEST(CorePlatform, CurrentPlatformAndByteOrder)
{
    EXPECT_EQ(kqGetCurrentPlatform(), KQ_CORE_PLATFORM_ZORVA);
    // Numbers far outside the small range, 31 and 0xFFFFFFFF, have to give a plain false as well.
    const struct
    {
        unsigned platform;
        bool little;
    } rows[] = {{0, true},  {1, true}, {2, false}, {3, true},  {4, true},   {5, false},
                {6, false}, {7, true}, {8, true},  {9, false}, {31, false}, {0xFFFFFFFFu, false}};
    for (const auto& row : rows)
        EXPECT_EQ(kqPlatformIsLittleEndian(row.platform), row.little) << row.platform;
}

TEST(CoreParameters, DefaultsOfTheTable)
{
    kqCoreParameters p = kqGetDefaultCoreParameters();
    // The string-pool bucket count is this platform's (a desktop's 32768).
    const int32_t expected[] = {-1,      -1,    -1,    5,   1024, 1048576,  1024, 1048576, 4194304,
                                2097152, 16384, 32768, 128, 1024, 16777216, 37,   4};
    // Seventeen values of 4 bytes make 68 bytes. A field added to the structure stops the build
    // until its default is entered in the table.
    static_assert(sizeof(kqCoreParameters) == sizeof(expected), "one row per field");
    // Reads the structure as a row of 32-bit integers, which works while its fields have that
    // size. The index printed on a failure is the field's position.
    const auto* fields = reinterpret_cast<const int32_t*>(&p);
    for (size_t i = 0; i < KQ_ARRAY_COUNT(expected); ++i)
        EXPECT_EQ(fields[i], expected[i]) << i;
}

// Checks the base classes by their own fields: the class's field count less its parent's.
// kqNamedObject adds one to the none of kqObject, so its "_name" stands at index 0.
TEST(CoreClasses, ObjectSingletonNamedObjectAndContextRows)
{
    const struct
    {
        kqMetaObject* meta;
        const char* name;
        const char* parent;
        int32_t ownFields;
    } rows[] = {
        {kqObject::getClassMetaSafe(), "kqObject", "__internalObjectBase", 0},
        {kqSingleton::getClassMetaSafe(), "kqSingleton", "kqObject", 0},
        {kqNamedObject::getClassMetaSafe(), "kqNamedObject", "kqObject", 1},
        {kqContext::getClassMetaSafe(), "kqContext", "kqObject", 0},
    };
    for (const auto& row : rows)
    {
        ASSERT_NE(row.meta, nullptr) << row.name;
        EXPECT_STREQ(row.meta->getName(), row.name);
        ASSERT_NE(row.meta->_parent, nullptr) << row.name;
        EXPECT_STREQ(row.meta->_parent->getName(), row.parent);
        EXPECT_EQ(row.meta->getMetaFieldCount() - row.meta->_parent->getMetaFieldCount(), row.ownFields)
            << row.name;
        // Every one passes a prototype: none is abstract.
        EXPECT_FALSE(row.meta->isAbstract()) << row.name;
    }
    EXPECT_STREQ(kqNamedObject::getClassMetaSafe()->getIndexedMetaField(0)->name(), "_name");

    kqObject* bare = kqObject::instantiateFromPool(nullptr);
    ASSERT_NE(bare, nullptr);
    // A new object starts with one reference, held by the caller, so the single release below ends
    // it.
    EXPECT_EQ(bare->getRefCount(), 1u);
    EXPECT_EQ(bare->getMeta(), kqObject::getClassMetaSafe());
    bare->release();

    kqNamedObject* named = kqNamedObject::instantiateFromPool(nullptr);
    // An object without a name answers null, not an empty text.
    EXPECT_EQ(named->getNameOrNull(), nullptr);
    named->setName("first");
    const char* interned = named->_name.c_str();
    // Compares addresses, not characters: equal texts share one stored copy, so a second "first"
    // has to give the same pointer.
    EXPECT_EQ(interned, kqStringRef("first").c_str()); // one interned text
    named->setName("second");
    EXPECT_STREQ(named->getNameOrNull(), "second");
    named->release();

    kqContext* context = kqContext::instantiateFromPool(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->isOfType(kqObject::getClassMetaSafe()));
    context->release();
}

// The folder is what stands before the last slash: "/opt/game/bin/quorin-game" gives
// "/opt/game/bin".
TEST(CorePaths, ExecutablePathGivesTheApplicationFolder)
{
    kqCoreSetExecutablePath("/opt/game/bin/quorin-game");
    EXPECT_STREQ(kqOsxGetExecutableFolder(), "/opt/game/bin");
    // A bare program name records no folder: the working folder serves again.
    kqCoreSetExecutablePath("quorin-game");
    // The folder recorded by the first call must not linger. This also leaves no recorded folder
    // behind for later tests in the process.
    EXPECT_STREQ(kqOsxGetExecutableFolder(), "");
}
