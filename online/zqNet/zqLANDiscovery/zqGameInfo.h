#pragma once
// What a LAN game host tells a searching client: the title, the host's security ID and key
// and its common address, enough to open a secured connection to it. A title derives its own
// class (which may write and read more after these fields) and registers it once with
// ZQ_REGISTER_GAME_INFO_CLASS; the client makes reply objects through zqGameInfoFactory.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqMemory/zqReferencable.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"

inline constexpr uint32_t ZQ_GAME_INFO_UNSET_TITLE = 666;

class zqGameInfo : public zqReferencable
{
public:
    ZQ_MEMORY_OPERATORS
    zqGameInfo();
    zqGameInfo(uint32_t titleID, const zqSecurityID& secID, const zqSecurityKey& secKey,
               const zqReference<zqCommonAddr>& hostAddr);
    ~zqGameInfo() override = default;

    // Nothing is written without a host address.
    virtual void serialize(zqBitBuffer& buffer) const;
    // All or nothing: a failed read leaves the object as it was.
    virtual bool deserialize(const zqReference<zqCommonAddr>& localCommonAddr, zqBitBuffer& buffer);

    uint32_t getTitleID() const;
    zqReference<zqCommonAddr> getHostAddr() const;
    const zqSecurityID& getSecID() const { return m_secID; }
    const zqSecurityKey& getSecKey() const { return m_secKey; }
    void setTitleID(uint32_t titleID) { m_titleID = titleID; }
    void setSecID(const zqSecurityID& secID) { m_secID = secID; }
    void setSecKey(const zqSecurityKey& secKey) { m_secKey = secKey; }
    void setHostAddr(const zqReference<zqCommonAddr>& hostAddr) { m_hostAddr = hostAddr; }

private:
    uint32_t m_titleID = ZQ_GAME_INFO_UNSET_TITLE;
    zqSecurityID m_secID;
    zqSecurityKey m_secKey;
    zqReference<zqCommonAddr> m_hostAddr;
};

// Little-endian field writers over a bit buffer, with the type tag a typed buffer carries.
namespace zqGameInfoWire {
bool writeU8(zqBitBuffer& b, uint8_t v);
bool writeU32(zqBitBuffer& b, uint32_t v);
bool writeFull(zqBitBuffer& b, const uint8_t* bytes, uint32_t count);
bool readU8(zqBitBuffer& b, uint8_t* v);
bool readU32(zqBitBuffer& b, uint32_t* v);
// The tag is read; a typed buffer's mismatch fails only when strict.
bool readFull(zqBitBuffer& b, uint8_t* bytes, uint32_t count, bool strict);
} // namespace zqGameInfoWire
