// The search and the device against the fake gateway over loopback: its HTTP/SOAP side on a
// loopback port, the search sent straight to its SSDP socket and answered to ours.
#include <gtest/gtest.h>

#include <string>

#include "online/zqNet/zqUPnP/zqUPnP.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqtest/zqFakeIGD.h"
#include "online/zqtest/zqTestLog.h"

namespace {

struct Gateway : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(igd.start("127.0.0.1"));
        local.pushBack(zqInetAddr("127.0.0.1"));
        config.m_discoveryTimeout = 0.5f;
        config.m_responseTimeout = 1.0f;
        config.m_connectTimeout = 1.0f;
        config.m_discoveryRetries = 0;
        config.m_gatewayAddr = zqInetAddr("127.0.0.1");
    }
    // Runs a search and the device until the module stops running (counted, about 5 s at most).
    uint32_t run(zqUPnP& upnp, uint16_t port)
    {
        upnp.setSearchAddr(zqAddr(zqInetAddr("127.0.0.1"), igd.getSSDPPort()));
        if (!upnp.init(port, &local, config))
            return 100;
        for (int i = 0; i < 2500 && upnp.isRunning(); ++i)
        {
            upnp.pump();
            zqPlatformTime::sleep(2);
        }
        return upnp.getState();
    }
    // Pumps a shutdown until the module is back in state 0 or has failed.
    uint32_t stop(zqUPnP& upnp, uint32_t kind)
    {
        upnp.startShutdown(kind);
        for (int i = 0; i < 2500; ++i)
        {
            upnp.pump();
            if (upnp.getState() == 0 || upnp.getState() == 7)
                break;
            zqPlatformTime::sleep(2);
        }
        return upnp.getState();
    }
    zqtest::SdkScope sdk;
    zqtest::FakeIGD igd;
    zqArray<zqInetAddr> local;
    zqUPnPConfig config;
};

TEST_F(Gateway, MappingIsMadeListedAndRemovedOnGracefulStop)
{
    zqUPnP upnp;
    ASSERT_EQ(run(upnp, 40001), 6u);
    EXPECT_EQ(upnp.getPortStatus(), 3u);
    zqAddr external;
    ASSERT_TRUE(upnp.getExternalAddr(external));
    EXPECT_EQ(external, zqAddr("203.0.113.1:40001"));
    EXPECT_EQ(igd.mappings(), (std::map<uint16_t, std::string>{{40001, "127.0.0.1"}}));
    EXPECT_EQ(igd.countEvents("POST AddPortMapping"), 1u);
    EXPECT_EQ(sdk.log.count("Port successfully mapped. UPnP device configuration complete"), 1u);

    EXPECT_EQ(stop(upnp, 0), 0u);
    EXPECT_TRUE(igd.mappings().empty());
    EXPECT_EQ(igd.countEvents("POST DeletePortMapping"), 1u);
    EXPECT_EQ(sdk.log.count("Port unmapping successful on port 40001"), 1u);
}

TEST_F(Gateway, ForcedStopKeepsTheMappingAndRunModeOneMapsNothing)
{
    zqUPnP upnp;
    ASSERT_EQ(run(upnp, 40002), 6u);
    EXPECT_EQ(stop(upnp, 1), 0u);
    EXPECT_EQ(igd.mappings().size(), 1u);
    EXPECT_EQ(igd.countEvents("POST DeletePortMapping"), 0u);

    config.m_runMode = 1;
    zqUPnP learn;
    ASSERT_EQ(run(learn, 40003), 6u);
    zqAddr external;
    EXPECT_TRUE(learn.getExternalAddr(external));
    EXPECT_EQ(igd.countEvents("POST GetSpecificPortMappingEntry"), 1u); // the first run's only
}

TEST_F(Gateway, CollisionMovesThePort)
{
    igd.addMapping(40010, "192.0.2.77");
    zqUPnP first;
    ASSERT_EQ(run(first, 40010), 6u);
    EXPECT_EQ(first.getPortStatus(), 1u);
    EXPECT_EQ(sdk.log.count("Port Mapping collision found, owned by 192.0.2.77."), 1u);
    EXPECT_EQ(stop(first, 0), 0u); // not ours: nothing removed
    EXPECT_EQ(igd.countEvents("POST DeletePortMapping"), 0u);

    zqUPnP next;
    ASSERT_EQ(run(next, 40011), 6u);
    EXPECT_EQ(next.getPortStatus(), 3u);
    EXPECT_EQ(igd.mappings(), (std::map<uint16_t, std::string>{{40010, "192.0.2.77"}, {40011, "127.0.0.1"}}));
}

TEST_F(Gateway, AnyLocalAddressMapsTheConnectionsOwnAddress)
{
    local.clear();
    local.pushBack(zqInetAddr::getAny());
    zqUPnP upnp;
    ASSERT_EQ(run(upnp, 40020), 6u);
    EXPECT_EQ(igd.mappings(), (std::map<uint16_t, std::string>{{40020, "127.0.0.1"}}));
    // The mapping reads as this host's on the next run: no second AddPortMapping.
    EXPECT_EQ(stop(upnp, 1), 0u);
    zqUPnP again;
    ASSERT_EQ(run(again, 40020), 6u);
    EXPECT_EQ(again.getPortStatus(), 3u);
    EXPECT_EQ(igd.countEvents("POST AddPortMapping"), 1u);
}

TEST_F(Gateway, WithoutAConfiguredGatewayTheCachedDeviceIsUsedAfterTheSearch)
{
    config.m_gatewayAddr = zqInetAddr();
    zqUPnP upnp;
    ASSERT_EQ(run(upnp, 40030), 6u);
    EXPECT_EQ(sdk.log.count("Using cached device"), 1u);
    EXPECT_EQ(upnp.getPortStatus(), 3u);
}

TEST_F(Gateway, EveryScriptedFaultFailsAndContactsNoForeignHost)
{
    for (zqtest::IGDFault fault : zqtest::allIGDFaults())
    {
        SCOPED_TRACE(zqtest::igdFaultName(fault));
        igd.setFault(fault);
        sdk.log.lines.clear();
        const size_t before = igd.rawRequests().size();
        zqUPnP upnp;
        const uint32_t state = run(upnp, 40040);
        // A foreign URL in another header is no fault once LOCATION is read as a header.
        const bool readable = fault == zqtest::IGDFault::DecoyBeforeLocation;
        if (readable)
        {
            EXPECT_EQ(state, 6u);
            EXPECT_EQ(upnp.getPortStatus(), 3u);
        }
        else
        {
            EXPECT_TRUE(state == 6u || state == 7u) << state;
            EXPECT_NE(upnp.getPortStatus(), 3u);
        }
        const zqInetAddr device = upnp.getDevice().getDeviceAddr().getAddress();
        EXPECT_TRUE(device == zqInetAddr("127.0.0.1") || !device.isValid()); // never found, or the gateway
        // The only host ever named for a connection is the gateway itself.
        EXPECT_EQ(sdk.log.count("Timed out while connecting"), 0u);
        EXPECT_EQ(sdk.log.count("198.51.100.99"), 0u);
        const std::vector<std::string> raw = igd.rawRequests();
        for (size_t i = before; i < raw.size(); ++i)
        {
            EXPECT_EQ(raw[i].find("198.51.100.99"), std::string::npos) << raw[i];
            EXPECT_EQ(raw[i].find("\r\nPOST /x"), std::string::npos) << raw[i];
        }
        EXPECT_EQ(stop(upnp, 0), 0u);
        EXPECT_TRUE(igd.mappings().empty());
    }
}

} // namespace
