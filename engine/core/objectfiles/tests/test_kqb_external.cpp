// Entries of the binary file that name what lies elsewhere: shared entry records and objects
// of other files.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

// An information object that gives its target for the key "target".
class kqKeyedInfo : public kqInfo
{
    KQ_DECLARE_CLASS(kqKeyedInfo, kqInfo)
public:
    // The pointer goes out without an added reference. A null key, or one that differs from
    // "target" in any character, gives null.
    kqObject* getObjectForKey(const char* key) override
    {
        return key && strcmp(key, "target") == 0 ? _target : nullptr;
    }
    // The inverse of getObjectForKey: the object that "target" finds is the one that gets "target"
    // as its reference. The test for a null object comes first, so that a null argument does not
    // match a null _target and receive a key for nothing.
    kqStringRef makeReference(kqObject* object, kqReferenceResolverContext*) override
    {
        return object && object == _target ? kqStringRef("target") : kqStringRef();
    }
    // Holds the reference made when the target was created: writeSpeakerAndKeyed stores the new
    // object here and does not release it itself.
    kqTestChild* _target;
};
KQ_IMPLEMENT_CLASS(kqKeyedInfo)
KQ_FIELDS(kqKeyedInfo)
{
    // The target gets into c.kqb and back out of it as this field, which the tests rely on when
    // they expect the value 66 or look for the target in the loaded file.
    KQ_FIELD(_target);
}

using KqbExternal = ObjectFilesTest;

TEST_F(KqbExternal, AlikeEntriesAreSharedPerEntryClass)
{
    // Both kinds of entry are asked against this one file, so the rows can match what the first
    // two entries left in it.
    kqKQBFile* file = kqKQBFile::instantiateFromPool(nullptr);
    // Makes an entry that has a class, a name and a pool but no object, since those three values
    // are what the object rows vary.
    auto object = [](kqMetaObject* meta, const char* name, int32_t pool)
    {
        auto* e = kqObjectDirEntry::instantiateFromPool(nullptr);
        e->setTypeMeta(meta);
        e->_name = name;
        e->_memoryPoolHandle = pool;
        return e;
    };
    // The counterpart for memory blocks, with the five values that the memory rows vary: size,
    // element kind, counting, pool and alignment.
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
    // With nothing alike in the file yet, each of these two entries must get itself back. They
    // have to be asked before the rows, because the rows expect to find them as the shared
    // entries.
    EXPECT_EQ(first->findSharedEntry(file), first);
    EXPECT_EQ(firstMemory->findSharedEntry(file), firstMemory);
    // Each row that is not shared differs from first or firstMemory in exactly one value, for
    // instance size 12 instead of 8, so a failing row points at the value that the comparison left
    // out. The rows also differ from one another, so none can match an earlier row.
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
        // The class of the row's entry decides which of the two first entries it may share; an
        // object entry must not be measured against the memory entry.
        kqDirEntry* expected = dynamic_cast<kqObjectDirEntry*>(row.entry) ? first : firstMemory;
        kqDirEntry* got = row.entry->findSharedEntry(file);
        EXPECT_EQ(got, row.shared ? expected : row.entry);
    }
    // Asked after the loop, when the row of the same class, name and pool has already been given
    // first as its shared entry.
    EXPECT_EQ(first->_index, -1) << "an object entry leaves its place while shared";
    kqDirEntry plain(kqRawInit{});
    // The qualified call runs the base class's version of the method. The entry lives on the
    // stack, so it has no release among those below.
    EXPECT_EQ(plain.kqDirEntry::findSharedEntry(file), &plain) << "other entries are their own";
    for (const Row& row : rows)
        row.entry->release();
    // Each entry is released once for its own creation. The pointers that findSharedEntry returned
    // are not released, also where a row got first or firstMemory back.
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
    // The directory keeps the child alive from here on; the tests later fetch it by name and use
    // it without a reference of their own.
    c->release();
    lib->setName("lib");
    // The path is relative although the file is written to ram:/ext: a file in the same folder
    // that depends on this directory names it by "lib.kqb" and finds it beside itself.
    lib->setPathString("lib.kqb");
    std::string error;
    // An EXPECT, as the ASSERT macros of GoogleTest return without a value and do not compile in a
    // function that returns a pointer.
    EXPECT_EQ(kqKQBWriteFile(lib, "ram:/ext/lib.kqb", kqKQBWriteOptions{}, error), kSuccess) << error;
    return lib;
}
} // namespace

