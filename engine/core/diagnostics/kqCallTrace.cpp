/*
 * Records the function entries and exits that compiler instrumentation reports, then writes either
 * a list of functions that did not run or an XML time profile. The hooks store events under one
 * lock in arrays allocated beforehand, and drop them once the arrays are full. The order of calls
 * is initialize, start, pause, report, shut down; a report fails while recording is on, in the
 * wrong mode or without events. Both reports map running addresses to symbols by binary search.
 * The profile replays the events in recorded order with one stack per thread.
 */
#include "engine/core/diagnostics/kqCallTrace.h"

#include <cstdio>
#include <atomic>
#include <ctime>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/text/kqRegularExpression.h"
#include "engine/core/text/kqXmlDocument.h"
#include "engine/core/text/kqXmlNode.h"

// Keeps the compiler from adding hook calls to the marked functions. An instrumented function
// called from record would enter the hook again and wait for gLock, which its own thread already
// holds.
#define KQ_NO_TRACE __attribute__((no_instrument_function))

namespace Vyx::Core
{

// True between a successful initialize and the shutdown, whether or not events are being recorded.
bool kqFunctionCallIntercept::_active = false;
bool kqFunctionCallIntercept::_recording = false;
kqFunctionCallIntercept::Mode kqFunctionCallIntercept::_mode = kqFunctionCallIntercept::kModeCoverage;
// Number of slots in the arrays, not the capacity the caller asked for: outside coverage mode it
// is twice that.
int32_t kqFunctionCallIntercept::_maxEventCount = 0;
// Slots filled so far. In coverage mode this is the number of distinct functions, otherwise the
// number of events.
int32_t kqFunctionCallIntercept::_eventCount = 0;
// Sorted and free of duplicates in coverage mode; in the order of recording in the other modes.
kqUnsignedLongList* kqFunctionCallIntercept::_callees = nullptr;
// The list's element array, which the hooks write directly without going through the list. Null
// makes record store nothing.
void* kqFunctionCallIntercept::_calleesStorage = nullptr;
// Call sites, filled in trace and time mode and null in coverage mode.
kqUnsignedLongList* kqFunctionCallIntercept::_callers = nullptr;
void* kqFunctionCallIntercept::_callersStorage = nullptr;
// This list, the thread list and the entry bits exist in time mode alone; slot i of each describes
// event i.
kqUnsignedLongList* kqFunctionCallIntercept::_ticks = nullptr;
void* kqFunctionCallIntercept::_ticksStorage = nullptr;
kqIntList* kqFunctionCallIntercept::_threads = nullptr;
void* kqFunctionCallIntercept::_threadsStorage = nullptr;
kqBitMask* kqFunctionCallIntercept::_isEntries = nullptr;
void* kqFunctionCallIntercept::_isEntriesStorage = nullptr;

namespace
{
// Parallel to kModeValues: a name and its value share an index.
const char* const kModeNames[] = {"kModeCoverage", "kModeTrace", "kModeTime"};
const int32_t kModeValues[] = {0, 1, 2};
} // namespace
KQ_META_ENUM_GETTER(getCallTraceModeEnum, "Mode", kModeNames, kModeValues, false)

using Intercept = kqFunctionCallIntercept;

// The lists belong to set-up and shut-down, never to the class's registration: its
// statics hold them without a count, so unregistering the class never frees them.
KQ_IMPLEMENT_CLASS(kqFunctionCallIntercept)
KQ_FIELDS(kqFunctionCallIntercept)
{
    r.ensure(&kqUnsignedLongList::getClassMetaSafe);
    r.ensure(&kqIntList::getClassMetaSafe);
    r.ensure(&kqBitMask::getClassMetaSafe);
    KQ_STATIC_FIELD("_active", kqBoolMetaField, &Intercept::_active);
    KQ_STATIC_FIELD("_recording", kqBoolMetaField, &Intercept::_recording);
    KQ_STATIC_FIELD("_mode", kqEnumMetaField, &Intercept::_mode).enumType(&getCallTraceModeEnum);
    KQ_STATIC_FIELD("_maxEventCount", kqIntMetaField, &Intercept::_maxEventCount);
    KQ_STATIC_FIELD("_eventCount", kqIntMetaField, &Intercept::_eventCount);
    KQ_STATIC_FIELD("_callees", kqObjectRefMetaField, &Intercept::_callees).target<kqUnsignedLongList>().refCounted(false);
    KQ_STATIC_FIELD("_calleesStorage", kqRawRefMetaField, &Intercept::_calleesStorage);
    KQ_STATIC_FIELD("_callers", kqObjectRefMetaField, &Intercept::_callers).target<kqUnsignedLongList>().refCounted(false);
    KQ_STATIC_FIELD("_callersStorage", kqRawRefMetaField, &Intercept::_callersStorage);
    KQ_STATIC_FIELD("_ticks", kqObjectRefMetaField, &Intercept::_ticks).target<kqUnsignedLongList>().refCounted(false);
    KQ_STATIC_FIELD("_ticksStorage", kqRawRefMetaField, &Intercept::_ticksStorage);
    KQ_STATIC_FIELD("_threads", kqObjectRefMetaField, &Intercept::_threads).target<kqIntList>().refCounted(false);
    KQ_STATIC_FIELD("_threadsStorage", kqRawRefMetaField, &Intercept::_threadsStorage);
    KQ_STATIC_FIELD("_isEntries", kqObjectRefMetaField, &Intercept::_isEntries).target<kqBitMask>().refCounted(false);
    KQ_STATIC_FIELD("_isEntriesStorage", kqRawRefMetaField, &Intercept::_isEntriesStorage);
}

// One caller-to-callee edge. Its calls are counted on entries, while its ticks grow as long as the
// two functions are neighbours on a thread's stack.
KQ_IMPLEMENT_CLASS(kqPeepsChild)
KQ_FIELDS(kqPeepsChild)
{
    KQ_FIELD(_calls);
    KQ_FIELD(_ticks);
}

// One function of the profile, found by its symbol's start address. Calls and ticks from all
// threads add up in the same node.
KQ_IMPLEMENT_CLASS(kqPeepsNode)
KQ_FIELDS(kqPeepsNode)
{
    r.ensure(&kqPeepsChildTable::getClassMetaSafe);
    KQ_FIELD(_address);
    KQ_FIELD(_name);
    KQ_FIELD(_calls);
    KQ_FIELD(_inclusiveTicks);
    KQ_FIELD(_exclusiveTicks);
    // nodeFor activates this table but does not create it, and gives up on a node that lacks one.
    KQ_FIELD(_children).construct(true).reconstruct(true);
}

KQ_OBJECT_LIST_ROWS(kqPeepsNodeList, kqPeepsNode)

#define KQ_PEEPS_TABLE_ROWS(X, KeyKind)                                                                      \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();                     \
        r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<KeyKind>();                                   \
    }
