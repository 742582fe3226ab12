/*
 * Starts and stops the engine Core under a use count. The first kqCoreRegister creates the state
 * and runs initialise, then startUp; the last kqCoreUnregister runs stopServices, then shutDown,
 * which undo those two in reverse. On the way up the meta object counts are recorded at three
 * points, and on the way down the class tables are cut back to them one by one. The accessors at
 * the end read the shared state pointer and answer null, failure or -1 without a running Core. The
 * count and the pointer have no lock, so starting and stopping must not overlap between threads.
 */
#include "engine/core/system/kqCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqJobQueue.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqLogHandler.h"
#include "engine/core/system/kqPluginHelper.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSystemObject.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqRegistryList.h"

namespace Vyx::Core
{

namespace
{

// Read before the state exists, so kept outside it.
uint64_t gUseCount = 0;
// Set before initialise runs, so code called during start-up can already reach the state, and
// cleared only after shutDown has finished.
kqCoreState* gState = nullptr;
// Kept outside the state so the hooks can be installed before the first registration; startUp
// calls createStatistics, and hooks set later miss that call.
kqCoreServiceHooks gHooks;

// The first number is the Core's own version and the second is the caller's; the arguments in
// kqCoreRegister must keep this order.
const char kVersionMismatch[] =
    "The headers used to build the Quorin Core (version %d) do not match the currently registering dll or "
    "application (version %d).\nThis usually means some API changed and you are likely to get unexpected "
    "behavior.\nTo try and load the dll or application anyways, try putting failOnDllVersionMismatch = false "
    "in the Core section of your quorin.xml";

#if defined(__clang__)
#define KQ_CORE_COMPILER "clang"
#else
#define KQ_CORE_COMPILER "gcc"
#endif
#if defined(NDEBUG)
#define KQ_CORE_FLAVOUR "release"
#else
#define KQ_CORE_FLAVOUR "debug"
#endif

const char kBanner[] = "\nQuorin v6.2.0 (linux-x86_64, " KQ_CORE_COMPILER ", " KQ_CORE_FLAVOUR ")\n"
                       "Built by vyx, " __DATE__ "\n";

// ---- the Core's own start-up singletons -------------------------------------------------

// Services made through their meta objects in the Static pool; one the host already made
// (a handle manager) stays the host's, and the others are reached through their own getters.
kqObject* makeHandleManager()
{
    // A manager the host made itself stays the host's.
    if (kqObjectHandleManager::getCurrent())
        return nullptr;
    return kqObjectHandleManager::instantiateFromPool(kqGetMemoryPool(kPoolStatic));
}
void endHandleManager(kqObject* instance)
{
    instance->release();
}
kqObject* makeMemoryHandleContext()
{
    return kqMemoryHandleContext::get();
}
// The argument is unused because the context is reached through its own static functions.
void endMemoryHandleContext(kqObject*)
{
    kqMemoryHandleContext::destroy();
}
kqObject* makeFileContext()
{
    return kqFileContext::getInstance();
}
void endFileContext(kqObject*)
{
    kqFileContext::destroyInstance();
}

// Pushed in this order, so made in the reverse one (the log handler first).
kqStartupSingletonEntry gHandleManagerEntry{nullptr, &makeHandleManager, &endHandleManager, nullptr, nullptr};
kqStartupSingletonEntry gMemoryHandleEntry{nullptr, &makeMemoryHandleContext, &endMemoryHandleContext,
                                           nullptr, nullptr};
kqStartupSingletonEntry gFileContextEntry{nullptr, &makeFileContext, &endFileContext, nullptr, nullptr};
kqStartupSingletonEntry gLogHandlerEntry{&kqLogHandler::getClassMetaSafe, nullptr, nullptr, nullptr, nullptr};
kqStartupSingletonEntry gReferenceSystemEntry{&kqExternalReferenceSystem::getClassMetaSafe, nullptr, nullptr,
                                              nullptr, nullptr};
// The variable exists for its initialiser, which pushes the entries during static initialisation,
// before main can register the Core. The entries must stay defined above it.
[[maybe_unused]] const int gCoreEntriesPushed =
    kqPushCoreStartupSingleton(&gHandleManagerEntry) + kqPushCoreStartupSingleton(&gMemoryHandleEntry) +
    kqPushCoreStartupSingleton(&gFileContextEntry) + kqPushCoreStartupSingleton(&gLogHandlerEntry) +
    kqPushCoreStartupSingleton(&gReferenceSystemEntry);

// ---- configuration ------------------------------------------------------------------------

// The whole of an open file in an engine block (zero-terminated), or null.
char* readAll(kqFile& file, size_t* length)
{
    // A negative size or one above 64 MiB is refused. *length is written only on success, and the
    // caller frees the returned block with kqFreeMemory.
    int64_t size = file.getSize();
    if (size < 0 || size > int64_t(64) * 1024 * 1024)
        return nullptr;
    auto* text = static_cast<char*>(kqDefaultAllocate(size_t(size) + 1, 0, kqGetMemoryPool(kPoolTemporary)));
    if (!text)
        return nullptr;
    // An empty file skips the read and yields an empty string; a short read counts as failure, so
    // a partial document is never parsed.
    int64_t got = size ? file.read(text, size) : 0;
    if (got != size)
    {
        kqFreeMemory(text);
        return nullptr;
    }
    text[size] = '\0';
    *length = size_t(size);
    return text;
}

// Loads (first document) or merges (later ones, their values winning) a file.
bool loadThroughFile(kqRegistry& registry, const char* path, bool merge)
{
    kqFile file;
    if (file.open(path, kqFile::kModeRead) != kSuccess)
        return false;
    size_t length = 0;
    char* text = readAll(file, &length);
    file.close();
    if (!text)
        return false;
    // The path is passed along with the text because the registry receives only a memory block.
    // The block is freed whether or not parsing succeeds.
    bool ok =
        (merge ? registry.mergeText(text, length, path) : registry.loadText(text, length, path)) == kSuccess;
    kqFreeMemory(text);
    return ok;
}

// Applies the built-in text first and the configuration file second, so that the file's values
// win.
void loadConfiguration(kqCoreState& s)
{
    const kqCoreStartupInputs& in = kqGetCoreStartupInputs();
    // Text supplied by the host replaces the built-in configuration; the two are not combined. An
    // empty text skips this stage.
    const char* text = in.configurationText ? in.configurationText : kqCoreBuiltInConfiguration();
    bool loaded = false;
    if (text && *text)
    {
        kqFileContext* files = kqFileContext::getInstance();
        // The memory file refers to the text; it is not copied and lives only while it is parsed.
        if (files &&
            files->addMemoryFile(kqCoreConfigurationPath, const_cast<char*>(text), strlen(text)) == kSuccess)
        {
            loaded = loadThroughFile(*s.registry, kqCoreConfigurationPath, false);
            files->removeMemoryFile(kqCoreConfigurationPath);
        }
    }
    if (in.configurationFile && *in.configurationFile)
    {
        const char* path = in.configurationFile;
        // A path on an engine device goes through the file context; a host path is read as is.
        bool onDevice = strchr(path, ':') != nullptr;
        // If the first stage loaded nothing, there is no document to merge into, so the file is
        // loaded as the first one.
        bool ok = onDevice ? loadThroughFile(*s.registry, path, loaded)
                           : (loaded ? s.registry->merge(path) : s.registry->load(path)) == kSuccess;
        // An unreadable file is only reported; start-up goes on with the settings it has.
        if (!ok)
            kqReportHandler::reportWarning("Core: the configuration file \"%s\" was not read; its settings "
                                           "keep their defaults",
                                           path);
    }
}

void addVirtualDevices(kqCoreState& s)
{
    kqInterimStringList names;
    s.registry->getStringList("Core/VirtualDevices", names);
    kqFileContext* files = kqFileContext::getInstance();
    for (const kqStringRef& name : names)
    {
        char path[kqRegistry::kPathCapacity];
        // Each listed name is also the attribute holding its target: "cache" is looked up as
        // Core/VirtualDevices/@cache.
        snprintf(path, sizeof path, "%s/@%s", "Core/VirtualDevices", name.c_str());
        char target[kqRegistry::kPathCapacity];
        // A name without a target is skipped silently; a warning is kept for a device that the
        // file context refuses.
        if (s.registry->getValueText(path, target, sizeof target) != kSuccess || !target[0] || !files)
            continue;
        if (files->addVirtualDevice(target, name.c_str()) != kSuccess)
            kqReportHandler::reportWarning("Core: virtual device \"%s\" on \"%s\" was not added",
                                           name.c_str(), target);
    }
}

// ---- lifecycle ---------------------------------------------------------------------------

void releaseStaticFields(int32_t first)
{
    // Goes from the newest class down to first. The second test keeps a negative first from
    // leading to a negative index.
    for (int32_t i = kqMetaObject::getMetaObjectCount() - 1; i >= first && i >= 0; --i)
    {
        kqMetaObject* meta = kqMetaObject::getMetaObjectByIndex(i);
        for (int32_t f = 0; meta && f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            if (!field->getStatic())
                continue;
            auto* st = static_cast<kqStaticMetaField*>(field);
            // A field listed by a class other than its owner is left alone here and unbound when
            // the loop reaches the owner.
            if (st->_owner == meta)
                st->unbindReference();
        }
    }
}

// Brings up memory, strings and the basic meta classes, in that order, because each stage uses the
// one before it. A failed memory context does not stop the start-up; the state just holds no
// context.
void initialise(kqCoreState& s)
{
    const kqCoreParameters& p = kqGetCoreParameters();
    s.alive = true;
    // These three counts describe what existed before the Core. shutDown cuts back to them, so
    // classes and listeners registered earlier by the host survive.
    s.priorMetaObjectCount = kqMetaObject::getMetaObjectCount();
    s.priorGenericFieldCount = kqGetStaticMetaFieldCount();
    s.priorListenerCount = kqMetaSystem::getListenerCount();
    if (!kqMemoryContext::get())
    {
        // The pool sizes are applied only when the Core makes the context itself. A context the
        // host already made is used as it is, and is neither activated nor destroyed here.
        kqMemoryParameters& mp = kqGetMemoryParameters();
        mp.bootstrapPoolSize = size_t(p.bootstrapPoolSize);
        mp.staticPoolSize = size_t(p.staticPoolSize);
        mp.stringPoolSize = size_t(p.stringPoolSize);
        mp.defaultPoolSize = size_t(p.defaultPoolSize);
        mp.defaultPoolChoice = p.defaultPoolChoice;
        // A negative capacity becomes 0 instead of wrapping to a huge unsigned value.
        mp.memoryHandleCapacity = p.memoryHandleCapacity > 0 ? uint32_t(p.memoryHandleCapacity) : 0;
        kqGetMemorySettings().minimumPoolAlignment = p.minimumPoolAlignment > 0 ? uint32_t(p.minimumPoolAlignment) : 0;
        kqMemoryContext* context = kqMemoryContext::create();
        if (context && context->createBootstrapPools() == kSuccess)
        {
            s.memoryContext = context;
            s.ownsMemoryContext = true;
        }
        else
            kqMemoryContext::destroy();
    }
    else
        s.memoryContext = kqMemoryContext::get();
    // A handler the host has set is kept. The flag records that this one is the Core's, so
    // shutDown knows it may remove it.
    if (s.ownsMemoryContext && !kqGetMemorySettings().failureCallback)
    {
        kqGetMemorySettings().failureCallback = kqDefaultAllocationFailureHandler;
        s.installedFailureHandler = true;
    }
    // Made before the context is active, so the pool lives outside every context. A pool that
    // already holds strings keeps its sizes.
    kqStringPool* strings = kqStringPool::getDefault();
    if (strings->getCount() == 0 && (strings->_containerSize != uint32_t(p.stringPoolBlockSize) ||
                                     strings->_capacity != uint32_t(p.stringPoolBucketCount)))
    {
        strings->tearDown();
        // If the configured sizes are refused, the class's defaults are set, so the pool is not
        // activated with rejected values.
        if (strings->setSizes(uint32_t(p.stringPoolBlockSize), uint32_t(p.stringPoolBucketCount)) != kSuccess)
            strings->setSizes(kqStringPool::kDefaultContainerSize, kqStringPool::kDefaultCapacity);
        strings->activate();
        strings->setThreadSafe(true);
    }
    kqMetaSystem::reserve(p.metaObjectCapacity);
    // From here on kqCoreAddShutdownCallback can succeed; before this it answers failure.
    s.shutdownCallbacks = kqFunctionList::create();
    kqMetaObject::getClassMetaSafe();
    // Second mark: the classes registered from here up to the mark in startUp outlive stopServices
    // and go in shutDown.
    s.baseMetaObjectCount = kqMetaObject::getMetaObjectCount();
    s.baseGenericFieldCount = kqGetStaticMetaFieldCount();
    // Opens the meta object accessors, which answer null or -1 until this is set.
    s.started = true;
    if (s.ownsMemoryContext && s.memoryContext)
        if (s.memoryContext->activate() != kSuccess || s.memoryContext->pushDefaultFrame() != kSuccess)
            kqReportHandler::reportError("Core: the memory context did not start");
    // These calls are made for their side effect of registering the classes, so the results are
    // dropped.
    kqMetaEnum::getClassMetaSafe();
    kqCharList::getClassMetaSafe();
    kqIntList::getClassMetaSafe();
    kqUnsignedIntList::getClassMetaSafe();
    kqSystemTime::getClassMetaSafe();
    kqFloatMetaField::getClassMetaSafe();
    kqLongMetaField::getClassMetaSafe();
    kqUnsignedCharMetaField::getClassMetaSafe();
    kqShortMetaField::getClassMetaSafe();
    kqStaticMetaField::getClassMetaSafe();
    kqCompoundMetaField::getClassMetaSafe();
    kqStringObjectHashTable::getClassMetaSafe();
}

// Builds the services on top of the basic classes. The singletons come before the configuration,
// which is read through the file context, and the configuration comes before the devices, plug-ins
// and job workers that take settings from it.
void startUp(kqCoreState& s)
{
    kqLibrary::getClassMetaSafe();
    s.libraryLoader = kqOsxLibraryLoader::instantiateFromPool(kqGetMemoryPool(kPoolBootstrap));
    s.pluginHelper = kqPluginHelper::instantiateFromPool(kqGetMemoryPool(kPoolBootstrap));
    if (s.pluginHelper && s.libraryLoader)
    {
        s.libraryLoader->addRef(); // the helper's reference field holds one of its own
        s.pluginHelper->_libraryLoader = s.libraryLoader;
    }
    // Third mark: classes registered after this, including those of plug-ins, are the first to go
    // in stopServices.
    s.startMetaObjectCount = kqMetaObject::getMetaObjectCount();
    s.startGenericFieldCount = kqGetStaticMetaFieldCount();
    if (gHooks.createStatistics)
        gHooks.createStatistics();
    // Its registration hook makes the start-up singletons; a class registered before this
    // Core does not run it again, so start-up asks once more (once per Core either way).
    kqSingleton::getClassMetaSafe();
    kqSingleton::createStartupSingletons();
    s.registry = kqNewSystemObject<kqRegistry>();
    if (s.registry)
    {
        // Read before the banner is reported, so the report settings already apply to it.
        loadConfiguration(s);
        kqReportHandler::readConfiguration(s.registry);
    }
    // An answer of 1 from the report handler asks for a break into the debugger; kqCoreRegister
    // treats its mismatch report the same way.
    if (kqReportHandler::reportDetail("\n%s", kBanner) == 1)
        kqCoreBreak();
    if (s.registry)
        addVirtualDevices(s);
    if (s.memoryContext)
        s.memoryContext->captureDefaultFrameManager();
    bool loadPlugins = true;
    if (s.registry)
        s.registry->getBool("Core/@loadPlugins", loadPlugins);
    if (loadPlugins && s.pluginHelper && s.registry)
    {
        s.pluginHelper->addRepositoriesFromRegistry(*s.registry, kqPluginHelper::kDefaultRepositoryName,
                                                    kqPluginHelper::kDefaultLocation);
        // Only the returned list is released.
        if (kqLibraryList* loaded = s.pluginHelper->loadPlugins(kqPluginHelper::kDefaultRepositoryName))
            loaded->release();
    }
    // The object-file classes, loaders and savers, and the resource with its "system" directory.
    kqObjectFilesStartUp(s.registry);
    // Set before the registry is asked, so the version check is on when there is no registry.
    // kqCoreRegister reads the flag after startUp, so the first registration already follows the
    // configuration.
    s.failOnDllVersionMismatch = true;
    s.stringPoolStatisticsLevel = 0;
    if (s.registry)
    {
        s.registry->getBool("Core/@failOnDllVersionMismatch", s.failOnDllVersionMismatch);
        s.registry->getIntByPath("Core/@stringPoolStatisticsLevel", s.stringPoolStatisticsLevel);
    }
    // The pool is handed over before the job system's heap is set up, and the workers start only
    // if that set-up succeeded.
    jqSetMemoryPool(kqGetMemoryPool(kPoolStatic));
    if (jqInitProfileAndHeap(s.registry) == kSuccess)
        jqInitWorkers(s.registry);
    // Shared engine state stays safe from every thread: the switch can only add safety.
    if (kqGetCoreStartupInputs().stringPoolThreadSafe)
        kqStringPool::getDefault()->setThreadSafe(true);
}

// Takes down what startUp built while the basic classes and the memory context still exist. The
// order matters: each step releases things that may still use what a later step removes.
void stopServices(kqCoreState& s)
{
    // The workers stop first, so that no job runs while the services below are being released.
    jqShutdownWorkers();
    jqShutdownProfileAndHeap();
    jqSetMemoryPool(nullptr);
    // Loaded files, the resource, the directory registry and the reference system go while
    // the singletons and the registry they use are still there.
    kqObjectFilesShutDown();
    if (gHooks.releaseStatistics)
        gHooks.releaseStatistics();
    // Set before the callbacks run, so they can tell from the state that the Core is stopping.
    s.shuttingDown = true;
    if (kqFunctionList* callbacks = s.shutdownCallbacks)
    {
        // Runs backwards: the callback added last runs first, while whatever was set up before it
        // is still there.
        for (int32_t i = callbacks->count - 1; i >= 0; --i)
            callbacks->run(i);
        callbacks->destroy();
        // With the list gone, a late kqCoreAddShutdownCallback answers failure.
        s.shutdownCallbacks = nullptr;
    }
    kqMetaSystem::releasePostQueue();
    // Must come before the truncation below, since the loop finds the static fields through their
    // meta objects.
    releaseStaticFields(s.startMetaObjectCount);
    kqDeleteSystemObject(s.registry);
    s.registry = nullptr;
    // The classes go before the context: their side tables and strings are released first.
    kqMetaSystem::truncate(s.startMetaObjectCount, s.startGenericFieldCount);
    kqMetaSystem::releaseSideTables(s.priorListenerCount);
    // Made in the context's pools: they go before it stops.
    if (s.pluginHelper)
        s.pluginHelper->release();
    if (s.libraryLoader)
        s.libraryLoader->release();
    s.pluginHelper = nullptr;
    s.libraryLoader = nullptr;
    // The context is only deactivated here. shutDown destroys it, after the remaining classes are
    // gone.
    if (s.ownsMemoryContext && s.memoryContext && s.memoryContext->isActive())
        s.memoryContext->deactivate();
}

// Removes the remaining classes in two cuts, first to the base mark and then to the count from
// before the Core, and ends with the memory context if the Core owns it.
void shutDown(kqCoreState& s)
{
    releaseStaticFields(s.baseMetaObjectCount);
    // Every getter's cache is invalidated with them: the next call registers afresh.
    kqReleaseMetaEnums();
    kqMetaSystem::truncate(s.baseMetaObjectCount, s.baseGenericFieldCount);
    // Closes the meta object accessors before the last classes are removed.
    s.started = false;
    kqMetaSystem::truncate(s.priorMetaObjectCount, s.priorGenericFieldCount);
    kqMetaSystem::releaseSideTables(s.priorListenerCount);
    // The default string pool is never destroyed: strings may outlive the Core in statics.
    s.alive = false;
    if (s.ownsMemoryContext)
    {
        // The second test leaves a handler alone that someone installed after the Core's own.
        if (s.installedFailureHandler &&
            kqGetMemorySettings().failureCallback == kqDefaultAllocationFailureHandler)
            kqGetMemorySettings().failureCallback = nullptr;
        kqMemoryContext::destroy();
    }
    s.memoryContext = nullptr;
    // Without a Core classes register on first use again, whatever the last Core disabled.
    kqMetaSystem::setRegistrationEnabled(true);
}

} // namespace

// Starts from a zeroed struct, so a field not named here is 0. The pool sizes are in bytes:
// 1048576 is 1 MiB and 16777216 is 16 MiB.
kqCoreParameters kqGetDefaultCoreParameters()
{
    kqCoreParameters p{};
    p.reserved[0] = p.reserved[1] = p.reserved[2] = -1;
    p.defaultMedium = KQ_CORE_MEDIA_AUTO;
    p.fileItemPoolCount = 1024;
    p.maxDeviceBlockSize = 1048576;
    p.metaObjectCapacity = 1024;
    p.bootstrapPoolSize = 1048576;
    p.staticPoolSize = 4194304;
    p.stringPoolSize = 2097152;
    p.stringPoolBlockSize = 16384;
    p.stringPoolBucketCount = 32768; // this platform's: a desktop's tens of thousands of names
    p.objectHandleCapacity = 128;
    p.memoryHandleCapacity = 1024;
    p.defaultPoolSize = 16777216;
    p.defaultPoolChoice = 37;
    p.minimumPoolAlignment = 4;
    return p;
}

// Returns the shared, changeable set. initialise reads it once, so changes belong before the first
// kqCoreRegister; later ones wait for the next start. Being local to the function, it is ready
// even for a call during static initialisation.
kqCoreParameters& kqGetCoreParameters()
{
    static kqCoreParameters p = kqGetDefaultCoreParameters();
    return p;
}

// These inputs are read during startUp. The configuration text is used in place, so it must stay
// valid until the first kqCoreRegister returns.
kqCoreStartupInputs& kqGetCoreStartupInputs()
{
    static kqCoreStartupInputs inputs;
    return inputs;
}

void kqCoreSetServiceHooks(const kqCoreServiceHooks& hooks)
{
    gHooks = hooks;
}

void kqCoreRegister(int headerVersion)
{
    // The count rises before the start-up runs, so a nested call, such as one from a plug-in being
    // loaded, sees 1 and does not start a second Core.
    if (gUseCount++ == 0)
    {
        kqCoreParameters& p = kqGetCoreParameters();
        // The resolved medium is written back, so later readers of the parameters see the actual
        // choice.
        if (p.defaultMedium == KQ_CORE_MEDIA_AUTO)
            p.defaultMedium = KQ_CORE_MEDIA_HOST;
        kqSetDefaultMedium(p.defaultMedium);
        // Plain malloc, because the state is needed before the engine's memory exists and must
        // outlive the context that shutDown destroys.
        void* memory = std::malloc(sizeof(kqCoreState));
        if (!memory)
        {
            // Takes the registration back, so the next call tries the start-up again.
            --gUseCount;
            kqReportHandler::reportInternalError("Core: no memory for the Core state");
            return;
        }
        gState = ::new (memory) kqCoreState{};
        kqMetaSystem::setRegistrationEnabled(true);
        initialise(*gState);
        startUp(*gState);
    }
    // Checked on each call, not just the one that starts the Core. A mismatch is reported, but the
    // registration still counts and needs its kqCoreUnregister.
    if (headerVersion != kqCoreHeaderVersion && gState && gState->failOnDllVersionMismatch)
        if (kqReportHandler::reportError(kVersionMismatch, kqCoreHeaderVersion, headerVersion) == 1)
            kqCoreBreak();
}

void kqCoreUnregister()
{
    if (gUseCount == 0)
        return; // more unregistrations than registrations: nothing is left to stop
    if (--gUseCount != 0 || !gState)
        return;
    // gState still points to the state during both calls, so shutdown callbacks can reach the
    // registry through the accessors.
    stopServices(*gState);
    shutDown(*gState);
    kqCoreState* state = gState;
    gState = nullptr;
    // Placement new on malloc memory needs the destructor call and the free as two separate steps.
    state->~kqCoreState();
    std::free(state);
}

uint64_t kqCoreGetUseCount()
{
    return gUseCount;
}

kqCoreState* kqGetCoreState()
{
    return gState;
}

bool kqCoreIsInitialising()
{
    // True from the beginning of initialise until near the end of shutDown, so also while the Core
    // is simply running.
    return gState && gState->alive;
}

kqRegistry* kqCoreGetRegistry()
{
    return gState ? gState->registry : nullptr;
}

kqResult kqCoreAddShutdownCallback(void (*callback)())
{
    if (!gState || !gState->shutdownCallbacks || !callback)
        return kFailure;
    return gState->shutdownCallbacks->append(callback);
}

void kqCoreSetExecutablePath(const char* argv0)
{
    kqOsxSetExecutableFolder(argv0);
}

KQ_CORE_PLATFORM kqGetCurrentPlatform()
{
    return KQ_CORE_PLATFORM_ZORVA;
}

bool kqPlatformIsLittleEndian(unsigned platform)
{
    // The constant holds one bit per platform number. For 3, 0x19b >> 3 is 0x33, whose low bit is
    // 1, so the answer is true; for 2 it is 0x66, so false. The range test comes first because
    // shifting by 32 or more is undefined.
    return platform <= KQ_CORE_PLATFORM_MAX && ((0x19bu >> platform) & 1u) != 0;
}

kqMetaObject* kqCoreGetMetaObject(int32_t index)
{
    return gState && gState->started ? kqMetaObject::getMetaObjectByIndex(index) : nullptr;
}

int32_t kqCoreGetMetaObjectCount()
{
    // -1 means that no Core is started, which keeps that case apart from a real count.
    return gState && gState->started ? kqMetaObject::getMetaObjectCount() : -1;
}

void kqCoreRemoveMetaObject(kqMetaObject* meta)
{
    if (meta)
        meta->unregister();
}

kqResult kqCoreRemoveMetaEnum(kqMetaEnum* metaEnum)
{
    return kqRemoveMetaEnum(metaEnum);
}

kqMetaField* kqCoreFindGenericMetaField(const char* className)
{
    if (!gState || !gState->started || !className)
        return nullptr;
    return kqFindGenericMetaField(className);
}

void kqCoreReleaseStaticFields(int32_t firstIndex)
{
    // An index of 0 or below covers all registered classes.
    releaseStaticFields(firstIndex);
}

void kqCoreDisableRegistration(kqResult* result)
{
    // The switch cannot fail to clear, so the answer is success: a fixed failure would tell
    // the caller something untrue and nothing else.
    kqMetaSystem::setRegistrationEnabled(false);
    if (result)
        *result = kSuccess;
}

const char* kqCoreGetVersionBanner()
{
    // Static storage: the caller must not free it, and it stays valid after the Core has stopped.
    return kBanner;
}

} // namespace Vyx::Core
