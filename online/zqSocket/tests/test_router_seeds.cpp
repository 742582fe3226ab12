// The seeds of fuzz_zq_router_packets: every secure-association packet (data and relayed data
// protected with a fixed key), interceptor traffic of each service, type 0 and an unknown
// type. ZQ_WRITE_ROUTER_SEEDS=1 writes them afresh; otherwise each seed must still be what
// the builders make, and a router must read each one, from a stranger, without delivering it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"
#include "online/zqtest/zqTestLog.h"

using namespace routertest;
using Bytes = std::vector<uint8_t>;

namespace {
std::string corpus()
{
    // Cuts this source file's path at its last slash, so the corpus is found beside the test
    // whatever the working directory is.
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_router_packets/";
}

template <typename P> Bytes write(const P& p, uint32_t size)
{
    // The size is an upper bound: serialize reports the end of what it wrote, and the buffer is
    // cut to that.
    Bytes b(size);
    uint32_t end = 0;
    EXPECT_EQ(p.serialize(b.data(), size, 0, &end), 1);
    b.resize(end);
    return b;
}

zqDTLSInitAck initAck()
{
    zqDTLSInitAck ack;
    // The tags tie the seeds into one handshake: 0x1234 is the init's tag, and 0x2222 returns as
    // the m_vtag of the cookie echo and the error.
    ack.m_vtag = 0x1234;
    ack.m_timestamp = 0x01020304u;
    ack.m_initiateTag = ack.m_cookieLocalTag = 0x2222;
    ack.m_cookiePeerTag = 0x1234;
    ack.m_addr = zqAddr("198.51.100.1:1000");
    ack.m_secID = sharedID();
    // The nonce and the timestamp are fixed so that signing gives the same bytes on every run;
    // otherwise the stored seed could not be compared with a new one.
    const uint8_t nonce[ZQ_DTLS_NONCE_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(ack.sign(nonce));
    return ack;
}

Bytes data(uint8_t type)
{
    uint8_t key[ZQ_3DES_KEY_SIZE];
    for (uint32_t i = 0; i < sizeof key; ++i)
        key[i] = uint8_t(0x30 + i);
    zqCypher3Des cipher;
    EXPECT_TRUE(cipher.init(key, sizeof key));
    // 27 bytes: a two-byte length of 20, the 20 bytes to encrypt and 5 that stay clear.
    const Bytes p = payload(20, 5);
    Bytes out(ZQ_MAX_DATAGRAM_SIZE);
    // The buffer starts at the largest datagram size, and protect returns the length used, to
    // which it shrinks.
    out.resize(zqDTLSData::protect(type, 0x5555, 1, p.data(), uint32_t(p.size()), key, cipher, out.data(),
                                   uint32_t(out.size())));
    return out;
}

// Pairs a corpus file name with the function that builds its bytes. The lambdas in the table
// capture nothing, so they convert to this plain function pointer.
struct Seed
{
    const char* name;
    Bytes (*make)();
};

// A new or changed entry needs its file written through ZQ_WRITE_ROUTER_SEEDS, or the test fails
// on a missing or different seed.
const Seed kSeeds[] = {
    {"init",
     []
     {
         zqDTLSInit p;
         p.m_initTag = 0x1234;
         p.m_secID = sharedID();
         return write(p, ZQ_DTLS_INIT_SIZE);
     }},
    {"init_ack", [] { return write(initAck(), ZQ_DTLS_INIT_ACK_SIZE); }},
    {"cookie_echo",
     []
     {
         zqDTLSCookieEcho p;
         p.m_vtag = 0x2222;
         // The echo carries the same ack as the init_ack seed, so a change to initAck alters both
         // files.
         p.m_initAck = initAck();
         commonAddrOf(zqAddr("198.51.100.1:1000"))->serialize(p.m_commonAddr, sizeof p.m_commonAddr);
         p.m_secID = sharedID();
         // A fixed pattern, not a generated key, keeps the seed repeatable. Values wrap at 256:
         // index 37 gives 259, stored as 3.
         for (uint32_t i = 0; i < sizeof p.m_publicKey; ++i)
             p.m_publicKey[i] = uint8_t(i * 7);
         return write(p, ZQ_DTLS_COOKIE_ECHO_SIZE);
     }},
    {"cookie_ack",
     []
     {
         zqDTLSCookieAck p;
         p.m_vtag = 0x1234;
         for (uint32_t i = 0; i < sizeof p.m_publicKey; ++i)
             p.m_publicKey[i] = uint8_t(i * 11);
         p.m_secID = sharedID();
         return write(p, ZQ_DTLS_COOKIE_ACK_SIZE);
     }},
    {"error",
     []
     {
         zqDTLSError p;
         p.m_vtag = 0x2222;
         p.m_errorType = zqDTLSError::kBadSecurityID;
         p.m_secID = sharedID();
         return write(p, ZQ_DTLS_ERROR_SIZE);
     }},
    {"data", [] { return data(ZQ_DTLS_DATA); }},
    {"relay_data", [] { return data(ZQ_DTLS_RELAY_DATA); }},
    {"nat_traversal",
     []
     {
         // 29 bytes, zero after the first two. Type 13 lies in the 10 to 19 range that
         // DirectLookup accepts.
         Bytes b(29, 0);
         b[0] = 13;
         b[1] = 2;
         return b;
     }},
    {"address_discovery", [] { return Bytes{30, 2, 0, 1, 2, 3}; }},
    {"qos_probe", [] { return Bytes{40, 2, 0, 9, 9, 9, 9, 9}; }},
    {"type_zero", [] { return Bytes{0, 1, 2, 3}; }},
    {"unknown_type", [] { return Bytes{255, 2, 0, 0, 0, 0}; }},
};
} // namespace

TEST(RouterSeeds, EverySeedIsWhatItWasMadeAsAndReadsSafely)
{
    zqtest::SdkScope sdk;
    {
        // Only the variable's presence counts, so even a value of 0 rewrites the files. Writing
        // comes first, so the same run then checks the new files.
        if (std::getenv("ZQ_WRITE_ROUTER_SEEDS"))
            for (const Seed& s : kSeeds)
            {
                const Bytes b = s.make();
                // The temporary stream closes at the end of this statement, so the bytes are on
                // file before the loop below reads them. The directory must exist already, as
                // ofstream does not create it.
                std::ofstream(corpus() + s.name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
            }
        zqMemorySocket socket(zqAddr("198.51.100.2:2000"), 16);
        Host host(&socket, socket.getAddr());
        std::vector<uint8_t> types;
        for (const Seed& s : kSeeds)
        {
            std::ifstream in(corpus() + s.name, std::ios::binary);
            ASSERT_TRUE(in) << s.name;
            const Bytes seed{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(seed, s.make()) << s.name;
            // Has to stop the test, because the next line reads the first byte.
            ASSERT_FALSE(seed.empty()) << s.name;
            // The first byte is the packet type; the list at the end is checked against these.
            types.push_back(seed[0]);
            socket.push(zqAddr("192.0.2.7:3000"), seed.data(), uint32_t(seed.size()));
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqReference<zqAddrHandle> h;
            // -2 means that the socket was drained and nothing was delivered. Each seed is read on
            // its own, so a failure names its file.
            EXPECT_EQ(host.router.receiveFrom(h, buffer, sizeof buffer), -2) << s.name;
        }
        // Every association packet kind and every service's range is seeded.
        for (uint8_t t : {1, 2, 3, 4, 5, 6, 51, 13, 30, 40, 0})
            EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << int(t);
        // Not even the cookie echo may leave an association behind.
        EXPECT_EQ(host.router.getAssociationCount(), 0u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
