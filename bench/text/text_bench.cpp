// The text engine at a label's size: a label laid out into its width (wrapped over lines, and
// on one line with its tail truncated), as the kit does when a label's text changes.
#include <benchmark/benchmark.h>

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

} // namespace
