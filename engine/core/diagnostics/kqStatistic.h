#pragma once
// Statistics: running values of one measured quantity, grouped per thread. A time statistic
// holds Core clock ticks (2^-18 s) and reads back in seconds. The statistic context owns
// every statistic in its pool; each thread finds its own statistics by name through its
// thread context, so two threads never share one statistic.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqSpinLock.h"

namespace Vyx::Core
{

class kqStatistic : public kqObject
{
    KQ_DECLARE_CLASS(kqStatistic, kqObject)
public:
    kqStatistic() = default;

    // One observation: the previous current value becomes the last one.
    void addValue(int32_t value);
    // A time statistic: starts a measurement, then adds the ticks since it started.
    void startTiming();
    void stopTiming();

    static constexpr float kSecondsPerTick = 1.0f / 262144.0f;
    float seconds(int32_t value) const { return _isTime ? float(value) * kSecondsPerTick : 0.0f; }
    float getCurrentSeconds() const { return seconds(_current); }
    float getLastSeconds() const { return seconds(_last); }
    float getMinSeconds() const { return seconds(_min); }
    float getMaxSeconds() const { return seconds(_max); }
    float getMeanSeconds() const { return seconds(_mean); }

    kqStringRef _name;
    kqStringRef _threadName;
    int32_t _current = 0;
    int32_t _last = 0;
    int32_t _min = 0x7FFFFFFF;
    int32_t _max = 0;
    int32_t _mean = 0;
    int32_t _frames = 0;
    int64_t _total = 0;
    int32_t _startTime = 0;
    int32_t _isTime = 0;
};

KQ_DECLARE_OBJECT_LIST(kqStatisticList, kqStatistic)
KQ_DECLARE_TYPED_POOL(kqStatisticPool, kqStatistic)

class kqStatisticThreadContext : public kqObject
{
    KQ_DECLARE_CLASS(kqStatisticThreadContext, kqObject)
public:
    kqStringRef _threadName;
    kqIntIntHashTable* _hash; // name hash -> index of the statistic in the context's pool
};

KQ_DECLARE_OBJECT_LIST(kqStatisticThreadContextList, kqStatisticThreadContext)

class kqStatisticContext : public kqObject
{
    KQ_DECLARE_CLASS(kqStatisticContext, kqObject)
public:
    enum FormatFlags : int32_t
    {
        kCurrent = 1,
        kMean = 2,
        kMin = 4,
        kMax = 8,
        kThread = 16,
    };

    // The context Core start-up made, or null.
    static kqStatisticContext* getCurrent();

    // The calling thread's statistic of that name, made on first use; null when the pool
    // cannot grow or the name is empty.
    kqStatistic* getStatistic(const char* name, bool isTime = false);
    // The statistic of that name of the named thread, or null.
    kqStatistic* findStatistic(const char* threadName, const char* name);
    int32_t getStatisticCount() const;

    // An XML document with root "statistics": per statistic one element "stat" with its
    // name and the values the flags ask for (seconds for a time statistic); with kThread
    // the statistics are grouped in one element "thread" per thread.
    kqResult writeXml(const char* path, int32_t flags);

    void userRelease() override;

    kqStatisticPool* _pool;
    kqStatisticThreadContextList* _threadContexts;
    kqSpinLock _lock;
    static kqStringRef _unknownName;

private:
    kqStatisticThreadContext* threadContext(const char* threadName, bool make);
    kqStatistic* statisticAt(int32_t index) const;
};

// The name statistics use for the calling thread: its engine thread's name, else the
// unknown-thread name and the thread's identity.
kqStringRef kqStatisticThreadName();

} // namespace Vyx::Core
