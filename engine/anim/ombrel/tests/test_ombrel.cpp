/*
 * Checks the Ombrel writer, decoder and memory helpers with GoogleTest. Most tests make synthetic
 * keys, write them to a stream, load that stream into a decoder context and compare the decoded
 * keys with a reference worked out here; others call single writer steps, or hand the decoder
 * bytes and headers altered on purpose. A context has to be initialised with a stream before
 * frames are decoded, and both the stream bytes and the context block must outlive the decoding.
 * The memory manager is one shared cell, so a test that swaps in its own manager puts the saved
 * one back before it releases.
 */
#include "engine/anim/ombrel/PgOmbrelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace Vyx::Anim;

namespace
{

// Pairs with the std::free in Stream and in the tests that free by hand; an allocator of another
// kind here would break them. The user pointer is not needed.
void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

// Sole owner of a written stream. A refused stream leaves data null, which std::free accepts. Keep
// it as a local and do not copy it, since two copies would free the same bytes.
struct Stream
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ~Stream() { std::free(data); }
};

// A decoder context with its storage. ctx points into block, so block must not be resized
// afterwards and the object must not be copied.
struct Context
{
    std::vector<uint8_t> block;
    PgAnimationContext* ctx = nullptr;
    explicit Context(uint32_t bones)
    {
        // The 16 spare bytes leave room to move the start up to the next multiple of 16: an
        // address ending in 8 moves by 8, and the context still ends inside the block.
        block.resize(getOmbrelContextSize(bones) + 16);
        auto at = (reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t(15);
        ctx = reinterpret_cast<PgAnimationContext*>(at);
        initOmbrelContext(ctx, bones);
    }
};

// The values index kNames in roundTripName, and roundTripTable lists them by hand, so a new signal
// has to be added in all three places in the same order.
enum Signal { kConstant, kLinear, kSine, kRandomWalk, kSignFlips };

// Input keys of one signal: 2 s, keys every 1/20 s (off the sample grid), per bone a phase.
std::vector<OmbrelInputKey> makeKeys(Signal s, int bones, int perBone, uint32_t seed)
{
    // One generator runs on through all the bones, so random walk bones differ from each other
    // while the same seed repeats the same keys.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> step(-0.02f, 0.02f);
    std::vector<OmbrelInputKey> keys;
    for (int b = 0; b < bones; ++b)
    {
        // Rotation x, y, z, w first, then translation x, y, z, the order in which the two memcpy
        // calls below take them out. Each bone starts again from these values.
        float walk[7] = {0.1f, 0.2f, 0.3f, 0.9f, 0.5f, -0.5f, 1.0f};
        for (int i = 0; i < perBone; ++i)
        {
            // The spacing follows perBone, which must be at least 2: 41 keys are 0.05 s apart, 4
            // keys about 0.667 s. The last key falls at 2 s.
            const float t = float(i) * (2.0f / float(perBone - 1));
            OmbrelInputKey k{};
            // The axis has length 1 (0.36 + 0.64), so the quaternion built from it by half-angle
            // sine and cosine is a unit one without normalising.
            float angle = 0.3f, axis[3] = {0.0f, 0.6f, 0.8f};
            switch (s)
            {
            case kConstant:
                break;
            case kLinear:
                angle = 0.2f + 0.5f * t;
                k.translation[0] = 0.5f * t;
                break;
            case kSine:
            case kSignFlips:
                // The bone number is a phase in radians. The linear and constant signals have no
                // such term, so there all bones carry equal keys.
                angle = 1.0f + 0.8f * std::sin(3.0f * t + float(b));
                k.translation[1] = std::sin(2.0f * t + float(b));
                break;
            case kRandomWalk:
                for (float& v : walk)
                    v += step(rng);
                break;
            }
            if (s == kRandomWalk)
            {
                std::memcpy(k.rotation, walk, sizeof(k.rotation));
                // The walk moves the four components independently, which pulls the quaternion off
                // unit length. The normalised copy goes into the key; walk itself keeps its raw
                // values for the next step.
                normalizeQuaternion(k.rotation);
                std::memcpy(k.translation, walk + 4, sizeof(k.translation));
            }
            else
            {
                k.rotation[0] = axis[0] * std::sin(angle / 2);
                k.rotation[1] = axis[1] * std::sin(angle / 2);
                k.rotation[2] = axis[2] * std::sin(angle / 2);
                k.rotation[3] = std::cos(angle / 2);
            }
            // Negating all four components gives the same rotation with the opposite sign, so
            // neighbouring keys look far apart although the motion is the smooth sine.
            if (s == kSignFlips && (i % 2))
                for (float& v : k.rotation)
                    v = -v;
            k.time = t;
            keys.push_back(k);
        }
    }
    return keys;
}

// The resampled input at frame f (before quantisation), as the writer forms it.
OmbrelInputKey resampled(const OmbrelInputKey* in, int n, int f, int frames, float p)
{
    if (f == 0)
        return in[0];
    // The sample after the last whole frame takes the last key as it is, without interpolation.
    if (f == frames + 1)
        return in[n - 1];
    const float target = float(f) * p;
    // Stops at the first key at or after the target, or at the last key, so that i - 1 and i
    // enclose the target. At 30 Hz with keys 0.05 s apart, frame 1 is at 0.0333 s, i stays 1 and t
    // is about 0.667.
    int i = 1;
    while (i < n - 1 && in[i].time < target)
        ++i;
    OmbrelInputKey s{};
    const float t = (target - in[i - 1].time) / (in[i].time - in[i - 1].time);
    slerpQuaternion(s.rotation, in[i - 1].rotation, in[i].rotation, t);
    for (int k = 0; k < 3; ++k)
        s.translation[k] = in[i - 1].translation[k] + (in[i].translation[k] - in[i - 1].translation[k]) * t;
    return s;
}

// Measured excess over the tolerance (float accumulation of the steps and the renormalisation
// of dequantised rotations); recorded in the decisions.
constexpr float kFloatBound = 5e-4f;
// The step is twice the tolerance, 0.002 here, and rounding to nearest is off by at most half a
// step, which is 0.001.
constexpr float kTolerance = 1e-3f;

} // namespace

