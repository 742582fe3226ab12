/*
 * Walks a scene graph by looking up a function for each node's class index and calling it, on the
 * calling thread or in batches on a job queue. Functions are registered per traversal class and
 * copied down to derived traversal classes; each instance flattens those records into a table.
 * When the root is heavy enough, a scheduler records light nodes into the input streams of further
 * instances, and workers run them and write commands to their output streams for replay. Instances
 * are owned by the traversal's lists and recycled through a pool at endFrame, which first waits
 * for the jobs. The heaps behind the streams are process-wide and must be set up before an
 * instance begins.
 */
#include "engine/sg/traversal/kqTraversal.h"

#include <atomic>
#include <new>
#include <thread>
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversalNodes.h"
#include "engine/sg/traversal/kqTraversalVector.h"

namespace Vyx::Sg
{

using Core::kqMetaObject;
using Core::kqReportHandler;

namespace
{

using Records = kqPlainVector<kqTraversalNodeProperties>;

// Gives null for a null pointer and for a meta object of another kind, so callers test the result
// rather than checking the class first.
kqTraversalMetaObject* traversalMeta(kqMetaObject* meta)
{
    return dynamic_cast<kqTraversalMetaObject*>(meta);
}

// Lower bound on _nodeId.
int32_t lowerBound(const kqTraversalNodeProperties* records, int32_t count, int32_t nodeId)
{
    // Halves the range [lo, hi) until it is empty. With ids 2, 5, 9 and nodeId 5: mid 1 holds 5,
    // so hi becomes 1; mid 0 holds 2, so lo becomes 1, and 1 is returned. An id above all others
    // gives count, so the result must be checked before it is used as an index.
    int32_t lo = 0, hi = count;
    while (lo < hi)
    {
        int32_t mid = (lo + hi) / 2;
        if (records[mid]._nodeId < nodeId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The returned pointer points into the vector's own storage, so it must not be kept across a later
// putIn on the same vector, which may move the records.
const kqTraversalNodeProperties* findIn(const Core::kqVectorValue& v, int32_t nodeId)
{
    auto* records = static_cast<const kqTraversalNodeProperties*>(v._storage._block);
    int32_t count = int32_t(v._count);
    int32_t at = records ? lowerBound(records, count, nodeId) : 0;
    return at < count && records[at]._nodeId == nodeId ? records + at : nullptr;
}

// Keeps the vector sorted by _nodeId with one record per id: an existing record is overwritten in
// place, a new one goes in at its lower bound. The binary search in findIn depends on this order,
// so records should enter these vectors through here.
bool putIn(Core::kqVectorValue& v, const kqTraversalNodeProperties& record)
{
    Records r{v};
    int32_t at = r.data() ? lowerBound(r.data(), r.count(), record._nodeId) : 0;
    if (at < r.count() && r[at]._nodeId == record._nodeId)
    {
        r[at] = record;
        return true;
    }
    return r.insertAt(at, record);
}

// The node class index of a node class's parent class, or -1 above kqNode.
int32_t parentNodeId(const kqMetaObject* nodeClass)
{
    kqMetaObject* node = NodeAccess::nodeClass();
    const kqMetaObject* parent = nodeClass ? nodeClass->_parent : nullptr;
    return parent && node && parent->isOfType(node) ? parent->_id : -1;
}

// The heaps behind the streams and attribute copies: process-wide, made once per Core run.
// Never destroyed at exit: their bitmaps belong to pools that may be gone by then (a
// process that never shut the Core down).
Core::jqAtomicHeap& heapAt(int which)
{
    // Raw storage with placement new means no destructor is registered for exit. The
    // function-local statics are constructed on first use, and the two heaps are made together.
    alignas(Core::jqAtomicHeap) static unsigned char storage[2][sizeof(Core::jqAtomicHeap)];
    static Core::jqAtomicHeap* heaps[2] = {new (storage[0]) Core::jqAtomicHeap(),
                                           new (storage[1]) Core::jqAtomicHeap()};
    return *heaps[which];
}
Core::jqAtomicHeap& mainHeap()
{
    return heapAt(0);
}
Core::jqAtomicHeap& tempHeap()
{
    return heapAt(1);
}
int32_t gBlockSize = kqTraversal::kDefaultBlockSize;
int32_t gBlockCount = kqTraversal::kDefaultBlockCount;
// One bit per kind of error already reported. releaseStatics clears it, so a later run can report
// again.
std::atomic<uint32_t> gReported{0};

// The values are combined in one mask, so each must be a separate power of two.
enum ReportBit : uint32_t
{
    kReportBadHandle = 1,
    kReportTableFailed = 2,
};

void reportOnce(uint32_t bit, const char* text, int32_t value)
{
    // fetch_or returns the bits as they were before, so when several threads hit the same error at
    // once, exactly one sees the bit clear and reports it.
    if (!(gReported.fetch_or(bit) & bit))
        kqReportHandler::reportError(text, value);
}

// An int setting inside [low, high] (and a power of two when asked); otherwise the default,
// reported.
int32_t readSetting(const char* path, int32_t fallback, int32_t low, int32_t high, bool powerOfTwo)
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    int value = fallback;
    if (!registry || registry->getIntByPath(path, value) != Core::kSuccess)
        return fallback;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 4097 & 4096
    // is 4096. Zero passes that test too, so the low bound has to exclude it. The range is tested
    // first, which keeps value - 1 from being computed for a value below low.
    bool ok = value >= low && value <= high && (!powerOfTwo || (value & (value - 1)) == 0);
    if (!ok)
    {
        kqReportHandler::reportError("%s: %d is not %s %d to %d; %d is used", path, value,
                                     powerOfTwo ? "a power of two from" : "within", low, high, fallback);
        return fallback;
    }
    return value;
}

// Command 3: a node handed back to the calling thread, run on the traversal's calling-thread
// instance with the state block the job recorded after the node.
void traverseOnCpu(kqTraversalInstance* instance, Core::kqStream* stream)
{
    kqNode* node = nullptr;
    if (!Stream::readObject(stream, node) || !instance || !instance->_traversal)
        return;
    if (!node)
    {
        // The record's state block still follows: read it so the next command lines up.
        instance->readState(stream);
        return;
    }
    kqTraversal* traversal = instance->_traversal;
    // The instance is made at the first handed-back node and then shared by the replays that
    // follow, until endFrame clears the pointer. getInstance puts it in the traversal's list, and
    // that list holds its reference.
    if (!traversal->_cpuInstance)
    {
        traversal->_cpuInstance = traversal->getInstance();
        if (!traversal->_cpuInstance)
        {
            // No instance to run it (the traversal is out of memory now): the state block is
            // still read, so its words are not taken for the next commands.
            instance->readState(stream);
            return;
        }
        traversal->beginInstance(traversal->_cpuInstance);
    }
    // The state is read before the node runs, so the node sees the _time and _testState that the
    // job had when it handed the node over.
    traversal->_cpuInstance->readState(stream);
    traversal->_cpuInstance->traverseNode(node);
}

// The job queue's side: the 8-byte record names the instance to run.
void runTraversalJob(Core::jqBatch* batch)
{
    kqTraversalJobData data{};
    // Copied into a local so that nothing is assumed about the alignment of the queue's input
    // bytes.
    std::memcpy(&data, batch->input, sizeof(data));
    kqTraversalInstance* instance = data._instance;
    if (!instance)
        return;
    kqTraversal* traversal = instance->_traversal;
    // A null registration function is allowed: buildFunctionTable then falls back to
    // registerFunctions.
    instance->runJob(traversal ? traversal->_registrationFunction : nullptr);
}

// The scheduler carries this module as a void pointer and submit casts it back, so what is put in
// _jobModule must be a jqModule.
const Core::jqModule kTraversalJobModule("kqTraversal", 0, &runTraversalJob);

// Records the bytes used in the open write chunk, as appendChunk does for full ones.
void closeWriteChunk(Core::kqStream* s)
{
    if (s && s->_writeChunkBegin && s->_writeHead)
    {
        // The size is stored in the chunk's first bytes and is measured from that same place, so
        // it includes the bytes that hold it.
        const size_t used = size_t(s->_writeHead - s->_writeChunkBegin);
        std::memcpy(s->_writeChunkBegin, &used, sizeof(used));
    }
}

// counter() reinterprets the reflected int field as the atomic counter, which works only while
// size and alignment agree.
static_assert(sizeof(Core::jqCounter) == sizeof(int32_t) && alignof(Core::jqCounter) == alignof(int32_t) &&
                  Core::jqCounter::is_always_lock_free,
              "the scheduler's _jobCounter field is the job queue's counter");

// Field constructor for _cpuFunction. A record made through reflection therefore starts without a
// function, and buildFunctionTable passes over such records when it fills the table.
void zeroPointer(void* field, Core::kqObject*)
{
    std::memset(field, 0, sizeof(void*));
}

// initializeStatics comes first, so kqTraversal takes its type index before the callback below can
// hand one to a derived class. The _root mark keeps onMetaObjectRegistered from copying a parent's
// records into the root class.
void traversalRegistered()
{
    kqTraversal::initializeStatics();
    if (kqTraversalMetaObject* self = traversalMeta(kqTraversal::getClassMetaBase()))
        self->_root = true;
    Core::kqCoreAddShutdownCallback(&kqTraversal::releaseStatics);
    Core::kqAddMetaObjectRegisterCallback(&kqTraversal::onMetaObjectRegistered);
}

} // namespace

// ---- node-properties field kinds ----------------------------------------------------------

void kqTraversalNodePropertiesMetaField::initKind()
{
    // The base part runs first, and the count test then makes a repeated call harmless: the
    // members are added just once.
    Core::kqCompoundMetaField::initKind();
    if (_fieldList.count != 0)
        return;
    Core::kqMemoryPool* pool = getMemoryPool();
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_nodeId",
              int32_t(offsetof(kqTraversalNodeProperties, _nodeId)));
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_parentId",
              int32_t(offsetof(kqTraversalNodeProperties, _parentId)));
    addMember(Core::kqNewMetaField<Core::kqIntMetaField>(pool), "_traversalPriority",
              int32_t(offsetof(kqTraversalNodeProperties, _traversalPriority)));
    // A function address: native width, made zero, never stored in or read from a file.
    auto* function = Core::kqNewMetaField<Core::kqStructMetaField>(pool);
    if (function)
    {
        function->setStructSize(uint16_t(sizeof(kqTraversalNodeFunction)));
        function->setRequiredAlignment(uint8_t(alignof(kqTraversalNodeFunction)));
        function->_cppConstructor = &zeroPointer;
        // Clearing the flag keeps the address out of files, where it would mean nothing to another
        // process.
        function->_properties &= ~Core::kqMetaField::kPersistent;
    }
    addMember(function, "_cpuFunction", int32_t(offsetof(kqTraversalNodeProperties, _cpuFunction)));
}

KQ_IMPLEMENT_FIELD_KIND(kqTraversalNodePropertiesMetaField)
KQ_NO_FIELDS(kqTraversalNodePropertiesMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqTraversalNodePropertiesArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqTraversalNodePropertiesArrayMetaField)

// ---- traversal meta class ---------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTraversalMetaObject)
KQ_FIELDS(kqTraversalMetaObject)
{
    // Holds the records registered for this very traversal class. _propagatedNodeProperties holds
    // those together with the inherited ones, and that is the list function tables are built from.
    KQ_FIELD(_nodeProperties).elements<kqTraversalNodePropertiesMetaField>().initialCapacity(64);
    KQ_FIELD(_propagatedNodeProperties).elements<kqTraversalNodePropertiesMetaField>().initialCapacity(64);
    KQ_FIELD(_root);
}

const kqTraversalNodeProperties* kqTraversalMetaObject::findOwn(int32_t nodeId) const
{
    return findIn(_nodeProperties, nodeId);
}

const kqTraversalNodeProperties* kqTraversalMetaObject::findPropagated(int32_t nodeId) const
{
    return findIn(_propagatedNodeProperties, nodeId);
}

bool kqTraversalMetaObject::putOwn(const kqTraversalNodeProperties& record)
{
    return putIn(_nodeProperties, record);
}

bool kqTraversalMetaObject::putPropagated(const kqTraversalNodeProperties& record)
{
    return putIn(_propagatedNodeProperties, record);
}

// Spreads one record to this class and to its descendants. A descendant with a record of its own
// for the same node class is passed over, so a more specific registration is not overwritten,
// whichever of the two was registered first.
void kqTraversalMetaObject::addTraversalNodeProperties(const kqTraversalNodeProperties& record)
{
    const kqTraversalNodeProperties r = record; // it may live in one of the vectors below
    putPropagated(r);
    const int32_t n = getDescendantCount();
    for (int32_t i = 0; i < n; ++i)
    {
        kqTraversalMetaObject* d = traversalMeta(getDescendant(i));
        if (d && d != this && !d->findOwn(r._nodeId))
            d->putPropagated(r);
    }
}

// ---- scheduler, pool, command list ----------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTraversalJobScheduler)
KQ_FIELDS(kqTraversalJobScheduler)
{
    KQ_FIELD(_maxWeight);
    // Nodes below this weight are batched into jobs; nodes at or above it are run by the recording
    // thread, so that their children can be split up instead.
    KQ_FIELD(_maxPerNodeWeight);
    KQ_FIELD(_currentWeight);
    KQ_FIELD(_currentInstance);
    KQ_FIELD(_jobCounter);
    KQ_FIELD(_jobModule);
    // Set when the recording instance's state may differ from what the current job was last told.
    // addNode then writes the state ahead of the next node and clears the flag.
    KQ_FIELD(_stateDirty);
    KQ_FIELD(_oldTestState);
}

Core::jqCounter* kqTraversalJobScheduler::counter()
{
    // The int field is the counter the job queue raises and lowers atomically.
    return reinterpret_cast<Core::jqCounter*>(&_jobCounter);
}

int32_t kqTraversalJobScheduler::getPendingJobs() const
{
    // The const_cast is there because counter() is not const; the value is only read.
    return const_cast<kqTraversalJobScheduler*>(this)->counter()->load(std::memory_order_acquire);
}

// Must run before nodes are added, because endFrame clears the module. A budget of 150 gives a
// per-node limit of 50, so at least three batched nodes fit in a job before it is split.
void kqTraversalJobScheduler::configure(int32_t maxWeight, void* jobModule)
{
    _jobModule = jobModule;
    _maxWeight = maxWeight;
    _maxPerNodeWeight = maxWeight / 3;
}

// Adds a node to the open job, starting a new one when the budget would be exceeded. With a budget
// of 200 and nodes of weight 60, three nodes make 180; the fourth would make 240, so the first job
// is submitted and the fourth node opens the next. Returns true on failure, which
// dispatchScheduled turns into a stop.
bool kqTraversalJobScheduler::addNode(kqTraversalInstance* instance, kqNode* node)
{
    const int32_t weight = NodeAccess::weightOf(node);
    if (_currentWeight + weight > _maxWeight)
        submit();
    _currentWeight += weight;
    if (!_currentInstance)
    {
        kqTraversal* traversal = instance ? instance->_traversal : nullptr;
        _currentInstance = traversal ? traversal->getInstance() : nullptr;
        if (!_currentInstance)
        {
            _currentWeight -= weight; // no job holds it: the next split starts from nothing
            return true;
        }
        _currentInstance->addRef(); // held until submit
        // A new job has been told nothing yet, so its first node must be preceded by a set-state
        // command even if the state has not changed since the previous job.
        if (instance->_scheduler)
            _stateDirty = true;
    }
    Core::kqStream* input = _currentInstance->_input;
    // The state is written only when it has changed; nodes recorded after it run under it until
    // the next set-state command in the same stream.
    if (instance->isJobStateDirty())
    {
        kqTraversalInstance::writeSetStateCmd(input, instance);
        instance->clearJobStateDirty();
    }
    kqTraversalInstance::writeApplyNodeCmd(input, node);
    return !input || input->_outOfMemory;
}

// Hands the open job to the queue, and does nothing when none is open. The stream and the instance
// fields must be complete before the queue call, since a worker may start on the job at once.
void kqTraversalJobScheduler::submit()
{
    kqTraversalInstance* job = _currentInstance;
    if (!job)
        return;
    closeWriteChunk(job->_input);
    job->_applyWeight = _currentWeight;
    job->_isJob = true;
    const kqTraversalJobData data{job, nullptr};
    const auto* module = static_cast<const Core::jqModule*>(_jobModule);
    if (!module || Core::jqAddBatchData(module, &data, sizeof(data), counter(), 0) != Core::kSuccess)
    {
        // The queue refused it (reported there): its nodes still run, here and now.
        job->runJob(job->_traversal ? job->_traversal->_registrationFunction : nullptr);
    }
    else if (kqTraversal::_debugJobs)
        waitForJobs();
    _currentWeight = 0;
    _currentInstance = nullptr;
    // Drops the reference addNode took. The instance stays alive while queued because the
    // traversal's _instances list still holds one, and endFrame waits for the jobs before it
    // touches that list.
    job->release();
}

// The waiting thread runs queued jobs itself and yields only when it found none to run. On return
// the counter has reached zero, so the job instances may be read.
void kqTraversalJobScheduler::waitForJobs()
{
    while (getPendingJobs() > 0)
        if (Core::jqProcessJobs() == 0)
            std::this_thread::yield(); // the rest run on other threads
}

KQ_IMPLEMENT_CLASS(kqTraversalInstancePool)
KQ_FIELDS(kqTraversalInstancePool)
{
    r.ensure(&kqTraversalInstance::getClassMetaSafe);
    KQ_FIELD(_free).elements<Core::kqObjectRefMetaField>().persistent(false);
}

void kqTraversalInstancePool::userRelease()
{
    // _free is emptied by hand while the pool is still whole, because each entry stands for a
    // reference that has to be released.
    rebuild(0);
    Core::kqPool::userRelease();
}

// Chooses the class that allocate creates. Null goes back to kqTraversalInstance. Instances
// already in the free list are not touched; a caller that changes the class follows with rebuild,
// as userInstantiate does.
void kqTraversalInstancePool::setTypeOverride(kqMetaObject* meta)
{
    // The field counts its reference: the pool's release lets it go.
    if (meta)
        meta->addRef();
    // The old class is released after the new one has gained its reference, so setting the same
    // class again cannot drop its last reference in between.
    if (_typeOverride)
        _typeOverride->release();
    _typeOverride = meta;
    kqMetaObject* effective = getElementClass();
    if (!effective)
        return;
    _elementAlignment = effective->_requiredAlignment;
    const uint32_t a = _elementAlignment ? _elementAlignment : 1;
    const uint32_t size = uint32_t(effective->_sizeofSize > 0 ? effective->_sizeofSize : 0);
    // Rounds the size up to a multiple of the alignment: size 100 with alignment 16 gives 115 / 16
    // * 16 = 112. The result is capped at 65535 because _elementSize is 16 bits wide.
    const uint32_t rounded = (size + a - 1) / a * a;
    _elementSize = uint16_t(rounded > 0xffffu ? 0xffffu : rounded);
}

kqMetaObject* kqTraversalInstancePool::getElementClass() const
{
    kqMetaObject* meta = _typeOverride ? _typeOverride : kqTraversalInstance::getClassMetaSafe();
    return kqMetaObject::resolveAbstractProxy(meta);
}

// Takes the most recently returned instance, or creates one when the list is empty. The caller
// receives one reference either way. A recycled instance still carries its old function table,
// which getInstance checks.
kqTraversalInstance* kqTraversalInstancePool::allocate()
{
    kqPlainVector<kqTraversalInstance*> free{_free};
    if (free.count() > 0)
        return free[--_free._count]; // the pool's reference goes with it
    kqMetaObject* meta = getElementClass();
    kqTraversalInstance* base = nullptr;
    // An override that is not a kqTraversalInstance class creates nothing. The null result makes
    // getInstance flag the traversal as out of memory.
    if (meta && meta->isOfType(kqTraversalInstance::getClassMetaSafe()))
        base = static_cast<kqTraversalInstance*>(Core::kqMetaCreateInstance(meta, nullptr));
    return base;
}

// Takes over the caller's reference, so the caller must not release the instance as well. The
// instance should have been reset first, because nothing is cleared here.
void kqTraversalInstancePool::release(kqTraversalInstance* instance)
{
    if (!instance)
        return;
    kqPlainVector<kqTraversalInstance*> free{_free};
    if (!free.append(instance))
        instance->release(); // no room to keep it: it goes
}

// Releases the spare instances and reserves room for count pointers. It creates no instances;
// allocate does that on demand.
void kqTraversalInstancePool::rebuild(uint32_t count)
{
    kqPlainVector<kqTraversalInstance*> free{_free};
    while (free.count() > 0)
        free[--_free._count]->release();
    if (count)
        free.reserve(int32_t(count));
}

KQ_IMPLEMENT_CLASS(kqTraversalCmdFunctionList)
KQ_FIELDS(kqTraversalCmdFunctionList)
{
    r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<Core::kqStructMetaField>().persistent(false);
}

// ---- kqTraversal ------------------------------------------------------------------------------

Core::jqAtomicHeap* kqTraversal::_heap = nullptr;
// Non-null only while memory given to setTempHeapMemory is in use; begin prefers this heap over
// _heap for the streams.
Core::jqAtomicHeap* kqTraversal::_tempHeap = nullptr;
// Owns the block that _heap hands out from, so the heap has to be shut down before this is freed.
Core::kqMemoryRefValue kqTraversal::_traversalHeapMemory{};
// Belongs to whoever called setTempHeapMemory; nothing here frees it. It also serves as the flag
// that the temporary heap is in use.
void* kqTraversal::_traversalTempHeapMemory = nullptr;
// Indexed by command number. replay looks up the function for each command word here.
kqTraversalCmdFunctionList* kqTraversal::_cmdFunctions = nullptr;
// The next index for a traversal class. The index also serves as the priority of that class's node
// functions.
int32_t kqTraversal::_traversalTypeIndex = 0;
bool kqTraversal::_debugJobs = false;
kqNode* kqTraversal::_arkRegOrder = nullptr;

KQ_IMPLEMENT_CLASS_FULL(kqTraversal, "kqTraversal", &Core::kqRawConstruct<kqTraversal>, &traversalRegistered,
                        &kqTraversalMetaObject::getClassMetaSafe, (void)0)
KQ_FIELDS(kqTraversal)
{
    r.ensure(&kqTraversalJobScheduler::getClassMetaSafe);
    r.ensure(&kqTraversalInstancePool::getClassMetaSafe);
    r.ensure(&kqTraversalInstance::getClassMetaSafe);
    r.ensure(&kqTraversalCmdFunctionList::getClassMetaSafe);
    r.ensure(&NodeAccess::nodeClassSafe);
    KQ_FIELD(_jobModule).persistent(false);
    KQ_FIELD_AS(_registrationFunction, Core::kqStructMetaField).persistent(false);
    KQ_FIELD(_sgHeap).persistent(false);
    KQ_FIELD(_sgTempHeap).persistent(false);
    KQ_FIELD(_outOfMemory);
    KQ_FIELD(_doubleBuffered).setDefault(true);
    KQ_FIELD(_time).setDefault(-1.0f);
    KQ_FIELD(_userTimeState);
    // _minWeight, _maxWeight and _numJobs feed getJobBudget, which turns the root's weight into a
    // weight limit per job.
    KQ_FIELD(_minWeight).setDefault(100);
    KQ_FIELD(_maxWeight).setDefault(200);
    KQ_FIELD(_numJobs).setDefault(5);
    KQ_FIELD(_scheduler).construct(true).reconstruct(true);
    KQ_FIELD(_instancePool).construct(true).reconstruct(true);
    KQ_FIELD(_instancesBuffered).elements<Core::kqObjectRefMetaField>().persistent(false);
    KQ_FIELD(_instances).elements<Core::kqObjectRefMetaField>().persistent(false);
    // Not counted, because the same instance is in _instances, or later in _instancesBuffered, and
    // the list holds the reference.
    KQ_FIELD(_cpuInstance).refCounted(false).persistent(false);
    KQ_FIELD(_attrsMemoryUsed);
    KQ_FIELD(_attrsMemoryAllocated);
    KQ_FIELD(_renderPackagesMemoryUsed);
    KQ_FIELD(_renderPackagesMemoryAllocated);
    KQ_FIELD(_cmdsMemoryUsed);
    KQ_FIELD(_cmdsMemoryAllocated);
    KQ_FIELD(_inputMemoryUsed);
    KQ_FIELD(_inputMemoryAllocated);
    KQ_FIELD(_outputPoolMemoryUsed);
    KQ_FIELD(_renderPackageBuilderUsed);
    KQ_FIELD(_noAutoRegistration);
    KQ_STATIC_FIELD("_heap", Core::kqRawRefMetaField, &kqTraversal::_heap);
    KQ_STATIC_FIELD("_tempHeap", Core::kqRawRefMetaField, &kqTraversal::_tempHeap);
    KQ_STATIC_FIELD("_traversalHeapMemory", Core::kqMemoryRefMetaField, &kqTraversal::_traversalHeapMemory);
    KQ_STATIC_FIELD("_traversalTempHeapMemory", Core::kqRawRefMetaField, &kqTraversal::_traversalTempHeapMemory);
    KQ_STATIC_FIELD("_cmdFunctions", Core::kqObjectRefMetaField, &kqTraversal::_cmdFunctions)
        .target<kqTraversalCmdFunctionList>();
    KQ_STATIC_FIELD("_traversalTypeIndex", Core::kqIntMetaField, &kqTraversal::_traversalTypeIndex);
    KQ_STATIC_FIELD("_debugJobs", Core::kqBoolMetaField, &kqTraversal::_debugJobs);
    KQ_STATIC_FIELD("_arkRegOrder", Core::kqObjectRefMetaField, &kqTraversal::_arkRegOrder).target<kqNode>();
}

void kqTraversal::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    // Empties both the per-frame state and any scheduler module before the pool is given its
    // element class.
    endFrame();
    if (_instancePool)
    {
        if (kqMetaObject* meta = getInstanceMeta())
            _instancePool->setTypeOverride(meta);
        _instancePool->rebuild(10);
    }
}

