// The fixed-layout converters against plain loops giving the same bytes (the same rounding,
// written out by hand), over a 1024x1024 level.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gfx/image/converters/kqPixelConverters.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::ImageLayouts;

namespace
{
constexpr uint32_t kSide = 1024;

std::vector<uint8_t> randomPixels()
{
    std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
    std::mt19937 rng(7);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

kqPixelSpan span(std::vector<uint8_t>& v, uint32_t bytes) { return {v.data(), kSide, kSide, 1, uint64_t(kSide) * bytes}; }

// The width rule as written: single precision, plus a half, truncated.
inline uint32_t narrow(uint32_t v, float top) { return uint32_t(float(v) * top / 255.0f + 0.5f); }

void plainRgba8ToR5G6B5(uint8_t* dst, const uint8_t* src, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 4, dst += 2)
    {
        const uint16_t w = uint16_t(narrow(src[0], 31.0f) | narrow(src[1], 63.0f) << 5 | narrow(src[2], 31.0f) << 11);
        std::memcpy(dst, &w, 2);
    }
}

void plainRgba8ToBgra8(uint8_t* dst, const uint8_t* src, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 4, dst += 4)
        dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
}

template <class D, class S>
void converter(benchmark::State& state)
{
    std::vector<uint8_t> src = randomPixels(), dst(size_t(kSide) * kSide * D::bytes);
    for (auto _ : state)
    {
        kqConvertPixels<D, S>(span(dst, D::bytes), span(src, S::bytes));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

template <void (*Plain)(uint8_t*, const uint8_t*, size_t), uint32_t DstBytes>
void plain(benchmark::State& state)
{
    std::vector<uint8_t> src = randomPixels(), dst(size_t(kSide) * kSide * DstBytes);
    for (auto _ : state)
    {
        Plain(dst.data(), src.data(), size_t(kSide) * kSide);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

void BM_Convert_RGBA8_R5G6B5(benchmark::State& state) { converter<R5G6B5, R8G8B8A8>(state); }
void BM_Convert_RGBA8_R5G6B5_Plain(benchmark::State& state) { plain<plainRgba8ToR5G6B5, 2>(state); }
void BM_Convert_RGBA8_BGRA8_dx(benchmark::State& state) { converter<B8G8R8A8, R8G8B8A8>(state); }
void BM_Convert_RGBA8_BGRA8_dx_Plain(benchmark::State& state) { plain<plainRgba8ToBgra8, 4>(state); }
} // namespace

BENCHMARK(BM_Convert_RGBA8_R5G6B5);
BENCHMARK(BM_Convert_RGBA8_R5G6B5_Plain);
BENCHMARK(BM_Convert_RGBA8_BGRA8_dx);
BENCHMARK(BM_Convert_RGBA8_BGRA8_dx_Plain);
