// The seeds of fuzz_zq_discovery_packets: every discovery packet in both versions, requests
// of each kind (and the kind nobody answers). ZQ_WRITE_DISCOVERY_SEEDS=1 writes them afresh;
// otherwise each seed must still be what the builders make and read as its packet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"

using namespace disctest;

namespace {
// Cuts this source file's path at its last slash, so the seeds are looked for beside the test. The
// result must end in a slash, since the seed name is appended directly.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_discovery_packets/";
}

struct Seed
{
    // Serves as the file name in the corpus and as the label in failures.
    std::string name;
    Bytes bytes;
};

// Makes 2 versions x (3 packets + 5 request kinds) = 16 seeds. The version suffix keeps the two
// forms of a packet from sharing a file.
std::vector<Seed> seeds()
{
    const zqAddr mapped("203.0.113.7:61000"), second("198.51.100.20:3074");
    std::vector<Seed> out;
    for (uint16_t v : {uint16_t(1), uint16_t(2)})
    {
        const std::string s = "_v" + std::to_string(v);
        out.push_back({"address_request" + s, ipRequest(v)});
        out.push_back({"address_reply" + s, ipReply(mapped, v)});
        out.push_back({"type_reply" + s, natReply(mapped, second, v)});
        for (uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4)})
            out.push_back({"type_request_kind" + std::to_string(kind) + s, natRequest(kind, v)});
    }
    return out;
}

TEST(DiscoverySeeds, EachSeedIsWhatTheBuildersMakeAndReads)
{
    // Only the variable's presence counts, so setting it to 0 also writes.
    const bool writing = std::getenv("ZQ_WRITE_DISCOVERY_SEEDS") != nullptr;
    for (const Seed& s : seeds())
    {
        // A builder returns no bytes when serializing fails; stopping here keeps an empty seed
        // from being written.
        ASSERT_FALSE(s.bytes.empty()) << s.name;
        const std::string path = corpus() + s.name;
        if (writing)
        {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()),
                                                        std::streamsize(s.bytes.size()));
            // A writing run compares nothing, so checking the new files takes a second run without
            // the variable.
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, s.bytes) << s.name;
        const uint8_t* d = stored.data();
        const uint32_t n = uint32_t(stored.size());
        bool reads = false;
        // An empty file has already failed the comparison but still gets here; 0 avoids reading
        // its first byte.
        switch (stored.empty() ? 0 : stored[0])
        {
        case ZQ_IPDISCOVERY_REQUEST: reads = zqIPDiscoveryPacket().deserialize(d, n, 0, nullptr); break;
        case ZQ_IPDISCOVERY_REPLY: reads = zqIPDiscoveryReply().deserialize(d, n, 0, nullptr); break;
        case ZQ_NATTYPE_REQUEST: reads = zqNATTypeDiscoveryPacket().deserialize(d, n, 0, nullptr); break;
        case ZQ_NATTYPE_REPLY: reads = zqNATTypeDiscoveryReply().deserialize(d, n, 0, nullptr); break;
        default: break;
        }
        EXPECT_TRUE(reads) << s.name;
    }
}
} // namespace
