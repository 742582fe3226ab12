// Platform object files whose dependency is named after a directory that is still loading
// or was loaded from another file: the load fails with a message, and no file is ever read
// into a directory another load is filling.
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

using KqzDependencyNames = BlockCountedTest;

namespace
{

// Only the path is required, so {"ram:/dn/c.kqz"} describes a file with no dependency. When
// dependencyName is set, dependencyPath must be set too, because fileOf passes both on.
struct File
{
    // Where the tests put the file; fileOf itself does not read it.
    const char* path;
    const char* dependencyName = nullptr; // null: none
    const char* dependencyPath = nullptr;
};

// A file holding one child named "child", depending on the named directory when given.
std::string fileOf(const File& f)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool();
    c->_value = 7;
    d->appendNamedObject(c, kqName("child"));
    c->release();
    if (f.dependencyName)
    {
        // The dependency is an empty directory carrying just a name and a path. Nothing is read
        // from that path here, so two files can name each other before either has been put.
        kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
        dep->setName(f.dependencyName);
        dep->setPathString(f.dependencyPath);
        d->addDependency(dep);
        dep->release();
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(kqKQZBuildFile(d, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, bytes, error), kSuccess) << error;
    d->release();
    return std::string(bytes.begin(), bytes.end());
}

bool registered(const char* name)
{
    kqObjectDirectory* d = kqObjectStreamManager::getInstance()->findName(name);
    // The reference is dropped before the answer is given; afterwards d is only compared with
    // null, never dereferenced.
    kqReleaseObject(d);
    return d != nullptr;
}

// Matches a fragment of any captured report, so callers need not know the paths or names around
// it.
bool reported(const char* text)
{
    for (const std::string& t : kqReportCapture::texts())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(KqzDependencyNames, ADependencyStillLoadingOrLoadedFromAnotherFileFailsTheLoad)
{
    struct Case
    {
        const char* what;
        // files[0] is the one loaded; the others are reached through dependencies or the preload.
        // In the n1 case, n1.kqz asks for "dep" from n2.kqz, and n2.kqz, being read into "dep",
        // asks for "dep" from c.kqz: the name matches but the path does not.
        std::vector<File> files;
        const char* preloadName; // a directory loaded first under that name, or null
        const char* preloadPath;
        const char* message;
    } cases[] = {
        {"a file naming itself", {{"ram:/dn/self.kqz", "self", "ram:/dn/self.kqz"}}, nullptr, nullptr,
         "is still loading"},
        {"two files naming each other",
         {{"ram:/dn/p.kqz", "q", "ram:/dn/q.kqz"}, {"ram:/dn/q.kqz", "p", "ram:/dn/p.kqz"}},
         nullptr,
         nullptr,
         "is still loading"},
        {"a dependency naming the directory it is read into",
         {{"ram:/dn/n1.kqz", "dep", "ram:/dn/n2.kqz"}, {"ram:/dn/n2.kqz", "dep", "ram:/dn/c.kqz"}, {"ram:/dn/c.kqz"}},
         nullptr,
         nullptr,
         "is loaded from another file"},
        {"a name loaded from another file",
         {{"ram:/dn/m.kqz", "dep", "ram:/dn/c.kqz"}, {"ram:/dn/c.kqz"}, {"ram:/dn/other.kqz"}},
         "dep",
         "ram:/dn/other.kqz",
         "is loaded from another file"},
    };
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    // Each case runs by both routes under the same names, so a pass has to leave nothing
    // registered or the next one would start from a different state.
    for (const Case& c : cases)
        for (bool byManager : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (byManager ? ", through the stream manager" : ", read"));
            for (const File& f : c.files)
                putFile(f.path, fileOf(f));
            // Counted before the preload, so the preloaded directory's child must be gone as well
            // when the count is compared at the end.
            int32_t children = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
            kqObjectDirectory* preloaded =
                c.preloadName ? manager->load(c.preloadPath, c.preloadName, kBlocking, nullptr, true, true) : nullptr;
            ASSERT_TRUE(preloaded || !c.preloadName);
            // Capture starts after the preload, so only reports from the load under test can
            // satisfy the message check.
            kqReportCapture::start();
            kqResult result = kFailure;
            if (byManager)
            {
                kqObjectDirectory* d = manager->loadPath(c.files[0].path, kBlocking, nullptr, true);
                result = d ? kSuccess : kFailure;
                // Reached only if the load wrongly succeeds; the directory is still taken out so
                // that later passes are not affected.
                if (d)
                {
                    manager->remove(d);
                    d->release();
                }
            }
            else
            {
                kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
                // Here the caller owns the directory, so it outlives the failed read and can be
                // checked for leftovers: neither objects nor dependencies may remain in it.
                result = kqObjectDirectory::read(d, c.files[0].path, kBlocking, nullptr, false);
                EXPECT_EQ(d->getObjectCount(), 0);
                EXPECT_EQ(d->getDependencyCount(), 0);
                d->release();
            }
            kqReportCapture::stop();
            EXPECT_EQ(result, kFailure);
            EXPECT_TRUE(reported(c.message)) << "no report says why";
            // "dep" is left out of this list because a preloaded directory may still hold that
            // name; it is checked once that one has been removed.
            for (const char* name : {"self", "p", "q", "n1", "n2", "m"})
                EXPECT_FALSE(registered(name)) << name;
            if (preloaded)
            {
                // other.kqz holds one child, so the count stays 1 only if the child of c.kqz was
                // not added.
                EXPECT_EQ(preloaded->getObjectCount(), 1) << "another file was read into the loaded directory";
                manager->remove(preloaded);
                preloaded->release();
            }
            EXPECT_FALSE(registered("dep"));
            EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), children) << "objects outlived the load";
        }
}