TEST_F(KqbExternal, AnExternalEntryLoadsTheObjectItNamesFromItsFolderOnly)
{
    kqObjectDirectory* lib = writeLibrary(7);
    // Static, so that the lambda below can count in it without a capture. It is set to 0
    // separately because a static keeps its value if the test is repeated in one process.
    static int calls;
    calls = 0;
    // The comma counts the call first and then answers false, so the function itself never loads
    // anything and a row with value 0 stays not found.
    auto userLoad = [](kqExternalDirEntry*) { return ++calls, false; };
    // Joined to the base folder, "../ext/lib.kqb" would lead to the very file of the first row,
    // yet it is refused, as is a path from the root. A full path is taken when it lies in the base
    // folder, as "ram:/ext/lib.kqb" does; the same path on "other:" is not.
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
        // The counter runs on over all rows, so each row compares with its own starting point: a
        // found row leaves it as it was, a row with value 0 raises it by exactly 1.
        int before = calls;
        kqReportCapture::start();
        bool loaded = e->load(userLoad);
        kqReportCapture::stop();
        EXPECT_EQ(loaded, row.value != 0);
        EXPECT_EQ(calls, before + (row.value ? 0 : 1)) << "the caller's function only when nothing else found it";
        if (row.value)
        {
            // The object is borrowed from the entry, which is why the entry is released only after
            // the value has been checked.
            auto* c = dynamic_cast<kqTestChild*>(e->getObject());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->_value, row.value);
        }
        e->release();
    }
    // A file that is being read is not read again from inside itself.
    {
        // Marks the path as being read for as long as this object lives. The entry below names the
        // same file and object as the first row, which loaded, so the mark is what makes it fail.
        kqKQBReadScope reading("ram:/ext/lib.kqb");
        auto* e = kqExternalDirEntry::instantiateFromPool(nullptr);
        e->_directoryName = "lib.kqb";
        e->_entryName = "shared";
        e->_externalFilePath = "ram:/ext";
        kqReportCapture::start();
        // Calls the file step directly instead of load, so that no caller's function plays a part
        // in the result.
        EXPECT_FALSE(e->loadFromFile());
        kqReportCapture::stop();
        e->release();
    }
    // The scope ended with the block above, and its mark must have gone with it; otherwise later
    // reads of this file would be refused too.
    EXPECT_FALSE(kqKQBIsBeingRead("ram:/ext/lib.kqb"));
    lib->release();
}

TEST_F(KqbExternal, AnObjectOfAFileThisOneDependsOnIsWrittenAsAnExternalEntry)
{
    kqObjectDirectory* lib = writeLibrary(9);
    // Borrowed from lib and therefore not released in this test. lib has to stay alive while the
    // object is in use.
    auto* shared = static_cast<kqTestChild*>(lib->getObjectByName(kqName("shared")));
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* all = kqAllKinds::instantiateFromPool(nullptr);
    // The reference is set through the field's description, with no addRef by hand; tests that
    // assign to _pair directly add the reference themselves.
    static_cast<kqObjectRefMetaField*>(all->getMeta()->getField("_child"))->setReference(all, shared);
    main->appendNamedObject(all, kqName("all"));
    // This is what lets the writer name the object: it belongs to a directory that main depends
    // on, so it is written as a name in lib.kqb and not as a copy.
    main->addDependency(lib);
    std::string error;
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        kqKQBWriteOptions o;
        o.bigEndian = big;
        ASSERT_EQ(kqKQBWriteFile(main, "ram:/ext/main.kqb", o, error), kSuccess) << error;
        std::string bytes = getFile("ram:/ext/main.kqb");
        // Class names are plain text in the file, so the same search works for both byte orders.
        EXPECT_NE(bytes.find("kqExternalDirEntry"), std::string::npos);

        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadFile("ram:/ext/main.kqb", back, kqKQBReadOptions{}, error), kSuccess) << error;
        ASSERT_EQ(back->getDependencyCount(), 1);
        auto* readAll = static_cast<kqAllKinds*>(back->getObjectByName(kqName("all")));
        ASSERT_NE(readAll, nullptr);
        ASSERT_NE(readAll->_child, nullptr);
        EXPECT_EQ(readAll->_child->_value, 9);
        // Comparing pointers and not just the value 9 shows that lib.kqb was not loaded a second
        // time for the entry, which would give an equal but separate object.
        EXPECT_EQ(readAll->_child, back->getDependency(0)->getObjectByName(kqName("shared")))
            << "the dependency's own object";
        // Only "all" counts as an object of the file that was read; the child it refers to stays
        // an object of the dependency.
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
        // An empty directory with a name and a path is enough to write a dependency. The file it
        // names need not exist yet: a.kqb is written before either form of b.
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
        // An ASSERT inside a lambda leaves just the lambda, not the test, so after a failure here
        // the test goes on to the read.
        ASSERT_EQ(f.open(path.c_str(), kqFile::kModeWrite), kSuccess);
        EXPECT_EQ(f.write(text.data(), int64_t(text.size())), int64_t(text.size()));
        f.close();
    };
    for (const char* b : {"b.kqb", "b.kqx"})
    {
        SCOPED_TRACE(b);
        // Skipping the two characters "b." leaves the extension, which gives "ram:/cyc-kqb/" and
        // "ram:/cyc-kqx/". Each round thus has its own a.kqb, and nothing from the first round can
        // take part in the second.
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
        // The failed read must not leave the half-made dependency on b in the caller's directory.
        EXPECT_EQ(back->getDependencyCount(), 0);
        // Both the mark on the path and the count of nested reads must be taken back on the
        // failing way out as well, or a later read of the same files would start from a wrong
        // state.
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
        // The last file names no other. Without this condition it would depend on a file that does
        // not exist, and the chain would end for that reason too.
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
    // In contrast to a cycle, which fails the whole read, a chain that is too long costs only its
    // far end: f0.kqb itself is read with success.
    kqResult result = kqKQBReadFile("ram:/chain/f0.kqb", back, kqKQBReadOptions{}, error);
    kqReportCapture::stop();
    EXPECT_EQ(result, kSuccess) << error << ": the innermost file that goes too deep is refused, not the first";
    EXPECT_EQ(kqKQBNestedReads(), 0u);
    back->release();
}

