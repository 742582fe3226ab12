#pragma once
// The traversal core: a traversal class walks a scene graph and runs, for each node, the
// function its class keeps for the node's class. Functions are registered per traversal
// class (kqTraversal::registerNodeFunction) and inherited down both class trees; a run
// takes an instance from the traversal's pool, which holds the per-run state, its table of
// node functions and the command streams replayed after the walk.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqJobQueue.h"

namespace Vyx::Sg
{

class kqNode;
class kqTraversal;
class kqTraversalInstance;
class kqTraversalJobScheduler;

enum KQ_TRAVERSAL_RETURN : int32_t
{
    KQ_TRAVERSAL_CONTINUE = 0,
    KQ_TRAVERSAL_PRUNE = 1, // the parent stops visiting further siblings
    KQ_TRAVERSAL_STOP = 2,  // the whole walk unwinds
};

// Child tests, bit n of _testState.
enum DefaultTraverseChildTestState : int32_t
{
    kFrustumCullTest = 0,
    kOcclusionCullTest = 1,
};

// Command numbers of the command-function list.
enum CMD : int32_t
{
    CMD_LIGHTSET = 0,
    CMD_BLENDMATRIXSELECT = 1,
    CMD_ACTORUPDATE = 2,
    CMD_TRAVERSEONCPU = 3,
    CMD_PARTGEO = 4,
    CMD_USERSTART = 5,
};

using kqTraversalNodeFunction = KQ_TRAVERSAL_RETURN (*)(kqTraversalInstance* instance, kqNode*& node);
using kqTraversalCmdFunction = void (*)(kqTraversalInstance* instance, Core::kqStream* stream);
using kqTraversalRegistrationFunction = void (*)(kqTraversalInstance* instance);

// One node class's entry for one traversal class. The function is a native pointer and
// never persistent: no function address is taken from a file.
struct kqTraversalNodeProperties
{
    int32_t _nodeId;
    int32_t _parentId;
    int32_t _traversalPriority;
    kqTraversalNodeFunction _cpuFunction;
};

class kqTraversalNodePropertiesMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqTraversalNodePropertiesMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqTraversalNodeProperties)
};

// _num records in one field: fewer than one, or more than 65535 bytes, is refused (size 0).
KQ_DECLARE_COMPOUND_ARRAY_KIND(kqTraversalNodePropertiesArrayMetaField, kqTraversalNodePropertiesMetaField,
                               kqTraversalNodeProperties)

// The meta class of every traversal class: the records registered for the class itself and
// those in force for it (its own and inherited), each sorted by _nodeId.
class kqTraversalMetaObject : public Core::kqMetaObject
{
    KQ_DECLARE_CLASS(kqTraversalMetaObject, Core::kqMetaObject)
    kqTraversalMetaObject() = default;

    Core::kqVectorValue _nodeProperties;
    Core::kqVectorValue _propagatedNodeProperties;
    bool _root;

    int32_t ownCount() const { return int32_t(_nodeProperties._count); }
    int32_t propagatedCount() const { return int32_t(_propagatedNodeProperties._count); }
    kqTraversalNodeProperties* ownRecords() const
    {
        return static_cast<kqTraversalNodeProperties*>(_nodeProperties._storage._block);
    }
    kqTraversalNodeProperties* propagatedRecords() const
    {
        return static_cast<kqTraversalNodeProperties*>(_propagatedNodeProperties._storage._block);
    }
    const kqTraversalNodeProperties* findOwn(int32_t nodeId) const;
    const kqTraversalNodeProperties* findPropagated(int32_t nodeId) const;
    // Overwrites the record with the same _nodeId or inserts it in order; false when out of memory.
    bool putOwn(const kqTraversalNodeProperties& record);
    bool putPropagated(const kqTraversalNodeProperties& record);
    // The record into this class and every descendant without an own record for its node class.
    void addTraversalNodeProperties(const kqTraversalNodeProperties& record);
};

class kqTraversalJobScheduler : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTraversalJobScheduler, Core::kqObject)
public:
    int32_t _maxWeight;
    int32_t _maxPerNodeWeight;
    int32_t _currentWeight;
    kqTraversalInstance* _currentInstance;
    int32_t _jobCounter;
    void* _jobModule;
    bool _stateDirty;
    uint32_t _oldTestState;

    // Puts a node into the current job (taking an instance for it first); true when the
    // job's input stream is out of memory or no instance could be had.
    bool addNode(kqTraversalInstance* instance, kqNode* node);
    // Hands the current job to the job queue; a job the queue refuses runs here at once.
    void submit();
    void configure(int32_t maxWeight, void* jobModule);
    // Runs queued jobs on this thread until every job this scheduler added has finished.
    void waitForJobs();
    int32_t getPendingJobs() const;
    Core::jqCounter* counter();
};

// The job data handed to the job queue: the instance to run, then a zero word (native width).
struct kqTraversalJobData
{
    kqTraversalInstance* _instance;
    void* _zero;
};