KQ_PEEPS_TABLE_ROWS(kqPeepsChildTable, kqUnsignedLongMetaField)
KQ_PEEPS_TABLE_ROWS(kqPeepsNodeTable, kqUnsignedLongMetaField)
KQ_PEEPS_TABLE_ROWS(kqPeepsThreadStacks, kqIntMetaField)
#undef KQ_PEEPS_TABLE_ROWS

namespace
{

// Lives as long as the process: a hook that raced a shut-down never meets a destroyed lock.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
// What the hooks test before they lock; _recording mirrors it for the class's readers. The
// hooks never read the class's statics without the lock, which registration also writes.
std::atomic<bool> gRecording{false};

KQ_NO_TRACE bool recording()
{
    // Pairs with the release store in setRecording. A true result is just a first filter for the
    // hooks; record asks again under the lock.
    return gRecording.load(std::memory_order_acquire);
}

// Shutdown and pause call this with gLock held and recording possibly still on, so a hook call
// from in here would wait for a lock its own thread holds.
KQ_NO_TRACE void setRecording(bool on)
{
    gRecording.store(on, std::memory_order_release);
    Intercept::_recording = on;
}

// Monotonic time in nanoseconds: 2 s and 5 ns give 2000000005. The clock does not run backwards
// and record reads it under the lock, so ticks never fall from one event to the next and their
// differences cannot wrap.
KQ_NO_TRACE uint64_t now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

KQ_NO_TRACE int32_t threadId()
{
    // Cached per thread, so the system call is made once per thread and not once per event.
    thread_local int32_t id = int32_t(syscall(SYS_gettid));
    return id;
}

// Accepts null and leaves the pointer null, so a second call on the same pointer does nothing.
template <class L> void releaseList(L*& list)
{
    if (list)
        list->release();
    list = nullptr;
}

// A list of n zeroed elements; its element array stays put while the profiler is set up.
template <class L> L* makeList(int32_t n, kqMemoryPool* pool, void** storage)
{
    L* list = L::instantiateFromPool(pool);
    // A list that cannot get its elements is dropped at once, so the caller sees either a
    // full-sized list with its storage set or null for both.
    if (list && list->setCount(n) != kSuccess)
        releaseList(list);
    *storage = list ? static_cast<void*>(list->data()) : nullptr;
    return list;
}

// Stores one event, or nothing when recording has stopped, the arrays are full, or an exit arrives
// in coverage mode.
KQ_NO_TRACE void record(uintptr_t function, uintptr_t callSite, bool entry)
{
    pthread_mutex_lock(&gLock);
    // Checked again under the lock: a shut-down in between has taken the arrays.
    if (recording() && Intercept::_calleesStorage && Intercept::_eventCount < Intercept::_maxEventCount &&
        (entry || Intercept::_mode != Intercept::kModeCoverage))
    {
        auto* callees = static_cast<uint64_t*>(Intercept::_calleesStorage);
        const int32_t n = Intercept::_eventCount;
        if (Intercept::_mode == Intercept::kModeCoverage)
        {
            // Lower-bound search for the function's sorted place. With 0x10 and 0x30 stored, 0x20
            // ends at low = 1; 0x30 moves to slot 2 and 0x20 takes slot 1. A function already
            // present uses no slot, so coverage capacity counts functions and not calls.
            int32_t low = 0, high = n;
            while (low < high)
            {
                int32_t mid = (low + high) / 2;
                if (callees[mid] < function)
                    low = mid + 1;
                else
                    high = mid;
            }
            if (low == n || callees[low] != function)
            {
                for (int32_t i = n; i > low; --i)
                    callees[i] = callees[i - 1];
                callees[low] = function;
                ++Intercept::_eventCount;
            }
        }
        else
        {
            callees[n] = function;
            static_cast<uint64_t*>(Intercept::_callersStorage)[n] = callSite;
            if (Intercept::_mode == Intercept::kModeTime)
            {
                static_cast<uint64_t*>(Intercept::_ticksStorage)[n] = now();
                static_cast<int32_t*>(Intercept::_threadsStorage)[n] = threadId();
                // Event 37 is bit 5 of word 1. The profile reads the bits back with testBit, so
                // this arithmetic must match the layout of kqBitMask. Exits clear their bit
                // explicitly and do not rely on what the word held.
                auto* words = static_cast<uint32_t*>(Intercept::_isEntriesStorage);
                if (entry)
                    words[n / 32] |= 1u << (n % 32);
                else
                    words[n / 32] &= ~(1u << (n % 32));
            }
            // Raised after the slot is filled; entries below the count are complete.
            ++Intercept::_eventCount;
        }
    }
    pthread_mutex_unlock(&gLock);
}

} // namespace

