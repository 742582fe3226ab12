// LAN discovery reads datagrams from anyone on the network: each input is read as a request
// (as the server does) and as a reply with the nonce its bytes 1..8 would carry and without
// (as the client does), down to the game info. Nothing may read past the input.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryClient.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    if (size < ZQ_LAN_DISCOVERY_MIN_DATAGRAM || size > 1500)
        return 0;
    uint8_t nonce[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    uint32_t title = 0;
    zqLANDiscoveryWire::readRequest(data, uint32_t(size), nonce, &title);
    const uint8_t zero[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    const uint8_t* nonces[2] = {zero, data + 1};
    static zqReference<zqCommonAddr> own(new zqCommonAddr());
    for (const uint8_t* n : nonces)
    {
        zqBitBuffer bits(data, uint32_t(size) * 8, true);
        if (zqLANDiscoveryWire::readReplyHeader(bits, n) == zqLANDiscoveryWire::ZQ_LAN_REPLY_OURS)
        {
            zqGameInfo info;
            info.deserialize(own, bits);
        }
    }
    return 0;
}