// Recycled instances of one class (the traversal's getInstanceMeta, else kqTraversalInstance):
// elements are objects made by their meta object and kept for reuse with their tables.
class kqTraversalInstancePool : public Core::kqPool
{
    KQ_DECLARE_CLASS(kqTraversalInstancePool, Core::kqPool)
public:
    void userRelease() override;
    void setTypeOverride(Core::kqMetaObject* meta);
    Core::kqMetaObject* getElementClass() const;
    // A recycled instance, or a new one of the element class; null when none can be made.
    kqTraversalInstance* allocate();
    void release(kqTraversalInstance* instance);
    // Drops every kept instance and keeps room for count.
    void rebuild(uint32_t count);
    int32_t getFreeCount() const { return int32_t(_free._count); }

    Core::kqVectorValue _free; // recycled instances, one reference each
};

class kqTraversalCmdFunctionList : public Core::kqTDataList<kqTraversalCmdFunction>
{
    KQ_DECLARE_CLASS_OVER(kqTraversalCmdFunctionList, Core::kqTDataList<kqTraversalCmdFunction>, Core::kqDataList)
    kqTraversalCmdFunctionList() = default;
};

class kqTraversal : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTraversal, Core::kqObject)
public:
    void* _jobModule;
    kqTraversalRegistrationFunction _registrationFunction;
    Core::jqAtomicHeap* _sgHeap;
    Core::jqAtomicHeap* _sgTempHeap;
    bool _outOfMemory;
    bool _doubleBuffered;
    float _time;
    kqTraversalInstancePool* _instancePool;
    Core::kqVectorValue _instancesBuffered;
    bool _userTimeState;
    int32_t _minWeight;
    int32_t _maxWeight;
    int32_t _numJobs;
    kqTraversalJobScheduler* _scheduler;
    Core::kqVectorValue _instances;
    kqTraversalInstance* _cpuInstance;
    int32_t _attrsMemoryUsed;
    int32_t _attrsMemoryAllocated;
    int32_t _renderPackagesMemoryUsed;
    int32_t _renderPackagesMemoryAllocated;
    int32_t _cmdsMemoryUsed;
    int32_t _cmdsMemoryAllocated;
    int32_t _inputMemoryUsed;
    int32_t _inputMemoryAllocated;
    int32_t _outputPoolMemoryUsed;
    int32_t _renderPackageBuilderUsed;
    bool _noAutoRegistration;

    // Class statics.
    static Core::jqAtomicHeap* _heap;
    static Core::jqAtomicHeap* _tempHeap;
    static Core::kqMemoryRefValue _traversalHeapMemory;
    static void* _traversalTempHeapMemory;
    static kqTraversalCmdFunctionList* _cmdFunctions;
    static int32_t _traversalTypeIndex;
    static bool _debugJobs;
    static kqNode* _arkRegOrder;

    // Settings and their bounds (outside them the default is used, reported).
    static constexpr int32_t kDefaultBlockSize = 4096;
    static constexpr int32_t kDefaultBlockCount = 128;
    static constexpr int32_t kMinBlockSize = 256;
    static constexpr int32_t kMaxBlockSize = 1 << 20;
    static constexpr int32_t kMaxBlockCount = 1024; // the heap holds at most minimum x 1024
    static constexpr int32_t kDefaultStreamChunk = 1024;

    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // Own virtual operations, in slot order.
    virtual void apply(kqNode* root);
    virtual void beginInstance(kqTraversalInstance* instance);
    virtual void endInstance(kqTraversalInstance* instance);
    virtual KQ_TRAVERSAL_RETURN traverseRoot(kqTraversalInstance* instance, kqNode* root);
    virtual void endFrame();
    virtual Core::kqMetaObject* getInstanceMeta() { return nullptr; }

    // The weight budget of one job for a root of this weight (a _numJobs below 1 counts as 1).
    int32_t getJobBudget(int32_t rootWeight) const;
    // The job queue module whose batches run kqTraversalInstance::runJob with the traversal's
    // registration function (a traversal's _jobModule may be any module that does so).
    static const Core::jqModule* getJobQueueModule();

    kqTraversalInstance* getInstance();
    int32_t getInstanceCount() const { return int32_t(_instances._count); }
    kqTraversalInstance* getInstanceAt(int32_t i) const;
    int32_t getBufferedInstanceCount() const { return int32_t(_instancesBuffered._count); }
    kqTraversalInstance* getBufferedInstanceAt(int32_t i) const;

    static void registerNodeFunction(Core::kqMetaObject* nodeClass, kqTraversalNodeFunction function,
                                     Core::kqMetaObject* traversalClass);
    static int32_t traverseChild(kqTraversalInstance* instance, kqNode*& node);
    static KQ_TRAVERSAL_RETURN continueNode(kqTraversalInstance* instance, kqNode*& node);
    static KQ_TRAVERSAL_RETURN traverseGroupChildren(kqTraversalInstance* instance, kqNode*& node);
    static void onMetaObjectRegistered(Core::kqMetaObject* meta);
    // Installs a command function at number (the list grows); false for a negative number.
    static bool registerCmdFunction(int32_t number, kqTraversalCmdFunction function);
    static kqTraversalCmdFunction getCmdFunction(int32_t number);
    // The node classes known to kqTraversal (the size of every function table).
    static int32_t getNodeClassCount();
    static Core::kqResult setTempHeapMemory(void* memory, size_t size);
    static void clearTempHeapMemory();
    static void initializeStatics();
    static void shutdownHeaps();
    static void releaseStatics();
    // The heap settings as read (after their checks).
    static int32_t getBlockSize();
    static int32_t getBlockCount();
};

