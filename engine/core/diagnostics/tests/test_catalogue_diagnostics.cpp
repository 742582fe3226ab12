// The registered rows of the statistic, sample-profiler and call-trace classes: parents,
// fields in order and their kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/diagnostics/kqSampleProfiler.h"
#include "engine/core/diagnostics/kqStatistic.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"

using namespace Vyx::Core;

namespace
{

std::string rows(kqMetaObject* meta)
{
    std::string text;
    for (int32_t i = meta->_parent->getMetaFieldCount(); i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        text += std::string(f->name()) + ":" + f->getClassName() + " ";
    }
    return text;
}

} // namespace

TEST(DiagnosticsCatalogue, ClassesFieldsAndKinds)
{
    struct Row
    {
        kqMetaObject* (*meta)();
        const char* parent;
        const char* fields;
    };
    const Row table[] = {
        {&kqStatistic::getClassMetaSafe, "kqObject",
         "_name:kqStringMetaField _threadName:kqStringMetaField _current:kqIntMetaField _last:kqIntMetaField "
         "_min:kqIntMetaField _max:kqIntMetaField _mean:kqIntMetaField _frames:kqIntMetaField "
         "_total:kqLongMetaField _startTime:kqIntMetaField _isTime:kqIntMetaField "},
        {&kqStatisticThreadContext::getClassMetaSafe, "kqObject",
         "_threadName:kqStringMetaField _hash:kqObjectRefMetaField "},
        {&kqStatisticContext::getClassMetaSafe, "kqObject",
         "_pool:kqObjectRefMetaField _threadContexts:kqObjectRefMetaField _lock:kqSpinLockMetaField "
         "_unknownName:kqStaticMetaField "},
        {&kqSampleProfiler::getClassMetaSafe, "kqObject",
         "_workData:kqObjectRefMetaField _active:kqBoolMetaField _rootNode:kqObjectRefMetaField "
         "_nodePool:kqObjectRefMetaField _stringPool:kqObjectRefMetaField _previousLock:kqBoolMetaField "},
        {&kqSampleProfilerWorkData::getClassMetaSafe, "kqObject",
         "_terminate:kqBoolMetaField _paused:kqBoolMetaField _sleepTime:kqFloatMetaField "
         "_pool:kqObjectRefMetaField _root:kqObjectRefMetaField _next:kqObjectRefMetaField "
         "_addresses:kqRawRefArrayMetaField _count:kqIntMetaField "},
        {&kqSampleProfilerNode::getClassMetaSafe, "kqObject",
         "_address:kqRawRefMetaField _name:kqStringMetaField _count:kqUnsignedIntMetaField "
         "_total:kqUnsignedIntMetaField _children:kqObjectRefMetaField "},
        {&kqPeepsChild::getClassMetaSafe, "kqObject", "_calls:kqIntMetaField _ticks:kqUnsignedLongMetaField "},
        {&kqPeepsNode::getClassMetaSafe, "kqObject",
         "_address:kqUnsignedLongMetaField _name:kqStringMetaField _calls:kqIntMetaField "
         "_inclusiveTicks:kqUnsignedLongMetaField _exclusiveTicks:kqUnsignedLongMetaField "
         "_children:kqObjectRefMetaField "},
        {&kqStatisticList::getClassMetaSafe, "kqObjectList", ""},
        {&kqStatisticPool::getClassMetaSafe, "kqPool", ""},
        {&kqStatisticThreadContextList::getClassMetaSafe, "kqObjectList", ""},
        {&kqSampleProfilerNodeList::getClassMetaSafe, "kqObjectList", ""},
        {&kqSampleProfilerNodePool::getClassMetaSafe, "kqPool", ""},
        {&kqPeepsNodeList::getClassMetaSafe, "kqObjectList", ""},
        {&kqPeepsChildTable::getClassMetaSafe, "kqHashTable", ""},
        {&kqPeepsNodeTable::getClassMetaSafe, "kqHashTable", ""},
        {&kqPeepsThreadStacks::getClassMetaSafe, "kqHashTable", ""},
    };
    for (const Row& row : table)
    {
        kqMetaObject* meta = row.meta();
        ASSERT_NE(meta, nullptr);
        SCOPED_TRACE(meta->getName());
        EXPECT_STREQ(meta->_parent->getName(), row.parent);
        EXPECT_EQ(rows(meta), row.fields);
    }
    kqMetaField* work = kqSampleProfilerWorkData::getClassMetaSafe()->getField("_addresses");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->getSize(), 64u * sizeof(void*));
}

TEST(DiagnosticsCatalogue, TheCallTraceStateIsClassWide)
{
    kqMetaObject* meta = kqFunctionCallIntercept::getClassMetaSafe();
    const char* const names[] = {"_active",        "_recording", "_mode",          "_maxEventCount",
                                 "_eventCount",    "_callees",   "_calleesStorage", "_callers",
                                 "_callersStorage", "_ticks",    "_ticksStorage",   "_threads",
                                 "_threadsStorage", "_isEntries", "_isEntriesStorage"};
    ASSERT_EQ(meta->getMetaFieldCount(), int32_t(std::size(names)));
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        EXPECT_STREQ(meta->getIndexedMetaField(i)->name(), names[i]);
        EXPECT_STREQ(meta->getIndexedMetaField(i)->getClassName(), "kqStaticMetaField");
    }
    kqFunctionCallIntercept* a = kqFunctionCallIntercept::instantiateFromPool(nullptr);
    kqFunctionCallIntercept* b = kqFunctionCallIntercept::instantiateFromPool(nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(&a->_eventCount, &b->_eventCount);
    a->release();
    b->release();
}
