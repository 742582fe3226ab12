// Decoding the nibble-packed location lists of a .kqz: 100,000 locations shaped like the
// loader's benchmark file (per item one virtual table, one string and three offsets, mostly
// numbers of one or two nibbles), each bounds-checked and appended as the loader does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;
using namespace Vyx::Core::kqKQZ;

namespace
{

constexpr uint32_t kItems = 20000;

struct NibbleLists
{
    std::vector<uint8_t> vtables, strings, offsets;
    NibbleLists()
    {
        std::vector<uint32_t> v, s, o;
        // An item: a 48-byte object, then its 1 KiB block; the stride varies a little.
        uint32_t at = encode(1, 8);
        for (uint32_t i = 0; i < kItems; ++i)
        {
            v.push_back(at);
            s.push_back(at + 16);
            o.push_back(at + 24);
            o.push_back(at + 40);
            o.push_back(at + 48 + 8);
            at += 48 + 16 + 8 * (i % 3);
        }
        v.push_back(at); // the root
        vtables = pack(v), strings = pack(s), offsets = pack(o);
    }
    static std::vector<uint8_t> pack(const std::vector<uint32_t>& locations)
    {
        kqKQZNibbleWriter w;
        w.putLocations(locations.data(), locations.size());
        return w.finish();
    }
};

bool decode(const std::vector<uint8_t>& bytes, uint32_t count, std::vector<uint32_t>& out)
{
    out.clear();
    return kqKQZNibbleReader(bytes.data(), bytes.size()).forEachLocation(count, [&](uint32_t location) {
        if (offsetOf(location) < 4 || (location & 3u))
            return false;
        out.push_back(location);
        return true;
    });
}

void BM_Kqz_Nibbles(benchmark::State& state)
{
    kqCoreParameters saved = kqGetCoreParameters();
    kqCoreRegister(kqCoreHeaderVersion);
    {
        NibbleLists lists;
        std::vector<uint32_t> out;
        out.reserve(3 * kItems);
        for (auto _ : state)
        {
            bool ok = decode(lists.vtables, kItems + 1, out);
            ok = decode(lists.strings, kItems, out) && ok;
            ok = decode(lists.offsets, 3 * kItems, out) && ok;
            benchmark::DoNotOptimize(out.data());
            if (!ok)
            {
                state.SkipWithError("a list did not decode");
                break;
            }
        }
        constexpr int64_t kLocations = 5 * kItems + 1;
        state.SetItemsProcessed(int64_t(state.iterations()) * kLocations);
        state.counters["per_location"] = benchmark::Counter(double(state.iterations()) * kLocations,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    kqCoreUnregister();
    kqGetCoreParameters() = saved;
}
BENCHMARK(BM_Kqz_Nibbles)->Unit(benchmark::kMicrosecond);

} // namespace