// Can be called when nothing is set up: the pointers are null then and the releases do nothing.
void kqCallTraceShutdown()
{
    pthread_mutex_lock(&gLock);
    setRecording(false);
    Intercept::_active = false;
    // The lists are moved into locals and the statics cleared under the lock. A hook that gets the
    // lock afterwards finds recording off and no storage, so the releases after the unlock cannot
    // pull an array away from a running store.
    kqUnsignedLongList* callees = Intercept::_callees;
    kqUnsignedLongList* callers = Intercept::_callers;
    kqUnsignedLongList* ticks = Intercept::_ticks;
    kqIntList* threads = Intercept::_threads;
    kqBitMask* entries = Intercept::_isEntries;
    Intercept::_callees = Intercept::_callers = Intercept::_ticks = nullptr;
    Intercept::_threads = nullptr;
    Intercept::_isEntries = nullptr;
    Intercept::_calleesStorage = Intercept::_callersStorage = Intercept::_ticksStorage = nullptr;
    Intercept::_threadsStorage = Intercept::_isEntriesStorage = nullptr;
    Intercept::_eventCount = 0;
    Intercept::_maxEventCount = 0;
    pthread_mutex_unlock(&gLock);
    releaseList(callees);
    releaseList(callers);
    releaseList(ticks);
    releaseList(threads);
    releaseList(entries);
}

