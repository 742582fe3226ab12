// Each NAT kind's mapping and filtering, seen from echo servers on the internet.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/netlab/tests/support_netlab.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPeerPort = 40000;
constexpr uint16_t kEchoPort = 5000;
constexpr int kArrives = 2000; // ms to wait for a packet that should come
constexpr int kRefused = 400;  // ms to wait for one that should not

// from sends to the server at to (its socket server); the mapping the server saw, and its
// answer back through the NAT to from.
bool probe(int from, int server, const sockaddr_in& to, sockaddr_in* seen)
{
    if (!sendText(from, "probe", to))
        return false;
    std::string text;
    if (!receiveText(server, &text, seen, kArrives) || text != "probe")
        return false;
    if (!sendText(server, "answer", *seen))
        return false;
    return receiveText(from, &text, nullptr, kArrives) && text == "answer";
}

bool arrives(int from, const sockaddr_in& to, int at)
{
    if (!sendText(from, "unsolicited", to))
        return false;
    std::string text;
    return receiveText(at, &text, nullptr, kRefused) && text == "unsolicited";
}

struct NatCase
{
    NatKind kind;
    bool portKept;       // the mapping keeps the inside port
    bool sameForSecond;  // a second destination sees the same mapping
    bool thirdGetsIn;    // a host never contacted can send in
    bool otherPortGetsIn; // the contacted host can send in from another port
};

class NatKinds : public ::testing::TestWithParam<NatCase>
{
};

} // namespace

