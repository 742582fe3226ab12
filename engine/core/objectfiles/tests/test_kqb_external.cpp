// Entries of the binary file that name what lies elsewhere: shared entry records and objects
// of other files.
#include <cstring>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

using KqbExternal = ObjectFilesTest;

TEST_F(KqbExternal, AlikeEntriesAreSharedPerEntryClass)
{
    kqKQBFile* file = kqKQBFile::instantiateFromPool(nullptr);
    auto object = [](kqMetaObject* meta, const char* name, int32_t pool)
    {
        auto* e = kqObjectDirEntry::instantiateFromPool(nullptr);
        e->setTypeMeta(meta);
        e->_name = name;
        e->_memoryPoolHandle = pool;
        return e;
    };
    auto memory = [](int32_t size, int32_t kind, bool counted, int32_t pool, int32_t alignment)
    {
        auto* e = kqMemoryDirEntry::instantiateFromPool(nullptr);
        e->_memSize = size, e->_memTypeIndex = kind, e->_refCounted = counted;
        e->_memoryPoolHandle = pool, e->_alignment = alignment;
        return e;
    };
    kqMetaObject* child = kqTestChild::getClassMetaSafe();
    kqMetaObject* all = kqAllKinds::getClassMetaSafe();
    kqDirEntry* first = object(child, "a", -1);
    kqDirEntry* firstMemory = memory(8, 3, false, -1, 16);
    EXPECT_EQ(first->findSharedEntry(file), first);
    EXPECT_EQ(firstMemory->findSharedEntry(file), firstMemory);
    struct Row
    {
        const char* what;
        kqDirEntry* entry;
        bool shared;
    } rows[] = {
        {"same class, name and pool", object(child, "a", -1), true},
        {"another name", object(child, "b", -1), false},
        {"another class", object(all, "a", -1), false},
        {"another pool", object(child, "a", 2), false},
        {"same block shape", memory(8, 3, false, -1, 16), true},
        {"another size", memory(12, 3, false, -1, 16), false},
        {"another element kind", memory(8, 4, false, -1, 16), false},
        {"counted elements", memory(8, 3, true, -1, 16), false},
        {"another alignment", memory(8, 3, false, -1, 4), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        kqDirEntry* expected = dynamic_cast<kqObjectDirEntry*>(row.entry) ? first : firstMemory;
        kqDirEntry* got = row.entry->findSharedEntry(file);
        EXPECT_EQ(got, row.shared ? expected : row.entry);
    }
    EXPECT_EQ(first->_index, -1) << "an object entry leaves its place while shared";
    kqDirEntry plain(kqRawInit{});
    EXPECT_EQ(plain.kqDirEntry::findSharedEntry(file), &plain) << "other entries are their own";
    for (const Row& row : rows)
        row.entry->release();
    first->release();
    firstMemory->release();
    file->release();
}

namespace
{
// "ram:/ext/lib.kqb" holding a child named "shared" with the value; the directory (one
// reference) has the file's path.
kqObjectDirectory* writeLibrary(int32_t value)
{
    kqObjectDirectory* lib = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    c->_value = value;
    lib->appendNamedObject(c, kqName("shared"));
    c->release();
    lib->setName("lib");
    lib->setPathString("lib.kqb");
    std::string error;
    EXPECT_EQ(kqKQBWriteFile(lib, "ram:/ext/lib.kqb", kqKQBWriteOptions{}, error), kSuccess) << error;
    return lib;
}
} // namespace

TEST_F(KqbExternal, AnExternalEntryLoadsTheObjectItNamesFromItsFolderOnly)
{
    kqObjectDirectory* lib = writeLibrary(7);
    static int calls;
    calls = 0;
    auto userLoad = [](kqExternalDirEntry*) { return ++calls, false; };
    struct Row
    {
        const char* file;
        const char* entry;
        const char* base;
        int32_t value; // 0: not found
    } rows[] = {
        {"lib.kqb", "shared", "ram:/ext", 7},
        {"lib.kqb", "missing", "ram:/ext", 0},
        {"../ext/lib.kqb", "shared", "ram:/ext", 0},
        {"/ext/lib.kqb", "shared", "ram:/ext", 0},
        {"ram:/ext/lib.kqb", "shared", "ram:/ext", 7},
        {"other:/ext/lib.kqb", "shared", "ram:/ext", 0},
        {"none.kqb", "shared", "ram:/ext", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.file) + " / " + row.entry);
        auto* e = kqExternalDirEntry::instantiateFromPool(nullptr);
        e->_directoryName = row.file;
        e->_entryName = row.entry;
        e->_externalFilePath = row.base;
        int before = calls;
        kqReportCapture::start();
        bool loaded = e->load(userLoad);
        kqReportCapture::stop();
        EXPECT_EQ(loaded, row.value != 0);
        EXPECT_EQ(calls, before + (row.value ? 0 : 1)) << "the caller's function only when nothing else found it";
        if (row.value)
        {
            auto* c = dynamic_cast<kqTestChild*>(e->getObject());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->_value, row.value);
        }
        e->release();
    }
    // A file that is being read is not read again from inside itself.
    {
        kqKQBReadScope reading("ram:/ext/lib.kqb");
        auto* e = kqExternalDirEntry::instantiateFromPool(nullptr);
        e->_directoryName = "lib.kqb";
        e->_entryName = "shared";
        e->_externalFilePath = "ram:/ext";
        kqReportCapture::start();
        EXPECT_FALSE(e->loadFromFile());
        kqReportCapture::stop();
        e->release();
    }
    EXPECT_FALSE(kqKQBIsBeingRead("ram:/ext/lib.kqb"));
    lib->release();
}

