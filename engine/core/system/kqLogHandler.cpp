/*
 * Sends formatted messages to an output function unless their channel is muted. log first asks
 * isMuted, which looks the channel up in a bounded table and stores an unknown one with the
 * default status. lock and unlock guard that table and do nothing without a mutex. userInstantiate
 * makes the handler current and prepares mutex and table; userRelease takes it out of use.
 */
#include "engine/core/system/kqLogHandler.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"

namespace Vyx::Core
{

namespace
{
std::atomic<kqLogHandler*> gCurrent{nullptr};
}

KQ_IMPLEMENT_CLASS(kqLogChannelHashTable)
KQ_FIELDS(kqLogChannelHashTable)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqBoolMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>().refCounted(true);
}

KQ_IMPLEMENT_CLASS(kqLogHandler)
KQ_FIELDS(kqLogHandler)
{
    KQ_FIELD(_mutex).construct(true).reconstruct(true).mutableField().copy(kCopyByNoCopy).persistent(false);
    KQ_FIELD(_channels).construct(true).reconstruct(true);
    KQ_FIELD(_defaultMuteStatus);
    KQ_FIELD(_maxChannels).setDefault(32u);
}

kqLogHandler* kqLogHandler::getCurrent()
{
    return gCurrent.load(std::memory_order_acquire);
}

void kqLogHandler::userInstantiate(bool fromFile)
{
    gCurrent.store(this, std::memory_order_release);
    kqTSingleton<kqLogHandler>::attach(this);
    kqSingleton::userInstantiate(fromFile);
    _output = &defaultOutput;
    if (_mutex)
    {
        // A count that starts at 1 and is capped at 1 lets one thread in at a time.
        _mutex->setInitCount(1);
        _mutex->setMaxCount(1);
        _mutex->activate();
    }
    // Zero channels stores none: the table only gets room when it may hold one.
    if (_channels && _maxChannels > 0)
        _channels->activate(_maxChannels);
}

void kqLogHandler::userRelease()
{
    kqTSingleton<kqLogHandler>::detach(this);
    kqLogHandler* self = this;
    // Clears the pointer only while it still names this handler, so a newer one stays current. The
    // local copy is needed because a failed exchange overwrites the expected value.
    gCurrent.compare_exchange_strong(self, nullptr);
    kqSingleton::userRelease();
}

void kqLogHandler::lock()
{
    if (_mutex)
        _mutex->waitResource(true);
}

void kqLogHandler::unlock()
{
    if (_mutex)
        _mutex->releaseResource();
}

bool kqLogHandler::isMuted(const char* channel)
{
    if (!channel || !*channel)
        return true;
    lock();
    bool muted = _defaultMuteStatus;
    kqStringRef name(channel);
    bool* stored = _channels ? _channels->find(name) : nullptr;
    // A stored channel keeps its status even if _defaultMuteStatus changes later. With room for 32
    // and all taken, a 33rd channel is not stored and gets the default at each call.
    if (stored)
        muted = *stored;
    else if (_channels && uint32_t(_channels->getCount()) < _maxChannels)
        _channels->insert(name, muted);
    unlock();
    return muted;
}

void kqLogHandler::setMuteStatus(const char* channel, bool muted)
{
    if (!channel || !*channel)
        return;
    lock();
    kqStringRef name(channel);
    bool* stored = _channels ? _channels->find(name) : nullptr;
    if (!stored || *stored != muted)
    {
        // Removing first makes room in a full table: 32 names become 31, then 32 again. A new name
        // finds no room there and keeps the default.
        if (stored)
            _channels->remove(name);
        if (_channels && uint32_t(_channels->getCount()) < _maxChannels)
            _channels->insert(name, muted);
    }
    unlock();
}

// Forgets every stored status, so channels set by setMuteStatus fall back to the default.
void kqLogHandler::setMaxChannels(uint32_t count)
{
    lock();
    _maxChannels = count;
    if (_channels)
    {
        // The stored names are let go before the table starts again.
        _channels->reset();
        if (count > 0)
            _channels->activate(count);
    }
    unlock();
}

void kqLogHandler::log(const char* channel, const char* format, ...)
{
    // The lock is free again once isMuted returns, so the output function may itself log.
    if (isMuted(channel))
        return;
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    // A message too long for the buffer is cut and still ends in a zero.
    int n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0)
        message[0] = '\0';
    (_output ? _output : &defaultOutput)(channel, message);
}

void kqLogHandler::defaultOutput(const char* channel, const char* text)
{
    kqPrintf("[%s]: %s\n", channel, text);
}

} // namespace Vyx::Core
