// Binary files read and written from several threads at once, each into its own directory:
// no read shares working state with another.
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

using KqbThreads = ObjectFilesTest;

TEST_F(KqbThreads, ReadsAndWritesOnManyThreadsGiveWhatOneThreadGives)
{
    // Blocks naming earlier blocks, of a class this program lacks (read blind), in both
    // byte orders. (Files with handles are not used: the handle manager's table is not
    // written from several threads here.)
    forEachSeedClass([](kqMetaObject*) {}); // the classes a file may make, registered
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::ifstream in(self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/earlier_chain.kqb", std::ios::binary);
    std::vector<std::vector<uint8_t>> files(1);
    files[0].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(files[0].size(), 48u);
    std::string error;
    auto roundTrip = [](const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, std::string& why)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqKQBReadOptions read;
        read.blindObjects = true;
        read.chunkSize = 97;
        kqResult r = kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/threads.kqb", d, read, why);
        if (r == kSuccess)
            r = kqKQBBuildFile(d, {}, out, why);
        for (kqObject* o : *d)
            if (o)
                o->reset();
        d->release();
        return r;
    };
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqKQBReadOptions read;
        read.blindObjects = true;
        ASSERT_EQ(kqKQBReadBytes(files[0].data(), files[0].size(), "ram:/threads.kqb", d, read, error), kSuccess) << error;
        kqKQBWriteOptions big;
        big.bigEndian = true;
        files.emplace_back();
        ASSERT_EQ(kqKQBBuildFile(d, big, files.back(), error), kSuccess) << error;
        for (kqObject* o : *d)
            if (o)
                o->reset();
        d->release();
    }
    std::vector<std::vector<uint8_t>> expected(files.size());
    for (size_t f = 0; f < files.size(); ++f)
        ASSERT_EQ(roundTrip(files[f], expected[f], error), kSuccess) << error;
    constexpr int kThreads = 4, kRounds = 8;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    size_t f = size_t(t + i) % files.size();
                    std::vector<uint8_t> out;
                    std::string why;
                    if (roundTrip(files[f], out, why) != kSuccess || out != expected[f])
                        ++wrong[size_t(t)];
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
}

} // namespace Vyx::Core::Test
