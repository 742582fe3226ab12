// The registered fixed-layout converters (found in the format registry, run over image
// levels) against plain loops giving the same bytes (the same rounding, written out by hand),
// over a 1024x1024 level.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "engine/gfx/image/converters/kqPixelConverters.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;

namespace
{
constexpr uint32_t kSide = 1024;

// The seed is fixed, so separate calls return the same bytes, and the converter and its plain loop
// work on equal input.
std::vector<uint8_t> randomPixels()
{
    std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
    std::mt19937 rng(7);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}


// A locked one-level image of the benchmark's size.
struct Level
{
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    kqImageLevel begin{}, end{};
    explicit Level(const char* format)
    {
        // The format is found by name, so the library has to be registered before a Level is
        // built. configure runs first as the argument, its result sizes the storage, and the lock
        // then fills begin and end.
        image->allocatePixelData(image->configure(kSide, kSide, 1, 1, 1, kqMetaImage::findByName(format)));
        image->lock(&begin, &end, true);
    }
    ~Level()
    {
        image->unlock();
        image->release();
    }
};

// The width rule as written: single precision, plus a half, truncated.
inline uint32_t narrow(uint32_t v, float top) { return uint32_t(float(v) * top / 255.0f + 0.5f); }

void plainRgba8ToR5G6B5(uint8_t* dst, const uint8_t* src, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 4, dst += 2)
    {
        // Red lands in bits 0 to 4, green in 5 to 10 and blue in 11 to 15. For the pixel (255,
        // 128, 0), narrow gives 31, 32 and 0, so w is 31 + 32 * 32 = 1055.
        const uint16_t w = uint16_t(narrow(src[0], 31.0f) | narrow(src[1], 63.0f) << 5 | narrow(src[2], 31.0f) << 11);
        std::memcpy(dst, &w, 2);
    }
}

// The two buffers must not be the same: dst[0] is written before src[0] is read, so an in-place
// run would lose the red byte.
void plainRgba8ToBgra8(uint8_t* dst, const uint8_t* src, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 4, dst += 4)
        dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
}

void converter(benchmark::State& state, const char* to)
{
    vyxBenchStartGfx();
    Level src("r8g8b8a8"), dst(to);
    const std::vector<uint8_t> pixels = randomPixels();
    // One copy fills the whole level, which relies on its rows lying back to back at 1024 * 4
    // bytes.
    std::memcpy(src.begin.getLevelData(), pixels.data(), pixels.size());
    const kqImage2ConvertFunction fn = src.begin._format->getConvertFunction(dst.begin._format);
    if (!fn)
        return state.SkipWithError("no converter registered");
    for (auto _ : state)
    {
        fn(dst.begin, src.begin);
        benchmark::DoNotOptimize(dst.begin._data);
        benchmark::ClobberMemory();
    }
    // Source bytes are counted here and in plain, 4 MiB an iteration, so the rates compare even
    // where the output has only two bytes a pixel.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// Plain is a template argument, so the compiler knows the callee and can inline it. DstBytes must
// equal the bytes Plain writes for a pixel, or dst has the wrong size.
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

void BM_Convert_RGBA8_R5G6B5(benchmark::State& state) { converter(state, "r5g6b5"); }
void BM_Convert_RGBA8_R5G6B5_Plain(benchmark::State& state) { plain<plainRgba8ToR5G6B5, 2>(state); }
void BM_Convert_RGBA8_BGRA8_dx(benchmark::State& state) { converter(state, "b8g8r8a8_dx"); }
void BM_Convert_RGBA8_BGRA8_dx_Plain(benchmark::State& state) { plain<plainRgba8ToBgra8, 4>(state); }
} // namespace

BENCHMARK(BM_Convert_RGBA8_R5G6B5);
BENCHMARK(BM_Convert_RGBA8_R5G6B5_Plain);
BENCHMARK(BM_Convert_RGBA8_BGRA8_dx);
BENCHMARK(BM_Convert_RGBA8_BGRA8_dx_Plain);
