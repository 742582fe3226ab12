// Online SDK hot paths against the plain code they stand in for: typed buffers against
// tagged memcpy and a bare bit loop, the crypto wrappers against direct library calls, the
// hash map against std::unordered_map and the SDK allocator against malloc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqMemory/zqMemory.h"

namespace {
// The SDK runs for the whole program.
struct Sdk
{
    // Runs as a static initializer, so the SDK is up before main starts a benchmark and no body
    // below has to start it.
    Sdk() { zqCore::init(1); }
} gSdk;

// One group of a mixed message: 4 + 2 + 1 + 8 + 4 value bytes and their five tags = 24 bytes.
constexpr int kGroups = 1024 / 24;

// Each message gets a fresh 1 KiB buffer, as each lobby message does. The reference is what
// a careful hand-written encoder of the same bytes does per value: a room test, the tag, and
// for UInt32, UInt64 and Float32 the test for the no-value marker that goes out as NaN.
void BM_MemcpyTagged_Mixed1k(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* buffer = static_cast<uint8_t*>(malloc(1024));
        uint8_t* p = buffer;
        uint8_t* end = p + 1024;
        auto put = [&](uint8_t tag, const void* v, size_t n) {
            // A value takes n + 1 bytes with its tag. Comparing with the bytes left, and not with
            // p + n + 1, avoids forming a pointer beyond the buffer. The 42 groups fill 42 * 24 =
            // 1008 of the 1024 bytes, so each value pays for the test but none fails it.
            if (size_t(end - p) < n + 1)
                return false;
            *p++ = tag;
            memcpy(p, v, n);
            p += n;
            return true;
        };
        auto nan = [&] {
            if (p == end)
                return false;
            *p++ = 20;
            return true;
        };
        for (int g = 0; g < kGroups; ++g)
        {
            // g stays below 42, so a, d and e do not reach their marker values, and each group
            // goes through the five put calls.
            const uint32_t a = uint32_t(g);
            const uint16_t b = uint16_t(g);
            const uint8_t c = uint8_t(g);
            const uint64_t d = uint64_t(g) << 20;
            const float e = float(g);
            (a == 0xFFFFFFFFu ? nan() : put(8, &a, 4)) && put(6, &b, 2) && put(3, &c, 1) &&
                (d == UINT64_MAX ? nan() : put(10, &d, 8)) && (e == 2147483648.0f ? nan() : put(13, &e, 4));
        }
        // Handing out the pointer and then clobbering memory makes the optimizer treat the written
        // bytes as read. Without the pair it could drop the stores, and the malloc and free with
        // them.
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
        free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGroups * 24);
}
BENCHMARK(BM_MemcpyTagged_Mixed1k);

