/*
 * Gathers sampled call stacks into a call tree and writes the tree as an XML profile. start makes
 * the pools, a root node and one spare node and shares them with the sampling side through the
 * work data; addSample then merges one captured stack at a time. The tree outlives stop and lasts
 * until the next start or the release of the profiler. writeProfile sums, trims, names and merges
 * the nodes before printing. It does so on the tree itself, so a later report starts from the
 * reduced one.
 */
#include "engine/core/diagnostics/kqSampleProfiler.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/core/diagnostics/kqPoolWalk.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/text/kqXmlDocument.h"
#include "engine/core/text/kqXmlNode.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqSampleProfilerNode)
KQ_FIELDS(kqSampleProfilerNode)
{
    r.ensure(&kqSampleProfilerNodeList::getClassMetaSafe);
    KQ_FIELD(_address);
    KQ_FIELD(_name);
    KQ_FIELD(_count);
    KQ_FIELD(_total);
    KQ_FIELD(_children);
}

KQ_OBJECT_LIST_ROWS(kqSampleProfilerNodeList, kqSampleProfilerNode)

KQ_IMPLEMENT_CLASS(kqSampleProfilerNodePool)
KQ_FIELDS(kqSampleProfilerNodePool)
{
    r.ensure(&kqSampleProfilerNode::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqSampleProfilerWorkData)
KQ_FIELDS(kqSampleProfilerWorkData)
{
    r.ensure(&kqSampleProfilerNodePool::getClassMetaSafe);
    r.ensure(&kqSampleProfilerNode::getClassMetaSafe);
    KQ_FIELD(_terminate);
    KQ_FIELD(_paused);
    KQ_FIELD(_sleepTime);
    // The work data only borrows the pool, the root and the spare node; releasePools clears the
    // three pointers when the pool goes.
    KQ_FIELD(_pool).refCounted(false);
    KQ_FIELD(_root).refCounted(false);
    KQ_FIELD(_next).refCounted(false);
    KQ_FIELD(_addresses);
    KQ_FIELD(_count);
}

KQ_IMPLEMENT_CLASS(kqSampleProfiler)
KQ_FIELDS(kqSampleProfiler)
{
    r.ensure(&kqSampleProfilerWorkData::getClassMetaSafe);
    r.ensure(&kqSampleProfilerNode::getClassMetaSafe);
    r.ensure(&kqSampleProfilerNodePool::getClassMetaSafe);
    r.ensure(&kqStringPool::getClassMetaSafe);
    KQ_FIELD(_workData).construct(true).reconstruct(true);
    KQ_FIELD(_active);
    // The root is an element of the node pool, which owns it.
    KQ_FIELD(_rootNode).refCounted(false).copy(kCopyByReset);
    KQ_FIELD(_nodePool).copy(kCopyByReset);
    KQ_FIELD(_stringPool).copy(kCopyByReset);
    // Whether the memory pool had a lock before start, so that stop can put it back.
    KQ_FIELD(_previousLock);
}

kqSampleProfilerNode* kqSampleProfiler::takeNode()
{
    return _nodePool ? _nodePool->allocate() : nullptr;
}

// Gives a node back to the pool, depth first when its children go too. Without children only the
// list is released and the child nodes stay in use, which the merge in writeProfile needs after
// handing them to another node.
void kqSampleProfiler::returnNode(kqSampleProfilerNode* node, bool withChildren)
{
    if (!node)
        return;
    if (kqSampleProfilerNodeList* children = node->_children)
    {
        node->_children = nullptr;
        if (withChildren)
            for (kqSampleProfilerNode* child : *children)
                returnNode(child, true);
        children->release();
    }
    _nodePool->release(node);
}

void kqSampleProfiler::releasePools()
{
    if (_nodePool)
    {
        // The children lists are owned by their nodes; the nodes themselves by the pool.
        kqForEachPoolElement<kqSampleProfilerNode>(*_nodePool, [](kqSampleProfilerNode* n) {
            if (n->_children)
                n->_children->release();
            n->_children = nullptr;
        });
        // The cast selects the object's own release and not the pool's release of a node, which
        // returnNode calls.
        static_cast<kqObject*>(_nodePool)->release();
        _nodePool = nullptr;
    }
    if (_stringPool)
        _stringPool->release();
    _stringPool = nullptr;
    _rootNode = nullptr;
    // With these cleared addSample fails at its first test and cannot reach nodes of a pool that
    // is gone.
    if (_workData)
    {
        _workData->_pool = nullptr;
        _workData->_root = nullptr;
        _workData->_next = nullptr;
    }
}

void kqSampleProfiler::userRelease()
{
    // Sampling must end before the pools are released, as it works on their nodes.
    if (_active)
        stop();
    releasePools();
}

kqResult kqSampleProfiler::start(float samplesPerSecond)
{
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (_active || !_workData || !(samplesPerSecond > 0.0f))
        return kFailure;
    releasePools();
    kqMemoryPool* pool = getMemoryPool();
    // Remembered before locking is switched on; both stop and the failure path below restore it.
    _previousLock = pool && pool->getLock() != nullptr;
    if (pool)
        pool->setLocking(true);
    _stringPool = kqStringPool::instantiateFromPool(pool);
    _nodePool = kqSampleProfilerNodePool::instantiateFromPool(pool);
    bool ready = _stringPool && _nodePool && _stringPool->setSizes(4096, 256) == kSuccess &&
                 _stringPool->activate() == kSuccess;
    if (ready)
    {
        _nodePool->_resetMode = true;
        // Room for two seconds of samples at one node each, and at least 2 because the root and
        // the spare are taken at once: a rate of 100 gives 200, a rate of 0.5 gives 2.
        uint32_t count = samplesPerSecond * 2.0f < 2.0f ? 2u : uint32_t(samplesPerSecond * 2.0f);
        ready = _nodePool->setInitialCapacity(count) == kSuccess;
    }
    _rootNode = ready ? takeNode() : nullptr;
    kqSampleProfilerNode* spare = _rootNode ? takeNode() : nullptr;
    if (!spare)
    {
        releasePools();
        if (pool)
            pool->setLocking(_previousLock);
        return kFailure;
    }
    // The work data is filled in completely before startSampling, so sampling never starts on a
    // half-set state.
    _workData->_terminate = false;
    _workData->_paused = false;
    _workData->_sleepTime = 1.0f / samplesPerSecond;
    _workData->_pool = _nodePool;
    _workData->_root = _rootNode;
    _workData->_next = spare;
    _workData->_count = 0;
    startSampling();
    _active = true;
    return kSuccess;
}

void kqSampleProfiler::stop()
{
    _active = false;
    // Sampling ends before the pool's former locking comes back.
    stopSampling();
    if (kqMemoryPool* pool = getMemoryPool())
        pool->setLocking(_previousLock);
}

void kqSampleProfiler::pause()
{
    if (_workData)
        _workData->_paused = true;
}

void kqSampleProfiler::resume()
{
    if (_workData)
        _workData->_paused = false;
}

// Walks from the root along the stack, last address first, adding the nodes that are missing, and
// counts the sample only at the node of address 0. The stack C, B, A makes the path A, B, C and
// counts C; a following D, B, A reuses A and B and adds D. An empty stack succeeds without being
// counted.
kqResult kqSampleProfiler::addSample(kqSampleProfilerWorkData& work)
{
    if (!work._root || !work._pool || !work._next)
        return kFailure;
    int32_t count = work._count;
    if (count <= 0)
        return kSuccess;
    if (count > kqSampleProfilerWorkData::kMaxAddresses)
        count = kqSampleProfilerWorkData::kMaxAddresses;
    kqSampleProfilerNode* node = work._root;
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (!node->_children)
        {
            node->_children = kqSampleProfilerNodeList::instantiateFromPool(work._pool->getMemoryPool());
            if (!node->_children)
                return kFailure;
        }
        kqSampleProfilerNodeList& children = *node->_children;
        void* address = work._addresses[i];
        // Finds the first child whose address is not below the wanted one; children are kept in
        // ascending address order for this. Among 0x10 and 0x30, the address 0x20 ends with low =
        // 1, which is also where it is inserted.
        int32_t low = 0, high = children.size();
        while (low < high)
        {
            int32_t mid = (low + high) / 2;
            if (uintptr_t(children[mid]->_address) < uintptr_t(address))
                low = mid + 1;
            else
                high = mid;
        }
        if (low < children.size() && children[low]->_address == address)
        {
            node = children[low];
            continue;
        }
        // The node to insert is the spare already at hand, and its replacement is allocated before
        // the tree changes. If either step fails, _next is still a usable spare and no half-linked
        // node remains.
        kqSampleProfilerNode* added = work._next;
        kqSampleProfilerNode* spare = work._pool->allocate();
        if (!spare)
            return kFailure; // the pool is full: the sample is dropped, the tree stays whole
        added->_address = address;
        added->_count = 0;
        if (children.insertObject(low, added) != kSuccess)
        {
            work._pool->release(spare);
            return kFailure;
        }
        work._next = spare;
        node = added;
    }
    ++node->_count;
    return kSuccess;
}

