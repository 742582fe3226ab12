// The binary object file: round trips in both byte orders, a hand-computed layout, field
// evolution, refused inputs and the loader and saver by extension.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>
#include <new>
#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqExternalDirectoryInfoMetaField.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{
// The directory keeps its own reference to the object found: callers here cast the result to the
// class they stored and don't release it, so it must not be used after the directory is released.
kqObject* named(kqObjectDirectory* d, const char* name)
{
    return d->getObjectByName(kqName(name));
}

// Reads a file image from memory with default options. The caller releases the directory returned;
// on failure the half-filled directory is released here, null comes back and the reader's text
// goes to error if one was given. The ram:/t.kqb path is no stored file but a label, which the
// reader's messages quote and some tests compare.
kqObjectDirectory* readBack(const std::vector<uint8_t>& bytes, std::string* error = nullptr)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    std::string e;
    kqKQBReadOptions o;
    if (kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/t.kqb", d, o, e) != kSuccess)
    {
        if (error)
            *error = e;
        d->release();
        return nullptr;
    }
    return d;
}
} // namespace

using KqbFile = ObjectFilesTest;

namespace
{
// Counts the write and read hooks an object file runs on it.
class kqHookCount : public kqObject
{
    // The counters are static because the instance a read makes is not the one that was written,
    // and tests look at them after the objects are gone. They add up over the whole process, so a
    // test must zero the ones it checks before the step it measures.
    KQ_DECLARE_CLASS(kqHookCount, kqObject)
public:
    void prepareWrite() override { ++prepared; }
    void finishWrite() override { ++restored; }
    void postRead() override { ++posted; }
    void finishRead() override
    {
        ++finished;
        // The flag sticks: one finish that runs while posted is 0 turns it false, and later
        // finishes in the right order can't turn it back. It means something only if posted is set
        // to 0 and the flag to true just before a read.
        finishedAfterPost = finishedAfterPost && posted > 0;
    }
    // The one registered field, so the only member that travels through the file; the test uses it
    // to tell a restored object from a new one.
    int32_t _value;
    static inline int prepared = 0;
    static inline int restored = 0;
    static inline int posted = 0;
    static inline int finished = 0;
    static inline bool finishedAfterPost = true;
};
KQ_IMPLEMENT_CLASS(kqHookCount)
KQ_FIELDS(kqHookCount)
{
    KQ_FIELD(_value);
}
} // namespace

// Every format runs an object's prepare-for-write and finish-write steps once per save and
// its finish-read step once per load; the binary format ran none, so a class's read checks
// and byte-order steps never ran on a .kqb file.
TEST_F(KqbFile, EveryFormatRunsThePrepareWriteAndFinishReadSteps)
{
    kqHookCount::getClassMetaSafe();
    for (const char* path : {"ram:/hooks.kqb", "ram:/hooks.kqx", "ram:/hooks.kqz"})
    {
        SCOPED_TRACE(path);
        // Without this reset the second format would see counts of 2. The zero for finished also
        // holds up to the read, so a finish step run by the write would show as a count too many.
        kqHookCount::prepared = kqHookCount::restored = kqHookCount::finished = 0;
        auto* d = kqObjectDirectory::instantiateFromPool();
        auto* o = kqHookCount::instantiateFromPool(nullptr);
        o->_value = 7;
        d->appendNamedObject(o, kqName("hooks"));
        // The directory holds its own reference from the append on, so the object lives until the
        // directory is released after the write.
        o->release();
        ASSERT_EQ(kqObjectDirectory::write(d, path, 0, nullptr), kSuccess);
        d->release();
        EXPECT_EQ(kqHookCount::prepared, 1);
        EXPECT_EQ(kqHookCount::restored, 1) << "what the write prepared is undone";
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqObjectDirectory::read(back, path, kBlocking, nullptr, false), kSuccess);
        auto* read = static_cast<kqHookCount*>(back->getObjectByName(kqName("hooks")));
        // Asserted before the value is read, since a failed lookup would otherwise be
        // dereferenced.
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->_value, 7);
        EXPECT_EQ(kqHookCount::finished, 1);
        back->release();
    }
}

// Every format hands each object its post-read step once, before its finish-read step; the
// binary directory's own read (the registry's path for .kqb) runs them once too.
TEST_F(KqbFile, EveryFormatRunsThePostReadStepOnceBeforeTheFinish)
{
    kqHookCount::getClassMetaSafe();
    for (const char* path : {"ram:/post.kqb", "ram:/post.kqx", "ram:/post.kqz"})
    {
        SCOPED_TRACE(path);
        auto* d = kqObjectDirectory::instantiateFromPool();
        auto* o = kqHookCount::instantiateFromPool(nullptr);
        d->appendNamedObject(o, kqName("hooks"));
        o->release();
        ASSERT_EQ(kqObjectDirectory::write(d, path, 0, nullptr), kSuccess);
        d->release();
        // Reset after the write and just before the read, so that the counts belong to the read
        // alone.
        kqHookCount::posted = kqHookCount::finished = 0;
        kqHookCount::finishedAfterPost = true;
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqObjectDirectory::read(back, path, kBlocking, nullptr, false), kSuccess);
        // Released before the checks, which is possible because the counters are static; the
        // counts therefore also cover whatever the release does.
        back->release();
        EXPECT_EQ(kqHookCount::posted, 1);
        EXPECT_EQ(kqHookCount::finished, 1);
        EXPECT_TRUE(kqHookCount::finishedAfterPost);
    }
    // The second half takes the other way in: the binary directory object reads the file the
    // loop's first pass left at ram:/post.kqb. The counters are zeroed again, as the .kqz pass
    // left them at 1.
    kqHookCount::posted = kqHookCount::finished = 0;
    kqKQBFile* file = kqKQBFile::instantiateFromPool();
    // This reader answers with a number, negative for failure, not with the kSuccess that the
    // directory's read returns.
    ASSERT_GE(file->readFile("ram:/post.kqb"), 0);
    EXPECT_EQ(kqHookCount::posted, 1);
    EXPECT_EQ(kqHookCount::finished, 1) << "the directory's own post-read pass finishes nothing twice";
    file->release();
}