void kqTraversal::userRelease()
{
    // Two calls are needed when double buffered: the first moves the current instances to the
    // buffered list, the second returns them to the pool. Both need the scheduler and the pool, so
    // they come before the base class's release.
    endFrame();
    endFrame();
    kqPlainVector<kqTraversalInstance*> current{_instances};
    while (current.count() > 0)
        current[--_instances._count]->release();
    Core::kqObject::userRelease();
}

kqTraversalInstance* kqTraversal::getInstanceAt(int32_t i) const
{
    auto* items = static_cast<kqTraversalInstance**>(_instances._storage._block);
    return i >= 0 && i < getInstanceCount() ? items[i] : nullptr;
}

kqTraversalInstance* kqTraversal::getBufferedInstanceAt(int32_t i) const
{
    auto* items = static_cast<kqTraversalInstance**>(_instancesBuffered._storage._block);
    return i >= 0 && i < getBufferedInstanceCount() ? items[i] : nullptr;
}

// Takes an instance from the pool, prepares it and enters it in _instances, which then owns it.
// Callers get a borrowed pointer that is good until the list is recycled; one that must hold it
// longer adds a reference, as the scheduler does. On failure it returns null and leaves
// _outOfMemory set until endFrame.
kqTraversalInstance* kqTraversal::getInstance()
{
    kqTraversalInstance* instance = _instancePool ? _instancePool->allocate() : nullptr;
    if (!instance)
    {
        _outOfMemory = true;
        return nullptr;
    }
    // begin sets _maxNodeTypes to the present number of node classes, so it has to come before the
    // table size is compared with it.
    instance->begin(this);
    // A recycled instance keeps its table unless node classes came since it was built.
    if (!instance->hasFunctionTable() || int32_t(instance->_traversalFunctionVector._count) != instance->_maxNodeTypes)
        instance->buildFunctionTable(_registrationFunction);
    kqPlainVector<kqTraversalInstance*> current{_instances};
    if (!current.append(instance))
    {
        _outOfMemory = true;
        // begin has already set up the streams, so the instance is reset before it goes back to
        // the pool.
        instance->reset();
        _instancePool->release(instance);
        return nullptr;
    }
    return instance;
}

