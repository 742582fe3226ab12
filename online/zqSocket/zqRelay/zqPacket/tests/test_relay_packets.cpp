// Relay packet sizes at their limits, lists split over packets, and counts that are refused
// before an entry is read.
#include <gtest/gtest.h>

#include <vector>

#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqPacket/zqRelayPackets.h"
#include "online/zqtest/zqTestLog.h"

namespace {
// Every endpoint made here has the same address and ID and differs only in its port, so a port
// number is enough to tell list entries apart.
zqEndpoint ep(uint16_t port)
{
    return zqEndpoint(routertest::commonAddrOf(zqAddr(zqInetAddr("198.51.100.1"), port)), routertest::sharedID());
}

// The sizes follow from 4 header bytes and 33 bytes for each endpoint: a forward carries two, so
// its payload starts at 4 + 66 = 70, and a final carries one, so its payload starts at 37.
TEST(RelayPackets, ForwardAndFinalAtTheirLimits)
{
    zqtest::SdkScope sdk;
    // As long as the largest length passed below, so that even the refused call is given a real
    // payload.
    std::vector<uint8_t> payload(1195, 0x5A);
    uint8_t buffer[ZQ_RELAY_PACKET_BUFFER];
    zqRelayForward forward(ep(1), ep(2));
    EXPECT_EQ(forward.serialize(buffer, sizeof buffer, payload.data(), 1193), 1263u);
    // 70 + 1194 = 1264 fills the buffer exactly; one more payload byte is refused with 0.
    EXPECT_EQ(forward.serialize(buffer, sizeof buffer, payload.data(), 1194), 1264u);
    EXPECT_EQ(forward.serialize(buffer, sizeof buffer, payload.data(), 1195), 0u);
    // Written again because the refused call has already overwritten the header and left its
    // length at zero.
    ASSERT_EQ(forward.serialize(buffer, sizeof buffer, payload.data(), 1193), 1263u);
    // The length field is little-endian and leaves out its own two bytes: 1263 - 2 = 1261.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 1261);
    zqRelayForward read;
    const uint8_t* at = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(read.deserialize(buffer, 1263, zqReference<zqCommonAddr>(), &at, &length));
    EXPECT_EQ(length, 1193u);
    // The payload is not copied: the pointer leads into the buffer that was read.
    EXPECT_EQ(at, buffer + 70);
    EXPECT_TRUE(read.getSource() == ep(1));
    EXPECT_TRUE(read.getDestination() == ep(2));
    zqRelayFinal final(ep(1));
    EXPECT_EQ(final.serialize(buffer, sizeof buffer, payload.data(), 1193), 1230u);
    zqRelayFinal readFinal;
    ASSERT_TRUE(readFinal.deserialize(buffer, 1230, zqReference<zqCommonAddr>(), &at, &length));
    EXPECT_EQ(length, 1193u);
    // After the header 16 of the 20 bytes remain, fewer than the 33 of an endpoint.
    EXPECT_FALSE(readFinal.deserialize(buffer, 20, zqReference<zqCommonAddr>(), &at, &length));
}

// A full list is sent by calling serialize again with the index it returned in next.
TEST(RelayPackets, ListsSplitOverPackets)
{
    zqtest::SdkScope sdk;
    zqRelayRouteAdd add;
    for (uint16_t p = 0; p < 39; ++p)
        add.addEndpoint(ep(uint16_t(100 + p)));
    uint8_t buffer[ZQ_RELAY_PACKET_BUFFER];
    uint32_t next = 0;
    // The buffer has room for (1264 - 6) / 33 = 38 endpoints, which gives 6 + 38 * 33 = 1260 bytes
    // and leaves the 39th for the next call.
    EXPECT_EQ(add.serialize(buffer, sizeof buffer, 0, &next), 1260u);
    EXPECT_EQ(next, 38u);
    zqRelayRouteAdd read;
    ASSERT_TRUE(read.deserialize(buffer, 1260, zqReference<zqCommonAddr>()));
    EXPECT_EQ(read.getEndpoints().getSize(), 38u);
    EXPECT_EQ(add.serialize(buffer, sizeof buffer, 38, &next), 39u);
    // Starting at the end still makes a valid packet with a count of zero, so a sending loop has
    // to stop on next and not on a return of 0.
    EXPECT_EQ(add.serialize(buffer, sizeof buffer, 39, &next), 6u);

    zqRelayerInfo info(ZQ_RELAYER_INFO_REPLY);
    for (uint16_t p = 0; p < 36; ++p)
        info.addTargetLatency(ep(uint16_t(100 + p)), p);
    info.setLoad(30);
    // An info entry is an endpoint and a two-byte latency, 35 bytes, after 10 fixed bytes: 35
    // entries fit, and 10 + 35 * 35 = 1235.
    EXPECT_EQ(info.serialize(buffer, sizeof buffer, 0, &next), 1235u);
    zqRelayerInfo readInfo(ZQ_RELAYER_INFO_REPLY);
    ASSERT_TRUE(readInfo.deserialize(buffer, 1235, zqReference<zqCommonAddr>()));
    EXPECT_EQ(readInfo.getEntries().getSize(), 35u);
    EXPECT_EQ(readInfo.getLoad(), 30u);
    // Each latency equals its index, so this also shows that the order survives.
    EXPECT_EQ(readInfo.getEntries()[34].m_latency, 34);
    EXPECT_EQ(info.serialize(buffer, sizeof buffer, 35, &next), 45u);
    zqRelayerInfo empty(ZQ_RELAYER_INFO_REQUEST);
    // With no targets the header, the four-byte load and the two-byte count remain.
    EXPECT_EQ(empty.serialize(buffer, sizeof buffer, 0, &next), 10u);
}

TEST(RelayPackets, CountsAreRefusedBeforeUse)
{
    zqtest::SdkScope sdk;
    struct Case
    {
        const char* name;
        uint8_t type;
        uint16_t count;
        uint32_t entries; // entries actually carried
        bool accepted;
    };
    // The 39-entry case carries all its bytes and fails only on the cap of 38; the others that are
    // refused claim more entries than follow.
    const Case cases[] = {
        {"route add, whole", ZQ_RELAY_ROUTE_ADD, 2, 2, true},
        {"route add, count beyond the bytes", ZQ_RELAY_ROUTE_ADD, 3, 2, false},
        {"route remove, huge count", ZQ_RELAY_ROUTE_REMOVE, 65535, 1, false},
        {"route add, more than a packet holds", ZQ_RELAY_ROUTE_ADD, 39, 39, false},
        {"info, whole", ZQ_RELAYER_INFO_REPLY, 2, 2, true},
        {"info, count beyond the bytes", ZQ_RELAYER_INFO_REPLY, 3, 2, false},
        {"info, huge count", ZQ_RELAYER_INFO_REQUEST, 65535, 0, false},
    };
    for (const Case& c : cases)
    {
        // Relies on both info types being numbered above the route types.
        const bool info = c.type >= ZQ_RELAYER_INFO_REQUEST;
        // The packet is built by hand because serialize would not write a false count. The length
        // bytes stay zero, as the list readers take their bounds from the size argument.
        std::vector<uint8_t> d = {0, 0, c.type, 2};
        if (info)
            d.insert(d.end(), {10, 0, 0, 0});
        d.push_back(uint8_t(c.count));
        d.push_back(uint8_t(c.count >> 8));
        for (uint32_t i = 0; i < c.entries; ++i)
        {
            uint8_t e[ZQ_ENDPOINT_SERIALIZED_SIZE];
            ASSERT_TRUE(ep(uint16_t(200 + i)).serialize(e, sizeof e, 0, nullptr));
            d.insert(d.end(), e, e + sizeof e);
            if (info)
                d.insert(d.end(), {7, 0});
        }
        bool ok;
        uint32_t got;
        if (info)
        {
            zqRelayerInfo p(c.type);
            ok = p.deserialize(d.data(), uint32_t(d.size()), zqReference<zqCommonAddr>());
            got = p.getEntries().getSize();
        }
        else
        {
            // Built with the case's own type, so a refusal can come only from the count.
            zqRelayRouteList p(c.type);
            ok = p.deserialize(d.data(), uint32_t(d.size()), zqReference<zqCommonAddr>());
            got = p.getEndpoints().getSize();
        }
        EXPECT_EQ(ok, c.accepted) << c.name;
        EXPECT_EQ(got, c.accepted ? c.count : 0u) << c.name; // nothing read from a refused count
    }
}
} // namespace
