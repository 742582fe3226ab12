// Secure-association packets come from any host: every reader must refuse or accept any bytes
// without a crash. The first byte of the input is the packet type as on the wire, so the seeds
// are real packets. Data packets are opened with a fixed key, and every input is also sent
// through protect and opened back, which must give the payload unchanged.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    if (size < 1 || size > ZQ_MAX_DATAGRAM_SIZE)
        return 0;
    static uint8_t key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    static zqCypher3Des cipher;
    static bool keyed = cipher.init(key, sizeof key);
    (void)keyed;
    const uint32_t length = uint32_t(size);
    uint32_t end = 0;
    switch (data[0])
    {
    case ZQ_DTLS_INIT: {
        zqDTLSInit p;
        p.deserialize(data, length, 0, &end);
        break;
    }
    case ZQ_DTLS_INIT_ACK: {
        zqDTLSInitAck p;
        if (p.deserialize(data, length, 0, &end))
            p.verify(key);
        break;
    }
    case ZQ_DTLS_COOKIE_ECHO: {
        zqDTLSCookieEcho p;
        if (p.deserialize(data, length, 0, &end))
        {
            zqReference<zqCommonAddr> addr(new zqCommonAddr());
            addr->deserialize(p.m_commonAddr, sizeof p.m_commonAddr, zqReference<zqCommonAddr>());
        }
        break;
    }
    case ZQ_DTLS_COOKIE_ACK: {
        zqDTLSCookieAck p;
        p.deserialize(data, length, 0, &end);
        break;
    }
    case ZQ_DTLS_ERROR: {
        zqDTLSError p;
        p.deserialize(data, length, 0, &end);
        break;
    }
    default: {
        uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
        memcpy(packet, data, size);
        zqDTLSData::Opened opened;
        zqDTLSData::unprotect(packet, length, 100, true, key, cipher, packet, sizeof packet, &opened);
        break;
    }
    }
    // Round trip of the input as a payload (its first two bytes are L).
    if (size < ZQ_DTLS_MAX_PAYLOAD)
    {
        uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
        const uint32_t n =
            zqDTLSData::protect(ZQ_DTLS_DATA, 7, 1234, data, length, key, cipher, packet, sizeof packet);
        if (n)
        {
            zqDTLSData::Opened opened;
            if (!zqDTLSData::unprotect(packet, n, 1230, true, key, cipher, packet, sizeof packet, &opened) ||
                opened.length != length || memcmp(packet, data, size) != 0 || opened.sequence != 1234)
                __builtin_trap();
        }
    }
    return 0;
}
