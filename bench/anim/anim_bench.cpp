// Animation playback costs: an Ombrel frame step against interpolating the same keys held
// in plain arrays.
#include "engine/anim/ombrel/PgOmbrelWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Vyx::Anim;

namespace
{

constexpr int kBones = 60;
constexpr int kRate = 30;
constexpr float kDuration = 10.0f;
constexpr int kInputKeys = 101;

void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

std::vector<OmbrelInputKey> makeKeys()
{
    std::vector<OmbrelInputKey> keys;
    for (int b = 0; b < kBones; ++b)
        for (int i = 0; i < kInputKeys; ++i)
        {
            const float t = float(i) * kDuration / float(kInputKeys - 1);
            const float a = 1.0f + 0.8f * std::sin(2.0f * t + float(b));
            keys.push_back({{0.0f, 0.6f * std::sin(a / 2), 0.8f * std::sin(a / 2), std::cos(a / 2)},
                            {std::sin(t + float(b)), 0.1f * float(b), 0.5f * t},
                            t});
        }
    return keys;
}

void BM_OmbrelDecode_60Bones(benchmark::State& state)
{
    const auto keys = makeKeys();
    std::vector<int32_t> counts(kBones, kInputKeys);
    uint32_t size = 0;
    uint8_t* stream = writeOmbrelStream(keys.data(), counts.data(), kBones, 7, kDuration, kRate, 1e-3f, 1e-3f, 2, 1,
                                        mallocStream, nullptr, &size);
    std::vector<uint8_t> block(getOmbrelContextSize(kBones) + 16);
    auto* ctx = reinterpret_cast<PgAnimationContext*>((reinterpret_cast<uintptr_t>(block.data()) + 15) &
                                                      ~uintptr_t(15));
    initOmbrelContext(ctx, kBones);
    if (!stream || !initOmbrelDecoderState(ctx, stream, size))
    {
        state.SkipWithError("no stream");
        return;
    }
    const float p = 1.0f / float(kRate);
    const int frames = int(kDuration * kRate) - 1;
    int f = 1;
    for (auto _ : state)
    {
        // One frame step each time; the wrap restarts, once per `frames` steps.
        decodeOmbrelFrame(ctx, (float(f) - 0.5f) * p);
        benchmark::DoNotOptimize(ctx->bones[kBones - 1].keys[ctx->newerSlot].rotation[0]);
        f = f == frames ? 1 : f + 1;
    }
    std::free(stream);
}
BENCHMARK(BM_OmbrelDecode_60Bones);

// The same keys, resampled at the stream's rate into arrays: per frame, every bone slerps its
// rotation and lerps its translation between two neighbouring keys.
void BM_KeyLerp_60Bones(benchmark::State& state)
{
    const auto keys = makeKeys();
    const int frames = int(kDuration * kRate);
    std::vector<OmbrelInputKey> samples(size_t(kBones) * size_t(frames + 1));
    for (int b = 0; b < kBones; ++b)
        for (int j = 0; j <= frames; ++j)
        {
            const float t = float(j) / float(kRate);
            const OmbrelInputKey* in = keys.data() + b * kInputKeys;
            int i = 1;
            while (i < kInputKeys - 1 && in[i].time < t)
                ++i;
            const float u = (t - in[i - 1].time) / (in[i].time - in[i - 1].time);
            OmbrelInputKey& s = samples[size_t(b) * size_t(frames + 1) + size_t(j)];
            slerpQuaternion(s.rotation, in[i - 1].rotation, in[i].rotation, u);
            for (int k = 0; k < 3; ++k)
                s.translation[k] = in[i - 1].translation[k] + (in[i].translation[k] - in[i - 1].translation[k]) * u;
            s.time = t;
        }
    std::vector<OmbrelInputKey> out(kBones);
    int f = 1;
    for (auto _ : state)
    {
        for (int b = 0; b < kBones; ++b)
        {
            const OmbrelInputKey& a = samples[size_t(b) * size_t(frames + 1) + size_t(f - 1)];
            const OmbrelInputKey& c = samples[size_t(b) * size_t(frames + 1) + size_t(f)];
            slerpQuaternion(out[size_t(b)].rotation, a.rotation, c.rotation, 0.5f);
            for (int k = 0; k < 3; ++k)
                out[size_t(b)].translation[k] = a.translation[k] + (c.translation[k] - a.translation[k]) * 0.5f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        f = f == frames ? 1 : f + 1;
    }
}
BENCHMARK(BM_KeyLerp_60Bones);

} // namespace