namespace
{

// A node's total is its own count plus the totals of its children: a count of 2 with child totals
// 3 and 5 gives 10. As each counted sample raises one node by one, the root's total is the number
// of samples.
uint32_t sumTotals(kqSampleProfilerNode* node)
{
    uint32_t total = node->_count;
    if (node->_children)
        for (kqSampleProfilerNode* child : *node->_children)
            total += sumTotals(child);
    node->_total = total;
    return total;
}

// Percent of all samples; an empty profile has nothing to divide by and reads 0.
float percent(uint32_t part, uint32_t all)
{
    // The product is taken in 64 bits, since 50000000 * 100 would already overflow 32. One sample
    // of 8 gives 12.5.
    return all ? float(uint64_t(part) * 100u) / float(all) : 0.0f;
}

void setFloat(kqXmlNode* node, const char* name, float value)
{
    // Holds any finite float in this format: at most a sign, 39 digits, the point, 6 decimals and
    // the terminator, 48 in all.
    char text[48];
    snprintf(text, sizeof text, "%f", double(value));
    kqXmlSetAttribute(node, name, text);
}

void setAddress(kqXmlNode* node, const void* address)
{
    kqXmlSetInt64Attribute(node, "addr", int64_t(uintptr_t(address)));
}

} // namespace

