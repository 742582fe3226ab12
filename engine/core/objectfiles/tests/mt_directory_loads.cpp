// Holders of a loaded directory take and let go of their load references from many threads.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

using DirectoryLoads = ObjectFilesTest;

TEST_F(DirectoryLoads, LoadReferencesCountExactlyAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    kqDirectory* d = kqDirectory::instantiateFromPool();
    d->addLoadReference(); // the first holder keeps it loaded throughout
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([d] {
            for (int i = 0; i < kRounds; ++i)
                d->addLoadReference();
            for (int i = 0; i < kRounds; ++i)
                EXPECT_GE(d->releaseLoadReference(), 1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(d->getLoadedRefCount(), 1);
    EXPECT_EQ(d->releaseLoadReference(), 0);
    EXPECT_EQ(d->getLoadedRefCount(), 0);
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(DirectoryLoads, FirstReadsOnSeveralThreadsAtOnceEachFindTheirLoader)
{
    // A directory written as text, read by four threads at once right after the table of
    // loaders was let go: the first of them fills it again, and none may read before that.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* child = kqTestChild::instantiateFromPool();
    child->_value = 17;
    d->appendNamedObject(child, kqName("child"));
    child->release();
    putFile("ram:/first.kqx", writeToText(d, "ram:/first.kqx"));
    d->release();
    constexpr int kThreads = 4, kRounds = 40;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        kqObjectLoader::releaseLoaders();
        std::atomic<int> ready{0}, wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
                wrong += kqObjectDirectory::read(back, "ram:/first.kqx", kBlocking, nullptr, false) != kSuccess ||
                         back->getObjectCount() != 1;
                back->release();
            });
        for (std::thread& t : threads)
            t.join();
        failed += wrong.load();
    }
    EXPECT_EQ(failed, 0);
}

} // namespace Vyx::Core::Test