TEST_F(KqbExternal, TheLoadsAReadOrACallerMadeGoWhenTheObjectFileServicesStop)
{
    // d0.kqb depends on d1.kqb, d1.kqb on d2.kqb: a read of d0 loads both.
    for (int i = 0; i < 3; ++i)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        d->appendNamedObject(c, kqName("child"));
        c->release();
        // Files 0 and 1 name the next one, d1.kqb and d2.kqb; file 2 names none and ends the
        // chain.
        if (i < 2)
        {
            kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
            std::string next = "d" + std::to_string(i + 1) + ".kqb";
            dep->setName(next.c_str());
            dep->setPathString(next.c_str());
            d->addDependency(dep);
            dep->release();
        }
        std::string error;
        EXPECT_EQ(kqKQBWriteFile(d, ("ram:/unload/d" + std::to_string(i) + ".kqb").c_str(), {}, error), kSuccess) << error;
        d->release();
    }
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kDefault);
    // d2.kqb has no dependency and shows that a plain read leaves nothing behind. d0.kqb then
    // brings in d1.kqb and d2.kqb, so a difference in that round alone comes from loaded
    // dependencies.
    for (const char* file : {"ram:/unload/d2.kqb", "ram:/unload/d0.kqb"})
    {
        SCOPED_TRACE(file);
        kqObjectFilesShutDown(); // what the first use of each service made is not counted
        uint32_t before = pool->getBlocksAllocated();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(kqKQBReadFile(file, back, {}, error), kSuccess) << error;
        // The caller's directory goes before the services stop, so whatever is still allocated
        // after the shutdown was held by them and not by the test.
        back->release();
        kqObjectStreamManager::getInstance(); // made by the first read; counted as it was before
        kqObjectFilesShutDown();
        kqObjectStreamManager::getInstance();
        EXPECT_EQ(pool->getBlocksAllocated(), before) << "blocks of the loaded dependencies left behind";
    }
    // A load a caller counted and never gave back goes with the manager.
    kqObjectFilesShutDown();
    uint32_t before = pool->getBlocksAllocated();
    kqObjectDirectory* loaded = kqObjectDirectory::loadDependency("ram:/unload/d1.kqb", "d1", kBlocking, nullptr);
    ASSERT_NE(loaded, nullptr);
    // Gives back the reference to the directory that the call returned. The load itself stays
    // counted and is left for the shutdown to end.
    loaded->release();
    kqObjectFilesShutDown();
    kqObjectStreamManager::getInstance();
    EXPECT_EQ(pool->getBlocksAllocated(), before) << "blocks of a counted load left behind";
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
    // The class description goes into the directory like any other object, although the program
    // and not the file owns it.
    d->appendNamedObject(meta, kqName("class"));
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = outside;
    // The holder's slot needs a reference of its own, because the test keeps the one from creation
    // and releases it at the very end.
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
        // Taken after the file was built and before it is read, so the comparison further down
        // measures the read alone: the holder that is read back adds a reference, and releasing
        // the directory must remove it.
        uint32_t refs = outside->getRefCount();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        // The bytes come from memory; the path is just the name they are read under, and the test
        // writes no such file.
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/named.kqb", back, {}, error), kSuccess) << error;
        EXPECT_EQ(back->getObjectByName(kqName("class")), meta);
        auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h")));
        ASSERT_NE(h2, nullptr);
        EXPECT_EQ(h2->_pair[0], outside) << "the very object, not a copy";
        back->release();
        EXPECT_EQ(outside->getRefCount(), refs) << "the read holds nothing once released";
        // Without the handle the name finds nothing: the read fails and the directory stays empty.
        _handles->unbindObject(outside);
        // Counted anew, since taking away the binding can itself change the number of references
        // and the earlier count would then be the wrong one to compare with.
        uint32_t unbound = outside->getRefCount();
        back = kqObjectDirectory::instantiateFromPool();
        EXPECT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/named.kqb", back, {}, error), kFailure);
        EXPECT_NE(error.find("\"speaker\" of namespace \"game\" cannot be found"), std::string::npos) << error;
        EXPECT_EQ(back->getObjectCount(), 0);
        back->release();
        EXPECT_EQ(outside->getRefCount(), unbound) << "a failed read holds nothing";
        // Bound again for the next round: the writer can only name the object by its handle while
        // the handle exists. The binding that is left after the last round is removed below.
        ASSERT_FALSE(_handles->add(outside, kqHandleName(kqName("game"), kqName("speaker")), false).isNull());
    }
    d->release();
    _handles->unbindObject(outside);
    outside->release();
}