// Runs the whole graph below root and returns when the jobs are done as well, so the measured
// _applyTime includes the wait for them. Nothing is traversed when the instance or one of its
// streams is out of memory.
void kqTraversal::apply(kqNode* root)
{
    _sgHeap = _heap;
    _sgTempHeap = _traversalTempHeapMemory ? _tempHeap : _heap;
    // With _userTimeState set, the caller's _time is kept. It has to be settled before
    // getInstance, because begin copies it into the instance.
    if (!_userTimeState)
        _time = Core::kqSystemTime::getSeconds();
    kqTraversalInstance* instance = getInstance();
    if (!instance)
        return;
    // Marks this as the calling thread's own instance, so deferIfJob lets its nodes run in place.
    instance->_isJob = false;
    instance->_applyWeight = root ? NodeAccess::weightOf(root) : 0;
    const float t0 = Core::kqSystemTime::getSeconds();
    beginInstance(instance);
    if (!instance->isOutOfMemory())
    {
        traverseRoot(instance, root);
        // The jobs write their own instances: they are done before the run is collected.
        if (_scheduler)
            _scheduler->waitForJobs();
        endInstance(instance);
    }
    const float t1 = Core::kqSystemTime::getSeconds();
    instance->_applyTime = Core::kqTimeDifference(t1, t0);
}

