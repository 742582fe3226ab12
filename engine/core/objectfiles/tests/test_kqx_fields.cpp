// What the XML file's and the directory classes' fields hold: the file owns its document and
// its lists, borrows the target pool and the resolver sets with a reference, and its resets
// and copies never reach into what it only borrows.
#include <cstdlib>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

namespace
{
// The object is a root named a, so a directory can be asked for that name to prove that a read
// took place. Callers pass sizeof minus one, which keeps the terminating zero out of the length.
const char kSmallDocument[] = "<kqx><object refname=\"a\" type=\"kqTestChild\" root=\"true\"/></kqx>";

// A file that has read a small document with the pool as its target.
kqKQXFile* readFile(kqMemoryPool* pool)
{
    // The caller gets the file's reference and must release it. The directory that received the
    // object is dropped before returning, so what a test examines afterwards is the state of the
    // file itself.
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    file->setTargetMemoryPool(pool);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    EXPECT_EQ(file->readText(kSmallDocument, sizeof(kSmallDocument) - 1, "ram:/fields.kqx", d), kSuccess);
    d->release();
    return file;
}

// An active heap pool over a region of its own.
struct TestPool
{
    // The size, 1 << 20 or 1048576 bytes, is a multiple of the alignment of 64, as
    // std::aligned_alloc asks. The pool manages memory it did not allocate, so the region must
    // exist before setMemory and outlive the pool's activity.
    TestPool()
    {
        region = std::aligned_alloc(64, kSize);
        pool.setMemory(region, kSize);
        EXPECT_EQ(pool.activate(), kSuccess);
        pool._reportOnFailure = false; // its own setting: a reset of the pool would bring back true
    }
    // Deactivating comes before the free because the pool manages the region until then. A file
    // that borrows the pool has to be released before this runs, which the tests do inside the
    // scope of their TestPool.
    ~TestPool()
    {
        pool.deactivate();
        std::free(region);
    }
    static constexpr size_t kSize = 1 << 20;
    void* region;
    kqHeapMemoryPool pool;
};
} // namespace

using KqxFields = BlockCountedTest;

TEST_F(KqxFields, TheFileHoldsItsPoolAndResolverSetsWithAReference)
{
    TestPool region;
    kqMemoryPool* pool = &region.pool;
    kqReferenceResolverSet* set = kqReferenceResolverSet::instantiateFromPool();
    kqObjectFileOptions options;
    options.pool = pool;
    options.referenceResolverSet = set;
    putFile("ram:/counted.kqx", kSmallDocument);
    // Both counts are read after the options are filled, so anything the options do to them is
    // part of the baseline and a later difference comes from the read.
    const uint32_t poolCount = pool->getRefCount(), setCount = set->getRefCount();
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXObjectLoader* loader = kqKQXObjectLoader::instantiateFromPool();
    ASSERT_EQ(loader->read(d, "ram:/counted.kqx", kqBlockingType(0), &options), kSuccess);
    EXPECT_EQ(pool->getRefCount(), poolCount) << "the loader's file took and gave back one reference";
    EXPECT_EQ(set->getRefCount(), setCount);
    loader->release();
    d->release();

    kqKQXFile* file = readFile(pool);
    EXPECT_EQ(pool->getRefCount(), poolCount + 1);
    file->release();
    EXPECT_EQ(pool->getRefCount(), poolCount);
    // Still false, so the release gave back a reference and did not reset the pool.
    EXPECT_FALSE(pool->_reportOnFailure);
    set->release();
}