namespace
{
// Copies the four bytes because a word in the file may lie at an address that is not aligned for
// uint32_t. The value is taken in the machine's own byte order, and the caller must make sure that
// at + 4 does not pass the end.
uint32_t wordAt(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
// Overwrites existing bytes in the machine's byte order and does not grow the vector. The position
// moves by 4 for each word, so three words written at 8 fill bytes 8 to 19.
void putWords(std::vector<uint8_t>& b, size_t at, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
        memcpy(b.data() + at, &w, 4), at += 4;
}
// b.kqb: an object "speaker" (value 55, its only entry); c.kqb: an information object "keyed"
// giving its object (value 66) for the key "target". Both go into the folder given.
void writeSpeakerAndKeyed(const std::string& folder)
{
    // The checks below use ASSERT, which ends this function but not the test that called it; the
    // callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE.
    std::string error;
    kqObjectDirectory* bd = kqObjectDirectory::instantiateFromPool();
    auto* speaker = kqTestChild::instantiateFromPool(nullptr);
    speaker->_value = 55;
    bd->appendNamedObject(speaker, kqName("speaker"));
    speaker->release();
    ASSERT_EQ(kqKQBWriteFile(bd, (folder + "/b.kqb").c_str(), {}, error), kSuccess) << error;
    bd->release();
    kqObjectDirectory* cd = kqObjectDirectory::instantiateFromPool();
    auto* keyed = kqKeyedInfo::instantiateFromPool(nullptr);
    // The information object carries the same name that it gets in the directory below. An info
    // entry must give this name together with the key to reach the target.
    keyed->_name = "keyed";
    // The reference from creation passes to the information object, so no release for the target
    // follows here.
    keyed->_target = kqTestChild::instantiateFromPool(nullptr);
    keyed->_target->_value = 66;
    cd->appendNamedObject(keyed, kqName("keyed"));
    keyed->release();
    ASSERT_EQ(kqKQBWriteFile(cd, (folder + "/c.kqb").c_str(), {}, error), kSuccess) << error;
    cd->release();
}
} // namespace

TEST_F(KqbExternal, InfoAndIndexedEntriesTakeTheirObjectsFromTheFilesExternalDirectories)
{
    // b.kqb's "speaker" is its only entry, at position 0 when loaded.
    std::string error;
    ASSERT_NO_FATAL_FAILURE(writeSpeakerAndKeyed("ram:/ix"));

    // a.kqb: a holder of two objects named by handles; their external object entries are
    // then made an indexed entry and an info entry of b.kqb, named in the external table.
    auto* x = kqTestChild::instantiateFromPool();
    auto* y = kqTestChild::instantiateFromPool();
    _handles->addNamespace(kqStringRef("game"));
    ASSERT_FALSE(_handles->add(x, kqHandleName(kqName("game"), kqName("x")), false).isNull());
    ASSERT_FALSE(_handles->add(y, kqHandleName(kqName("game"), kqName("y")), false).isNull());
    kqObjectDirectory* ad = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = x, h->_pair[1] = y;
    // The holder owns one reference to each; the test keeps its own to x and y until its end,
    // although the altered file no longer names them.
    x->addRef(), y->addRef();
    auto* extra = kqTestChild::instantiateFromPool(nullptr);
    // The names of these two objects are chosen for their text: the altered records below refer to
    // strings by their index in the table, and patched adds no string of its own.
    ad->appendNamedObject(h, kqName("keyed"));
    ad->appendNamedObject(extra, kqName("target")); // both names are in the string table
    h->release();
    extra->release();
    std::vector<uint8_t> plain;
    ASSERT_EQ(kqKQBBuildFile(ad, {}, plain, error), kSuccess) << error;
    ad->release();
    // The handles were needed while the file was built, to have x and y written as names. With
    // them gone, a later read can fill the two slots only through the altered records.
    _handles->unbindObject(x);
    _handles->unbindObject(y);

    // b.kqb loaded beforehand by the registry; c.kqb loaded by the read itself.
    kqResource* registry = kqResource::createGlobal();
    ASSERT_NE(registry, nullptr);
    kqDirectory* loaded = registry->load("ram:/ix/b.kqb");
    ASSERT_NE(loaded, nullptr);
    // With a single entry in the file, position 0 can be no other object than the speaker.
    ASSERT_EQ(loaded->getEntryCount(), 1);
    kqObject* inB = loaded->getObjectByName("speaker");
    ASSERT_NE(inB, nullptr);
    // Keeps the object valid beyond the registry's load, which is released before this reference
    // is.
    inB->addRef();

    // Builds a.kqb with the two entries made as asked.
    auto patched = [&](int32_t indexedDirectory, int32_t entryIndex, int32_t infoDirectory, const char* infoName)
    {
        // Each call starts from the untouched bytes, so the changes of one call do not carry over
        // to the next.
        std::vector<uint8_t> b = plain;
        // The string table begins at byte 48 with its size in bytes and the number of strings; the
        // strings start 8 bytes further on.
        size_t at = 48;
        std::vector<std::string> strings;
        {
            uint32_t count = wordAt(b, at + 4);
            size_t p = at + 8;
            for (uint32_t i = 0; i < count; ++i)
            {
                // Each string is a length word followed by that many bytes, so a string with
                // length n moves p by 4 + n. A length of 0 has no text to point at and is taken as
                // the empty string, which keeps the indices in step.
                uint32_t n = wordAt(b, p);
                strings.push_back(n ? std::string(reinterpret_cast<const char*>(b.data() + p + 4)) : std::string());
                p += 4 + n;
            }
        }
        // Gives the position of the first equal string. A text that is not in the table gives the
        // number of strings, one past the last valid index.
        auto stringIndex = [&](const char* t)
        { return uint32_t(std::find(strings.begin(), strings.end(), t) - strings.begin()); };
        at += wordAt(b, at);
        // The part after the string table has its size in the header, in the word at 32, and not
        // in front of itself.
        at += wordAt(b, 32);
        size_t classTable = at;
        uint32_t classCount = wordAt(b, 12);
        // The numbers by which records refer to their entry class. Each is the class's position in
        // the table and stays 0 if the name is not found.
        uint32_t objectEntry = 0, infoEntry = 0, indexedEntry = 0;
        // The class table has a 24-byte record for each class first, and then the names and what
        // belongs to them, one class after another. With 3 classes the first name is 72 bytes into
        // the table. A class whose record has 10 in its first word and 2 in the word at 12 takes
        // 10 + 6 * 2 = 22 bytes there.
        for (size_t i = 0, part = classTable + 24 * size_t(classCount); i < classCount; ++i)
        {
            std::string name = reinterpret_cast<const char*>(b.data() + part);
            if (name == "kqExternalObjectEntry")
                objectEntry = uint32_t(i);
            if (name == "kqExternalInfoEntry")
                infoEntry = uint32_t(i);
            if (name == "kqExternalIndexedEntry")
                indexedEntry = uint32_t(i);
            part += wordAt(b, classTable + 24 * i) + 6 * size_t(wordAt(b, classTable + 24 * i + 12));
        }
        at += wordAt(b, 8);
        // The external directory table goes right after the class table.
        std::vector<uint8_t> table(12 + 8 + 12);
        putWords(table, 0, {uint32_t(table.size()), 1, 2, 6, 6});
        memcpy(table.data() + 20, "b.kqb\0c.kqb", 12);
        b.insert(b.begin() + long(at), table.begin(), table.end());
        // This bit tells a reader that the table is present. The other bits are kept, as they
        // announce further tables. The header lies before the inserted bytes, so its positions
        // have not moved.
        putWords(b, 44, {wordAt(b, 44) | 0x40000000u});
        at += table.size();
        at += wordAt(b, at); // memory-pool names
        at += wordAt(b, at); // memory-pool handles
        // The first word of the header is the size of all entry records together, in bytes.
        size_t entries = at, end = entries + wordAt(b, 0);
        std::vector<uint8_t> rebuilt;
        // A record starts with the number of its class and then its own length, and that length
        // leads to the next record.
        for (size_t r = entries; r < end; r += wordAt(b, r + 4))
        {
            std::vector<uint8_t> record(b.begin() + long(r), b.begin() + long(r + wordAt(b, r + 4)));
            if (wordAt(b, r) == objectEntry)
            {
                uint32_t name = wordAt(b, r + 8);
                // The word at 16 is the string index of the handle's name, which tells the record
                // of x from the record of y.
                bool isX = strings[wordAt(b, r + 16)] == "x";
                // An indexed entry has seven words and an info entry six, hence 28 and 24 bytes.
                // The length in the second word must agree, because readers step through the
                // records by it. Records of other classes are copied as they are.
                record.assign(isX ? 28 : 24, 0);
                if (isX)
                    putWords(record, 0, {indexedEntry, 28, name, uint32_t(indexedDirectory), uint32_t(entryIndex),
                                         0xFFFFFFFFu, 0xFFFFFFFFu});
                else
                    putWords(record, 0, {infoEntry, 24, name, stringIndex("target"), uint32_t(infoDirectory),
                                         stringIndex(infoName)});
            }
            rebuilt.insert(rebuilt.end(), record.begin(), record.end());
        }
        b.erase(b.begin() + long(entries), b.begin() + long(end));
        b.insert(b.begin() + long(entries), rebuilt.begin(), rebuilt.end());
        // The new records need not be as long as the old ones, so the total in the header is set
        // again; with the old total a reader would stop too early or run past the last record.
        putWords(b, 0, {uint32_t(rebuilt.size())});
        putFile("ram:/ix/a.kqb", std::string(b.begin(), b.end()));
    };
    // Makes a new directory on each call and hands it out also when the read fails, so the caller
    // has to release it in both cases.
    auto readA = [&](kqObjectDirectory*& back)
    {
        back = kqObjectDirectory::instantiateFromPool();
        kqReportCapture::start();
        kqResult result = kqKQBReadFile("ram:/ix/a.kqb", back, {}, error);
        kqReportCapture::stop();
        return result;
    };

    // The correct form: directory 0 is b.kqb, with the speaker at position 0, and directory 1 is
    // c.kqb, with the information object "keyed".
    patched(0, 0, 1, "keyed");
    {
        // The fuzz harness starts from this file too: without b.kqb beside it the entries are
        // read and refused at their resolution.
        std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
        std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/entry_kqExternalInfoAndIndexed.kqb";
        std::string bytes = getFile("ram:/ix/a.kqb");
        // The stored file is written only when this variable is set; otherwise the test reads what
        // is already there, so a run does not change the source folder.
        if (getenv("KQB_WRITE_SEEDS"))
            std::ofstream(seed, std::ios::binary) << bytes;
        std::ifstream in(seed, std::ios::binary);
        std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stored.empty()) << seed << " is missing: run with KQB_WRITE_SEEDS=1";
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqReportCapture::start();
        EXPECT_EQ(kqKQBReadBytes(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), "ram:/fuzz/input.kqb", d,
                                 {}, error),
                  kFailure);
        kqReportCapture::stop();
        EXPECT_NE(error.find("is not one the file loaded"), std::string::npos) << error;
        d->release();
    }
    kqObjectDirectory* back = nullptr;
    ASSERT_EQ(readA(back), kSuccess) << error;
    auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("keyed")));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->_pair[0], inB) << "the indexed entry gives the object of b.kqb at that position";
    ASSERT_NE(h2->_pair[1], nullptr);
    EXPECT_EQ(h2->_pair[1]->_value, 66) << "the info entry gives what c.kqb's information object has for the key";
    EXPECT_EQ(registry->findDirectory("ram:/ix/b.kqb"), loaded) << "the registry's own load stays";
    EXPECT_EQ(registry->findDirectory("ram:/ix/c.kqb"), nullptr) << "the read's own load goes";
    back->release();
    // Ends the only load the registry made itself, so the next read cannot find b.kqb loaded and
    // has to bring it in.
    registry->release("ram:/ix/b.kqb");
    EXPECT_EQ(registry->findDirectory("ram:/ix/b.kqb"), nullptr);
    inB->release();

    // Not loaded before: the read loads b.kqb itself, and lets it go when done.
    ASSERT_EQ(readA(back), kSuccess) << error;
    h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("keyed")));
    ASSERT_NE(h2, nullptr);
    ASSERT_NE(h2->_pair[0], nullptr);
    // Checked by its value and not against inB, because a new load makes a new object.
    EXPECT_EQ(h2->_pair[0]->_value, 55) << "the objects taken outlive the load";
    ASSERT_NE(h2->_pair[1], nullptr);
    EXPECT_EQ(h2->_pair[1]->_value, 66);
    EXPECT_EQ(registry->findDirectory("ram:/ix/b.kqb"), nullptr) << "no external directory is left loaded";
    back->release();

    // Each row changes one value of the correct form 0, 0, 1, "keyed". The third asks c.kqb for
    // "target", which is a key there and not the name of an information object; the fourth asks
    // b.kqb, which holds nothing but the speaker.
    struct Row
    {
        const char* what;
        int32_t indexedDirectory, entryIndex, infoDirectory;
        const char* infoName;
        const char* expected;
    } rows[] = {
        {"no such position", 0, 999, 1, "keyed", "entry 999 of external directory 0 does not exist"},
        {"no such directory", 2, 0, 1, "keyed", "external directory 2 is not one the file loaded"},
        {"no such information object", 0, 0, 1, "target", "external directory 1 has no information object \"target\""},
        {"an information object's key of the other file", 0, 0, 0, "keyed", "has no information object \"keyed\""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        patched(row.indexedDirectory, row.entryIndex, row.infoDirectory, row.infoName);
        EXPECT_EQ(readA(back), kFailure);
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        // The holder itself can be read in each of these files, yet one entry that cannot be
        // resolved keeps it out of the directory as well.
        EXPECT_EQ(back->getObjectCount(), 0);
        EXPECT_EQ(registry->findDirectory("ram:/ix/b.kqb"), nullptr) << "no external directory is left loaded";
        EXPECT_EQ(registry->findDirectory("ram:/ix/c.kqb"), nullptr);
        back->release();
    }
    x->release();
    y->release();
    kqResource::destroyGlobal();
}

