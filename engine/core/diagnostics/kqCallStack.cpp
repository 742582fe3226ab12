/*
 * Captures the calling thread's return addresses, turns addresses into text, parses backtrace
 * lines and reads symbols from a linker map. The capturing entry points pass their own return
 * address to one shared helper, which looks for it in the system's backtrace and copies the frames
 * from there outwards. Names come from the program symbol context if one already exists. Returned
 * text sits in per-thread buffers that a later call on the same thread overwrites, so a caller
 * that keeps it must copy it.
 */
#include "engine/core/diagnostics/kqCallStack.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/text/kqRegularExpression.h"

namespace Vyx::Core
{

namespace
{
// Size of the frame array in captureFrom. The inner frames, the skipped ones and the copied ones
// share this limit, so a large skip leaves fewer frames to return.
constexpr int32_t kMaxFrames = 256;

// The frames from the one whose return address is `from` outwards, skipping `skip` more. The
// frame is found by its address rather than counted, so however the compiler inlined or
// tail-called the functions between the public entry and the system's backtrace, the first
// frame kept is the entry's caller.
int32_t captureFrom(const void* from, void** destination, int32_t count, int32_t skip)
{
    if (!destination || count <= 0)
        return 0;
    if (skip < 0)
        skip = 0;
    void* frames[kMaxFrames];
    // Summed wide: counts near the top of the int range would overflow.
    const int64_t asked = int64_t(count) + skip + 8; // and the frames inside the capture
    // Eight spare frames make room for those above the entry's caller: count 10 and skip 2 ask for
    // 20. If all 20 are captured and `from` sits at index 3, copying starts at 5, 15 are left and
    // 10 are taken.
    const int32_t captured = int32_t(backtrace(frames, asked > kMaxFrames ? kMaxFrames : int(asked)));
    int32_t first = 0;
    while (first < captured && frames[first] != from)
        ++first;
    if (first == captured)
        return 0; // the caller's frame is beyond what was captured
    // Wide again, because a skip near the int limit plus `first` would overflow.
    const int64_t start = int64_t(first) + skip;
    if (start >= captured)
        return 0;
    int32_t left = captured - int32_t(start);
    if (left > count)
        left = count;
    memcpy(destination, frames + start, size_t(left) * sizeof(void*));
    return left;
}
} // namespace

// Never inlined, so each has a return address of its own that the capture starts from.
__attribute__((noinline)) int32_t kqBacktrace(void** frames, int32_t capacity)
{
    if (!frames || capacity <= 0)
        return 0;
    // The return address has to be read here: read in captureFrom, it could name a place inside
    // this function instead of its caller.
    int32_t n = captureFrom(__builtin_return_address(0), frames, capacity > kMaxFrames ? kMaxFrames : capacity, 0);
    asm volatile(""); // no tail call: this frame stays on the stack while the capture runs
    return n;
}

__attribute__((noinline)) int32_t kqCaptureCallStack(void** destination, int32_t count, int32_t skip)
{
    int32_t n = captureFrom(__builtin_return_address(0), destination, count, skip);
    asm volatile("");
    return n;
}

namespace
{
// Appends to a fixed line, cutting what does not fit.
struct LineText
{
    char* text;
    // Counts the terminator too, so `used` stays at or below size - 1 and the text stays
    // terminated after an add.
    size_t size;
    size_t used = 0;
    void add(const char* part)
    {
        size_t n = strlen(part);
        // With size 256 and used 250, a part of 10 characters is cut to 5; used becomes 255 and
        // later parts add nothing.
        if (used + n >= size)
            n = size - 1 - used;
        memcpy(text + used, part, n);
        used += n;
        text[used] = '\0';
    }
};
} // namespace

const char* kqAddressToString(uintptr_t address)
{
    thread_local char line[256];
    LineText out{line, sizeof line};
    char part[272];
    snprintf(part, sizeof part, "%p\t", reinterpret_cast<void*>(address));
    out.add(part);
    bool failed = true;
    if (kqProgramSymbolContext* context = kqTSingleton<kqProgramSymbolContext>::getInstanceIfCreated())
    {
        char name[256];
        if (context->getSymbolName(address, name, int32_t(sizeof name)) == kSuccess)
        {
            out.add(name);
            char file[256];
            int32_t number = 0;
            failed = context->getSourceLocation(address, file, int32_t(sizeof file), &number) != kSuccess;
            if (!failed)
            {
                out.add(" [");
                out.add(file);
                snprintf(part, sizeof part, ":%d]", number);
                out.add(part);
            }
        }
    }
    if (failed)
        out.add("[???]");
    return line;
}

// Yields at most 64 frames, and an empty string when nothing was captured or count is not
// positive.
__attribute__((noinline)) const char* kqCallStackToString(int32_t count, int32_t skip)
{
    thread_local char text[4096];
    text[0] = '\0';
    void* frames[64];
    if (count > 64)
        count = 64;
    int32_t n = captureFrom(__builtin_return_address(0), frames, count, skip);
    asm volatile("");
    size_t used = 0;
    for (int32_t i = 0; i < n && used + 1 < sizeof text; ++i)
    {
        // snprintf returns the length it wanted, so after a cut line `used` can lie past the
        // buffer; the loop condition then stops before the remaining size would wrap. The address
        // line is copied here before the next turn overwrites its buffer.
        int w = snprintf(text + used, sizeof text - used, "%s\n", kqAddressToString(uintptr_t(frames[i])));
        if (w < 0)
            break;
        used += size_t(w);
    }
    if (used >= sizeof text)
        text[sizeof text - 1] = '\0';
    return text;
}

// For "app(run+0x1f) [0x40]" the name is "run" and the offset 31. On failure a usable name buffer
// is left empty and the offset untouched.
bool kqParseBacktraceLine(const char* line, char* name, int32_t size, int32_t* offset)
{
    if (!line || !name || size <= 0)
        return false;
    name[0] = '\0';
    const char* open = strchr(line, '(');
    const char* close = open ? strchr(open, ')') : nullptr;
    if (!open || !close)
        return false;
    const char* plus = open + 1;
    while (plus < close && *plus != '+')
        ++plus;
    size_t length = size_t(plus - open - 1);
    if (length == 0 || plus == close)
        return false; // "(+0x1f)": the address lies in no named symbol
    char* end = nullptr;
    long value = strtol(plus + 1, &end, 16);
    // The number must end exactly at the parenthesis. strtol turns an oversized value into
    // LONG_MAX, which the upper bound rejects.
    if (end != close || value < 0 || value > INT32_MAX)
        return false;
    // A name too long for the buffer is cut, and the call still succeeds.
    if (length >= size_t(size))
        length = size_t(size) - 1;
    memcpy(name, open + 1, length);
    name[length] = '\0';
    if (offset)
        *offset = int32_t(value);
    return true;
}

uintptr_t kqGetProgramLoadOffset()
{
    Dl_info info{};
    // Its own address serves as the probe, so the base found is that of the module holding this
    // function. A failed lookup gives 0, just as a fixed-address program does.
    if (!dladdr(reinterpret_cast<void*>(&kqGetProgramLoadOffset), &info) || !info.dli_fbase)
        return 0;
    // A position-independent program is a shared object in type: linked at 0, moved at load.
    const auto* header = static_cast<const Elf64_Ehdr*>(info.dli_fbase);
    return header->e_type == ET_DYN ? uintptr_t(info.dli_fbase) : 0;
}

// Entries are appended after whatever the lists already hold, so one index names the same symbol
// in all three only if they start out equally long.
kqResult kqReadMapFileSymbols(const char* path, kqUnsignedLongList* addresses, kqStringRefList* names,
                              kqUnsignedIntList* sizes)
{
    kqFile* file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!file)
        return kFailure;
    if (!path || file->open(path, kqFile::kModeReadText) != kSuccess)
    {
        file->release();
        return kFailure;
    }
    // Estimates 60 bytes per entry: a 6000-byte file reserves room for 100 more. The reading loop
    // is not bounded by it.
    int32_t expected = int32_t(file->getSize() / 60);
    auto reserve = [expected](auto* list) {
        if (list && list->_capacity < list->getCount() + expected)
            list->setCapacity(list->getCount() + expected);
    };
    reserve(addresses);
    reserve(names);
    reserve(sizes);
    kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
    kqRegularExpression* start = kqRegularExpression::instantiateFromPool(temporary);
    kqRegularExpression* entry = kqRegularExpression::instantiateFromPool(temporary);
    // If either expression is missing or does not compile, the loop is skipped but the releases
    // below still run.
    kqResult result = start && entry && start->compile("#.+Address.+Size.+File.+Name") &&
                              entry->compile("0x(.+)\t0x(.+)\t\\[.+\\] (.+)$")
                          ? kSuccess
                          : kFailure;
    bool inSection = false;
    char line[1024];
    while (result == kSuccess && file->gets(line, int(sizeof line)) > 0)
    {
        size_t length = strlen(line);
        while (length && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        if (!inSection)
        {
            inSection = start->match(line) != nullptr;
            continue;
        }
        if (!entry->match(line) || entry->getMatchCount() != 1)
            continue;
        char field[256];
        // The groups leave out the "0x", hence the explicit base 16. A line "0x1000", "0x20",
        // "[a.o] main", split by tabs, gives address 4096, size 32 and name "main".
        entry->getSubmatch(field, line, int(sizeof field), 0, 0);
        uint64_t address = strtoull(field, nullptr, 16);
        entry->getSubmatch(field, line, int(sizeof field), 0, 1);
        uint64_t size = strtoull(field, nullptr, 16);
        char name[1024];
        entry->getSubmatch(name, line, int(sizeof name), 0, 2);
        if (addresses)
            addresses->append(address);
        if (names)
            names->append(kqStringRef(name));
        if (sizes)
            sizes->append(size > UINT32_MAX ? UINT32_MAX : uint32_t(size));
    }
    if (start)
        start->release();
    if (entry)
        entry->release();
    file->release();
    return result;
}

} // namespace Vyx::Core
