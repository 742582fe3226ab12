#pragma once
// The sample profiler: a call tree built from sampled call stacks, trimmed, named through
// the program symbol context and written as an XML profile. This platform has no sampler
// thread, so samples arrive through addSample (a caller fills the work data's stack).
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqSampleProfilerNodeList;

// Nodes live in the profiler's node pool, built in place (one reference, never pool-owned);
// the children lists hold a reference each while the node is in the tree.
class kqSampleProfilerNode : public kqObject
{
    KQ_DECLARE_CLASS(kqSampleProfilerNode, kqObject)
public:
    kqSampleProfilerNode() = default;

    void* _address = nullptr;
    kqStringRef _name;
    uint32_t _count = 0; // samples in which this was the innermost frame
    uint32_t _total = 0; // _count and the totals of the children, filled before output
    kqSampleProfilerNodeList* _children = nullptr; // sorted by _address, made on first use
};

KQ_DECLARE_OBJECT_LIST(kqSampleProfilerNodeList, kqSampleProfilerNode)
KQ_DECLARE_TYPED_POOL(kqSampleProfilerNodePool, kqSampleProfilerNode)

class kqSampleProfilerWorkData : public kqObject
{
    KQ_DECLARE_CLASS(kqSampleProfilerWorkData, kqObject)
public:
    static constexpr int32_t kMaxAddresses = 64;

    bool _terminate;
    bool _paused;
    float _sleepTime;
    kqSampleProfilerNodePool* _pool;
    kqSampleProfilerNode* _root;
    kqSampleProfilerNode* _next; // the spare node, taken in advance
    void* _addresses[kMaxAddresses]; // innermost first
    int32_t _count;
};

class kqSampleProfiler : public kqObject
{
    KQ_DECLARE_CLASS(kqSampleProfiler, kqObject)
public:
    kqResult start(float samplesPerSecond);
    void stop();
    void pause();
    void resume();
    // Adds the stack in the work data (_addresses, _count) to the tree.
    kqResult addSample(kqSampleProfilerWorkData& work);
    // Totals, trimming below the threshold (percent of all samples), names, merging by
    // name, then the XML profile written to the path.
    kqResult writeProfile(const char* path, float thresholdPercent);

    // Without effect on this platform.
    virtual void startSampling() {}
    virtual void stopSampling() {}

    void userRelease() override;

    bool _active;
    kqSampleProfilerNode* _rootNode;
    kqSampleProfilerNodePool* _nodePool;
    kqStringPool* _stringPool;
    bool _previousLock;
    kqSampleProfilerWorkData* _workData;

private:
    kqSampleProfilerNode* takeNode();
    void returnNode(kqSampleProfilerNode* node, bool withChildren);
    void releasePools();
};

} // namespace Vyx::Core
