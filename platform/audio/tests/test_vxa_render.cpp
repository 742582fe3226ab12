// What is heard: a generated Ogg stream rendered to a WAV file keeps its pitch, length
// and position; the filters' responses; pan, volume and pause through groups.
#include "platform/audio/tests/support_vxa.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vxa;
using namespace vxatest;

namespace
{

// Has to equal the block length that makeSystem sets; frame counts and skips below are worked out
// from it.
constexpr unsigned kBlock = 512;
const double kPi = 3.14159265358979323846;

std::string tempPath(const char* leaf)
{
    // The process id keeps test processes running side by side from writing to the same file.
    return std::string(::testing::TempDir()) + "vxa_" + std::to_string(::getpid()) + "_" + leaf;
}

// Plays a 44100 Hz stream to its end through the 48000 Hz mixer, block by block, then reads the
// written file back. Length and position are checked during playback, pitch and the place where
// the sound stops in the file.
TEST(VxaRender, OggStreamThroughWavSinkKeepsPitchLengthAndPosition)
{
    MemoryFiles::clear();
    const int srcRate = 44100;
    const double seconds = 1.0;
    MemoryFiles::add("tone.ogg", makeOgg(srcRate, 440.0, seconds));
    std::string wav = tempPath("tone.wav");
    System* sys = makeSystem(OutputType::kWavWriterManual, wav.c_str());
    ASSERT_NE(sys, nullptr);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "tone.ogg", kMode2D | kModeCreateStream, nullptr, &snd), kOk);
    unsigned lengthMs = 0;
    ASSERT_EQ(soundGetLength(snd, &lengthMs, TimeUnit::kMs), kOk);
    EXPECT_NEAR(lengthMs, 1000u, 1u);
    unsigned pcm = 0;
    ASSERT_EQ(soundGetLength(snd, &pcm, TimeUnit::kPcm), kOk);
    Channel ch = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
    unsigned blocks = 0;
    bool playing = true;
    // The limit on blocks turns a channel that never ends into a failed check instead of a hang.
    while (playing && blocks < 1000)
    {
        ASSERT_EQ(systemPumpBlocks(sys, 1), kOk);
        ++blocks;
        if (blocks == 40)
        {
            unsigned ms = 0;
            ASSERT_EQ(channelGetPosition(ch, &ms, TimeUnit::kMs), kOk);
            // 40 blocks are 20480 frames, about 426.7 ms. The position has to follow what was
            // rendered, not how far the stream has decoded ahead.
            double rendered = 40.0 * kBlock * 1000.0 / 48000.0;
            EXPECT_NEAR(ms, rendered, 1.0);
        }
        // A channel that has ended answers with an error, since its handle is stale; that counts
        // as the end too.
        if (channelIsPlaying(ch, &playing) != kOk)
            playing = false;
    }
    // 44100 source frames become 48000. That is 93.75 blocks, so playback ends in the 94th, at
    // 48128 frames, within the tolerance of one block.
    double expectFrames = pcm * 48000.0 / srcRate;
    EXPECT_NEAR(blocks * static_cast<double>(kBlock), expectFrames, kBlock);
    ASSERT_EQ(soundRelease(snd), kOk);
    ASSERT_EQ(systemRelease(sys), kOk);

    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    // Each pumped block has to be in the file, including the silence that fills up the last one.
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(blocks) * kBlock);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::remove(wav.c_str());
    // The steady middle of the tone.
    double hz = measureHz(frames.data() + 2 * 4800, 38400, 2, 48000.0);
    // Measured over frames 4800 to 43199, from 0.1 s to 0.9 s, which leaves out both ends of the
    // tone.
    EXPECT_NEAR(hz, 440.0, 1.0);
    // Sound up to the end of the source, silence after.
    std::size_t lastLoud = 0;
    // Looks at the left channel only. The threshold of 0.05 lies well below the tone's peak and
    // above the faint remains a lossy codec may leave.
    for (std::size_t i = 0; i < frames.size() / 2; ++i)
        if (std::fabs(frames[2 * i]) > 0.05f)
            lastLoud = i;
    EXPECT_NEAR(static_cast<double>(lastLoud), expectFrames, kBlock);
}

// Lets four blocks through, then makes further writes fail. The pump has to report the error, and
// the system must still release normally.
TEST(VxaRender, AWavSinkThatCannotWriteMakesThePumpFail)
{
    MemoryFiles::clear();
    std::string wav = tempPath("full.wav");
    System* sys = makeSystem(OutputType::kWavWriterManual, wav.c_str());
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(systemPumpBlocks(sys, 4), kOk);
    // The disk fills: a file-size limit (its signal ignored) makes the writes fail.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process; ignored, the write fails with an error that the
    // sink can see.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // At 8 bytes a frame the next eight blocks add 32 KiB, so they cannot fit below 16 KiB.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Result r = systemPumpBlocks(sys, 8);
    // The limit and the handler are put back before the result is checked, because both apply to
    // the whole process and would disturb later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, kErrFileBad);
    EXPECT_EQ(systemRelease(sys), kOk);
    std::remove(wav.c_str());
}

// The WAV file's sizes are 32-bit: the sink stops before its limit (by default the 4 GiB
// the sizes hold; here lowered to 5 blocks) and leaves a whole file of the frames before it.
TEST(VxaRender, AWavSinkStopsWholeBeforeItsLimit)
{
    MemoryFiles::clear();
    std::string wav = tempPath("limit.wav");
    System* sys = nullptr;
    ASSERT_EQ(systemCreate(&sys), kOk);
    ASSERT_EQ(systemSetOutput(sys, OutputType::kWavWriterManual), kOk);
    ASSERT_EQ(systemSetOutputFile(sys, wav.c_str()), kOk);
    // The limit is 2660 frames: five blocks make 2560 and fit, a sixth would make 3072. The 100
    // extra frames show that the sink does not write part of a block to fill the space.
    ASSERT_EQ(systemSetOutputFileLimit(sys, 5 * kBlock + 100), kOk);
    ASSERT_EQ(systemSetDSPBufferSize(sys, kBlock, 4), kOk);
    ASSERT_EQ(systemInit(sys, 4, kInitNormal, nullptr), kOk);
    // Once the system is initialised the limit is fixed.
    EXPECT_EQ(systemSetOutputFileLimit(sys, 0), kErrInitialized);
    EXPECT_EQ(systemPumpBlocks(sys, 5), kOk);
    EXPECT_EQ(systemPumpBlocks(sys, 1), kErrFileBad) << "the sixth block would pass the limit";
    EXPECT_EQ(systemRelease(sys), kOk);
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // Read after the release, and exactly five blocks: the refused sixth left nothing in the file.
    EXPECT_EQ(info.frames, sf_count_t(5 * kBlock));
    sf_close(f);
    std::remove(wav.c_str());
    static_assert(kWavWriterMaxFrames * 8 + 4096 <= 0xFFFFFFFFull, "the data and its header fit 32-bit sizes");
}

// First-order low-pass, bilinear transform, pre-warped cut-off.
double lowPassSimpleGain(double f, double fc)
{
    // The bilinear transform bends the frequency axis, so both frequencies go through the tangent
    // before they are compared. At the cut-off the ratio is 1 and the gain 0.7071.
    double r = std::tan(kPi * f / 48000.0) / std::tan(kPi * fc / 48000.0);
    return 1.0 / std::sqrt(1.0 + r * r);
}

// Second-order high-pass from the bilinear transform of the analogue prototype (Q 0.7071).
double highPassGain(double f, double fc, double q)
{
    double w0 = 2 * kPi * fc / 48000.0, cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
    // The coefficients are not divided by a0, because that factor cancels in the ratio below. b0,
    // b1 and b2 add up to 0, so a constant signal gets a gain of 0.
    double b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = b0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    double w = 2 * kPi * f / 48000.0;
    // Evaluates numerator and denominator on the unit circle, each split into a real and an
    // imaginary part; a delay of one sample is cos(w) - j sin(w), hence the minus signs.
    double nr = b0 + b1 * std::cos(w) + b2 * std::cos(2 * w), ni = -b1 * std::sin(w) - b2 * std::sin(2 * w);
    double dr = a0 + a1 * std::cos(w) + a2 * std::cos(2 * w), di = -a1 * std::sin(w) - a2 * std::sin(2 * w);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// One point on a filter's curve: the unit, its cut-off, the tone sent through it and the gain
// expected there.
struct FilterCase
{
    DspType type;
    double cutoff;
    double toneHz;
    double expected;
};

class VxaFilter : public ::testing::TestWithParam<FilterCase>
{
};

// Sends a pure tone through one filter and compares its level with the formula. A steady sine
// leaves a linear filter as a sine of the same frequency, so the ratio of RMS values is the gain.
TEST_P(VxaFilter, SineThroughTheUnitHasTheFilterGain)
{
    const FilterCase& fc = GetParam();
    System* sys = makeSystem();
    ASSERT_NE(sys, nullptr);
    Capture cap;
    cap.attach(sys);
    SineSource sine;
    sine.hz = fc.toneHz;
    sine.create(sys);
    DSP* filter = nullptr;
    ASSERT_EQ(systemCreateDSPByType(sys, fc.type, &filter), kOk);
    // Parameter 0 is the cut-off for both filter types used here.
    ASSERT_EQ(dspSetParameter(filter, 0, static_cast<float>(fc.cutoff)), kOk);
    Channel ch = 0;
    ASSERT_EQ(systemPlayDSP(sys, kChannelFree, sine.dsp, false, &ch), kOk);
    ASSERT_EQ(channelAddDSP(ch, filter, nullptr), kOk);
    ASSERT_EQ(dspSetActive(filter, true), kOk);
    ASSERT_EQ(systemPumpBlocks(sys, 60), kOk);
    // Past the settling, whole blocks; the source itself is 0.5 * (constant-power centre).
    const std::size_t skip = 20 * kBlock;
    // 0.5 / sqrt(2), about 0.354, is the RMS of a sine of amplitude 0.5.
    double in = 0.5 / std::sqrt(2.0);
    // skip counts frames, so the pointer moves by twice as many floats; 40 of the 60 blocks are
    // left to measure.
    double out = rms(cap.frames.data() + 2 * skip, cap.frames.size() / 2 - skip, 0);
    // The fixed part matters for small gains: the high-pass at a tenth of its cut-off passes only
    // about 0.01, where 0.2 percent alone would be too tight.
    EXPECT_NEAR(out / in, fc.expected, 0.002 * fc.expected + 1e-4);
    systemRelease(sys);
}

// The low-pass is tried above, at and below its cut-off, the high-pass below and above. The
// expected gains come from the formulas above, not from recorded output.
INSTANTIATE_TEST_SUITE_P(
    Responses, VxaFilter,
    ::testing::Values(FilterCase{DspType::kLowPassSimple, 500, 5000, lowPassSimpleGain(5000, 500)},
                      FilterCase{DspType::kLowPassSimple, 500, 500, lowPassSimpleGain(500, 500)},
                      FilterCase{DspType::kLowPassSimple, 2000, 200, lowPassSimpleGain(200, 2000)},
                      FilterCase{DspType::kHighPass, 1000, 100, highPassGain(100, 1000, 0.70710678)},
                      FilterCase{DspType::kHighPass, 1000, 8000, highPassGain(8000, 1000, 0.70710678)}));

TEST(VxaRender, LowPassAt500CutsFiveKilohertzByFifteenDecibels)
{
    // Checks the formula by itself first; it gives about -20.4 dB, which leaves room below the -15
    // dB asked of the real unit.
    EXPECT_LE(20 * std::log10(lowPassSimpleGain(5000, 500)), -15.0);
    System* sys = makeSystem();
    Capture cap;
    cap.attach(sys);
    SineSource sine;
    sine.hz = 5000;
    sine.create(sys);
    Channel ch = 0;
    ASSERT_EQ(systemPlayDSP(sys, kChannelFree, sine.dsp, false, &ch), kOk);
    systemPumpBlocks(sys, 20);
    // Leaves out the first 5 of 20 blocks and measures the other 15.
    double before = rms(cap.frames.data() + 2 * 5 * kBlock, 15 * kBlock, 0);
    DSP* lp = nullptr;
    systemCreateDSPByType(sys, DspType::kLowPassSimple, &lp);
    dspSetParameter(lp, 0, 500);
    channelAddDSP(ch, lp, nullptr);
    // Emptied so that index 0 is the first frame after the filter was added; skipping 5 blocks
    // then passes over its settling.
    cap.frames.clear();
    systemPumpBlocks(sys, 20);
    double after = rms(cap.frames.data() + 2 * 5 * kBlock, 15 * kBlock, 0);
    EXPECT_LE(20 * std::log10(after / before), -15.0);
    // Bypassed, the tone passes unchanged; inactive, nothing passes.
    dspSetBypass(lp, true);
    cap.frames.clear();
    systemPumpBlocks(sys, 4);
    EXPECT_NEAR(rms(cap.frames.data(), 4 * kBlock, 0), before, 1e-3);
    // Bypass goes off first, so the silence below can only come from the unit being inactive.
    dspSetBypass(lp, false);
    dspSetActive(lp, false);
    cap.frames.clear();
    systemPumpBlocks(sys, 2);
    EXPECT_EQ(rms(cap.frames.data(), 2 * kBlock, 0), 0.0);
    systemRelease(sys);
}

// Follows one tone through each volume stage in turn: the channel's pan, its channel group's
// volume and pause, and its sound group's volume.
TEST(VxaRender, PanIsConstantPowerAndGroupsScaleAndPause)
{
    MemoryFiles::clear();
    MemoryFiles::add("mono.wav", makeWav16(48000, 1, 1000, 1.0, 0.5));
    System* sys = makeSystem();
    Capture cap;
    cap.attach(sys);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "mono.wav", kModeDefault, nullptr, &snd), kOk);
    ChannelGroup* music = nullptr;
    ASSERT_EQ(systemCreateChannelGroup(sys, "music", &music), kOk);
    Channel ch = 0;
    // Starts paused, so the channel is in its group before any of it is heard.
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, true, &ch), kOk);
    ASSERT_EQ(channelSetChannelGroup(ch, music), kOk);
    struct PanCase
    {
        // The squares of left and right add up to 1 in each case, which is what constant power
        // means; in the centre both are about 0.707.
        float pan;
        double left, right;
    } cases[] = {{-1, 1, 0}, {0, std::sqrt(0.5), std::sqrt(0.5)}, {1, 0, 1}};
    const double src = 0.5 / std::sqrt(2.0);
    channelSetPaused(ch, false);
    for (const PanCase& pc : cases)
    {
        channelSetPan(ch, pc.pan);
        cap.frames.clear();
        systemPumpBlocks(sys, 2);
        // Two blocks hold 21 and a third periods of 1000 Hz, so the RMS can be off by about 0.0013
        // at full level; the tolerance of 0.002 covers that.
        EXPECT_NEAR(rms(cap.frames.data(), 2 * kBlock, 0), src * pc.left, 2e-3) << pc.pan;
        EXPECT_NEAR(rms(cap.frames.data(), 2 * kBlock, 1), src * pc.right, 2e-3) << pc.pan;
    }
    channelSetPan(ch, 0);
    channelGroupSetVolume(music, 0.5f);
    cap.frames.clear();
    systemPumpBlocks(sys, 2);
    // The stages multiply: 0.354 * 0.707 * 0.5 is about 0.125.
    EXPECT_NEAR(rms(cap.frames.data(), 2 * kBlock, 0), src * std::sqrt(0.5) * 0.5, 2e-3);
    unsigned before = 0, after = 0;
    channelGetPosition(ch, &before, TimeUnit::kPcm);
    channelGroupSetPaused(music, true);
    cap.frames.clear();
    systemPumpBlocks(sys, 2);
    channelGetPosition(ch, &after, TimeUnit::kPcm);
    // A paused channel has to stand still, not play on silently, so its position may not move by a
    // single frame.
    EXPECT_EQ(before, after);
    EXPECT_EQ(rms(cap.frames.data(), 2 * kBlock, 0), 0.0);
    // Resumed first, otherwise the silence expected from the sound group would prove nothing.
    channelGroupSetPaused(music, false);
    SoundGroup* sg = nullptr;
    systemCreateSoundGroup(sys, "sfx", &sg);
    soundSetSoundGroup(snd, sg);
    soundGroupSetVolume(sg, 0.0f);
    cap.frames.clear();
    systemPumpBlocks(sys, 1);
    EXPECT_EQ(rms(cap.frames.data(), kBlock, 0), 0.0);
    soundRelease(snd);
    systemRelease(sys);
}

