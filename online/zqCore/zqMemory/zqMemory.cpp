/*
 * Forwards each memory request to one of six global function pointers, which the setters install
 * and clearFunctions resets. While a pointer is null, its allocating call returns null and its
 * freeing call does nothing. Once a hook is installed, a null result from it ends the process
 * through stop. The pointers are read and written without a lock, so change them only while no
 * other thread is using them.
 */
#include "online/zqCore/zqMemory/zqMemory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
// Null means not installed. Constant-initialised, so calls made from static constructors already
// see null.
zqAllocateFunction gAllocate = nullptr;
zqDeallocateFunction gDeallocate = nullptr;
zqReallocateFunction gReallocate = nullptr;
zqAlignedAllocateFunction gAlignedAllocate = nullptr;
zqAlignedDeallocateFunction gAlignedDeallocate = nullptr;
zqAlignedReallocateFunction gAlignedReallocate = nullptr;

void* checked(void* block, const char* what)
{
    if (!block)
        zqMemory::stop(what);
    return block;
}

// Alignment 0 skips the modulo, which would divide by zero. For 64, address 0x1040 passes and
// 0x1048 (remainder 8) is reported.
void* checkAlignment(void* block, size_t alignment)
{
    ZQ_ASSERT_TEXT(alignment == 0 || reinterpret_cast<uintptr_t>(block) % alignment == 0,
                   "ZQ_IS_MULTIPLE_OF_M(reinterpret_cast<zqUWord>(block), align)",
                   "Memory block has incorrect alignment.");
    return block;
}
} // namespace

namespace zqMemory {

[[noreturn]] void stop(const char* what)
{
    fprintf(stderr, "zqMemory: %s\n", what);
    abort();
}

void* allocate(size_t size)
{
    if (!gAllocate)
        return nullptr;
    // This holds for size 0 too: a hook must return a non-null block for it, or the process stops.
    return checked(gAllocate(size), "allocation failed");
}

void deallocate(void* p)
{
    if (gDeallocate)
        gDeallocate(p);
}

void* reallocate(void* p, size_t size)
{
    if (!gReallocate)
        return nullptr;
    // A null p goes to the hook as it is; the hook decides what that means.
    return checked(gReallocate(p, size), "reallocation failed");
}

void* alignedAllocate(size_t size, size_t alignment)
{
    if (!gAlignedAllocate)
        return nullptr;
    // The null check comes first, so a hook that refuses an alignment such as 48 ends in stop.
    return checkAlignment(checked(gAlignedAllocate(size, alignment), "aligned allocation failed"), alignment);
}

void alignedDeallocate(void* p)
{
    if (gAlignedDeallocate)
        gAlignedDeallocate(p);
}

void* alignedReallocate(void* p, size_t size, size_t alignment)
{
    if (!gAlignedReallocate)
        return nullptr;
    return checkAlignment(checked(gAlignedReallocate(p, size, alignment), "aligned reallocation failed"),
                          alignment);
}

void* allocateZeroed(size_t count, size_t size)
{
    if (!gAllocate)
        return nullptr;
    size_t total = 0;
    // Checked before the hook runs: 10 × 10 asks it for 100 bytes, while an overflowing product
    // returns null instead of stopping.
    if (__builtin_mul_overflow(count, size, &total))
    {
        // The product used to wrap into a small block that callers then overran.
        ZQ_LOG_ERR("memory", "allocateZeroed(%zu, %zu): the size does not fit.", count, size);
        return nullptr;
    }
    void* p = checked(gAllocate(total), "allocation failed");
    memset(p, 0, total);
    return p;
}

void setAllocateFunction(zqAllocateFunction f)
{
    gAllocate = f;
}
void setDeallocateFunction(zqDeallocateFunction f)
{
    gDeallocate = f;
}
void setReallocateFunction(zqReallocateFunction f)
{
    gReallocate = f;
}
void setAlignedAllocateFunction(zqAlignedAllocateFunction f)
{
    gAlignedAllocate = f;
}
void setAlignedDeallocateFunction(zqAlignedDeallocateFunction f)
{
    gAlignedDeallocate = f;
}
void setAlignedReallocateFunction(zqAlignedReallocateFunction f)
{
    gAlignedReallocate = f;
}
zqAllocateFunction getAllocateFunction()
{
    return gAllocate;
}
zqDeallocateFunction getDeallocateFunction()
{
    return gDeallocate;
}
zqReallocateFunction getReallocateFunction()
{
    return gReallocate;
}
zqAlignedAllocateFunction getAlignedAllocateFunction()
{
    return gAlignedAllocate;
}
zqAlignedDeallocateFunction getAlignedDeallocateFunction()
{
    return gAlignedDeallocate;
}
zqAlignedReallocateFunction getAlignedReallocateFunction()
{
    return gAlignedReallocate;
}

// Blocks still live after this can't be given back here, since deallocate then ignores them.
void clearFunctions()
{
    gAllocate = nullptr;
    gDeallocate = nullptr;
    gReallocate = nullptr;
    gAlignedAllocate = nullptr;
    gAlignedDeallocate = nullptr;
    gAlignedReallocate = nullptr;
}

void zeroize(void* p, size_t size)
{
    if (!p || size == 0)
        return;
    // Volatile stores must be kept by the compiler, even when the memory is never read again.
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (size--)
        *v++ = 0;
}

} // namespace zqMemory

// Returns the untruncated length: "hello" into 4 bytes stores "hel" and returns 5.
int zqSnprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}
