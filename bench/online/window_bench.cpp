// The connection windows per packet on pre-built chunks, against a 128-slot ring of chunk
// references (the least a window has to do: hold a reference and let it go).
#include <benchmark/benchmark.h>

#include <vector>

#include "online/zqConnection/zqWindow/zqReliableReceiveWindow.h"
#include "online/zqConnection/zqWindow/zqReliableSendWindow.h"
#include "online/zqConnection/zqWindow/zqUnreliableSendWindow.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace
{
std::vector<zqReference<zqDataChunk>> chunks(uint32_t count)
{
    std::vector<zqReference<zqDataChunk>> out;
    for (uint32_t i = 0; i < count; ++i)
    {
        zqReference<zqMessage> m(new zqMessage(1, false));
        zqReference<zqBitBuffer> p = m->getPayload();
        const uint8_t b = 0x5a;
        for (int k = 0; k < 100; ++k)
            p->writeBits(&b, 8);
        out.push_back(zqReference<zqDataChunk>(new zqDataChunk(m, 0)));
    }
    return out;
}

void BM_RingBufferPushPop(benchmark::State& state)
{
    const std::vector<zqReference<zqDataChunk>> c = chunks(ZQ_WINDOW_SLOTS);
    zqReference<zqDataChunk> ring[ZQ_WINDOW_SLOTS];
    uint32_t n = 0;
    for (auto _ : state)
    {
        zqReference<zqDataChunk>& slot = ring[n % ZQ_WINDOW_SLOTS];
        slot = c[n % ZQ_WINDOW_SLOTS];
        benchmark::DoNotOptimize(slot.get());
        slot = zqReference<zqDataChunk>();
        ++n;
    }
}
BENCHMARK(BM_RingBufferPushPop);

// One chunk added, sent in a packet and acknowledged. The time is the caller's (the
// connection reads the clock once per packet it builds): here a microsecond per packet.
// Sampled: with the round-trip sample the connection asks of every SACK, judged against the
// caller's reading as the connection does.
template <bool Sampled> void sendAndAck(benchmark::State& state)
{
    const std::vector<zqReference<zqDataChunk>> c = chunks(ZQ_WINDOW_SLOTS);
    zqReliableSendWindow w;
    zqSAckChunk sack(15000, 0);
    uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    uint32_t n = 0;
    for (auto _ : state)
    {
        w.add(c[n % ZQ_WINDOW_SLOTS]);
        zqPacket packet(1, 1264);
        w.getDataToSend(packet, ++now);
        sack.setCumulativeNumber(uint16_t(n));
        if constexpr (Sampled)
        {
            float sample = 0;
            w.handleAck(sack, &sample, now);
            benchmark::DoNotOptimize(sample);
        }
        else
            w.handleAck(sack, nullptr);
        ++n;
    }
}
void BM_SendWindowAckPerPacket(benchmark::State& state) { sendAndAck<false>(state); }
BENCHMARK(BM_SendWindowAckPerPacket);
void BM_SendWindowAckSampledPerPacket(benchmark::State& state) { sendAndAck<true>(state); }
BENCHMARK(BM_SendWindowAckSampledPerPacket);

// One unreliable chunk queued and sent in a packet.
void BM_UnreliableSendWindowPerPacket(benchmark::State& state)
{
    const std::vector<zqReference<zqDataChunk>> c = chunks(ZQ_WINDOW_SLOTS);
    zqUnreliableSendWindow w;
    uint32_t n = 0;
    for (auto _ : state)
    {
        w.add(c[n % ZQ_WINDOW_SLOTS]);
        zqPacket packet(1, 1264);
        w.getDataToSend(packet);
        benchmark::DoNotOptimize(packet.getCurrentSize());
        ++n;
    }
}
BENCHMARK(BM_UnreliableSendWindowPerPacket);

// The packet the send benchmark builds per iteration, alone: made, given one chunk, dropped.
// Here the chunk is held by reference; the send window lends its chunks instead.
void BM_PacketOfOneChunk(benchmark::State& state)
{
    const std::vector<zqReference<zqDataChunk>> c = chunks(ZQ_WINDOW_SLOTS);
    uint32_t n = 0;
    for (auto _ : state)
    {
        zqPacket packet(1, 1264);
        packet.addChunk(zqReference<zqPacketChunk>(c[n % ZQ_WINDOW_SLOTS]), 107);
        benchmark::DoNotOptimize(packet.getCurrentSize());
        ++n;
    }
}
BENCHMARK(BM_PacketOfOneChunk);

// The clock reading the caller makes once per packet (not in the figure above).
void BM_MonotonicTimeStamp(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(zqPlatformTime::getMonotonicTimeStamp());
}
BENCHMARK(BM_MonotonicTimeStamp);

// One chunk received in order and read.
void BM_RecvWindowAddReadPerPacket(benchmark::State& state)
{
    const std::vector<zqReference<zqDataChunk>> c = chunks(ZQ_WINDOW_SLOTS);
    zqReliableReceiveWindow w;
    uint32_t n = 0;
    for (auto _ : state)
    {
        const zqReference<zqDataChunk>& chunk = c[n % ZQ_WINDOW_SLOTS];
        chunk->setSequenceNumber(uint16_t(n));
        w.add(chunk);
        benchmark::DoNotOptimize(w.getNextToRead().get());
        ++n;
    }
}
BENCHMARK(BM_RecvWindowAddReadPerPacket);
} // namespace