TEST(OmbrelMemory, BlockListFillsBlocksWithoutStraddling)
{
    OmbrelBlockList list;
    for (int i = 0; i < 4095; ++i)
        list.put<uint8_t>(uint8_t(i));
    // 4095 bytes still sit in the current block, which is not counted yet. The next byte would
    // bring it to 4096, so the block is closed and that byte becomes the first of a new one.
    EXPECT_EQ(list.blockCount(), 0);
    EXPECT_EQ(list.used(), 4095u);
    list.put<uint8_t>(7);
    EXPECT_EQ(list.blockCount(), 1);
    EXPECT_EQ(list.used(), 1u);

    OmbrelBlockList two;
    for (int i = 0; i < 4094; ++i)
        two.put<uint8_t>(1);
    // Two bytes after 4094 would also reach 4096, so the value goes whole into the next block.
    // Collecting joins the blocks at their real lengths, without padding, which puts it at offset
    // 4094.
    two.put<uint16_t>(0xBEEF);
    EXPECT_EQ(two.blockCount(), 1);
    OmbrelByteBlock out;
    ASSERT_TRUE(two.collectBytes(out));
    ASSERT_EQ(out.length, 4096u);
    uint16_t last;
    std::memcpy(&last, out.data + 4094, 2);
    EXPECT_EQ(last, 0xBEEF);

    OmbrelBlockList empty;
    OmbrelByteBlock none;
    ASSERT_TRUE(empty.collectBytes(none));
    EXPECT_EQ(none.length, 0u);
    // Even an empty result is marked as owned, so its holder can treat it like any other collected
    // block.
    EXPECT_TRUE(none.owned & 1);

    OmbrelBlockList big;
    std::vector<uint8_t> bytes(10000);
    // Multiplying by the odd 7 makes 256 bytes in a row all different, so a byte lost or doubled
    // at a block edge changes the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    big.appendBytes(bytes.data(), uint32_t(bytes.size()));
    OmbrelByteBlock all;
    ASSERT_TRUE(big.collectBytes(all));
    ASSERT_EQ(all.length, 10000u);
    EXPECT_EQ(0, std::memcmp(all.data, bytes.data(), bytes.size()));
}

TEST(OmbrelMemory, InstallTwiceKeepsTheFirstAndReleaseEmpties)
{
    installOmbrelMemoryManager();
    PgOSMemoryManagement* first = *ombrelMemoryManagerCell();
    // Installs are not counted: the second one leaves the manager in place, and a single release
    // below is enough to empty the cell. Releasing again with nothing installed must do no harm.
    installOmbrelMemoryManager();
    EXPECT_EQ(*ombrelMemoryManagerCell(), first);
    releaseOmbrelMemoryManager();
    EXPECT_EQ(ombrelMemoryManagerCell(), nullptr);
    releaseOmbrelMemoryManager();
}

namespace
{
// Grants the first n requests and answers null to the rest. Both kinds of allocation draw on the
// same counter, which may run below zero and keeps refusing.
struct FailingMemory : PgOSMemoryManagement
{
    int left;
    explicit FailingMemory(int n) : left(n) {}
    void* allocate(size_t n) override { return left-- > 0 ? PgOSMemoryManagement::allocate(n) : nullptr; }
    void* allocateArray(size_t c, size_t s) override
    {
        return left-- > 0 ? PgOSMemoryManagement::allocateArray(c, s) : nullptr;
    }
};
} // namespace

TEST(OmbrelWriter, FailedAllocationsAnswerNull)
{
    const auto keys = makeKeys(kSine, 3, 20, 1);
    const int32_t counts[3] = {20, 20, 20};
    installOmbrelMemoryManager();
    // The cell exists only once a manager is installed, so install comes first. The saved pointer
    // has to go back before each `failing` leaves its scope, or the cell would point at a dead
    // object.
    PgOSMemoryManagement* saved = *ombrelMemoryManagerCell();
    int nulls = 0;
    // Each round moves the point of failure three allocations further on, so different steps of
    // the writer meet it. The stream memory itself comes from mallocStream and is not part of the
    // budget.
    for (int n = 0; n < 80; n += 3)
    {
        FailingMemory failing(n);
        *ombrelMemoryManagerCell() = &failing;
        uint8_t* s = writeOmbrelStream(keys.data(), counts, 3, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1,
                                       mallocStream);
        *ombrelMemoryManagerCell() = saved;
        nulls += s == nullptr;
        std::free(s);
    }
    releaseOmbrelMemoryManager();
    // More than five of the 27 budgets must be too small; otherwise the failing paths would hardly
    // have been reached.
    EXPECT_GT(nulls, 5);
}