namespace
{
// Notes the order in which a read finishes the objects of a file.
class kqReadOrder : public kqObject
{
    // Each finish step appends the object's own value, so the static vector spells out the
    // sequence: objects holding 1, 2 and 3 finished last to first leave 3, 2, 1. It must be
    // cleared before each read that is to be looked at.
    KQ_DECLARE_CLASS(kqReadOrder, kqObject)
public:
    void finishRead() override { order.push_back(_value); }
    int32_t _value;
    static inline std::vector<int32_t> order;
};
KQ_IMPLEMENT_CLASS(kqReadOrder)
KQ_FIELDS(kqReadOrder)
{
    KQ_FIELD(_value);
}
} // namespace

// Every format finishes the objects of a file in one order (last to first, as the text
// reader does): what a finish step builds from the others, such as the parents of a node
// two groups share, comes out the same from each. The binary reader ran first to last.
TEST_F(KqbFile, EveryFormatFinishesTheObjectsInOneOrder)
{
    kqReadOrder::getClassMetaSafe();
    std::vector<std::vector<int32_t>> orders;
    // The text format comes first because its order, orders[0], is the one the other two are
    // compared with.
    for (const char* path : {"ram:/order.kqx", "ram:/order.kqb", "ram:/order.kqz"})
    {
        SCOPED_TRACE(path);
        auto* d = kqObjectDirectory::instantiateFromPool();
        // The three objects are reached through one named list, so their sequence in the file
        // comes from the list. The list is of another class and adds no entry to the order.
        auto* list = kqObjectList::instantiateFromPool();
        for (int32_t v : {1, 2, 3})
        {
            auto* o = kqReadOrder::instantiateFromPool(nullptr);
            o->_value = v;
            list->append(o);
            o->release();
        }
        d->appendNamedObject(list, kqName("list"));
        list->release();
        ASSERT_EQ(kqObjectDirectory::write(d, path, 0, nullptr), kSuccess);
        d->release();
        // Drops the sequence of the format before, as well as anything noted while writing; the
        // size check below would otherwise count 6 on the second pass.
        kqReadOrder::order.clear();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqObjectDirectory::read(back, path, kBlocking, nullptr, false), kSuccess);
        back->release();
        // A fatal check inside the loop, so that orders surely has three elements when it is
        // indexed below.
        ASSERT_EQ(kqReadOrder::order.size(), 3u);
        orders.push_back(kqReadOrder::order);
    }
    EXPECT_EQ(orders[0], (std::vector<int32_t>{3, 2, 1})) << "the text reader, last to first";
    EXPECT_EQ(orders[1], orders[0]) << ".kqb";
    EXPECT_EQ(orders[2], orders[0]) << ".kqz";
}

// Builds one object with a value in each kind of field plus a list that shares its child, then
// reads it back from a file in each byte order. The reader isn't told which order it gets: it must
// find that out from the file.
TEST_F(KqbFile, EveryFieldKindRoundTripsInBothByteOrders)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* all = kqAllKinds::instantiateFromPool(nullptr);
    auto* c1 = kqTestChild::instantiateFromPool(nullptr);
    c1->_value = 11;
    c1->_label = "first child";
    all->_int = 5;
    // Needs more than 32 bits and is negative, so a value cut to one word, or two words put
    // together in the wrong order, would not compare equal.
    all->_long = -123456789012345;
    // This value and the double below are exact binary fractions, so the deep comparison needs no
    // tolerance.
    all->_float = 0.25f;
    all->_double = 0.375;
    all->_string = "text";
    all->_strings[1] = "second";
    all->_ints[2] = 9;
    // The reference is set through the field's meta, and the test keeps its own reference to the
    // child until the end.
    static_cast<kqObjectRefMetaField*>(all->getMeta()->getField("_child"))->setReference(all, c1);
    auto* memory = static_cast<kqMemoryRefMetaField*>(all->getMeta()->getField("_memory"));
    // The count is in elements, while _size below is in bytes: 3 integers of 4 bytes give the 12
    // that is checked after the read.
    memory->allocate(all, 3, nullptr);
    // Fills the block with 100, 200 and 300. The last one is checked by value in both byte orders,
    // which shows that the block is swapped element by element and not copied as raw bytes.
    for (int i = 0; i < 3; ++i)
        static_cast<int32_t*>(memory->value(all)->_block)[i] = 100 * (i + 1);
    auto* vector = static_cast<kqVectorMetaField*>(all->getMeta()->getField("_vector"));
    float values[] = {0.5f, 1.5f, -2.25f};
    for (float v : values)
        vector->append(all, &v);
    auto* list = kqObjectList::instantiateFromPool();
    // The child is now reachable twice, as item 0 and through the field of item 1, and the second
    // object twice as well, as item 1 and by its own name. The identity checks below rest on this.
    list->append(c1);
    list->append(all);
    d->appendNamedObject(all, kqName("all"));
    d->appendNamedObject(list, kqName("list"));
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = kqbBytesOf(d, big);
        std::string error;
        kqObjectDirectory* back = readBack(bytes, &error);
        ASSERT_NE(back, nullptr) << error;
        auto* a = static_cast<kqAllKinds*>(named(back, "all"));
        auto* l = static_cast<kqObjectList*>(named(back, "list"));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(l, nullptr);
        // The deep comparison covers the object as a whole; the checks after it pin single values
        // down by themselves, so the test does not rest on the comparison alone.
        EXPECT_TRUE(a->isAlikeDeep(all));
        EXPECT_EQ(a->_memory._size, 12u);
        EXPECT_EQ(static_cast<int32_t*>(a->_memory._block)[2], 300);
        EXPECT_EQ(a->_vector._count, 3u);
        EXPECT_STREQ(a->_string.c_str(), "text");
        ASSERT_EQ(l->_count, 2);
        // Compares addresses, not contents: an equal copy made for the second way to the object
        // would fail here.
        EXPECT_EQ((*l)[1], a);
        EXPECT_EQ((*l)[0], a->_child) << "one object reached twice is read once";
        // Written again, the file reads again.
        kqObjectDirectory* again = readBack(kqbBytesOf(back, big), &error);
        EXPECT_NE(again, nullptr) << error;
        kqReleaseObject(again);
        back->release();
    }
    c1->release();
    all->release();
    list->release();
    d->release();
}