kqResult kqCallTraceInitialize(kqFunctionCallIntercept::Mode mode, int32_t eventCapacity, kqMemoryPool* pool)
{
    kqFunctionCallIntercept::getClassMetaSafe();
    // A second initialize succeeds but keeps the first mode, capacity and events. Changing the
    // mode takes a shutdown first.
    if (Intercept::_active)
        return kSuccess;
    // The upper limit leaves room for the doubling below: 2^28 becomes 2^29, which still fits in
    // int32_t.
    if (eventCapacity <= 0 || eventCapacity > (1 << 28) || mode < Intercept::kModeCoverage ||
        mode > Intercept::kModeTime)
        return kFailure;
    // Turns recording off and clears earlier state, so record does not look at the storage
    // pointers while makeList sets them below.
    kqCallTraceShutdown();
    // A call produces an entry and an exit, so a capacity of 1000 calls needs 2000 slots. Coverage
    // mode ignores exits and needs one slot per function.
    const int32_t n = mode == Intercept::kModeCoverage ? eventCapacity : 2 * eventCapacity;
    kqUnsignedLongList* callees = makeList<kqUnsignedLongList>(n, pool, &Intercept::_calleesStorage);
    kqUnsignedLongList* callers = nullptr;
    kqUnsignedLongList* ticks = nullptr;
    kqIntList* threads = nullptr;
    kqBitMask* entries = nullptr;
    bool ready = callees != nullptr;
    if (ready && mode != Intercept::kModeCoverage)
    {
        callers = makeList<kqUnsignedLongList>(n, pool, &Intercept::_callersStorage);
        ready = callers != nullptr;
    }
    if (ready && mode == Intercept::kModeTime)
    {
        ticks = makeList<kqUnsignedLongList>(n, pool, &Intercept::_ticksStorage);
        threads = makeList<kqIntList>(n, pool, &Intercept::_threadsStorage);
        entries = kqBitMask::instantiateFromPool(pool);
        // Evaluated for the whole group, so one failed allocation makes the set-up fail even if
        // the others worked.
        ready = ticks && threads && entries && entries->setBitCount(unsigned(n)) == kSuccess;
        Intercept::_isEntriesStorage = entries ? static_cast<void*>(entries->data()) : nullptr;
    }
    pthread_mutex_lock(&gLock);
    // The pointers are published even when something is missing; that is how the shutdown below
    // finds and releases the lists that were made.
    Intercept::_callees = callees;
    Intercept::_callers = callers;
    Intercept::_ticks = ticks;
    Intercept::_threads = threads;
    Intercept::_isEntries = entries;
    Intercept::_mode = mode;
    Intercept::_eventCount = 0;
    Intercept::_maxEventCount = n;
    Intercept::_active = true;
    pthread_mutex_unlock(&gLock);
    if (!ready)
    {
        kqCallTraceShutdown();
        return kFailure;
    }
    return kSuccess;
}

