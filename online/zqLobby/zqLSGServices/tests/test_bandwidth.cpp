#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/tests/lobby_fixture.h"
#include "online/zqLobby/zqLSGServices/zqBandwidthTestClient.h"
#include "online/zqtest/zqTestBandwidthServer.h"

namespace {
// The test server is on loopback: allowed for these tests only.
struct LoopbackAllowed
{
    LoopbackAllowed()
    {
        zqSettings s = zqGetSettings();
        s.bandwidthAllowLoopback = allow;
        zqSetSettings(s);
    }
    ~LoopbackAllowed()
    {
        zqSettings s = zqGetSettings();
        s.bandwidthAllowLoopback = false;
        zqSetSettings(s);
    }
    bool allow = true;
};

struct Bandwidth
{
    Bandwidth()
    {
        EXPECT_TRUE(udp.start());
        lobby.server.setBandwidthServer(&udp);
        EXPECT_TRUE(lobby.connect());
        client = zqMemory::create<zqBandwidthTestClient>();
        EXPECT_TRUE(client->init(lobby.service));
    }
    // Pumps everything until the client reaches the state (bounded); each round moves the
    // virtual clock 1 ms.
    bool runUntil(int32_t state, int ms = 5000)
    {
        for (int round = 0; round < ms; ++round)
        {
            lobbytest::stepSeconds(0.001);
            lobby.service->pump();
            lobby.server.pump(0);
            lobby.service->pump();
            udp.pump();
            client->pump();
            if (client->getState() == state)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }
    uint64_t finish()
    {
        zqMemory::destroy(client);
        return lobby.finish();
    }
    LoopbackAllowed loopback;
    zqtest::BandwidthServer udp;
    lobbytest::Lobby lobby;
    zqBandwidthTestClient* client = nullptr;
};
} // namespace

TEST(BandwidthTest, ResultsKeepUInt32OnTheWireAndCountAtLeastOneMillisecond)
{
    zqtest::SdkScope sdk;
    zqBandwidthTestResults r;
    EXPECT_EQ(r.m_receivePeriodMs, 1u);
    r.m_bytesReceived = 5000000000ull;
    r.m_receivePeriodMs = 0;
    uint8_t bytes[20];
    ASSERT_TRUE(r.serialize(bytes, sizeof bytes));
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    zqBandwidthTestResults back;
    ASSERT_TRUE(back.deserialize(bytes, sizeof bytes));
    EXPECT_EQ(back.m_bytesReceived, 0xFFFFFFFFull);
    zqBandwidthTestResults k;
    k.m_bytesReceived = 128;
    k.m_receivePeriodMs = 1;
    EXPECT_FLOAT_EQ(k.getBandwidthKbps(), 1000.0f);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(BandwidthTest, TypeOneUploadsDownloadsAndFinalizes)
{
    Bandwidth b;
    b.client->start(1);
    ASSERT_EQ(b.client->getState(), ZQ_BANDWIDTH_TEST_REQUESTING_TEST);
    // The start request: service 18, task 1, start, type 1 and 14 zero bytes, untyped.
    ASSERT_TRUE(b.lobby.pumpUntil([&] { return !b.lobby.server.getRequestLog().empty(); }));
    ASSERT_EQ(b.lobby.server.getRequestLog().size(), 1u);
    std::vector<uint8_t> start = {18, 1, 0, 1};
    start.resize(18, 0);
    EXPECT_EQ(b.lobby.server.getRequestLog()[0], start);
    // A second start while running changes nothing.
    b.client->start(0);
    EXPECT_EQ(b.lobby.sdk.log.count("zqBandwidthTestClient already in use."), 1u);
    const bool finished = b.runUntil(ZQ_BANDWIDTH_TEST_FINISHED);
    for (const auto& l : b.lobby.sdk.log.lines)
        if (!finished && (l.level > 0 || l.channel.find("andwidth") != std::string::npos))
            printf("DBG %s %s\n", l.channel.c_str(), l.message.c_str());
    ASSERT_TRUE(finished) << b.client->getState() << " " << b.client->getLastError();
    EXPECT_EQ(b.client->getLastError(), 0u);
    EXPECT_EQ(b.client->getPacketsSent(), 64u);
    EXPECT_EQ(b.udp.packetsReceived(), 64u);
    EXPECT_EQ(b.client->getUploadResults().m_bytesReceived, 64u * (1288 + 8));
    EXPECT_EQ(b.client->getUploadResults().m_highestSequence, 63u);
    EXPECT_EQ(b.client->getDownloadResults().m_bytesReceived, 64u * (1288 + 8));
    EXPECT_EQ(b.client->getDownloadResults().m_lowestSequence, 0u);
    EXPECT_EQ(b.client->getDownloadResults().m_meanSequence, 31u);
    ASSERT_EQ(b.udp.lastDownloadResults.size(), 20u);
    EXPECT_EQ(b.udp.lastDownloadResults[0], uint8_t((64 * 1296) & 0xFF));
    EXPECT_EQ(b.lobby.server.getError(), "");
    // After a finished test a new one starts with fresh results.
    b.client->start(0);
    EXPECT_EQ(b.client->getState(), ZQ_BANDWIDTH_TEST_REQUESTING_TEST);
    EXPECT_EQ(b.client->getDownloadResults().m_bytesReceived, 0u);
    EXPECT_EQ(b.finish(), 0u);
}

TEST(BandwidthTest, TypeZeroSendsFreshDownloadResultsAndADurationOfZeroSendsAtOnce)
{
    Bandwidth b;
    b.udp.params.sendDuration = 0;
    b.udp.params.numPackets = 20;
    b.client->start(0);
    ASSERT_TRUE(b.runUntil(ZQ_BANDWIDTH_TEST_UPLOADING));
    b.client->pump();
    EXPECT_EQ(b.client->getPacketsSent(), 20u);
    ASSERT_TRUE(b.runUntil(ZQ_BANDWIDTH_TEST_FINISHED));
    const std::vector<uint8_t> fresh = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(b.udp.lastDownloadResults, fresh);
    EXPECT_EQ(b.finish(), 0u);
}

TEST(BandwidthTest, ADownloadWaitShorterThanTheSendTimesOutAtOnceNotAfterAges)
{
    Bandwidth b;
    b.udp.params.sendDownload = false;
    b.udp.params.sendDuration = 40;
    b.udp.params.receiveDuration = 10;
    b.udp.params.receiverInitialWait = 50;
    b.client->start(1);
    const bool finished = b.runUntil(ZQ_BANDWIDTH_TEST_FINISHED, 3000);
    for (const auto& l : b.lobby.sdk.log.lines)
        if (!finished && (l.level > 0 || l.channel.find("andwidth") != std::string::npos))
            printf("DBG %s %s\n", l.channel.c_str(), l.message.c_str());
    ASSERT_TRUE(finished) << b.client->getState();
    EXPECT_EQ(b.lobby.sdk.log.count("Download test timed out"), 1u);
    EXPECT_EQ(b.client->getDownloadResults().m_bytesReceived, 0u);
    EXPECT_EQ(b.finish(), 0u);
}

TEST(BandwidthTest, HostileParametersSendNothing)
{
    struct Case
    {
        const char* name;
        uint32_t packetSize;
        uint32_t numPackets;
        uint32_t address; // network order; 0 keeps the server's
        bool allowLoopback;
    };
    const uint32_t broadcast = 0xFFFFFFFFu;
    const uint32_t multicast = 0x010000E0u; // 224.0.0.1
    for (const Case& c : {Case{"a 65535-byte packet", 65535, 4, 0, true}, Case{"an 11-byte packet", 11, 4, 0, true},
                          Case{"no packets", 1288, 0, 0, true}, Case{"a broadcast server", 1288, 4, broadcast, true},
                          Case{"a multicast server", 1288, 4, multicast, true},
                          Case{"loopback when not allowed", 1288, 4, 0, false},
                          Case{"more bytes than allowed", 65507, 2000, 0, true}})
    {
        SCOPED_TRACE(c.name);
        Bandwidth b;
        b.loopback.allow = c.allowLoopback;
        zqSettings s = zqGetSettings();
        s.bandwidthAllowLoopback = c.allowLoopback;
        zqSetSettings(s);
        b.udp.params.packetSize = c.packetSize;
        b.udp.params.numPackets = c.numPackets;
        b.udp.params.address = c.address;
        b.client->start(1);
        b.runUntil(ZQ_BANDWIDTH_TEST_UPLOAD_WAIT, 200);
        EXPECT_EQ(b.client->getState(), ZQ_BANDWIDTH_TEST_REQUESTING_TEST);
        EXPECT_EQ(b.client->getLastError(), ZQ_BANDWIDTH_ERROR_REPLY);
        EXPECT_EQ(b.client->getPacketsSent(), 0u);
        EXPECT_EQ(b.udp.packetsReceived(), 0u);
        EXPECT_EQ(b.lobby.sdk.log.count("Refused bandwidth test parameters"), 1u);
        EXPECT_EQ(b.finish(), 0u);
    }
}

TEST(BandwidthTest, ARejectionKeepsTheServersCode)
{
    Bandwidth b;
    b.lobby.server.rejectBandwidth(77);
    b.client->start(0);
    b.runUntil(ZQ_BANDWIDTH_TEST_UPLOAD_WAIT, 200);
    EXPECT_EQ(b.client->getState(), ZQ_BANDWIDTH_TEST_REQUESTING_TEST);
    EXPECT_EQ(b.client->getLastError(), 77u);

    EXPECT_EQ(b.lobby.sdk.log.count("Request for bandwidth test rejected (77)."), 1u);
    b.client->stop();
    EXPECT_EQ(b.client->getState(), ZQ_BANDWIDTH_TEST_IDLE);
    EXPECT_EQ(b.finish(), 0u);
}

TEST(BandwidthTest, ADownloadPacketLongerThanThePacketSizeIsMalformed)
{
    Bandwidth b;
    b.udp.params.downloadExtraBytes = 1;
    b.udp.params.receiverInitialWait = 50;
    b.client->start(1);
    ASSERT_TRUE(b.runUntil(ZQ_BANDWIDTH_TEST_FINISHED, 3000)) << b.client->getState();
    EXPECT_EQ(b.udp.downloadPacketsSent(), 64u);
    EXPECT_EQ(b.lobby.sdk.log.count("Received malformed bandwidth test packet."), 64u);
    EXPECT_EQ(b.lobby.sdk.log.count("Download test timed out"), 1u);
    EXPECT_EQ(b.client->getDownloadResults().m_bytesReceived, 0u);
    EXPECT_EQ(b.finish(), 0u);
}
