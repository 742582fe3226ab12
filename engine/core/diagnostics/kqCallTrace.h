#pragma once
// The call-trace profiler: function entries and exits reported by code built with the
// compiler's function instrumentation, recorded into arrays made once at set-up. Coverage
// mode keeps the set of functions that ran, trace mode every entry and exit, time mode both
// with a timestamp and the thread. Reports: the functions that never ran, or an XML profile
// of the call tree. Addresses are full 64-bit code addresses.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqBitMask;
class kqMemoryPool;

class kqFunctionCallIntercept : public kqObject
{
    KQ_DECLARE_CLASS(kqFunctionCallIntercept, kqObject)
public:
    enum Mode : int32_t
    {
        kModeCoverage = 0,
        kModeTrace = 1,
        kModeTime = 2,
    };

    static bool _active;
    static bool _recording; // read by the hooks before they lock
    static Mode _mode;
    static int32_t _maxEventCount;
    static int32_t _eventCount;
    static kqUnsignedLongList* _callees;
    static void* _calleesStorage;
    static kqUnsignedLongList* _callers;
    static void* _callersStorage;
    static kqUnsignedLongList* _ticks;
    static void* _ticksStorage;
    static kqIntList* _threads;
    static void* _threadsStorage;
    static kqBitMask* _isEntries;
    static void* _isEntriesStorage;
};

class kqPeepsChild : public kqObject
{
    KQ_DECLARE_CLASS(kqPeepsChild, kqObject)
public:
    int32_t _calls;
    uint64_t _ticks;
};

KQ_DECLARE_HASH_TABLE(kqPeepsChildTable, uint64_t, kqTRef<kqPeepsChild>)

class kqPeepsNode : public kqObject
{
    KQ_DECLARE_CLASS(kqPeepsNode, kqObject)
public:
    uint64_t _address; // the function's start address
    kqStringRef _name;
    int32_t _calls;
    uint64_t _inclusiveTicks;
    uint64_t _exclusiveTicks;
    kqPeepsChildTable* _children; // callee start address -> edge
};

KQ_DECLARE_OBJECT_LIST(kqPeepsNodeList, kqPeepsNode)
KQ_DECLARE_HASH_TABLE(kqPeepsNodeTable, uint64_t, kqTRef<kqPeepsNode>)
KQ_DECLARE_HASH_TABLE(kqPeepsThreadStacks, int32_t, kqTRef<kqPeepsNodeList>)

kqResult kqCallTraceInitialize(kqFunctionCallIntercept::Mode mode, int32_t eventCapacity, kqMemoryPool* pool);
void kqCallTraceShutdown();
kqResult kqCallTraceStart();
void kqCallTracePause();
void kqCallTraceEnter(uintptr_t function, uintptr_t callSite);
void kqCallTraceExit(uintptr_t function, uintptr_t callSite);
// The names of the symbols in the size range (and matching the patterns) that never ran,
// one a line; the coverage percentage of those considered.
kqResult kqCallTraceWriteUncalled(const char* path, int32_t* coverage, const char* include, const char* exclude,
                                  uint32_t minimumSize, uint32_t maximumSize);
kqResult kqCallTraceWriteProfile(const char* path);

// The index, in ascending start addresses, of the symbol that starts at the address or else
// of the one before the first larger start (the first symbol for an address below it); -1
// only without symbols.
int32_t kqFindSymbolIndex(const uint64_t* starts, int32_t count, uint64_t address);

} // namespace Vyx::Core