// Walks the file section by section, each offset worked out from sizes stored before it: a 48-byte
// header, strings, field kinds, classes, pool tables and entry records, with the objects found by
// counting back from the end. The sections are not padded by the test, so a writer that adds,
// drops or moves bytes shows up at the first section it shifts.
TEST_F(KqbFile, ASmallFileHasTheHandComputedLayout)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    c->_value = 42;
    c->_label = "kept";
    d->appendNamedObject(c, kqName("child"));
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> b = kqbBytesOf(d, big);
        // Copies the word out because names of any length come before many of these offsets, so
        // they need not be multiples of 4. The swap for the big-endian file gives the right value
        // on a little-endian host.
        auto word = [&](size_t at)
        {
            uint32_t v;
            memcpy(&v, b.data() + at, 4);
            return big ? __builtin_bswap32(v) : v;
        };
        auto half = [&](size_t at)
        {
            uint16_t v;
            memcpy(&v, b.data() + at, 2);
            return big ? __builtin_bswap16(v) : v;
        };
        // The header words below are read without further bounds checks, so this must be fatal.
        ASSERT_GE(b.size(), 48u);
        // The mark is stored in the file's own byte order: it reads the same in both passes once
        // the word is swapped like the others.
        EXPECT_EQ(word(40), 0xFADAu);
        // Version 10 with an info place, shared entries and the memory-pool tables.
        EXPECT_EQ(word(44), 10u | 0x80000000u | 0x20000000u | 0x10000000u);
        // String table: sorted, each length counting its zero.
        size_t at = 48;
        // The table's size counts its own two leading words, which is why the walk starts 8 bytes
        // in and must still end at tableSize. For these strings: 8 + (4 + 6) + (4 + 5) + (4 + 5) =
        // 36 bytes.
        uint32_t tableSize = word(at), count = word(at + 4);
        std::vector<std::string> strings;
        size_t s = at + 8;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t length = word(s);
            // Read up to its zero, independently of the stored length, so that the next check
            // compares two separate facts.
            strings.emplace_back(reinterpret_cast<const char*>(b.data() + s + 4));
            EXPECT_EQ(length, strings.back().size() + 1);
            s += 4 + length;
        }
        EXPECT_EQ(s - at, tableSize);
        // The positions in this order matter later: objects store a string as its index here, so
        // "kept" is 1.
        EXPECT_EQ(strings, (std::vector<std::string>{"child", "kept", "root"}));
        at += tableSize;
        // Field kinds: 12 bytes a record, then the names.
        uint32_t kinds = word(36);
        // A record's first word is the length of its kind's name with the zero, so the names add
        // up to the sum over the records and, with 12 bytes a record, to the whole section.
        EXPECT_EQ(word(32), 12 * kinds + [&] {
            uint32_t n = 0;
            for (uint32_t i = 0; i < kinds; ++i)
                n += word(at + 12 * i);
            return n;
        }());
        std::vector<std::string> kindNames;
        // The names lie end to end behind the records. The step uses the name just added, so it
        // relies on the loop body having run before it.
        for (size_t n = at + 12 * size_t(kinds); kindNames.size() < kinds; n += kindNames.back().size() + 1)
            kindNames.emplace_back(reinterpret_cast<const char*>(b.data() + n));
        // A name that isn't listed gives the number of kinds, one past the last valid index, so
        // the comparison with a stored index fails instead of matching by chance.
        auto kindIndex = [&](const char* name)
        { return uint16_t(std::find(kindNames.begin(), kindNames.end(), name) - kindNames.begin()); };
        at += word(32);
        // Class table: the entry classes' ancestors first (the object root, then kqObject at
        // 1); kqTestChild (11 characters: name length 12) with parent kqObject.
        uint32_t classes = word(12);
        EXPECT_EQ(word(at + 16), 0xFFFFFFFFu) << "the first class has no listed parent";
        // The 24-byte class records come first; behind them lie, in the same order, each class's
        // name and its field triples. part walks that second area while the loop counts through
        // the records.
        size_t part = at + 24 * size_t(classes);
        // The number of classes stands for "not found", as valid indices end one below it.
        uint32_t child = classes, memoryClass = classes;
        size_t triples = 0;
        for (uint32_t i = 0; i < classes; ++i)
        {
            size_t rec = at + 24 * size_t(i);
            if (strcmp(reinterpret_cast<const char*>(b.data() + part), "kqTestChild") == 0)
                child = i, triples = part + word(rec);
            if (strcmp(reinterpret_cast<const char*>(b.data() + part), "kqMemoryDirEntry") == 0)
                memoryClass = i;
            // A step over the name and 6 bytes for each stored field. For kqTestChild that is 12 +
            // 6 * 2 = 24 bytes, with nothing in between to align the next name.
            part += word(rec) + 6 * size_t(word(rec + 12));
        }
        ASSERT_LT(child, classes);
        size_t rec = at + 24 * size_t(child);
        // Field numbers run on from the parent class, so the total stored for the child is the
        // parent's count plus its own two.
        int32_t base = kqObject::getClassMetaSafe()->getMetaFieldCount();
        EXPECT_EQ(word(rec), 12u);
        EXPECT_EQ(word(rec + 4), 1u);
        EXPECT_EQ(word(rec + 8), 0u);
        EXPECT_EQ(word(rec + 12), 2u);
        EXPECT_EQ(word(rec + 16), 1u) << "the parent kqObject is class 1";
        EXPECT_EQ(word(rec + 20), uint32_t(base + 2));
        kqMetaObject* meta = kqTestChild::getClassMetaSafe();
        // A triple is three 16-bit values: the index of the field's kind in the table above, the
        // field's index in its class and its stored size in bytes.
        EXPECT_EQ(half(triples), kindIndex("kqIntMetaField"));
        EXPECT_EQ(half(triples + 2), uint16_t(meta->getField("_value")->_internalIndex));
        EXPECT_EQ(half(triples + 4), 4u);
        EXPECT_EQ(half(triples + 6), kindIndex("kqStringMetaField"));
        EXPECT_EQ(half(triples + 8), uint16_t(meta->getField("_label")->_internalIndex));
        EXPECT_EQ(half(triples + 10), 4u) << "a string is stored as its 4-byte position";
        // After the loop part stands at the end of the class section, so its distance from the
        // start must be the size in the header.
        EXPECT_EQ(word(8), part - at);
        // The object section ends where the memory section starts; the child is the second
        // record (position 1, after the information list): class, 16 bytes, 42, "kept".
        size_t objects = b.size() - word(24) - word(16);
        // An object record's second word is its size, so adding the first record's size to its
        // start gives the second record.
        size_t second = objects + word(objects + 4);
        EXPECT_EQ(word(second), child);
        // The size counts the record's own two leading words: class, size, value and string
        // position, 4 bytes each, make 16.
        EXPECT_EQ(word(second + 4), 16u);
        EXPECT_EQ(word(second + 8), 42u);
        EXPECT_EQ(word(second + 12), 1u) << "\"kept\" is string 1";
        // The info place just before the objects names position 0.
        EXPECT_EQ(word(objects - 4), 0u);
        // The memory entry records after the pool tables: one for the information list's and
        // the objects' blocks of one reference each (alike, so shared; stored 4 bytes and
        // aligned 4 as a 32-bit writer aligns them, whatever this host's pointers), one for
        // the name block (a hash and a string position: 8 bytes).
        size_t pools = at + word(8);
        // Two pool tables follow the class section, each starting with its own size in bytes; this
        // line steps over the first and the next over the second.
        size_t entry = pools + word(pools);
        entry += word(entry);
        std::vector<std::pair<uint32_t, uint32_t>> blocks; // stored size, alignment
        // Entry records of several classes are mixed here, so the loop steps by each record's own
        // size and keeps those of the memory class. The stored size is at byte 12 of such a record
        // and the alignment at byte 24.
        for (uint32_t i = 0; i < word(4); ++i, entry += word(entry + 4))
            if (word(entry) == memoryClass)
                blocks.emplace_back(word(entry + 12), word(entry + 8 + 16));
        EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 4}, {8, 4}}));
    }
    c->release();
    d->release();
}

