// The fuzzer's seeds read as what they were made as: requests typed and not, replies typed
// and not down to the host's address, and a message of another kind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryClient.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryServer.h"
#include "online/zqtest/zqTestLog.h"

namespace {
// Replays stored datagrams through the LAN discovery readers and checks the values that come out.
// The helper finds each seed beside this source file by way of __FILE__, and a file that can't be
// opened gives an empty vector. Requests go through readRequest; replies go through
// readReplyHeader and then zqGameInfo::deserialize on one and the same bit buffer, so the header
// has to be read first. Typed and untyped seeds must give equal results.
std::vector<uint8_t> seed(const char* name)
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::ifstream in(self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_lan_discovery/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LANDiscoverySeeds, EachSeedReadsAsItsKind)
{
    zqtest::SdkScope sdk;
    // The seeds carry exactly these eight bytes, so changing them here means making the seed files
    // again.
    const uint8_t nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const char* name : {"request", "request_typed"})
    {
        const std::vector<uint8_t> s = seed(name);
        uint8_t got[8] = {};
        uint32_t title = 0;
        ASSERT_TRUE(zqLANDiscoveryWire::readRequest(s.data(), uint32_t(s.size()), got, &title)) << name;
        EXPECT_EQ(title, 4242u) << name;
        EXPECT_EQ(memcmp(got, nonce, 8), 0) << name;
    }
    for (const char* name : {"reply", "reply_typed"})
    {
        const std::vector<uint8_t> s = seed(name);
        zqBitBuffer bits(s.data(), uint32_t(s.size()) * 8, true);
        // ASSERT rather than EXPECT: the game info below starts at the bit where a fully read
        // header ends.
        ASSERT_EQ(zqLANDiscoveryWire::readReplyHeader(bits, nonce), zqLANDiscoveryWire::ZQ_LAN_REPLY_OURS) << name;
        zqGameInfo info;
        ASSERT_TRUE(info.deserialize(zqReference<zqCommonAddr>(), bits)) << name;
        EXPECT_EQ(info.getTitleID(), 4242u) << name;
        EXPECT_TRUE(info.getHostAddr()->getLocalAddrByIndex(0) == zqAddr("198.51.100.7:3074")) << name;
    }
    EXPECT_EQ(seed("reply").size(), 63u);
    const std::vector<uint8_t> other = seed("other_type");
    zqBitBuffer bits(other.data(), uint32_t(other.size()) * 8, true);
    EXPECT_EQ(zqLANDiscoveryWire::readReplyHeader(bits, nonce), zqLANDiscoveryWire::ZQ_LAN_REPLY_OTHER_TYPE);
}
} // namespace
