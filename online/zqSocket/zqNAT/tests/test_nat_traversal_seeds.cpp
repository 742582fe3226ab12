// The seeds of fuzz_zq_nat_traversal_packets: one packet of each type (10 to 14) as the
// client and the introducer build them. ZQ_WRITE_NAT_TRAVERSAL_SEEDS=1 writes them afresh;
// otherwise each seed must still be what the builder makes and read as a packet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqNAT/zqPacket/zqNATTraversalPacket.h"

using namespace disctest;

namespace {
// The corpus lies beside this source file. The path ends in a slash, so a seed's name is simply
// appended.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_nat_traversal_packets/";
}

Bytes build(uint8_t type, bool blank)
{
    zqNATTraversalPacket p;
    p.m_type = type;
    if (!blank)
    {
        // Arbitrary fixed bytes, not a computed MAC. The reader does not verify it, and constant
        // input keeps the seeds identical from run to run.
        const uint8_t mac[ZQ_NAT_TRAV_HMAC_SIZE] = {0x5a, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        p.setHMAC(mac, sizeof mac);
        p.m_identifier = 0xC0FFEE01u;
        p.m_firstAddr = zqAddr("203.0.113.9:62000");
        p.m_secondAddr = zqAddr("203.0.113.5:61000");
    }
    return write(p);
}

TEST(NATTraversalSeeds, EachSeedIsWhatTheBuilderMakesAndReads)
{
    Scope scope;
    const struct
    {
        const char* name;
        uint8_t type;
        // A keep-alive carries no data of its own, so its other fields stay as constructed.
        bool blank;
    } seeds[] = {
        {"intro_nat_request", ZQ_NAT_TRAV_INTRO_NAT_REQ, false},
        {"intro_forwarded", ZQ_NAT_TRAV_INTRO_FORWARDED, false},
        {"intro_reply", ZQ_NAT_TRAV_INTRO_REPLY, false},
        {"intro_request", ZQ_NAT_TRAV_INTRO_REQ, false},
        {"keep_alive", ZQ_NAT_TRAV_KEEP_ALIVE, true},
    };
    // Being set is what counts, whatever the value: "0" also turns writing on.
    const bool writing = std::getenv("ZQ_WRITE_NAT_TRAVERSAL_SEEDS") != nullptr;
    for (const auto& s : seeds)
    {
        const Bytes bytes = build(s.type, s.blank);
        ASSERT_EQ(bytes.size(), 29u) << s.name;
        const std::string path = corpus() + s.name;
        if (writing)
        {
            // Opening the file does not create the corpus directory, which must already exist.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        // The extra parentheses keep this from being parsed as a function declaration. Stream
        // buffer iterators read raw bytes, whitespace included.
        const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(stored, bytes) << s.name;
        zqNATTraversalPacket p;
        EXPECT_TRUE(p.deserialize(stored.data(), uint32_t(stored.size()), 0, nullptr)) << s.name;
    }
}
} // namespace
