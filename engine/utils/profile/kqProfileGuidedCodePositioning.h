#pragma once
// Turns a recorded trace of calls into a link order: functions that call each other often
// are placed together. Nodes are chains of functions; the two chains joined by the heaviest
// edge are joined until no edge is left, and the names are written chain by chain.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Utils
{

class kqCallGraphNode;

class kqCallGraphEdge : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqCallGraphEdge, Core::kqObject)
public:
    kqCallGraphNode* _target;
    int32_t _weight; // calls seen
};

KQ_DECLARE_OBJECT_LIST(kqCallGraphEdgeList, kqCallGraphEdge)

class kqCallGraphNode : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqCallGraphNode, Core::kqObject)
public:
    // One more call on the edge to the target (made with weight 0 when missing).
    void addCallEdge(kqCallGraphNode* target);
    kqCallGraphEdge* findEdge(const kqCallGraphNode* target) const;

    Core::kqUnsignedLongList* _functions; // start addresses, in chain order
    kqCallGraphEdgeList* _edges;          // at most one per target
    kqCallGraphEdgeList* _headEdges;      // the edges of the chain's first function
    kqCallGraphEdgeList* _tailEdges;      // and of its last
};

KQ_DECLARE_OBJECT_LIST(kqCallGraphNodeList, kqCallGraphNode)
KQ_DECLARE_HASH_TABLE(kqIntCallGraphNodeHashTable, uint64_t, Core::kqTRef<kqCallGraphNode>)

class kqProfileGuidedCodePositioning : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqProfileGuidedCodePositioning, Core::kqObject)
public:
    Core::kqResult initialize(int32_t traceCapacity, int32_t uniqueFunctionCapacity);
    Core::kqResult beginProfiling();
    Core::kqResult endProfiling();
    // Reads the linker map (this platform's, GNU ld), joins the chains and writes one function
    // name a line to outputPath. kFailure without a set-up or a recorded call, or when a file
    // cannot be read or written.
    Core::kqResult generateOrder(const char* mapPath, const char* outputPath);
    // The order from calls given directly (callee and caller addresses, in the map's
    // addresses); generateOrder feeds it the recording.
    Core::kqResult generateOrderFromCalls(const uint64_t* callees, const uint64_t* callers, int32_t count,
                                          const char* mapPath, const char* outputPath);
    void userRelease() override;

    bool _active;
    bool _profiling;
    Core::kqVectorValue _traceBufferCallee;
    Core::kqVectorValue _traceBufferCaller;
    int32_t _traceBufferTail;
    int32_t _uniqueFunctionCapacity;
};

} // namespace Vyx::Utils
