#pragma once
// The one door through which SDK code allocates: six replaceable hooks, filled by
// zqCore::init(1) with the debug C-heap back end and emptied by zqCore::quit. A null from
// an installed hook is a real exhaustion and stops the program; a size that cannot be
// represented (a count times a size, a size plus header and slack past SIZE_MAX) is refused
// with an error and a null, never wrapped into a small block.
#include <cstddef>
#include <cstdint>
#include <new>

using zqAllocateFunction = void* (*)(size_t size);
using zqDeallocateFunction = void (*)(void* p);
using zqReallocateFunction = void* (*)(void* p, size_t size);
using zqAlignedAllocateFunction = void* (*)(size_t size, size_t alignment);
using zqAlignedDeallocateFunction = void (*)(void* p);
using zqAlignedReallocateFunction = void* (*)(void* p, size_t size, size_t alignment);

namespace zqMemory {
void* allocate(size_t size);
void deallocate(void* p);
void* reallocate(void* p, size_t size);
void* alignedAllocate(size_t size, size_t alignment);
void alignedDeallocate(void* p);
void* alignedReallocate(void* p, size_t size, size_t alignment);
// count × size zero-filled bytes; a product past SIZE_MAX is refused.
void* allocateZeroed(size_t count, size_t size);

void setAllocateFunction(zqAllocateFunction f);
void setDeallocateFunction(zqDeallocateFunction f);
void setReallocateFunction(zqReallocateFunction f);
void setAlignedAllocateFunction(zqAlignedAllocateFunction f);
void setAlignedDeallocateFunction(zqAlignedDeallocateFunction f);
void setAlignedReallocateFunction(zqAlignedReallocateFunction f);
zqAllocateFunction getAllocateFunction();
zqDeallocateFunction getDeallocateFunction();
zqReallocateFunction getReallocateFunction();
zqAlignedAllocateFunction getAlignedAllocateFunction();
zqAlignedDeallocateFunction getAlignedDeallocateFunction();
zqAlignedReallocateFunction getAlignedReallocateFunction();
// Empties all six hooks.
void clearFunctions();

// Stops the program: the SDK has no out-of-memory path.
[[noreturn]] void stop(const char* what);

// Zero-fills memory in a way the compiler keeps (for keys, passwords and cipher states).
void zeroize(void* p, size_t size);

// Builds and destroys an SDK object in SDK memory.
template <typename T, typename... Args> T* create(Args&&... args)
{
    void* p = allocate(sizeof(T));
    return p ? ::new (p) T(static_cast<Args&&>(args)...) : nullptr;
}
template <typename T> void destroy(T* p)
{
    if (p)
    {
        p->~T();
        deallocate(const_cast<void*>(static_cast<const void*>(p)));
    }
}
} // namespace zqMemory

// Bounded formatted print with vsnprintf's rules.
int zqSnprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Class-level new and delete through the SDK's hooks (the hooks stop on exhaustion, so
// new never sees null from an installed hook).
#define ZQ_MEMORY_OPERATORS                                                                                \
    static void* operator new(size_t size)                                                                 \
    {                                                                                                      \
        void* p = zqMemory::allocate(size);                                                                \
        if (!p)                                                                                            \
            zqMemory::stop("operator new without memory hooks");                                           \
        return p;                                                                                          \
    }                                                                                                      \
    static void operator delete(void* p) { zqMemory::deallocate(p); }
