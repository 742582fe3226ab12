/*
 * Pins the bytes of the discovery packets in versions 1 and 2, then checks that they read back.
 * The first test compares the builders' output with literal bytes, which catches a layout change
 * made alike in writer and reader; the second, a round trip, would not.
 */
#include <gtest/gtest.h>

#include "online/zqSocket/zqNAT/tests/support_discovery.h"

using namespace disctest;

namespace {
const zqAddr kAddr("203.0.113.9:4660"); // port 0x1234

struct Row
{
    const char* name;
    Bytes built;
    Bytes expected;
};

TEST(DiscoveryPackets, EachFormIsByteExact)
{
    // An address is its four octets in order, then the port with its low byte first: 4660 is
    // 0x1234, written 0x34, 0x12.
    const Bytes a = {203, 0, 113, 9, 0x34, 0x12};
    const Bytes b = {198, 51, 100, 2, 0x34, 0x12};
    auto cat = [](std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const zqAddr other("198.51.100.2:4660");
    // The old form has a zero between type and version and two zeros after each address, so an
    // address reply takes 4 + 8 = 12 bytes against 3 + 6 = 9.
    const Row rows[] = {
        {"address request", ipRequest(), {30, 2, 0}},
        {"address request, old", ipRequest(1), {30, 0, 1, 0}},
        {"address reply", ipReply(kAddr), cat({{31, 2, 0}, a})},
        {"address reply, old", ipReply(kAddr, 1), cat({{31, 0, 1, 0}, a, {0, 0}})},
        {"type request", natRequest(3), {20, 2, 0, 3}},
        {"type request, old", natRequest(2, 1), {20, 0, 1, 0, 2, 0, 0, 0}},
        {"type reply", natReply(kAddr, other), cat({{21, 2, 0}, a, b})},
        {"type reply, old", natReply(kAddr, other, 1), cat({{21, 0, 1, 0}, a, {0, 0}, b, {0, 0}})},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.built, r.expected) << r.name;
}

TEST(DiscoveryPackets, EveryFormReadsBackAndNoCutOneReads)
{
    const zqAddr other("198.51.100.2:9");
    for (uint16_t version : {uint16_t(1), uint16_t(2)})
    {
        const Bytes reply = ipReply(kAddr, version);
        zqIPDiscoveryReply r;
        ASSERT_TRUE(r.deserialize(reply.data(), uint32_t(reply.size()), 0, nullptr));
        EXPECT_EQ(r.m_version, version);
        EXPECT_EQ(r.m_addr, kAddr);
        // In version 1, cuts at 10 and 11 lose only trailing zeros, yet must fail too.
        for (size_t cut = 0; cut < reply.size(); ++cut)
            EXPECT_FALSE(zqIPDiscoveryReply().deserialize(reply.data(), uint32_t(cut), 0, nullptr)) << cut;

        const Bytes typeReply = natReply(kAddr, other, version);
        zqNATTypeDiscoveryReply t;
        ASSERT_TRUE(t.deserialize(typeReply.data(), uint32_t(typeReply.size()), 0, nullptr));
        EXPECT_EQ(t.m_mappedAddr, kAddr);
        EXPECT_EQ(t.m_secondaryAddr, other);
        for (size_t cut = 0; cut < typeReply.size(); ++cut)
            EXPECT_FALSE(zqNATTypeDiscoveryReply().deserialize(typeReply.data(), uint32_t(cut), 0, nullptr)) << cut;

        // Requests are not cut in this loop, because a version 2 request that lacks its kind still
        // reads, as shown below.
        const Bytes request = natRequest(1, version);
        zqNATTypeDiscoveryPacket q;
        uint32_t end = 0;
        ASSERT_TRUE(q.deserialize(request.data(), uint32_t(request.size()), 0, &end));
        EXPECT_EQ(end, request.size());
        EXPECT_EQ(q.m_kind, 1);
        EXPECT_EQ(q.m_version, version);
    }
    // A request without its kind reads as the kind nobody answers; other versions do not read.
    const Bytes noKind = {20, 2, 0};
    zqNATTypeDiscoveryPacket q;
    ASSERT_TRUE(q.deserialize(noKind.data(), 3, 0, nullptr));
    EXPECT_EQ(q.m_kind, ZQ_NATTYPE_NO_KIND);
    const Bytes v3 = {30, 3, 0, 0};
    EXPECT_FALSE(zqIPDiscoveryPacket().deserialize(v3.data(), 4, 0, nullptr));
    // Nine bytes is the full length of a version 2 address reply, so only the type can cause the
    // refusal.
    const Bytes wrongType = {40, 2, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(zqIPDiscoveryReply().deserialize(wrongType.data(), 9, 0, nullptr));
}
} // namespace
