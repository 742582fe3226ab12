#pragma once
// The engine Core's lifecycle: the first kqCoreRegister creates the one Core state, builds
// the memory context and the string pool, registers the classes the Core needs itself,
// loads the configuration and starts the services; the last kqCoreUnregister stops them,
// runs the shut-down callbacks last to first, unregisters every class registered since and
// destroys the memory context. Every other class registers on first use, with or without a
// Core, and registers again after the Core was shut down.
//
// Registration and unregistration run on the host's registering thread and are not locked.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqMemoryContext;
class kqRegistry;
class kqPluginHelper;
class kqLibraryLoader;
class kqMetaObject;
class kqMetaField;
class kqMetaEnum;
struct kqFunctionList;

// The version of the Core headers; every user passes the version it was built with.
inline constexpr int kqCoreHeaderVersion = 0x60200;

enum KQ_CORE_PLATFORM : unsigned
{
    KQ_CORE_PLATFORM_DEFAULT = 0,
    KQ_CORE_PLATFORM_WIN32 = 1,
    KQ_CORE_PLATFORM_WII = 2,
    KQ_CORE_PLATFORM_PS2_DEPRECATED = 3,
    KQ_CORE_PLATFORM_ZORVA = 4,
    KQ_CORE_PLATFORM_XENON = 5,
    KQ_CORE_PLATFORM_PS3 = 6,
    KQ_CORE_PLATFORM_OSX = 7,
    KQ_CORE_PLATFORM_MAX = 8,
};

// Start-up parameters the host may change before its first registration.
struct kqCoreParameters
{
    int32_t reserved[3];        // -1 each; read by nothing
    int32_t defaultMedium;      // KQ_CORE_MEDIA_AUTO until the first registration makes it HOST
    int32_t fileItemPoolCount;  // work items, descriptors and file names of the file context
    int32_t maxDeviceBlockSize; // upper bound of a storage device's block size
    int32_t metaObjectCapacity; // initial capacity of the class list
    int32_t bootstrapPoolSize;
    int32_t staticPoolSize;
    int32_t stringPoolSize;
    int32_t stringPoolBlockSize;
    int32_t stringPoolBucketCount;
    int32_t objectHandleCapacity;
    int32_t memoryHandleCapacity;
    int32_t defaultPoolSize;
    int32_t defaultPoolChoice; // 37: a Default pool of its own; else the ID whose pool serves
    int32_t minimumPoolAlignment;
};
kqCoreParameters& kqGetCoreParameters();
// The built-in values (what kqGetCoreParameters holds until the host changes it).
kqCoreParameters kqGetDefaultCoreParameters();

// Start-up inputs, set by the host before registering.
struct kqCoreStartupInputs
{
    const char* configurationText = nullptr; // null: the Core's built-in document
    const char* configurationFile = nullptr; // merged over the text, its values winning
    uint32_t objectHandlePoolSize = 0;       // 0: the object-handle capacity
    bool stringPoolThreadSafe = false;
};
kqCoreStartupInputs& kqGetCoreStartupInputs();

// The statistic context joins start-up and stop here once it exists. Each hook may be null.
struct kqCoreServiceHooks
{
    void (*createStatistics)() = nullptr;  // start-up: the statistic context
    void (*releaseStatistics)() = nullptr; // stop
};
void kqCoreSetServiceHooks(const kqCoreServiceHooks& hooks);

struct kqCoreState
{
    bool started; // the meta-object system is ready
    int32_t baseMetaObjectCount;
    int32_t baseGenericFieldCount;
    int32_t startMetaObjectCount;
    int32_t startGenericFieldCount;
    bool alive;
    bool shuttingDown;
    kqFunctionList* shutdownCallbacks; // System pool
    kqMemoryContext* memoryContext;
    kqRegistry* registry;
    kqPluginHelper* pluginHelper;
    kqLibraryLoader* libraryLoader;
    bool failOnDllVersionMismatch;
    int32_t stringPoolStatisticsLevel;
    // What the process had before this Core: it stays when the Core goes.
    int32_t priorMetaObjectCount;
    int32_t priorGenericFieldCount;
    int32_t priorListenerCount;
    bool ownsMemoryContext;
    bool installedFailureHandler;
};

void kqCoreRegister(int headerVersion);
void kqCoreUnregister();
uint64_t kqCoreGetUseCount();
kqCoreState* kqGetCoreState();
// True from the start of initialisation until the end of shut-down.
bool kqCoreIsInitialising();
// The configuration registry while the Core runs, else null.
kqRegistry* kqCoreGetRegistry();

// Appends to the shut-down callbacks (run last to first); failure without a Core.
kqResult kqCoreAddShutdownCallback(void (*callback)());
// The folder of the program path (up to its last '/') becomes the application folder.
void kqCoreSetExecutablePath(const char* argv0);
KQ_CORE_PLATFORM kqGetCurrentPlatform();
bool kqPlatformIsLittleEndian(unsigned platform);

// The class list while the Core runs: null and -1 otherwise.
kqMetaObject* kqCoreGetMetaObject(int32_t index);
int32_t kqCoreGetMetaObjectCount();
void kqCoreRemoveMetaObject(kqMetaObject* meta);
kqResult kqCoreRemoveMetaEnum(kqMetaEnum* metaEnum);
// The shared generic field of the field class of that name, while the Core runs.
kqMetaField* kqCoreFindGenericMetaField(const char* className);
// Destructs the static values of the classes from the end of the list down to firstIndex.
void kqCoreReleaseStaticFields(int32_t firstIndex);
// No further class is created or registered; the result is success.
void kqCoreDisableRegistration(kqResult* result);

// The version banner start-up reports (two lines between blank lines).
const char* kqCoreGetVersionBanner();
// The Core's sections of the built-in configuration document.
const char* kqCoreBuiltInConfiguration();
// Where start-up writes the configuration text while it parses it.
inline constexpr const char* kqCoreConfigurationPath = "ram:/quorin.xml";

// Stops in the debugger when one is attached (a no-op otherwise).
void kqCoreBreak();

} // namespace Vyx::Core
