/*
 * Supplies a malloc-backed memory manager, byte blocks that own or borrow their bytes, and a list
 * that gathers output in fixed blocks. Writes go through _writePointer into _current; nextBlock
 * retires that block into _blocks and opens another, and collectBytes joins the retired blocks
 * into one array. Blocks are freed through whichever manager the cell holds at that moment, so an
 * instance swapped in must be able to free what the previous one allocated.
 */
#include "engine/anim/ombrel/PgOmbrelMemory.h"

#include <cstdlib>
#include <new>

namespace Vyx::Anim
{

void* PgOSMemoryManagement::allocate(size_t bytes) { return std::malloc(bytes); }
void PgOSMemoryManagement::deallocate(void* memory) { std::free(memory); }
void* PgOSMemoryManagement::reallocate(void* memory, size_t bytes) { return std::realloc(memory, bytes); }
void* PgOSMemoryManagement::allocateArray(size_t count, size_t elementSize) { return std::calloc(count, elementSize); }
void PgOSMemoryManagement::deallocateArray(void* memory) { std::free(memory); }

namespace
{
PgOSMemoryManagement** gHolder = nullptr;
}

PgOSMemoryManagement** ombrelMemoryManagerCell() { return gHolder; }

void installOmbrelMemoryManager()
{
    if (gHolder)
        return;
    // Cell and instance come straight from std::malloc because releaseOmbrelMemoryManager gives
    // both back with std::free. An instance put into the cell by hand must therefore also live in
    // malloc memory if it is still there at release.
    void* cell = std::malloc(sizeof(PgOSMemoryManagement*));
    void* instance = std::malloc(sizeof(PgOSMemoryManagement));
    if (!cell || !instance)
    {
        std::free(cell);
        std::free(instance);
        return; // the built-in instance stays in use
    }
    gHolder = static_cast<PgOSMemoryManagement**>(cell);
    *gHolder = new (instance) PgOSMemoryManagement();
}

void releaseOmbrelMemoryManager()
{
    if (!gHolder)
        return;
    PgOSMemoryManagement* instance = *gHolder;
    if (instance)
    {
        instance->~PgOSMemoryManagement();
        std::free(instance);
    }
    std::free(gHolder);
    gHolder = nullptr;
}

PgOSMemoryManagement& ombrelMemory()
{
    // Built on the first call and used whenever the cell is missing or holds null, so callers get
    // a working manager before installation and after release.
    static PgOSMemoryManagement builtIn;
    if (gHolder && *gHolder)
        return **gHolder;
    return builtIn;
}

void freeMemory(void* memory) { std::free(memory); }

void freeAndClear(void** pointer)
{
    std::free(*pointer);
    *pointer = nullptr;
}

OmbrelByteBlock::~OmbrelByteBlock() { releaseBytes(*this); }

void releaseBytes(OmbrelByteBlock& block)
{
    // Borrowed bytes are not freed: such a block only drops its length to 0 and keeps its pointer.
    if ((block.owned & 1) && block.data)
    {
        ombrelMemory().deallocateArray(block.data);
        block.data = nullptr;
    }
    block.length = 0;
}

// Bytes the block owned before are given back (they leaked when the block was reused).
bool allocateBytes(OmbrelByteBlock& block, uint32_t n)
{
    // A request for 0 bytes still allocates 1, so a null result means failure and not an empty
    // block. The length stays 0 in that case.
    auto* data = static_cast<uint8_t*>(ombrelMemory().allocateArray(n ? n : 1, 1));
    releaseBytes(block);
    block.data = data;
    block.length = data ? n : 0;
    block.owned = 1;
    return data != nullptr;
}

bool assignBytes(OmbrelByteBlock& block, const uint8_t* source, uint32_t n, int copyFlag)
{
    if (copyFlag == 1)
    {
        // The copy is made before the old bytes go: the source may be them.
        auto* data = static_cast<uint8_t*>(ombrelMemory().allocateArray(n ? n : 1, 1));
        if (!data)
            return false;
        if (n)
            std::memcpy(data, source, n);
        releaseBytes(block);
        block.data = data;
        block.length = n;
        block.owned = 1;
        return true;
    }
    if (source == block.data)
    {
        block.length = n; // its own bytes: who owns them does not change
        return true;
    }
    releaseBytes(block);
    // The const is cast away only to fit the field; with owned at 0, releaseBytes will not free
    // these bytes. The caller must keep them alive while the block refers to them.
    block.data = const_cast<uint8_t*>(source);
    block.length = n;
    block.owned = 0;
    return true;
}

OmbrelBlockList::OmbrelBlockList() { nextBlock(); }

OmbrelBlockList::~OmbrelBlockList() { clearBlockList(); }

void OmbrelBlockList::nextBlock()
{
    if (_used > 0 && _current)
    {
        auto** grown = static_cast<OmbrelByteBlock**>(
            std::realloc(_blocks, sizeof(OmbrelByteBlock*) * (size_t(_blockCount) + 1)));
        if (!grown)
        {
            _failed = true;
            return;
        }
        _blocks = grown;
        // Cut to the bytes really written, since collectBytes copies length bytes from each block
        // and the rest of the 4096 is filler.
        _current->length = _used;
        _blocks[_blockCount++] = _current;
        // The total is 32-bit, as the stream's sizes are: past it the list fails instead of
        // wrapping (collecting then copied the blocks into a short array).
        if (uint64_t(_total) + _used > 0xffffffffu)
            _failed = true;
        else
            _total += _used;
        _current = nullptr;
    }
    else if (_current)
        return;
    _writePointer = nullptr;
    _used = 0;
    void* memory = ombrelMemory().allocate(sizeof(OmbrelByteBlock));
    if (!memory)
    {
        _failed = true;
        return;
    }
    auto* block = new (memory) OmbrelByteBlock();
    if (!allocateBytes(*block, kBlockSize))
    {
        block->~OmbrelByteBlock();
        ombrelMemory().deallocate(memory);
        _failed = true;
        return;
    }
    _current = block;
    _writePointer = block->data;
}

// Input longer than a block is cut into full blocks, and the rest follows the normal path: 10000
// bytes become two blocks of 4096 and one holding 1808. Returns the fill of the current block, not
// the total.
uint32_t OmbrelBlockList::appendBytes(const void* source, uint32_t n)
{
    const auto* from = static_cast<const uint8_t*>(source);
    while (n > kBlockSize)
    {
        nextBlock();
        if (!_current)
            return _used;
        std::memcpy(_writePointer, from, kBlockSize);
        _writePointer += kBlockSize;
        _used += kBlockSize;
        from += kBlockSize;
        n -= kBlockSize;
    }
    // The test is >=, so a partly filled block is closed before a write that would fill it
    // exactly: at 4095 used bytes, one more byte opens a new block.
    if (_used + n >= kBlockSize || !_current)
        nextBlock();
    if (!_current)
        return _used;
    if (n)
        std::memcpy(_writePointer, from, n);
    _writePointer += n;
    _used += n;
    return _used;
}

bool OmbrelBlockList::collectBytes(OmbrelByteBlock& out)
{
    // Retires the open block so its bytes count in _total. The retired blocks stay in the list, so
    // collecting again after more writes yields the earlier bytes too.
    nextBlock();
    releaseBytes(out);
    if (_failed || !allocateBytes(out, _total))
    {
        _failed = true;
        return false;
    }
    uint8_t* to = out.data;
    for (int32_t i = 0; i < _blockCount; ++i)
    {
        std::memcpy(to, _blocks[i]->data, _blocks[i]->length);
        to += _blocks[i]->length;
    }
    return true;
}

void OmbrelBlockList::destroyBlocks()
{
    for (int32_t i = 0; i < _blockCount; ++i)
    {
        _blocks[i]->~OmbrelByteBlock();
        ombrelMemory().deallocate(_blocks[i]);
        _blocks[i] = nullptr;
    }
    _blockCount = 0;
    if (_current)
    {
        _current->~OmbrelByteBlock();
        ombrelMemory().deallocate(_current);
        _current = nullptr;
    }
    _total = 0;
    _writePointer = nullptr;
    _used = 0;
}

void OmbrelBlockList::resetBlockList()
{
    destroyBlocks();
    _failed = false;
    nextBlock();
}

// Leaves no open block; the next put or appendBytes sees _current null and opens one. The failure
// flag survives, unlike in resetBlockList.
void OmbrelBlockList::clearBlockList()
{
    destroyBlocks();
    std::free(_blocks);
    _blocks = nullptr;
}

void OmbrelBlockList::fillCurrentBlock(Filler& filler)
{
    // Closes a partly written block first, so the filler gets one of its own and earlier bytes
    // keep their place in the order.
    nextBlock();
    if (!_current)
        return;
    releaseBytes(*_current);
    filler.fill(*_current);
    _used = _current->length;
    _writePointer = _current->data ? _current->data + _used : nullptr;
    nextBlock();
}

} // namespace Vyx::Anim
