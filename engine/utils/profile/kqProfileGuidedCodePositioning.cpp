/*
 * Builds a weighted graph from recorded calls and greedily merges its nodes into chains, whose
 * names are then written out as a function order. generateOrder() filters the global trace down to
 * entry events and hands them to generateOrderFromCalls(), which makes one node per called
 * address, links two nodes in both directions for a call between them, then repeats join() and
 * redirect() on the heaviest edge. Recording needs initialize(), then beginProfiling();
 * generateOrderFromCalls() works without either once _uniqueFunctionCapacity is set. Nodes and
 * edges refer to each other in cycles, so the graph is taken apart by hand at the end.
 */
#include "engine/utils/profile/kqProfileGuidedCodePositioning.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqBitMask.h"

namespace Vyx::Utils
{

using namespace Core;

// ---- nodes and edges

kqCallGraphEdge* kqCallGraphNode::findEdge(const kqCallGraphNode* target) const
{
    for (int32_t i = 0; _edges && i < _edges->size(); ++i)
        if ((*_edges)[i] && (*_edges)[i]->_target == target)
            return (*_edges)[i];
    return nullptr;
}

// A new edge takes a reference on its target, so two nodes that call each other keep each other
// alive until their edge lists are emptied. The target must not be null. When no edge can be made,
// the call is not counted.
void kqCallGraphNode::addCallEdge(kqCallGraphNode* target)
{
    kqCallGraphEdge* edge = findEdge(target);
    if (!edge && _edges)
    {
        edge = kqCallGraphEdge::instantiateFromPool(getMemoryPool());
        if (!edge)
            return;
        target->addRef();
        edge->_target = target;
        _edges->append(edge);
        edge->release(); // the list holds it
    }
    if (edge)
        ++edge->_weight;
}

namespace
{

using kqAddress = uint64_t;

// The vectors are parallel, and lookups are binary searches, so both the order and the equal
// length must hold.
struct Map
{
    std::vector<kqAddress> addresses; // ascending
    std::vector<std::string> names;   // at the same places
};

// False when the lists cannot be made, the file cannot be read or the two lists differ in length;
// the map is then left as it was.
bool readMap(const char* path, Map& map)
{
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kTemporary);
    kqUnsignedLongList* addresses = kqUnsignedLongList::instantiateFromPool(pool);
    kqStringRefList* names = kqStringRefList::instantiateFromPool(pool);
    bool read = addresses && names && kqReadMapFileSymbols(path, addresses, names, nullptr) == kSuccess &&
                addresses->size() == names->size();
    if (read)
    {
        // Indices are sorted instead of the lists so that a name stays with its address: addresses
        // 0x1100, 0x1000 give the order 1, 0. The sort is stable, so symbols that share an address
        // keep their file order and lower_bound later finds the first of them.
        std::vector<int32_t> order(size_t(addresses->size()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return (*addresses)[a] < (*addresses)[b]; });
        for (int32_t i : order)
        {
            const kqStringRef& name = (*names)[i];
            map.addresses.push_back((*addresses)[i]);
            // A missing name still takes a place, or the names after it would move to the wrong
            // addresses.
            map.names.emplace_back(name.c_str() ? name.c_str() : "");
        }
    }
    kqReleaseObject(addresses);
    kqReleaseObject(names);
    return read;
}

// The function holding a caller address: the first map address not below it, or the one
// before when the address is below that one; -1 beyond the last address or before the first.
int32_t containingFunction(const Map& map, kqAddress address)
{
    // With functions at 0x1000, 0x1100 and 0x1200, address 0x1150 finds 0x1200 and steps back to
    // 0x1100, place 1, while 0x1100 itself matches at once.
    auto at = std::lower_bound(map.addresses.begin(), map.addresses.end(), address);
    if (at == map.addresses.end())
        return -1;
    if (*at != address)
    {
        if (at == map.addresses.begin())
            return -1;
        --at;
    }
    return int32_t(at - map.addresses.begin());
}

// An empty chain gives 0, here and in lastOf().
kqAddress firstOf(const kqCallGraphNode* n)
{
    return n->_functions && n->_functions->size() ? (*n->_functions)[0] : 0;
}
kqAddress lastOf(const kqCallGraphNode* n)
{
    return n->_functions && n->_functions->size() ? (*n->_functions)[n->_functions->size() - 1] : 0;
}

void reverse(kqUnsignedLongList* list)
{
    if (list && list->size() > 1)
        std::reverse(list->begin(), list->end());
}

// The new list is referenced before the old one is released, so a slot can be given the list it
// already holds.
void assign(kqCallGraphEdgeList*& slot, kqCallGraphEdgeList* list)
{
    if (list)
        list->addRef();
    kqReleaseObject(slot);
    slot = list;
}

// The weights of the edges of list whose target starts with first / with last.
void weights(const kqCallGraphEdgeList* list, kqAddress first, kqAddress last, int32_t& wFirst, int32_t& wLast)
{
    // The results are written just on a match, so the caller presets them to 0. When the target is
    // a single function, first and last are equal and both weights are set.
    for (int32_t i = 0; list && i < list->size(); ++i)
        if (const kqCallGraphEdge* e = (*list)[i]; e && e->_target)
        {
            if (firstOf(e->_target) == first)
                wFirst = e->_weight;
            if (firstOf(e->_target) == last)
                wLast = e->_weight;
        }
}

void removeEdgeTo(kqCallGraphNode* n, const kqCallGraphNode* target)
{
    for (int32_t i = 0; n->_edges && i < n->_edges->size(); ++i)
        if ((*n->_edges)[i] && (*n->_edges)[i]->_target == target)
        {
            n->_edges->remove(i);
            return;
        }
}

// Appends chain B to chain A so that the two ends with the heaviest edge between them become
// neighbours, then moves B's edges to A. B stays in the node list; the caller takes it out after
// redirect() has moved the other nodes' edges.
void join(kqCallGraphNode* a, kqCallGraphNode* b)
{
    int32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    // w1 and w2 weigh A's tail against B's first and last function, w3 and w4 A's head against the
    // same two. With weights 1, 4, 2, 0 the second case wins: B is reversed, so its former last
    // function follows A's tail.
    weights(a->_tailEdges, firstOf(b), lastOf(b), w1, w2);
    weights(a->_headEdges, firstOf(b), lastOf(b), w3, w4);
    int32_t best = std::max({w1, w2, w3, w4});
    kqCallGraphEdgeList* oldTail = a->_tailEdges;
    if (oldTail)
        oldTail->addRef();
    // Cases are tried in this order, so on a tie the one listed first wins and chains are not
    // reversed without need. Two single functions tie at w1 == w2 and are simply appended.
    if (best == w1)
        assign(a->_tailEdges, b->_tailEdges);
    else if (best == w2)
    {
        reverse(b->_functions);
        assign(a->_tailEdges, b->_headEdges);
    }
    else if (best == w3)
    {
        // Once A is reversed its former tail is its head, so the old tail list moves to the head
        // slot before the tail slot takes B's list.
        reverse(a->_functions);
        assign(a->_headEdges, oldTail);
        assign(a->_tailEdges, b->_tailEdges);
    }
    else
    {
        reverse(a->_functions);
        reverse(b->_functions);
        assign(a->_headEdges, oldTail);
        assign(a->_tailEdges, b->_headEdges);
    }
    kqReleaseObject(oldTail);
    for (int32_t i = 0; b->_functions && i < b->_functions->size(); ++i)
        a->_functions->append((*b->_functions)[i]);

    // The edges between A and B are now inside one chain; left in place, they could be chosen
    // again and join A with a node already merged.
    removeEdgeTo(a, b);
    removeEdgeTo(b, a);
    // Edges to a common target add up; the rest of B's edges become A's.
    for (int32_t i = 0; a->_edges && i < a->_edges->size(); ++i)
        if (kqCallGraphEdge* e = (*a->_edges)[i])
            if (kqCallGraphEdge* other = b->findEdge(e->_target))
            {
                // If A has an edge of weight 2 to C and B one of weight 3, A's becomes 5 and B's
                // is dropped, so the append below does not give A a second edge to C.
                e->_weight += other->_weight;
                removeEdgeTo(b, e->_target);
            }
    for (int32_t i = 0; b->_edges && i < b->_edges->size(); ++i)
        if (kqCallGraphEdge* e = (*b->_edges)[i])
            a->_edges->append(e);
}

// The counterpart of the merging in join(), seen from the other nodes: edges that pointed to B now
// point to A, so B can leave the node list.
void redirect(kqCallGraphNodeList* nodes, kqCallGraphNode* a, kqCallGraphNode* b)
{
    for (int32_t n = 0; n < nodes->size(); ++n)
    {
        kqCallGraphNode* node = (*nodes)[n];
        if (!node || !node->_edges)
            continue;
        for (int32_t i = 0; i < node->_edges->size(); ++i)
        {
            kqCallGraphEdge* e = (*node->_edges)[i];
            if (!e || e->_target != b)
                continue;
            if (kqCallGraphEdge* toA = node->findEdge(a))
            {
                // A node with edges of weight 2 to A and 3 to B ends with one edge of weight 5 to
                // A, which keeps one edge per target.
                toA->_weight += e->_weight;
                node->_edges->remove(i);
            }
            else
            {
                // The edge's reference moves along with the pointer: A gains one and B loses one.
                a->addRef();
                e->_target->release();
                e->_target = a;
            }
            break; // the first such edge
        }
    }
}

} // namespace