// The entry classes of a file's entry records, by name (native byte order).
std::vector<std::string> entryClassesOf(const std::vector<uint8_t>& b)
{
    // Follows the same layout as the altering code above, but skips the strings by the table's
    // size, since only class names are needed here.
    size_t at = 48 + wordAt(b, 48);
    at += wordAt(b, 32);
    size_t classTable = at;
    uint32_t classCount = wordAt(b, 12);
    std::vector<std::string> names;
    for (size_t i = 0, part = classTable + 24 * size_t(classCount); i < classCount; ++i)
    {
        names.emplace_back(reinterpret_cast<const char*>(b.data() + part));
        part += wordAt(b, classTable + 24 * i) + 6 * size_t(wordAt(b, classTable + 24 * i + 12));
    }
    at += wordAt(b, 8);
    uint32_t flags = wordAt(b, 44);
    // Optional tables in the order in which they lie in the file. Each is there only if its bit is
    // set and starts with its own size; testing the bits in another order would skip by the wrong
    // sizes.
    for (uint32_t bit : {0x40000000u, 0x08000000u, 0x04000000u})
        if (flags & bit)
            at += wordAt(b, at);
    // One bit stands for two tables here. The comma moves past the first before the size of the
    // second is read at the new position.
    if (flags & 0x10000000u)
        at += wordAt(b, at), at += wordAt(b, at);
    std::vector<std::string> out;
    // The first word of a record is an index into the class names and the second its length, so
    // the result lists the classes in record order, with repeats.
    for (size_t r = at, end = at + wordAt(b, 0); r < end; r += wordAt(b, r + 4))
        out.push_back(names[wordAt(b, r)]);
    return out;
}

