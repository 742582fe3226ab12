// The fuzzer's seeds read as what they were made as: a request, replies with and without
// data, a reply whose declared size overruns it, and a reserved type.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqSocket/zqQoS/zqPacket/zqQoSPackets.h"
#include "online/zqtest/zqTestLog.h"

namespace {
std::vector<uint8_t> seed(const char* name)
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::ifstream in(self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_qos_packets/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(QoSSeeds, EachSeedReadsAsItsKind)
{
    zqtest::SdkScope sdk;
    const std::vector<uint8_t> r = seed("request");
    zqQoSRequestPacket request;
    uint32_t end = 0;
    ASSERT_TRUE(request.deserialize(r.data(), uint32_t(r.size()), 0, &end));
    EXPECT_EQ(end, ZQ_QOS_REQUEST_SIZE);
    EXPECT_EQ(request.getID(), 5u);
    struct Case
    {
        const char* name;
        bool reads;
        uint32_t dataSize;
    };
    for (const Case& c : {Case{"reply_empty", true, 0}, Case{"reply_data", true, 3}, Case{"reply_bad_size", false, 0}})
    {
        const std::vector<uint8_t> s = seed(c.name);
        ASSERT_FALSE(s.empty()) << c.name;
        zqQoSReplyPacket reply;
        EXPECT_EQ(reply.deserialize(s.data(), uint32_t(s.size()), 0, nullptr), c.reads) << c.name;
        EXPECT_EQ(reply.getDataSize(), c.dataSize) << c.name;
    }
    EXPECT_EQ(seed("reserved_type").at(0), 45);
}
} // namespace
