/*
 * Keeps running figures under a name for each thread name and writes them out as XML. A caller
 * goes through getStatistic, which works out the calling thread's name, finds or makes that
 * thread's context and looks up the hash of the statistic's name there to get an index into one
 * shared pool. The context's lock covers that lookup and the pool walks, while addValue and the
 * timing methods change a statistic without taking it. The context is made and released through
 * two hooks given to the Core, so getCurrent returns null before start-up and after release.
 */
#include "engine/core/diagnostics/kqStatistic.h"

#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/core/containers/kqHashKeys.h"
#include "engine/core/diagnostics/kqPoolWalk.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqHash.h"
#include "engine/core/system/kqSystemMetaFields.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/text/kqXmlDocument.h"
#include "engine/core/text/kqXmlNode.h"

namespace Vyx::Core
{

kqStringRef kqStatisticContext::_unknownName;

KQ_IMPLEMENT_CLASS(kqStatistic)
KQ_FIELDS(kqStatistic)
{
    KQ_FIELD(_name).setDefault("").reset(kResetByNoReset);
    KQ_FIELD(_threadName).setDefault("").reset(kResetByNoReset);
    KQ_FIELD(_current);
    KQ_FIELD(_last);
    // The largest int32, so that the first smaller value becomes the minimum. A statistic without
    // values still holds it, which the XML output has to allow for.
    KQ_FIELD(_min).setDefault(int32_t(0x7FFFFFFF));
    KQ_FIELD(_max);
    KQ_FIELD(_mean);
    KQ_FIELD(_frames);
    KQ_FIELD(_total);
    KQ_FIELD(_startTime);
    KQ_FIELD(_isTime);
}

KQ_OBJECT_LIST_ROWS(kqStatisticList, kqStatistic)

KQ_IMPLEMENT_CLASS(kqStatisticPool)
KQ_FIELDS(kqStatisticPool)
{
    r.ensure(&kqStatistic::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqStatisticThreadContext)
KQ_FIELDS(kqStatisticThreadContext)
{
    r.ensure(&kqIntIntHashTable::getClassMetaSafe);
    KQ_FIELD(_threadName);
    // threadContext activates this table but does not create it, so it has to exist once the
    // object is built.
    KQ_FIELD(_hash).construct(true).reconstruct(true);
}

KQ_OBJECT_LIST_ROWS(kqStatisticThreadContextList, kqStatisticThreadContext)

KQ_IMPLEMENT_CLASS(kqStatisticContext)
KQ_FIELDS(kqStatisticContext)
{
    r.ensure(&kqStatisticPool::getClassMetaSafe);
    r.ensure(&kqStatisticThreadContextList::getClassMetaSafe);
    KQ_FIELD(_pool).construct(true).reconstruct(true);
    KQ_FIELD(_threadContexts).construct(true).reconstruct(true);
    KQ_FIELD(_lock);
    // kqStatisticThreadName repeats this text for the time when the field is still null; keep the
    // two the same.
    KQ_STATIC_FIELD("_unknownName", kqStringMetaField, &kqStatisticContext::_unknownName)
        .setDefault("NonQuorinThread");
}

// The mean comes from the 64-bit total and is cut to a whole number: after 3 and 4 the total is 7
// over 2 frames, so _mean is 3.
void kqStatistic::addValue(int32_t value)
{
    _last = _current;
    _current = value;
    if (value < _min)
        _min = value;
    // The first value is taken whatever it is; otherwise a run of negative values would leave the
    // initial 0 as the maximum.
    if (_frames == 0 || value > _max)
        _max = value;
    ++_frames;
    _total += value;
    _mean = int32_t(_total / _frames);
}

void kqStatistic::startTiming()
{
    _isTime = 1;
    _startTime = int32_t(kqSystemTime::getTicks32());
}

// Needs a startTiming before it, and one start time is kept, so a nested start replaces the outer
// one. With a start at 0xFFFFFFF0 and a stop at 0x10 the value added is 0x20, or 32 ticks.
void kqStatistic::stopTiming()
{
    // Unsigned difference: the 32-bit clock may wrap between start and stop.
    addValue(int32_t(kqSystemTime::getTicks32() - uint32_t(_startTime)));
}

kqStringRef kqStatisticThreadName()
{
    // A thread without a manager, without an engine thread or with an empty name falls through to
    // the made-up name, such as "NonQuorinThread_4321" for thread id 4321.
    if (kqThreadManager* manager = kqGetThreadManager())
        if (kqThread* thread = manager->getCurrentThread())
            if (*thread->getName())
                return kqStringRef(thread->getName());
    char text[96];
    const char* unknown = kqStatisticContext::_unknownName.isNull() ? "NonQuorinThread"
                                                                     : kqStatisticContext::_unknownName.c_str();
    snprintf(text, sizeof text, "%s_%ld", unknown, long(syscall(SYS_gettid)));
    return kqStringRef(text);
}

namespace
{

kqStatisticContext* gCurrent = nullptr;

// A name's key in a thread's table; never the table's empty key.
int32_t nameKey(const char* name)
{
    uint32_t key = kqFnv1aHash32(name, int(strlen(name)), 2166136261u);
    // Flipping the lowest bit may give the key of another name. That is harmless, since
    // getStatistic compares names after the lookup.
    return int32_t(key == kqIntEmptyKey ? key ^ 1u : key);
}

struct Guard
{
    explicit Guard(kqSpinLock& lock) : _lock(lock) { _lock.take(true); }
    ~Guard() { _lock.give(); }
    kqSpinLock& _lock;
};

void createStatistics()
{
    if (!gCurrent)
        gCurrent = kqStatisticContext::instantiateFromPool(kqObjectPoolById(kqPoolId::kStatic));
}

void releaseStatistics()
{
    if (gCurrent)
        gCurrent->release();
    gCurrent = nullptr;
}

// The Core's start-up makes the context through its hooks once this unit is linked.
const int gHooksSet = [] {
    // Just the function pointers are handed over during static initialisation; the context is made
    // later, when the Core calls the hook.
    kqCoreServiceHooks hooks;
    hooks.createStatistics = &createStatistics;
    hooks.releaseStatistics = &releaseStatistics;
    kqCoreSetServiceHooks(hooks);
    return 1;
}();

} // namespace

kqStatisticContext* kqStatisticContext::getCurrent()
{
    return gCurrent;
}

void kqStatisticContext::userRelease()
{
    // Keeps getCurrent from returning a destroyed context when the last reference goes by another
    // way than releaseStatistics.
    if (gCurrent == this)
        gCurrent = nullptr;
}

// Takes no lock itself, so the caller must hold _lock while the list is searched and extended. A
// new context joins the list after its table is active; if either step fails it is released and
// the result is null.
kqStatisticThreadContext* kqStatisticContext::threadContext(const char* threadName, bool make)
{
    if (!_threadContexts)
        return nullptr;
    for (kqStatisticThreadContext* context : *_threadContexts)
        if (context->_threadName == threadName)
            return context;
    if (!make)
        return nullptr;
    kqStatisticThreadContext* context = kqStatisticThreadContext::instantiateFromPool(getMemoryPool());
    if (!context)
        return nullptr;
    context->_threadName = threadName;
    if (!context->_hash || context->_hash->activate(64) != kSuccess ||
        _threadContexts->append(context) != kSuccess)
    {
        context->release();
        return nullptr;
    }
    context->release(); // the list holds it
    return context;
}

kqStatistic* kqStatisticContext::statisticAt(int32_t index) const
{
    // The index comes from a hash table, so it is checked against the pool's allocated slots
    // before it is turned into a pointer.
    if (!_pool || index < 0 || !_pool->_indices || !_pool->_indices->isAllocated(uint32_t(index)))
        return nullptr;
    return static_cast<kqStatistic*>(kqPoolSlotAt(*_pool, uint32_t(index)));
}

// The hash table is the quick path and the pool walk settles collisions. isTime counts when the
// statistic is made; an existing one is returned with its kind unchanged.
kqStatistic* kqStatisticContext::getStatistic(const char* name, bool isTime)
{
    if (!name || !*name || !_pool)
        return nullptr;
    // Done before the lock is taken, so the spin lock is not held during the thread lookup and the
    // system call.
    kqStringRef thread = kqStatisticThreadName();
    Guard guard(_lock);
    kqStatisticThreadContext* context = threadContext(thread.c_str(), true);
    if (!context)
        return nullptr;
    int32_t key = nameKey(name);
    int32_t index = -1;
    if (context->_hash->lookup(key, index))
    {
        kqStatistic* found = statisticAt(index);
        if (found && found->_name == name)
            return found;
        // Two names of one hash: the later one is found by its name.
        found = nullptr;
        kqForEachPoolElement<kqStatistic>(*_pool, [&](kqStatistic* s) {
            if (!found && s->_name == name && s->_threadName == thread.c_str())
                found = s;
        });
        if (found)
            return found;
    }
    kqStatistic* s = _pool->allocate();
    if (!s)
        return nullptr;
    s->_name = name;
    s->_threadName = thread;
    s->_isTime = isTime ? 1 : 0;
    // On a collision the first name keeps the table entry. If "a" and "b" shared a key, "a" would
    // be found through the table and "b" by the walk on every call, so a frequent user does well
    // to keep the pointer.
    if (index < 0)
        context->_hash->insert(key, int32_t(kqPoolIndexOf(*_pool, s)));
    return s;
}

// Walks the whole pool instead of using a thread's table, so it can reach statistics of other
// threads and makes nothing. The walk has no early exit; the test of found keeps the first match.
kqStatistic* kqStatisticContext::findStatistic(const char* threadName, const char* name)
{
    if (!_pool || !threadName || !name)
        return nullptr;
    Guard guard(_lock);
    kqStatistic* found = nullptr;
    kqForEachPoolElement<kqStatistic>(*_pool, [&](kqStatistic* s) {
        if (!found && s->_name == name && s->_threadName == threadName)
            found = s;
    });
    return found;
}

int32_t kqStatisticContext::getStatisticCount() const
{
    return _pool ? int32_t(_pool->getAllocatedCount()) : 0;
}

namespace
{

void setValue(kqXmlNode* node, const char* name, const kqStatistic& s, int32_t value)
{
    if (s._isTime)
    {
        char text[32];
        // Ticks become seconds here: 131072 ticks are written as "0.500000".
        snprintf(text, sizeof text, "%f", double(s.seconds(value)));
        kqXmlSetAttribute(node, name, text);
    }
    else
    {
        kqXmlSetIntAttribute(node, name, value);
    }
}

void appendStatistic(kqXmlDocument& doc, kqXmlNode* parent, const kqStatistic& s, int32_t flags)
{
    kqXmlNode* node = doc.createElement("stat");
    if (!node)
        return;
    kqXmlAppendChild(parent, node);
    kqXmlSetAttribute(node, "name", s._name.c_str() ? s._name.c_str() : "");
    // With kThread the enclosing element already carries the thread's name.
    if (!(flags & kqStatisticContext::kThread))
        kqXmlSetAttribute(node, "thread", s._threadName.c_str() ? s._threadName.c_str() : "");
    if (flags & kqStatisticContext::kCurrent)
        setValue(node, "current", s, s._current);
    if (flags & kqStatisticContext::kMean)
        setValue(node, "mean", s, s._mean);
    // Without values _min is still 0x7FFFFFFF, so 0 is written instead.
    if (flags & kqStatisticContext::kMin)
        setValue(node, "min", s, s._frames ? s._min : 0);
    if (flags & kqStatisticContext::kMax)
        setValue(node, "max", s, s._max);
}

} // namespace

kqResult kqStatisticContext::writeXml(const char* path, int32_t flags)
{
    if (!path || !_pool)
        return kFailure;
    kqXmlDocument* doc = kqXmlDocument::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!doc)
        return kFailure;
    kqResult result = kFailure;
    if (kqXmlNode* root = doc->createRootElement("statistics"))
    {
        // The lock is held while the tree is built from the pool and ends with this block, so the
        // printing below does not keep other threads spinning.
        Guard guard(_lock);
        if (flags & kThread)
        {
            for (kqStatisticThreadContext* context : *_threadContexts)
            {
                kqXmlNode* thread = doc->createElement("thread");
                if (!thread)
                    continue;
                kqXmlAppendChild(root, thread);
                kqXmlSetAttribute(thread, "name", context->_threadName.c_str());
                // The pool is not sorted by thread, so it is walked once per thread context and
                // filtered by name.
                kqForEachPoolElement<kqStatistic>(*_pool, [&](kqStatistic* s) {
                    if (s->_threadName == context->_threadName.c_str())
                        appendStatistic(*doc, thread, *s, flags);
                });
            }
        }
        else
        {
            kqForEachPoolElement<kqStatistic>(*_pool, [&](kqStatistic* s) { appendStatistic(*doc, root, *s, flags); });
        }
        result = kSuccess;
    }
    if (result == kSuccess)
        result = doc->print(path);
    doc->release();
    return result;
}

} // namespace Vyx::Core
