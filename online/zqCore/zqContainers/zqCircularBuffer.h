#pragma once
// A byte FIFO over one block: data lies between the read and the write position. The lobby
// buffers never wrap; when the room behind the data runs short they are compacted with one
// move (alignUsedBlock), and an emptied buffer starts again at its beginning.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

template <typename T> class zqCircularBuffer
{
public:
    ZQ_MEMORY_OPERATORS
    // memory null: the buffer allocates (and owns) its block.
    zqCircularBuffer(uint32_t capacity, T* memory) : m_capacity(capacity), m_data(memory)
    {
        if (!m_data && capacity)
        {
            m_data = static_cast<T*>(zqMemory::allocateZeroed(capacity, sizeof(T)));
            m_ownsData = m_data != nullptr;
        }
        if (!m_data)
            m_capacity = 0;
    }
    ~zqCircularBuffer()
    {
        // The lobby buffers held login replies and decrypted frames.
        if (m_ownsData)
        {
            zqMemory::zeroize(m_data, size_t(m_capacity) * sizeof(T));
            zqMemory::deallocate(m_data);
        }
    }
    zqCircularBuffer(const zqCircularBuffer&) = delete;
    zqCircularBuffer& operator=(const zqCircularBuffer&) = delete;

    bool isValid() const { return m_data != nullptr; }
    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getUsedBlockSize() const { return m_write - m_read; }
    // Contiguous room behind the data.
    uint32_t getFreeBlockSize() const { return m_capacity - m_write; }
    uint32_t getTotalFreeSize() const { return m_capacity - getUsedBlockSize(); }
    T* getReadPointer() const { return m_data + m_read; }
    T* getWritePointer() const { return m_data + m_write; }

    bool appendBuffer(const T* items, uint32_t n)
    {
        if (n > getFreeBlockSize() || (n && !items))
            return ZQ_ASSERT_TEXT(false, "false", "Operation should never fail.");
        memcpy(m_data + m_write, items, size_t(n) * sizeof(T));
        m_write += n;
        return true;
    }
    // out null: the items are dropped.
    bool removeBuffer(T* out, uint32_t n)
    {
        if (!peekBuffer(out, n))
            return false;
        return freeBlock(n);
    }
    bool peekBuffer(T* out, uint32_t n) const
    {
        if (n > getUsedBlockSize())
            return false;
        if (out)
            memcpy(out, m_data + m_read, size_t(n) * sizeof(T));
        return true;
    }
    // Commits n items written in place at the write position.
    bool protectBlock(uint32_t n)
    {
        if (!ZQ_ASSERT_TEXT(n <= getFreeBlockSize(), "size <= getFreeBlockSize()", "Tried to put more data than allowed."))
            return false;
        m_write += n;
        return true;
    }
    // Drops n items at the read position.
    bool freeBlock(uint32_t n)
    {
        if (!ZQ_ASSERT_TEXT(n <= getUsedBlockSize(), "size <= getUsedBlockSize()",
                            "Tried to remove more data than available."))
            return false;
        m_read += n;
        if (m_read == m_write)
            m_read = m_write = 0;
        return true;
    }
    void alignUsedBlock()
    {
        if (m_read == 0)
            return;
        const uint32_t used = getUsedBlockSize();
        memmove(m_data, m_data + m_read, size_t(used) * sizeof(T));
        m_read = 0;
        m_write = used;
    }
    void clear() { m_read = m_write = 0; }

private:
    uint32_t m_capacity = 0;
    T* m_data = nullptr;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    bool m_ownsData = false;
};
