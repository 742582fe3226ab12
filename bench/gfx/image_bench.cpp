// The format registry's name lookup against a standard hash map of the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;

namespace
{

// Every pixel format registered once for the whole program; their names in registry order.
const std::vector<std::string>& formatNames()
{
    static const std::vector<std::string> names = []
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        kqGfxRegister();
        std::vector<std::string> all;
        for (int32_t i = 0; i < kqMetaImage::getMetaImageCount(); ++i)
            all.emplace_back(kqMetaImage::getMetaImage(i)->getName());
        return all;
    }();
    return names;
}

void BM_FindByName(benchmark::State& state)
{
    const std::vector<std::string>& names = formatNames();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(kqMetaImage::findByName(names[i].c_str()));
        if (++i == names.size())
            i = 0;
    }
    state.counters["formats"] = double(names.size());
}
BENCHMARK(BM_FindByName);

// The same lookups by C string (a std::string key is made per lookup, as a caller with a
// name from a file would).
void BM_FindByName_UnorderedMap(benchmark::State& state)
{
    const std::vector<std::string>& names = formatNames();
    std::unordered_map<std::string, int> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n], int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = map.find(names[i].c_str());
        benchmark::DoNotOptimize(it);
        if (++i == names.size())
            i = 0;
    }
}
BENCHMARK(BM_FindByName_UnorderedMap);

} // namespace
