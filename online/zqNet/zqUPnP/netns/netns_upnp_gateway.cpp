// The search over a real LAN: zq-fake-igd on one host of a router's LAN joins the SSDP group
// there, and a host beside it finds it with the multicast search and maps its port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "online/zqNet/zqUPnP/zqUPnP.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqTestLog.h"
#include "tests/netlab/zqNetLab.h"

using namespace std::chrono_literals;

namespace {

TEST(UPnPNetns, FakeGatewayOnTheLanAnswersTheMulticastSearch)
{
    // A machine may lack what the lab needs; the reason found is reported as a skip, so such a
    // machine shows no failure.
    const std::string why = zqnetlab::Network::missingPrerequisite();
    if (!why.empty())
        GTEST_SKIP() << why;
    zqnetlab::Network net;
    zqnetlab::Node& router = net.addRouter("gw", zqnetlab::NatKind::None);
    zqnetlab::Node& gateway = net.addHost("igd", &router);
    zqnetlab::Node& client = net.addHost("cli", &router);
    zqnetlab::Process& igd = gateway.spawn(
        {ZQ_FAKE_IGD_PROGRAM, "--address", gateway.getAddress(), "--ssdp-port", "1900", "--join"});
    // READY is awaited so that the search is not sent while the gateway is still starting.
    ASSERT_FALSE(igd.waitForLine("READY", 5000ms).empty()) << igd.getOutput();
    // The search leaves by the LAN interface: the group's route.
    const zqnetlab::RunResult route =
        client.exec({"ip", "route", "add", "239.255.255.250/32", "dev", client.getUplink()}, 5000ms);
    ASSERT_EQ(route.exitCode, 0) << route.output;

    const std::string self = client.getAddress();
    const std::string expected = gateway.getAddress();
    // The body's return value comes back as r.exitCode: 10 init refused, 11 wrong state or port
    // status, 12 wrong device, 13 shutdown not finished or unmapping not logged.
    const zqnetlab::RunResult r = client.run(
        [&] {
            zqtest::SdkScope sdk;
            zqArray<zqInetAddr> local;
            local.pushBack(zqInetAddr(self.c_str()));
            zqUPnPConfig config;
            config.m_discoveryTimeout = 1.0f;
            config.m_responseTimeout = 2.0f;
            config.m_connectTimeout = 2.0f;
            config.m_discoveryRetries = 2;
            zqUPnP upnp;
            if (!upnp.init(3074, &local, config))
                return 10;
            // Each turn sleeps 2 ms, so 5000 turns give the module about 10 s before the checks
            // below judge it.
            for (int i = 0; i < 5000 && upnp.isRunning(); ++i)
            {
                upnp.pump();
                zqPlatformTime::sleep(2);
            }
            char device[32] = {};
            upnp.getDevice().getDeviceAddr().toString(device, sizeof device);
            // Printed ahead of the checks, so a failing run still shows how far it got; the last
            // expectations search r.output for this exact wording.
            printf("state %u port status %u device %s\n", upnp.getState(), upnp.getPortStatus(), device);
            // State 6 alone proves no mapping: a port owned by another host also ends there, with
            // port status 1.
            if (upnp.getState() != 6 || upnp.getPortStatus() != 3)
                return 11;
            if (upnp.getDevice().getDeviceAddr().getAddress() != zqInetAddr(expected.c_str()))
                return 12;
            // Kind 0 removes the mapping, where kind 1 would leave it on the gateway. State 7 ends
            // the wait too, as a failure.
            upnp.startShutdown(0);
            for (int i = 0; i < 5000 && upnp.getState() != 0 && upnp.getState() != 7; ++i)
            {
                upnp.pump();
                zqPlatformTime::sleep(2);
            }
            // State 0 is also reached when nothing was unmapped, so the log line must appear as
            // well.
            return upnp.getState() == 0 && sdk.log.count("Port unmapping successful on port 3074") == 1 ? 0 : 13;
        },
        30000ms);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("state 6 port status 3 device " + expected + ":"), std::string::npos) << r.output;
    igd.stop();
}

} // namespace
