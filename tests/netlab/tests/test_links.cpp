// Lossy and delayed links.
#include <algorithm>
#include <chrono>

#include "tests/netlab/tests/support_netlab.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

// Sends count numbered datagrams from one socket to the other in small bursts, draining as it
// goes (so no receive buffer overflows); how many distinct ones arrived.
int delivered(int from, int to, const sockaddr_in& toAddress, int count)
{
    std::vector<bool> seen(static_cast<size_t>(count), false);
    int got = 0;
    auto drain = [&](int waitMs) {
        std::string text;
        while (receiveText(to, &text, nullptr, waitMs))
        {
            const int n = std::atoi(text.c_str());
            if (n >= 0 && n < count && !seen[static_cast<size_t>(n)])
            {
                seen[static_cast<size_t>(n)] = true;
                ++got;
            }
        }
    };
    for (int i = 0; i < count; ++i)
    {
        sendText(from, std::to_string(i), toAddress);
        if (i % 20 == 19)
            drain(1); // a busy machine may hand the receive to a kernel thread
    }
    drain(300);
    return got;
}

struct LossCase
{
    int percent;
    int low;  // of 1,000: about 6 standard deviations either side
    int high;
};

class Loss : public ::testing::TestWithParam<LossCase>
{
};

} // namespace

TEST_P(Loss, DropsAboutTheShareAskedEachWay)
{
    ZQ_NETLAB_REQUIRE();
    const LossCase& c = GetParam();
    Network net;
    Node& a = net.addHost("a");
    LinkOptions lossy;
    lossy.lossPercent = 50; // made lossy, then set to the case's share
    Node& b = net.addHost("b", nullptr, lossy);
    net.setLoss(b, c.percent);
    Fd sa(a.openUdp("0.0.0.0", 7000));
    Fd sb(b.openUdp("0.0.0.0", 7000));
    const int there = delivered(sa, sb, makeAddress(b.getAddress(), 7000), 1000);
    const int back = delivered(sb, sa, makeAddress(a.getAddress(), 7000), 1000);
    EXPECT_GE(there, c.low);
    EXPECT_LE(there, c.high);
    EXPECT_GE(back, c.low);
    EXPECT_LE(back, c.high);
}

INSTANTIATE_TEST_SUITE_P(Shares, Loss,
                         ::testing::Values(LossCase{0, 990, 1000}, LossCase{10, 840, 960}, LossCase{30, 610, 790},
                                           LossCase{100, 0, 0}),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                             return "percent" + std::to_string(info.param.percent);
                         });

namespace {

struct DelayCase
{
    const char* name;
    bool behindRouter; // the delayed link is a router's WAN, the host behind its NAT
};

class Delay : public ::testing::TestWithParam<DelayCase>
{
};

} // namespace

TEST_P(Delay, RoundTripIsAboutEightyMilliseconds)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    LinkOptions slow;
    slow.delayed = true;
    Node* host = nullptr;
    if (GetParam().behindRouter)
    {
        RouterOptions options;
        options.wan = slow;
        Node& router = net.addRouter("nat", NatKind::PortRestricted, options);
        host = &net.addHost("peer", &router);
    }
    else
        host = &net.addHost("peer", nullptr, slow);
    Node& echo = net.addHost("echo");
    Fd p(host->openUdp("0.0.0.0", 7000));
    Fd e(echo.openUdp("0.0.0.0", 7000));
    const sockaddr_in to = makeAddress(echo.getAddress(), 7000);

    auto roundTrip = [&](int i) -> double {
        const auto start = std::chrono::steady_clock::now();
        std::string text;
        sockaddr_in from{};
        if (!sendText(p, std::to_string(i), to) || !receiveText(e, &text, &from, 1000) || !sendText(e, text, from))
            return -1;
        // Drop any late answer of an earlier round.
        for (int k = 0; k < 5; ++k)
        {
            std::string answer;
            if (!receiveText(p, &answer, nullptr, 1000))
                return -1;
            if (answer == std::to_string(i))
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        return -1;
    };
    // The first rounds also resolve neighbours across the delay.
    bool warm = false;
    for (int i = 0; i < 5 && !warm; ++i)
        warm = roundTrip(1000 + i) > 0;
    ASSERT_TRUE(warm);
    double sum = 0;
    double low = 1e9;
    const int rounds = 25;
    for (int i = 0; i < rounds; ++i)
    {
        const double ms = roundTrip(i);
        ASSERT_GT(ms, 0) << "round " << i;
        sum += ms;
        low = std::min(low, ms);
    }
    const double average = sum / rounds;
    EXPECT_GE(average, 60.0);
    EXPECT_LE(average, 100.0);
    EXPECT_GE(low, 50.0); // never the plain veth's fraction of a millisecond
}

INSTANTIATE_TEST_SUITE_P(Links, Delay,
                         ::testing::Values(DelayCase{"InternetHost", false}, DelayCase{"RouterWan", true}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });
