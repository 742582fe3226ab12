// The audio kit's mixer: one iteration mixes one 512-frame block of 32 playing channels
// (looping 44.1 kHz stereo samples, so every channel resamples) through two filters on
// the master group, pumped by hand into the null sink.
#include "engine/core/system/kqCore.h"
#include "platform/audio/vxaKit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Vyx::Core;

namespace
{

// Builds a 16-bit stereo PCM WAV in memory: a 44-byte header, then 4 bytes a frame. Two seconds at
// 44.1 kHz make 88200 frames and 352800 data bytes.
std::vector<unsigned char> stereoWav(int rate, double seconds)
{
    const unsigned frames = unsigned(rate * seconds);
    const unsigned data = frames * 4;
    std::vector<unsigned char> v(44 + data);
    // Writes the lowest byte first, as WAV requires: put(22, 2, 2) stores 2, then 0.
    auto put = [&](std::size_t at, unsigned x, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            v[at + std::size_t(i)] = (unsigned char)(x >> (8 * i));
    };
    std::memcpy(&v[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 + data and not 44 + data.
    put(4, 36 + data, 4);
    std::memcpy(&v[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 2, 2);
    put(24, unsigned(rate), 4);
    put(28, unsigned(rate * 4), 4);
    put(32, 4, 2);
    put(34, 16, 2);
    std::memcpy(&v[36], "data", 4);
    put(40, data, 4);
    for (unsigned i = 0; i < frames; ++i)
    {
        // The 330 Hz tone fits 660 whole cycles into two seconds, so the loop point has no jump.
        // Masking to 16 bits keeps the two's complement form of negative samples.
        int s = int(std::lround(12000 * std::sin(2 * 3.14159265 * 330 * i / rate)));
        put(44 + 4 * std::size_t(i), unsigned(s) & 0xFFFF, 2);
        put(46 + 4 * std::size_t(i), unsigned(s) & 0xFFFF, 2);
    }
    return v;
}

void BM_Mix_32Channels(benchmark::State& state)
{
    // The game's configuration: the Core started, its memory context active.
    kqCoreRegister(kqCoreHeaderVersion);
    vxa::System* sys = nullptr;
    vxa::systemCreate(&sys);
    // Output type and buffer size are set before systemInit. The block of 512 frames has to agree
    // with the 512 in the rt_percent counter.
    vxa::systemSetOutput(sys, vxa::OutputType::kNoSoundManual);
    vxa::systemSetDSPBufferSize(sys, 512, 4);
    if (vxa::systemInit(sys, 32, vxa::kInitNormal, nullptr) != vxa::kOk)
    {
        state.SkipWithError("systemInit failed");
        kqCoreUnregister();
        return;
    }
    std::vector<unsigned char> wav = stereoWav(44100, 2.0);
    vxa::CreateSoundExInfo ex{};
    ex.cbSize = sizeof ex;
    ex.length = unsigned(wav.size());
    vxa::Sound* sound = nullptr;
    vxa::systemCreateSound(sys, reinterpret_cast<const char*>(wav.data()),
                           vxa::kModeOpenMemory | vxa::kModeLoopNormal, &ex, &sound);
    for (int i = 0; i < 32; ++i)
    {
        vxa::Channel ch = 0;
        vxa::systemPlaySound(sys, vxa::kChannelFree, sound, false, &ch);
        // At 1/32 each, 32 channels in step add up to one at full volume. Pan runs from -1 for the
        // first to 0.9375 for the last.
        vxa::channelSetVolume(ch, 1.0f / 32);
        vxa::channelSetPan(ch, float(i) / 16 - 1);
    }
    vxa::ChannelGroup* master = nullptr;
    vxa::systemGetMasterChannelGroup(sys, &master);
    vxa::DSP* highPass = nullptr;
    vxa::DSP* lowPass = nullptr;
    vxa::systemCreateDSPByType(sys, vxa::DspType::kHighPass, &highPass);
    vxa::systemCreateDSPByType(sys, vxa::DspType::kLowPassSimple, &lowPass);
    vxa::dspSetParameter(highPass, 0, 80);
    vxa::dspSetParameter(lowPass, 0, 5000);
    vxa::channelGroupAddDSP(master, highPass, nullptr);
    vxa::channelGroupAddDSP(master, lowPass, nullptr);
    int playing = 0;
    vxa::systemGetChannelsPlaying(sys, &playing);
    // Fewer channels would make the mixer look cheaper than it is. After the error the timed loop
    // does not run, and control still reaches the releases below.
    if (playing != 32)
        state.SkipWithError("not every channel plays");
    for (auto _ : state)
        vxa::systemPumpBlocks(sys, 1);
    // CPU time per block against the block's 10.67 ms of sound, in percent (goal below 5).
    state.counters["rt_percent"] =
        benchmark::Counter(double(state.iterations()) * (512.0 / 48000.0) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Torn down in reverse: the sound before its system, and the system before the Core.
    vxa::soundRelease(sound);
    vxa::systemRelease(sys);
    kqCoreUnregister();
}

} // namespace

BENCHMARK(BM_Mix_32Channels);