TEST_F(KqbExternal, ObjectsOfTheExternalDirectoriesAreWrittenAsInfoAndIndexedEntriesAndFoundAgain)
{
    // b.kqb holds "speaker"; c.kqb an information object that keys its target "target".
    std::string error;
    ASSERT_NO_FATAL_FAILURE(writeSpeakerAndKeyed("ram:/xw"));
    kqResource* registry = kqResource::createGlobal();
    ASSERT_NE(registry, nullptr);
    kqDirectory* b = registry->load("ram:/xw/b.kqb");
    kqDirectory* c = registry->load("ram:/xw/c.kqb");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    auto* speaker = static_cast<kqTestChild*>(b->getObjectByName("speaker"));
    ASSERT_NE(speaker, nullptr);
    kqTestChild* target = nullptr;
    // The target has no entry name to ask for, so the information object is found by its class
    // among the loaded entries and its field is read. The pointer is the registry's own object,
    // which a later read must give again.
    for (int32_t i = 0; i < c->getEntryCount(); ++i)
        if (auto* oe = dynamic_cast<kqObjectDirEntry*>(c->getEntry(i)))
            if (auto* info = dynamic_cast<kqKeyedInfo*>(oe->getObject()))
                target = info->_target;
    ASSERT_NE(target, nullptr);

    // a.kqb: a holder of both and an object of its own.
    kqObjectDirectory* ad = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = speaker, h->_pair[1] = target;
    // The holder's references are added by hand; the loaded files keep theirs, so releasing the
    // holder's directory leaves both objects in place.
    speaker->addRef(), target->addRef();
    ad->appendNamedObject(h, kqName("holder"));
    h->release();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        kqKQBWriteOptions o;
        o.bigEndian = big;
        o.path = "ram:/xw/a.kqb";
        o.externalDirectories = {b, c};
        std::vector<uint8_t> bytes;
        ASSERT_EQ(kqKQBBuildFile(ad, o, bytes, error), kSuccess) << error;
        // Written twice, the same bytes: the look-up built for one write leaves nothing behind.
        std::vector<uint8_t> twice;
        ASSERT_EQ(kqKQBBuildFile(ad, o, twice, error), kSuccess) << error;
        EXPECT_EQ(twice, bytes);
        // entryClassesOf reads words in the machine's byte order, so the records are counted in
        // just the one round that wrote them that way. The read below checks both rounds.
        if (big == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__))
        {
            std::vector<std::string> records = entryClassesOf(bytes);
            EXPECT_EQ(std::count(records.begin(), records.end(), "kqExternalInfoEntry"), 1)
                << "the information object's key names the target";
            EXPECT_EQ(std::count(records.begin(), records.end(), "kqExternalIndexedEntry"), 1)
                << "the speaker is named by its entry's position";
        }
        putFile("ram:/xw/a.kqb", std::string(bytes.begin(), bytes.end()));
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadFile("ram:/xw/a.kqb", back, {}, error), kSuccess) << error;
        auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("holder")));
        ASSERT_NE(h2, nullptr);
        // The same pointers can be expected because the registry still has both files loaded while
        // a.kqb is read.
        EXPECT_EQ(h2->_pair[0], speaker) << "not a copy: the object of b.kqb";
        EXPECT_EQ(h2->_pair[1], target) << "not a copy: what c.kqb's information object keys";
        back->release();
    }

    // The same through a binary file's own entries: an indexed entry the caller made names
    // the speaker; the external list gives the table.
    {
        auto* f = kqKQBFile::instantiateFromPool(nullptr);
        f->addExternalDirectory(b);
        auto* lone = kqKqxHolder::instantiateFromPool();
        lone->_pair[0] = speaker;
        speaker->addRef();
        ASSERT_GE(f->addObjectEntry(lone, "lone"), 0);
        // Names directory 0 of the list, position 0, for the speaker; the writer has to use this
        // entry for the holder's slot.
        ASSERT_GE(f->addExternalIndexedEntry(0, 0, speaker), 0);
        ASSERT_GT(f->writeFile("ram:/xw/d.kqb"), 0) << f->getLastError();
        // The file object and its holder go before the read, so what is checked next comes from
        // the stored bytes.
        f->release();
        lone->release();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadFile("ram:/xw/d.kqb", back, {}, error), kSuccess) << error;
        auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("lone")));
        ASSERT_NE(h2, nullptr);
        EXPECT_EQ(h2->_pair[0], speaker);
        back->release();
        std::string d = getFile("ram:/xw/d.kqb");
        std::vector<std::string> records = entryClassesOf(std::vector<uint8_t>(d.begin(), d.end()));
        // One record and no more: the entry made by the caller was used, and the writer added no
        // second one for the same object.
        EXPECT_EQ(std::count(records.begin(), records.end(), "kqExternalIndexedEntry"), 1);
    }

    // An external directory the write is given must be there.
    {
        kqKQBWriteOptions o;
        // A null in the list must end the build with an error message, not be skipped as if the
        // list were shorter.
        o.externalDirectories = {nullptr};
        std::vector<uint8_t> bytes;
        EXPECT_EQ(kqKQBBuildFile(ad, o, bytes, error), kFailure);
        EXPECT_NE(error.find("external directory"), std::string::npos) << error;
    }
    ad->release();
    registry->release("ram:/xw/b.kqb");
    registry->release("ram:/xw/c.kqb");
    kqResource::destroyGlobal();
}