// ---- positioning

kqResult kqProfileGuidedCodePositioning::initialize(int32_t traceCapacity, int32_t uniqueFunctionCapacity)
{
    // One set-up per object: a second call fails until userRelease() has cleared _active.
    if (_active || traceCapacity <= 0)
        return kFailure;
    // Time mode marks which events are entries: only entries are calls.
    if (kqCallTraceInitialize(kqFunctionCallIntercept::kModeTime, traceCapacity, getMemoryPool()) != kSuccess)
        return kFailure;
    // Later sizes the node list and the address table in generateOrderFromCalls().
    _uniqueFunctionCapacity = uniqueFunctionCapacity > 0 ? uniqueFunctionCapacity : 1;
    _active = true;
    return kSuccess;
}

kqResult kqProfileGuidedCodePositioning::beginProfiling()
{
    // The trace is started last, after both flags have been checked, so a refused call does not
    // touch a running recording.
    if (!_active || _profiling || kqCallTraceStart() != kSuccess)
        return kFailure;
    _profiling = true;
    return kSuccess;
}

// Succeeds when nothing is being recorded too, so it can be called repeatedly after initialize().
kqResult kqProfileGuidedCodePositioning::endProfiling()
{
    if (!_active)
        return kFailure;
    if (_profiling)
    {
        _profiling = false;
        kqCallTracePause();
    }
    return kSuccess;
}

