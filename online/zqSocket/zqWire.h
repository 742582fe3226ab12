/*
 * Packs and unpacks packet fields through a cursor over memory the caller owns. Each typed field
 * goes through a small byte array into bytes(), which checks the room and moves the offset. Calls
 * can therefore be chained without testing each one, as long as ok() is checked before the result
 * is used.
 */
#pragma once
// Field-by-field writing and reading of peer packets: integers little-endian, byte by byte,
// whatever the host. A writer without a buffer only counts; the first field that does not
// fit (or is missing on reading) fails the whole packet and every later field does nothing.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqSocket/zqAddr.h"

class zqWireWriter
{
public:
    zqWireWriter(uint8_t* buffer, uint32_t size, uint32_t offset) : m_buffer(buffer), m_size(size), m_offset(offset)
    {
        m_ok = offset <= size;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v)
    {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void addr(const zqAddr& a)
    {
        // The address bytes are copied as they lie in memory, but the port goes low byte first:
        // 0x1234 is written as 34 12.
        const uint32_t word = a.getAddress().getValue(); // network order in memory
        uint8_t b[6];
        memcpy(b, &word, 4);
        b[4] = uint8_t(a.getPort());
        b[5] = uint8_t(a.getPort() >> 8);
        bytes(b, 6);
    }
    void bytes(const void* data, uint32_t length)
    {
        if (!m_ok)
            return;
        // The sum needs 64 bits: offset 16 plus length 0xFFFFFFF0 would wrap to 0 in 32 bits and
        // pass.
        if (uint64_t(m_offset) + length > m_size)
        {
            m_ok = false;
            return;
        }
        // Without a buffer the size still limits the count, so a counting pass needs a large
        // enough size too.
        if (m_buffer && length)
            memcpy(m_buffer + m_offset, data, length);
        m_offset += length;
    }
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }
    uint32_t offset() const { return m_offset; }
    // The offset is not checked against the size; the caller must keep it in range.
    uint8_t* at(uint32_t offset) const { return m_buffer ? m_buffer + offset : nullptr; }

private:
    uint8_t* m_buffer;
    uint32_t m_size;
    uint32_t m_offset;
    bool m_ok;
};

class zqWireReader
{
public:
    zqWireReader(const uint8_t* buffer, uint32_t size, uint32_t offset) : m_buffer(buffer), m_size(size), m_offset(offset)
    {
        m_ok = buffer != nullptr && offset <= size;
    }
    uint8_t u8()
    {
        // A failed read returns this zero, which only ok() tells apart from a zero in the packet.
        uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    uint16_t u16()
    {
        uint8_t b[2] = {};
        bytes(b, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t u32()
    {
        uint8_t b[4] = {};
        bytes(b, 4);
        // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an
        // int.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    zqAddr addr()
    {
        uint8_t b[6] = {};
        bytes(b, 6);
        uint32_t word;
        memcpy(&word, b, 4);
        return zqAddr(zqInetAddr(word), uint16_t(b[4] | (b[5] << 8)));
    }
    // On failure out is left untouched, so callers should initialize it first.
    void bytes(void* out, uint32_t length)
    {
        if (!m_ok)
            return;
        if (uint64_t(m_offset) + length > m_size)
        {
            m_ok = false;
            return;
        }
        memcpy(out, m_buffer + m_offset, length);
        m_offset += length;
    }
    void skip(uint32_t length)
    {
        if (m_ok && uint64_t(m_offset) + length > m_size)
            m_ok = false;
        else if (m_ok)
            m_offset += length;
    }
    void fail() { m_ok = false; }
    bool ok() const { return m_ok; }
    uint32_t offset() const { return m_offset; }
    // This cannot wrap, because m_ok implies that the offset is at most the size.
    uint32_t remaining() const { return m_ok ? m_size - m_offset : 0; }

private:
    const uint8_t* m_buffer;
    uint32_t m_size;
    uint32_t m_offset;
    bool m_ok;
};