TEST_F(KqbExternal, AnIndexedEntryNamesItsObjectInTheOtherFilesOrderNotByAddress)
{
    // b2.kqb is written from a file whose objects lie in memory in the other order than the
    // file lists them; a later load lays them out anew, so only the file's order names the
    // same object again.
    std::string error;
    kqObjectDirectory* bd = kqObjectDirectory::instantiateFromPool();
    auto* low = kqTestChild::instantiateFromPool(nullptr);
    auto* high = kqTestChild::instantiateFromPool(nullptr);
    // Which of two new blocks has the lower address is up to the pool, so they are swapped if
    // needed. The addresses are compared as integers, since C++ leaves the order of pointers to
    // unrelated objects unspecified.
    if (reinterpret_cast<uintptr_t>(low) > reinterpret_cast<uintptr_t>(high))
        std::swap(low, high);
    low->_value = 1;
    high->_value = 2;
    // The higher address is listed first. The file's order gives high the position 0, while an
    // order by address would give it 1.
    bd->appendNamedObject(high, kqName("first"));
    bd->appendNamedObject(low, kqName("second"));
    ASSERT_EQ(kqKQBWriteFile(bd, "ram:/xw2/b2.kqb", {}, error), kSuccess) << error;
    auto* x = kqKQBFile::instantiateFromPool(nullptr);
    x->_name = "ram:/xw2/b2.kqb";
    x->setObjectDirectory(bd);
    // The entries are added with low first, so their order here agrees with the addresses and not
    // with the directory, which lists high first. The position that is written must come from the
    // directory's list.
    ASSERT_GE(x->addObjectEntry(low, "second"), 0);
    ASSERT_GE(x->addObjectEntry(high, "first"), 0);
    kqObjectDirectory* ad = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = high;
    high->addRef();
    ad->appendNamedObject(h, kqName("holder"));
    h->release();
    kqKQBWriteOptions o;
    o.path = "ram:/xw2/a2.kqb";
    o.externalDirectories = {x};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(kqKQBBuildFile(ad, o, bytes, error), kSuccess) << error;
    std::vector<std::string> records = entryClassesOf(bytes);
    ASSERT_EQ(std::count(records.begin(), records.end(), "kqExternalIndexedEntry"), 1);
    // Everything is released before the read, so the objects found later come from a new load with
    // its own addresses.
    ad->release();
    x->release();
    low->release();
    high->release();
    bd->release();

    putFile("ram:/xw2/a2.kqb", std::string(bytes.begin(), bytes.end()));
    kqResource* registry = kqResource::createGlobal();
    ASSERT_NE(registry, nullptr);
    // Loaded before the read and kept, so that the object which the read gives can be compared
    // with the registry's own "first".
    kqDirectory* b = registry->load("ram:/xw2/b2.kqb");
    ASSERT_NE(b, nullptr);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqKQBReadFile("ram:/xw2/a2.kqb", back, {}, error), kSuccess) << error;
    auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("holder")));
    ASSERT_NE(h2, nullptr);
    ASSERT_NE(h2->_pair[0], nullptr);
    EXPECT_EQ(h2->_pair[0], b->getObjectByName("first"));
    // 2 is the value of high; 1 would mean that the position had been counted by address.
    EXPECT_EQ(static_cast<kqTestChild*>(h2->_pair[0])->_value, 2);
    back->release();
    registry->release("ram:/xw2/b2.kqb");
    kqResource::destroyGlobal();
}

