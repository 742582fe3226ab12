/*
 * Pins down the text, byte and hash forms of the address types, from zqAddr through zqCommonAddr
 * to zqEndpoint. The larger forms build on the smaller: a common address holds four 6-byte address
 * slots, and an endpoint adds an 8-byte security id to a common address. Most checks go through a
 * round trip or compare against a value computed in the test. Refused input is checked as closely
 * as accepted input, including what is left in the output afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqCommonAddr.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
std::string text(const zqAddr& a)
{
    char buffer[32];
    a.toString(buffer, sizeof buffer);
    return buffer;
}
// Returns the bytes up to the end offset that serialize reports, so a wrong offset shows up as a
// wrong vector length.
std::vector<uint8_t> serialized(const zqAddr& a)
{
    uint8_t bytes[6];
    uint32_t end = 0;
    EXPECT_TRUE(a.serialize(bytes, 6, 0, &end));
    return std::vector<uint8_t>(bytes, bytes + end);
}
} // namespace

TEST(Addresses, TextForms)
{
    SdkScope sdk(false);
    struct Case
    {
        const char* input;
        bool accepted;
        const char* shown; // after the parse; a refused text leaves ":0"
    } cases[] = {
        {"10.0.0.1:3074", true, "10.0.0.1:3074"},
        {"10.0.0.1", true, "10.0.0.1:0"},
        {"192.168.100.200extra:80", true, "192.168.100.200:80"}, // host cut to 15 characters
        {"10.0.0.1:65535", true, "10.0.0.1:65535"},
        // strtoul used to cut 70000 to 4464; inet_addr turned junk into 255.255.255.255.
        {"10.0.0.1:70000", false, ":0"},
        {"10.0.0.1:99999999999999999999", false, ":0"},
        {"10.0.0.1:", false, ":0"},
        {"10.0.0.1:80x", false, ":0"},
        {"10.0.0.1:-1", false, ":0"},
        {"not.an.address:80", false, ":0"},
        {"10.1:80", false, ":0"},
        {"0x0a000001", false, ":0"},
        {"", false, ":0"},
        {"255.255.255.255:9", true, "255.255.255.255:9"},
    };
    for (const Case& c : cases)
    {
        // A new address for each case, so a refused text shows the default ":0" and not the result
        // of the case before.
        zqAddr a;
        EXPECT_EQ(a.set(c.input), c.accepted) << c.input;
        EXPECT_EQ(text(a), c.shown) << c.input;
        EXPECT_EQ(zqAddr(c.input).getAddress().isValid(), c.accepted) << c.input;
    }
    zqAddr kept("1.2.3.4:5");
    // 65536 is one past the largest port; the table's 65535 is the last one accepted.
    EXPECT_FALSE(kept.set("1.2.3.4:65536"));
    EXPECT_EQ(text(kept), "1.2.3.4:5"); // a refused text changes nothing
    EXPECT_FALSE(zqInetAddr("junk").isValid());
    EXPECT_FALSE(zqInetAddr("junk").isBroadcast());
    EXPECT_TRUE(zqInetAddr("127.0.0.1").isLoopback());
    EXPECT_EQ(zqInetAddr::getAny().getValue(), 0u);
    EXPECT_TRUE(zqInetAddr::getBroadcast().isBroadcast());
    EXPECT_FALSE(zqAddr().set(nullptr));
    // The table alone refuses nine texts through set, yet this line is logged once in the whole
    // test: an ordinary refusal does not write it.
    EXPECT_EQ(sdk.log.count("Invalid socket address"), 1u);
}

TEST(Addresses, SerializedFormAndPrinting)
{
    SdkScope sdk;
    // The address goes out in dotted order, the port low byte first: 3074 is 0x0c02, written as 02
    // 0c.
    EXPECT_EQ(serialized(zqAddr("1.2.3.4:3074")), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x02, 0x0c}));
    // An unset address has its own pattern, 00 ff 00 ff with port 0, and is not four zero bytes.
    EXPECT_EQ(serialized(zqAddr()), (std::vector<uint8_t>{0x00, 0xff, 0x00, 0xff, 0x00, 0x00}));
    EXPECT_EQ(zqAddr::getSerializedSize(), 6u);
    EXPECT_EQ(text(zqAddr()), ":0");
    char buffer[8] = "x";
    EXPECT_EQ(zqInetAddr().toString(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
    // The full text has 12 characters; the result is the 7 written, which leaves the eighth byte
    // for the terminator.
    EXPECT_EQ(zqAddr("1.2.3.4:3074").toString(buffer, sizeof buffer), 7u); // cut to the buffer
    EXPECT_STREQ(buffer, "1.2.3.4");

    zqAddr back;
    uint32_t end = 0;
    // 513 is 0x0201, so its two bytes differ and a swapped order would read back as 258.
    const std::vector<uint8_t> bytes = serialized(zqAddr("9.8.7.6:513"));
    ASSERT_TRUE(back.deserialize(bytes.data(), 6, 0, &end));
    EXPECT_EQ(text(back), "9.8.7.6:513");
    EXPECT_FALSE(back.deserialize(bytes.data(), 5, 0, &end));
    EXPECT_EQ(end, 0u); // set back

    // The hash: h × 31 + signed byte over the six bytes.
    uint32_t h = 0;
    // The cast through int8_t matters from 128 up; the six bytes here are all below that.
    for (uint8_t b : bytes)
        h = h * 31u + uint32_t(int32_t(int8_t(b)));
    EXPECT_EQ(zqAddr("9.8.7.6:513").getHash(), h);
    // 200 is -56 as a signed byte, so by the formula above the sum starts at 4294967240 and goes
    // on in wrapping unsigned arithmetic.
    const zqAddr high("200.1.1.1:0");
    EXPECT_NE(high.getHash(), 0u);
    EXPECT_EQ(sdk.stop(), 0u);
}

// Carries one common address through its byte form, its bit form and its printed forms, and
// compares hashes to show that sender and receiver agree on identity.
TEST(Addresses, CommonAddressFormHashAndInfo)
{
    SdkScope sdk;
    {
        zqReference<zqCommonAddr> empty = new zqCommonAddr();
        // Four slots of 6 bytes take offsets 0 to 23, and one more byte at 24 makes 25.
        uint8_t bytes[25];
        ASSERT_TRUE(empty->serialize(bytes, sizeof bytes));
        const std::vector<uint8_t> blank = {0x00, 0xff, 0x00, 0xff, 0x00, 0x00};
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(std::vector<uint8_t>(bytes + slot * 6, bytes + slot * 6 + 6), blank);
        EXPECT_EQ(bytes[24], 1);
        zqReference<zqCommonAddr> back = new zqCommonAddr();
        // The third argument is the address to compare with for loopback; it is null here, and the
        // result is not loopback.
        ASSERT_TRUE(back->deserialize(bytes, sizeof bytes, zqReference<zqCommonAddr>()));
        EXPECT_EQ(back->getLocalAddrs().getSize(), 0u);
        EXPECT_FALSE(back->isLoopback());

        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr("10.0.0.5:3074"));
        locals.pushBack(zqAddr("10.0.0.6:3075"));
        zqReference<zqCommonAddr> own = new zqCommonAddr(locals, zqAddr(), ZQ_NAT_MODERATE);
        EXPECT_TRUE(own->isLoopback());
        ASSERT_TRUE(own->serialize(bytes, sizeof bytes));
        // A blank public address: the hash follows the first local address on both sides.
        zqReference<zqCommonAddr> received = new zqCommonAddr();
        ASSERT_TRUE(received->deserialize(bytes, sizeof bytes, zqReference<zqCommonAddr>()));
        EXPECT_EQ(received->getHash(), own->getHash());
        EXPECT_TRUE(*received == *own);
        EXPECT_EQ(received->getLocalAddrs().getSize(), 2u);
        zqReference<zqCommonAddr> mine = new zqCommonAddr();
        // The same bytes as before, now read against own: the address matches and counts as
        // loopback.
        ASSERT_TRUE(mine->deserialize(bytes, sizeof bytes, own));
        EXPECT_TRUE(mine->isLoopback());

        zqBitBuffer bits(0, false);
        ASSERT_TRUE(own->serialize(bits));
        // The 25 bytes make 200 bits, and the bit form spends one bit more.
        EXPECT_EQ(bits.getBitLength(), 1u + 200u);
        zqReference<zqCommonAddr> viaBits = new zqCommonAddr();
        ASSERT_TRUE(viaBits->deserialize(bits, own));
        EXPECT_EQ(viaBits->getHash(), own->getHash());

        char info[256];
        zqCommonAddrInfo::getInfo(own, info, sizeof info);
        // The hash is the one computed part of the text, so it is spliced in from own; the rest
        // must match to the last space.
        EXPECT_STREQ(info, ("NAT Type: ZQ_NAT_MODERATE\n2 Local Addrs Found: \nLocal Addr 0 :  10.0.0.5:3074 \n"
                            "Local Addr 1 :  10.0.0.6:3075 \nPublic Addr :  :0 \nAddr is loopback : TRUE  -- Addr Hash : " +
                            std::to_string(own->getHash()) + " \n")
                               .c_str());
        char cut[20];
        zqCommonAddrInfo::getInfo(own, cut, sizeof cut);
        // A buffer of 20 bytes gives 19 characters and the terminator: a long text is cut, not
        // refused.
        EXPECT_EQ(strlen(cut), 19u);
        zqCommonAddrInfo::getBriefInfo(own, info, sizeof info);
        EXPECT_STREQ(info, "Local Addr: 10.0.0.5:3074, 10.0.0.6:3075\n");
        zqCommonAddrInfo::getBriefInfo(empty, info, sizeof info);
        EXPECT_STREQ(info, "Empty Common Addr\n");
        zqReference<zqCommonAddr> server = new zqCommonAddr(zqAddr("1.2.3.4:3074"));
        zqCommonAddrInfo::getBriefInfo(server, info, sizeof info);
        EXPECT_STREQ(info, "Public Addr: 1.2.3.4:3074\n");
        EXPECT_EQ(zqCommonAddrInfo::getInfo(zqReference<zqCommonAddr>(), info, sizeof info), 0u);
        EXPECT_STREQ(zqCommonAddrInfo::natTypeName(9), "**UNKNOWN**");

        // The count covers the whole test, so own, built earlier with a blank public address
        // through another constructor, did not log this line.
        zqCommonAddr blankServer{zqAddr()};
        EXPECT_EQ(sdk.log.count("Address not valid!"), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Addresses, SecurityIdsAndEndpoints)
{
    SdkScope sdk;
    {
        char buffer[64];
        // 8 bytes give 16 hex digits and one space between the two groups, 17 characters; the
        // 16-byte key below gives 32 digits and 3 spaces, 35.
        EXPECT_EQ(zqSecurityID().toString(buffer, sizeof buffer), 17u);
        EXPECT_STREQ(buffer, "01010101 01010101");
        EXPECT_EQ(zqSecurityKey().toString(buffer, sizeof buffer), 35u);
        EXPECT_STREQ(buffer, "01010101 01010101 01010101 01010101");
        // 17 characters and a terminator need 18 bytes. Unlike zqAddr::toString, a buffer that is
        // one short gets 0 and not a cut text.
        EXPECT_EQ(zqSecurityID().toString(buffer, 17), 0u);
        // A range of 2^31 + 1 bytes needs 4.5 GB of text: count × 2 used to wrap to 2 and the
        // room check passed for a claimed 512 MB.
        const uint8_t few[8] = {};
        buffer[0] = 'x';
        // The claimed room is exactly what the wrapped sum would ask for: 2 digits, 0x20000000
        // spaces and the terminator make 0x20000003. The source has 8 real bytes, so the refusal
        // must come before the first read past them.
        EXPECT_EQ(zqHexGroups(few, 0x80000001u, buffer, 0x20000003u), 0u);
        EXPECT_EQ(buffer[0], 0);

        zqReference<zqCommonAddr> a = new zqCommonAddr(zqAddr("1.2.3.4:3074"));
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr("1.2.3.4:3074"));
        zqReference<zqCommonAddr> b = new zqCommonAddr(zqReference<zqCommonAddr>(), locals, zqAddr("1.2.3.4:3074"), 3);
        // b carries a local address that a lacks, yet both hash alike through the same public
        // address, and the endpoints built on them must then compare equal.
        ASSERT_EQ(a->getHash(), b->getHash());
        EXPECT_TRUE(zqEndpoint(a, zqSecurityID()) == zqEndpoint(b, zqSecurityID()));
        EXPECT_TRUE(zqEndpoint() == zqEndpoint());
        EXPECT_FALSE(zqEndpoint(a, zqSecurityID()) == zqEndpoint());
        const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_FALSE(zqEndpoint(a, zqSecurityID()) == zqEndpoint(a, zqSecurityID(other)));

        zqEndpointHashingClass hashing;
        EXPECT_EQ(hashing.getHash(zqEndpoint()), 0u);
        uint32_t poly = 0;
        for (uint8_t byte : other)
            poly = poly * 31u + byte;
        // The endpoint's hash is the address hash plus a polynomial over the id's bytes: 1, then 1
        // × 31 + 2 = 33, then 33 × 31 + 3 = 1026, and so on.
        EXPECT_EQ(hashing.getHash(zqEndpoint(a, zqSecurityID(other))), a->getHash() + poly);

        const zqEndpoint e(a, zqSecurityID(other));
        uint8_t bytes[40];
        // 99 is neither offset used below, so finding 8 afterwards proves that the failed call
        // wrote the start offset back.
        uint32_t end = 99;
        EXPECT_FALSE(e.serialize(bytes, 40, 8, &end)); // 32 bytes left
        EXPECT_EQ(end, 8u);
        // An endpoint takes 25 + 8 = 33 bytes, so offset 7 in a buffer of 40 is the last one that
        // fits and ends exactly at 40.
        EXPECT_TRUE(e.serialize(bytes, 40, 7, &end));
        EXPECT_EQ(end, 40u);
        zqEndpoint back;
        EXPECT_TRUE(back.deserialize(bytes, 40, 7, &end, zqReference<zqCommonAddr>()));
        EXPECT_EQ(end, 40u);
        EXPECT_TRUE(back == e);
        zqEndpoint shortRead;
        // 39 - 7 leaves 32 bytes, one short; the end offset returns to 7.
        EXPECT_FALSE(shortRead.deserialize(bytes, 39, 7, &end, zqReference<zqCommonAddr>()));
        EXPECT_EQ(end, 7u);
        // An offset beyond the size is a case of its own, since 40 - 41 in unsigned arithmetic
        // would look like plenty of room. The two short calls above did not log this line.
        EXPECT_FALSE(e.serialize(bytes, 40, 41, &end));
        EXPECT_EQ(sdk.log.count("Offset is past the end of the destination buffer."), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
