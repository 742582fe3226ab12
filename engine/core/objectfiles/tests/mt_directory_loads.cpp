// Holders of a loaded directory take and let go of their load references from many threads.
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