TEST_F(KqbExternal, AnObjectOfAFileThisOneDependsOnIsWrittenAsAnExternalEntry)
{
    kqObjectDirectory* lib = writeLibrary(9);
    auto* shared = static_cast<kqTestChild*>(lib->getObjectByName(kqName("shared")));
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* all = kqAllKinds::instantiateFromPool(nullptr);
    static_cast<kqObjectRefMetaField*>(all->getMeta()->getField("_child"))->setReference(all, shared);
    main->appendNamedObject(all, kqName("all"));
    main->addDependency(lib);
    std::string error;
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        kqKQBWriteOptions o;
        o.bigEndian = big;
        ASSERT_EQ(kqKQBWriteFile(main, "ram:/ext/main.kqb", o, error), kSuccess) << error;
        std::string bytes = getFile("ram:/ext/main.kqb");
        EXPECT_NE(bytes.find("kqExternalDirEntry"), std::string::npos);

        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadFile("ram:/ext/main.kqb", back, kqKQBReadOptions{}, error), kSuccess) << error;
        ASSERT_EQ(back->getDependencyCount(), 1);
        auto* readAll = static_cast<kqAllKinds*>(back->getObjectByName(kqName("all")));
        ASSERT_NE(readAll, nullptr);
        ASSERT_NE(readAll->_child, nullptr);
        EXPECT_EQ(readAll->_child->_value, 9);
        EXPECT_EQ(readAll->_child, back->getDependency(0)->getObjectByName(kqName("shared")))
            << "the dependency's own object";
        EXPECT_EQ(back->getObjectCount(), 1);
        back->release();
    }
    // Without the dependency the entry loads the file itself.
    kqObjectDirectory* alone = kqObjectDirectory::instantiateFromPool();
    alone->appendNamedObject(all, kqName("all"));
    alone->addDependency(lib);
    ASSERT_EQ(kqKQBWriteFile(alone, "ram:/ext/alone.kqb", kqKQBWriteOptions{}, error), kSuccess) << error;
    alone->release();
    main->release();
    all->release();
    lib->release();
}

TEST_F(KqbExternal, FilesThatNameEachOtherAreNotReadInACircle)
{
    // a.kqb depends on b, which depends on a.kqb; b is binary or text (a cycle through a
    // file of the other format is caught as well).
    auto binaryNaming = [&](const std::string& path, const char* other)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        d->appendNamedObject(c, kqName("child"));
        c->release();
        kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
        dep->setName(other);
        dep->setPathString(other);
        d->addDependency(dep);
        dep->release();
        std::string error;
        EXPECT_EQ(kqKQBWriteFile(d, path.c_str(), kqKQBWriteOptions{}, error), kSuccess) << error;
        d->release();
    };
    auto textNaming = [&](const std::string& path, const char* other)
    {
        std::string text = std::string("<kqx><dependency name=\"") + other + "\" path=\"" + other +
                           "\"/><object refname=\"child\" type=\"kqTestChild\" root=\"1\"/></kqx>";
        kqFile f;
        ASSERT_EQ(f.open(path.c_str(), kqFile::kModeWrite), kSuccess);
        EXPECT_EQ(f.write(text.data(), int64_t(text.size())), int64_t(text.size()));
        f.close();
    };
    for (const char* b : {"b.kqb", "b.kqx"})
    {
        SCOPED_TRACE(b);
        std::string folder = std::string("ram:/cyc-") + (b + 2) + "/";
        binaryNaming(folder + "a.kqb", b);
        if (strstr(b, ".kqx"))
            textNaming(folder + b, "a.kqb");
        else
            binaryNaming(folder + b, "a.kqb");
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        kqReportCapture::start();
        kqResult result = kqKQBReadFile((folder + "a.kqb").c_str(), back, kqKQBReadOptions{}, error);
        kqReportCapture::stop();
        // a.kqb names itself through b: the reads of the cycle are refused.
        EXPECT_EQ(result, kFailure);
        EXPECT_NE(error.find("names itself"), std::string::npos) << error;
        EXPECT_EQ(back->getDependencyCount(), 0);
        EXPECT_FALSE(kqKQBIsBeingRead((folder + "a.kqb").c_str()));
        EXPECT_EQ(kqKQBNestedReads(), 0u);
        back->release();
    }
}

