#pragma once
// The job queue's event profiler and its transfer-argument checks. Events are 128-byte
// records in a caller's buffer; checks print one message per failed condition and never
// stop the operation.
#include <cstdio>

#include "engine/core/system/kqJobQueue.h"

namespace Vyx::Core
{

struct jqProfileEvent
{
    uint32_t reserved[2];
    uint32_t time[2]; // the clock value, then 0
    uint32_t value;
    uint32_t padding[3];
    char text[kJqProfileTextSize];
};
static_assert(sizeof(jqProfileEvent) == 128, "profile events are 128-byte records");

using jqProfileClock = uint32_t (*)();
// Null restores clock().
void jqSetProfileClock(jqProfileClock clock);

void jqProfSetBuffer(int count, jqProfileEvent* buffer);
void jqProfStartCapture();
void jqProfBegin(uint32_t value, const char* text);
void jqProfEnd();
void jqProfFrame();
// Events recorded since the capture started.
int jqProfGetEventCount();
// Ends the capture: header lines unless quiet, an end marker, times made relative.
kqResult jqProf(FILE* file, bool quiet);

void jqSetCheckPrefix(const char* prefix);
// Each answers the number of failed conditions.
int jqCheckLocalAddress(const char* name, uint32_t address, bool aligned);
int jqCheckMainAddress(const char* name, uintptr_t address, bool aligned);
int jqCheckAddressPair(const char* name, uintptr_t mainAddress, uint32_t localAddress);
int jqCheckSize(const char* name, size_t size);
int jqCheckTag(const char* name, int tag);
int jqCheckRange(const char* name, int value, int minimum, int maximum);
// A plain copy (nothing for 0). The form that rounds the size up to 16 is not offered: it
// would read and write past the caller's objects.
void jqTransfer(void* destination, const void* source, size_t size);
void jqAssertReport(const char* file, int line, const char* expression, const char* message);

} // namespace Vyx::Core