void kqTraversal::beginInstance(kqTraversalInstance* instance)
{
    instance->setup();
}

void kqTraversal::endInstance(kqTraversalInstance* instance)
{
    instance->finish();
}

// Splits the root's weight over _numJobs and keeps the share between the two limits. With limits
// 100 and 200 and 5 jobs, a root of 750 gives 150, one of 400 gives a share of 80 and so 100, and
// one of 2000 gives 400 and so 200. A job count below 1 is taken as 1, which avoids a division by
// zero.
int32_t kqTraversal::getJobBudget(int32_t rootWeight) const
{
    int32_t budget = _minWeight;
    const int32_t jobs = _numJobs < 1 ? 1 : _numJobs;
    const int32_t share = rootWeight / jobs;
    if (share >= _minWeight)
        budget = share < _maxWeight ? share : _maxWeight;
    return budget;
}

const Core::jqModule* kqTraversal::getJobQueueModule()
{
    return &kTraversalJobModule;
}

KQ_TRAVERSAL_RETURN kqTraversal::traverseRoot(kqTraversalInstance* instance, kqNode* root)
{
    const int32_t weight = NodeAccess::weightOf(root);
    // Small graphs are not worth splitting: with a _minWeight of 100, a root of weight 50 or less
    // is traversed directly, as is any root when no job module is set.
    if (!_jobModule || !_scheduler || !root || weight <= _minWeight / 2)
        return instance->traverseNode(root);
    _scheduler->configure(getJobBudget(weight), _jobModule);
    return instance->traverseWithScheduler(root, _scheduler);
}

