// Connection datagrams come from any peer once the association has opened them: the packet
// reader and every chunk reader must refuse or accept any bytes without a crash or a read
// past them. The input is the whole datagram, so the seeds are real packets (cookies signed
// with the fixed key the seeds were made with). Whatever reads is built again into a packet
// of its own and read back, which must succeed with the same chunks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/zqConnection/zqPacket/tests/support_fixed_key.h"
#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"
#include "online/zqCore/zqCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static zqtest::FixedCookieKey key;
    (void)started;
    if (size > 65535 + 2 + ZQ_MAX_DATAGRAM_SIZE)
        return 0;
    // An exact copy, so a read past the datagram is caught.
    std::vector<uint8_t> datagram(data, data + size);
    zqPacket packet;
    const bool read = packet.deserialize(datagram.empty() ? nullptr : datagram.data(), uint32_t(size));
    if (!read)
        return 0;
    zqPacket again(packet.getTag(), 65535 + 6);
    std::vector<uint8_t> types;
    zqReference<zqPacketChunk> chunk;
    while (packet.getNextChunk(chunk))
    {
        // A received init ack holds cookie bytes, not a cookie of this side: it writes nothing.
        if (chunk->getType() == ZQ_CT_INIT_ACK)
            continue;
        if (!again.addChunk(chunk))
            __builtin_trap();
        types.push_back(chunk->getType());
    }
    std::vector<uint8_t> out(65535 + 6);
    const uint32_t n = again.serialize(out.data(), uint32_t(out.size()));
    if (n == 0 || n != again.getCurrentSize())
        __builtin_trap();
    // Six bytes (no chunk) are below the smallest datagram that is read.
    if (types.empty())
        return 0;
    zqPacket back;
    if (n > 65535 + 2 || !back.deserialize(out.data(), n))
    {
        // Only a protected section past 16 bits (many chunks rebuilt larger) may fail.
        if (n <= 65535 + 2)
            __builtin_trap();
        return 0;
    }
    size_t i = 0;
    while (back.getNextChunk(chunk))
        if (i >= types.size() || chunk->getType() != types[i++])
            __builtin_trap();
    if (i != types.size() || back.getTag() != packet.getTag())
        __builtin_trap();
    return 0;
}
