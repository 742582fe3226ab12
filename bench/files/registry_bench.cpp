// Loading a 1 MiB configuration into the registry against a bare rapidxml parse of the
// same text (both copy the text first, as parsing in place consumes it).
#include <benchmark/benchmark.h>

#include "bench/files/support_rapidxml.h"

#include <cstring>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/text/kqRegistry.h"

using namespace Vyx::Core;

namespace
{

// The text is built on the first call and kept for the whole run, so the parse and the load work
// on identical bytes and no timed loop pays for generating them.
const std::string& configurationText()
{
    static const std::string text = []
    {
        std::string t = "<?xml version=\"1.0\"?>\n<!-- generated configuration -->\n<Quorin>\n";
        // The size is tested before a section is added, so the text ends slightly past 1 MiB. A
        // section takes roughly 600 bytes, which gives well over 1,500 of them.
        for (int s = 0; t.size() < 1024 * 1024; ++s)
        {
            // The &amp; gives each section a name with an entity to translate, so the parse is not
            // limited to plain text.
            t += "  <Section" + std::to_string(s) + " enabled=\"true\" level=\"" + std::to_string(s % 9) +
                 "\" ratio=\"0.25000000\" name=\"section &amp; " + std::to_string(s) + "\">\n";
            t += "    <!-- list of items -->\n";
            for (int i = 0; i < 8; ++i)
                t += "    <Item id=\"" + std::to_string(i) + "\" path=\"host:/data/file" + std::to_string(i) +
                     ".kqz\">text " + std::to_string(i) + "</Item>\n";
            t += "  </Section" + std::to_string(s) + ">\n";
        }
        t += "</Quorin>\n";
        return t;
    }();
    return text;
}

void BM_RapidXml_Parse(benchmark::State& state)
{
    benchRapidXmlParse(state, configurationText());
}
BENCHMARK(BM_RapidXml_Parse);

void BM_Registry_Load(benchmark::State& state)
{
    const std::string& text = configurationText();
    kqRegistry registry;
    for (auto _ : state)
    {
        if (registry.loadText(text.data(), text.size()) != kSuccess)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(registry.getRoot());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Registry_Load);

void BM_Registry_ReadSetting(benchmark::State& state)
{
    const std::string& text = configurationText();
    kqRegistry registry;
    registry.loadText(text.data(), text.size());
    for (auto _ : state)
    {
        int level = 0;
        // Section500 must exist in the generated text; its level was written as 500 % 9, so the
        // lookup reads 5. The registry is filled before the loop, leaving the load out of the
        // time.
        registry.getInt("Section500", "level", level);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_Registry_ReadSetting);

} // namespace