// Ends the frame by recycling instances. When double buffered, the current instances become the
// buffered ones and go to the pool one call later; otherwise the first swap puts them in the
// buffered list, so they are recycled in this same call. Output streams are reset in either case,
// so commands have to be replayed before this.
void kqTraversal::endFrame()
{
    // No instance goes back to the pool while a worker may still run it.
    if (_scheduler)
        _scheduler->waitForJobs();
    if (!_doubleBuffered)
        std::swap(_instances, _instancesBuffered);
    kqPlainVector<kqTraversalInstance*> buffered{_instancesBuffered};
    for (int32_t i = 0; i < buffered.count(); ++i)
    {
        kqTraversalInstance* instance = buffered[i];
        // The slot is emptied before the instance is handed on, so the list never names an
        // instance it no longer owns.
        buffered[i] = nullptr;
        if (!instance)
            continue;
        instance->reset();
        if (_instancePool)
            _instancePool->release(instance); // the list's reference goes to the pool
        else
            instance->release();
    }
    buffered.clear();
    // These instances stay readable for one more frame, but their streams give up their chunks
    // now. releaseStreams leaves the weight and time in place.
    kqPlainVector<kqTraversalInstance*> current{_instances};
    for (int32_t i = 0; i < current.count(); ++i)
        if (current[i])
            current[i]->releaseStreams();
    std::swap(_instances, _instancesBuffered);
    if (_scheduler)
        _scheduler->_jobModule = nullptr;
    // The instance it named is being recycled through the lists, so the next handed-back node has
    // to take a new one.
    _cpuInstance = nullptr;
    _outOfMemory = false;
}

// Makes function the handler for a node class in a traversal class, with kqTraversal as the
// default. The record is kept as the class's own, which shields it from later parent
// registrations, and is then spread to derived classes. A node class without an index yet, or a
// traversal class of another kind, is ignored.
void kqTraversal::registerNodeFunction(kqMetaObject* nodeClass, kqTraversalNodeFunction function,
                                       kqMetaObject* traversalClass)
{
    if (!traversalClass)
        traversalClass = kqTraversal::getClassMetaSafe();
    kqTraversalMetaObject* t = traversalMeta(traversalClass);
    if (!t || !nodeClass || nodeClass->_id < 0)
        return;
    // The traversal class's index becomes the priority that offerFunction compares with.
    const kqTraversalNodeProperties record{nodeClass->_id, parentNodeId(nodeClass), t->_id, function};
    t->putOwn(record);
    t->addTraversalNodeProperties(record);
}

// Default hook called ahead of each child in traverseChildren. Zero lets the child be traversed;
// any other value skips it.
int32_t kqTraversal::traverseChild(kqTraversalInstance*, kqNode*&)
{
    return 0;
}

KQ_TRAVERSAL_RETURN kqTraversal::continueNode(kqTraversalInstance*, kqNode*&)
{
    return KQ_TRAVERSAL_CONTINUE;
}

// A group without a child list counts as done, so its siblings are still traversed.
KQ_TRAVERSAL_RETURN kqTraversal::traverseGroupChildren(kqTraversalInstance* instance, kqNode*& node)
{
    Core::kqObject* list = NodeAccess::childListOf(node);
    return list ? instance->traverseChildren(list) : KQ_TRAVERSAL_CONTINUE;
}

// Runs for each class that registers, whether it is a traversal class or a node class. A traversal
// class gets an index and its parent's records; a node class gets an entry in the root's records.
// This lets the two kinds register in any order relative to each other.
void kqTraversal::onMetaObjectRegistered(kqMetaObject* meta)
{
    kqMetaObject* traversal = kqTraversal::getClassMetaBase();
    kqTraversalMetaObject* base = traversalMeta(traversal);
    if (!meta || !base)
        return;
    // Abstract classes keep the index -1, and a class that already has an index is left alone, so
    // a repeated call does not use up another.
    if (meta->isOfType(traversal) && !meta->isAbstract() && meta->_id == -1)
    {
        meta->_id = _traversalTypeIndex++;
        kqTraversalMetaObject* t = traversalMeta(meta);
        kqTraversalMetaObject* parent = traversalMeta(meta->_parent);
        if (t && !t->_root && parent)
        {
            // Copied first: propagation may grow the parent's vector.
            Core::kqVectorValue copy{};
            Records records{copy};
            for (int32_t i = 0; i < parent->propagatedCount(); ++i)
                records.append(parent->propagatedRecords()[i]);
            // Records registered for this class before it arrived here win over the inherited
            // ones.
            for (int32_t i = 0; i < records.count(); ++i)
                if (!t->findOwn(records[i]._nodeId))
                    t->addTraversalNodeProperties(records[i]);
            copy._storage.freeBlock();
        }
    }
    kqMetaObject* node = NodeAccess::nodeClass();
    if (!node || !meta->isOfType(node) || meta->_id < 0)
        return;
    // The root traversal class holds a record for each node class, with a null function if none is
    // known. That makes its own count the number of node classes, and gives buildFunctionTable the
    // parent links it needs to inherit functions.
    if (!base->findOwn(meta->_id))
    {
        const kqTraversalNodeProperties record{meta->_id, parentNodeId(meta), 0, nullptr};
        base->putOwn(record);
        base->addTraversalNodeProperties(record);
    }
    if (meta == node)
        registerNodeFunction(meta, &continueNode, traversal);
    else if (meta == NodeAccess::groupClass())
        registerNodeFunction(meta, &traverseGroupChildren, traversal);
}

// Registering a number again replaces its function. False means the number is negative, the list
// does not exist, or it could not grow.
bool kqTraversal::registerCmdFunction(int32_t number, kqTraversalCmdFunction function)
{
    if (number < 0 || !_cmdFunctions)
        return false;
    if (number >= _cmdFunctions->size() && _cmdFunctions->setCount(number + 1) != Core::kSuccess)
        return false;
    (*_cmdFunctions)[number] = function;
    return true;
}

// Null means the number is unknown, and replay must then stop, since it cannot tell how many
// argument bytes to skip.
kqTraversalCmdFunction kqTraversal::getCmdFunction(int32_t number)
{
    return _cmdFunctions && number >= 0 && number < _cmdFunctions->size() ? (*_cmdFunctions)[number] : nullptr;
}

// Function tables get this many slots and are indexed by class index, so the count covers them all
// only while node class indices run from 0 without gaps.
int32_t kqTraversal::getNodeClassCount()
{
    kqTraversalMetaObject* base = traversalMeta(kqTraversal::getClassMetaBase());
    return base ? base->ownCount() : 0;
}

int32_t kqTraversal::getBlockSize()
{
    return gBlockSize;
}

int32_t kqTraversal::getBlockCount()
{
    return gBlockCount;
}

