// The text engine at a label's size: a label laid out into its width (wrapped over lines, and
// on one line with its tail truncated), as the kit does when a label's text changes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/vxt.h"

namespace
{

constexpr const char* kLabel = "Select a song to play from the list below, or tap back";

vxt::Font& font()
{
    static vxt::FontLibrary lib;
    return *lib.font("HelveticaNeue", 14);
}

void layout(benchmark::State& state, vxt::LineBreak mode, int lines)
{
    vxt::LayoutParams p;
    p.width = 200;
    p.mode = mode;
    p.maxLines = lines;
    for (auto _ : state)
        benchmark::DoNotOptimize(vxt::layoutText(font(), kLabel, p));
}

void BM_TextLayout_Wrapped(benchmark::State& state)
{
    layout(state, vxt::LineBreak::WordWrap, 0);
}
BENCHMARK(BM_TextLayout_Wrapped);

void BM_TextLayout_TailTruncated(benchmark::State& state)
{
    layout(state, vxt::LineBreak::TruncateTail, 1);
}
BENCHMARK(BM_TextLayout_TailTruncated);

// A huge text cut to 100 pt (decision 1670): the cut is a binary search over the candidates.
std::string hugeText(size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += "Wave To AV cafe\xCC\x81 ";
    return s;
}

void BM_TruncateToWidth_Huge(benchmark::State& state)
{
    const std::string text = hugeText(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vxt::truncateToWidth(font(), text, 100));
}
BENCHMARK(BM_TruncateToWidth_Huge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TextLayout_TailTruncated_Huge(benchmark::State& state)
{
    const std::string text = hugeText(size_t(state.range(0)));
    vxt::LayoutParams p;
    p.width = 100;
    p.mode = vxt::LineBreak::TruncateTail;
    p.maxLines = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(vxt::layoutText(font(), text, p));
}
BENCHMARK(BM_TextLayout_TailTruncated_Huge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