// A channel's frequency is the rate at which source frames are used up, so raising it raises the
// pitch by the same factor.
TEST(VxaRender, FrequencyChangeResamplesLinearly)
{
    MemoryFiles::clear();
    MemoryFiles::add("tone.wav", makeWav16(22050, 1, 441, 2.0, 0.5));
    System* sys = makeSystem();
    Capture cap;
    cap.attach(sys);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "tone.wav", kModeDefault, nullptr, &snd), kOk);
    Channel ch = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
    systemPumpBlocks(sys, 20);
    EXPECT_NEAR(measureHz(cap.frames.data(), cap.frames.size() / 2, 2, 48000), 441.0, 0.5);
    // 1.5 times the source rate turns 441 Hz into 661.5 Hz. The two-second source is long enough
    // for both measurements.
    channelSetFrequency(ch, 22050 * 1.5f);
    cap.frames.clear();
    systemPumpBlocks(sys, 20);
    EXPECT_NEAR(measureHz(cap.frames.data(), cap.frames.size() / 2, 2, 48000), 661.5, 0.5);
    soundRelease(snd);
    systemRelease(sys);
}

struct LoopCase
{
    // Repeats after the first pass: 0 plays once, 2 plays three times.
    int count;
    unsigned start, end; // loop points in frames (end inclusive); 0, 0: the whole sound
    double frames;       // frames heard in all
};