// Stops a running recording first, so that the event count and buffers do not change while they
// are read. If no event is an entry, the lists stay empty and generateOrderFromCalls() fails on
// the zero count.
kqResult kqProfileGuidedCodePositioning::generateOrder(const char* mapPath, const char* outputPath)
{
    if (_active && _profiling)
        endProfiling();
    using Intercept = kqFunctionCallIntercept;
    if (!_active || Intercept::_eventCount <= 0 || !Intercept::_calleesStorage || !Intercept::_callersStorage)
        return kFailure;
    const auto* callees = static_cast<const uint64_t*>(Intercept::_calleesStorage);
    const auto* callers = static_cast<const uint64_t*>(Intercept::_callersStorage);
    // One bit per event, 32 to a word: event 37 is bit 5 of word 1. Without this array, every
    // event is taken as a call.
    const auto* entries = static_cast<const uint32_t*>(Intercept::_isEntriesStorage);
    // Running addresses to the map's: the program's load offset comes off.
    const uint64_t offset = kqGetProgramLoadOffset();
    std::vector<uint64_t> calleeList, callerList;
    for (int32_t i = 0; i < Intercept::_eventCount; ++i)
        if (!entries || (entries[i / 32] >> (i % 32)) & 1u)
        {
            calleeList.push_back(callees[i] - offset);
            callerList.push_back(callers[i] - offset);
        }
    return generateOrderFromCalls(calleeList.data(), callerList.data(), int32_t(calleeList.size()), mapPath,
                                  outputPath);
}

