// NAT-type discovery over real NATs: a host behind each NAT kind asks zq-discovery-server, on
// an internet host with two addresses, what it sits behind; a server whose host drops every
// packet leaves the client failed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"
#include "online/zqtest/zqTestLog.h"
#include "tests/netlab/tests/support_netlab.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

std::string text(const zqAddr& address)
{
    char buffer[32] = {};
    address.toString(buffer, sizeof buffer);
    return buffer;
}

// Exit codes of the client's child: the NAT type when discovery completed, else kFailed plus
// the status it stopped in.
constexpr int kFailed = 10;

// Runs NAT-type discovery against server from a fresh socket in the child's namespace.
int discover(const std::string& serverIp, uint16_t port)
{
    zqtest::SdkScope sdk;
    zqSocket socket;
    if (!socket.create(false, false) || socket.bind(uint16_t(0)) != 1)
        return 100;
    zqNATTypeDiscoveryConfig config;
    config.m_sendTimeout = 0.2f; // 6 requests a test, 1.2 s for one that gets no answer
    zqNATTypeDiscoveryClient client;
    if (!client.init(&socket, zqAddr(zqInetAddr(serverIp.c_str()), port), config))
        return 101;
    // Counted: a test without answers ends after 1.2 s, so discovery within 3 s.
    for (int i = 0; i < 5000 && client.isRunning(); ++i)
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr from;
        const int n = socket.receiveFrom(from, buffer, sizeof buffer);
        client.pump(from, buffer, n);
        if (n < 0)
            zqPlatformTime::sleep(1);
    }
    std::printf("status %u mapped %s secondary %s\n", client.getStatus(), text(client.getMappedAddr()).c_str(),
                text(client.getSecondaryAddr()).c_str());
    for (const zqtest::LogLine& line : sdk.log.lines)
        if (line.channel == "zqSocket/nat")
            std::printf("  %s\n", line.message.c_str());
    std::fflush(stdout);
    const uint32_t status = client.getStatus();
    return status == zqNATTypeDiscoveryClient::ZQ_NTDC_COMPLETE ? int(client.getNATType()) : kFailed + int(status);
}

struct Row
{
    const char* name;
    NatKind kind;
    bool serverDropped;
    int expected; // a NAT type, or kFailed plus the status
};

} // namespace

TEST(NatTypeDiscovery, ReportsEachNatKindAndFailsWhenTheServerIsDropped)
{
    ZQ_NETLAB_REQUIRE();
    const char* program = std::getenv("ZQ_DISCOVERY_SERVER");
    ASSERT_NE(program, nullptr) << "ZQ_DISCOVERY_SERVER names the server program";

    const Row rows[] = {
        {"no NAT", NatKind::None, false, ZQ_NAT_OPEN},
        {"full cone", NatKind::FullCone, false, ZQ_NAT_OPEN},
        {"restricted", NatKind::Restricted, false, ZQ_NAT_MODERATE},
        {"port-restricted", NatKind::PortRestricted, false, ZQ_NAT_MODERATE},
        {"symmetric", NatKind::Symmetric, false, ZQ_NAT_STRICT},
        {"server dropped", NatKind::None, true, kFailed + zqNATTypeDiscoveryClient::ZQ_NTDC_FAILED},
    };

    Network net;
    // One server that answers and one whose host loses every packet, each on two addresses.
    Node& server = net.addHost("disc");
    Node& dropped = net.addHost("drop");
    const std::string serverSecond = net.addAddress(server);
    const std::string droppedSecond = net.addAddress(dropped);
    Process& live = server.spawn({program, server.getAddress(), serverSecond, "0"});
    Process& dead = dropped.spawn({program, dropped.getAddress(), droppedSecond, "0"});
    const std::string liveReady = live.waitForLine("READY ", 5000ms);
    const std::string deadReady = dead.waitForLine("READY ", 5000ms);
    ASSERT_FALSE(liveReady.empty()) << live.getOutput();
    ASSERT_FALSE(deadReady.empty()) << dead.getOutput();
    const uint16_t livePort = uint16_t(std::atoi(liveReady.c_str() + 6));
    const uint16_t deadPort = uint16_t(std::atoi(deadReady.c_str() + 6));
    ASSERT_TRUE(livePort != 0 && deadPort != 0);
    net.setLoss(dropped, 100);

    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string id = std::to_string(index++);
        Node& router = net.addRouter("nat" + id, row.kind);
        Node& host = net.addHost("peer" + id, &router);
        const Node& at = row.serverDropped ? dropped : server;
        const uint16_t port = row.serverDropped ? deadPort : livePort;
        const RunResult r = host.run([&]() { return discover(at.getAddress(), port); }, 10000ms);
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, row.expected) << r.output;
    }
    EXPECT_TRUE(live.isRunning()) << live.getOutput();
}