TEST_P(NatKinds, MappingAndFilteringFollowTheKind)
{
    ZQ_NETLAB_REQUIRE();
    const NatCase& c = GetParam();
    Network net;
    Node& router = net.addRouter("nat", c.kind);
    Node& peer = net.addHost("peer", &router);
    Node& echo1 = net.addHost("echo1");
    Node& echo2 = net.addHost("echo2");
    Node& third = net.addHost("third");
    Fd e1(echo1.openUdp("0.0.0.0", kEchoPort));
    Fd e1other(echo1.openUdp("0.0.0.0", kEchoPort + 1));
    Fd e2(echo2.openUdp("0.0.0.0", kEchoPort));
    Fd t(third.openUdp("0.0.0.0", kEchoPort));
    ASSERT_TRUE(e1 >= 0 && e1other >= 0 && e2 >= 0 && t >= 0);

    const std::string outside = c.kind == NatKind::None        ? peer.getAddress()
                                : c.kind == NatKind::Symmetric ? router.getAddress()
                                                               : router.getMappedAddress(peer.getAddress());
    ASSERT_FALSE(outside.empty());

    // Fully random ports may meet by chance: a few fresh inside sockets settle it.
    sockaddr_in first{};
    sockaddr_in second{};
    bool same = false;
    std::unique_ptr<Fd> p;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        p = std::make_unique<Fd>(peer.openUdp("0.0.0.0", static_cast<uint16_t>(kPeerPort + attempt)));
        ASSERT_GE(p->get(), 0);
        ASSERT_TRUE(probe(*p, e1, makeAddress(echo1.getAddress(), kEchoPort), &first)) << toString(c.kind);
        ASSERT_TRUE(probe(*p, e2, makeAddress(echo2.getAddress(), kEchoPort), &second)) << toString(c.kind);
        same = toString(first) == toString(second);
        if (same == c.sameForSecond)
            break;
    }
    EXPECT_EQ(toString(first).substr(0, outside.size() + 1), outside + ":") << toString(first);
    EXPECT_EQ(toString(second).substr(0, outside.size() + 1), outside + ":") << toString(second);
    EXPECT_EQ(same, c.sameForSecond) << toString(first) << " then " << toString(second);
    if (c.portKept)
    {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(::getsockname(*p, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        EXPECT_EQ(ntohs(first.sin_port), ntohs(bound.sin_port));
    }

    EXPECT_EQ(arrives(t, first, *p), c.thirdGetsIn) << "from a third host, " << toString(c.kind);
    EXPECT_EQ(arrives(e1other, first, *p), c.otherPortGetsIn) << "from another port, " << toString(c.kind);
}

INSTANTIATE_TEST_SUITE_P(EachKind, NatKinds,
                         ::testing::Values(NatCase{NatKind::None, true, true, true, true},
                                           NatCase{NatKind::FullCone, true, true, true, true},
                                           NatCase{NatKind::Restricted, true, true, false, true},
                                           NatCase{NatKind::PortRestricted, true, true, false, false},
                                           NatCase{NatKind::Symmetric, false, false, false, false}),
                         [](const ::testing::TestParamInfo<NatCase>& info) {
                             std::string name = toString(info.param.kind);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// A contact admits its answers only for the router's contact time after the last packet out.
TEST(NatContacts, ExpireAfterTheContactTime)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    RouterOptions quick;
    quick.contactSeconds = 1;
    Node& restricted = net.addRouter("rnat", NatKind::Restricted, quick);
    Node& portRestricted = net.addRouter("pnat", NatKind::PortRestricted, quick);
    Node& a = net.addHost("a", &restricted);
    Node& b = net.addHost("b", &portRestricted);
    Node& echo = net.addHost("echo");
    Fd server(echo.openUdp("0.0.0.0", kEchoPort));
    Fd serverOther(echo.openUdp("0.0.0.0", kEchoPort + 1));
    Fd pa(a.openUdp("0.0.0.0", kPeerPort));
    Fd pb(b.openUdp("0.0.0.0", kPeerPort));
    sockaddr_in ma{};
    sockaddr_in mb{};
    ASSERT_TRUE(probe(pa, server, makeAddress(echo.getAddress(), kEchoPort), &ma));
    ASSERT_TRUE(probe(pb, server, makeAddress(echo.getAddress(), kEchoPort), &mb));
    EXPECT_TRUE(arrives(serverOther, ma, pa)); // the address was contacted
    EXPECT_TRUE(arrives(server, mb, pb));      // the address.port was contacted
    // Counted: the contacts lapse after 1 s without a packet out.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(arrives(serverOther, ma, pa));
    EXPECT_FALSE(arrives(server, mb, pb));
    // A packet out renews them.
    ASSERT_TRUE(probe(pa, server, makeAddress(echo.getAddress(), kEchoPort), &ma));
    EXPECT_TRUE(arrives(serverOther, ma, pa));
}

// Hosts on one LAN reach each other directly; each has its own outside address.
TEST(NatSharedLan, HostsMeetDirectlyAndMapApart)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& router = net.addRouter("nat", NatKind::PortRestricted);
    Node& a = net.addHost("a", &router);
    Node& b = net.addHost("b", &router);
    Node& echo = net.addHost("echo");
    Fd pa(a.openUdp("0.0.0.0", kPeerPort));
    Fd pb(b.openUdp("0.0.0.0", kPeerPort));
    Fd server(echo.openUdp("0.0.0.0", kEchoPort));
    sockaddr_in seen{};
    ASSERT_TRUE(probe(pa, pb, makeAddress(b.getAddress(), kPeerPort), &seen));
    EXPECT_EQ(toString(seen), a.getAddress() + ":" + std::to_string(kPeerPort));
    sockaddr_in ma{};
    sockaddr_in mb{};
    ASSERT_TRUE(probe(pa, server, makeAddress(echo.getAddress(), kEchoPort), &ma));
    ASSERT_TRUE(probe(pb, server, makeAddress(echo.getAddress(), kEchoPort), &mb));
    EXPECT_EQ(toString(ma), router.getMappedAddress(a.getAddress()) + ":" + std::to_string(kPeerPort));
    EXPECT_EQ(toString(mb), router.getMappedAddress(b.getAddress()) + ":" + std::to_string(kPeerPort));
    EXPECT_NE(router.getMappedAddress(a.getAddress()), router.getMappedAddress(b.getAddress()));
}

// A host's extra address (192.0.2/24) is reached through the NAT like its first one.
TEST(NatExtraAddress, ReachedFromBehindANat)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& router = net.addRouter("nat", NatKind::Symmetric);
    Node& peer = net.addHost("peer", &router);
    Node& server = net.addHost("srv");
    const std::string extra = net.addAddress(server);
    EXPECT_EQ(extra.compare(0, 8, "192.0.2."), 0) << extra;
    Fd p(peer.openUdp("0.0.0.0", kPeerPort));
    Fd s(server.openUdp(extra, kEchoPort));
    sockaddr_in seen{};
    ASSERT_TRUE(probe(p, s, makeAddress(extra, kEchoPort), &seen));
    EXPECT_EQ(toString(seen).substr(0, router.getAddress().size() + 1), router.getAddress() + ":");
}