// Needs a successful initialize. After a pause it carries on behind the events already stored,
// since the count is not reset.
kqResult kqCallTraceStart()
{
    if (!Intercept::_active)
        return kFailure;
    setRecording(true);
    return kSuccess;
}

void kqCallTracePause()
{
    // Taken once: no hook is between its check and its store when the pause returns.
    pthread_mutex_lock(&gLock);
    setRecording(false);
    pthread_mutex_unlock(&gLock);
}

KQ_NO_TRACE void kqCallTraceEnter(uintptr_t function, uintptr_t callSite)
{
    // Without recording a hook costs one atomic load and takes no lock.
    if (!recording())
        return;
    record(function, callSite, true);
}

KQ_NO_TRACE void kqCallTraceExit(uintptr_t function, uintptr_t callSite)
{
    if (!recording())
        return;
    record(function, callSite, false); // coverage mode drops exits under the lock
}

// Needs starts in ascending order. With starts 0x100, 0x200 and 0x300, address 0x250 ends at low =
// 2 and gives index 1, while 0x50 gives 0. The result is -1 for a null or empty array alone.
int32_t kqFindSymbolIndex(const uint64_t* starts, int32_t count, uint64_t address)
{
    if (!starts || count <= 0)
        return -1;
    int32_t low = 0, high = count; // the first start above the address
    while (low < high)
    {
        int32_t mid = (low + high) / 2;
        if (starts[mid] <= address)
            low = mid + 1;
        else
            high = mid;
    }
    // Sizes are not consulted: code between symbols (and before the first) counts for the
    // symbol before it (or the first).
    return low > 0 ? low - 1 : 0;
}

namespace
{

// The symbol table for the length of one report. Names, addresses and sizes are parallel, and the
// destructor also releases what a failed load left behind.
struct Symbols
{
    kqStringRefList* names = nullptr;
    kqUnsignedLongList* addresses = nullptr;
    kqUnsignedIntList* sizes = nullptr;
    uintptr_t loadOffset = 0;

    ~Symbols()
    {
        releaseList(names);
        releaseList(addresses);
        releaseList(sizes);
    }
    bool load()
    {
        kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
        names = kqStringRefList::instantiateFromPool(pool);
        addresses = kqUnsignedLongList::instantiateFromPool(pool);
        sizes = kqUnsignedIntList::instantiateFromPool(pool);
        kqProgramSymbolContext* context = kqProgramSymbolContext::getInstance();
        loadOffset = kqGetProgramLoadOffset();
        // Equal counts are required because the reports use one index in all three lists.
        return names && addresses && sizes && context && context->getSymbols(names, addresses, sizes) == kSuccess &&
               addresses->getCount() == names->getCount() && sizes->getCount() == names->getCount();
    }
    // Valid after a successful load, which guarantees the list exists.
    int32_t count() const { return addresses->getCount(); }
    // Running addresses are the map's plus the program's load offset.
    int32_t find(uint64_t running) const
    {
        // With a load offset of 0x555500000000, running address 0x555500001234 is looked up as
        // 0x1234. The search relies on the context delivering ascending addresses.
        return kqFindSymbolIndex(addresses->data(), count(), running - loadOffset);
    }
};

// The tables' key of a start address: 0 is their empty key, so code outside every symbol
// (start 0) is kept under an address no function starts at.
uint64_t tableKey(uint64_t start)
{
    // The XML output turns this substitute back into 0, so readers of the file never meet it.
    return start ? start : ~uint64_t(0);
}

// Recording must be off because the reports read the arrays without taking the lock.
bool reportable(Intercept::Mode mode)
{
    return Intercept::_active && Intercept::_mode == mode && !recording() && Intercept::_eventCount > 0;
}

} // namespace