// Sets up the heap and the command list for a run. A failed heap leaves _heap null and is
// reported, and the rest of the setup still goes ahead.
void kqTraversal::initializeStatics()
{
    gBlockSize = readSetting("Sg/@traversalBlockSize", kDefaultBlockSize, kMinBlockSize, kMaxBlockSize, true);
    gBlockCount = readSetting("Sg/@traversalBlockCount", kDefaultBlockCount, 1, kMaxBlockCount, false);
    const uint32_t bytes = uint32_t(gBlockSize) * uint32_t(gBlockCount); // both bounded: at most 1 GiB
    // Any heap from an earlier call is shut down before its memory reference is overwritten.
    shutdownHeaps();
    _traversalHeapMemory = Core::kqMemoryRefValue{};
    if (_traversalHeapMemory.allocate(bytes, 16) == Core::kSuccess &&
        mainHeap().Init(_traversalHeapMemory._block, bytes, size_t(gBlockSize)) == Core::kSuccess)
        _heap = &mainHeap();
    else
        kqReportHandler::reportError("kqTraversal: no traversal heap of %u bytes", bytes);
    _tempHeap = nullptr;
    if (!_cmdFunctions)
        _cmdFunctions = kqTraversalCmdFunctionList::instantiateFromPool(nullptr);
    // Slots 0 to 3 are set to null so that an unregistered command in this range is reported by
    // replay instead of being called.
    if (_cmdFunctions && _cmdFunctions->size() < 4)
    {
        int32_t old = _cmdFunctions->size();
        if (_cmdFunctions->setCount(4) == Core::kSuccess)
            for (int32_t i = old; i < 4; ++i)
                (*_cmdFunctions)[i] = nullptr;
    }
    registerCmdFunction(CMD_TRAVERSEONCPU, &traverseOnCpu);
    if (kqMetaObject* self = kqTraversal::getClassMetaBase(); self && self->_id == -1)
        self->_id = _traversalTypeIndex++;
}

// Puts the streams of instances begun from now on into the caller's memory, which must stay valid
// until clearTempHeapMemory. An earlier temporary heap is shut down first, even if the new memory
// is then refused; after a failure new streams use _heap.
Core::kqResult kqTraversal::setTempHeapMemory(void* memory, size_t size)
{
    clearTempHeapMemory();
    if (!memory || tempHeap().Init(memory, size, size_t(gBlockSize)) != Core::kSuccess)
    {
        tempHeap().Shutdown();
        return Core::kFailure;
    }
    _traversalTempHeapMemory = memory;
    _tempHeap = &tempHeap();
    return Core::kSuccess;
}

void kqTraversal::clearTempHeapMemory()
{
    if (_traversalTempHeapMemory)
        tempHeap().Shutdown();
    _traversalTempHeapMemory = nullptr;
    _tempHeap = nullptr;
}

// The order matters: the heap is shut down while its block still exists, then the block is freed.
// _heap serves as the sign that the main heap was initialized.
void kqTraversal::shutdownHeaps()
{
    if (_heap)
        mainHeap().Shutdown();
    _traversalHeapMemory.freeBlock();
    clearTempHeapMemory();
    _heap = nullptr;
}

// Shutdown callback. The type index and the report bits go back to zero so that a later start
// numbers its classes from 0 again.
void kqTraversal::releaseStatics()
{
    shutdownHeaps();
    if (_cmdFunctions)
        _cmdFunctions->release();
    _cmdFunctions = nullptr;
    _traversalTypeIndex = 0;
    gReported = 0;
}

// ---- kqTraversalInstance ----------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTraversalInstance)
KQ_FIELDS(kqTraversalInstance)
{
    r.ensure(&kqTraversalMetaObject::getClassMetaSafe);
    r.ensure(&kqTraversalJobScheduler::getClassMetaSafe);
    r.ensure(&kqTraversal::getClassMetaSafe);
    r.ensure(&Core::kqStream::getClassMetaSafe);
    KQ_FIELD(_thisPtr).refCounted(false).persistent(false);
    KQ_FIELD(_applyTime);
    KQ_FIELD(_applyWeight);
    KQ_FIELD(_isJob);
    KQ_FIELD(_outOfMemory);
    KQ_FIELD(_maxNodeTypes);
    KQ_FIELD(_handleIndex);
    KQ_FIELD(_nodeHandles).persistent(false);
    KQ_FIELD(_nodeHandleVector).elements<Core::kqIntMetaField>().memTypeAlignment(16).alignment(16).persistent(false);
    // Points at the data of _traversalFunctionVector, for lookup without going through the vector.
    // buildFunctionTable sets it anew each time, since resizing may move the storage.
    KQ_FIELD(_traversalFunctions).persistent(false);
    KQ_FIELD(_traversalFunctionVector).elements<Core::kqRawRefMetaField>().persistent(false);
    KQ_FIELD(_traversalPriorityVector).elements<Core::kqShortMetaField>().persistent(false);
    KQ_FIELD(_traversalMeta).refCounted(false).persistent(false);
    KQ_FIELD_AS(_traverseChildFunction, Core::kqStructMetaField).persistent(false);
    KQ_FIELD(_scheduler).persistent(false);
    KQ_FIELD(_traversal).refCounted(false).persistent(false);
    KQ_FIELD(_input).construct(true).reconstruct(true).destruct(true).refCounted(false).shallowCopy(
        Core::kCopyByValueShallow);
    KQ_FIELD(_outputCmds).construct(true).reconstruct(true).destruct(true).refCounted(false).shallowCopy(
        Core::kCopyByValueShallow);
    KQ_FIELD(_time);
    KQ_FIELD(_finalized);
    KQ_FIELD(_testState);
    KQ_FIELD(_requiredNodeFlags);
}

// Ties a new or recycled instance to a traversal and to the current heap. The function table is
// left as it is; getInstance decides afterwards whether it still fits.
void kqTraversalInstance::begin(kqTraversal* traversal)
{
    _thisPtr = this;
    _traversal = traversal;
    _maxNodeTypes = kqTraversal::getNodeClassCount();
    _traversalMeta = traversal ? traversalMeta(traversal->getMeta()) : nullptr;
    _time = traversal ? traversal->_time : 0.0f;
    Core::jqAtomicHeap* heap = kqTraversal::_traversalTempHeapMemory ? kqTraversal::_tempHeap : kqTraversal::_heap;
    if (_input)
        _input->init(heap, kqTraversal::kDefaultStreamChunk);
    if (_outputCmds)
        _outputCmds->init(heap, kqTraversal::kDefaultStreamChunk);
}

// Used when the traversal has no registration function. The offers have priority 0, so they do not
// displace a function that came from a traversal class with a higher index.
void kqTraversalInstance::registerFunctions()
{
    offerFunction(NodeAccess::nodeClass(), &kqTraversal::continueNode, 0);
    offerFunction(NodeAccess::groupClass(), &kqTraversal::traverseGroupChildren, 0);
}

// Installs a function unless a higher priority already holds the slot: an offer of 3 replaces
// priority 3 or lower and is refused by 4. Each offer appends one handle, the class index when
// taken and -1 when refused, so the entries stay in step with the order of the offers.
void kqTraversalInstance::offerFunction(kqMetaObject* nodeClass, kqTraversalNodeFunction function, int32_t offeringType)
{
    ++_handleIndex;
    kqPlainVector<kqTraversalNodeFunction> functions{_traversalFunctionVector};
    kqPlainVector<int16_t> priorities{_traversalPriorityVector};
    kqPlainVector<int32_t> handles{_nodeHandleVector};
    const int32_t id = nodeClass ? nodeClass->_id : -1;
    if (id >= 0 && id < functions.count() && priorities[id] <= offeringType)
    {
        functions[id] = function;
        handles.append(id);
    }
    else
        handles.append(-1);
}