TEST_F(KqxFields, AResetOrCopyNeverResetsWhatTheFileBorrows)
{
    kqReferenceResolverSet* global = kqExternalReferenceSystem::getInstance()->getGlobalSet();
    // The resolver has to be present beforehand, or finding it after each act would prove nothing.
    ASSERT_NE(global->find("metaobject"), nullptr);
    TestPool region;
    kqMemoryPool* pool = &region.pool;
    // Counted after the TestPool was made, so its own pool belongs to the baseline; a copy that
    // cloned the borrowed pool would show up as one more.
    const int32_t pools = kqMemoryPool::getClassMetaSafe()->getInstanceCount(true);
    const struct
    {
        const char* what;
        void (*act)(kqKQXFile* file);
    } cases[] = {
        {"reset", [](kqKQXFile* f) { f->reset(); }},
        {"copy into", [](kqKQXFile* f) {
             // The first argument of copyFields is the destination. A fresh file is copied over
             // one that has read, the direction in which the borrowed pool and resolver set could
             // be overwritten or reset.
             kqKQXFile* other = kqKQXFile::instantiateFromPool();
             kqObject::copyFields(f, other);
             other->release();
         }},
        {"deep copy into", [](kqKQXFile* f) {
             kqKQXFile* other = kqKQXFile::instantiateFromPool();
             kqObject::deepCopyFields(f, other);
             other->release();
         }},
        {"shallow copy", [](kqKQXFile* f) { f->createCopy(0)->release(); }},
        {"deep copy", [](kqKQXFile* f) { f->createCopy(1)->release(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kqKQXFile* file = readFile(pool);
        ASSERT_EQ(file->_globalReferenceResolverSet, global);
        ASSERT_NE(file->getDocument()->getRootElement(), nullptr);
        c.act(file);
        EXPECT_FALSE(pool->_reportOnFailure) << "the pool kept its own settings";
        EXPECT_NE(global->find("metaobject"), nullptr) << "the global resolvers stay";
        EXPECT_EQ(kqMemoryPool::getClassMetaSafe()->getInstanceCount(true), pools) << "no pool was cloned";
        ASSERT_NE(file->getDocument(), nullptr) << "the file always owns a document";
        // The file reads again after whatever was done to it.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        EXPECT_EQ(file->readText(kSmallDocument, sizeof(kSmallDocument) - 1, "ram:/again.kqx", d), kSuccess);
        EXPECT_NE(d->getObjectByName(kqName("a")), nullptr);
        d->release();
        file->release();
    }
}

TEST_F(KqxFields, ACopyOwnsADocumentOfItsOwn)
{
    kqKQXFile* file = readFile(nullptr);
    kqXmlDocument* document = file->getDocument();
    // Mode 0 is the shallow copy and mode 1 the deep one; neither may share the document, since
    // two owners of one document would both let it go.
    for (int mode : {0, 1})
    {
        auto* copy = static_cast<kqKQXFile*>(file->createCopy(mode));
        ASSERT_NE(copy->getDocument(), nullptr);
        EXPECT_NE(copy->getDocument(), document) << "mode " << mode;
        EXPECT_EQ(copy->getDocument()->getRootElement(), nullptr) << "a copy's document starts empty";
        // Copied into, a file keeps the document it read.
        if (mode)
            kqObject::deepCopyFields(file, copy);
        else
            kqObject::copyFields(file, copy);
        EXPECT_EQ(file->getDocument(), document);
        EXPECT_NE(file->getDocument()->getRootElement(), nullptr);
        EXPECT_NE(file->getDocument()->_buffer, nullptr) << "the text the tree lives in is kept";
        copy->release();
    }
    file->release();
    // Zero after the last release shows that neither the two copies nor the copying into the file
    // left a document behind.
    EXPECT_EQ(kqXmlDocument::getClassMetaSafe()->getInstanceCount(true), 0);
}

TEST_F(KqxFields, ANewInfoResolvesAndACopyIsInNoDirectory)
{
    kqDirectory* directory = kqDirectory::instantiateFromPool();
    kqKqxInfo* info = kqKqxInfo::instantiateFromPool();
    EXPECT_TRUE(info->_resolveState);
    directory->addInfo(info);
    ASSERT_EQ(info->_directory, directory);
    // This second info stays in the directory through both turns and serves as the destination of
    // the copies, so the info count must not move.
    kqKqxInfo* held = kqKqxInfo::instantiateFromPool();
    directory->addInfo(held);
    const int32_t infos = directory->getInfoCount();
    for (int mode : {0, 1})
    {
        auto* copy = static_cast<kqKqxInfo*>(info->createCopy(mode));
        EXPECT_EQ(copy->_directory, nullptr) << "mode " << mode;
        copy->release();
        // Copying into an info keeps the directory that holds it, and leaves the directory be.
        kqKqxInfo* loose = kqKqxInfo::instantiateFromPool();
        if (mode)
            kqObject::deepCopyFields(held, loose);
        else
            kqObject::copyFields(held, loose);
        EXPECT_EQ(held->_directory, directory);
        EXPECT_EQ(directory->getInfoCount(), infos);
        loose->release();
    }
    // The test gives back its own references to the infos first. The directory count can then
    // reach zero only if no info or copy still holds the directory.
    info->release();
    held->release();
    directory->release();
    EXPECT_EQ(kqDirectory::getClassMetaSafe()->getInstanceCount(true), 0);
}

TEST_F(KqxFields, AMemoryEntryDescribesCharactersUntilToldOtherwise)
{
    kqMemoryDirEntry* entry = kqMemoryDirEntry::instantiateFromPool();
    EXPECT_EQ(entry->_memType, kqCharMetaField::getGenericMetaFieldSafe());
    EXPECT_EQ(entry->_memTypeIndex, -1);
    EXPECT_FALSE(entry->holdsReferences());
    // The type is changed first so that reset has something to restore; with the character type
    // still in place the last check would pass even if reset did nothing.
    entry->setMemType(kqIntMetaField::getGenericMetaFieldSafe());
    entry->reset();
    EXPECT_EQ(entry->_memType, kqCharMetaField::getGenericMetaFieldSafe());
    entry->release();
}

} // namespace Vyx::Core::Test
