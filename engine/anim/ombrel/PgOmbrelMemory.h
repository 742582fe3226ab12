#pragma once
// The Ombrel library's allocator and the byte buffers its writer fills. Every allocation of
// the writer goes through the manager in the holder cell at the moment of the call, so
// swapping the instance there redirects all later allocations.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Vyx::Anim
{

class PgOSMemoryManagement
{
public:
    virtual ~PgOSMemoryManagement() {}
    virtual void* allocate(size_t bytes);
    virtual void deallocate(void* memory);
    virtual void* reallocate(void* memory, size_t bytes);
    virtual void* allocateArray(size_t count, size_t elementSize); // zero-filled
    virtual void deallocateArray(void* memory);
};

// The holder: a cell that holds the instance in use; null until installed.
PgOSMemoryManagement** ombrelMemoryManagerCell();
// Installing twice keeps the first instance; releasing an empty holder does nothing.
void installOmbrelMemoryManager();
void releaseOmbrelMemoryManager();
// The instance in use; before installation (tools, tests) a built-in one of the same behaviour.
PgOSMemoryManagement& ombrelMemory();

void freeMemory(void* memory);
void freeAndClear(void** pointer);

// A byte array that owns or borrows its bytes.
struct OmbrelByteBlock
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint8_t owned = 0; // bit 0: data belongs to the block

    OmbrelByteBlock() = default;
    OmbrelByteBlock(const OmbrelByteBlock&) = delete;
    OmbrelByteBlock& operator=(const OmbrelByteBlock&) = delete;
    virtual ~OmbrelByteBlock();
};
void releaseBytes(OmbrelByteBlock& block);
bool allocateBytes(OmbrelByteBlock& block, uint32_t n);                                  // false: no memory
bool assignBytes(OmbrelByteBlock& block, const uint8_t* source, uint32_t n, int copyFlag); // false: no memory

// A byte buffer growing by whole 4096-byte blocks: appending never moves written bytes.
// A failed allocation sets `failed`; later writes are dropped and collecting answers false.
class OmbrelBlockList
{
public:
    static constexpr uint32_t kBlockSize = 4096;

    struct Filler
    {
        virtual ~Filler() {}
        virtual void fill(OmbrelByteBlock& block) = 0; // gives the block new data and length
    };

    OmbrelBlockList(); // opened at once
    OmbrelBlockList(const OmbrelBlockList&) = delete;
    OmbrelBlockList& operator=(const OmbrelBlockList&) = delete;
    virtual ~OmbrelBlockList();

    void nextBlock();
    uint32_t appendBytes(const void* source, uint32_t n);
    virtual bool collectBytes(OmbrelByteBlock& out);
    void resetBlockList();
    void clearBlockList();
    void fillCurrentBlock(Filler& filler);

    template <typename T> void put(T value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        if (_used + sizeof(T) >= kBlockSize || !_current)
            nextBlock();
        if (!_current)
            return;
        std::memcpy(_writePointer, &value, sizeof(T));
        _writePointer += sizeof(T);
        _used += sizeof(T);
    }

    int32_t blockCount() const { return _blockCount; }
    uint32_t total() const { return _total; }
    uint32_t used() const { return _used; }
    bool failed() const { return _failed; }

private:
    void destroyBlocks();

    OmbrelByteBlock** _blocks = nullptr;
    int32_t _blockCount = 0;
    uint32_t _total = 0;
    uint8_t* _writePointer = nullptr;
    uint32_t _used = 0;
    OmbrelByteBlock* _current = nullptr;
    bool _failed = false;
};

} // namespace Vyx::Anim
