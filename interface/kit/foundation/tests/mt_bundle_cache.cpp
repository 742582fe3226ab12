// What is kept of bundles' files across threads: lookups of the same keys from several
// threads answer one value per key, while another thread announces changes that drop them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/kit/foundation/BundleCache.h"

using namespace Vyx::Kit;

namespace
{
struct Read
{
    std::string key;
    uint64_t generation; // the generation the read began in
};
} // namespace

TEST(KitBundleCacheThreads, LookupsShareOneReadPerKeyWhileChangesDropThem)
{
    BundleCache<Read> cache;
    const std::string keys[] = {"A.kqx", "B.kqx", "icon.png"};
    std::atomic<int> reads{0}, wrong{0};
    auto find = [&](const std::string& key) {
        return cache.find(key, [&] {
            ++reads;
            return std::make_shared<const Read>(Read{key, Bundle::generation()});
        });
    };
    auto lookups = [&](int rounds) {
        for (int i = 0; i < rounds; ++i)
            for (const std::string& key : keys)
            {
                const uint64_t before = Bundle::generation();
                std::shared_ptr<const Read> r = find(key);
                // The right file, read no earlier than the last change seen before asking.
                if (!r || r->key != key || r->generation < before)
                    ++wrong;
            }
    };

    // Without changes: each key is read at most once per thread, and all answer the first kept.
    Bundle::resourcesChanged();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(lookups, 200);
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(reads.load(), 4 * 3);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(find("A.kqx"), find("A.kqx"));

    // With changes announced meanwhile: never a value of another key or of an older file.
    std::atomic<bool> done{false};
    std::thread changes([&] {
        while (!done.load())
        {
            Bundle::resourcesChanged();
            std::this_thread::yield();
        }
    });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(lookups, 300);
    for (std::thread& t : threads)
        t.join();
    done = true;
    changes.join();
    EXPECT_EQ(wrong.load(), 0);

    // After the last change every key is read again once.
    Bundle::resourcesChanged();
    const int before = reads.load();
    for (int i = 0; i < 3; ++i)
        for (const std::string& key : keys)
            find(key);
    EXPECT_EQ(reads.load() - before, 3);
}