class VxaLoop : public ::testing::TestWithParam<LoopCase>
{
};

// Runs each case on a decoded sample and on a stream, which have to last equally long, and counts
// the blocks until the channel ends.
TEST_P(VxaLoop, LoopCountAndPointsSetHowLongTheSoundPlays)
{
    const LoopCase& lc = GetParam();
    MemoryFiles::clear();
    MemoryFiles::add("blip.wav", makeWav16(48000, 1, 1000, 0.1, 0.5)); // 4800 frames
    System* sys = makeSystem();
    for (Mode how : {kModeDefault, kModeCreateStream})
    {
        Sound* snd = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "blip.wav", kModeLoopNormal | how, nullptr, &snd), kOk);
        ASSERT_EQ(soundSetLoopCount(snd, lc.count), kOk);
        if (lc.end)
        {
            ASSERT_EQ(soundSetLoopPoints(snd, lc.start, TimeUnit::kPcm, lc.end, TimeUnit::kPcm), kOk);
        }
        Channel ch = 0;
        ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        // A stream decodes ahead of what is heard: its count is its sound's, not changed on the channel.
        EXPECT_EQ(channelSetLoopCount(ch, lc.count), how == kModeCreateStream ? kErrInvalidParam : kOk);
        unsigned blocks = 0;
        bool playing = true;
        // The longest case is 14400 frames, 29 blocks, so 200 is reached only by a loop that does
        // not end.
        while (playing && blocks < 200)
        {
            systemPumpBlocks(sys, 1);
            ++blocks;
            if (channelIsPlaying(ch, &playing) != kOk)
                playing = false;
        }
        // The end is noticed only after a whole block, so the count may run over by almost 512
        // frames.
        EXPECT_NEAR(blocks * 512.0, lc.frames, 512) << (how == kModeCreateStream ? "stream" : "sample");
        soundRelease(snd);
    }
    systemRelease(sys);
}

// With points 1000 to 1999 and one repeat, 1000 frames are heard twice: 4800 + 1000. With 0 to
// 2399 and three repeats, the first half is heard four times and the rest once: 9600 + 2400 =
// 12000.
INSTANTIATE_TEST_SUITE_P(Loops, VxaLoop,
                         ::testing::Values(LoopCase{0, 0, 0, 4800}, LoopCase{2, 0, 0, 3 * 4800},
                                           LoopCase{1, 1000, 1999, 4800 + 1000},
                                           LoopCase{3, 0, 2399, 3 * 2400 + 4800}));

TEST(VxaRender, AutoOutputOpensADeviceOrFallsBackToTheNullSink)
{
    System* sys = makeSystem(OutputType::kAuto);
    ASSERT_NE(sys, nullptr);
    OutputType chosen = OutputType::kAuto;
    ASSERT_EQ(systemGetOutput(sys, &chosen), kOk);
    // Either result is right, because a machine without a sound device has to get the silent
    // output instead of a failed init.
    EXPECT_TRUE(chosen == OutputType::kSdl || chosen == OutputType::kNoSound);
    unsigned latency = 0;
    systemGetOutputLatency(sys, &latency);
    // The device output reports all four buffers of 512 frames, the null sink a single one.
    EXPECT_EQ(latency, chosen == OutputType::kSdl ? 2048u : 512u);
    EXPECT_EQ(systemPumpBlocks(sys, 1), kErrUnsupported); // the mixer thread runs it
    EXPECT_EQ(systemRelease(sys), kOk);
}

} // namespace