kqResult kqCallTraceWriteUncalled(const char* path, int32_t* coverage, const char* include, const char* exclude,
                                  uint32_t minimumSize, uint32_t maximumSize)
{
    if (!path || !reportable(Intercept::kModeCoverage))
        return kFailure;
    kqFile* file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!file)
        return kFailure;
    if (file->open(path, kqFile::kModeWrite) != kSuccess)
    {
        file->release();
        return kFailure;
    }
    Symbols symbols;
    if (!symbols.load())
    {
        file->release();
        return kFailure;
    }
    // One flag per symbol. Several recorded addresses that fall to the same symbol set the same
    // flag.
    std::vector<bool> ran(size_t(symbols.count()), false);
    const auto* callees = static_cast<const uint64_t*>(Intercept::_calleesStorage);
    for (int32_t i = 0; i < Intercept::_eventCount; ++i)
    {
        int32_t index = symbols.find(callees[i]);
        if (index >= 0)
            ran[size_t(index)] = true;
    }
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
    kqRegularExpression* includeRe = include ? kqRegularExpression::instantiateFromPool(pool) : nullptr;
    kqRegularExpression* excludeRe = exclude ? kqRegularExpression::instantiateFromPool(pool) : nullptr;
    // An include pattern that does not compile lets no symbol through, so nothing is considered;
    // an exclude pattern that does not compile excludes nothing.
    bool includeOk = includeRe && includeRe->compile(include);
    bool excludeOk = excludeRe && excludeRe->compile(exclude);
    int32_t considered = 0, missed = 0;
    for (int32_t i = 0; i < symbols.count(); ++i)
    {
        uint32_t size = (*symbols.sizes)[i];
        const char* name = (*symbols.names)[i].c_str();
        if (size < minimumSize || size > maximumSize || !name)
            continue;
        if (include && (!includeOk || !includeRe->match(name)))
            continue;
        if (exclude && excludeOk && excludeRe->match(name))
            continue;
        ++considered;
        if (!ran[size_t(i)])
        {
            file->printf("%s\n", name);
            ++missed;
        }
    }
    if (coverage)
        *coverage = considered ? 100 - missed * 100 / considered : 0;
    if (includeRe)
        includeRe->release();
    if (excludeRe)
        excludeRe->release();
    kqResult result = file->close();
    file->release();
    return result;
}

