// Materials read on several threads at once, and a read stepped on another thread than the
// one that started it: each material names the file its own read took.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/material/tests/support_material_folder.h"
#include <unistd.h>

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Writes materials to files through object directories, reads them back away from the main thread
// and compares getReadFrom() with the path handed to the read. The base fixture makes the
// temporary folder, calls fillFolder() before the core starts and checks for leftover blocks at
// the end, so what a test creates it must also release. One test keeps each thread on a file of
// its own; the other starts a read here, lets a second thread finish it and joins that thread
// before looking at the result.
class MaterialReadsOnThreads : public Vyx::Sg::Test::MaterialFolderTest
{
protected:
    MaterialReadsOnThreads() : MaterialFolderTest("/tmp/kq-material-mt-XXXXXX") {}
    void fillFolder() override
    {
        for (int i = 0; i < kFiles; ++i)
            std::filesystem::create_directories(_folder + "/f" + std::to_string(i));
    }
    static constexpr int kFiles = 6;
    // Index i picks the folder and cycles through three extensions: i = 4 gives host:/f4/m.kqb.
    // With six files, two threads read each format.
    static std::string fileOf(int i)
    {
        static const char* const kinds[] = {"kqx", "kqb", "kqz"};
        return "host:/f" + std::to_string(i) + "/m." + kinds[i % 3];
    }
};

// Null for a null directory or one without such a material. No reference is added, so the result
// must not be used after the directory is released.
kqDiffuseMaterial* firstMaterial(Core::kqObjectDirectory* d)
{
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (auto* m = kqAs<kqDiffuseMaterial>(d->getObject(i)))
            return m;
    return nullptr;
}

TEST_F(MaterialReadsOnThreads, EachReadNamesItsOwnFile)
{
    for (int i = 0; i < kFiles; ++i)
    {
        kqDiffuseMaterial* m = kqDiffuseMaterial::instantiateFromPool(nullptr);
        Core::kqObjectDirectory* out = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(out->appendObject(m, Core::kAutoGenerateName), Core::kSuccess);
        ASSERT_EQ(Core::kqObjectDirectory::write(out, fileOf(i).c_str(), 0, nullptr), Core::kSuccess);
        out->release();
        m->release();
    }
    // One slot per file and round, 6 * 4 = 24, sized before the threads start. Thread t writes
    // only slots t * 4 to t * 4 + 3, so the vector needs no lock.
    std::vector<std::string> seen(kFiles * 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < kFiles; ++t)
        threads.emplace_back(
            [t, &seen]
            {
                for (int round = 0; round < 4; ++round)
                {
                    Core::kqObjectDirectory* in = Core::kqObjectDirectory::instantiateFromPool();
                    // A failed read or a missing material leaves the slot empty, which the
                    // comparison after the joins reports. The path is copied into the slot before
                    // the directory is released.
                    if (Core::kqObjectDirectory::read(in, fileOf(t).c_str(), Core::kBlocking, nullptr, false) ==
                        Core::kSuccess)
                        if (kqDiffuseMaterial* m = firstMaterial(in))
                            seen[size_t(t * 4 + round)] = m->getReadFrom();
                    in->release();
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kFiles; ++t)
        for (int round = 0; round < 4; ++round)
            EXPECT_EQ(seen[size_t(t * 4 + round)], fileOf(t)) << t << " " << round;
}

TEST_F(MaterialReadsOnThreads, AReadSteppedOnAnotherThreadNamesItsFile)
{
    const std::string file = "host:/f0/m.kqz";
    {
        kqDiffuseMaterial* m = kqDiffuseMaterial::instantiateFromPool(nullptr);
        Core::kqObjectDirectory* out = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(out->appendObject(m, Core::kAutoGenerateName), Core::kSuccess);
        ASSERT_EQ(Core::kqObjectDirectory::write(out, file.c_str(), 0, nullptr), Core::kSuccess);
        out->release();
        m->release();
    }
    Core::kqObjectDirectory* in = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqResult result = Core::kqObjectDirectory::read(in, file.c_str(), Core::kNonBlocking, nullptr, false);
    std::thread([&]
                {
                    // A set _loader means the read is still going on. The turn limit keeps a read
                    // that never finishes from hanging the test.
                    for (int turn = 0; result == Core::kSuccess && in->_loader && turn < 100000; ++turn)
                    {
                        Core::kqFileContext::getInstance()->update();
                        result = Core::kqObjectDirectory::updateRead(in, Core::kNonBlocking);
                    }
                })
        .join();
    ASSERT_EQ(result, Core::kSuccess);
    kqDiffuseMaterial* m = firstMaterial(in);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getReadFrom(), file);
    in->release();
}

} // namespace