TEST(OmbrelDecoder, DeltaCodesDecodeBothWays)
{
    // 8, -9, 135, -136, 136, 32767 (short 0, word), 0, 1, -1.
    const int32_t values[] = {8, -9, 135, -136, 136, 40000, 0, 1, -1};
    // codes: 2,2,2,2 | 2,2,0,1 | 3
    const uint8_t codes[] = {0xAA, 0xA1, 0xC0};
    // The six values with code 2 take one nibble each, high nibble first. 1 and -1 have codes of
    // their own, so nibble 1 can mean 8 and nibble F, or -1, can mean -9. A zero nibble passes the
    // value on to the bytes, and a zero byte passes it on to the shorts.
    const uint8_t nibbles[] = {0x1F, 0x00, 0x00, 0x00};
    // Byte 8 decodes to 135 (8 + 127) and byte 248, read as -8, to -136 (-8 - 128). The two zeros
    // send 136 and 40000 on to the shorts.
    const uint8_t bytes[] = {8, 248, 0, 0};
    // 136 is just past what the bytes reach. The zero after it passes 40000 on, which does not fit
    // in 16 bits, to the words.
    const int16_t shorts[] = {136, 0};
    const int32_t words[] = {40000};
    PgBidirectionalSVIntDecoder d;
    // The flag lives outside the decoder, which just holds a pointer to it, so it must outlive d.
    uint8_t fault = 0;
    d.fault = &fault;
    // Puts the read position at the start of the array. begin is where backward reading has to
    // stop, and end bounds the forward reads.
    auto set = [](OmbrelCursor& c, const void* p, size_t n) {
        c.begin = c.at = static_cast<const uint8_t*>(p);
        c.end = c.begin + n;
    };
    set(d.codes, codes, sizeof(codes));
    set(d.nibbles, nibbles, 3);
    set(d.bytes, bytes, sizeof(bytes));
    set(d.shorts, shorts, sizeof(shorts));
    set(d.words, words, sizeof(words));
    for (int32_t v : values)
        EXPECT_EQ(d.DecodeFrwd(), v);
    // Backward decoding takes the values off in reverse order, so each escape has to step back
    // through the same narrower sections it went through going forward.
    for (int i = int(std::size(values)) - 1; i >= 0; --i)
        EXPECT_EQ(d.DecodeBckwd(), values[i]);
    EXPECT_EQ(fault, 0);
    // After as many steps back as forward, the position is exactly where it began.
    EXPECT_EQ(d.codes.at, codes);
    // Reading before the start stops there and marks the reader.
    EXPECT_EQ(d.DecodeBckwd(), 0);
    EXPECT_EQ(fault, 1);
}

struct RoundTrip
{
    Signal signal;
    int bones;
    int rate;
};

class OmbrelRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(OmbrelRoundTrip, DecodedKeysStayWithinTheTolerance)
{
    const RoundTrip rt = GetParam();
    const int perBone = 41;
    const auto keys = makeKeys(rt.signal, rt.bones, perBone, 7 + uint32_t(rt.bones));
    std::vector<int32_t> counts(size_t(rt.bones), perBone);
    Stream s, again;
    s.data = writeOmbrelStream(keys.data(), counts.data(), rt.bones, 7, 2.0f, rt.rate, kTolerance, kTolerance, 2, 1,
                               mallocStream, nullptr, &s.size);
    ASSERT_NE(s.data, nullptr);
    again.data = writeOmbrelStream(keys.data(), counts.data(), rt.bones, 7, 2.0f, rt.rate, kTolerance, kTolerance, 2,
                                   1, mallocStream, nullptr, &again.size);
    // Two runs over equal input must give equal bytes, so nothing uninitialised or dependent on
    // addresses may reach the stream.
    ASSERT_EQ(s.size, again.size);
    EXPECT_EQ(0, std::memcmp(s.data, again.data, s.size)) << "output bytes differ across runs";

    Context c(uint32_t(rt.bones));
    ASSERT_NE(initOmbrelDecoderState(c.ctx, s.data, s.size), nullptr);
    const float p = 1.0f / float(rt.rate);
    // Truncated, so a part of a frame at the end is not counted here.
    const int frames = int(2.0f / p);
    // Sign-kept inputs per bone, as the writer saw them.
    std::vector<OmbrelInputKey> kept(keys);
    // The reference is interpolated between neighbouring keys, so it needs the signs the writer
    // settled on; with raw alternating signs it would start from other quaternions.
    for (int b = 0; b < rt.bones; ++b)
        keepQuaternionSigns(kept.data() + size_t(b) * perBone, perBone);

    float worst = 0.0f;
    // worst gathers the largest difference over all frames, bones and channels. An ASSERT in here
    // leaves just the lambda; the failure is recorded, and the calling loop goes on.
    auto check = [&](int f) {
        for (int b = 0; b < rt.bones; ++b)
        {
            const OmbrelKey* k = ombrelNewerKey(c.ctx, b);
            ASSERT_NE(k, nullptr);
            const OmbrelInputKey want = resampled(kept.data() + size_t(b) * perBone, perBone, f, frames, p);
            // A quaternion and its negative are the same rotation, so the reference is turned to
            // the decoded key's side before the components are compared.
            const float sign = quaternionDot(k->rotation, want.rotation) < 0.0f ? -1.0f : 1.0f;
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::fabs(k->rotation[i] - sign * want.rotation[i]));
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, std::fabs(k->translation[i] - want.translation[i]));
        }
    };
    // Forward at every frame, then backward, then seeded seeks.
    for (int f = 1; f <= frames; ++f)
    {
        // Half a frame before frame f, the older key is f - 1 and the newer key is f. Staying
        // clear of whole frames keeps float rounding of f * p from tipping the time into the next
        // frame.
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, (float(f) - 0.5f) * p));
        ASSERT_EQ(c.ctx->frameIndex, f);
        check(f);
    }
    for (int f = frames; f >= 1; --f)
    {
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, (float(f) - 0.5f) * p));
        ASSERT_EQ(c.ctx->frameIndex, f);
        check(f);
    }
    // A fixed seed repeats the same jumps in each run, so a failing seek can be reproduced.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(1, frames);
    for (int i = 0; i < 40; ++i)
    {
        const int f = pick(rng);
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, (float(f) - 0.5f) * p));
        ASSERT_EQ(c.ctx->frameIndex, f);
        check(f);
    }
    EXPECT_LE(worst, kTolerance + kFloatBound);
    RecordProperty("worst", std::to_string(worst));
}

std::vector<RoundTrip> roundTripTable()
{
    std::vector<RoundTrip> table;
    // 5 signals, 3 bone counts and 3 rates make 45 cases. 300 bones is the writer's limit,
    // kOmbrelMaxBones.
    for (Signal s : {kConstant, kLinear, kSine, kRandomWalk, kSignFlips})
        for (int bones : {1, 30, 300})
            for (int rate : {24, 30, 60})
                table.push_back({s, bones, rate});
    return table;
}

std::string roundTripName(const ::testing::TestParamInfo<RoundTrip>& info)
{
    // Must stay in the order of Signal. A name comes out like Sine_30Bones_60Hz; GoogleTest needs
    // the names to be unique, and letters, digits and underscores are what it accepts.
    static const char* const kNames[] = {"Constant", "Linear", "Sine", "RandomWalk", "SignFlips"};
    return std::string(kNames[info.param.signal]) + "_" + std::to_string(info.param.bones) + "Bones_" +
           std::to_string(info.param.rate) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(Table, OmbrelRoundTrip, ::testing::ValuesIn(roundTripTable()), roundTripName);

TEST(OmbrelWriter, QuantisesToTheNearestStep)
{
    // 0.0039 with a step of 0.002 is 1.95 steps: nearest is 2 (0.004), truncation gives 1.
    OmbrelWriter w;
    w.rotationStep = 0.002f;
    w.translationStep = 0.002f;
    w.channelCount = 7;
    w.sampleRate = 30;
    OmbrelInputKey k{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0039f, -0.0039f, 0.0f}, 0.0f};
    OmbrelQuantizedKey q;
    ASSERT_TRUE(quantizeOmbrelKey(w, q, k));
    EXPECT_EQ(q.channel[4], 2);
    EXPECT_EQ(q.channel[5], -2);
    // Channel 3 is the rotation's w: 1.0 / 0.002 = 500 steps. Channels 4 to 6 are the translation.
    EXPECT_EQ(q.channel[3], 500);
}

TEST(OmbrelWriter, RefusesInputOutsideItsLimits)
{
    auto keys = makeKeys(kLinear, 1, 4, 1);
    int32_t counts[301];
    for (int32_t& c : counts)
        c = 4;
    std::vector<OmbrelInputKey> many(301 * 4);
    for (int b = 0; b < 301; ++b)
        std::copy(keys.begin(), keys.end(), many.begin() + b * 4);
    EXPECT_EQ(writeOmbrelStream(many.data(), counts, 301, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream),
              nullptr);
    int32_t one = 1;
    EXPECT_EQ(writeOmbrelStream(keys.data(), &one, 1, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream),
              nullptr);
    // Each case below starts from a copy of the good keys and spoils one thing, so a refusal can
    // be traced to it.
    auto equal = keys;
    equal[2].time = equal[1].time;
    EXPECT_EQ(writeOmbrelStream(equal.data(), counts, 1, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream),
              nullptr);
    EXPECT_EQ(writeOmbrelStream(keys.data(), counts, 1, 7, 2.0f, 30, 0.0f, kTolerance, 2, 1, mallocStream), nullptr);
    EXPECT_EQ(writeOmbrelStream(keys.data(), counts, 1, 7, 2.0f, 30, kTolerance, -1.0f, 2, 1, mallocStream), nullptr);
    EXPECT_EQ(writeOmbrelStream(keys.data(), counts, 1, 7, 2.0f, 0, kTolerance, kTolerance, 2, 1, mallocStream),
              nullptr);
    // Rotation kinds run from 0 to 2, so 3 is the first unknown one.
    EXPECT_EQ(writeOmbrelStream(keys.data(), counts, 1, 7, 2.0f, 30, kTolerance, kTolerance, 3, 1, mallocStream),
              nullptr);
    auto far = keys;
    far[3].translation[0] = 1e9f; // 5e11 steps: outside int32
    EXPECT_EQ(writeOmbrelStream(far.data(), counts, 1, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream),
              nullptr);
    auto swing = keys; // values fit, second differences do not
    // Held: 0, then +1.05e9 steps one frame, -1.05e9 the next: a second difference of -3.15e9.
    swing[1].time = 1.0f;
    // Frame 31, at 1.0333 s, is the one frame strictly between 1.0 s and 1.034 s, so key 1 is held
    // for a single frame. The step down is -2.1e9, which still fits in int32; taking the previous
    // +1.05e9 from it does not.
    swing[2].time = 1.034f;
    swing[1].translation[0] = 2.1e6f;
    swing[2].translation[0] = -2.1e6f;
    swing[3].translation[0] = -2.1e6f;
    // Kinds 1 and 0 are linear rotation and held translation. With linear translation the jump
    // would be spread over the frames in between.
    EXPECT_EQ(writeOmbrelStream(swing.data(), counts, 1, 7, 2.0f, 30, kTolerance, kTolerance, 1, 0, mallocStream),
              nullptr);
}

TEST(OmbrelDecoder, RefusesHeadersThatDoNotFitTheirBlock)
{
    const auto keys = makeKeys(kSine, 2, 10, 3);
    const int32_t counts[2] = {10, 10};
    Stream s;
    s.data = writeOmbrelStream(keys.data(), counts, 2, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream,
                               nullptr, &s.size);
    ASSERT_NE(s.data, nullptr);
    const std::vector<uint8_t> good(s.data, s.data + s.size);
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t block;
    };
    const uint32_t nanBits = 0x7fc00000u;
    // Each case overwrites four bytes at an offset in the header and gives the block size to
    // claim. The first and last write back the true bone count of 2, so only the size is wrong.
    // 0xfffffff0 is -16 modulo 2^32, so a 32-bit sum would come out smaller than the block; 3
    // bytes cannot hold whole 16-bit values.
    const Case cases[] = {
        {"block shorter than the sections", 0, 2, good.size() - 1},
        {"sizes wrapping a 32-bit sum", 20 + 4 * kOmbrelDeltaBytes, 0xfffffff0u, good.size()},
        {"no bones", 0, 0, good.size()},
        {"more bones than the context", 0, 3, good.size()},
        {"sample rate 0", 16, 0, good.size()},
        {"sample rate 1001", 16, 1001, good.size()},
        {"NaN rotation step", 4, nanBits, good.size()},
        {"NaN duration", 12, nanBits, good.size()},
        {"odd shorts", 20 + 4 * kOmbrelDeltaShorts, 3, good.size()},
        {"header only", 0, 2, 79},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad(good);
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        // A new context for each case, so that the null stream checked below is the result of this
        // refusal alone.
        Context ctx(2);
        EXPECT_EQ(initOmbrelDecoderState(ctx.ctx, bad.data(), c.block), nullptr) << c.what;
        EXPECT_EQ(ctx.ctx->stream, nullptr) << c.what;
    }
    Context ok(2);
    EXPECT_NE(initOmbrelDecoderState(ok.ctx, good.data(), good.size()), nullptr);
    EXPECT_EQ(0, std::memcmp(good.data(), s.data, s.size)) << "the stream is never written";
}

TEST(OmbrelDecoder, ShortSectionsStopTheReaders)
{
    // The random walk moves every channel at every key, so the delta codes are in steady use and
    // half of them run out well before the end.
    const auto keys = makeKeys(kRandomWalk, 4, 30, 5);
    const int32_t counts[4] = {30, 30, 30, 30};
    Stream s;
    s.data = writeOmbrelStream(keys.data(), counts, 4, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream,
                               nullptr, &s.size);
    ASSERT_NE(s.data, nullptr);
    // Halve the delta codes: the header still fits its block, the codes run out.
    std::vector<uint8_t> bad(s.data, s.data + s.size);
    uint32_t n;
    std::memcpy(&n, bad.data() + 20 + 4 * kOmbrelDeltaCodes, 4);
    n /= 2;
    std::memcpy(bad.data() + 20 + 4 * kOmbrelDeltaCodes, &n, 4);
    Context c(4);
    ASSERT_NE(initOmbrelDecoderState(c.ctx, bad.data(), bad.size()), nullptr);
    bool failed = false;
    for (int f = 1; f < 60 && !failed; ++f)
        failed = !decodeOmbrelFrame(c.ctx, float(f) / 30.0f);
    EXPECT_TRUE(failed);
    // The failure stays with the context: a further call is refused too, even for a time already
    // passed.
    EXPECT_FALSE(decodeOmbrelFrame(c.ctx, 0.5f));
}

TEST(OmbrelDecoder, TrackIndicesStayBelowTheStreamsBones)
{
    const auto keys = makeKeys(kLinear, 2, 5, 1);
    const int32_t counts[2] = {5, 5};
    Stream s;
    s.data = writeOmbrelStream(keys.data(), counts, 2, 7, 1.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream,
                               nullptr, &s.size);
    // Capacity for 8 bones but a stream of 2: indices are checked against the stream's count,
    // since slots 2 to 7 hold no decoded keys.
    Context c(8);
    ASSERT_NE(initOmbrelDecoderState(c.ctx, s.data, s.size), nullptr);
    ASSERT_TRUE(decodeOmbrelFrame(c.ctx, 0.2f));
    EXPECT_NE(ombrelOlderKey(c.ctx, 1), nullptr);
    EXPECT_EQ(ombrelOlderKey(c.ctx, 2), nullptr); // the context holds 8, the stream 2
    EXPECT_EQ(ombrelNewerKey(c.ctx, -1), nullptr);
}

TEST(OmbrelDecoder, RestartsAndStopsAtTheEnd)
{
    const auto keys = makeKeys(kSine, 1, 10, 1);
    const int32_t counts[1] = {10};
    Stream s;
    s.data = writeOmbrelStream(keys.data(), counts, 1, 7, 1.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream,
                               nullptr, &s.size);
    Context c(1);
    ASSERT_NE(initOmbrelDecoderState(c.ctx, s.data, s.size), nullptr);
    ASSERT_TRUE(decodeOmbrelFrame(c.ctx, 0.0f));
    EXPECT_EQ(c.ctx->frameIndex, 0);
    EXPECT_EQ(ombrelOlderKey(c.ctx, 0)->time, 0.0f);
    // 5 s lies far beyond the 1 s stream, so decoding stops at the last frame. That frame's own
    // time may differ from the duration, which is why the newer key's time is compared with the
    // smaller of the two.
    ASSERT_TRUE(decodeOmbrelFrame(c.ctx, 5.0f));
    const int32_t last = c.ctx->frameIndex;
    EXPECT_LE(1.0f - c.ctx->frameTime, 1e-5f);
    EXPECT_EQ(ombrelNewerKey(c.ctx, 0)->time, std::min(c.ctx->frameTime, 1.0f));
    ASSERT_TRUE(decodeOmbrelFrame(c.ctx, 9.0f));
    EXPECT_EQ(c.ctx->frameIndex, last);
}

TEST(OmbrelDecoder, ContextSizeFollowsThisHostsHead)
{
    EXPECT_EQ(kOmbrelContextHeadSize % 16, 0u);
    // The head is the struct rounded up to a multiple of 16, so the per-bone data behind it stays
    // aligned. Each bone adds 96 bytes, and a count above the maximum answers 0 as the size.
    EXPECT_GE(kOmbrelContextHeadSize, sizeof(PgAnimationContext));
    EXPECT_LT(kOmbrelContextHeadSize, sizeof(PgAnimationContext) + 16);
    EXPECT_EQ(getOmbrelContextSize(60), kOmbrelContextHeadSize + 96u * 60u);
    EXPECT_EQ(getOmbrelContextSize(kOmbrelMaxContextBones + 1), 0u);
    Context c(3);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c.ctx->bones) - reinterpret_cast<uint8_t*>(c.ctx),
              ptrdiff_t(kOmbrelContextHeadSize));
    EXPECT_EQ(ombrelContextCapacity(c.ctx), 3u);
}

TEST(OmbrelDecoder, StepsBackOrRestartsByTheShorterWay)
{
    const auto keys = makeKeys(kSine, 2, 30, 1);
    const int32_t counts[2] = {30, 30};
    Stream s;
    s.data = writeOmbrelStream(keys.data(), counts, 2, 7, 2.0f, 30, kTolerance, kTolerance, 2, 1, mallocStream,
                               nullptr, &s.size);
    const float p = 1.0f / 30.0f;
    struct Case
    {
        float from, to;
        int32_t frame;
        uint8_t direction; // 2: stepped back; 1: restarted and went forward
    };
    // The time 10.5 is in frame 11 and 4.5 in frame 5: 6 steps back against 5 from the start, so
    // it restarts. For 6.5, in frame 7, it is 4 against 7, so it steps back. The last pair, frame
    // 6 to 1, is 5 against 1, and the field then reads 0.
    const Case cases[] = {{2.5f, 1.5f, 2, 2}, {10.5f, 4.5f, 5, 1}, {10.5f, 6.5f, 7, 2}, {5.5f, 0.5f, 1, 0}};
    for (const Case& k : cases)
    {
        Context c(2), fresh(2);
        ASSERT_NE(initOmbrelDecoderState(c.ctx, s.data, s.size), nullptr);
        ASSERT_NE(initOmbrelDecoderState(fresh.ctx, s.data, s.size), nullptr);
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, k.from * p));
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, k.to * p));
        ASSERT_TRUE(decodeOmbrelFrame(fresh.ctx, k.to * p));
        EXPECT_EQ(c.ctx->frameIndex, k.frame) << k.from << " to " << k.to;
        EXPECT_EQ(c.ctx->direction, k.direction) << k.from << " to " << k.to;
        // Stepping back undoes float additions, which may leave small remainders, so the keys are
        // compared with a directly decoded context within 1e-4 and not bit by bit.
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(ombrelOlderKey(c.ctx, b)->rotation[i], ombrelOlderKey(fresh.ctx, b)->rotation[i], 1e-4f);
        // Decoding the same time again steps nowhere.
        const OmbrelKey before = *ombrelNewerKey(c.ctx, 0);
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, k.to * p));
        // Byte equality, since a repeated time must not touch the keys at all.
        EXPECT_EQ(0, std::memcmp(&before, ombrelNewerKey(c.ctx, 0), sizeof(before)));
    }
}

TEST(OmbrelWriter, ResamplesToWholeFramesPlusTheLastKey)
{
    const auto keys = makeKeys(kSine, 2, 7, 1);
    const int32_t counts[2] = {7, 7};
    const struct
    {
        int rate;
        int32_t keys;
    } cases[] = {{30, 31}, {24, 26}};
    for (const auto& c : cases)
    {
        OmbrelWriter w;
        ASSERT_TRUE(prepareOmbrelWriter(w, keys.data(), counts, 2, 7, 1.0f, c.rate, kTolerance, kTolerance, 2, 1));
        EXPECT_EQ(w.keyCounts[0], c.keys);
        EXPECT_EQ(w.keyCounts[1], c.keys);
        EXPECT_EQ(w.totalKeys, 2 * c.keys);
        EXPECT_EQ(w.keys[0][c.keys - 1].frame, c.keys - 1);
    }
}

TEST(OmbrelWriter, ConstantSpeedNeedsOnlyTheFirstDelta)
{
    // 10 steps a frame at 30 Hz: a second difference only at frame 1.
    std::vector<OmbrelInputKey> keys;
    for (int i = 0; i < 11; ++i)
        keys.push_back({{0.0f, 0.0f, 0.0f, 1.0f}, {0.6f * float(i) / 10.0f, 0.0f, 0.0f}, float(i) / 10.0f});
    const int32_t count = 11;
    OmbrelWriter w;
    ASSERT_TRUE(prepareOmbrelWriter(w, keys.data(), &count, 1, 7, 1.0f, 30, kTolerance, kTolerance, 2, 1));
    std::vector<OmbrelValueItem> items(size_t(w.keyCounts[0]) * 7);
    ASSERT_TRUE(buildOmbrelValueItems(w, 0, items.data()));
    pruneOmbrelFlags(items.data(), w.keyCounts[0], 9);
    // Items are laid out key by key with 7 channels each, so 7 + 4 is translation x at key 1. 0.6
    // units a second is 0.02 a frame, or 10 steps of 0.002. From then on the speed is unchanged
    // and the second differences are 0.
    EXPECT_EQ(items[7 + 4].value, 10);
    EXPECT_TRUE(items[7 + 4].stored & 1);
    for (int k = 2; k < w.keyCounts[0]; ++k)
        EXPECT_FALSE(items[size_t(k) * 7 + 4].stored & 1) << k;
    for (int k = 1; k < w.keyCounts[0]; ++k)
        EXPECT_FALSE(items[size_t(k) * 7 + 5].stored & 1) << "a still channel stores nothing";
}

TEST(OmbrelWriter, ShortZeroRunsKeepTheirFlags)
{
    // Channel 0 per case: values of keys 1.., 1 = non-zero; the flags expected after pruning.
    const struct
    {
        const char* what;
        const char* values;
        const char* stored;
    } cases[] = {
        {"inner run of 9 kept", "1000000000111", "1111111111111"},
        {"inner run of 10 cleared", "10000000000111", "10000000000111"},
        {"leading run of 4 kept", "00001", "11111"},
        {"leading run of 5 cleared", "000001", "000001"},
        {"trailing run of 4 kept", "10000", "11111"},
        {"trailing run of 5 cleared", "100000", "100000"},
    };
    for (const auto& c : cases)
    {
        // The strings begin at key 1, so one more key is needed for key 0, which the test leaves
        // out of the result.
        const int n = int(std::strlen(c.values)) + 1;
        std::vector<OmbrelValueItem> items(size_t(n) * 7, OmbrelValueItem{0, 1});
        for (int k = 1; k < n; ++k)
            items[size_t(k) * 7].value = c.values[k - 1] - '0';
        // With a threshold of 9, a zero run between two stored values is cleared from 10 on. A run
        // at either end is cleared from 5 on, past half the threshold (9 / 2 = 4). Shorter runs
        // keep their flags although the values are 0.
        pruneOmbrelFlags(items.data(), n, 9);
        std::string got;
        for (int k = 1; k < n; ++k)
            got += (items[size_t(k) * 7].stored & 1) ? '1' : '0';
        EXPECT_EQ(got, c.stored) << c.what;
    }
}

TEST(OmbrelWriter, KeepsQuaternionsOnOneSide)
{
    const float s7 = std::sqrt(1.0f - 0.7f * 0.7f), s69 = std::sqrt(1.0f - 0.69f * 0.69f);
    const float s05 = std::sqrt(1.0f - 0.05f * 0.05f), s04 = std::sqrt(1.0f - 0.04f * 0.04f);
    OmbrelInputKey flip[2] = {{{s7, 0, 0, 0.7f}, {}, 0.0f}, {{-s69, 0, 0, -0.69f}, {}, 1.0f}};
    keepQuaternionSigns(flip, 2);
    EXPECT_NEAR(flip[1].rotation[3], 0.69f, 1e-5f);
    EXPECT_NEAR(flip[1].rotation[0], s69, 1e-5f);
    // w changes sign here as well, but the two quaternions are close, with a dot product of about
    // 0.996, so the second stays. In the pair above the dot product is about -1 and the second has
    // to be negated.
    OmbrelInputKey near[2] = {{{s05, 0, 0, 0.05f}, {}, 0.0f}, {{s04, 0, 0, -0.04f}, {}, 1.0f}};
    keepQuaternionSigns(near, 2);
    EXPECT_EQ(near[1].rotation[3], -0.04f);
}

TEST(OmbrelWriter, MergedKeysReadBackInTheirOrder)
{
    // Two bones; bone 1 has keys twice as often.
    std::vector<OmbrelInputKey> merged;
    auto key = [](float t) { return OmbrelInputKey{{0, 0, 0, 1}, {t, 0, 0}, t}; };
    merged.push_back(key(0.0f));
    merged.push_back(key(0.0f));
    merged.push_back(key(1.0f));
    merged.push_back(key(0.5f));
    merged.push_back(key(1.0f)); // bone 1: latest 0.5 < 1.0
    OmbrelWriter w;
    ASSERT_TRUE(prepareOmbrelWriterMerged(w, merged.data(), 5, 2, 7, 1.0f, 2, kTolerance, 2, 1));
    // At 2 Hz over 1 s the frames are 0, 1 and 2 plus the last key, so both bones get 4 keys
    // although they came in with 2 and 3.
    EXPECT_EQ(w.keyCounts[0], 4);
    EXPECT_EQ(w.keyCounts[1], 4);
    std::vector<OmbrelInputKey> back(size_t(w.totalKeys));
    readOmbrelKeysMerged(w, back.data());
    EXPECT_EQ(back[0].time, 0.0f);
    EXPECT_EQ(back[1].time, 0.0f);
    // Index 2 is bone 0 at frame 1. Its input keys were at 0 and 1 s, so 0.5 is an interpolated
    // value. The last key reads 1.5 because its time comes from its frame number, 3 at 0.5 s each,
    // not from the duration.
    EXPECT_EQ(back[2].time, 0.5f);
    EXPECT_NEAR(back[2].translation[0], 0.5f, kTolerance);
    EXPECT_EQ(back[size_t(w.totalKeys) - 1].time, 1.5f);
    // The first three keys give bone 0 two and bone 1 just one, fewer than the 2 a bone needs.
    EXPECT_FALSE(prepareOmbrelWriterMerged(w, merged.data(), 3, 2, 7, 1.0f, 2, kTolerance, 2, 1));
}

TEST(OmbrelWriter, CodesEachDeltaWidthAndEndsTheRunsPast100)
{
    // Step 1 (tolerance 0.5): translation x in whole steps, keys on the 10 Hz frames, so the
    // second differences are exactly 8, -9, 128, -129, 32767, then -32765 to the held last key.
    const float xs[] = {0, 8, 7, 134, 132, 32897, 32897};
    std::vector<OmbrelInputKey> keys;
    for (int j = 0; j < 7; ++j)
        keys.push_back({{0, 0, 0, 1}, {xs[j], 0, 0}, j < 6 ? float(j) * (1.0f / 10.0f) : 0.55f});
    const int32_t count = 7;
    Stream s;
    s.data = writeOmbrelStream(keys.data(), &count, 1, 7, 0.55f, 10, 0.5f, 0.5f, 2, 1, mallocStream, nullptr, &s.size);
    ASSERT_NE(s.data, nullptr);
    OmbrelStreamHeader h;
    ASSERT_TRUE(readOmbrelHeader(s.data, s.size, h));
    Context c(1);
    ASSERT_NE(initOmbrelDecoderState(c.ctx, s.data, s.size), nullptr);
    // Copies one section's bytes out, using the bounds the context received when the stream was
    // loaded, so it works only after the decoder state is initialised.
    auto section = [&](int k) { return std::vector<uint8_t>(c.ctx->sectionStarts[k], c.ctx->sectionEnds[k]); };
    EXPECT_EQ(section(kOmbrelDeltaNibbles), (std::vector<uint8_t>{0x1F, 0x00, 0x00}));
    EXPECT_EQ(section(kOmbrelDeltaBytes), (std::vector<uint8_t>{1, 255, 0, 0}));
    // 32767 would fit in 16 bits but still leaves a zero here and goes to the words, while -32765
    // is stored directly.
    const int16_t shorts[] = {0, -32765};
    EXPECT_EQ(section(kOmbrelDeltaShorts), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(shorts),
                                                                reinterpret_cast<const uint8_t*>(shorts) + 4));
    const int32_t word = 32767;
    EXPECT_EQ(section(kOmbrelDeltaWords),
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4));
    // One flag for each channel of key 1: bit 4 is translation x, the one channel that moves.
    EXPECT_EQ(section(kOmbrelInitialFlags), std::vector<uint8_t>{0x10});
    // Frames 2..6 keep their flags: one run of 5 x 7 positions, plus 100.
    EXPECT_EQ(section(kOmbrelRunCodes), std::vector<uint8_t>{0x40});
    EXPECT_EQ(section(kOmbrelRunBytes), std::vector<uint8_t>{135});
    for (int f = 1; f <= 6; ++f)
    {
        ASSERT_TRUE(decodeOmbrelFrame(c.ctx, (float(f) - 0.5f) / 10.0f));
        EXPECT_EQ(ombrelNewerKey(c.ctx, 0)->translation[0], xs[f]) << f;
        EXPECT_EQ(ombrelOlderKey(c.ctx, 0)->translation[0], xs[f - 1]) << f;
    }
}

TEST(OmbrelMemory, ResetAndFillKeepTheListWhole)
{
    struct Three : OmbrelBlockList::Filler
    {
        void fill(OmbrelByteBlock& block) override
        {
            // Copied by the call below, as the last argument of 1 asks for an owned copy; 0 would
            // just borrow the pointer.
            static const uint8_t bytes[] = {7, 8, 9};
            assignBytes(block, bytes, 3, 1);
        }
    } three;
    OmbrelBlockList list;
    list.put<uint32_t>(0xdeadbeef);
    list.resetBlockList();
    EXPECT_EQ(list.total(), 0u);
    list.put<uint8_t>(1);
    // The filled bytes must land between the 1 already put and the 2 put afterwards, so neither
    // the earlier content nor the order may be lost.
    list.fillCurrentBlock(three);
    list.put<uint8_t>(2);
    OmbrelByteBlock out;
    ASSERT_TRUE(list.collectBytes(out));
    EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), (std::vector<uint8_t>{1, 7, 8, 9, 2}));
    void* p = std::malloc(4);
    freeAndClear(&p);
    EXPECT_EQ(p, nullptr);
}

// The header's steps are twice the tolerances: a tolerance past half the float range gave an
// infinite step, a stream its own decoder refuses, answered as a success.
TEST(OmbrelWriter, RefusesToleranceWhoseStepIsNotFinite)
{
    const auto keys = makeKeys(kLinear, 1, 5, 1);
    const int32_t counts[1] = {5};
    // 3e38 is itself a finite float, but twice that is past the float maximum of about 3.4e38. One
    // bad tolerance of the two is enough to refuse, so just one of the four pairs gives a stream.
    for (float r : {3e38f, kTolerance})
        for (float t : {3e38f, kTolerance})
        {
            Stream s;
            s.data = writeOmbrelStream(keys.data(), counts, 1, 7, 2.0f, 30, r, t, 2, 1, mallocStream, nullptr,
                                       &s.size);
            if (r == kTolerance && t == kTolerance)
            {
                ASSERT_NE(s.data, nullptr);
                EXPECT_NE(checkOmbrelStream(s.data, s.size, 0, "test"), 0u);
            }
            else
                EXPECT_EQ(s.data, nullptr) << r << " " << t;
        }
}

namespace
{
// Counts what the library takes and gives back.
struct CountingMemory : PgOSMemoryManagement
{
    int arrays = 0;
    void* allocateArray(size_t c, size_t s) override
    {
        ++arrays;
        return PgOSMemoryManagement::allocateArray(c, s);
    }
    void deallocateArray(void* memory) override
    {
        arrays -= memory != nullptr;
        PgOSMemoryManagement::deallocateArray(memory);
    }
};

// A block of nearly 4 GiB that is never read unless collected.
struct HugeFiller : OmbrelBlockList::Filler
{
    uint8_t bytes[16] = {};
    void fill(OmbrelByteBlock& block) override
    {
        block.data = bytes;
        block.length = 0xFFFFF000u;
        block.owned = 0;
    }
};
} // namespace

// A block that already owned bytes leaked them when it was given new ones.
TEST(OmbrelMemory, ReusedBlocksGiveTheirBytesBack)
{
    installOmbrelMemoryManager();
    PgOSMemoryManagement* saved = *ombrelMemoryManagerCell();
    CountingMemory counting;
    *ombrelMemoryManagerCell() = &counting;
    {
        // The inner scope makes b's destructor run while the counting manager is still in the
        // cell, so the final count includes what it gives back.
        OmbrelByteBlock b;
        ASSERT_TRUE(allocateBytes(b, 10));
        ASSERT_TRUE(allocateBytes(b, 20));
        const uint8_t text[3] = {1, 2, 3};
        ASSERT_TRUE(assignBytes(b, text, 3, 1));
        // The source is the block's own memory, so the copy has to be made before the old bytes
        // are released.
        ASSERT_TRUE(assignBytes(b, b.data, 2, 1)) << "a copy of its own bytes";
        EXPECT_EQ(b.data[1], 2);
        EXPECT_EQ(counting.arrays, 1);
        ASSERT_TRUE(assignBytes(b, text, 3, 0));
        EXPECT_EQ(counting.arrays, 0) << "borrowing gives the owned bytes back";
        EXPECT_EQ(b.data, text);
    }
    // Had the block tried to give back the borrowed text, the count would be -1.
    EXPECT_EQ(counting.arrays, 0);
    *ombrelMemoryManagerCell() = saved;
    releaseOmbrelMemoryManager();
}

// The 32-bit total wrapped past 4 GiB, and collecting copied every block into the short
// array it then allocated.
TEST(OmbrelMemory, TotalPastFourGiBFailsTheList)
{
    OmbrelBlockList list;
    HugeFiller filler;
    list.fillCurrentBlock(filler);
    EXPECT_FALSE(list.failed());
    std::vector<uint8_t> more(9000, 1);
    // 0xFFFFF000 + 9000 is 4904 past 2^32, so a wrapped total would ask for an array of 4904 bytes
    // and then copy more than 4 GiB into it.
    list.appendBytes(more.data(), uint32_t(more.size()));
    list.nextBlock();
    EXPECT_TRUE(list.failed());
    OmbrelByteBlock out;
    EXPECT_FALSE(list.collectBytes(out));
    // A failed collect leaves the target empty, not partly filled.
    EXPECT_EQ(out.length, 0u);
}