kqResult kqSampleProfiler::writeProfile(const char* path, float thresholdPercent)
{
    if (!path || !_rootNode || !_nodePool || !_stringPool)
        return kFailure;
    // The spare is in use in the pool but is no part of the tree, so the walks over the pool that
    // name and print nodes must skip it.
    kqSampleProfilerNode* spare = _workData ? _workData->_next : nullptr;
    // Taken before trimming and not again after it, so percentages still refer to all samples and
    // a kept node's total includes its trimmed descendants.
    const uint32_t rootTotal = sumTotals(_rootNode);

    // Trimming: a child is below the threshold whenever its share is; an empty profile
    // keeps its root only.
    struct Trim
    {
        kqSampleProfiler* self;
        uint32_t all;
        float threshold;
        void run(kqSampleProfilerNode* node)
        {
            if (!node->_children)
                return;
            // Runs backwards so that removing entry i does not shift the entries still to be
            // visited.
            for (int32_t i = node->_children->size() - 1; i >= 0; --i)
            {
                kqSampleProfilerNode* child = (*node->_children)[i];
                // The whole subtree goes with the child, as no descendant can have a larger total.
                // With 200 samples and a threshold of 1, a total of 1 is 0.5 percent and goes,
                // while a total of 2 is exactly 1 and stays.
                if (percent(child->_total, all) < threshold)
                {
                    child->addRef(); // kept while the list lets go of it
                    node->_children->remove(i);
                    child->release();
                    self->returnNode(child, true);
                }
                else
                {
                    run(child);
                }
            }
        }
    } trim{this, rootTotal, thresholdPercent};
    trim.run(_rootNode);

    // Names, cached per address.
    kqProgramSymbolContext* symbols = kqProgramSymbolContext::getInstance();
    std::unordered_map<uintptr_t, kqStringRef> names;
    int32_t unknown = 0, nodes = 0;
    kqForEachPoolElement<kqSampleProfilerNode>(*_nodePool, [&](kqSampleProfilerNode* n) {
        if (n == spare)
            return;
        ++nodes;
        auto found = names.find(uintptr_t(n->_address));
        if (found != names.end())
        {
            n->_name = found->second;
            return;
        }
        // The text has room for both 255-character parts, the space between them and the
        // terminator, 512 in all.
        char name[256] = {}, file[256] = {}, text[520];
        int32_t line = 0;
        bool named = symbols && symbols->getSymbolName(uintptr_t(n->_address), name, 256) == kSuccess;
        // The number rises with each unnamed address and the cache hands the name out again for
        // the same address, so two different unnamed addresses never share one.
        if (!named)
            snprintf(text, sizeof text, "Unknown_%d", unknown++);
        else if (symbols->getSourceLocation(uintptr_t(n->_address), file, 256, &line) == kSuccess)
            snprintf(text, sizeof text, "%s %s", file, name);
        else
            snprintf(text, sizeof text, "%s", name);
        // The source line is not part of the text, so addresses on different lines of one function
        // get the same name and can be merged below.
        n->_name.set(text, _stringPool);
        names.emplace(uintptr_t(n->_address), n->_name);
    });

    // Merging children of one name, only when some node has a symbol name.
    if (unknown < nodes)
    {
        // Each pass joins one pair of like-named siblings and returns one node to the pool, so the
        // loop ends. It starts over because the children moved to the first node may match ones
        // already there.
        bool merged = true;
        while (merged)
        {
            merged = false;
            kqSampleProfilerNode* first = nullptr;
            kqSampleProfilerNode* second = nullptr;
            // The walk cannot be broken off, so once a pair is found the remaining calls return at
            // once.
            kqForEachPoolElement<kqSampleProfilerNode>(*_nodePool, [&](kqSampleProfilerNode* n) {
                if (second || !n->_children)
                    return;
                kqSampleProfilerNodeList& c = *n->_children;
                for (int32_t i = 0; i < c.size() && !second; ++i)
                    for (int32_t j = i + 1; j < c.size() && !second; ++j)
                        if (c[i] != c[j] && c[i]->_name == c[j]->_name)
                            first = c[i], second = c[j];
            });
            if (!second)
                break;
            merged = true;
            // Siblings never count the same sample, so both counts and totals can simply be added.
            first->_count += second->_count;
            first->_total += second->_total;
            if (second->_children && second->_children->size())
            {
                if (!first->_children)
                    first->_children = kqSampleProfilerNodeList::instantiateFromPool(_nodePool->getMemoryPool());
                if (first->_children)
                    for (kqSampleProfilerNode* child : *second->_children)
                        first->_children->append(child);
            }
            // Takes the second node out of every list before it is returned to the pool. A list
            // that holds the first node already just loses the second; any other gets the first in
            // the same place.
            kqForEachPoolElement<kqSampleProfilerNode>(*_nodePool, [&](kqSampleProfilerNode* n) {
                if (!n->_children)
                    return;
                kqSampleProfilerNodeList& c = *n->_children;
                bool hasFirst = false;
                for (int32_t i = 0; i < c.size(); ++i)
                    hasFirst = hasFirst || c[i] == first;
                for (int32_t i = c.size() - 1; i >= 0; --i)
                {
                    if (c[i] != second)
                        continue;
                    if (hasFirst)
                    {
                        c.remove(i);
                    }
                    else
                    {
                        c.remove(i);
                        c.insertObject(i, first);
                        hasFirst = true;
                    }
                }
            });
            returnNode(second, false);
        }
    }

    kqXmlDocument* doc = kqXmlDocument::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!doc)
        return kFailure;
    kqXmlNode* root = doc->createRootElement("profile");
    kqResult result = root ? kSuccess : kFailure;
    if (root)
    {
        // The output is flat: one element for each node in pool order, with its children as edges
        // that carry the address. A function reached by two paths can therefore appear twice with
        // the same address.
        kqForEachPoolElement<kqSampleProfilerNode>(*_nodePool, [&](kqSampleProfilerNode* n) {
            if (n == spare)
                return;
            kqXmlNode* func = doc->createElement("func");
            if (!func)
            {
                // The walk goes on after a failure, but the result stays a failure and the
                // document is not printed.
                result = kFailure;
                return;
            }
            kqXmlAppendChild(root, func);
            setAddress(func, n->_address);
            kqXmlSetIntAttribute(func, "calls", int(n->_count));
            setFloat(func, "excl", percent(n->_count, rootTotal));
            setFloat(func, "incl", percent(n->_total, rootTotal));
            kqXmlSetAttribute(func, "name", n->_name.isNull() ? "" : n->_name.c_str());
            if (!n->_children)
                return;
            for (kqSampleProfilerNode* child : *n->_children)
            {
                kqXmlNode* edge = doc->createElement("child");
                if (!edge)
                {
                    result = kFailure;
                    return;
                }
                kqXmlAppendChild(func, edge);
                setAddress(edge, child->_address);
                kqXmlSetIntAttribute(edge, "calls", int(child->_count));
                // The edge's time is the child's inclusive share of all samples, not its share of
                // the parent.
                setFloat(edge, "time", percent(child->_total, rootTotal));
            }
        });
    }
    if (result == kSuccess)
        result = doc->print(path);
    doc->release();
    return result;
}

} // namespace Vyx::Core
