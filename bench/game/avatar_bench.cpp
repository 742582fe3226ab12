// Avatar compositing: one 256 x 256 piece texture with its mip chain, tinted through an index
// image (overlay slots and the skin curve), one blend layer pasted over it and the mips
// rebuilt (BM_CompositePiece_256), against the same arithmetic over plain arrays
// (BM_CompositeLoop). Goal: within 1.5 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/support/bench_core.h"
#include "game/core/GameRegistration.h"
#include "game/presentation/AvatarCompositing.h"
#include "game/presentation/tests/support_avatar_images.h"

using namespace Vyx;

namespace
{

constexpr uint16_t kSide = 256;
constexpr uint16_t kLevels = 9; // 256 down to 1

void startGame()
{
    vyxBenchStartCore();
    // Classes are registered once per process, however often the library calls the benchmark
    // function; the static's initialiser runs on the first call only.
    static const bool registered = []
    {
        Game::registerGameClasses();
        return true;
    }();
    benchmark::DoNotOptimize(registered);
}

// Slots by texel: a quarter untinted, a quarter skin, the rest two overlay slots.
uint8_t slotOf(uint32_t x, uint32_t y)
{
    // Slots come in squares of 16 texels that repeat along diagonals: at x = 20, y = 40 the sum is
    // 1 + 2 = 3, giving slot 5.
    switch ((x / 16 + y / 16) % 4)
    {
    case 0: return 0;
    case 1: return 26;
    case 2: return 3;
    default: return 5;
    }
}

void fillPalette(Math::kqVec4f palette[32])
{
    // Red rises and blue falls with the slot, so slots differ in colour: slot 0 is (0, 0.5, 1) and
    // slot 31 is (1, 0.5, 0).
    for (int32_t k = 0; k < 32; ++k)
        palette[k] = Math::kqVec4f{float(k) / 31.0f, 0.5f, 1.0f - float(k) / 31.0f, 1.0f};
}

void BM_CompositePiece_256(benchmark::State& state)
{
    startGame();
    Math::kqVec4f palette[32];
    fillPalette(palette);
    Gfx::kqImage2* dest = Game::Test::makeImage("r8g8b8a8_zorva", kSide, kSide, kLevels, [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x), t[1] = uint8_t(y), t[2] = uint8_t(x ^ y), t[3] = 255;
    });
    Gfx::kqImage2* index = Game::Test::makeImage("l8_zorva", kSide, kSide, 1, [](uint32_t x, uint32_t y, uint8_t* t) { *t = slotOf(x, y); });
    Gfx::kqImage2* blend = Game::Test::makeImage("r8g8b8a8_zorva", kSide, kSide, kLevels, [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = 200, t[1] = uint8_t(x + y), t[2] = 40, t[3] = uint8_t((x * 7) & 0xff);
    });
    // Half the size of the destination, so one index texel covers 2 x 2 destination texels; all of
    // them name slot 7.
    Gfx::kqImage2* blendIndex = Game::Test::makeImage("l8_zorva", kSide / 2, kSide / 2, 1, [](uint32_t, uint32_t, uint8_t* t) { *t = 7; });
    for (auto _ : state)
    {
        uint32_t used = Game::compositeImage(index, dest, palette, 32, nullptr);
        used |= Game::compositeImage(blendIndex, dest, palette, 32, blend);
        benchmark::DoNotOptimize(used);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    for (Gfx::kqImage2* image : {dest, index, blend, blendIndex})
        image->release();
}
BENCHMARK(BM_CompositePiece_256);

// The same passes over plain arrays: channels, palette, overlay, skin curve, paste, mips.
void BM_CompositeLoop(benchmark::State& state)
{
    Math::kqVec4f palette[32];
    fillPalette(palette);
    std::vector<std::vector<uint32_t>> levels;
    // Halving 1 gives 0, which ends the loop after nine levels, as many as kLevels.
    for (uint32_t side = kSide; side >= 1; side /= 2)
        levels.emplace_back(size_t(side) * side, 0xff000000u);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            levels[0][y * kSide + x] = x | y << 8 | (x ^ y) << 16 | 0xffu << 24;
    std::vector<uint32_t> blend(size_t(kSide) * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            blend[y * kSide + x] = 200u | ((x + y) & 0xff) << 8 | 40u << 16 | ((x * 7) & 0xff) << 24;
    std::vector<uint8_t> index(size_t(kSide) * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            index[y * kSide + x] = slotOf(x, y);
    const Game::TexelTint tint{255, 127};
    // One pass tints the top level, rebuilds every smaller level and returns a mask of the slots
    // met. Without src the destination's own texels are tinted in place; with src its texels are
    // tinted and then pasted over the destination.
    auto pass = [&](const uint8_t* idx, int shift, const uint32_t* src) {
        uint32_t used = 0;
        uint32_t* d = levels[0].data();
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
            {
                const uint32_t dv = d[y * kSide + x];
                const uint32_t sv = src ? src[y * kSide + x] : dv;
                // The shift maps a destination texel to a smaller index image: with shift 1, x =
                // 200 and y = 100 read entry 50 * 128 + 100 = 6500.
                const uint32_t k = idx[(y >> shift) * (kSide >> shift) + (x >> shift)];
                int32_t o[3];
                for (int c = 0; c < 3; ++c)
                {
                    const int32_t s = int32_t((sv >> (8 * c)) & 0xff);
                    const float v = c == 0 ? palette[k].x : c == 1 ? palette[k].y : palette[k].z;
                    // Slot 0 leaves the channel alone and slot 26 takes the skin curve with the
                    // float colour. Other slots use the overlay with the colour cut to an integer,
                    // 0.5 becoming 127.
                    o[c] = k == 0 ? s : k == 26 ? Game::TexelTint::skin(c, s, v) : tint.overlay(s, int32_t(v * 255.0f));
                    if (src)
                        o[c] = tint.paste(int32_t((dv >> (8 * c)) & 0xff), o[c], int32_t(sv >> 24));
                }
                // Slot 0 means untinted and is not recorded. The first pass meets slots 3, 5 and
                // 26, the second adds bit 7.
                if (k)
                    used |= 1u << k;
                // Destination alpha is kept, source alpha serving only as the paste weight. Each
                // channel must lie in 0 to 255, or its bits would spill into its neighbours.
                d[y * kSide + x] = uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16 | (dv & 0xff000000u);
            }
        // Levels must be rebuilt from large to small, since each one averages the level just
        // finished.
        for (size_t l = 1; l < levels.size(); ++l)
        {
            const uint32_t pw = kSide >> (l - 1), w = std::max(1u, pw / 2);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(levels[l - 1].data());
            uint8_t* q = reinterpret_cast<uint8_t*>(levels[l].data());
            for (uint32_t y = 0; y < w; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    for (int b = 0; b < 4; ++b)
                    {
                        const uint32_t x1 = std::min(2 * x + 1, pw - 1), y1 = std::min(2 * y + 1, pw - 1);
                        // Adding 2 before the shift rounds to nearest: 10, 11, 11, 11 sum to 43
                        // and give 11, where plain truncation gives 10. Four times 255 still gives
                        // 255, so the byte cannot overflow.
                        q[(y * w + x) * 4 + b] = uint8_t((p[(2 * y * pw + 2 * x) * 4 + b] + p[(2 * y * pw + x1) * 4 + b] +
                                                          p[(y1 * pw + 2 * x) * 4 + b] + p[(y1 * pw + x1) * 4 + b] + 2) >> 2);
                    }
        }
        return used;
    };
    std::vector<uint8_t> blendIndex(size_t(kSide / 2) * (kSide / 2), 7);
    for (auto _ : state)
    {
        // Levels are not reset between rounds: the paste works on the tinted result, and the next
        // round starts from what the paste left.
        uint32_t used = pass(index.data(), 0, nullptr);
        used |= pass(blendIndex.data(), 1, blend.data());
        benchmark::DoNotOptimize(used);
        benchmark::DoNotOptimize(levels[0].data());
    }
    // Counts top-level texels once per round, although two passes and the mips are timed;
    // BM_CompositePiece_256 counts the same way, so the rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_CompositeLoop);

} // namespace