kqResult kqProfileGuidedCodePositioning::generateOrderFromCalls(const uint64_t* callees, const uint64_t* callers,
                                                                int32_t count, const char* mapPath,
                                                                const char* outputPath)
{
    if (!callees || !callers || count <= 0 || !mapPath || !outputPath)
        return kFailure;
    Map map;
    if (!readMap(mapPath, map))
        return kFailure;
    kqMemoryPool* pool = getMemoryPool();
    kqCallGraphNodeList* nodes = kqCallGraphNodeList::instantiateFromPool(pool);
    kqIntCallGraphNodeHashTable* byAddress = kqIntCallGraphNodeHashTable::instantiateFromPool(pool);
    // Also keeps merged nodes alive after they leave the node list, since joined chains can still
    // share their edge lists.
    std::vector<kqCallGraphNode*> made; // every node, to break the edge cycles at the end
    kqResult result = nodes && byAddress && nodes->setCapacity(_uniqueFunctionCapacity) == kSuccess &&
                              byAddress->activate(uint32_t(_uniqueFunctionCapacity)) == kSuccess
                          ? kSuccess
                          : kFailure;
    auto nodeOf = [&](uint64_t address) -> kqCallGraphNode*
    {
        kqTRef<kqCallGraphNode>* found = byAddress->find(address);
        return found ? found->get() : nullptr;
    };
    // Nodes are made in a pass of their own, because a caller may first appear as a callee later
    // in the trace. They stand in order of first call, which also decides ties and the order of
    // chains that are never joined.
    for (int32_t i = 0; result == kSuccess && i < count; ++i)
    {
        if (nodeOf(callees[i]))
            continue;
        kqCallGraphNode* node = kqCallGraphNode::instantiateFromPool(pool);
        if (!node || !node->_functions || !node->_edges)
        {
            kqReleaseObject(node);
            result = kFailure;
            break;
        }
        node->_functions->append(callees[i]);
        // A chain of one function is its own head and tail, so all three slots share one list and
        // edges added later show up in each.
        assign(node->_headEdges, node->_edges);
        assign(node->_tailEdges, node->_edges);
        made.push_back(node); // our reference, given up at the end
        nodes->append(node);
        if (!byAddress->insert(callees[i], kqTRef<kqCallGraphNode>(node)))
            result = kFailure;
    }
    for (int32_t i = 0; result == kSuccess && i < count; ++i)
    {
        int32_t holder = containingFunction(map, callers[i]);
        // A caller at 0x1250 lies in the function at 0x1200; if the callee is 0x1200 too, this is
        // a self-call and says nothing about placement.
        if (holder < 0 || map.addresses[size_t(holder)] == callees[i])
            continue; // outside the map, or a function calling itself
        kqCallGraphNode* from = nodeOf(map.addresses[size_t(holder)]);
        kqCallGraphNode* to = nodeOf(callees[i]);
        if (!from || !to)
            continue; // a caller that was never a callee has no node
        // Counted in both directions, so the weight is the number of calls between the two,
        // whichever one calls.
        from->addCallEdge(to);
        to->addCallEdge(from);
    }
    // Each pass that joins takes one node off the list, so the loop ends. Chains without an edge
    // between them stay separate.
    while (result == kSuccess && nodes->size() > 1)
    {
        kqCallGraphEdge* heaviest = nullptr;
        kqCallGraphNode* owner = nullptr;
        // The comparison is strict, so among equal weights the first edge found is used.
        for (kqCallGraphNode* n : *nodes)
            for (int32_t i = 0; n && n->_edges && i < n->_edges->size(); ++i)
                if (kqCallGraphEdge* e = (*n->_edges)[i]; e && (!heaviest || e->_weight > heaviest->_weight))
                    heaviest = e, owner = n;
        if (!heaviest)
            break;
        // Read before join(), which removes this edge from its list and may free it.
        kqCallGraphNode* b = heaviest->_target;
        if (!b || b == owner)
            break;
        join(owner, b);
        redirect(nodes, owner, b);
        for (int32_t i = 0; i < nodes->size(); ++i)
            if ((*nodes)[i] == b)
            {
                nodes->remove(i);
                break;
            }
    }
    // The output is opened after all joining has succeeded, so an earlier failure leaves an
    // existing file untouched.
    if (result == kSuccess)
    {
        kqFile* out = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
        result = out && out->open(outputPath, kqFile::kModeWriteText) == kSuccess ? kSuccess : kFailure;
        for (int32_t n = 0; result == kSuccess && n < nodes->size(); ++n)
            for (uint64_t address : *(*nodes)[n]->_functions)
            {
                // An exact match is required: a callee that is no start address in the map took
                // part in the joining but gets no line.
                auto at = std::lower_bound(map.addresses.begin(), map.addresses.end(), address);
                // One name a line (the linker reads an order file line by line).
                if (at != map.addresses.end() && *at == address &&
                    out->printf("%s\n", map.names[size_t(at - map.addresses.begin())].c_str()) < 0)
                    result = kFailure;
            }
        // A failing close counts as a failed write.
        if (out && out->close() != kSuccess)
            result = kFailure;
        kqReleaseObject(out);
    }
    // Edges hold their targets: the lists are emptied so that every node can go.
    for (kqCallGraphNode* n : made)
        for (kqCallGraphEdgeList* list : {n->_edges, n->_headEdges, n->_tailEdges})
            while (list && list->size() > 0)
                list->remove(list->size() - 1);
    // The table and the node list still hold references, so nodes can live until those two are
    // released below.
    for (kqCallGraphNode* n : made)
        n->release();
    kqReleaseObject(byAddress);
    kqReleaseObject(nodes);
    return result;
}

