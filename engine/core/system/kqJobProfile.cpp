/*
 * Records timed events into a buffer the caller owns, and prints a message for each transfer
 * argument that breaks a rule. One shared state holds the buffer, its fill level and the clock,
 * with a mutex around the recording calls. A capture needs jqProfSetBuffer first, then
 * jqProfStartCapture, then the events, and jqProf last to close it. The argument checks use only
 * the message prefix from that state and return failure counts that a caller can add up.
 */
#include "engine/core/system/kqJobProfile.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{

uint32_t defaultClock()
{
    return uint32_t(clock());
}

struct jqProfileState
{
    std::mutex lock;
    jqProfileEvent* buffer = nullptr;
    int capacity = 0;
    int written = 0;
    int frame = 0;
    uint32_t captureStart = 0;
    // Atomic because jqSetProfileClock replaces it without taking the lock.
    std::atomic<jqProfileClock> clock{&defaultClock};
    char prefix[64] = "";
};

jqProfileState& profile()
{
    static jqProfileState p;
    return p;
}

// The caller must hold p.lock. A full buffer drops new events and keeps the old: with capacity 4,
// three events are stored and the fourth is lost.
void recordLocked(jqProfileState& p, uint32_t value, const char* text)
{
    // One slot stays free for the end marker that jqProf appends.
    if (!p.buffer || p.written >= p.capacity - 1)
        return;
    jqProfileEvent& e = p.buffer[p.written++];
    memset(&e, 0, sizeof(e));
    e.time[0] = p.clock.load()();
    e.value = value;
    snprintf(e.text, sizeof(e.text), "%s", text ? text : "");
}

int checkMessage(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
// The constant result of 1 lets the checks return it directly or sum it as one failed condition.
int checkMessage(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    kqPrintf("%s%s\n", profile().prefix, text);
    return 1;
}

} // namespace

// Hooks the queue uses around each batch.
bool jqProfIsActive()
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.buffer != nullptr;
}

void jqProfRecord(uint32_t value, const char* text)
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    recordLocked(p, value, text);
}

void jqSetProfileClock(jqProfileClock clock)
{
    profile().clock.store(clock ? clock : &defaultClock);
}

// The buffer is borrowed, so it must stay valid until another call replaces it. A null buffer or a
// count of 0 or less turns recording off.
void jqProfSetBuffer(int count, jqProfileEvent* buffer)
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    p.buffer = count > 0 ? buffer : nullptr;
    p.capacity = p.buffer ? count : 0;
    p.written = 0;
}

void jqProfStartCapture()
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    p.written = 0;
    p.frame = 0;
    // jqProf subtracts this value from the recorded times.
    p.captureStart = p.clock.load()();
}

void jqProfBegin(uint32_t value, const char* text)
{
    jqProfRecord(value, text);
}
void jqProfEnd()
{
    jqProfRecord(0, "$end");
}

void jqProfFrame()
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    char text[32];
    snprintf(text, sizeof(text), "$frame%d", p.frame++);
    // Calling jqProfRecord here would lock the mutex a second time and deadlock. The frame number
    // advances even when the event is dropped.
    recordLocked(p, 0, text);
}

int jqProfGetEventCount()
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.written;
}

kqResult jqProf(FILE* file, bool quiet)
{
    jqProfileState& p = profile();
    std::lock_guard<std::mutex> guard(p.lock);
    bool failed = false;
    if (file && !quiet)
        failed = fprintf(file, "JQProf=1,TICKS_PER_MS=%f\n#,Thread,Level,Start,Stop,Time,Description,Color\n",
                         0.0) < 0;
    int events = 0;
    if (p.buffer)
    {
        // This index is within the buffer because recordLocked stops at capacity - 1. The marker
        // is not added to written, so jqProfGetEventCount leaves it out.
        jqProfileEvent& marker = p.buffer[p.written];
        memset(&marker, 0, sizeof(marker));
        marker.time[0] = 0xFFFFFFFFu;
        // Unsigned subtraction survives one clock wrap: a start of 0xFFFFFFF0 and an event at 0x10
        // give 0x20. The loop ends before the marker, whose time stays 0xFFFFFFFF.
        for (int i = 0; i < p.written; ++i)
            p.buffer[i].time[0] -= p.captureStart;
        events = p.written + 1;
    }
    if (file && fflush(file) != 0)
        failed = true;
    kqReportHandler::reportInfo("jqProf: Capture complete.  Recorded %d events.\n", events);
    return failed ? kFailure : kSuccess;
}

void jqSetCheckPrefix(const char* prefix)
{
    snprintf(profile().prefix, sizeof(profile().prefix), "%s", prefix ? prefix : "");
}

// Zero returns at once with one failure; otherwise the conditions add up. With aligned set,
// 0x40004 returns 2, being misaligned and above the limit. Both 0x4000 and 0x40000 pass the range
// tests.
int jqCheckLocalAddress(const char* name, uint32_t address, bool aligned)
{
    if (address == 0)
        return checkMessage("%s (LS) is NULL.", name);
    int failed = 0;
    if (aligned && (address & 15))
        failed += checkMessage("%s 0x%x (LS) not 16byte aligned.", name, address);
    if (address > 0x40000)
        failed += checkMessage("%s 0x%x (LS) is > 256k.", name, address);
    if (address < 0x4000)
        failed += checkMessage("%s 0x%x (LS) is in kernel memory.", name, address);
    return failed;
}

int jqCheckMainAddress(const char* name, uintptr_t address, bool aligned)
{
    if (address == 0)
        return checkMessage("%s (Main) is NULL.", name);
    int failed = 0;
    if (aligned && (address & 15))
        failed += checkMessage("%s 0x%llx (Main) not 16byte aligned.", name,
                               static_cast<unsigned long long>(address));
    if (address < 0x40000)
        failed += checkMessage("%s 0x%llx (Main) is < 256k.", name, static_cast<unsigned long long>(address));
    return failed;
}

int jqCheckAddressPair(const char* name, uintptr_t mainAddress, uint32_t localAddress)
{
    // Only the low four bits are compared, so 0x50014 and 0x8004 match although neither is 16-byte
    // aligned.
    if ((mainAddress & 15) == (localAddress & 15))
        return 0;
    return checkMessage("%s 0x%llx (Main) and 0x%x (LS) must have equal alignment in the lower 4 bits.", name,
                        static_cast<unsigned long long>(mainAddress), localAddress);
}

int jqCheckSize(const char* name, size_t size)
{
    return (size & 15) ? checkMessage("%s size %d not 16byte aligned.", name, int(size)) : 0;
}

int jqCheckTag(const char* name, int tag)
{
    return tag > 30 ? checkMessage("%s invalid DMA tag %d.", name, tag) : 0;
}

int jqCheckRange(const char* name, int value, int minimum, int maximum)
{
    // Both bounds are inside the accepted range.
    return (value < minimum || value > maximum)
               ? checkMessage("%s %d out of range [%d-%d].", name, value, minimum, maximum)
               : 0;
}

void jqTransfer(void* destination, const void* source, size_t size)
{
    // memmove keeps the copy correct when the two ranges overlap.
    if (size && destination && source)
        memmove(destination, source, size);
}

void jqAssertReport(const char* file, int line, const char* expression, const char* message)
{
    char text[256];
    snprintf(text, sizeof(text), "ASSERT in %s(%d): \"%s\" - %s\n", file ? file : "", line,
             expression ? expression : "", message ? message : "");
    // Passing the text as an argument keeps percent signs in the expression from being read as
    // format codes.
    kqPrintf("%s", text);
}

} // namespace Vyx::Core