TEST_F(KqbExternal, AChainOfFilesNamingTheNextEndsAtTheNestingLimit)
{
    // f0.kqb depends on f1.kqb ... on the last, each file one child.
    const int files = int(kKQBMaxNestedReads) + 4;
    for (int i = 0; i < files; ++i)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        d->appendNamedObject(c, kqName("child"));
        c->release();
        if (i + 1 < files)
        {
            kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
            std::string next = "f" + std::to_string(i + 1) + ".kqb";
            dep->setName(next.c_str());
            dep->setPathString(next.c_str());
            d->addDependency(dep);
            dep->release();
        }
        std::string error;
        std::string path = "ram:/chain/f" + std::to_string(i) + ".kqb";
        EXPECT_EQ(kqKQBWriteFile(d, path.c_str(), kqKQBWriteOptions{}, error), kSuccess) << error;
        d->release();
    }
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    kqReportCapture::start();
    kqResult result = kqKQBReadFile("ram:/chain/f0.kqb", back, kqKQBReadOptions{}, error);
    kqReportCapture::stop();
    EXPECT_EQ(result, kSuccess) << error << ": the innermost file that goes too deep is refused, not the first";
    EXPECT_EQ(kqKQBNestedReads(), 0u);
    back->release();
}

TEST_F(KqbExternal, ObjectsTheProgramKnowsByNameAreWrittenAsThatNameAndFoundAgain)
{
    // A class description (the "metaobject" resolver names it) and an object bound to a
    // handle in a listed namespace: neither is copied into the file, both are found again.
    auto* outside = kqTestChild::instantiateFromPool();
    outside->_value = 77;
    _handles->addNamespace(kqStringRef("game"));
    ASSERT_FALSE(_handles->add(outside, kqHandleName(kqName("game"), kqName("speaker")), false).isNull());
    kqMetaObject* meta = kqTestChild::getClassMetaSafe();
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(meta, kqName("class"));
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = outside;
    outside->addRef();
    d->appendNamedObject(h, kqName("h"));
    h->release();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        kqKQBWriteOptions o;
        o.bigEndian = big;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(kqKQBBuildFile(d, o, bytes, error), kSuccess) << error;
        std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("kqExternalObjectEntry"), std::string::npos);
        EXPECT_NE(text.find("speaker"), std::string::npos) << "the handle's name is in the string table";
        uint32_t refs = outside->getRefCount();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/named.kqb", back, {}, error), kSuccess) << error;
        EXPECT_EQ(back->getObjectByName(kqName("class")), meta);
        auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h")));
        ASSERT_NE(h2, nullptr);
        EXPECT_EQ(h2->_pair[0], outside) << "the very object, not a copy";
        back->release();
        EXPECT_EQ(outside->getRefCount(), refs) << "the read holds nothing once released";
        // Without the handle the name finds nothing: the read fails and the directory stays empty.
        _handles->unbindObject(outside);
        uint32_t unbound = outside->getRefCount();
        back = kqObjectDirectory::instantiateFromPool();
        EXPECT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/named.kqb", back, {}, error), kFailure);
        EXPECT_NE(error.find("\"speaker\" of namespace \"game\" cannot be found"), std::string::npos) << error;
        EXPECT_EQ(back->getObjectCount(), 0);
        back->release();
        EXPECT_EQ(outside->getRefCount(), unbound) << "a failed read holds nothing";
        ASSERT_FALSE(_handles->add(outside, kqHandleName(kqName("game"), kqName("speaker")), false).isNull());
    }
    d->release();
    _handles->unbindObject(outside);
    outside->release();
}

} // namespace Vyx::Core::Test
