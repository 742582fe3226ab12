// A unicast connection takes datagrams from its peer, and from strangers through the store:
// whatever arrives must be refused or handled without a crash, a read past it or a datagram
// out of bounds. The first byte picks the connection (0 established, 1 a fresh one as the
// store makes for a stranger, 2 and 3 an initiator waiting for its init ack) and, with bit 3,
// writes that connection's own tag into the datagram so that every chunk reaches its
// handler; with bit 2 the established one has reliable chunks out, some sent (in a datagram
// lost on the way) and some never sent, for the SACKs to meet. The rest is the datagram.
// Each answer must fit its buffer and, but for the initiator's cookie echo of the given
// bytes, read as a packet.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/zqConnection/zqPacket/tests/support_fixed_key.h"
#include "online/zqConnection/zqUnicastConnection.h"
#include "online/zqCore/zqCore.h"
#include "online/zqSocket/zqAddressMap.h"

namespace
{
void move(zqUnicastConnection& from, zqUnicastConnection& to)
{
    uint8_t buffer[1264];
    for (int i = 0; i < 5; ++i)
    {
        const uint32_t n = from.getDataToSend(buffer, sizeof buffer);
        if (n == 0)
            return;
        to.receive(buffer, n);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static zqtest::FixedCookieKey key;
    (void)started;
    if (size < 1 || size > 1 + 1288)
        return 0;
    zqAddressMap map;
    zqArray<zqAddr> locals;
    locals.pushBack(zqAddr("198.51.100.1:3074"));
    zqReference<zqCommonAddr> peer(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
    zqReference<zqUnicastConnection> a(new zqUnicastConnection(peer, &map));
    zqReference<zqUnicastConnection> b(new zqUnicastConnection(zqReference<zqCommonAddr>(), &map));
    zqReference<zqUnicastConnection> target;
    switch (data[0] & 3)
    {
    case 0:
        a->connect();
        for (int r = 0; r < 4; ++r)
        {
            move(*a, *b);
            move(*b, *a);
        }
        if (b->getState() != zqUnicastConnection::ZQ_UC_ESTABLISHED)
            __builtin_trap();
        target = b;
        if (data[0] & 4)
        {
            // Two chunks of 600 bytes fill the first datagram; the small ones wait behind them.
            const uint32_t sizes[] = {600, 600, 600, 10, 10};
            for (uint32_t n : sizes)
            {
                std::vector<uint8_t> payload(n, uint8_t(n));
                payload[0] = 0;
                b->send(zqReference<zqMessage>(new zqMessage(7, payload.data(), n, true, nullptr, 0)), true);
            }
            uint8_t lost[1264];
            b->getDataToSend(lost, sizeof lost);
        }
        break;
    case 1: target = b; break;
    default:
        a->connect();
        target = a;
        break;
    }
    // An exact copy, so a read past the datagram is caught.
    std::vector<uint8_t> datagram(data + 1, data + size);
    if ((data[0] & 8) && datagram.size() >= 6)
    {
        const uint32_t t = target->getLocalTag();
        for (int i = 0; i < 4; ++i)
            datagram[size_t(2 + i)] = uint8_t(t >> (8 * i));
    }
    target->receive(datagram.empty() ? nullptr : datagram.data(), uint32_t(datagram.size()));
    zqReference<zqMessage> message;
    for (int i = 0; i < 300 && target->receiveMessage(message); ++i)
    {
    }
    for (int i = 0; i < 8; ++i)
    {
        std::vector<uint8_t> out(1264);
        const uint32_t n = target->getDataToSend(out.data(), uint32_t(out.size()));
        if (n == 0)
            break;
        if (n > out.size())
            __builtin_trap();
        // The initiator echoes whatever cookie bytes it was given, which no reader accepts.
        zqPacket check;
        if (target != a && !check.deserialize(out.data(), n))
            __builtin_trap();
    }
    return 0;
}