TEST_F(KqzDependencyNames, ADependencyLoadedFromItsOwnFileIsShared)
{
    // The same name and file: the loaded directory is the dependency, nothing read again.
    putFile("ram:/dn/c.kqz", fileOf({"ram:/dn/c.kqz"}));
    putFile("ram:/dn/m.kqz", fileOf({"ram:/dn/m.kqz", "dep", "ram:/dn/c.kqz"}));
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    // Name and path both equal what m.kqz records for its dependency, unlike the preloaded case
    // above, where only the name matches.
    kqObjectDirectory* dep = manager->load("ram:/dn/c.kqz", "dep", kBlocking, nullptr, true, true);
    ASSERT_NE(dep, nullptr);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(d, "ram:/dn/m.kqz", kBlocking, nullptr, false), kSuccess);
    ASSERT_EQ(d->getDependencyCount(), 1);
    // Pointer identity shows the sharing, and the count of 1 below shows that c.kqz was not read
    // into it a second time.
    EXPECT_EQ(d->getDependency(0), dep);
    EXPECT_EQ(dep->getObjectCount(), 1);
    d->release();
    manager->remove(dep);
    dep->release();
    EXPECT_FALSE(registered("dep"));
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzDependencyNames, ADependencyStillLoadingAsynchronouslyIsWaitedFor)
{
    // The dependency's own load runs in the background (not a file naming itself): a blocking
    // load that depends on it finishes that load and shares it.
    putFile("ram:/dn/a.kqz", fileOf({"ram:/dn/a.kqz"}));
    putFile("ram:/dn/b.kqz", fileOf({"ram:/dn/b.kqz", "a", "ram:/dn/a.kqz"}));
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    kqObjectDirectory* a = manager->load("ram:/dn/a.kqz", "a", kNonBlocking, nullptr, true, true);
    ASSERT_NE(a, nullptr);
    // Precondition of the test: had the load already finished, this would only repeat the case of
    // a loaded dependency.
    ASSERT_NE(a->_loader, nullptr) << "the load is not in the background";
    kqReportCapture::start();
    // No updatePending call comes between the two loads, so the blocking load itself has to bring
    // the background one to its end.
    kqObjectDirectory* b = manager->load("ram:/dn/b.kqz", "b", kBlocking, nullptr, true, true);
    kqReportCapture::stop();
    ASSERT_NE(b, nullptr) << (kqReportCapture::texts().empty() ? "" : kqReportCapture::texts()[0]);
    EXPECT_EQ(a->_loader, nullptr);
    EXPECT_EQ(a->getObjectCount(), 1);
    ASSERT_EQ(b->getDependencyCount(), 1);
    EXPECT_EQ(b->getDependency(0), a);
    // The loader is already gone by now; a single update must also leave the manager with no
    // pending entries.
    manager->updatePending();
    EXPECT_EQ(manager->getPendingCount(), 0);
    // b goes first because it depends on a; each directory is removed from the manager before the
    // test drops its own reference.
    manager->remove(b);
    b->release();
    manager->remove(a);
    a->release();
    EXPECT_FALSE(registered("a"));
    EXPECT_FALSE(registered("b"));
}

} // namespace Vyx::Core::Test