// Names the objects it was given as "speaker0", "speaker1" ... in its namespace "voices".
class kqVoiceResolver : public kqReferenceResolver
{
    KQ_DECLARE_CLASS(kqVoiceResolver, kqReferenceResolver)
public:
    // The position in sKnown becomes the number in the name: the first object is "speaker0", the
    // second "speaker1". An object that is not in the list gets an empty reference.
    kqStringRef makeReference(kqObject* object, kqReferenceResolverContext*) override
    {
        for (size_t i = 0; i < sKnown.size(); ++i)
            if (sKnown[i] == object)
                return kqStringRef(("speaker" + std::to_string(i)).c_str());
        return kqStringRef();
    }
    // Rebuilds the names that makeReference gives and compares whole texts, so "speaker1" is not
    // taken for "speaker10". The object comes back with an added reference for the caller, unlike
    // the result of kqKeyedInfo::getObjectForKey. A null or unknown text gives null.
    kqObject* resolveReference(const char* text, kqReferenceResolverContext*) override
    {
        for (size_t i = 0; i < sKnown.size(); ++i)
            if (text && ("speaker" + std::to_string(i)) == text)
                return kqAddRefObject(sKnown[i]), sKnown[i];
        return nullptr;
    }
    // Shared by all resolvers of this class and filled by the test. It holds plain pointers
    // without references, so the objects must outlive their place in the list.
    static std::vector<kqObject*> sKnown;
};
std::vector<kqObject*> kqVoiceResolver::sKnown;
KQ_IMPLEMENT_CLASS(kqVoiceResolver)
KQ_NO_FIELDS(kqVoiceResolver)

TEST_F(KqbExternal, TheFilesOwnResolversNameObjectsThroughTheLoaderAndSaver)
{
    auto* voice = kqTestChild::instantiateFromPool();
    voice->_value = 88;
    kqVoiceResolver::sKnown = {voice};
    auto* resolver = kqVoiceResolver::instantiateFromPool();
    // The name is the namespace that goes into the file, where it tells the reader which resolver
    // to ask for "speaker0".
    resolver->setName("voices");
    auto* set = kqReferenceResolverSet::instantiateFromPool();
    set->add(resolver);
    kqObjectFileOptions options;
    options.referenceResolverSet = set;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = voice;
    voice->addRef();
    d->appendNamedObject(h, kqName("h"));
    h->release();
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/voices.kqb", 0, &options), kSuccess);
    std::string bytes = getFile("ram:/voices.kqb");
    EXPECT_NE(bytes.find("voices"), std::string::npos) << "the object is written as its name";
    EXPECT_NE(bytes.find("speaker0"), std::string::npos);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    // The same options are given as for writing; the resolver set in them is how the reader gets
    // from the name back to the object.
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/voices.kqb", kBlocking, &options, false), kSuccess);
    auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h")));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->_pair[0], voice) << "the file's resolvers find it again";
    back->release();
    // Without them the name means nothing: the read fails.
    back = kqObjectDirectory::instantiateFromPool();
    kqReportCapture::start();
    // The same file with null in place of the options: nothing answers for "voices", so the holder
    // cannot be completed and the directory must stay empty.
    EXPECT_NE(kqObjectDirectory::read(back, "ram:/voices.kqb", kBlocking, nullptr, false), kSuccess);
    kqReportCapture::stop();
    EXPECT_EQ(back->getObjectCount(), 0);
    back->release();
    d->release();
    set->release();
    resolver->release();
    // Emptied before the last release, so that the static list does not keep a pointer to an
    // object that is gone.
    kqVoiceResolver::sKnown.clear();
    voice->release();
}

} // namespace Vyx::Core::Test
