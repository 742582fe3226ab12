// Lookups from many threads at once read the registry and change nothing: the index is
// built by registration, never by a lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/gfx/image/tests/support_formats.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

using FormatLookups = ImageRegistryTest;

TEST_F(FormatLookups, ThreadsLookUpWhileNothingRegisters)
{
    auto* zorva = static_cast<kqPlatformMetaImage*>(format("test_rgba_zorva"));
    zorva->_platformEnum = 0x19081401;
    const auto* table = kqMetaImageInfo::get()->_metaImagesTable;
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&, t]
            {
                const char* names[] = {"test_rgba", "test_rgb_", "test_p8", "test_rgba_tile_ps3"};
                for (int i = 0; i < 3000; ++i)
                {
                    const char* name = names[(i + t) % 4];
                    bool expected = (i + t) % 4 != 1;
                    if ((kqMetaImage::findByName(name) != nullptr) != expected)
                        misses.fetch_add(1);
                    if (kqMetaImage::findByPlatformEnum(0x19081401) != zorva)
                        misses.fetch_add(1);
                    if (format("test_rgba")->getBestPlatformFormat(KQ_GFX_PLATFORM_ZORVA, 8, 8) != zorva)
                        misses.fetch_add(1);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(kqMetaImageInfo::get()->_metaImagesTable, table);
}

} // namespace