kqResult kqCallTraceWriteProfile(const char* path)
{
    if (!path || !reportable(Intercept::kModeTime))
        return kFailure;
    Symbols symbols;
    if (!symbols.load() || symbols.count() == 0)
        return kFailure;
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
    kqPeepsNodeTable* nodes = kqPeepsNodeTable::instantiateFromPool(pool);
    kqPeepsThreadStacks* stacks = kqPeepsThreadStacks::instantiateFromPool(pool);
    kqXmlDocument* doc = kqXmlDocument::instantiateFromPool(pool);
    // Both tables must be activated before the replay looks anything up in them.
    kqResult result = nodes && stacks && doc && nodes->activate(32768) == kSuccess && stacks->activate(64) == kSuccess
                          ? kSuccess
                          : kFailure;
    // Finds or makes the node for a symbol index. The pointer it returns is borrowed from the
    // table and stays valid until the table is released at the end.
    auto nodeFor = [&](int32_t index) -> kqPeepsNode* {
        const uint64_t start = index >= 0 ? (*symbols.addresses)[index] : 0;
        if (kqTRef<kqPeepsNode>* found = nodes->find(tableKey(start)))
            return found->get();
        kqPeepsNode* node = kqPeepsNode::instantiateFromPool(pool);
        if (!node)
            return nullptr;
        node->_address = start;
        node->_name = index >= 0 ? (*symbols.names)[index] : kqStringRef("Unknown");
        bool held = node->_children && node->_children->activate(8) == kSuccess &&
                    nodes->insert(tableKey(start), kqTRef<kqPeepsNode>(node));
        node->release(); // the table holds it, or it goes
        return held ? node : nullptr;
    };
    const auto* callees = static_cast<const uint64_t*>(Intercept::_calleesStorage);
    const auto* callers = static_cast<const uint64_t*>(Intercept::_callersStorage);
    const auto* ticks = static_cast<const uint64_t*>(Intercept::_ticksStorage);
    const auto* threads = static_cast<const int32_t*>(Intercept::_threadsStorage);
    // Each thread's time runs from its own previous event: another thread's events between
    // two of this one's are no part of its functions' time.
    std::unordered_map<int32_t, uint64_t> previous;
    for (int32_t i = 0; result == kSuccess && i < Intercept::_eventCount; ++i)
    {
        const int32_t thread = threads[i];
        auto last = previous.find(thread);
        // A thread's first event has no predecessor and gets 0. With thread 7 at 100 and 160 and
        // thread 9 at 130, thread 7's second event gets 60 and not 30.
        const uint64_t delta = last == previous.end() ? 0 : ticks[i] - last->second;
        previous[thread] = ticks[i];
        const bool entry = Intercept::_isEntries->testBit(unsigned(i));
        const int32_t calleeIndex = symbols.find(callees[i]);
        if (calleeIndex < 0)
            continue; // a function outside the listed symbols
        // The caller is the symbol around the call site, which need not be the function on top of
        // the thread's stack.
        kqPeepsNode* caller = nodeFor(symbols.find(callers[i]));
        kqPeepsNode* callee = nodeFor(calleeIndex);
        if (!caller || !callee || !caller->_children)
        {
            result = kFailure;
            break;
        }
        // The edge is made on exits as well as entries, but its calls are counted on entries
        // alone.
        kqPeepsChild* edge = nullptr;
        if (kqTRef<kqPeepsChild>* found = caller->_children->find(tableKey(callee->_address)))
            edge = found->get();
        else if ((edge = kqPeepsChild::instantiateFromPool(pool)) != nullptr)
        {
            bool held = caller->_children->insert(tableKey(callee->_address), kqTRef<kqPeepsChild>(edge));
            edge->release();
            if (!held)
                edge = nullptr;
        }
        kqPeepsNodeList* stack = nullptr;
        if (kqTRef<kqPeepsNodeList>* found = stacks->find(thread))
            stack = found->get();
        else if ((stack = kqPeepsNodeList::instantiateFromPool(pool)) != nullptr)
        {
            bool held = stacks->insert(thread, kqTRef<kqPeepsNodeList>(stack));
            stack->release();
            if (!held)
            {
                result = kFailure;
                break;
            }
            // A thread's stack starts with the function that was already running: the caller if
            // the first event is an entry, the callee if it is an exit. That running call is
            // counted here, as its entry was not recorded.
            kqPeepsNode* first = entry ? caller : callee;
            stack->append(first);
            ++first->_calls;
        }
        if (!edge || !stack)
        {
            result = kFailure;
            break;
        }
        // The time since the thread's last event is charged before the stack changes, because the
        // old top was running during it. Main enters A at 100, A enters B at 130, B exits at 150:
        // A gets 30 exclusive and 50 inclusive, B gets 20 of both.
        if (stack->size())
        {
            (*stack)[stack->size() - 1]->_exclusiveTicks += delta;
            for (kqPeepsNode* n : *stack)
                n->_inclusiveTicks += delta;
            // Recursion can put the same pair on the stack twice. For A, B, A, B the edge from A
            // to B is credited once per event, not twice.
            std::vector<std::pair<uint64_t, uint64_t>> credited;
            for (int32_t k = 0; k + 1 < stack->size(); ++k)
            {
                kqPeepsNode* lower = (*stack)[k];
                kqPeepsNode* upper = (*stack)[k + 1];
                std::pair<uint64_t, uint64_t> pair(lower->_address, upper->_address);
                bool seen = false;
                for (const auto& p : credited)
                    seen = seen || p == pair;
                if (seen)
                    continue;
                credited.push_back(pair);
                kqTRef<kqPeepsChild>* child =
                    lower->_children ? lower->_children->find(tableKey(upper->_address)) : nullptr;
                // There may be no such edge: edges come from call sites, while the stack holds the
                // functions whose events were recorded.
                if (child)
                    (*child)->_ticks += delta;
            }
        }
        if (entry)
        {
            ++callee->_calls;
            ++edge->_calls;
            stack->append(callee);
        }
        else if (stack->size())
        {
            // The top is taken off without looking at the callee, which relies on a thread's
            // entries and exits being properly nested.
            stack->remove(stack->size() - 1);
        }
    }
    // After a failed replay no document is built and print is not reached.
    kqXmlNode* root = result == kSuccess ? doc->createRootElement("profile") : nullptr;
    if (result == kSuccess && !root)
        result = kFailure;
    if (root)
    {
        // Walks the table's slots, so functions appear in table order and not sorted by address or
        // time.
        for (uint32_t slot = 0; slot < nodes->getCapacity(); ++slot)
        {
            if (!nodes->isValid(slot))
                continue;
            kqPeepsNode* node = nodes->valueAt(slot).get();
            kqXmlNode* func = doc->createElement("func");
            if (!node || !func)
                continue;
            kqXmlAppendChild(root, func);
            // A link-time address without the load offset. Child elements use the same form, so a
            // child's "addr" leads to the matching "func" element.
            kqXmlSetInt64Attribute(func, "addr", int64_t(node->_address));
            kqXmlSetIntAttribute(func, "calls", node->_calls);
            kqXmlSetInt64Attribute(func, "excl", int64_t(node->_exclusiveTicks));
            kqXmlSetInt64Attribute(func, "incl", int64_t(node->_inclusiveTicks));
            kqXmlSetAttribute(func, "name", node->_name.isNull() ? "" : node->_name.c_str());
            kqPeepsChildTable* children = node->_children;
            for (uint32_t c = 0; children && c < children->getCapacity(); ++c)
            {
                if (!children->isValid(c))
                    continue;
                kqXmlNode* child = doc->createElement("child");
                if (!child)
                    continue;
                kqXmlAppendChild(func, child);
                const uint64_t key = children->keyAt(c);
                kqXmlSetInt64Attribute(child, "addr", int64_t(key == tableKey(0) ? 0 : key));
                kqXmlSetIntAttribute(child, "calls", children->valueAt(c)->_calls);
                kqXmlSetInt64Attribute(child, "time", int64_t(children->valueAt(c)->_ticks));
            }
        }
        // The profile's outcome is that of writing the document.
        result = doc->print(path);
    }
    if (doc)
        doc->release();
    if (stacks)
        stacks->release();
    // Releasing the tables last gives up the references that kept the borrowed node and edge
    // pointers valid.
    if (nodes)
        nodes->release();
    return result;
}

} // namespace Vyx::Core

// The compiler's instrumentation calls these on every entry and exit of an instrumented
// function; they are themselves never instrumented.
extern "C" KQ_NO_TRACE void __cyg_profile_func_enter(void* function, void* callSite)
{
    Vyx::Core::kqCallTraceEnter(reinterpret_cast<uintptr_t>(function), reinterpret_cast<uintptr_t>(callSite));
}

// Exits matter to time mode, where they take functions off the replayed stacks; without them the
// stacks would only grow.
extern "C" KQ_NO_TRACE void __cyg_profile_func_exit(void* function, void* callSite)
{
    Vyx::Core::kqCallTraceExit(reinterpret_cast<uintptr_t>(function), reinterpret_cast<uintptr_t>(callSite));
}