void BM_ByteBufferWrite_Mixed1k(benchmark::State& state)
{
    for (auto _ : state)
    {
        zqByteBuffer buffer(1024, true);
        for (int g = 0; g < kGroups; ++g)
            buffer.write(uint32_t(g)) && buffer.write(uint16_t(g)) && buffer.write(uint8_t(g)) &&
                buffer.write(uint64_t(g) << 20) && buffer.write(float(g));
        benchmark::DoNotOptimize(buffer.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGroups * 24);
}
BENCHMARK(BM_ByteBufferWrite_Mixed1k);

void BM_ByteBufferRead_Mixed1k(benchmark::State& state)
{
    // Filled once, outside the timing. The reads in the loop must ask for the types in the order
    // written here.
    zqByteBuffer writer(1024, true);
    for (int g = 0; g < kGroups; ++g)
        writer.write(uint32_t(g)) && writer.write(uint16_t(g)) && writer.write(uint8_t(g)) &&
            writer.write(uint64_t(g) << 20) && writer.write(float(g));
    for (auto _ : state)
    {
        zqByteBuffer reader(writer.getData(), writer.getDataSize());
        uint32_t a = 0;
        uint16_t b = 0;
        uint8_t c = 0;
        uint64_t d = 0;
        float e = 0;
        uint64_t sum = 0;
        for (int g = 0; g < kGroups; ++g)
        {
            reader.read(a) && reader.read(b) && reader.read(c) && reader.read(d) && reader.read(e);
            sum += a + b + c + d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kGroups * 24);
}
BENCHMARK(BM_ByteBufferRead_Mixed1k);

// 1024 values of 10 bits each, least significant bit first.
void BM_PlainBitLoop_1k(benchmark::State& state)
{
    // Bit positions run from 1 to 10240, so the last bit lands in byte 10240 >> 3 = 1280 of these
    // 1282.
    std::vector<uint8_t> bytes(1024 * 10 / 8 + 2);
    for (auto _ : state)
    {
        // The loop below only ORs bits in, so the previous iteration's bits would stay set without
        // this.
        memset(bytes.data(), 0, bytes.size());
        uint32_t position = 1;
        for (uint32_t v = 0; v < 1024; ++v)
        {
            const uint32_t value = v & 1023;
            // Value 5 starts at position 1 + 5 * 10 = 51. Its set bits 0 and 2 go to positions 51
            // and 53, which are bits 3 and 5 of byte 6, so 0x28 is ORed into that byte.
            for (uint32_t bit = 0; bit < 10; ++bit, ++position)
                bytes[position >> 3] |= uint8_t(((value >> bit) & 1) << (position & 7));
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_PlainBitLoop_1k);

void BM_BitBufferWriteRanged_1k(benchmark::State& state)
{
    for (auto _ : state)
    {
        zqBitBuffer bits(1024 * 10 + 8, false);
        // The range 0 to 1023 has 1024 values and so needs 10 bits, the width the plain loop
        // writes.
        for (uint32_t v = 0; v < 1024; ++v)
            bits.writeRangedUInt32(v & 1023, 0, 1023, false);
        benchmark::DoNotOptimize(bits.getData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_BitBufferWriteRanged_1k);

std::vector<uint8_t> kibibyte()
{
    std::vector<uint8_t> data(1024);
    // 13 is odd, so each run of 256 bytes holds every byte value once; index 20 gives 260, stored
    // as 4.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    return data;
}

void BM_Ltc_Tiger192(benchmark::State& state)
{
    const std::vector<uint8_t> data = kibibyte();
    // find_hash returns -1 for a hash that is not registered, so registration must come first.
    // Looking the index up once keeps the search out of the timing.
    const int index = find_hash("tiger");
    uint8_t out[24];
    for (auto _ : state)
    {
        // hash_memory reads the room in out from n and writes the digest length back, so n is set
        // anew for each call.
        unsigned long n = sizeof out;
        hash_memory(index, data.data(), data.size(), out, &n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_Ltc_Tiger192);

void BM_Tiger192_Wrapper(benchmark::State& state)
{
    const std::vector<uint8_t> data = kibibyte();
    uint8_t out[24];
    for (auto _ : state)
    {
        zqHashTiger192 tiger;
        uint32_t n = sizeof out;
        tiger.hash(data.data(), uint32_t(data.size()), out, &n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_Tiger192_Wrapper);

const uint8_t kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
// The 3DES block is 8 bytes, so the direct benchmark passes only the first 8 of these 24.
const uint8_t kIV[24] = {9, 8, 7, 6, 5, 4, 3, 2};

void BM_Ltc_Cypher3Des(benchmark::State& state)
{
    std::vector<uint8_t> data = kibibyte();
    symmetric_CBC cbc;
    cbc_start(find_cipher("3des"), kIV, kKey, 24, 0, &cbc);
    for (auto _ : state)
    {
        // CBC carries the last ciphertext block on as the next IV. Setting it back starts each
        // iteration from kIV, as the wrapper does when it is given kIV on each call.
        cbc_setiv(kIV, 8, &cbc);
        // Encrypts in place, so each iteration works on the ciphertext of the one before. The
        // length must be a multiple of 8, which 1024 is.
        cbc_encrypt(data.data(), data.data(), data.size(), &cbc);
        benchmark::DoNotOptimize(data.data());
    }
    cbc_done(&cbc);
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_Ltc_Cypher3Des);

void BM_Cypher3Des_Wrapper(benchmark::State& state)
{
    std::vector<uint8_t> data = kibibyte();
    zqCypher3Des des;
    des.init(kKey, 24);
    for (auto _ : state)
    {
        des.encrypt(kIV, data.data(), data.data(), uint32_t(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_Cypher3Des_Wrapper);

void BM_Ltc_HMacSHA1(benchmark::State& state)
{
    const std::vector<uint8_t> data = kibibyte();
    const int index = find_hash("sha1");
    uint8_t out[20];
    for (auto _ : state)
    {
        hmac_state h;
        unsigned long n = sizeof out;
        // hmac_done ends the state, so each message needs the key set up again. The wrapper's
        // benchmark likewise builds its object from the key in every iteration.
        hmac_init(&h, index, kKey, 24);
        hmac_process(&h, data.data(), data.size());
        hmac_done(&h, out, &n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_Ltc_HMacSHA1);

void BM_HMacSHA1_Wrapper(benchmark::State& state)
{
    const std::vector<uint8_t> data = kibibyte();
    uint8_t out[20];
    for (auto _ : state)
    {
        zqHMacSHA1 h(kKey, 24);
        uint32_t n = sizeof out;
        h.process(data.data(), uint32_t(data.size()));
        h.getData(out, &n);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_HMacSHA1_Wrapper);

constexpr uint64_t kKeys = 4096;

void BM_StdUnorderedMap_u64(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The small start makes growing to 4096 entries part of the measured time. The key
        // multiplier is odd, so the products modulo 2^64 are all different and no insert meets a
        // duplicate.
        std::unordered_map<uint64_t, uint64_t> map(16);
        for (uint64_t k = 0; k < kKeys; ++k)
            map.emplace(k * 0x9E3779B97F4A7C15ull, k);
        uint64_t sum = 0;
        // The result of find is used without a test because every key looked up was inserted just
        // above.
        for (uint64_t k = 0; k < kKeys; ++k)
            sum += map.find(k * 0x9E3779B97F4A7C15ull)->second;
        // Erasing key by key times the removal itself; the destructor then finds an empty map.
        for (uint64_t k = 0; k < kKeys; ++k)
            map.erase(k * 0x9E3779B97F4A7C15ull);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_StdUnorderedMap_u64);

void BM_ZqHashMap_u64(benchmark::State& state)
{
    for (auto _ : state)
    {
        zqHashMap<uint64_t, uint64_t> map(16, 0.75f);
        for (uint64_t k = 0; k < kKeys; ++k)
            map.put(k * 0x9E3779B97F4A7C15ull, k);
        uint64_t sum = 0;
        for (uint64_t k = 0; k < kKeys; ++k)
        {
            uint64_t v = 0;
            map.get(k * 0x9E3779B97F4A7C15ull, &v);
            sum += v;
        }
        for (uint64_t k = 0; k < kKeys; ++k)
            map.remove(k * 0x9E3779B97F4A7C15ull);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_ZqHashMap_u64);

void BM_MallocFree_64B(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = malloc(64);
        // Without this use of p the optimizer may remove the malloc and free as a pair with no
        // visible effect.
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_MallocFree_64B);

void BM_ZqAllocateFree_64B(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = zqMemory::allocate(64);
        benchmark::DoNotOptimize(p);
        zqMemory::deallocate(p);
    }
}
BENCHMARK(BM_ZqAllocateFree_64B);
} // namespace
