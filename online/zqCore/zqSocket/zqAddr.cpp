/*
 * Turns texts into IPv4 addresses and address-port pairs, and turns those back into text, bytes
 * and a hash. Texts are parsed into locals, and the members change once the checks have passed. A
 * pair serialises as address, then port, with one offset moving through both steps. getHash works
 * on those same bytes, so a change to the layout also changes the hashes and the order given by
 * operator<.
 */
#include "online/zqCore/zqSocket/zqAddr.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformSocket.h"

namespace {
const char* const kChannel = "zqCore/zqSocket/zqAddr";
}

zqInetAddr::zqInetAddr(const char* text)
{
    set(text);
}

bool zqInetAddr::set(const char* text)
{
    uint32_t parsed = 0;
    // inet_addr used to turn an unparsable text into 255.255.255.255, the broadcast address.
    if (!zqPlatformSocket::parseAddress(text, &parsed))
        return false;
    m_value = parsed;
    return true;
}

zqInetAddr zqInetAddr::getLoopback()
{
    uint32_t loopback = 0;
    zqPlatformSocket::parseAddress("127.0.0.1", &loopback);
    return zqInetAddr(loopback);
}

bool zqInetAddr::isLoopback() const
{
    return m_value == getLoopback().m_value;
}

uint32_t zqInetAddr::toString(char* buffer, uint32_t size) const
{
    if (!isValid())
    {
        if (buffer && size)
            buffer[0] = 0;
        return 0;
    }
    return zqPlatformSocket::formatAddress(m_value, buffer, size);
}

bool zqInetAddr::serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    return zqBytePacker::appendBuffer(buffer, size, offset, newOffset, &m_value, 4);
}

bool zqInetAddr::deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    return zqBytePacker::removeBuffer(buffer, size, offset, newOffset, &m_value, 4);
}

zqAddr::zqAddr(const char* text)
{
    set(text);
}

bool zqAddr::set(const char* text)
{
    if (!ZQ_ASSERT_TEXT(text != nullptr, "(socketAddress != ZQ_NULL)",
                        "zqAddr::set(const zqNChar8 *socketAddress) \nInvalid socket address \n "))
        return false;
    char host[16];
    const char* colon = strchr(text, ':');
    const size_t hostLength = colon ? size_t(colon - text) : strlen(text);
    const size_t kept = hostLength < 15 ? hostLength : 15;
    memcpy(host, text, kept);
    host[kept] = 0;
    uint32_t parsed = 0;
    if (!zqPlatformSocket::parseAddress(host, &parsed))
    {
        char shown[64];
        zqEscapeForLog(host, kept, shown, sizeof shown);
        ZQ_LOG_ERR(kChannel, "Not an IPv4 address: %s", shown);
        return false;
    }
    uint32_t port = 0;
    if (colon)
    {
        // strtoul used to cut a port past 65535 to its low 16 bits (70000 became 4464).
        const char* p = colon + 1;
        if (!*p)
        {
            ZQ_LOG_ERR(kChannel, "Empty port.");
            return false;
        }
        for (; *p; ++p)
        {
            // Testing the port before the multiplication keeps a long run of digits from wrapping
            // it: the largest value multiplied is 65535, giving at most 655359. For 700000 the
            // loop breaks at the sixth digit with 70000 in hand.
            if (*p < '0' || *p > '9' || port > 65535)
                break;
            port = port * 10 + uint32_t(*p - '0');
        }
        // A character left over means a non-digit or too many digits; 70000 leaves nothing over
        // and is caught by the range test.
        if (*p || port > 65535)
        {
            char shown[64];
            zqEscapeForLog(colon + 1, strnlen(colon + 1, 16), shown, sizeof shown);
            ZQ_LOG_ERR(kChannel, "Not a port: %s", shown);
            return false;
        }
    }
    m_address = zqInetAddr(parsed);
    m_port = uint16_t(port);
    return true;
}

bool zqAddr::serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    // Progress is kept in a local, so newOffset may be null and a failure at the port still hands
    // back the starting offset.
    uint32_t at = offset;
    const uint16_t port = m_port; // host order, little-endian on every target we build for
    if (m_address.serialize(buffer, size, at, &at) && zqBytePacker::appendBuffer(buffer, size, at, &at, &port, 2))
    {
        if (newOffset)
            *newOffset = at;
        return true;
    }
    if (newOffset)
        *newOffset = offset;
    return false;
}

bool zqAddr::deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    uint32_t at = offset;
    uint16_t port = 0;
    if (m_address.deserialize(buffer, size, at, &at) && zqBytePacker::removeBuffer(buffer, size, at, &at, &port, 2))
    {
        m_port = port;
        if (newOffset)
            *newOffset = at;
        return true;
    }
    if (newOffset)
        *newOffset = offset;
    return false;
}

uint32_t zqAddr::getSerializedSize()
{
    // Counted once, on the first call, by a dry run: 4 bytes of address and 2 of port give 6.
    static const uint32_t size = [] {
        uint32_t counted = 0;
        const bool ok = zqAddr().serialize(nullptr, 65535, 0, &counted);
        ZQ_ASSERT_TEXT(ok && counted != 0, "status", "Failed to get serialized size.");
        ZQ_ASSERT_TEXT(counted < ZQ_MAX_DATAGRAM_SIZE, "size < ZQ_MAX_DATAGRAM_SIZE",
                       "Size is larger than a biggest datagram.");
        return counted;
    }();
    return size;
}

uint32_t zqAddr::getHash() const
{
    uint8_t bytes[ZQ_ADDR_SERIALIZED_SIZE];
    uint32_t length = 0;
    if (!ZQ_ASSERT_TEXT(serialize(bytes, sizeof bytes, 0, &length), "serialize(val, ZQ_MAX_DATAGRAM_SIZE, 0, len)",
                        "Failed to serialize."))
        length = 0;
    // Multiply-by-31 hash with the bytes taken as signed: 0xff adds -1 modulo 2^32, not 255.
    uint32_t h = 0;
    for (uint32_t i = 0; i < length; ++i)
        h = h * 31u + uint32_t(int32_t(int8_t(bytes[i])));
    return h;
}

uint32_t zqAddr::toString(char* buffer, uint32_t size) const
{
    if (!buffer || size == 0)
        return 0;
    uint32_t length = m_address.toString(buffer, size);
    const int n = zqSnprintf(buffer + length, size - length, ":%u", unsigned(m_port));
    const uint32_t room = size - length - 1;
    return length + (n < 0 ? 0 : (uint32_t(n) < room ? uint32_t(n) : room));
}
