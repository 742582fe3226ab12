#pragma once
// IPv4 addresses and address-port pairs. The address word is kept in network order exactly
// as the platform parser gives it; an address never set holds the blank marker 0xff00ff00 and
// a destroyed one 0xdeadbeef. Texts are strict dotted quads with an optional ":port" of at
// most 65535: anything else is refused and leaves the value unchanged.
#include <cstdint>

using zqInAddr = uint32_t;
inline constexpr zqInAddr ZQ_BLANK_ADDRESS = 0xff00ff00u;
inline constexpr zqInAddr ZQ_DEAD_ADDRESS = 0xdeadbeefu;
inline constexpr uint32_t ZQ_MAX_DATAGRAM_SIZE = 1288;
inline constexpr uint32_t ZQ_ADDR_SERIALIZED_SIZE = 6;

class zqInetAddr
{
public:
    zqInetAddr() = default;
    explicit zqInetAddr(zqInAddr value) : m_value(value) {}
    // A text that is not a dotted quad gives the blank (invalid) address, never 255.255.255.255.
    explicit zqInetAddr(const char* text);
    zqInetAddr(const zqInetAddr&) = default;
    zqInetAddr& operator=(const zqInetAddr&) = default;
    ~zqInetAddr() { m_value = ZQ_DEAD_ADDRESS; }

    bool set(const char* text);
    zqInAddr getValue() const { return m_value; }
    bool isValid() const { return m_value != ZQ_BLANK_ADDRESS; }
    bool isLoopback() const;
    bool isBroadcast() const { return m_value == 0xFFFFFFFFu; }
    bool operator==(const zqInetAddr& o) const { return m_value == o.m_value; }
    bool operator!=(const zqInetAddr& o) const { return m_value != o.m_value; }
    bool operator<(const zqInetAddr& o) const { return m_value < o.m_value; }
    // The dotted quad (nothing for the blank address); returns its length.
    uint32_t toString(char* buffer, uint32_t size) const;
    bool serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);

    static zqInetAddr getAny() { return zqInetAddr(0u); }
    static zqInetAddr getLoopback();
    static zqInetAddr getBroadcast() { return zqInetAddr(0xFFFFFFFFu); }

private:
    zqInAddr m_value = ZQ_BLANK_ADDRESS;
};

class zqAddr
{
public:
    zqAddr() = default;
    zqAddr(const zqInetAddr& address, uint16_t port) : m_address(address), m_port(port) {}
    // See set(const char*): a refused text leaves the blank address and port 0.
    explicit zqAddr(const char* text);

    // "a.b.c.d" or "a.b.c.d:port". The host part is cut to 15 characters before parsing.
    // False (reported, nothing changed) for a null text, a host that is not a dotted quad, or
    // a port that is empty, not decimal or past 65535.
    bool set(const char* text);
    void set(const zqInetAddr& address, uint16_t port)
    {
        m_address = address;
        m_port = port;
    }
    const zqInetAddr& getAddress() const { return m_address; }
    zqInetAddr& getAddress() { return m_address; }
    uint16_t getPort() const { return m_port; }
    void setPort(uint16_t port) { m_port = port; }

    bool operator==(const zqAddr& o) const { return m_port == o.m_port && m_address == o.m_address; }
    bool operator!=(const zqAddr& o) const { return !(*this == o); }
    bool operator<(const zqAddr& o) const { return getHash() < o.getHash(); }
    uint32_t getHash() const;

    // Bytes 0-3 the address word as stored (network order), 4-5 the port low byte first. A
    // null buffer only counts. On failure the offset is set back.
    bool serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
    static uint32_t getSerializedSize();
    // Address text, ":" and the port; returns the length written.
    uint32_t toString(char* buffer, uint32_t size) const;

private:
    zqInetAddr m_address;
    uint16_t m_port = 0;
};