// A cut file must be refused with a message at whatever point it ends, and an unknown version must
// be named. Both work on copies, so bytes stays a valid file throughout.
TEST_F(KqbFile, TruncatedAndCorruptFilesFailCleanly)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    c->_value = 3;
    d->appendNamedObject(c, kqName("c"));
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    // Starts with no bytes at all. A step of 7 lands in the middle of words as well as between
    // them: 7, 14 and 21 split a word, 28 falls on a boundary.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        std::string error;
        EXPECT_EQ(readBack(part, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> version = bytes;
    // In this little-endian file byte 44 is the low byte of the version word, so 10 becomes 11
    // while the flags in the top byte stay as they were.
    version[44] = 11;
    std::string error;
    EXPECT_EQ(readBack(version, &error), nullptr);
    EXPECT_NE(error.find("version 11"), std::string::npos) << error;
    c->release();
    d->release();
}

// Goes through the general write and read, which get nothing but the path to choose the format by,
// and then asks the loader registered for the extension to recognise the same bytes.
TEST_F(KqbFile, TheLoaderAndSaverWorkByExtension)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* a = kqTestChild::instantiateFromPool(nullptr);
    auto* b = kqTestChild::instantiateFromPool(nullptr);
    a->_value = 1;
    b->_value = 2;
    d->appendNamedObject(a, kqName("a"));
    d->appendNamedObject(b, kqName("b"));
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/two.kqb", 0, nullptr), kSuccess);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/two.kqb", kBlocking, nullptr, false), kSuccess);
    // Counts the two named objects; the information list that the file stores beside them is not
    // among them. The names must also come back in the order they were appended.
    ASSERT_EQ(back->getObjectCount(), 2);
    EXPECT_STREQ(back->getObjectName(0).getText(), "a");
    EXPECT_STREQ(back->getObjectName(1).getText(), "b");
    EXPECT_EQ(static_cast<kqTestChild*>(back->getObject(1))->_value, 2);
    std::string file = getFile("ram:/two.kqb");
    kqObjectLoader* loader = kqObjectLoader::findByExtension("kqb");
    ASSERT_NE(loader, nullptr);
    // The loader is given bytes and a size but no name, so it has to decide by content.
    EXPECT_TRUE(loader->testFileMemory(file.data(), uint32_t(file.size())));
    back->release();
    a->release();
    b->release();
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// The text written from the original graph is the yardstick: a directory that has been through the
// binary format must write exactly the same text, in both byte orders.
TEST_F(KqbFile, TheXmlTestDirectoryRoundTripsAndConvertsBackToTheSameText)
{
    Graph g = buildGraph();
    std::string text = writeToText(g.directory, "ram:/graph.kqx");
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> bytes = kqbBytesOf(g.directory, big);
        std::string error;
        kqObjectDirectory* back = readBack(bytes, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->getObjectCount(), 4);
        auto* holder = static_cast<kqKqxHolder*>(named(back, "holder"));
        auto* all = static_cast<kqAllKinds*>(named(back, "all"));
        auto* list = static_cast<kqObjectList*>(named(back, "list"));
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(all, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(all->isAlikeDeep(g.all));
        EXPECT_TRUE(holder->isAlikeDeep(g.holder));
        EXPECT_TRUE(list->isAlikeDeep(g.list));
        EXPECT_EQ(holder->_all, all);
        // Item 2 of the reference block must be the very object found by name, not an equal copy.
        EXPECT_EQ(static_cast<kqObject**>(holder->_children._block)[2], all);
        EXPECT_GE(holder->_children.alignment(), alignof(kqObject*)) << "stored aligned 4, held as pointers";
        EXPECT_EQ(holder->_pair[1], all->_child) << "one object reached twice is read once";
        kqTRef<kqObject> fromTable;
        auto* table = static_cast<kqStringObjectHashTable*>(named(back, "table"));
        ASSERT_NE(table, nullptr);
        // The lookup hands the object over in a counted reference, which then holds the child as
        // well.
        EXPECT_TRUE(table->lookup(kqStringRef("first"), fromTable));
        EXPECT_EQ(fromTable.get(), all->_child);
        // Lets go of the child before the directory is released; otherwise this reference would
        // keep it alive past that point.
        fromTable = kqTRef<kqObject>();
        EXPECT_EQ(writeToText(back, "ram:/graph.kqx"), text) << ".kqx to .kqb to .kqx gives the same text";
        back->release();
    }
    releaseGraph(g);
}

} // namespace Vyx::Core::Test

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/core/files/kqFileContext.h"

