// Binary files that depend on others: what a read loads for its dependencies goes again with
// the directory that was read.
#include <string>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

using KqbDependencyLoads = BlockCountedTest;

namespace
{
// f<i>.kqb for i below files, each with one child and depending on the next.
void writeChain(int files)
{
    for (int i = 0; i < files; ++i)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        c->_value = i;
        d->appendNamedObject(c, kqName("child"));
        c->release();
        if (i + 1 < files)
        {
            kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
            std::string next = "f" + std::to_string(i + 1);
            dep->setName(next.c_str());
            dep->setPathString((next + ".kqb").c_str());
            d->addDependency(dep);
            dep->release();
        }
        std::string error;
        std::string path = "ram:/loads/f" + std::to_string(i) + ".kqb";
        EXPECT_EQ(kqKQBWriteFile(d, path.c_str(), kqKQBWriteOptions{}, error), kSuccess) << error;
        d->release();
    }
}
} // namespace

TEST_F(KqbDependencyLoads, EveryFileOfAChainGoesWithTheDirectoryRead)
{
    // Read twice into two directories: the second read shares the loaded chain.
    const int files = 4;
    writeChain(files);
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    kqObjectDirectory* first = kqObjectDirectory::instantiateFromPool();
    kqObjectDirectory* second = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(kqKQBReadFile("ram:/loads/f0.kqb", first, kqKQBReadOptions{}, error), kSuccess) << error;
    ASSERT_EQ(kqKQBReadFile("ram:/loads/f0.kqb", second, kqKQBReadOptions{}, error), kSuccess) << error;
    ASSERT_GE(first->getDependencyCount(), 1);
    EXPECT_EQ(first->getDependency(0), second->getDependency(0));
    first->release();
    kqObjectDirectory* f1 = manager->findName("f1");
    EXPECT_NE(f1, nullptr) << "still held by the second directory";
    kqReleaseObject(f1);
    second->release();
    for (int i = 1; i < files; ++i)
    {
        std::string name = "f" + std::to_string(i);
        EXPECT_EQ(manager->findName(name.c_str()), nullptr) << name << " outlived every file that held it";
    }
}

} // namespace Vyx::Core::Test
