#pragma once
// Memory handles: a reference-counted, lockable name for a block whose address may change.
// Users hold a shared access (or an exclusive lock) while they work with the address; a mover
// may give the block a new address only while nobody holds it, and users who arrive during
// a move wait until it is done.
#include <atomic>
#include <mutex>

#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

// A block and its properties word, as a memory reference carries them: bits 0-26 the size,
// bits 27-30 log2(alignment) - 2, bit 31 not owned by the reference.
struct kqMemoryBlockRef
{
    void* pointer = nullptr;
    uint32_t properties = 0;

    static constexpr uint32_t kSizeMask = (1u << 27) - 1;
    static constexpr uint32_t kNotOwned = 0x80000000u;
    uint32_t size() const { return properties & kSizeMask; }
    uint32_t alignmentCode() const { return (properties >> 27) & 15u; }
    static uint32_t codeFor(uint32_t alignment);
    static kqMemoryBlockRef make(void* p, uint32_t size, uint32_t alignment);
};

class kqHandleMemory : public kqObject
{
    KQ_DECLARE_CLASS(kqHandleMemory, kqObject)
public:
    kqHandleMemory() = default;
    static constexpr uint32_t kRefMask = (1u << 19) - 1;
    static constexpr uint32_t kLockUnit = 0x80000u;
    static constexpr uint32_t kLockMask = 0x7FF80000u;
    static constexpr uint32_t kExclusive = 0x80000000u;
    static constexpr uint32_t kOwnsMemory = 0x80000000u;

    std::atomic<void*> _memory{nullptr};
    std::atomic<void*> _pointerLock{nullptr};
    uint32_t _memProperties = 0;
    std::atomic<uint32_t> _label{0};
    std::atomic<uint32_t> _internalRefLockCountAndMemLock{0};

    uint32_t lockCount() const { return (_internalRefLockCountAndMemLock.load() & kLockMask) >> 19; }
    uint32_t refCount() const { return _internalRefLockCountAndMemLock.load() & kRefMask; }
    std::atomic<bool> _moving{false}; // a move is between its begin and end
};

class kqMemoryHandle
{
public:
    kqMemoryHandle() = default;
    kqMemoryHandle(const kqMemoryBlockRef& memory, bool owns);
    kqMemoryHandle(const kqMemoryHandle& other);
    kqMemoryHandle& operator=(const kqMemoryHandle& other);
    ~kqMemoryHandle();

    kqResult setMemory(const kqMemoryBlockRef& memory, bool owns);
    kqResult getMemory(kqMemoryBlockRef* out);
    kqResult getMemoryWithLabel(kqMemoryBlockRef* out, int labelIndex);
    kqResult releaseMemory();
    kqResult lock(kqMemoryBlockRef* out, bool blocking);
    kqResult unlock();
    kqResult beginMove(kqMemoryBlockRef* out, void* newAddress);
    kqResult endMove();
    uint32_t getSize() const;
    kqResult setSize(uint32_t size);
    uint32_t getAlignment() const;
    kqResult setAlignment(uint32_t alignment);
    bool ownsMemory() const;
    bool isEmpty() const { return _record == nullptr; }
    kqHandleMemory* getRecord() const { return _record; }

private:
    kqMemoryBlockRef answer(void* address) const;
    kqResult sharedAccess(kqMemoryBlockRef* out);
    kqHandleMemory* _record = nullptr;
};

class kqMemoryHandleContext : public kqObject
{
public:
    using SleepFunction = void (*)(double seconds);

    static kqMemoryHandleContext* get();
    static void destroy();

    kqHandleMemory* createHandleMemory(const kqMemoryBlockRef& memory, bool owns);
    void releaseHandleMemory(kqHandleMemory* record);
    int allocateLabel();
    void freeLabel(int index);
    void advanceLabel(int index);
    uint32_t labelWord(int index) const; // (index + 1) | generation << 16, 0 for a bad index
    bool isLabelLive(uint32_t word) const;
    kqResult waitForMoves(bool blocking);
    kqResult lockAddressChange(bool blocking);
    void unlockAddressChange();

    uint32_t getHighWaterCount() const { return _highWaterCount.load(); }
    uint32_t getRecordsInUse() const { return _inUse.load(); }

    // Tries of an exclusive lock before giving up or sleeping (the thread services set it).
    static void setSpinCount(int count);
    static int getSpinCount();
    // Injectable sleep for the blocking lock's back-off.
    static void setSleepFunction(SleepFunction fn);
    static void sleepFor(double seconds);

    // Fields, in order.
    std::atomic<uint32_t>* _labels = nullptr; // generation per label slot
    int _addressChangeLockCount = 0;
    std::mutex _addressChangeLock;
    std::atomic<uint32_t> _highWaterCount{0};

private:
    ~kqMemoryHandleContext() override;
    std::mutex _labelLock; // label slots and their free list
    bool* _labelUsed = nullptr;
    int _labelCapacity = 0;
    std::atomic<uint32_t> _inUse{0};
    friend struct ContextDeleter;
};

} // namespace Vyx::Core
