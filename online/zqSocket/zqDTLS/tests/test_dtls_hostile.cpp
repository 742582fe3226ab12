#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/tests/support_dtls_pair.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

using namespace dtlstest;

// One row per way a hostile peer or path can treat an established pair: every row is dropped,
// leaves both associations established, and the pair still carries data afterwards.
TEST(DTLSHostile, EstablishedPairShrugsOffHostilePackets)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    p.exchange();
    ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    const std::vector<uint8_t> m = payload(9, 3);
    p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size()));
    const std::vector<uint8_t> data = p.a.socket.sent.back().bytes;
    p.exchange();
    const std::vector<uint8_t> echo = lastOfType(p.a.socket, ZQ_DTLS_COOKIE_ECHO);

    auto error = [&](uint16_t vtag) {
        zqDTLSError e;
        e.m_errorType = zqDTLSError::kBadSecurityID;
        e.m_vtag = vtag;
        uint8_t bytes[ZQ_DTLS_ERROR_SIZE];
        uint32_t end = 0;
        e.serialize(bytes, sizeof bytes, 0, &end);
        return std::vector<uint8_t>(bytes, bytes + end);
    };
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool fromOtherAddress;
    };
    std::vector<uint8_t> moved = data, oldVersion = data, cut = data, flippedMac = data, wrongTag = data;
    moved[14] = 0;
    oldVersion[1] = ZQ_DTLS_VERSION;
    cut.resize(cut.size() - 3);
    flippedMac[7] ^= 1;
    wrongTag[2] ^= 1;
    std::vector<uint8_t> badCookie = echo;
    badCookie[6 + 14] ^= 1; // the initiate tag inside the signed cookie
    std::vector<uint8_t> wrongAck = lastOfType(p.b.socket, ZQ_DTLS_COOKIE_ACK);
    wrongAck[2] ^= 1;
    const Row rows[] = {
        {"blind error with the right tag", error(p.responder->getLocalTag()), false},
        {"replayed data", data, false},
        {"data with its boundary moved", moved, false},
        {"data of the older form", oldVersion, false},
        {"data cut short", cut, false},
        {"data with a wrong MAC", flippedMac, false},
        {"data with another tag", wrongTag, false},
        {"replayed cookie echo from elsewhere", echo, true},
        {"cookie echo with an altered tag", badCookie, false},
        {"cookie ack with another tag", wrongAck, false},
        {"empty datagram", {}, false},
        {"unknown type", {99, 2, 0, 0, 0, 0, 1, 2, 3}, false},
    };
    for (const Row& row : rows)
    {
        std::vector<std::vector<uint8_t>> got;
        zqAddr from = row.fromOtherAddress ? zqAddr("192.0.2.66:1000") : p.a.addr;
        EXPECT_EQ(Pair::deliver(*p.responder, from, row.bytes, got), -2) << row.name;
        EXPECT_TRUE(got.empty()) << row.name;
        EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED)) << row.name;
        EXPECT_EQ(p.responder->getAddrHandle()->getRealAddr(), p.a.addr) << row.name;
    }
    // Every prefix of every packet kind, and its bytes turned over, read safely.
    for (uint8_t type = 0; type <= 7; ++type)
    {
        std::vector<uint8_t> junk(200);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t(i * 37 + type);
        junk[0] = type;
        for (size_t n = 0; n <= junk.size(); n += 7)
        {
            std::vector<std::vector<uint8_t>> got;
            Pair::deliver(*p.responder, p.a.addr, std::vector<uint8_t>(junk.begin(), junk.begin() + long(n)), got);
            EXPECT_TRUE(got.empty());
        }
    }
    EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size()));
    p.toResponder.clear();
    p.exchange();
    ASSERT_EQ(p.toResponder.size(), 1u);
    EXPECT_EQ(p.toResponder[0], m);
}

// The data MAC used to leave the widened number out: a packet replayed once the counter had
// come round 2^16 numbers later widened to an unseen number in the window and was accepted.
TEST(DTLSHostile, PacketReplayedAfterTheCounterWraps)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    p.exchange();
    const std::vector<uint8_t> m = payload(4, 0);
    p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())); // number 1
    const std::vector<uint8_t> first = p.a.socket.sent.back().bytes;
    p.exchange();
    // The counter comes round in steps the receiver can follow (each under 2^15 ahead).
    for (uint32_t next : {30000u, 60000u, 65539u})
    {
        p.initiator->setSequenceNumberForTest(next);
        p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size()));
        p.exchange();
    }
    ASSERT_EQ(p.toResponder.size(), 4u); // 1, 30001, 60001 and 65540 arrived
    std::vector<std::vector<uint8_t>> got;
    EXPECT_EQ(Pair::deliver(*p.responder, p.a.addr, first, got), -2); // would widen to 65537
}

// An init costs the responder one signed init ack and nothing else: no pair, no state.
TEST(DTLSHostile, InitFloodLeavesNoState)
{
    SdkScope sdk;
    Pair p;
    for (int i = 0; i < 50; ++i)
    {
        zqDTLSInit init;
        init.m_initTag = uint16_t(i);
        uint8_t bytes[ZQ_DTLS_INIT_SIZE];
        uint32_t end = 0;
        init.serialize(bytes, sizeof bytes, 0, &end);
        std::vector<std::vector<uint8_t>> got;
        Pair::deliver(*p.responder, zqAddr("192.0.2.9:4000"), std::vector<uint8_t>(bytes, bytes + end), got);
    }
    EXPECT_EQ(p.b.socket.sent.size(), 50u);
    EXPECT_FALSE(p.responder->hasKeyPair());
    EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
    EXPECT_EQ(p.b.map.getSize(), 0u);
}

// A responder whose address map is full cannot name the peer: it used to go to state 3 with
// no handle, reporting a link that could never deliver data.
TEST(DTLSHostile, FullAddressMapRefusesTheAssociation)
{
    SdkScope sdk;
    Pair p;
    const zqReference<zqCommonAddr> other(new zqCommonAddr(zqAddr("192.0.2.1:1")));
    for (uint32_t i = 0; i < zqAddressMap::kMaxHandles; ++i)
    {
        uint8_t bytes[8] = {uint8_t(i), uint8_t(i >> 8), 9, 9, 9, 9, 9, 9};
        zqReference<zqAddrHandle> h;
        ASSERT_TRUE(p.b.map.getAddrHandle(other, zqSecurityID(bytes), h));
    }
    p.initiator->connect();
    p.exchange();
    EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
    EXPECT_NE(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    EXPECT_EQ(sdk.log.count("Cannot register the peer's address handle. Closing."), 1u);
}