class kqTraversalInstance : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTraversalInstance, Core::kqObject)
public:
    using ChildTest = int32_t (*)(kqTraversalInstance* instance, kqNode*& node);

    kqTraversalInstance* _thisPtr;
    float _applyTime;
    int32_t _applyWeight;
    bool _isJob;
    bool _outOfMemory;
    int32_t _maxNodeTypes;
    int32_t _handleIndex;
    int32_t* _nodeHandles;
    Core::kqVectorValue _nodeHandleVector;
    kqTraversalNodeFunction* _traversalFunctions;
    Core::kqVectorValue _traversalFunctionVector;
    Core::kqVectorValue _traversalPriorityVector;
    kqTraversalMetaObject* _traversalMeta;
    ChildTest _traverseChildFunction;
    kqTraversalJobScheduler* _scheduler;
    kqTraversal* _traversal;
    Core::kqStream* _input;
    Core::kqStream* _outputCmds;
    float _time;
    bool _finalized;
    uint32_t _testState;
    uint32_t _requiredNodeFlags;

    // Own virtual operations, in slot order.
    virtual void begin(kqTraversal* traversal);
    virtual void registerFunctions();
    virtual void setup();
    virtual KQ_TRAVERSAL_RETURN traverseNode(kqNode* node);
    virtual void finish();
    virtual void reset();
    virtual void releaseStreams();
    virtual void replay();
    virtual bool isOutOfMemory();
    virtual bool isJobStateDirty();
    virtual void clearJobStateDirty();
    virtual void writeState(Core::kqStream* stream);
    virtual void readState(Core::kqStream* stream);
    virtual void prepareJob();
    // The children of a group's list in order (Core::kqObjectList of nodes).
    virtual KQ_TRAVERSAL_RETURN traverseChildren(Core::kqObject* childList);

    // Offers a built-in function for a node class on behalf of the traversal class of
    // type index offeringType; kept unless a more derived class registered its own.
    void offerFunction(Core::kqMetaObject* nodeClass, kqTraversalNodeFunction function, int32_t offeringType);
    void buildFunctionTable(kqTraversalRegistrationFunction registration);
    bool hasFunctionTable() const { return _traversalFunctions != nullptr; }
    kqTraversalNodeFunction getFunction(int32_t nodeId) const;
    int32_t getPriority(int32_t nodeId) const;
    // The function for a node, or null (refused, reported once) for a handle outside the table.
    kqTraversalNodeFunction functionFor(const kqNode* node);
    KQ_TRAVERSAL_RETURN dispatch(kqNode*& node);

    // Job split: the walk of a node with a scheduler set, the job body and the hand-back.
    KQ_TRAVERSAL_RETURN traverseWithScheduler(kqNode* node, kqTraversalJobScheduler* scheduler);
    // A light node goes into the current job, a heavy one runs f here (state dirty around it).
    KQ_TRAVERSAL_RETURN dispatchScheduled(kqNode*& node, kqTraversalNodeFunction f);
    void runJob(kqTraversalRegistrationFunction registration);
    void deferToCpu(kqNode* node);
    // For node functions that must not run on a worker: in a job, records command 3 for the
    // node and answers true (the caller then returns); otherwise answers false.
    bool deferIfJob(kqNode* node);
    void markJobStateDirty();
    static void writeSetStateCmd(Core::kqStream* stream, kqTraversalInstance* instance);
    static void writeApplyNodeCmd(Core::kqStream* stream, kqNode* node);
};

// Commands of a job's input stream.
enum InputCmd : uint32_t
{
    kSetStateCmd = 0,
    kApplyNodeCmd = 1,
};

// Word streams of the traversal: 4-byte words, pointers as native words (8 bytes here).
namespace Stream
{
void writeWord(Core::kqStream* s, uint32_t word);
void writePointer(Core::kqStream* s, const void* p);
void writeFloat(Core::kqStream* s, float value);
bool readWord(Core::kqStream* s, uint32_t& word);
bool readPointer(Core::kqStream* s, void*& p);
bool readFloat(Core::kqStream* s, float& value);
template <class T> bool readObject(Core::kqStream* s, T*& p)
{
    void* raw = nullptr;
    bool ok = readPointer(s, raw);
    p = static_cast<T*>(raw);
    return ok;
}
} // namespace Stream

} // namespace Vyx::Sg