namespace Vyx::Core::Test
{

// Points the file context at a temporary folder, lets a child process write under a file size
// limit, then looks at what is left on disk from the parent. Afterwards the same write is repeated
// without the limit and beside a neighbouring file.
TEST_F(KqbFile, AShortWriteFailsAndLeavesNoFileAndTheObjectsAsTheyWere)
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the X
    // characters.
    char folder[] = "/tmp/vyx_kqb_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The old context goes before the folders are set and getInstance makes a new one after. From
    // then on host:/ paths land in this folder, as the check on native shows.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder);
    kqSetFileWriteFolder(folder); // writes stay in the folder
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    Graph g = buildGraph();
    std::string text = writeToText(g.directory, "ram:/graph.kqx");
    std::string native = std::string(folder) + "/short.kqb";
    // The file system takes only the first 100 bytes of any file: a device that writes short.
    // In a child, with the limit's signal as the process starts with it: the write ignores
    // the signal, fails and removes its temporary file; the process is not killed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The default action of this signal ends the process, so a write that doesn't deal with it
        // is seen in the parent as a death by signal and not as an exit code.
        signal(SIGXFSZ, SIG_DFL);
        rlimit small{};
        // Fetches the present limits first so that the hard limit is passed back unchanged;
        // lowering the soft one is enough to make writes past 100 bytes fail.
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0)
            _exit(3);
        std::string error;
        kqResult result = kqKQBWriteFile(g.directory, "host:/short.kqb", {}, error);
        _exit(result == kFailure && !error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the write killed the process (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the limited write reports its failure";
    std::string error;
    // Asks the system directly by the native path, so the answer doesn't depend on the engine's
    // own file layer.
    EXPECT_EQ(access(native.c_str(), F_OK), -1) << "no file remains";
    // Counts the names that don't begin with a dot, which leaves out the folder's own "." and ".."
    // entries.
    auto files = [&]
    {
        int n = 0;
        if (DIR* dir = opendir(folder))
        {
            while (dirent* e = readdir(dir))
                n += e->d_name[0] != '.';
            closedir(dir);
        }
        return n;
    };
    EXPECT_EQ(files(), 0) << "no temporary file remains";
    EXPECT_EQ(writeToText(g.directory, "ram:/graph.kqx"), text) << "the objects are as they were";
    // Without the limit the same write succeeds.
    EXPECT_EQ(kqKQBWriteFile(g.directory, "host:/short.kqb", {}, error), kSuccess) << error;
    EXPECT_EQ(access(native.c_str(), F_OK), 0);
    // A file of the user's beside the target, named as a temporary might be, stays as it was.
    std::string beside = native + ".tmp";
    FILE* mine = fopen(beside.c_str(), "wb");
    ASSERT_NE(mine, nullptr);
    fputs("mine", mine);
    fclose(mine);
    EXPECT_EQ(kqKQBWriteFile(g.directory, "host:/short.kqb", {}, error), kSuccess) << error;
    // Four characters with no room for a zero: fread fills exactly these and the string comparison
    // uses the length.
    std::string kept(4, 0);
    mine = fopen(beside.c_str(), "rb");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(fread(kept.data(), 1, 4, mine), 4u);
    fclose(mine);
    EXPECT_EQ(kept, "mine");
    // Both files must go before rmdir, which refuses a folder with anything in it. That makes the
    // call a check of its own: it would also catch a leftover whose name starts with a dot.
    remove(beside.c_str());
    remove(native.c_str());
    EXPECT_EQ(rmdir(folder), 0) << "no temporary file remains";
    releaseGraph(g);
    // Undoes the set-up in the same order, context first, then folders, then a new context, so
    // that later tests in this process don't write to a folder that no longer exists.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    kqFileContext::getInstance();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Builds the same directory under two limits for shared records and checks both the flag in the
// header and that the file still reads. Sharing is a matter of storage, so the objects must come
// back alike either way.
TEST_F(KqbFile, MoreDistinctEntriesThanTheIndexTableHoldsAreWrittenUnshared)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    std::vector<kqTestChild*> made;
    for (int i = 0; i < 3; ++i)
    {
        made.push_back(kqTestChild::instantiateFromPool(nullptr));
        // Different values and names keep the three from being alike, so sharing can't bring their
        // number down.
        made.back()->_value = i;
        d->appendNamedObject(made.back(), kqName(("n" + std::to_string(i)).c_str()));
    }
    struct Row
    {
        uint32_t limit;
        bool shared;
    };
    // The first limit is far above what three objects need, so sharing stays on. The second is
    // below the number of objects alone, so the writer has to fall back to the unshared form and
    // still report success.
    for (Row row : {Row{0xFFFF, true}, Row{2, false}})
    {
        SCOPED_TRACE(row.limit);
        kqKQBWriteOptions o;
        o.maxSharedRecords = row.limit;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(kqKQBBuildFile(d, o, bytes, error), kSuccess) << error;
        uint32_t flags;
        memcpy(&flags, bytes.data() + 44, 4);
        EXPECT_EQ((flags & kqKQBFormat::kFlagShared) != 0, row.shared);
        kqObjectDirectory* back = readBack(bytes, &error);
        ASSERT_NE(back, nullptr) << error;
        // The last object is the one that lies beyond a limit of 2, so it shows that nothing was
        // cut off there.
        auto* last = static_cast<kqTestChild*>(back->getObjectByName(kqName("n2")));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->_value, 2);
        back->release();
    }
    for (kqTestChild* c : made)
        c->release();
    d->release();
}

} // namespace Vyx::Core::Test

#include "engine/core/text/kqRegistry.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
// A .kqb of one object; with dependency, it names that directory (name, path) as one.
std::string fileNaming(const char* dependency, const char* path)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    c->_value = 5;
    d->appendNamedObject(c, kqName("c"));
    kqObjectDirectory* other = nullptr;
    if (dependency)
    {
        // A directory with a name and a path but no contents is enough, because the file records a
        // dependency by these two. The path is stored as given; a relative one is looked up beside
        // the file that names it, as the tests below rely on.
        other = kqObjectDirectory::instantiateFromPool();
        other->setName(dependency);
        other->setPathString(path);
        d->addDependency(other);
    }
    // The bytes must be built while the directory and its dependency are still held; the releases
    // follow.
    std::vector<uint8_t> b = kqbBytesOf(d, false);
    c->release();
    d->release();
    if (other)
        other->release();
    return std::string(b.begin(), b.end());
}

