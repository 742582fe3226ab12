// Running code, programs and sockets inside a namespace of the test network.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/netlab/tests/support_netlab.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

TEST(NetLabProcess, CodeAndProgramsRunInsideTheNamespace)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& host = net.addHost("box");

    // A function: its output and its value come back.
    const RunResult f = host.run(
        [] {
            std::printf("hello from the box\n");
            return 7;
        },
        5s);
    EXPECT_TRUE(f.started);
    EXPECT_FALSE(f.timedOut);
    EXPECT_EQ(f.exitCode, 7);
    EXPECT_EQ(f.output, "hello from the box\n");

    // A program sees the namespace's interfaces, not the root's.
    const RunResult p = host.exec({"ip", "-4", "-o", "addr", "show"}, 5s);
    EXPECT_EQ(p.exitCode, 0) << p.output;
    EXPECT_NE(p.output.find(host.getAddress() + "/24"), std::string::npos) << p.output;
    EXPECT_EQ(std::count(p.output.begin(), p.output.end(), '\n'), 2) << "lo and eth0 only:\n" << p.output;

    // Input is fed to a program's stdin.
    const RunResult cat = host.exec({"cat"}, 5s, "fed through stdin");
    EXPECT_EQ(cat.exitCode, 0);
    EXPECT_EQ(cat.output, "fed through stdin");

    // A missing program is an exit code, not a hang.
    const RunResult missing = host.exec({"zq-no-such-program"}, 5s);
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_NE(missing.output.find("zq-no-such-program"), std::string::npos);
}

TEST(NetLabProcess, AHungChildIsKilledAtTheLimit)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& host = net.addHost("box");
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = host.run(
        [] {
            std::printf("about to hang\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
            return 0;
        },
        300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, "about to hang\n");
    EXPECT_LT(took, 3s);
}

TEST(NetLabProcess, SpawnedServerReportsReadyAndStopsOnTerm)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& host = net.addHost("srv");
    Process& p = host.spawn({"sh", "-c", "echo starting; echo READY 4242; exec sleep 30"});
    EXPECT_EQ(p.waitForLine("READY ", 5s), "READY 4242");
    EXPECT_TRUE(p.isRunning());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.stop(), -1); // ended by SIGTERM
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(p.isRunning());
    EXPECT_NE(p.getOutput().find("starting\n"), std::string::npos);
    EXPECT_EQ(::kill(p.getPid(), 0), -1);

    // A line that never comes is an empty answer within the limit.
    Process& quiet = host.spawn({"sleep", "30"});
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_EQ(quiet.waitForLine("READY ", 200ms), "");
    EXPECT_LT(std::chrono::steady_clock::now() - waited, 2s);
}

TEST(NetLabProcess, SocketsStayInTheNamespaceTheyWereMadeIn)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    Node& a = net.addHost("a");
    Node& b = net.addHost("b");
    // Each host's address can be bound only in its own namespace.
    Fd inA(a.openUdp(a.getAddress(), 6000));
    ASSERT_GE(inA.get(), 0);
    EXPECT_EQ(b.openUdp(a.getAddress(), 6000), -1);
    EXPECT_EQ(errno, EADDRNOTAVAIL);
    Fd inB(b.openUdp(b.getAddress(), 6000));
    ASSERT_GE(inB.get(), 0);

    ASSERT_TRUE(sendText(inA, "over the bridge", makeAddress(b.getAddress(), 6000)));
    std::string text;
    sockaddr_in from{};
    ASSERT_TRUE(receiveText(inB, &text, &from, 2000));
    EXPECT_EQ(text, "over the bridge");
    EXPECT_EQ(toString(from), a.getAddress() + ":6000");
}

TEST(NetLabProcess, RolesAreCheckedBeforeAnythingIsMade)
{
    ZQ_NETLAB_REQUIRE();
    Network net;
    net.addHost("taken");
    for (const char* role : {"", "seven77", "Caps", "a-b", "a b", "taken", "inet"})
        EXPECT_THROW(net.addHost(role), std::invalid_argument) << "role \"" << role << "\"";
    EXPECT_EQ(net.getNamespaceNames().size(), 2u);
    Node& taken = *net.getNodes()[1];
    EXPECT_THROW(net.setLoss(taken, 101), std::invalid_argument);
    EXPECT_THROW(makeAddress("203.0.113", 1), std::invalid_argument);
}