// Fills one slot per node class in three steps: functions from the propagated records, then those
// offered by the registration function, then, for slots still empty, the function of the parent
// class. The inheriting step must come last, or a subclass would copy a parent's function that an
// offer then replaces.
void kqTraversalInstance::buildFunctionTable(kqTraversalRegistrationFunction registration)
{
    const int32_t n = _maxNodeTypes > 0 ? _maxNodeTypes : 0;
    kqPlainVector<kqTraversalNodeFunction> functions{_traversalFunctionVector};
    kqPlainVector<int16_t> priorities{_traversalPriorityVector};
    kqPlainVector<int32_t> handles{_nodeHandleVector};
    if (!functions.setCount(n) || !priorities.setCount(n))
    {
        _outOfMemory = true;
        _traversalFunctions = nullptr;
        reportOnce(kReportTableFailed, "traversal: no memory for a function table of %d node classes", n);
        return;
    }
    if (n)
    {
        std::memset(static_cast<void*>(functions.data()), 0, sizeof(kqTraversalNodeFunction) * size_t(n));
        std::memset(priorities.data(), 0, sizeof(int16_t) * size_t(n));
    }
    handles.clear();
    _traversalFunctions = functions.data();
    _nodeHandles = handles.data();
    const kqTraversalNodeProperties* records = _traversalMeta ? _traversalMeta->propagatedRecords() : nullptr;
    const int32_t count = _traversalMeta ? _traversalMeta->propagatedCount() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = records[i]._nodeId;
        if (id >= 0 && id < n && !functions[id] && records[i]._cpuFunction)
        {
            functions[id] = records[i]._cpuFunction;
            priorities[id] = int16_t(records[i]._traversalPriority);
        }
    }
    _handleIndex = 0;
    if (registration)
        registration(this);
    else
        registerFunctions();
    // Offers append to the handle vector and may have moved its storage, so the pointer is taken
    // again.
    _nodeHandles = handles.data();
    // Parents have smaller indices than their subclasses, so one pass completes every chain.
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = records[i]._nodeId, parent = records[i]._parentId;
        // If class 1 has a function and class 4, whose parent is 1, has none, slot 4 takes slot
        // 1's. A child of class 4 reached later in the loop then finds slot 4 filled. Sorted
        // records make this order hold.
        if (id >= 0 && id < n && !functions[id] && parent >= 0 && parent < n)
            functions[id] = functions[parent];
    }
    if (!_traversalFunctions && n == 0)
        _traversalFunctions = functions.data();
}

kqTraversalNodeFunction kqTraversalInstance::getFunction(int32_t nodeId) const
{
    kqPlainVector<kqTraversalNodeFunction> functions{const_cast<Core::kqVectorValue&>(_traversalFunctionVector)};
    return nodeId >= 0 && nodeId < functions.count() ? functions[nodeId] : nullptr;
}

int32_t kqTraversalInstance::getPriority(int32_t nodeId) const
{
    kqPlainVector<int16_t> priorities{const_cast<Core::kqVectorValue&>(_traversalPriorityVector)};
    return nodeId >= 0 && nodeId < priorities.count() ? priorities[nodeId] : -1;
}

// The checked lookup. It can rebuild the table, so a pointer to the old table must not be held
// across the call. Null means the node is to be passed over, and callers treat that as continue.
kqTraversalNodeFunction kqTraversalInstance::functionFor(const kqNode* node)
{
    const int32_t handle = NodeAccess::handleOf(node);
    int32_t size = int32_t(_traversalFunctionVector._count);
    if (handle >= size && handle < kqTraversal::getNodeClassCount())
    {
        // A node class registered after this table was built: build it again.
        _maxNodeTypes = kqTraversal::getNodeClassCount();
        buildFunctionTable(_traversal ? _traversal->_registrationFunction : nullptr);
        size = int32_t(_traversalFunctionVector._count);
    }
    if (handle < 0 || handle >= size || !_traversalFunctions)
    {
        reportOnce(kReportBadHandle, "traversal: a node with class index %d has no function; it is skipped", handle);
        return nullptr;
    }
    return _traversalFunctions[handle];
}

// The node is passed by reference, so a node function may replace the caller's pointer.
KQ_TRAVERSAL_RETURN kqTraversalInstance::dispatch(kqNode*& node)
{
    if (!node)
        return KQ_TRAVERSAL_CONTINUE;
    kqTraversalNodeFunction f = functionFor(node);
    return f ? f(this, node) : KQ_TRAVERSAL_CONTINUE;
}

void kqTraversalInstance::setup()
{
    _traverseChildFunction = &kqTraversal::traverseChild;
}

KQ_TRAVERSAL_RETURN kqTraversalInstance::traverseNode(kqNode* node)
{
    // While a scheduler is attached, nodes are weighed and may be recorded for a job instead of
    // being run now.
    if (_scheduler && node)
        return dispatchScheduled(node, functionFor(node));
    return dispatch(node);
}

// With a per-node limit of 50, a node of weight 49 is recorded and one of 50 is run here. A
// recording failure returns stop, which ends the traversal rather than quietly losing more nodes.
KQ_TRAVERSAL_RETURN kqTraversalInstance::dispatchScheduled(kqNode*& node, kqTraversalNodeFunction f)
{
    kqTraversalJobScheduler* scheduler = _scheduler;
    if (NodeAccess::weightOf(node) < scheduler->_maxPerNodeWeight)
        return scheduler->addNode(this, node) ? KQ_TRAVERSAL_STOP : KQ_TRAVERSAL_CONTINUE;
    // Run here: it may change stacks, matrices or time that later jobs must see.
    scheduler->_stateDirty = true;
    const KQ_TRAVERSAL_RETURN result = f ? f(this, node) : KQ_TRAVERSAL_CONTINUE;
    // Recording children may have cleared the flag while the function ran, and the function may
    // have restored its state on the way out, so later jobs need the state again.
    scheduler->_stateDirty = true;
    return result;
}

KQ_TRAVERSAL_RETURN kqTraversalInstance::traverseWithScheduler(kqNode* node, kqTraversalJobScheduler* scheduler)
{
    _scheduler = scheduler;
    const KQ_TRAVERSAL_RETURN result = traverseNode(node);
    // Sends off the last, partly filled job. Without this, nodes recorded since the last split
    // would never run.
    if (scheduler)
        scheduler->submit();
    _scheduler = nullptr;
    return result;
}

// Plays back the input stream that the scheduler recorded: a set-state command changes the state
// for the nodes after it, and an apply-node command traverses one. The job instance has no
// scheduler of its own, so its nodes and their children run directly here instead of being queued
// again.
void kqTraversalInstance::runJob(kqTraversalRegistrationFunction registration)
{
    prepareJob();
    if (isOutOfMemory())
        return;
    const float t0 = Core::kqSystemTime::getSeconds();
    // The table was built when the instance was taken, on the calling thread: a worker
    // allocates nothing for it.
    if (!hasFunctionTable())
        buildFunctionTable(registration);
    setup();
    if (_input)
    {
        // The stream was last used for writing, so reading has to start from its beginning.
        _input->rewind();
        uint32_t command = 0;
        while (Stream::readWord(_input, command))
        {
            if (command == kSetStateCmd)
                readState(_input);
            else if (command == kApplyNodeCmd)
            {
                kqNode* node = nullptr;
                // A command word without its node means the stream ends early, so nothing after it
                // can be read in step.
                if (!Stream::readObject(_input, node))
                    break;
                traverseNode(node);
            }
        }
    }
    finish();
    const float t1 = Core::kqSystemTime::getSeconds();
    _applyTime = Core::kqTimeDifference(t1, t0);
    if (_thisPtr)
        _thisPtr->_applyTime = _applyTime;
}

// Writes the command word, the node pointer and then the state block, the order in which replay
// and traverseOnCpu read them. The bytes are packed by memcpy, so no padding comes between word
// and pointer: 12 bytes with 8-byte pointers.
void kqTraversalInstance::deferToCpu(kqNode* node)
{
    uint8_t bytes[sizeof(uint32_t) + sizeof(void*)];
    const uint32_t command = CMD_TRAVERSEONCPU;
    std::memcpy(bytes, &command, sizeof(command));
    std::memcpy(bytes + sizeof(command), &node, sizeof(node));
    if (_outputCmds)
        _outputCmds->write(bytes, sizeof(bytes));
    writeState(_outputCmds);
}

// True means the node has been passed to the calling thread, and the node function should leave it
// alone. On the calling thread's own instance it returns false and the node is handled at once.
bool kqTraversalInstance::deferIfJob(kqNode* node)
{
    if (!_isJob)
        return false;
    deferToCpu(node);
    return true;
}

// For changes to the state that jobs recorded later have to see. Without a scheduler there are no
// such jobs and nothing happens.
void kqTraversalInstance::markJobStateDirty()
{
    if (_scheduler)
        _scheduler->_stateDirty = true;
}

bool kqTraversalInstance::isJobStateDirty()
{
    return _scheduler && _scheduler->_stateDirty;
}

void kqTraversalInstance::clearJobStateDirty()
{
    if (_scheduler)
        _scheduler->_stateDirty = false;
}

// Writes _time and _testState as 8 bytes. readState must take the same fields in the same order,
// since a difference would shift each command read after it.
void kqTraversalInstance::writeState(Core::kqStream* stream)
{
    uint8_t bytes[sizeof(float) + sizeof(uint32_t)];
    std::memcpy(bytes, &_time, sizeof(_time));
    std::memcpy(bytes + sizeof(_time), &_testState, sizeof(_testState));
    if (stream)
        stream->write(bytes, sizeof(bytes));
}

void kqTraversalInstance::readState(Core::kqStream* stream)
{
    uint8_t bytes[sizeof(float) + sizeof(uint32_t)];
    // A short read leaves the state unchanged rather than half updated.
    if (!stream || !stream->read(bytes, sizeof(bytes)))
        return;
    std::memcpy(&_time, bytes, sizeof(_time));
    std::memcpy(&_testState, bytes + sizeof(_time), sizeof(_testState));
}

void kqTraversalInstance::prepareJob()
{
    Core::jqAtomicHeap* heap = kqTraversal::_traversalTempHeapMemory ? kqTraversal::_tempHeap : kqTraversal::_heap;
    // A stream frees its chunks into the heap it was made with: only that one is taken.
    if (_outputCmds && heap == _outputCmds->_heap)
        _outputCmds->_localHeap = heap;
}

// runJob reads a state block right after this command word, so the instance has to be given.
void kqTraversalInstance::writeSetStateCmd(Core::kqStream* stream, kqTraversalInstance* instance)
{
    Stream::writeWord(stream, kSetStateCmd);
    if (instance)
        instance->writeState(stream);
}

// The layout must match what runJob reads: the command word, directly followed by the pointer.
void kqTraversalInstance::writeApplyNodeCmd(Core::kqStream* stream, kqNode* node)
{
    uint8_t bytes[sizeof(uint32_t) + sizeof(void*)];
    const uint32_t command = kApplyNodeCmd;
    std::memcpy(bytes, &command, sizeof(command));
    std::memcpy(bytes + sizeof(command), &node, sizeof(node));
    if (stream)
        stream->write(bytes, sizeof(bytes));
}

KQ_TRAVERSAL_RETURN kqTraversalInstance::traverseChildren(Core::kqObject* childList)
{
    // Each child starts from the parent's _testState, and it is put back at the end, so a change
    // made below one child does not reach its siblings or the caller.
    const uint32_t saved = _testState;
    KQ_TRAVERSAL_RETURN result = KQ_TRAVERSAL_CONTINUE;
    if (!childList)
        return result;
    // This loop runs for every node of every frame: the list and the function table are read
    // in place, and only a handle outside the table takes the checked path.
    const auto* list = static_cast<const kqNodeList*>(childList);
    // The count and the storage are read again after each child: a list that grows is followed.
    for (int32_t i = 0; i < list->getCount(); ++i)
    {
        _testState = saved;
        kqNode* child = (*list)[i];
        if (!child)
            continue;
        if (_traverseChildFunction && _traverseChildFunction(this, child) != 0)
            continue;
        // The cast folds two range checks into one: a handle of -1 becomes 4294967295, fails the
        // comparison and goes to functionFor, which reports it.
        const uint32_t handle = uint32_t(child->_handle);
        kqTraversalNodeFunction f = handle < uint32_t(_traversalFunctionVector._count) && _traversalFunctions
                                        ? _traversalFunctions[handle]
                                        : functionFor(child);
        if (_scheduler)
            result = dispatchScheduled(child, f);
        else
            result = f ? f(this, child) : KQ_TRAVERSAL_CONTINUE;
        if (result == KQ_TRAVERSAL_PRUNE || result == KQ_TRAVERSAL_STOP)
            break;
    }
    _testState = saved;
    // Prune and stop both end this loop, but prune is spent here and becomes continue for the
    // caller, while stop is passed up and ends the parents' loops too.
    return result == KQ_TRAVERSAL_STOP ? KQ_TRAVERSAL_STOP : KQ_TRAVERSAL_CONTINUE;
}

void kqTraversalInstance::finish() {}

// Clears what belongs to one run before the instance is pooled. The function table is kept on
// purpose, since building it again for each use would be costly; begin sets the traversal, the
// time and the table size afresh.
void kqTraversalInstance::reset()
{
    if (_input)
        _input->reset();
    if (_outputCmds)
        _outputCmds->reset();
    _traverseChildFunction = nullptr;
    _finalized = false;
    _isJob = false;
    _outOfMemory = false;
    _applyWeight = 0;
    _applyTime = 0.0f;
}

// Frees the streams alone. Weight and time survive, so a buffered instance can still be asked
// about its last run.
void kqTraversalInstance::releaseStreams()
{
    if (_input)
        _input->reset();
    if (_outputCmds)
        _outputCmds->reset();
}

// Runs the recorded commands in order on the calling thread. Each command function must read
// exactly its own arguments, because the next word in the stream is taken as a command.
void kqTraversalInstance::replay()
{
    if (!_outputCmds)
        return;
    uint32_t command = 0;
    while (Stream::readWord(_outputCmds, command))
    {
        kqTraversalCmdFunction f = kqTraversal::getCmdFunction(int32_t(command));
        if (!f)
        {
            // Its arguments would be read as commands: the rest of this replay is dropped.
            kqReportHandler::reportError("traversal replay: command %u has no function; the commands after it are "
                                         "dropped",
                                         command);
            break;
        }
        f(this, _outputCmds);
    }
    _outputCmds->reset();
}

// Covers the streams as well as the table, since a stream that ran out has lost some of its
// commands.
bool kqTraversalInstance::isOutOfMemory()
{
    return _outOfMemory || (_input && _input->_outOfMemory) || (_outputCmds && _outputCmds->_outOfMemory);
}

// ---- streams ------------------------------------------------------------------------------------

namespace Stream
{
// These helpers copy raw bytes in native order and without padding, so a value must be read with
// the same type it was written with. Writing to a null stream does nothing.
void writeWord(Core::kqStream* s, uint32_t word)
{
    if (s)
        s->write(&word, sizeof(word));
}
void writePointer(Core::kqStream* s, const void* p)
{
    if (s)
        s->write(&p, sizeof(p));
}
void writeFloat(Core::kqStream* s, float value)
{
    if (s)
        s->write(&value, sizeof(value));
}
// False means that there is no stream or the read failed, and it is how runJob and replay find the
// end of their commands.
bool readWord(Core::kqStream* s, uint32_t& word)
{
    return s && s->read(&word, sizeof(word));
}
bool readPointer(Core::kqStream* s, void*& p)
{
    return s && s->read(&p, sizeof(p));
}
bool readFloat(Core::kqStream* s, float& value)
{
    return s && s->read(&value, sizeof(value));
}
} // namespace Stream

} // namespace Vyx::Sg