// findName hands out a reference, so a hit has to be released or the question itself would keep
// the directory alive. The return compares the pointer with null and does not follow it.
bool loaded(const char* name)
{
    kqObjectDirectory* d = kqObjectStreamManager::getInstance()->findName(name);
    if (d)
        d->release();
    return d != nullptr;
}
} // namespace

// Three shapes of cycle: a names itself; a and b name each other; a names b, which forms a cycle
// with c. In the first two a is part of the cycle and its read fails; in the third a loads its one
// object and merely loses b.
TEST_F(KqbFile, AFileNamingItselfThroughItsDependenciesIsRefusedAndLeavesNothingLoaded)
{
    struct Row
    {
        const char* folder;
        std::vector<std::pair<const char*, std::string>> files;
        bool refused; // a.kqb is in the cycle (else only its dependency is, and is skipped)
    };
    Row rows[] = {
        {"ram:/self1", {{"a.kqb", fileNaming("a", "a.kqb")}}, true},
        {"ram:/self2", {{"a.kqb", fileNaming("b", "b.kqb")}, {"b.kqb", fileNaming("a", "a.kqb")}}, true},
        {"ram:/self3",
         {{"a.kqb", fileNaming("b", "b.kqb")}, {"b.kqb", fileNaming("c", "c.kqb")}, {"c.kqb", fileNaming("b", "b.kqb")}},
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.folder);
        // All files of the row must be in place before the read, which opens the dependencies by
        // itself.
        for (const auto& [name, bytes] : row.files)
            putFile(std::string(row.folder) + "/" + name, bytes);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        EXPECT_EQ(kqObjectDirectory::read(d, (std::string(row.folder) + "/a.kqb").c_str(), kBlocking, nullptr, false),
                  row.refused ? kFailure : kSuccess);
        // A refused read must leave the target empty too, with no objects from a file whose
        // contents were partly taken in.
        EXPECT_EQ(d->getObjectCount(), row.refused ? 0 : 1);
        // Zero for both outcomes: a refused read keeps no dependency, and in the third row b is
        // skipped, not attached.
        EXPECT_EQ(d->getDependencyCount(), 0);
        for (const char* name : {"a", "b", "c"})
            EXPECT_FALSE(loaded(name)) << name;
        d->release();
    }
}

// Separates two moments: the dependency b is sound and gets loaded, then the file that names it
// turns out bad. The failure must undo the load of b as well.
TEST_F(KqbFile, AReadFailingAfterItsDependenciesLoadedLeavesNoneOfThemLoaded)
{
    putFile("ram:/late/b.kqb", fileNaming(nullptr, nullptr));
    std::string a = fileNaming("b", "b.kqb");
    putFile("ram:/late/a.kqb", a + "x"); // a byte after the memory section
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/late/a.kqb", kBlocking, nullptr, false), kFailure);
    EXPECT_FALSE(loaded("b"));
    // The same path and the same directory object are used again, so this also shows that a failed
    // read leaves the directory fit for another one.
    putFile("ram:/late/a.kqb", a);
    ASSERT_EQ(kqObjectDirectory::read(d, "ram:/late/a.kqb", kBlocking, nullptr, false), kSuccess);
    EXPECT_EQ(d->getDependencyCount(), 1);
    EXPECT_TRUE(loaded("b")) << "a read that succeeds keeps its dependencies";
    // The successful read left b registered by name. It is taken out here because other tests in
    // this process ask whether a "b" is loaded and expect that it isn't.
    kqObjectStreamManager::getInstance()->removeName("b");
    d->release();
}

