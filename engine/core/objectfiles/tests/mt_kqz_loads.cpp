// Platform object files loaded from several threads at once, blocking (their pieces read by
// the file context's service thread while each thread checks what has landed) and step by
// step (driving the file context as the game does): every load gives what one thread gives.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

using KqzThreads = ObjectFilesTest;

TEST_F(KqzThreads, LoadsOnManyThreadsGiveWhatOneThreadGives)
{
    constexpr int kObjects = 120;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < kObjects; ++i)
    {
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = i;
        ASSERT_EQ(fillBytes(h, "_bytes", 300, 1, i), kSuccess);
        auto* c = kqTestChild::instantiateFromPool();
        c->_value = i;
        h->_pair[0] = c; // the holder's own reference
        d->appendNamedObject(h, kqName(("holder " + std::to_string(i)).c_str()));
        h->release();
    }
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_EQ(kqKQZBuildFile(d, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, file, error), kSuccess) << error;
    putFile("ram:/threads.kqz", std::string(file.begin(), file.end()));
    kqKQZPiecesForTest(2048, false);
    kqFileContext* files = kqFileContext::getInstance();
    auto loadOnce = [&](bool blocking) {
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(back, "ram:/threads.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
        // Until the load ends, however slowly the service thread gets its turns (a count of
        // turns ran out on a loaded machine), within a generous time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (result == kSuccess && back->_loader && std::chrono::steady_clock::now() < deadline)
        {
            files->update();
            result = kqObjectDirectory::updateRead(back, kNonBlocking);
            std::this_thread::yield();
        }
        bool same = result == kSuccess && back->getObjectCount() == kObjects;
        for (int32_t i = 0; same && i < kObjects; ++i)
            same = d->getObject(i)->isAlikeDeep(back->getObject(i));
        back->release();
        return same;
    };
    ASSERT_TRUE(loadOnce(true));
    constexpr int kThreads = 4, kRounds = 6;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
                wrong[size_t(t)] += !loadOnce(t % 2 == 0 || i % 3 == 0);
        });
    for (std::thread& t : threads)
        t.join();
    kqKQZPiecesForTest(0, false);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    d->release();
}

} // namespace Vyx::Core::Test
