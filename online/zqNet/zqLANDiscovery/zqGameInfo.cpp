/*
 * Writes and reads the game info a LAN host sends, as tagged fields in a bit buffer. The helpers
 * in zqGameInfoWire handle one field each, and serialize and deserialize call them in one shared
 * order: title, security ID, security key, host address. The wire has no field names or offsets,
 * so a change to the order or the widths has to be made on both sides at once.
 */
#include "online/zqNet/zqLANDiscovery/zqGameInfo.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "discovery/gameinfo";
const char* const kUninitialized = "This object appears to be uninitialized.";
} // namespace

namespace zqGameInfoWire {
bool writeU8(zqBitBuffer& b, uint8_t v)
{
    return b.writeDataType(ZQ_BUFFER_UCHAR8) && b.writeBits(&v, 8);
}
bool writeU32(zqBitBuffer& b, uint32_t v)
{
    // The bytes are laid out by hand so that the wire order doesn't depend on the machine: 4242 is
    // 0x1092 and goes out as 92 10 00 00.
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return b.writeDataType(ZQ_BUFFER_UINT32) && b.writeBits(bytes, 32);
}
bool writeFull(zqBitBuffer& b, const uint8_t* bytes, uint32_t count)
{
    return b.writeDataType(ZQ_BUFFER_FULL_TYPE) && b.writeBits(bytes, count * 8);
}
bool readU8(zqBitBuffer& b, uint8_t* v)
{
    return b.readDataType(ZQ_BUFFER_UCHAR8) && b.readBits(v, 8);
}
bool readU32(zqBitBuffer& b, uint32_t* v)
{
    uint8_t bytes[4] = {};
    if (!b.readDataType(ZQ_BUFFER_UINT32) || !b.readBits(bytes, 32))
        return false;
    *v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}
bool readFull(zqBitBuffer& b, uint8_t* bytes, uint32_t count, bool strict)
{
    if (b.isTypeChecked())
    {
        if (strict && !b.readDataType(ZQ_BUFFER_FULL_TYPE))
            return false;
        // The tag is consumed whatever its kind, so that the payload starts at the right bit; only
        // running out of data fails here.
        if (!strict && (b.readTypeTag(), b.hasFailed()))
            return false;
    }
    return b.readBits(bytes, count * 8);
}
} // namespace zqGameInfoWire

zqGameInfo::zqGameInfo()
{
    // Each byte of both becomes 1, not 0, until a setter or a successful deserialize replaces
    // them.
    memset(m_secID.getBytes(), 1, ZQ_SECURITY_ID_SIZE);
    memset(m_secKey.getBytes(), 1, ZQ_SECURITY_KEY_SIZE);
}

zqGameInfo::zqGameInfo(uint32_t titleID, const zqSecurityID& secID, const zqSecurityKey& secKey,
                       const zqReference<zqCommonAddr>& hostAddr)
    : m_titleID(titleID), m_secID(secID), m_secKey(secKey), m_hostAddr(hostAddr)
{
}

uint32_t zqGameInfo::getTitleID() const
{
    // The unset title only draws a warning; the caller still gets the value 666.
    if (m_titleID == ZQ_GAME_INFO_UNSET_TITLE)
        ZQ_LOG_WARN(kChannel, "%s", kUninitialized);
    return m_titleID;
}

zqReference<zqCommonAddr> zqGameInfo::getHostAddr() const
{
    if (!m_hostAddr)
        ZQ_LOG_WARN(kChannel, "%s", kUninitialized);
    return m_hostAddr;
}

void zqGameInfo::serialize(zqBitBuffer& buffer) const
{
    if (m_titleID == ZQ_GAME_INFO_UNSET_TITLE)
        ZQ_LOG_WARN(kChannel, "%s", kUninitialized);
    // Tested before the first write, so a missing address leaves the buffer untouched instead of
    // holding half a record.
    if (!m_hostAddr)
    {
        ZQ_LOG_ERR(kChannel, "Serialized failed as data is uninitialized.");
        return;
    }
    zqGameInfoWire::writeU32(buffer, m_titleID);
    zqGameInfoWire::writeFull(buffer, m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
    zqGameInfoWire::writeFull(buffer, m_secKey.getBytes(), ZQ_SECURITY_KEY_SIZE);
    m_hostAddr->serialize(buffer);
}

bool zqGameInfo::deserialize(const zqReference<zqCommonAddr>& localCommonAddr, zqBitBuffer& buffer)
{
    // Fields are read into locals and copied to the members only after the last read has
    // succeeded, which keeps the old values on failure. The buffer's read position isn't put back.
    uint32_t titleID = 0;
    zqSecurityID secID;
    zqSecurityKey secKey;
    zqReference<zqCommonAddr> host(new zqCommonAddr());
    if (!zqGameInfoWire::readU32(buffer, &titleID) ||
        !zqGameInfoWire::readFull(buffer, secID.getBytes(), ZQ_SECURITY_ID_SIZE, false) ||
        !zqGameInfoWire::readFull(buffer, secKey.getBytes(), ZQ_SECURITY_KEY_SIZE, false) ||
        !host->deserialize(buffer, localCommonAddr))
    {
        ZQ_LOG_ERR(kChannel, "Deserialization failed");
        return false;
    }
    m_titleID = titleID;
    m_secID = secID;
    m_secKey = secKey;
    m_hostAddr = host;
    return true;
}