// Reads a file whose dependency does not exist under both values of the setting. The read succeeds
// either way; what differs is whether the directory ends up with no dependency or with an empty
// one in its place.
TEST_F(KqbFile, AMissingDependencyIsSkippedOrStoodInForAsTheSettingSays)
{
    putFile("ram:/blind/a.kqb", fileNaming("gone", "gone.kqb"));
    for (bool blind : {false, true})
    {
        SCOPED_TRACE(blind);
        kqRegistry* registry = kqRegistry::instantiateFromPool();
        registry->setString("Core/@blindDependencies", blind ? "true" : "false");
        kqSetObjectFileRegistry(registry);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(d, "ram:/blind/a.kqb", kBlocking, nullptr, false);
        // The setting is global to object files, so it is taken back right after the read and
        // before the first fatal check, which could otherwise leave it on for later tests. The
        // registry is released after it is no longer in use.
        kqSetObjectFileRegistry(nullptr);
        registry->release();
        ASSERT_EQ(result, kSuccess);
        ASSERT_EQ(d->getDependencyCount(), blind ? 1 : 0);
        if (blind)
        {
            kqObjectDirectory* stand = d->dependencies()[0];
            EXPECT_STREQ(stand->_name.getText(), "gone");
            // The file stored just "gone.kqb"; the path has been completed with the folder of the
            // file that was read.
            EXPECT_STREQ(stand->_path.c_str(), "ram:/blind/gone.kqb");
            EXPECT_EQ(stand->getObjectCount(), 0);
        }
        d->release();
    }
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Edits a valid file by hand until an entry points to something outside it. Each size and count
// the edit touches is put right, so the reader gets as far as resolving the reference and fails
// there, not at a broken section.
TEST_F(KqbFile, AnEntryReferringOutsideTheFileIsRefusedNotReadAsNull)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    d->appendNamedObject(c, kqName("child"));
    std::vector<uint8_t> b = kqbBytesOf(d, false);
    c->release();
    d->release();
    auto word = [&](size_t at)
    {
        uint32_t v;
        memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto put = [&](size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); };
    // The child (position 1, entry record 1, the second object record) becomes an external
    // object entry of the same record size, its object record taken out.
    size_t at = 48 + word(48);
    at += word(32);
    // As elsewhere, the number of classes means "not found". The class must be in the table
    // already, since adding one would move everything behind it.
    uint32_t external = word(12);
    for (size_t i = 0, part = at + 24 * size_t(word(12)); i < word(12); ++i)
    {
        if (strcmp(reinterpret_cast<const char*>(b.data() + part), "kqExternalObjectEntry") == 0)
            external = uint32_t(i);
        part += word(at + 24 * i) + 6 * size_t(word(at + 24 * i + 12));
    }
    ASSERT_LT(external, word(12));
    // Steps over the class section and then over the two pool tables, each of which begins with
    // its own size. After that at is the first entry record.
    at += word(8);
    at += word(at);
    at += word(at);
    // An entry record's second word is its size, so this is record 1, the child's.
    size_t second = at + word(at + 4);
    // The edit below changes just the class word of the record. That works without moving any
    // bytes as long as records of both classes have the same length.
    ASSERT_EQ(word(second + 4), word(at + 4)) << "both object entry records have one size";
    put(second, external);
    // The first header word is the entry section's size. Behind it lies a section that starts with
    // its own size, then the 4-byte info place, then the objects.
    size_t objects = at + word(0) + word(at + word(0)) + 4;
    size_t child = objects + word(objects + 4);
    // Must be read before the erase, which takes away the record that holds it.
    uint32_t childBytes = word(child + 4);
    b.erase(b.begin() + long(child), b.begin() + long(child + childBytes));
    // The header's object byte count and object count must follow the erase, or the file would be
    // refused for its sizes before the reference is looked at.
    put(16, word(16) - childBytes);
    put(20, word(20) - 1);
    std::string error;
    EXPECT_EQ(readBack(b, &error), nullptr);
    // Its fields name nothing the program knows: the read fails instead of leaving it null.
    EXPECT_NE(error.find("cannot be found"), std::string::npos) << error;
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Two files the reader must turn down, each with its exact text. The messages are compared whole,
// so a change of wording, spacing or the quoted path shows here.
TEST_F(KqbFile, AMissingClassAndAnOldFileWithExternalsFailWithTheirMessages)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    d->appendNamedObject(c, kqName("child"));
    std::vector<uint8_t> b = kqbBytesOf(d, false);
    c->release();
    d->release();
    std::vector<uint8_t> missing = b;
    const char name[] = "kqTestChild";
    // The range includes the terminating zero, so a longer class name that merely begins with
    // these letters can't match.
    auto at = std::search(missing.begin(), missing.end(), name, name + sizeof(name));
    ASSERT_NE(at, missing.end());
    // Twelve bytes with the zero, so index 10 is the last letter: "kqTestChild" becomes
    // "kqTestChilX". The length stays the same and the table's sizes still hold, leaving the
    // unknown class as the one thing to refuse.
    at[sizeof(name) - 2] = 'X';
    std::vector<uint8_t> old = b;
    // Replaces the whole word: version 4 with the external flag alone, the flags of the valid file
    // dropped.
    uint32_t flags = 4 | kqKQBFormat::kFlagExternal;
    memcpy(old.data() + 44, &flags, 4);
    struct Row
    {
        std::vector<uint8_t> bytes;
        std::string message;
    };
    for (const Row& row :
         {Row{missing, "kqKQBFile::readFile(ram:/t.kqb) - file contains a reference to class kqTestChilX which does not "
                       "exist in this linked executable\nIf you want to load it anyways, try to put blindObjects = true "
                       "in the CORE section of your quorin.xml"},
          Row{old, "kqKQBFile::readFile(ram:/t.kqb) - unable to read this oldversion of kqb file format with external "
                   "references.Run kqbUpdate ram:/t.kqb on this file (or re-export) to fix."}})
    {
        std::string error;
        EXPECT_EQ(readBack(row.bytes, &error), nullptr);
        EXPECT_EQ(error, row.message);
    }
}

