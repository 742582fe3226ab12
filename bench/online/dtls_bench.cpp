// Secure-association data packets without a socket: protect and open of one payload (the
// ceiling the connection throughput is measured against) and the open alone (the part of the
// router's receive path it cannot avoid).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"

namespace {
// A fixed key, 0x40, 0x41 and so on, with a cipher started from it. The packet calls take both the
// raw key bytes and the cipher, so the key is filled before init reads it.
struct Keyed
{
    Keyed()
    {
        for (uint32_t i = 0; i < sizeof key; ++i)
            key[i] = uint8_t(0x40 + i);
        cipher.init(key, sizeof key);
    }
    uint8_t key[ZQ_3DES_KEY_SIZE];
    zqCypher3Des cipher;
};

// The first two bytes hold the length of the rest, low byte first: for 1200 the rest is 1198, or
// 0x04AE, stored as 0xAE, 0x04. The size must be at least 2, or the subtraction wraps and the
// writes run past the end.
std::vector<uint8_t> payload(uint32_t size)
{
    std::vector<uint8_t> p(size, 0x5a);
    const uint32_t l = size - 2;
    p[0] = uint8_t(l);
    p[1] = uint8_t(l >> 8);
    return p;
}

void BM_DtlsProtectUnprotect(benchmark::State& state)
{
    Keyed k;
    const std::vector<uint8_t> p = payload(uint32_t(state.range(0)));
    uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t sequence = 0;
    for (auto _ : state)
    {
        // Each packet gets a new number, starting at 1, and the open is given the one before it.
        ++sequence;
        const uint32_t n = zqDTLSData::protect(ZQ_DTLS_DATA, 7, sequence, p.data(), uint32_t(p.size()), k.key,
                                               k.cipher, packet, sizeof packet);
        zqDTLSData::Opened opened;
        // Opens in place, with the packet as both input and output. The next protect writes the
        // buffer afresh.
        const bool ok =
            zqDTLSData::unprotect(packet, n, sequence - 1, true, k.key, k.cipher, packet, sizeof packet, &opened);
        benchmark::DoNotOptimize(ok);
    }
    // Counts the payload once per iteration, although it is both sealed and opened, and leaves out
    // the packet's overhead.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DtlsProtectUnprotect)->Arg(100)->Arg(1200);

void BM_DtlsUnprotectOnly(benchmark::State& state)
{
    Keyed k;
    const std::vector<uint8_t> p = payload(uint32_t(state.range(0)));
    uint8_t sealed[ZQ_MAX_DATAGRAM_SIZE];
    const uint32_t n =
        zqDTLSData::protect(ZQ_DTLS_DATA, 7, 1, p.data(), uint32_t(p.size()), k.key, k.cipher, sealed, sizeof sealed);
    uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
    for (auto _ : state)
    {
        // Opening in place overwrites the sealed bytes, so each iteration starts from a fresh
        // copy. The copy is inside the timed loop and counts towards the result.
        memcpy(packet, sealed, n);
        zqDTLSData::Opened opened;
        const bool ok = zqDTLSData::unprotect(packet, n, 0, true, k.key, k.cipher, packet, sizeof packet, &opened);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DtlsUnprotectOnly)->Arg(100)->Arg(1200);
} // namespace
