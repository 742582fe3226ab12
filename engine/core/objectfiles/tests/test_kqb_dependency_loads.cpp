// Binary files that depend on others: what a read loads for its dependencies goes again with
// the directory that was read.
#include <string>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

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
// A file at path with one child, depending on the named directory at depPath when given.
void writeFile(const char* path, const char* depName = nullptr, const char* depPath = nullptr)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    d->appendNamedObject(c, kqName("child"));
    c->release();
    if (depName)
    {
        kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
        dep->setName(depName);
        dep->setPathString(depPath);
        d->addDependency(dep);
        dep->release();
    }
    std::string error;
    EXPECT_EQ(kqKQBWriteFile(d, path, kqKQBWriteOptions{}, error), kSuccess) << error;
    d->release();
}

bool reported(const char* text)
{
    for (const std::string& t : kqReportCapture::texts())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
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

TEST_F(KqbDependencyLoads, ADependencyNamedAfterADirectoryOfAnotherFileIsNeverReadIntoIt)
{
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    // n2, read as "dep", names "dep" at c: c is not read into n2's directory. The read of n2
    // fails; n1 goes on without it, as it does without any dependency that cannot be loaded.
    writeFile("ram:/names/n1.kqb", "dep", "ram:/names/n2.kqb");
    writeFile("ram:/names/n2.kqb", "dep", "ram:/names/c.kqb");
    writeFile("ram:/names/c.kqb");
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqReportCapture::start();
    kqResult result = kqObjectDirectory::read(d, "ram:/names/n1.kqb", kBlocking, nullptr, false);
    kqReportCapture::stop();
    EXPECT_EQ(result, kSuccess);
    EXPECT_EQ(d->getObjectCount(), 1);
    EXPECT_EQ(d->getDependencyCount(), 0) << "a dependency holding two files' objects";
    EXPECT_TRUE(reported("is loaded from another file"));
    d->release();
    EXPECT_EQ(manager->findName("dep"), nullptr);

    // The name already loaded from another file: the read naming it fails and the loaded
    // directory keeps its own objects only.
    writeFile("ram:/names/m.kqb", "dep", "ram:/names/c.kqb");
    writeFile("ram:/names/other.kqb");
    kqObjectDirectory* other = manager->load("ram:/names/other.kqb", "dep", kBlocking, nullptr, true, true);
    ASSERT_NE(other, nullptr);
    d = kqObjectDirectory::instantiateFromPool();
    kqReportCapture::start();
    result = kqObjectDirectory::read(d, "ram:/names/m.kqb", kBlocking, nullptr, false);
    kqReportCapture::stop();
    EXPECT_EQ(result, kFailure);
    EXPECT_TRUE(reported("is loaded from another file"));
    EXPECT_EQ(d->getObjectCount(), 0);
    EXPECT_EQ(other->getObjectCount(), 1) << "another file was read into the loaded directory";
    d->release();
    manager->remove(other);
    other->release();
    EXPECT_EQ(manager->findName("dep"), nullptr);
}

} // namespace Vyx::Core::Test