// The call trace is global, so just an object whose initialize() succeeded shuts it down.
void kqProfileGuidedCodePositioning::userRelease()
{
    if (_active)
        kqCallTraceShutdown();
    _active = _profiling = false;
    kqObject::userRelease();
}

// ---- rows

namespace
{
void registerGraphClasses()
{
    kqCallGraphNode::getClassMetaSafe();
    kqCallGraphEdge::getClassMetaSafe();
    kqCallGraphNodeList::getClassMetaSafe();
    kqCallGraphEdgeList::getClassMetaSafe();
    kqIntCallGraphNodeHashTable::getClassMetaSafe();
    kqIntStringHashTable::getClassMetaSafe();
}
} // namespace

KQ_IMPLEMENT_CLASS(kqCallGraphEdge)
KQ_FIELDS(kqCallGraphEdge)
{
    KQ_FIELD(_target);
    KQ_FIELD(_weight);
}

KQ_OBJECT_LIST_ROWS(kqCallGraphEdgeList, kqCallGraphEdge)

KQ_IMPLEMENT_CLASS(kqCallGraphNode)
KQ_FIELDS(kqCallGraphNode)
{
    // These two lists are made together with the node; the head and tail slots start without one
    // and are pointed at _edges by generateOrderFromCalls().
    KQ_FIELD(_functions).construct(true).reconstruct(true);
    KQ_FIELD(_edges).construct(true).reconstruct(true);
    KQ_FIELD(_headEdges);
    KQ_FIELD(_tailEdges);
}

KQ_OBJECT_LIST_ROWS(kqCallGraphNodeList, kqCallGraphNode)

KQ_IMPLEMENT_CLASS(kqIntCallGraphNodeHashTable)
KQ_FIELDS(kqIntCallGraphNodeHashTable)
{
    // Keys are full code addresses here.
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqUnsignedLongMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqProfileGuidedCodePositioning, &registerGraphClasses)
KQ_FIELDS(kqProfileGuidedCodePositioning)
{
    // Both flags describe the trace of the running process, so they are not saved.
    KQ_FIELD(_active).persistent(false);
    KQ_FIELD(_profiling).persistent(false);
    KQ_FIELD(_traceBufferCallee).elements<kqUnsignedLongMetaField>();
    KQ_FIELD(_traceBufferCaller).elements<kqUnsignedLongMetaField>();
    KQ_FIELD(_traceBufferTail);
    KQ_FIELD(_uniqueFunctionCapacity);
}

} // namespace Vyx::Utils
