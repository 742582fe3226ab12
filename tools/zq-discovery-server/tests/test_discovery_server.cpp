// zq-discovery-server on loopback (127.0.0.1 and 127.0.0.2): it announces its port, answers
// public-address and NAT-type discovery (open, as loopback has no NAT), forwards an introducer
// request to a kept-alive client, and ends on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"
#include "online/zqtest/zqTestLog.h"

namespace {
// Owns the child process: pid is positive from a successful fork until stop() has reaped it, and
// the destructor calls stop(), so a failed ASSERT does not leave the program running.
struct Server
{
    // Starts the program and reads its READY line (bounded by the program's own 120 s).
    bool start()
    {
        const char* path = std::getenv("ZQ_DISCOVERY_SERVER");
        int out[2];
        if (!path || pipe(out) != 0)
            return false;
        pid = fork();
        if (pid == 0)
        {
            // The pipe becomes the child's standard output, where the program prints its READY
            // line. If execl fails, _exit ends the child without running the test process's exit
            // handlers or flushing its copied buffers.
            dup2(out[1], 1);
            close(out[0]);
            execl(path, path, "127.0.0.1", "127.0.0.2", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's write end closed, fgets sees end of file if the child dies before
        // printing. Left open, it would block for good.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        const bool got = f && std::fgets(line, sizeof line, f) != nullptr;
        if (f)
            std::fclose(f);
        unsigned p = 0;
        // Port 0 and values above 65535 are refused, so the cast below cannot truncate.
        if (!got || std::sscanf(line, "READY %u", &p) != 1 || p == 0 || p > 65535)
            return false;
        port = uint16_t(p);
        return true;
    }
    int stop()
    {
        // After a failed fork or an earlier stop() there is nothing to signal; kill with pid -1
        // would reach every process the user may signal.
        if (pid <= 0)
            return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        // Gives the program's own exit code, or -1 if a signal ended it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Server() { stop(); }
    pid_t pid = -1;
    uint16_t port = 0;
};

// Binds to port 0, so the system picks a free one, then writes that port into addr; callers can
// compare addr with what the server reports.
bool openLoopback(zqSocket& s, zqAddr& addr)
{
    addr = zqAddr("127.0.0.1:0");
    if (!s.create(false, false) || s.bind(addr) != 1)
        return false;
    addr.setPort(s.getLocalPort());
    return true;
}

struct Forwarded : zqPacketInterceptor
{
    bool acceptPacket(zqSocket*, zqAddr, const uint8_t*, uint32_t, uint8_t type) override
    {
        // The comparison adds 0 or 1, so packets of other types are accepted but not counted.
        forwarded += type == ZQ_NAT_TRAV_INTRO_FORWARDED;
        return true;
    }
    int forwarded = 0;
};
} // namespace

TEST(DiscoveryServerProgram, AnswersDiscoveryForwardsForItsClientsAndStopsOnSigterm)
{
    Server server;
    ASSERT_TRUE(server.start());
    zqtest::SdkScope sdk;
    const zqAddr serverAddr(zqInetAddr("127.0.0.1"), server.port);
    zqSocket socket;
    zqAddr self;
    ASSERT_TRUE(openLoopback(socket, self));

    zqIPDiscoveryClient ip;
    ASSERT_TRUE(ip.init(&socket, serverAddr, zqIPDiscoveryConfig()));
    zqNATTypeDiscoveryClient nat;
    bool natStarted = false;
    // Both clients use one socket in turn: ip is pumped while its status is 1, then nat is
    // started, then nat is pumped. Their pumps also run when nothing was received, with n
    // negative. The 3000 passes bound the wait if no answer comes.
    for (int i = 0; i < 3000 && (ip.getStatus() == 1 || !natStarted || nat.isRunning()); ++i)
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr from;
        const int n = socket.receiveFrom(from, buffer, sizeof buffer);
        if (ip.getStatus() == 1)
            ip.pump(from, buffer, n);
        else if (!natStarted)
            natStarted = nat.init(&socket, serverAddr, zqNATTypeDiscoveryConfig());
        else
            nat.pump(from, buffer, n);
        if (n < 0)
            zqPlatformTime::sleep(1);
    }
    ASSERT_EQ(ip.getStatus(), uint32_t(zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED));
    // Without NAT, the address the server sees is the one the socket is bound to.
    EXPECT_EQ(ip.getPublicAddress(), self);
    ASSERT_EQ(nat.getStatus(), 4u);
    EXPECT_EQ(nat.getNATType(), uint32_t(ZQ_NAT_OPEN));

    // A client that keeps alive gets the introducer's forward; one that does not, nothing.
    zqSocket target, other;
    zqAddr targetAddr, otherAddr;
    ASSERT_TRUE(openLoopback(target, targetAddr) && openLoopback(other, otherAddr));
    zqNATTraversalPacket keepAlive;
    uint8_t bytes[29];
    uint32_t size = 0;
    ASSERT_TRUE(keepAlive.serialize(bytes, sizeof bytes, 0, &size));
    ASSERT_EQ(target.sendTo(serverAddr, bytes, size), 29);
    // The keep-alive and the requests leave from different sockets, so this pause gives the server
    // time to take in the first before the requests arrive.
    zqPlatformTime::sleep(20);
    // The two requests differ in the second address alone; other has sent no keep-alive and serves
    // as the counter-example.
    for (const zqAddr& to : {targetAddr, otherAddr})
    {
        zqNATTraversalPacket request;
        request.m_type = ZQ_NAT_TRAV_INTRO_NAT_REQ;
        request.m_firstAddr = self;
        request.m_secondAddr = to;
        ASSERT_TRUE(request.serialize(bytes, sizeof bytes, 0, &size));
        ASSERT_EQ(socket.sendTo(serverAddr, bytes, size), 29);
    }
    Forwarded atTarget, atOther;
    for (int i = 0; i < 200 && !atTarget.forwarded; ++i)
    {
        zqPlatformTime::sleep(1);
        // Both sockets are polled in each pass, so other is also read in the pass where target's
        // forward ends the loop.
        for (auto [s, into] : {std::pair{&target, &atTarget}, std::pair{&other, &atOther}})
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqAddr from;
            const int n = s->receiveFrom(from, buffer, sizeof buffer);
            if (n > 0)
                into->acceptPacket(s, from, buffer, uint32_t(n), buffer[0]);
        }
    }
    EXPECT_EQ(atTarget.forwarded, 1);
    EXPECT_EQ(atOther.forwarded, 0);
    // Stopped here to check the exit code; pid is then -1, so the destructor's call does nothing.
    EXPECT_EQ(server.stop(), 0);
}