// The size must be checked for both ways of reading from disk, the function and the binary
// directory object. The start of the file is a valid one, so it is not refused for a bad header.
TEST_F(KqbFile, AFileOverTwoGibibytesIsRefusedBeforeItIsRead)
{
    char folder[] = "/tmp/vyx_kqb_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder);
    kqSetFileWriteFolder(folder); // writes stay in the folder
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    // A sparse file: 2 GiB and one byte, the header of a valid file at its start.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    std::vector<uint8_t> header = kqbBytesOf(d, false);
    d->release();
    std::string native = std::string(folder) + "/huge.kqb";
    FILE* f = fopen(native.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(header.data(), 1, header.size(), f);
    fclose(f);
    // truncate extends the file without writing data, so it takes hardly any disk space. The shift
    // is done in 64 bits because 1 << 31 doesn't fit a 32-bit int; the result is 2147483649 bytes.
    ASSERT_EQ(truncate(native.c_str(), (int64_t(1) << 31) + 1), 0);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    EXPECT_EQ(kqKQBReadFile("host:/huge.kqb", back, {}, error), kFailure);
    EXPECT_EQ(error, "larger than 2 GiB");
    auto* file = kqKQBFile::instantiateFromPool();
    kqReportCapture::start();
    // This reader keeps its message in the object, so the text is fetched by getLastError and
    // searched for the reason, where the function above hands the bare reason back.
    EXPECT_EQ(file->readFile("host:/huge.kqb"), -1);
    kqReportCapture::stop();
    EXPECT_NE(std::string(file->getLastError()).find("larger than 2 GiB"), std::string::npos) << file->getLastError();
    file->release();
    back->release();
    remove(native.c_str());
    EXPECT_EQ(rmdir(folder), 0);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    kqFileContext::getInstance();
}

// Checks the vector of records in three steps: that the class record lists the field, that the
// values survive both byte orders, and that a stored file whose class record lacks the field still
// reads, with the vector empty.
TEST_F(KqbFile, TheRootInformationObjectsExternalDirectoryRecordsRoundTripAndOlderFilesReadThemEmpty)
{
    auto* info = kqObjectDirectoryKQBInfo::instantiateFromPool(nullptr);
    auto* field = static_cast<kqVectorMetaField*>(info->getMeta()->getField("_externalDirectories"));
    ASSERT_NE(field, nullptr);
    // The middle row has an empty name and a null path, two cases that a reader could easily mix
    // up; the rows around it show that it doesn't disturb its neighbours.
    const char* rows[][2] = {{"voices", "sound/voices.kqb"}, {"", nullptr}, {"menus", "ui/menus.kqb"}};
    for (auto& row : rows)
    {
        // The vector takes the record's bytes over: made in place, never destroyed here.
        alignas(kqExternalDirectoryInfo) unsigned char place[sizeof(kqExternalDirectoryInfo)];
        auto* record = new (place) kqExternalDirectoryInfo;
        record->_name = row[0];
        record->_path = row[1];
        ASSERT_EQ(field->append(info, record), kSuccess);
    }
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(info, kqName("records"));
    info->release();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::string error;
        std::vector<uint8_t> b = kqbBytesOf(d, big);
        auto word = [&](size_t at)
        {
            uint32_t v;
            memcpy(&v, b.data() + at, 4);
            return big ? __builtin_bswap32(v) : v;
        };
        // The class record lists the records after the objects and names.
        size_t at = 48 + word(48);
        at += word(32);
        // stored remains 0 if the class is not in the table, which the comparison below can't
        // match, as it expects 3 or more.
        uint32_t classes = word(12), stored = 0;
        for (size_t i = 0, part = at + 24 * size_t(classes); i < classes; ++i)
        {
            if (strcmp(reinterpret_cast<const char*>(b.data() + part), "kqObjectDirectory::kqObjectDirectoryKQBInfo") == 0)
                stored = word(at + 24 * i + 12);
            part += word(at + 24 * i) + 6 * size_t(word(at + 24 * i + 12));
        }
        // Counts the fields the base class stores itself, starting after those of kqObject and
        // leaving out static and non-persistent ones. Working it out from the meta keeps the
        // expected number right if kqInfo gains a field.
        uint32_t inherited = 0;
        kqMetaObject* base = kqInfo::getClassMetaSafe();
        for (int32_t i = kqObject::getClassMetaSafe()->getMetaFieldCount(); i < base->getMetaFieldCount(); ++i)
            if (kqMetaField* f = base->getIndexedMetaField(i); f->isPersistent() && !f->getStatic())
                ++inherited;
        EXPECT_EQ(stored, inherited + 3) << "_objects, _names, _externalDirectories";
        kqObjectDirectory* back = readBack(b, &error);
        ASSERT_NE(back, nullptr) << error;
        auto* read = static_cast<kqObjectDirectoryKQBInfo*>(named(back, "records"));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->_externalDirectories._count, 3u);
        auto* records = static_cast<kqExternalDirectoryInfo*>(read->_externalDirectories._storage._block);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_STREQ(records[i]._name.c_str(), rows[i][0]);
            // This comparison tells a null pointer from an empty string, so the second row's path
            // must come back null and not as "".
            EXPECT_STREQ(records[i]._path.c_str(), rows[i][1]);
        }
        back->release();
    }
    d->release();

    // A file written when the class stored its objects and names only: the records read empty.
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string seed =
        self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/class_kqObjectDirectory::kqObjectDirectoryKQBInfo.kqb";
    std::ifstream in(seed, std::ios::binary);
    std::vector<uint8_t> older((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened gives an empty vector, so this line reports it by its path and
    // not as a read failure further down.
    ASSERT_FALSE(older.empty()) << seed;
    std::string error;
    kqObjectDirectory* back = readBack(older, &error);
    ASSERT_NE(back, nullptr) << error;
    auto* read = static_cast<kqObjectDirectoryKQBInfo*>(named(back, "seed"));
    ASSERT_NE(read, nullptr);
    // A field the file's class record doesn't list is no error: it keeps the state a new object
    // has, here no elements.
    EXPECT_EQ(read->_externalDirectories._count, 0u);
    back->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// A typed list's users take its items as its element class: an item of another class a
// file put in one is let go of with a warning naming both classes and where it was, as
// the text reader does; the list keeps its other items in place.
TEST_F(KqbFile, ATypedListsItemOfAnotherClassIsDroppedWithAWarning)
{
    auto* d = kqObjectDirectory::instantiateFromPool();
    auto* lists = kqIntListList::instantiateFromPool();
    auto* ints = kqIntList::instantiateFromPool();
    auto* other = kqBoolList::instantiateFromPool();
    ASSERT_EQ(lists->append(ints), kSuccess);
    // The cast gets the wrong class past the compiler, to make a file that the typed interface
    // would not let one write. The same integer list stands on both sides of it, as items 0 and 2.
    ASSERT_EQ(lists->append(reinterpret_cast<kqIntList*>(other)), kSuccess);
    ASSERT_EQ(lists->append(ints), kSuccess);
    d->appendNamedObject(lists, kqName("lists"));
    // Both files are built first, so the originals can be released before anything is read.
    std::vector<uint8_t> bytes[2] = {kqbBytesOf(d, false), kqbBytesOf(d, true)};
    ints->release();
    other->release();
    lists->release();
    d->release();
    for (const std::vector<uint8_t>& b : bytes)
    {
        kqReportCapture::start();
        std::string error;
        kqObjectDirectory* back = readBack(b, &error);
        // Stopped before the fatal check, which would otherwise leave the test with the capture
        // still running. The texts stay available for the loop below.
        kqReportCapture::stop();
        ASSERT_NE(back, nullptr) << error;
        auto* read = dynamic_cast<kqIntListList*>(named(back, "lists"));
        ASSERT_NE(read, nullptr);
        // The list keeps its length: the dropped item leaves a null in slot 1, so item 2 doesn't
        // move up and anything that counts on positions still finds it. Users of such a list must
        // expect the null.
        ASSERT_EQ(read->_count, 3);
        EXPECT_EQ((*read)[1], nullptr);
        for (int32_t k : {0, 2})
            EXPECT_TRUE((*read)[k] && (*read)[k]->isOfType(kqIntList::getClassMetaSafe()));
        bool warned = false;
        for (const std::string& t : kqReportCapture::texts())
            warned = warned || (t.find("item 1 of entry") != std::string::npos &&
                                t.find("is a kqBoolList, not the class a kqIntListList holds") != std::string::npos);
        EXPECT_TRUE(warned);
        back->release();
    }
}

} // namespace Vyx::Core::Test
