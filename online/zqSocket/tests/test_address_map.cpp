/*
 * Checks how zqAddressMap ties an endpoint, a common address plus a security ID, to one shared
 * handle. The tests follow a handle from its creation through resolving to unregistering, and
 * cover null input, the size cap, the text form and the wrapper used for comparing and hashing.
 * SdkScope records the log, so many checks count the exact messages a call leaves.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/zqSocket/zqAddressMap.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
zqReference<zqCommonAddr> server(const char* text)
{
    return zqReference<zqCommonAddr>(new zqCommonAddr(zqAddr(text)));
}
zqSecurityID id(uint8_t first)
{
    // IDs made here differ in the first byte alone, enough to make separate endpoints for one
    // address.
    uint8_t bytes[8] = {first, 2, 3, 4, 5, 6, 7, 8};
    return zqSecurityID(bytes);
}
std::string text(const zqReference<zqAddrHandle>& h, uint32_t size = 22)
{
    // The size passed on must not exceed these 64 bytes. The default of 22 holds the longest
    // dotted address with a port: 21 characters and the terminator.
    char buffer[64];
    zqAddrHandle::toString(h, buffer, size);
    return buffer;
}
} // namespace

TEST(AddressMap, OneHandlePerEndpoint)
{
    SdkScope sdk;
    {
        // The inner block destroys the map and the handles before sdk.stop() is checked.
        zqAddressMap map;
        const zqReference<zqCommonAddr> a = server("198.51.100.7:3074");
        zqReference<zqAddrHandle> first, again, other;
        ASSERT_TRUE(map.getAddrHandle(a, id(1), first));
        // A second common address object with equal contents must find the first handle: endpoints
        // match by value, not by pointer.
        ASSERT_TRUE(map.getAddrHandle(server("198.51.100.7:3074"), id(1), again));
        ASSERT_TRUE(map.getAddrHandle(a, id(9), other));
        EXPECT_EQ(first.get(), again.get());
        EXPECT_NE(first.get(), other.get());
        EXPECT_EQ(first->getStatus(), uint32_t(ZQ_ADDR_NOT_RESOLVED));
        EXPECT_EQ(map.getSize(), 2u);

        zqReference<zqCommonAddr> ca;
        zqSecurityID sid;
        EXPECT_TRUE(map.addrToCommonAddr(other, ca, sid));
        // The handle gives back the very object it was created with, not an equal copy.
        EXPECT_EQ(ca.get(), a.get());
        EXPECT_TRUE(sid == id(9));
        EXPECT_FALSE(map.addrToCommonAddr(zqReference<zqAddrHandle>(), ca, sid));
        EXPECT_EQ(sdk.log.count("A invalid addr handle ref cannot be used."), 1u);
        EXPECT_TRUE(map.commonAddrToAddr(a, id(1), again));
        EXPECT_EQ(again.get(), first.get());
        EXPECT_EQ(sdk.log.count("This function is deprecated, use getAddrHandle instead. "), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(AddressMap, NullCommonAddress)
{
    SdkScope sdk;
    zqAddressMap map;
    zqReference<zqAddrHandle> h1, h2;
    EXPECT_TRUE(map.getAddrHandle(zqReference<zqCommonAddr>(), id(1), h1));
    EXPECT_TRUE(map.getAddrHandle(zqReference<zqCommonAddr>(), id(1), h2));
    // A null common address never matches a listed one, so the same call twice makes two handles.
    EXPECT_NE(h1.get(), h2.get());
    EXPECT_EQ(map.getSize(), 2u);
    EXPECT_FALSE(map.findAddrHandle(zqReference<zqCommonAddr>(), id(1), h1));
    // Two getAddrHandle calls and one findAddrHandle call account for the three messages.
    EXPECT_EQ(sdk.log.count("Invalid common addr reference."), 3u);
}

// Every endpoint a peer names costs a handle: the list used to grow without bound.
TEST(AddressMap, ListIsBounded)
{
    SdkScope sdk;
    zqAddressMap map;
    const zqReference<zqCommonAddr> a = server("198.51.100.7:3074");
    zqReference<zqAddrHandle> h;
    for (uint32_t i = 0; i < zqAddressMap::kMaxHandles; ++i)
    {
        // The index is spread over two bytes, low byte first, so each round names a new endpoint:
        // 258 gives 2, 1.
        uint8_t bytes[8] = {uint8_t(i), uint8_t(i >> 8), 0, 0, 0, 0, 0, 1};
        ASSERT_TRUE(map.getAddrHandle(a, zqSecurityID(bytes), h));
    }
    uint8_t bytes[8] = {0xff, 0xff, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(map.getAddrHandle(a, zqSecurityID(bytes), h));
    // A refusal also clears the output, which still held the last listed handle.
    EXPECT_TRUE(h.isNull());
    EXPECT_EQ(map.getSize(), zqAddressMap::kMaxHandles);
    // These are the bytes that round 7 of the loop registered. A full map refuses new endpoints
    // only.
    uint8_t listed[8] = {7, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(map.getAddrHandle(a, zqSecurityID(listed), h)); // a listed endpoint is still found
}

TEST(AddressMap, Unregister)
{
    SdkScope sdk;
    zqAddressMap map;
    const zqReference<zqCommonAddr> a = server("198.51.100.7:3074");
    // The handle outside is built directly and never enters the map.
    zqReference<zqAddrHandle> h, k, outside(new zqAddrHandle(a, id(5)));
    map.getAddrHandle(a, id(1), h);
    map.getAddrHandle(a, id(2), k);
    EXPECT_TRUE(map.unregisterAddr(h));
    EXPECT_EQ(h->getStatus(), uint32_t(ZQ_ADDR_UNREGISTERED));
    EXPECT_EQ(map.getSize(), 1u);
    EXPECT_FALSE(map.unregisterAddr(outside));
    // Unregistering fails because the map does not list it, yet its status changes all the same.
    EXPECT_EQ(outside->getStatus(), uint32_t(ZQ_ADDR_UNREGISTERED));
    EXPECT_EQ(sdk.log.count("Failed to remove addr handle from address map."), 1u);
    EXPECT_FALSE(map.unregisterAddr(zqReference<zqAddrHandle>()));
    EXPECT_EQ(sdk.log.count("A invalid addr handle ref cannot be unregistered."), 1u);

    zqReference<zqAddrHandle> r1, r2;
    map.getAddrHandle(a, id(3), r1);
    map.getAddrHandle(a, id(4), r2);
    // Two endpoints may share one real address, and a single unregisterRealAddr call then has to
    // reach both.
    r1->setRealAddr(zqAddr("203.0.113.5:4000"));
    r2->setRealAddr(zqAddr("203.0.113.5:4000"));
    EXPECT_TRUE(map.unregisterRealAddr(zqAddr("203.0.113.5:4000")));
    EXPECT_EQ(r1->getStatus(), uint32_t(ZQ_ADDR_UNREGISTERED));
    EXPECT_EQ(r2->getStatus(), uint32_t(ZQ_ADDR_UNREGISTERED));
    EXPECT_EQ(k->getStatus(), uint32_t(ZQ_ADDR_NOT_RESOLVED)); // blank matches only blank
    // The port is part of the match, so 4001 finds nothing where 4000 did.
    EXPECT_FALSE(map.unregisterRealAddr(zqAddr("203.0.113.5:4001")));
    EXPECT_EQ(sdk.log.count("No address handles found matching the real address 203.0.113.5:4001."), 1u);
    // The handles k, r1 and r2 are still listed: unregisterRealAddr changes the status but removes
    // no entry, unlike unregisterAddr.
    EXPECT_EQ(map.getSize(), 3u);
}

TEST(AddressMap, HandleTextAndWrapper)
{
    SdkScope sdk;
    zqArray<zqAddr> locals;
    locals.pushBack(zqAddr("192.0.2.10:3074"));
    // Built from local addresses with no remote party, which is what makes its handle read as
    // loopback below.
    const zqReference<zqCommonAddr> own(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
    zqReference<zqAddrHandle> h(new zqAddrHandle(own, id(1)));
    zqReference<zqAddrHandle> remote(new zqAddrHandle(server("198.51.100.7:3074"), id(1)));
    char small[10];
    EXPECT_EQ(zqAddrHandle::toString(zqReference<zqAddrHandle>(), small, sizeof small), 20u);
    // Nine characters and the terminator exactly fill the 10-byte buffer.
    EXPECT_STREQ(small, "Null addr");
    EXPECT_EQ(text(h), "loopback");
    EXPECT_EQ(text(remote), "not resolved");
    // Setting the real address is enough to move the status to resolved and change the text.
    remote->setRealAddr(zqAddr("198.51.100.7:3074"));
    EXPECT_EQ(text(remote), "198.51.100.7:3074");
    EXPECT_EQ(remote->getStatus(), uint32_t(ZQ_ADDR_RESOLVED));

    const zqAddrHandleRefWrapper w1(h), w2(h), none;
    EXPECT_TRUE(w1 == w2);
    EXPECT_EQ(w1.getHash(), w2.getHash());
    // An empty wrapper equals nothing, not even itself, so it cannot stand for an endpoint in a
    // lookup.
    EXPECT_FALSE(none == none);
    EXPECT_FALSE(w1 == none);
    EXPECT_EQ(sdk.log.count("Unexpected Null addrHandle."), 2u);
}
