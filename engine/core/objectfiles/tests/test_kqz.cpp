// Platform object files: write and load (blocking and step by step), hand-made files the
// loader refuses, and loads that fail leaving every count as it was.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

using namespace kqKQZ;

// Fields of this run only: not written.
class kqKqzScratch : public kqObject
{
    KQ_DECLARE_CLASS(kqKqzScratch, kqObject)
public:
    int32_t _kept;
    // Its default is 7 and the test stores 99, so the value read back tells whether the default or
    // the live value reached the file.
    int32_t _scratch;
    // A pointer that is not persistent has to come back null, and the object behind it must not be
    // drawn into the file through this field.
    kqTestChild* _cache;
};

KQ_IMPLEMENT_CLASS(kqKqzScratch)
KQ_FIELDS(kqKqzScratch)
{
    KQ_FIELD(_kept);
    KQ_FIELD(_scratch).setDefault(7).persistent(false);
    KQ_FIELD(_cache).persistent(false);
}

// A second polymorphic base puts a second virtual-table pointer inside every object.
struct kqKqzOtherBase
{
    // The virtual members give this base a table of its own. Without them it would be an empty
    // class and add no second table pointer to the objects derived from it.
    virtual ~kqKqzOtherBase() = default;
    virtual int other() { return 1; }
};

class kqKqzTwoBases : public kqObject, public kqKqzOtherBase
{
    // Stands for the classes that cannot be stored as images: kqKQZClassHasImageLayout must say no
    // to it, and a save that meets such an object must fail and name the class.
    KQ_DECLARE_CLASS(kqKqzTwoBases, kqObject)
public:
    int32_t _value;
};

KQ_IMPLEMENT_CLASS(kqKqzTwoBases)
KQ_FIELDS(kqKqzTwoBases)
{
    KQ_FIELD(_value);
}

// A vector that names the class of its elements.
class kqKqzChildVector : public kqObject
{
    KQ_DECLARE_CLASS(kqKqzChildVector, kqObject)
public:
    int32_t _id;
    kqVectorValue _children;
};

KQ_IMPLEMENT_CLASS(kqKqzChildVector)
KQ_FIELDS(kqKqzChildVector)
{
    KQ_FIELD(_id);
    // The call to target names the class the elements must have, and elements names the kind of
    // field that describes one element. The typed vector test depends on this row: with the class
    // known, a file whose vector holds an object of another class is refused.
    KQ_FIELD(_children).target<kqTestChild>().elements<kqObjectRefMetaField>();
}

// A list of one class: its elements are read as children.
KQ_DECLARE_OBJECT_LIST(kqKqzChildList, kqTestChild)
KQ_OBJECT_LIST_ROWS(kqKqzChildList, kqTestChild)

namespace
{

// An unknown field and a field whose text is null both give an empty string, because building a
// std::string from a null pointer is undefined.
std::string fieldText(kqObject* o, const char* name)
{
    kqMetaField* f = o->getMeta()->getField(name);
    return f ? std::string(f->toTextInObject(o, nullptr).c_str() ? f->toTextInObject(o, nullptr).c_str() : "") : "";
}

// Callers pass the c_str() of a label that a living object holds, so the pool entry exists while
// its count is read. Comparing the count before and after a load that fails shows whether the load
// kept string references.
uint32_t stringRefs(const char* interned)
{
    return kqStringPoolEntry::fromText(interned)->refs.load();
}

// Two instance counts handled as one value, so a test can take them before a load and compare them
// with a single check after the directory is released.
struct Counts
{
    int32_t children, holders;
    bool operator==(const Counts& o) const { return children == o.children && holders == o.holders; }
};

// Whether the stream manager holds a directory of that name (its answer comes with a reference).
bool registered(const char* name)
{
    // The reference that comes with the answer must go back at once; kept, it would hold the
    // directory alive and spoil a later check that it is gone. After the release the pointer is
    // compared with null and not followed.
    kqObjectDirectory* d = kqObjectStreamManager::getInstance()->findName(name);
    kqReleaseObject(d);
    return d != nullptr;
}

Counts liveCounts()
{
    return {kqTestChild::getClassMetaSafe()->getInstanceCount(false),
            kqKqxHolder::getClassMetaSafe()->getInstanceCount(false)};
}

// Blocks taken from the pools a load allocates from (sections, header block, loader).
uint32_t poolBlocks()
{
    // An id without a pool is skipped. Unlike the instance counts, this sum also notices memory
    // that belongs to no counted object, such as a section kept after a refused load. Tests read
    // it after storing their file, so that the storing is not part of the difference.
    uint32_t n = 0;
    for (int id : {kqPoolId::kDefault, kqPoolId::kTemporary, kqPoolId::kString})
        if (kqMemoryPool* pool = kqObjectPoolById(id))
            n += pool->getBlocksAllocated();
    return n;
}

// The file as parsed for tests: sections and the chunks of the header block.
struct Parsed
{
    // A reference and no copy: changes made through the pointers below land in the caller's
    // vector. That vector must outlive this object and must not be resized while such a pointer is
    // in use.
    std::vector<uint8_t>& bytes;
    // An entry of the section table has 16 bytes: the offset of its name at 0, its place in the
    // file at 4, its size at 8 and its alignment at 12. The place of section 2 is therefore read
    // 36 bytes into the table.
    uint32_t sectionOffset(uint32_t s) const { return load32(bytes.data() + kSectionTableOffset + 16 * s + 4); }
    // A stored reference is a section number and an offset within that section, packed into one
    // word. With the section in the top byte, 0x01000010 means section 1, offset 16. The word must
    // be one that the file really uses as a location, since nothing is checked here.
    uint8_t* pointer(uint32_t encoded) { return bytes.data() + sectionOffset(sectionOf(encoded)) + offsetOf(encoded); }
    // Chunks lie one behind another after the block's header. Byte 16 of the block holds their
    // number, and byte 16 of a chunk its total size including its own header, so adding that size
    // leads to the next chunk. The result is null when the code does not occur, which tests use to
    // show that a chunk was not written.
    uint8_t* chunk(uint32_t code)
    {
        uint8_t* block = bytes.data() + kFixedHeaderSize;
        uint32_t at = kBlockHeaderSize;
        for (uint32_t i = 0; i < load32(block + 16); ++i)
        {
            uint8_t* c = block + at;
            if (load32(c) == code)
                return c;
            at += load32(c + 16);
        }
        return nullptr;
    }
    // Byte 12 of a chunk counts its entries, and byte 20 tells where its data begins, measured
    // from the start of the chunk. With a total of 40 and data at 24, the packed list takes 16
    // bytes. A chunk that is not there gives an empty list.
    std::vector<uint32_t> list(uint32_t code)
    {
        std::vector<uint32_t> out;
        if (uint8_t* c = chunk(code))
        {
            kqKQZNibbleReader r(c + load32(c + 20), load32(c + 16) - load32(c + 20));
            r.getLocations(load32(c + 12), out);
        }
        return out;
    }
    // Writes a list of as many locations over the chunk's; false when it does not fit.
    bool rewrite(uint32_t code, const std::vector<uint32_t>& locations)
    {
        // The chunk is tested for null before its count is read, so the order of these conditions
        // matters. The new list must have the same number of entries, since the count in the
        // chunk's header is not rewritten; a refusal leaves the bytes as they were.
        uint8_t* c = chunk(code);
        kqKQZNibbleWriter w;
        if (!c || locations.size() != load32(c + 12) || !w.putLocations(locations.data(), locations.size()))
            return false;
        std::vector<uint8_t> packed = w.finish();
        uint32_t room = load32(c + 16) - load32(c + 20);
        if (packed.size() > room)
            return false;
        // The whole room is zeroed first, so a packing shorter than the old one leaves no remains
        // of the old list behind it. The chunk keeps its size, and nothing after it has to move.
        memset(c + load32(c + 20), 0, room);
        memcpy(c + load32(c + 20), packed.data(), packed.size());
        return true;
    }
    // The image whose int field at offset holds value.
    uint8_t* imageWith(int32_t offset, int32_t value)
    {
        // The list of table slots gives the start of each image, because that slot lies at offset
        // 0 of an object. The offset is tried on images of all classes and the first match wins,
        // so the value searched for must be one that no other image holds there.
        for (uint32_t v : list(kChunkResolveVtables))
            if (int32_t(load32(pointer(v) + offset)) == value)
                return pointer(v);
        return nullptr;
    }
    // Every reference to the image `from` made one to the image `to`; how many were changed.
    int repoint(const uint8_t* from, const uint8_t* to)
    {
        // References in the file are encoded locations, so the two images are first turned from
        // addresses into the locations that lead to them. Both arguments must be image starts of
        // this file. After that, each listed pointer slot holding the first location gets the
        // second. The number returned lets a test insist that exactly one place was changed.
        uint32_t fromAt = 0, toAt = 0;
        for (uint32_t v : list(kChunkResolveVtables))
        {
            fromAt = pointer(v) == from ? v : fromAt;
            toAt = pointer(v) == to ? v : toAt;
        }
        int changed = 0;
        for (uint32_t o : list(kChunkResolveOffsets))
            if (load32(pointer(o)) == fromAt)
                store32(pointer(o), toAt), ++changed;
        return changed;
    }
};

class KqzTest : public ObjectFilesTest
{
protected:
    // Every write and load gives back what it took from the content pool. The thread
    // manager the file devices' first threads make lives on: it is made before counting.
    void SetUp() override
    {
        // Making and destroying a context once lets the allocations that live on happen before the
        // count below is taken. If a context already exists, they have been made.
        if (!kqFileContext::getInstanceIfCreated())
        {
            kqFileContext::getInstance();
            kqFileContext::destroyInstance();
        }
        // Taken before the base class sets up, and compared in TearDown after the base class has
        // taken everything down, so both halves of the fixture fall inside the measured span.
        _blocksBefore = kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated();
        ObjectFilesTest::SetUp();
    }
    void TearDown() override
    {
        ObjectFilesTest::TearDown();
        EXPECT_EQ(kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated(), _blocksBefore)
            << "blocks of the Default pool left allocated";
    }
    uint32_t _blocksBefore = 0;

    // A holder reaching three children through every kind of slot, named "holder".
    kqObjectDirectory* makeDirectory()
    {
        // The graph is built so that sharing can be checked after a load. Child 0 is in the block,
        // the vector and the directory; child 1 in the block, the pair and the directory; child 2
        // in the block and the vector. The counts of 3 and 2 expected in expectSame follow from
        // this.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = 0x5EED;
        kqTestChild* c[3];
        for (int i = 0; i < 3; ++i)
        {
            c[i] = kqTestChild::instantiateFromPool();
            c[i]->_value = 100 + i;
            c[i]->_label = ("kqz child " + std::to_string(i)).c_str();
        }
        auto* bytes = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_bytes"));
        EXPECT_EQ(bytes->allocate(h, 5, nullptr), kSuccess);
        memcpy(h->_bytes._block, "\x01\x02\x03\x04\x05", 5);
        auto* children = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_children"));
        EXPECT_EQ(children->allocate(h, 3, nullptr), kSuccess);
        for (int i = 0; i < 3; ++i)
        {
            // The block's slots are filled by hand, so the reference that each slot stands for is
            // taken by hand as well. Without it the releases at the end would leave slots naming
            // children they hold no reference to.
            c[i]->addRef();
            static_cast<kqObject**>(h->_children._block)[i] = c[i];
        }
        auto* words = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_words"));
        EXPECT_EQ(words->allocate(h, 2, nullptr), kSuccess);
        // Placement new constructs the string in the first word instead of assigning over what is
        // there. The second word is left as allocate made it, and expectSame wants it read back as
        // a null string.
        new (h->_words._block) kqStringRef("kqz word one");
        auto* vector = static_cast<kqVectorMetaField*>(h->getMeta()->getField("_childVector"));
        EXPECT_EQ(vector->append(h, &c[2]), kSuccess);
        EXPECT_EQ(vector->append(h, &c[0]), kSuccess);
        h->_pair[0] = c[1];
        c[1]->addRef();
        h->setFieldFromText("_handle", "game.holder");
        d->appendNamedObject(h, kqName("holder"));
        d->appendNamedObject(c[0], kqName("first"));
        d->appendObject(c[1], kUnnamed);
        // The directory and the slots have their own references by now, so the ones from
        // instantiateFromPool are given up. From here on the directory alone keeps the graph
        // alive, and releasing it must free everything.
        h->release();
        for (auto* child : c)
            child->release();
        return d;
    }

    std::vector<uint8_t> build(kqObjectDirectory* d, uint32_t maxAllocation = 0xFFFFFF, bool staticStrings = false)
    {
        // The limit applies to the size of one section: 64 cuts the small graphs of these tests
        // into several sections, while 0xFFFFFF, the largest offset that fits the low 24 bits of a
        // location, does not constrain them. A failed build is reported as a test failure, so
        // tests that expect a refusal call kqKQZBuildFile themselves.
        std::vector<uint8_t> bytes;
        std::string error;
        kqKQZSaveOptions options;
        options.maxAllocation = maxAllocation;
        options.staticStrings = staticStrings;
        EXPECT_EQ(kqKQZBuildFile(d, kPlatformThis, options, bytes, error), kSuccess) << error;
        return bytes;
    }

    void put(const char* path, const std::vector<uint8_t>& bytes)
    {
        putFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // Loads the file; the result and a fresh directory (one reference) come back.
    kqObjectDirectory* load(const char* path, kqResult& result, bool blocking = true)
    {
        // The directory comes back after a failure too, so that a test can check that nothing was
        // left in it. The caller has to release it in both cases.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        result = kqObjectDirectory::read(d, path, blocking ? kBlocking : kNonBlocking, nullptr, false);
        // A load in steps keeps its loader in the directory until it is done. Updating the file
        // context comes first so that reads which have finished are noticed, then updateRead takes
        // the load further. The loop ends when the loader is let go, at the first failure, or
        // after 10000 turns, which keeps a stuck load from hanging the test.
        for (int turn = 0; result == kSuccess && d->_loader && turn < 10000; ++turn)
        {
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(d, kNonBlocking);
        }
        return d;
    }

    // A load whose reports are captured, as a refused file makes them.
    kqObjectDirectory* loadQuietly(const char* path, kqResult& result)
    {
        // Several tests search the captured texts after this returns, so a stop ends the capturing
        // but must leave the texts readable.
        kqReportCapture::start();
        kqObjectDirectory* d = load(path, result);
        kqReportCapture::stop();
        return d;
    }

    void expectSame(kqObjectDirectory* a, kqObjectDirectory* b)
    {
        // A failing ASSERT returns from this function and not from the test that called it. The
        // size is checked first because the loop below uses one index for both directories.
        ASSERT_EQ(a->getObjectCount(), b->getObjectCount());
        for (int32_t i = 0; i < a->getObjectCount(); ++i)
        {
            EXPECT_EQ(a->getObjectName(i).getHash(), b->getObjectName(i).getHash());
            EXPECT_TRUE(a->getObject(i)->isAlikeDeep(b->getObject(i))) << i;
        }
        auto* h = static_cast<kqKqxHolder*>(b->getObjectByName(kqName("holder")));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->_id, 0x5EED);
        EXPECT_EQ(memcmp(h->_bytes._block, "\x01\x02\x03\x04\x05", 5), 0);
        auto** children = static_cast<kqTestChild**>(h->_children._block);
        EXPECT_EQ(children[1], h->_pair[0]) << "one object, reached twice";
        EXPECT_EQ(b->getObject(1), children[0]);
        EXPECT_STREQ(children[2]->_label.c_str(), "kqz child 2");
        EXPECT_EQ(children[2]->_label, kqStringRef("kqz child 2")) << "strings are interned";
        EXPECT_STREQ(static_cast<kqStringRef*>(h->_words._block)[0].c_str(), "kqz word one");
        EXPECT_TRUE(static_cast<kqStringRef*>(h->_words._block)[1].isNull());
        ASSERT_EQ(h->_childVector._count, 2u);
        // The vector was filled with child 2 and then child 0, so its first element must be the
        // same object as the block's third. Comparing addresses shows that one object was stored
        // and not a copy for each place that refers to it.
        EXPECT_EQ(static_cast<kqTestChild**>(h->_childVector._storage._block)[0], children[2]);
        EXPECT_EQ(fieldText(h, "_handle"), "game.holder");
        // Counts from the lists: the block, the pair and the directory hold child 1.
        EXPECT_EQ(children[1]->getRefCount(), 3u);
        EXPECT_EQ(children[2]->getRefCount(), 2u) << "the block and the vector";
        // Compared with the holder of the source directory and not with a fixed number, because a
        // directory may hold a named object through its name table as well as through its list.
        EXPECT_EQ(h->getRefCount(), a->getObjectByName(kqName("holder"))->getRefCount()) << "the directory only";
    }
};

} // namespace

TEST_F(KqzTest, WriteThenLoadGivesEveryFieldBack)
{
    kqObjectDirectory* d = makeDirectory();
    Counts before = liveCounts();
    // Eight runs from three choices of two: large or small sections, blocking or in steps, and
    // strings listed in one of the two string chunks or the other. The checks on the loaded
    // directory are the same for all eight, so none of these choices may show in the result.
    for (uint32_t maxAllocation : {0xFFFFFFu, 64u})
        for (bool blocking : {true, false})
            for (bool staticStrings : {false, true})
        {
            std::vector<uint8_t> bytes = build(d, maxAllocation, staticStrings);
            Parsed parsed{bytes};
            EXPECT_EQ(parsed.chunk(kChunkResolveStaticStrings) != nullptr, staticStrings);
            EXPECT_EQ(parsed.chunk(kChunkResolveStrings) != nullptr, !staticStrings);
            // A size of zero, at byte 8 of an entry, marks the end of the section table. The limit
            // of kMaxSections is tested first for a table without a free entry.
            uint32_t sections = 0;
            while (sections < kMaxSections && load32(bytes.data() + kSectionTableOffset + 16 * sections + 8))
                ++sections;
            if (maxAllocation == 64)
            {
                EXPECT_GT(sections, 2u) << "a small limit makes several sections of one pool";
            }
            put("ram:/t.kqz", bytes);
            // Setting KQZ_DEBUG in the environment prints the layout and a few location lists,
            // each location as section/offset: 0x01000010 appears as 1/16.
            if (getenv("KQZ_DEBUG"))
            {
                std::string text;
                describeLayout(bytes.data(), bytes.size(), text);
                Parsed p{bytes};
                for (uint32_t code : {4u, 5u, 6u, 15u, 17u})
                {
                    text += std::to_string(code) + ":";
                    for (uint32_t l : p.list(code))
                        text += " " + std::to_string(l >> 24) + "/" + std::to_string(l & 0xFFFFFF);
                    text += "\n";
                }
                printf("%s", text.c_str());
            }
            kqResult result;
            kqObjectDirectory* back = load("ram:/t.kqz", result, blocking);
            ASSERT_EQ(result, kSuccess) << maxAllocation << " " << blocking;
            expectSame(d, back);
            back->release();
            EXPECT_EQ(liveCounts(), before) << "a released directory leaves nothing behind";
        }
    d->release();
}

TEST_F(KqzTest, StaticStringsAreStoredOnceInTheStringPoolsSection)
{
    // Texts shared by objects of several sections, and an empty one.
    const char* labels[] = {"kqz shared text", "kqz shared text", "", "kqz other text", "kqz shared text"};
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < 5; ++i)
    {
        auto* c = kqTestChild::instantiateFromPool();
        c->_value = 700 + i;
        c->_label = labels[i];
        d->appendNamedObject(c, kqName(("child " + std::to_string(i)).c_str()));
        c->release();
    }
    // The offsets come from the class description because the test reads the fields out of the raw
    // file, where there is no object to ask yet.
    int32_t valueAt = kqTestChild::getClassMetaSafe()->getField("_value")->_offset;
    int32_t labelAt = kqTestChild::getClassMetaSafe()->getField("_label")->_offset;
    Counts before = liveCounts();
    uint32_t blocksBefore = poolBlocks();
    for (uint32_t maxAllocation : {0xFFFFFFu, 64u})
    {
        std::vector<uint8_t> bytes = build(d, maxAllocation, true);
        Parsed parsed{bytes};
        // The first word of a section entry is an offset into the area of names, where the pool
        // names lie as zero-terminated texts.
        auto nameOf = [&](uint32_t s) {
            return std::string(reinterpret_cast<const char*>(bytes.data() + kNamesOffset +
                                                             load32(bytes.data() + kSectionTableOffset + 16 * s)));
        };
        // Every text once, 2-aligned, in a section of the string pool; shared by its fields.
        std::vector<uint32_t> texts;
        for (int i = 0; i < 5; ++i)
        {
            uint8_t* image = parsed.imageWith(valueAt, 700 + i);
            ASSERT_NE(image, nullptr);
            // With static strings, the word in the label's place is the location of the text
            // itself. It can be decoded like an object reference, and the characters can be read
            // straight from the file.
            uint32_t encoded = load32(image + labelAt);
            EXPECT_EQ(nameOf(sectionOf(encoded)), kStringSectionName) << i;
            EXPECT_EQ(offsetOf(encoded) % 2, 0u) << i;
            EXPECT_GE(load32(bytes.data() + kSectionTableOffset + 16 * sectionOf(encoded) + 12), 2u);
            EXPECT_STREQ(reinterpret_cast<const char*>(parsed.pointer(encoded)), labels[i]) << i;
            texts.push_back(encoded);
        }
        // Children 0, 1 and 4 carry the same label and so the same location. The empty label of
        // child 2 gets a location too, separate from the other texts, so an empty string stays
        // different from a null one.
        EXPECT_EQ(texts[0], texts[1]);
        EXPECT_EQ(texts[0], texts[4]);
        EXPECT_NE(texts[0], texts[3]);
        EXPECT_NE(texts[2], texts[3]);
        // Five labels and five root names make ten slots. Slots are listed one by one although
        // three of the labels share a single text, because each slot has to be patched on its own.
        EXPECT_EQ(parsed.list(kChunkResolveStaticStrings).size(), 10u) << "every label and root name listed";
        if (maxAllocation == 64)
        {
            // The holders of the shared text lie in more than one section.
            std::vector<uint32_t> holders;
            // Collects the sections in which children 0, 1 and 4 lie. There must be three entries,
            // and the first must differ from at least one of the others, which proves that a text
            // can be shared across sections.
            for (uint32_t v : parsed.list(kChunkResolveVtables))
                for (int i : {0, 1, 4})
                    if (parsed.pointer(v) == parsed.imageWith(valueAt, 700 + i))
                        holders.push_back(sectionOf(v));
            ASSERT_EQ(holders.size(), 3u);
            EXPECT_TRUE(holders[0] != holders[1] || holders[0] != holders[2]) << "one text for objects of two sections";
        }
        put("ram:/strings.kqz", bytes);
        // Taken after the file was stored and before the loads, so that releasing the directory
        // has to bring the number back exactly, sections included.
        blocksBefore = poolBlocks();
        for (bool blocking : {true, false})
        {
            kqResult result;
            kqObjectDirectory* back = load("ram:/strings.kqz", result, blocking);
            ASSERT_EQ(result, kSuccess) << maxAllocation << " " << blocking;
            ASSERT_EQ(back->getObjectCount(), 5);
            for (int i = 0; i < 5; ++i)
            {
                auto* c = static_cast<kqTestChild*>(back->getObject(i));
                EXPECT_EQ(c->_value, 700 + i);
                ASSERT_NE(c->_label.c_str(), nullptr) << i;
                EXPECT_STREQ(c->_label.c_str(), labels[i]) << i;
                EXPECT_EQ(c->_label, kqStringRef(labels[i])) << "interned";
                EXPECT_TRUE(d->getObject(i)->isAlikeDeep(c)) << i;
            }
            back->release();
            EXPECT_EQ(liveCounts(), before);
            EXPECT_EQ(poolBlocks(), blocksBefore) << "the sections go with the directory";
        }
    }
    d->release();
}

TEST_F(KqzTest, TheStringPoolsSectionHoldsOnlyWholeTexts)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* c = kqTestChild::instantiateFromPool();
    c->_label = "kqz last text";
    d->appendNamedObject(c, kqName("child"));
    c->release();
    const std::vector<uint8_t> good = build(d, 0xFFFFFF, true);
    d->release();
    // Walks the table until an entry of size zero and compares the pool names. The result for a
    // name that is not found is ~0u, because 0 is a valid section number.
    auto sectionOfName = [&](std::vector<uint8_t>& bytes, const char* name) {
        for (uint32_t s = 0; s < kMaxSections && load32(bytes.data() + kSectionTableOffset + 16 * s + 8); ++s)
            if (strcmp(reinterpret_cast<const char*>(bytes.data() + kNamesOffset +
                                                     load32(bytes.data() + kSectionTableOffset + 16 * s)),
                       name) == 0)
                return s;
        return ~0u;
    };
    struct Case
    {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&, uint32_t strings, uint32_t objects);
    } cases[] = {
        {"a text that runs past the end of its section",
         [](std::vector<uint8_t>& b, uint32_t strings, uint32_t) {
             // Place plus size gives the end of the section, and the byte before it is a zero that
             // ends the text. For a section at 1000 with 50 bytes that is byte 1049. Overwriting
             // it leaves a text whose end would have to be sought outside the section.
             uint8_t* e = b.data() + kSectionTableOffset + 16 * strings;
             b[load32(e + 4) + load32(e + 8) - 1] = 'x';
         }},
        {"objects in a section of the string pool",
         [](std::vector<uint8_t>& b, uint32_t, uint32_t objects) {
             // Renames the section in place, zero included, so that its entry still points at the
             // name. The objects then claim to lie in the pool reserved for texts.
             char* name = reinterpret_cast<char*>(b.data() + kNamesOffset +
                                                  load32(b.data() + kSectionTableOffset + 16 * objects));
             memcpy(name, kStringSectionName, strlen(kStringSectionName) + 1);
         }},
    };
    Counts before = liveCounts();
    uint32_t blocksBefore = poolBlocks();
    for (const Case& test : cases)
    {
        std::vector<uint8_t> bytes = good;
        uint32_t strings = sectionOfName(bytes, kStringSectionName), objects = sectionOfName(bytes, "Default");
        ASSERT_NE(strings, ~0u);
        ASSERT_NE(objects, ~0u);
        test.spoil(bytes, strings, objects);
        put("ram:/spoilt.kqz", bytes);
        // Read anew for each case after its file has been stored. The count after the release must
        // match it, even though the load had already begun when the damage was found.
        blocksBefore = poolBlocks();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/spoilt.kqz", result);
        EXPECT_EQ(result, kFailure) << test.what;
        EXPECT_EQ(back->getObjectCount(), 0) << test.what;
        back->release();
        EXPECT_EQ(liveCounts(), before) << test.what;
        EXPECT_EQ(poolBlocks(), blocksBefore) << test.what;
    }
    // The file as written: the fuzz harness starts from it.
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    // With KQZ_WRITE_SEEDS set, the file built above replaces the stored seed. In an ordinary run
    // the stored one is read and must still load, so a change of the format that leaves the seed
    // behind fails here.
    std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqz_loader/static_strings.kqz";
    if (getenv("KQZ_WRITE_SEEDS"))
        std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    std::ifstream in(seed, std::ios::binary);
    ASSERT_TRUE(in.good()) << seed << " is missing: run with KQZ_WRITE_SEEDS=1";
    put("ram:/seed.kqz", std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    kqResult result;
    kqObjectDirectory* back = load("ram:/seed.kqz", result);
    EXPECT_EQ(result, kSuccess) << seed;
    back->release();
}

TEST_F(KqzTest, AMemoryHandleKeepsItsBytesAndGoesWithItsHolder)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    std::vector<uint8_t> written;
    auto* all = makeAllKindsWithMemoryHandle(1600, 3, written);
    ASSERT_EQ(written.size(), 1600u);
    const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
    d->appendNamedObject(all, kqName("all"));
    // The directory is now the sole owner of the object, so the bytes kept in the vector are what
    // the loaded handles are compared with.
    all->release();
    put("ram:/handles.kqz", build(d));
    for (bool blocking : {true, false})
    {
        kqResult result;
        kqObjectDirectory* back = load("ram:/handles.kqz", result, blocking);
        ASSERT_EQ(result, kSuccess);
        auto* all2 = back->getObjectByName(kqName("all"));
        ASSERT_NE(all2, nullptr);
        void* handle = *static_cast<void**>(all2->getMeta()->getField("_memHandle")->address(all2));
        ASSERT_NE(handle, nullptr);
        // A handle loaded from a file points into memory that belongs to its section. If it
        // claimed to own its bytes, releasing the holder would free the middle of a section that
        // the directory still has to give back.
        EXPECT_FALSE(services->ownsMemory(handle)) << "the block lies in a section";
        EXPECT_EQ(handleBytes(handle), written);
        EXPECT_TRUE(all2->isAlikeDeep(d->getObject(0)));
        back->release();
    }
    d->release();
}

TEST_F(KqzTest, DependenciesAreLoadedAndNamedObjectsFoundInThem)
{
    // The dependency, a .kqz of its own, holds a named child.
    kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
    auto* shared = kqTestChild::instantiateFromPool();
    shared->_value = 1234;
    dep->appendNamedObject(shared, kqName("shared"));
    put("ram:/lib/dep.kqz", build(dep));
    // Name and path are set after the dependency's own file was built. They are what the file of
    // the main directory records about it: the name for finding the directory, the path for
    // loading it.
    dep->setName("dep");
    dep->setPath("ram:/lib/dep.kqz");
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = shared;
    shared->addRef();
    main->appendNamedObject(h, kqName("h"));
    h->release();
    // This has to happen before the build. Because the child belongs to a known dependency, the
    // file refers to it by name and does not contain an image of it.
    main->addDependency(dep);
    {
        // A measure takes no dependencies: what the object reaches there is laid out too.
        kqKQZSaver* saver = kqKQZSaver::instantiateFromPool();
        kqKQZSaverStatList* measured = saver->measure(shared, main, 0);
        ASSERT_NE(measured, nullptr) << saver->getLastError();
        uint32_t bytes = 0;
        for (int32_t i = 0; i < measured->getCount(); ++i)
            bytes += (*measured)[i]->_size;
        // One child at least must be in the total, since a measure does not leave the object to
        // the dependency as a save does.
        EXPECT_GE(bytes, uint32_t(shared->getMeta()->_sizeofSize));
        measured->release();
        saver->release();
    }
    std::vector<uint8_t> bytes = build(main);
    Parsed p{bytes};
    EXPECT_NE(p.chunk(kChunkDependencies), nullptr);
    EXPECT_EQ(p.list(kChunkResolveNamedExternals).size(), 1u);
    // Two lists of the directory and one holder make three images. A fourth would mean that the
    // child of the dependency had been written as well.
    EXPECT_EQ(p.list(kChunkResolveVtables).size(), 3u) << "the lists and the holder: the outside object is not written";
    put("ram:/lib/main.kqz", bytes);
    // Everything on the saving side is released before the load, so the loader has to bring in the
    // dependency from its file and cannot find the directory that is still in memory.
    shared->release();
    main->release();
    dep->release();

    Counts before = liveCounts();
    kqResult result;
    kqObjectDirectory* back = load("ram:/lib/main.kqz", result);
    ASSERT_EQ(result, kSuccess);
    ASSERT_EQ(back->getDependencyCount(), 1);
    auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h")));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->_pair[0], back->getDependency(0)->getObjectByName(kqName("shared")));
    ASSERT_NE(h2->_pair[0], nullptr);
    EXPECT_EQ(h2->_pair[0]->_value, 1234);
    EXPECT_TRUE(registered("dep"));
    // Releasing the main directory has to release the dependency that its load brought in. If the
    // dependency stayed registered, its child would also show in the counts compared below.
    back->release();
    EXPECT_FALSE(registered("dep")) << "the file that loaded the dependency took its load with it";
    EXPECT_EQ(liveCounts(), before);

    // A path that leaves the file's device, or a dependency that is not there, fails the load.
    for (const char* path : {"../dep.kqz", "other:/dep.kqz", "/dep.kqz", "missing.kqz"})
    {
        std::vector<uint8_t> changed = bytes;
        Parsed q{changed};
        uint8_t* c = q.chunk(kChunkDependencies);
        // The chunk's data holds the dependency's name, a zero, and then its path. For the name
        // dep the path begins 4 bytes in. The new path must fit into the old one's room, because
        // the chunk is changed in place.
        char* text = reinterpret_cast<char*>(c + load32(c + 20));
        char* oldPath = text + strlen(text) + 1;
        size_t room = strlen(oldPath);
        ASSERT_LE(strlen(path), room);
        memset(oldPath, 0, room);
        memcpy(oldPath, path, strlen(path));
        // The rest of the old path becomes a run of empty texts: the list ends at the first.
        put("ram:/lib/bad.kqz", changed);
        kqReportCapture::start();
        kqObjectDirectory* refused = load("ram:/lib/bad.kqz", result);
        kqReportCapture::stop();
        EXPECT_EQ(result, kFailure) << path;
        EXPECT_EQ(refused->getObjectCount(), 0) << path;
        EXPECT_EQ(refused->getDependencyCount(), 0) << path;
        refused->release();
        EXPECT_EQ(liveCounts(), before) << path;
    }

    // A load that fails after its dependency was loaded gives that load back.
    put("ram:/lib/bad.kqz", bytes);
    Counts beforeFailure = liveCounts();
    // This switch makes the load fail late, when the dependency is already there, so the failure
    // path has to give back a finished load and not just its own sections.
    kqKQZFailAfterFixUpsForTest(true);
    kqReportCapture::start();
    kqObjectDirectory* refused = load("ram:/lib/bad.kqz", result);
    kqReportCapture::stop();
    // The switch is not tied to one load, so it is turned off before any check runs; a check that
    // ended the test early would otherwise leave later loads failing.
    kqKQZFailAfterFixUpsForTest(false);
    EXPECT_EQ(result, kFailure);
    EXPECT_FALSE(registered("dep")) << "a failed load kept its dependency loaded";
    refused->release();
    EXPECT_EQ(liveCounts(), beforeFailure);
}

TEST_F(KqzTest, AHostFileIsWrittenWholeAndLoadsStepByStep)
{
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and cannot be a pointer to a literal.
    char folder[] = "/tmp/vyx_kqz_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The old context is destroyed first and a new one made after the folders are set, so that the
    // new one starts with them in place.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder);
    kqSetFileWriteFolder(folder); // writes stay in the folder
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    kqObjectDirectory* d = makeDirectory();
    std::string error;
    ASSERT_EQ(kqKQZWriteFile(d, "host:/t.kqz", kPlatformThis, kqKQZSaveOptions{}, error), kSuccess) << error;
    std::string native = std::string(folder) + "/t.kqz";
    EXPECT_EQ(access((native + ".tmp").c_str(), F_OK), -1) << "the temporary file was renamed";
    // A write that fails leaves the file as it was.
    kqObjectDirectory* empty = kqObjectDirectory::instantiateFromPool();
    // Without an object list the directory cannot be written. The pointer is cleared after the
    // release, or the directory would release the list a second time when it goes itself. The
    // target path already holds a good file, and the load that follows shows that the failed write
    // did not touch it.
    empty->_objectList->release();
    empty->_objectList = nullptr;
    EXPECT_EQ(kqKQZWriteFile(empty, "host:/t.kqz", kPlatformThis, kqKQZSaveOptions{}, error), kFailure);
    empty->release();

    // Written out here instead of calling load so that the turns can be counted. A count above
    // zero at the end shows that the read did not finish within the first call.
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    kqResult result = kqObjectDirectory::read(back, "host:/t.kqz", kNonBlocking, nullptr, false);
    int pending = 0;
    for (int turn = 0; result == kSuccess && back->_loader && turn < 100000; ++turn)
    {
        ++pending;
        kqFileContext::getInstance()->update();
        result = kqObjectDirectory::updateRead(back, kNonBlocking);
    }
    ASSERT_EQ(result, kSuccess);
    EXPECT_EQ(back->_loader, nullptr) << "the finished loader is let go";
    expectSame(d, back);
    back->release();
    d->release();
    // The file goes before the folder because rmdir removes only an empty directory. After that
    // the context is rebuilt without the two folders, so the following tests do not look into a
    // place that no longer exists.
    remove(native.c_str());
    rmdir(folder);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    kqFileContext::getInstance();
    EXPECT_GT(pending, 0) << "the reads were handed to the device's thread";
}

// The disk devices read their write tree's copy first, so a save goes there: written beside
// the application folder's file instead, it was hidden by the copy an earlier save left.
TEST_F(KqzTest, ASaveOnTheDiskDevicesLandsInTheWriteTreeOverAnOlderCopy)
{
    char pattern[] = "/tmp/vyx_kqz_tree_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Only the application folder is created here. With no write folder set, the writes are
    // expected in a folder named tmp beside it, which the save has to make by itself, the sub
    // folder included.
    const std::string root = pattern, app = root + "/app", tree = root + "/tmp";
    ASSERT_EQ(mkdir(app.c_str(), 0777), 0);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(app.c_str());
    kqSetFileWriteFolder(nullptr);
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    std::string error;
    for (const char* device : {"host:", "app:"})
    {
        SCOPED_TRACE(device);
        const std::string path = std::string(device) + "/sub/saved.bin";
        // Two writes to one path: the second has to replace the first. Reading back exactly the
        // two bytes 7 and 8 shows that the read found the newer file, since the older one had
        // three bytes.
        ASSERT_EQ(kqKQZWriteBytes(path.c_str(), {1, 2, 3}, error), kSuccess) << error;
        ASSERT_EQ(kqKQZWriteBytes(path.c_str(), {7, 8}, error), kSuccess) << error;
        EXPECT_EQ(getFile(path.c_str()), std::string("\x07\x08", 2));
        EXPECT_EQ(access((tree + "/sub/saved.bin").c_str(), F_OK), 0);
        EXPECT_EQ(access((app + "/sub/saved.bin").c_str(), F_OK), -1) << "the application folder is left alone";
        // Removed so that the second device starts without a copy and has to create its own, which
        // the access check then proves.
        remove((tree + "/sub/saved.bin").c_str());
    }
    rmdir((tree + "/sub").c_str());
    rmdir(tree.c_str());
    rmdir(app.c_str());
    rmdir(root.c_str());
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqFileContext::getInstance();
}

TEST_F(KqzTest, TheSaverWritesMemoryFilesToo)
{
    kqObjectDirectory* d = makeDirectory();
    // Goes through kqObjectDirectory::write and not through build, so the choice of the saver and
    // its writing to a file device are covered too.
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/saved.kqz", 0, nullptr), kSuccess);
    kqResult result;
    kqObjectDirectory* back = load("ram:/saved.kqz", result);
    ASSERT_EQ(result, kSuccess);
    expectSame(d, back);
    back->release();
    d->release();
}

TEST_F(KqzTest, MetaDataIsWrittenOnlyWhenTheSettingIsOn)
{
    kqObjectDirectory* d = makeDirectory();
    std::vector<uint8_t> plain = build(d);
    EXPECT_EQ(Parsed{plain}.chunk(kChunkMetaData), nullptr) << "off by default";
    kqRegistry* registry = kqRegistry::instantiateFromPool();
    registry->setString("Core/@saveKqzMeta", "true");
    // The registry is set for the whole program, not for one save. It is taken back right after
    // the build and before its release, so that no later save asks a registry that is gone.
    kqSetObjectFileRegistry(registry);
    std::vector<uint8_t> bytes = build(d);
    kqSetObjectFileRegistry(nullptr);
    registry->release();
    Parsed p{bytes};
    ASSERT_NE(p.chunk(kChunkMetaData), nullptr);
    std::string layout;
    ASSERT_TRUE(describeLayout(bytes.data(), bytes.size(), layout));
    EXPECT_NE(layout.find("\"MetaData\""), std::string::npos) << layout;
    put("ram:/meta.kqz", bytes);
    kqResult result;
    kqObjectDirectory* back = load("ram:/meta.kqz", result);
    ASSERT_EQ(result, kSuccess) << "the metadata section is skipped";
    expectSame(d, back);
    back->release();
    d->release();
}

TEST_F(KqzTest, ASaverStartsWithItsDefaultsAndCountsEachPoolsBytes)
{
    kqKQZSaver* saver = kqKQZSaver::instantiateFromPool();
    EXPECT_EQ(saver->_maxAllocation, 0xFFFFFFu);
    EXPECT_TRUE(saver->_saveMeta);
    EXPECT_TRUE(saver->_respectPersistentFlag);
    EXPECT_FALSE(saver->_staticStrings);
    ASSERT_NE(saver->_stats, nullptr);
    kqObjectDirectory* d = makeDirectory();
    // The same limit is used for the file built below, so the statistics of this save can be
    // compared entry by entry with the section table of an equal file.
    saver->_maxAllocation = 64;
    ASSERT_EQ(saver->write("ram:/stats.kqz", d, 0), kSuccess) << saver->getLastError();
    std::vector<uint8_t> bytes = build(d, 64);
    uint32_t total = 0, sections = 0;
    for (int32_t i = 0; i < saver->_stats->getCount(); ++i)
    {
        EXPECT_EQ((*saver->_stats)[i]->_pool, kqObjectPoolById(kqPoolId::kDefault));
        // All statistics are added up here, and the loop that follows subtracts the size of each
        // section. A remainder of zero, together with equal counts, shows that statistics and
        // sections agree. The total is unsigned, so a mismatch shows as a large number and not as
        // a negative one.
        total += (*saver->_stats)[i]->_size;
    }
    while (load32(bytes.data() + kSectionTableOffset + 16 * sections + 8))
        total -= load32(bytes.data() + kSectionTableOffset + 16 * sections++ + 8);
    EXPECT_EQ(int32_t(sections), saver->_stats->getCount());
    EXPECT_EQ(total, 0u) << "one statistic per section, of its size";
    // Measuring one object lays out what it reaches, without a file.
    kqObject* holder = d->getObjectByName(kqName("holder"));
    kqKQZSaverStatList* measured = saver->measure(holder, d, 0);
    ASSERT_NE(measured, nullptr) << saver->getLastError();
    uint32_t measuredBytes = 0;
    for (int32_t i = 0; i < measured->getCount(); ++i)
        measuredBytes += (*measured)[i]->_size;
    // The holder also reaches children, blocks and a vector, so the measured total has to be
    // larger than the size of the holder itself.
    EXPECT_GT(measuredBytes, uint32_t(holder->getMeta()->_sizeofSize));
    measured->release();
    kqKQZSaverStatList* named = saver->measure(kqTestChild::getClassMetaSafe(), d, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getCount(), 0) << "a class description is named, not laid out";
    named->release();
    EXPECT_EQ(saver->write("ram:/stats.kqz", d, 6), kFailure) << "another target";
    EXPECT_NE(std::string(saver->getLastError()).find("platform"), std::string::npos);
    // A layout adjusted for an alignment limit is dropped at every start: the images keep
    // this host's offsets, the header word behind the 8-byte table slot.
    saver->_maxAllocation = 0xFFFFFF;
    saver->_objectAlignmentAdjust = true;
    saver->_objectAlignmentLimit = 2;
    saver->_refCountOffset = 4;
    ASSERT_EQ(saver->write("ram:/adjusted.kqz", d, 0), kSuccess) << saver->getLastError();
    EXPECT_FALSE(saver->_objectAlignmentAdjust);
    EXPECT_EQ(saver->_refCountOffset, int32_t(sizeof(void*)));
    kqFile written;
    ASSERT_EQ(written.open("ram:/adjusted.kqz", kqFile::kModeRead), kSuccess);
    std::vector<uint8_t> adjusted(size_t(written.getSize()));
    written.read(adjusted.data(), int64_t(adjusted.size()));
    written.close();
    EXPECT_EQ(adjusted, build(d)) << "the same images as without the request";
    saver->_objectAlignmentAdjust = true;
    // Images keep their table slot at offset 0, so a request to place it elsewhere cannot be met.
    // Both write and measure refuse it, and the request is cleared even though the start failed,
    // so it does not linger into the next save.
    saver->_vtableOffset = 4;
    EXPECT_EQ(saver->write("ram:/adjusted.kqz", d, 0), kFailure) << "the table slot lies at 0 here";
    EXPECT_EQ(saver->measure(holder, d, 0), nullptr);
    EXPECT_FALSE(saver->_objectAlignmentAdjust);
    saver->release();
    d->release();
}

TEST_F(KqzTest, LoadOptionsRootEveryObjectOnceAndWatchThem)
{
    kqObjectDirectory* d = makeDirectory();
    put("ram:/t.kqz", build(d));
    Counts before = liveCounts();
    kqObjectFileOptions options;
    options.rootAllObjects = true;
    options.debugObjects = true;
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/t.kqz", kBlocking, &options, false), kSuccess);
    // Every object of the file once, the root list and names too, in list order.
    EXPECT_EQ(back->getObjectCount(), 6);
    ASSERT_NE(back->_debugObjects, nullptr);
    EXPECT_EQ(back->_debugObjects->getCount(), 6);
    kqReportCapture::start();
    back->release();
    kqReportCapture::stop();
    EXPECT_EQ(liveCounts(), before);
    d->release();
}

TEST_F(KqzTest, AnObjectWithAListedHandleIsFoundThroughIt)
{
    // The object lives outside the file, known by its handle in a listed namespace.
    auto* outside = kqTestChild::instantiateFromPool();
    outside->_value = 77;
    _handles->addNamespace(kqStringRef("game"));
    kqHandle bound = _handles->add(outside, kqHandleName(kqName("game"), kqName("speaker")), false);
    // These checks come before the build so that a handle that was never bound, or a manager that
    // is not the current one, is not mistaken for a fault of the saver.
    ASSERT_FALSE(bound.isNull());
    ASSERT_EQ(kqObjectHandleManager::getCurrent(), _handles);
    ASSERT_TRUE(_handles->isInListedNamespace(outside));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_pair[0] = outside;
    outside->addRef();
    d->appendNamedObject(h, kqName("h"));
    h->release();
    std::vector<uint8_t> bytes = build(d);
    Parsed p{bytes};
    EXPECT_EQ(p.list(kChunkResolveExternals).size(), 1u);
    put("ram:/handled.kqz", bytes);
    // The baseline already contains the references of the test and of the directory that was
    // saved. The loaded holder adds one, and releasing it must take away exactly that one.
    uint32_t refs = outside->getRefCount();
    kqResult result;
    kqObjectDirectory* back = load("ram:/handled.kqz", result);
    ASSERT_EQ(result, kSuccess);
    auto* h2 = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h")));
    ASSERT_NE(h2, nullptr);
    EXPECT_EQ(h2->_pair[0], outside);
    EXPECT_EQ(outside->getRefCount(), refs + 1) << "the counted field holds it";
    back->release();
    EXPECT_EQ(outside->getRefCount(), refs);
    d->release();
    // The handle is unbound while the object still exists, so the manager is not left with a
    // handle to an object whose last reference has been dropped.
    _handles->unbindObject(outside);
    outside->release();
}

TEST_F(KqzTest, ClassDescriptionsAreNamedThroughTheReferenceResolvers)
{
    // A class description is no image: the resolvers name it and find it again.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqMetaObject* meta = kqTestChild::getClassMetaSafe();
    d->appendNamedObject(meta, kqName("class"));
    std::vector<uint8_t> bytes = build(d);
    Parsed p{bytes};
    EXPECT_EQ(p.list(kChunkResolveNamedExternals).size(), 1u);
    put("ram:/classes.kqz", bytes);
    kqResult result;
    kqObjectDirectory* back = load("ram:/classes.kqz", result);
    ASSERT_EQ(result, kSuccess);
    // The same address, so the load found the description of the running program again and did not
    // build another. The object is listed among the roots although the file holds no image of it.
    EXPECT_EQ(back->getObjectByName(kqName("class")), meta);
    back->release();
    d->release();
}

TEST_F(KqzTest, FieldsThatAreNotPersistentAreWrittenAsTheirDefaults)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* scratch = kqKqzScratch::instantiateFromPool();
    scratch->_kept = 5;
    scratch->_scratch = 99;
    // The reference from instantiateFromPool passes to the field, so there is no release here; the
    // holder gives it back.
    scratch->_cache = kqTestChild::instantiateFromPool(); // the field's reference
    d->appendNamedObject(scratch, kqName("scratch"));
    scratch->release();
    std::vector<uint8_t> bytes = build(d);
    // Two lists and the scratch object make three. The child behind the field that is not
    // persistent would be the fourth.
    EXPECT_EQ(Parsed{bytes}.list(kChunkResolveVtables).size(), 3u) << "the cached child is not written";
    put("ram:/scratch.kqz", bytes);
    kqResult result;
    kqObjectDirectory* back = load("ram:/scratch.kqz", result);
    ASSERT_EQ(result, kSuccess);
    auto* again = static_cast<kqKqzScratch*>(back->getObjectByName(kqName("scratch")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->_kept, 5);
    // The default, and not the 99 that the live object held when it was saved.
    EXPECT_EQ(again->_scratch, 7);
    EXPECT_EQ(again->_cache, nullptr);
    back->release();
    d->release();
}

TEST_F(KqzTest, OnlyClassesOfOneVirtualTableAreStoredAsImages)
{
    EXPECT_TRUE(kqKQZClassHasImageLayout(kqTestChild::getClassMetaSafe()));
    EXPECT_TRUE(kqKQZClassHasImageLayout(kqKqxHolder::getClassMetaSafe()));
    EXPECT_FALSE(kqKQZClassHasImageLayout(kqKqzTwoBases::getClassMetaSafe()));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* two = kqKqzTwoBases::instantiateFromPool();
    d->appendNamedObject(two, kqName("two"));
    two->release();
    std::vector<uint8_t> bytes;
    std::string error;
    // Called directly because build treats a failure as an error of the test. The message has to
    // carry the name of the class, so that a user of the saver can tell which object stopped the
    // save.
    EXPECT_EQ(kqKQZBuildFile(d, kPlatformThis, kqKQZSaveOptions{}, bytes, error), kFailure);
    EXPECT_NE(error.find("kqKqzTwoBases"), std::string::npos) << error;
    d->release();
}

TEST_F(KqzTest, TheLoadsAndWritesResolverSetIsHeldOnlyWhileItRuns)
{
    kqReferenceResolverSet* set = kqReferenceResolverSet::instantiateFromPool();
    // Counted with the set not yet used by a save or load, so each later comparison shows whether
    // a saver or loader kept a reference after it had finished.
    const uint32_t count = set->getRefCount();
    kqObjectFileOptions options;
    options.referenceResolverSet = set;
    kqObjectDirectory* d = makeDirectory();
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/set.kqz", 0, &options), kSuccess);
    EXPECT_EQ(set->getRefCount(), count);
    for (kqBlockingType blocking : {kBlocking, kNonBlocking})
    {
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        // The steps are repeated here because load passes no options, and the resolver set reaches
        // the loader through them.
        kqResult result = kqObjectDirectory::read(back, "ram:/set.kqz", blocking, &options, false);
        for (int turn = 0; result == kSuccess && back->_loader && turn < 10000; ++turn)
        {
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(back, kNonBlocking);
        }
        ASSERT_EQ(result, kSuccess);
        EXPECT_EQ(set->getRefCount(), count) << "the loader gave its reference back";
        back->release();
    }
    d->release();
    set->release();
}

TEST_F(KqzTest, WritingTheSameDirectoryTwiceGivesTheSameBytes)
{
    kqObjectDirectory* d = makeDirectory();
    // Equal bytes mean that nothing that differs between two saves gets into the file, for example
    // the address of an object or the content of unset padding.
    EXPECT_EQ(build(d), build(d));
    std::vector<uint8_t> bytes = build(d);
    EXPECT_EQ(load32(bytes.data()), kMagic);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(load32(bytes.data() + kFixedHeaderSize + 24), 8u) << "pointer width";
    d->release();
}

TEST_F(KqzTest, AnotherTargetIsRefused)
{
    kqObjectDirectory* d = makeDirectory();
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(kqKQZBuildFile(d, 6, kqKQZSaveOptions{}, bytes, error), kFailure);
    EXPECT_NE(error.find("platform"), std::string::npos);
    d->release();
}

// A refused class was not named: the report gave neither the class nor its entry.
TEST_F(KqzTest, ARefusedClassIsNamedWithItsEntryInTheClassTable)
{
    kqObjectDirectory* d = makeDirectory();
    const std::vector<uint8_t> good = build(d);
    d->release();
    std::vector<std::string> names; // the class table as written
    {
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        const uint8_t* c = p.chunk(kChunkMeta);
        ASSERT_NE(c, nullptr);
        const char* text = reinterpret_cast<const char*>(c + load32(c + 20));
        // The class names lie one behind another, each ended by a zero, so the next one begins
        // after the length of the last plus one. The loop runs for the number of entries stated in
        // the chunk.
        for (uint32_t i = 0; i < load32(c + 12); ++i, text += names.back().size() + 1)
            names.emplace_back(text);
        ASSERT_GE(names.size(), 2u);
    }
    // The first case changes the first letter of entry 0 so that no class has that name. The
    // second puts a control character into entry 1, which the report has to show as a question
    // mark. The third leaves the name alone and changes the recorded size, so the report must give
    // the other reason.
    const struct
    {
        uint32_t entry;
        size_t at;
        char put;
        bool resize; // the size table is spoilt instead
        std::string shown;
    } cases[] = {
        {0, 0, 'X', false, "\"X" + names[0].substr(1) + "\" (class table entry 0: unknown)"},
        {1, 1, '\x07', false,
         "\"" + names[1].substr(0, 1) + "?" + names[1].substr(2) + "\" (class table entry 1"},
        {1, 0, 0, true, "\"" + names[1] + "\" (class table entry 1: "},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        uint8_t* meta = p.chunk(kChunkMeta);
        // Entries have no table of offsets, so the text of an entry is found by stepping over the
        // names before it, each with its zero.
        uint8_t* text = meta + load32(meta + 20);
        for (uint32_t i = 0; i < c.entry; ++i)
            text += names[i].size() + 1;
        if (c.resize)
        {
            uint8_t* sizes = p.chunk(kChunkMetaSizes);
            // The sizes are words of 4 bytes in the order of the class table: entry 1 lies 4 bytes
            // into the data. Adding 8 makes the recorded size differ from that of the class in the
            // program.
            uint8_t* slot = sizes + load32(sizes + 20) + 4 * c.entry;
            store32(slot, load32(slot) + 8);
        }
        else
            text[c.at] = uint8_t(c.put);
        put("ram:/bad.kqz", bytes);
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/bad.kqz", result);
        EXPECT_EQ(result, kFailure) << c.entry;
        back->release();
        const std::string start =
            c.resize ? "the file names a class of another size: "
                     : "the file names a class that is unknown or cannot be loaded in place: ";
        bool named = false;
        // All captured texts are searched, since the report in question need not be the first one.
        // The prefix and the quoted name must stand in the same text.
        for (const std::string& t : kqReportCapture::texts())
            named = named || t.find(start + c.shown) != std::string::npos;
        EXPECT_TRUE(named) << start + c.shown << "\n  got: "
                           << (kqReportCapture::texts().empty() ? "" : kqReportCapture::texts()[0]);
    }
}

TEST_F(KqzTest, HandMadeFilesAreRefusedAndLeaveNothing)
{
    kqObjectDirectory* d = makeDirectory();
    const std::vector<uint8_t> good = build(d);
    kqMetaObject* holder = kqKqxHolder::getClassMetaSafe();
    // The offsets are handed to the cases as arguments because the lambdas are stored as plain
    // function pointers and therefore cannot capture anything.
    int32_t idAt = holder->getField("_id")->_offset;
    int32_t allAt = holder->getField("_all")->_offset;
    int32_t pairAt = holder->getField("_pair")->_offset;
    int32_t bytesAt = holder->getField("_bytes")->_offset;
    struct Case
    {
        const char* what;
        void (*mend)(Parsed&, int32_t, int32_t, int32_t, int32_t);
    } cases[] = {
        {"an unlisted pointer slot",
         [](Parsed& p, int32_t id, int32_t all, int32_t, int32_t) { store32(p.imageWith(id, 0x5EED) + all, 0x40); }},
        {"a reference into a block",
         [](Parsed& p, int32_t id, int32_t, int32_t pair, int32_t bytes) {
             // A memory reference has its byte size at 4 and its pointer word at 8. The pair's
             // first slot now names the start of the block of bytes, a place that exists but is
             // not the start of any object.
             uint8_t* image = p.imageWith(id, 0x5EED);
             store32(image + pair, load32(image + bytes + 8));
         }},
        {"a reference into the middle of an object",
         [](Parsed& p, int32_t id, int32_t, int32_t pair, int32_t) {
             // Eight bytes past the start of an image still lies inside the section, so a check of
             // the range alone would let it through. The location has to be the start of an image.
             uint8_t* image = p.imageWith(id, 0x5EED);
             store32(image + pair, load32(image + pair) + 8);
         }},
        {"a block of references read again as bytes",
         [](Parsed& p, int32_t id, int32_t, int32_t, int32_t bytes) {
             uint8_t* image = p.imageWith(id, 0x5EED);
             int32_t children = kqKqxHolder::getClassMetaSafe()->getField("_children")->_offset;
             // The children's reference now leads to the block that the byte field uses, so the
             // same memory would count as raw bytes and as object references at once.
             store32(image + children + 8, load32(image + bytes + 8));
         }},
        {"a block of bytes read again as references",
         [](Parsed& p, int32_t id, int32_t, int32_t, int32_t bytes) {
             uint8_t* image = p.imageWith(id, 0x5EED);
             int32_t children = kqKqxHolder::getClassMetaSafe()->getField("_children")->_offset;
             // The exchange the other way round: the byte field leads to the children's block, and
             // bytes written through it would overwrite references.
             store32(image + bytes + 8, load32(image + children + 8));
         }},
        {"a class of the wrong size",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) {
             // The first size in the list is changed, 24 bytes into the chunk. An image of a size
             // that differs from the class in the program cannot be used in place.
             uint8_t* c = p.chunk(kChunkMetaSizes);
             store32(c + 24, load32(c + 24) + 8);
         }},
        {"an unknown class",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) { p.chunk(kChunkMeta)[24] = 'X'; }},
        {"a 4-byte pointer width",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) { store32(p.bytes.data() + kFixedHeaderSize + 24, 0); }},
        {"another platform",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) { p.bytes[kFixedHeaderSize + 8] = 6; }},
        {"the other byte order",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) { store32(p.bytes.data(), 0x015A514B); }},
        {"a Core pool",
         [](Parsed& p, int32_t, int32_t, int32_t, int32_t) {
             // Eight bytes are the six letters and two zeros, the same room that the name Default
             // takes with its zero, so the names behind it stay where they are.
             memcpy(p.bytes.data() + kNamesOffset, "Static\0", 8);
         }},
    };
    const char* label = static_cast<kqTestChild*>(d->getObject(1))->_label.c_str();
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        c.mend(p, idAt, allAt, pairAt, bytesAt);
        put("ram:/bad.kqz", bytes);
        // The baselines are taken after the file is stored and before the load. Instances, string
        // references and pool blocks are compared separately, because a refusal could give back
        // one kind and keep another.
        Counts before = liveCounts();
        uint32_t labelRefs = stringRefs(label);
        uint32_t blocks = poolBlocks();
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* back = load("ram:/bad.kqz", result);
        EXPECT_EQ(result, kFailure) << c.what;
        EXPECT_EQ(back->getObjectCount(), 0) << c.what;
        EXPECT_EQ(back->getMemoryCount(), 0) << c.what;
        EXPECT_EQ(liveCounts(), before) << c.what;
        EXPECT_EQ(stringRefs(label), labelRefs) << c.what;
        back->release();
        // Checked after the release because the empty directory itself may have taken blocks from
        // these pools.
        EXPECT_EQ(poolBlocks(), blocks) << c.what << ": the pools are as they were";
    }
    kqReportCapture::stop();
    // One location under two codes: a string slot's location listed as an object's too.
    {
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        std::vector<uint32_t> strings = p.list(kChunkResolveStrings), vtables = p.list(kChunkResolveVtables);
        ASSERT_GE(strings.size(), 2u);
        // Finds the first object that starts at or behind the string slot; the one before it
        // contains the slot. With objects at 0, 64 and 128 and a slot at 88, the search stops at
        // 128 and the step back gives 64. The replacement is smaller than the old first entry, so
        // the list stays in ascending order.
        auto before = std::lower_bound(vtables.begin(), vtables.end(), strings[0]);
        ASSERT_NE(before, vtables.begin());
        strings[0] = *(before - 1); // the start of the object holding the first string slot
        ASSERT_TRUE(p.rewrite(kChunkResolveStrings, strings));
        put("ram:/bad.kqz", bytes);
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* back = load("ram:/bad.kqz", result);
        bool named = false;
        for (const std::string& text : kqReportCapture::texts())
            named = named || text.find("listed twice") != std::string::npos;
        kqReportCapture::stop();
        EXPECT_EQ(result, kFailure);
        EXPECT_TRUE(named) << "refused as a location listed twice";
        EXPECT_EQ(back->getObjectCount(), 0);
        back->release();
    }
    // A block of references four bytes off its place.
    {
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        int32_t childrenAt = holder->getField("_children")->_offset;
        uint8_t* image = p.imageWith(idAt, 0x5EED);
        // The block is moved by half the size of a pointer, so its slots no longer coincide with
        // the ones that the pointer list names.
        store32(image + childrenAt + 8, load32(image + childrenAt + 8) + 4);
        put("ram:/bad.kqz", bytes);
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/bad.kqz", result);
        EXPECT_EQ(result, kFailure);
        back->release();
    }
    d->release();
}

TEST_F(KqzTest, AListHoldingElementsPastItsCountIsRefused)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* many = kqObjectList::instantiateFromPool();
    for (int i = 0; i < 3; ++i)
    {
        auto* child = kqTestChild::instantiateFromPool();
        child->_value = 40 + i;
        many->append(child);
        child->release();
    }
    d->appendNamedObject(many, kqName("many"));
    many->release();
    const std::vector<uint8_t> good = build(d);
    d->release();
    const Counts before = liveCounts();
    // The fields are looked up in kqDataList, the base that holds the count, capacity and data of
    // the lists, so the offsets also fit the derived class used here.
    kqMetaObject* listClass = kqDataList::getClassMetaSafe();
    // The list counts fewer than its block holds: the slot past the count names a child.
    for (const int32_t count : {3, 2, 0})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = good;
        Parsed p{bytes};
        uint8_t* image = nullptr;
        // The directory holds one object, so its own lists are shorter. A count and a capacity of
        // three pick out the list under test.
        for (uint32_t v : p.list(kChunkResolveVtables))
            if (uint8_t* candidate = p.pointer(v);
                load32(candidate + listClass->getField("_count")->_offset) == 3 &&
                load32(candidate + listClass->getField("_capacity")->_offset) == 3)
                image = candidate;
        ASSERT_NE(image, nullptr);
        // A count of 3 is the control and loads. With 2, one listed reference lies past the end,
        // and with 0 all three do: they would be patched as pointers, but the list would not count
        // them as its own.
        store32(image + listClass->getField("_count")->_offset, uint32_t(count));
        put("ram:/past.kqz", bytes);
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/past.kqz", result);
        if (count == 3)
            EXPECT_EQ(result, kSuccess);
        else
        {
            EXPECT_EQ(result, kFailure);
            EXPECT_EQ(back->getObjectCount(), 0);
        }
        back->release();
        EXPECT_EQ(liveCounts(), before);
    }
}

TEST_F(KqzTest, AFailureAfterTheFixUpsChangesNoCount)
{
    kqObjectDirectory* d = makeDirectory();
    put("ram:/t.kqz", build(d));
    const char* label = static_cast<kqTestChild*>(d->getObject(1))->_label.c_str();
    Counts before = liveCounts();
    uint32_t labelRefs = stringRefs(label);
    // The failure comes after the pointers in the sections have been patched. At that point no
    // object or string may have been counted up yet, so dropping the sections is enough to undo
    // the load.
    kqKQZFailAfterFixUpsForTest(true);
    kqReportCapture::start();
    kqResult result;
    kqObjectDirectory* back = load("ram:/t.kqz", result);
    // Switched off directly after the load, before the first check, so that no other load is
    // affected whatever the checks find.
    kqKQZFailAfterFixUpsForTest(false);
    kqReportCapture::stop();
    EXPECT_EQ(result, kFailure);
    EXPECT_EQ(back->getObjectCount(), 0);
    EXPECT_EQ(liveCounts(), before);
    EXPECT_EQ(stringRefs(label), labelRefs);
    back->release();
    d->release();
}

TEST_F(KqzTest, AFileThatWouldOverflowAnObjectsCountIsRefused)
{
    // A list of two references to the child, grown in the file to as many references as a
    // file may count on one object (half the header's count bits, with the loader's own,
    // which the root list's slot takes over), then one more.
    const uint32_t most = kqHeader::kCountMask >> 1;
    // The directory's root list holds the child once in addition to the n elements. With most - 1
    // elements the total is exactly most and the file loads; with most elements it is one higher
    // and has to be refused.
    for (const uint32_t n : {most - 1, most})
    {
    SCOPED_TRACE(n);
    const bool over = n == most;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* child = kqTestChild::instantiateFromPool();
    child->_value = 7;
    auto* many = kqObjectList::instantiateFromPool();
    // Appending twice gives a block with two slots that the saver lists. The rest of the test
    // enlarges this block by adding slots of the same kind behind them.
    many->append(child);
    many->append(child);
    d->appendNamedObject(child, kqName("child"));
    d->appendNamedObject(many, kqName("many"));
    many->release();
    child->release();
    std::vector<uint8_t> bytes = build(d);
    d->release();
    Parsed p{bytes};
    std::vector<uint32_t> offsets = p.list(kChunkResolveOffsets);
    ASSERT_GE(offsets.size(), 3u);
    // The list's block ends the only section, which ends the file.
    const uint32_t last = offsets.back(), first = last - 8;
    ASSERT_EQ(offsets[offsets.size() - 2], first);
    ASSERT_EQ(load32(bytes.data() + kSectionTableOffset + 16 + 8), 0u) << "one section";
    ASSERT_EQ(p.pointer(last) + 8, bytes.data() + bytes.size());
    uint8_t* ref = nullptr; // the list's memory reference, its pointer slot 8 bytes on
    // Searches the slot that holds the location of the first element. That is the pointer word of
    // the list's memory reference, so the reference begins 8 bytes before it, and the image begins
    // at the reference minus the offset of the field.
    for (uint32_t v : offsets)
        if (load32(p.pointer(v)) == first)
            ref = p.pointer(v) - 8;
    ASSERT_NE(ref, nullptr);
    kqMetaObject* listClass = kqDataList::getClassMetaSafe();
    uint8_t* image = ref - listClass->getField("_data")->_offset;
    store32(image + listClass->getField("_count")->_offset, n);
    store32(image + listClass->getField("_capacity")->_offset, n);
    // The reference records its size in bytes, not in elements: three elements would be 24. Count,
    // capacity and this size have to agree, or the file would be refused for another reason than
    // the one tested.
    store32(ref + 4, n * 8);
    const uint32_t childAt = load32(p.pointer(first));
    // The added slots follow the first two at steps of 8 bytes, so the list of locations stays in
    // ascending order.
    for (uint32_t i = 2; i < n; ++i)
        offsets.push_back(first + 8 * i);
    kqKQZNibbleWriter w;
    ASSERT_TRUE(w.putLocations(offsets.data(), offsets.size()));
    std::vector<uint8_t> packed = w.finish();
    // The header block again, the list's chunk grown; the section behind it moves along.
    const uint32_t blockSize = load32(bytes.data() + 12 + 8);
    std::vector<uint8_t> block(bytes.begin() + kFixedHeaderSize, bytes.begin() + kFixedHeaderSize + blockSize);
    uint32_t at = kBlockHeaderSize;
    for (uint32_t i = 0; i < load32(block.data() + 16); ++i)
    {
        uint8_t* c = block.data() + at;
        uint32_t total = load32(c + 16), dataAt = load32(c + 20);
        if (load32(c) == kChunkResolveOffsets)
        {
            // The chunk is copied out before the block is changed, since erase and insert make the
            // pointer c invalid. The old header is kept, then the entry count and the total size
            // are corrected for the new data. For the same reason the loop ends right after the
            // exchange.
            std::vector<uint8_t> chunk(c, c + dataAt);
            chunk.insert(chunk.end(), packed.begin(), packed.end());
            store32(chunk.data() + 12, uint32_t(offsets.size()));
            store32(chunk.data() + 16, uint32_t(chunk.size()));
            block.erase(block.begin() + at, block.begin() + at + total);
            block.insert(block.begin() + at, chunk.begin(), chunk.end());
            break;
        }
        at += total;
    }
    const uint32_t grown = uint32_t(block.size()) - blockSize;
    std::vector<uint8_t> file(bytes.begin(), bytes.begin() + kFixedHeaderSize);
    store32(file.data() + 12 + 8, uint32_t(block.size()));
    uint8_t* section = file.data() + kSectionTableOffset;
    // The larger header block pushes the section towards the end of the file by the same number of
    // bytes. The section also grows by 8 bytes for each added element: with n at 5 that would be
    // 24.
    store32(section + 4, load32(section + 4) + grown);
    store32(section + 8, load32(section + 8) + (n - 2) * 8);
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), bytes.begin() + kFixedHeaderSize + blockSize, bytes.end());
    file.resize(file.size() + size_t(n - 2) * 8);
    // Element i lies (n - i) * 8 bytes before the end of the file, so the last one fills the final
    // 8 bytes. The resize has filled the new part with zeros, so writing the low word of each slot
    // is enough.
    for (uint32_t i = 2; i < n; ++i)
        store32(file.data() + file.size() - size_t(n - i) * 8, childAt);
    // Swapping with an empty vector gives the memory back at once; clear would keep the capacity,
    // and these buffers are large.
    std::vector<uint8_t>().swap(bytes);
    // A file of the host: the pool has room for its section, not for a copy in memory too.
    char folder[] = "/tmp/vyx_kqz_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/many.kqz";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::vector<uint8_t>().swap(file);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(folder);
    kqSetFileWriteFolder(folder); // writes stay in the folder
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    Counts before = liveCounts();
    kqResult result;
    kqObjectDirectory* back = loadQuietly("host:/many.kqz", result);
    if (over)
    {
        EXPECT_EQ(result, kFailure);
        EXPECT_EQ(back->getObjectCount(), 0);
        ASSERT_FALSE(kqReportCapture::texts().empty());
        // The first report has to give this reason. A file put together by hand could be refused
        // for some other mistake in it, and then the test would prove nothing about the count.
        EXPECT_NE(kqReportCapture::texts()[0].find("an object is referenced more often than its count holds"),
                  std::string::npos)
            << kqReportCapture::texts()[0];
    }
    else
    {
        EXPECT_EQ(result, kSuccess) << (kqReportCapture::texts().empty() ? "" : kqReportCapture::texts()[0]);
        auto* loaded = static_cast<kqObjectList*>(back->getObjectByName(kqName("many")));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(uint32_t(loaded->getCount()), n);
        // The list's and the directory's (and its name table's, when it has one).
        EXPECT_GE((*loaded)[0]->getRefCount(), n + 1);
        EXPECT_LE((*loaded)[0]->getRefCount(), n + 2);
    }
    back->release();
    EXPECT_EQ(liveCounts(), before);
    remove(path.c_str());
    rmdir(folder);
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    kqFileContext::getInstance();
    }
}

TEST_F(KqzTest, MutatedFilesLoadOrFailCleanly)
{
    kqObjectDirectory* d = makeDirectory();
    // Both string forms, one pool in several sections.
    const std::vector<uint8_t> goods[] = {build(d), build(d, 0xFFFFFF, true), build(d, 64)};
    const char* label = static_cast<kqTestChild*>(d->getObject(1))->_label.c_str();
    // A fixed seed makes mt19937 produce the same sequence in each run, so the number printed by a
    // failing check leads back to the same changed file.
    std::mt19937 random(16);
    Counts before = liveCounts();
    uint32_t labelRefs = stringRefs(label);
    kqReportCapture::start();
    for (int i = 0; i < 10000; ++i)
    {
        std::vector<uint8_t> bytes = goods[i % 3];
        // One to four bytes are overwritten in each file. The new value may happen to equal the
        // old one, so some files are in fact unchanged and load.
        int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
        {
            // Mostly the header block and sections, where the lists and slots are.
            size_t at = random() % 2 ? kFixedHeaderSize + random() % (bytes.size() - kFixedHeaderSize)
                                     : random() % bytes.size();
            bytes[at] = uint8_t(random());
        }
        put("ram:/m.kqz", bytes);
        kqResult result;
        kqObjectDirectory* back = load("ram:/m.kqz", result);
        // The result of the load is not looked at, as both outcomes are allowed. What counts is
        // that the release afterwards brings instances and string references back to where they
        // were, checked after each file so that the first one to leave something behind is known.
        back->release();
        ASSERT_EQ(liveCounts(), before) << i;
        ASSERT_EQ(stringRefs(label), labelRefs) << i;
    }
    kqReportCapture::stop();
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

namespace
{
// Rewrites a location list inside its chunk; the new list must not take more room.
void relist(Parsed& p, uint32_t code, const std::vector<uint32_t>& locations)
{
    // Unlike Parsed::rewrite, this accepts a list of another length and stores the new count in
    // the chunk. The packed data still has to fit the old room, as the chunk keeps its size. A
    // failing ASSERT leaves this function but lets the calling test go on.
    uint8_t* c = p.chunk(code);
    ASSERT_NE(c, nullptr);
    kqKQZNibbleWriter w;
    ASSERT_TRUE(w.putLocations(locations.data(), locations.size()));
    std::vector<uint8_t> data = w.finish();
    uint32_t room = load32(c + 16) - load32(c + 20);
    ASSERT_LE(data.size(), room);
    memset(c + load32(c + 20), 0, room);
    memcpy(c + load32(c + 20), data.data(), data.size());
    store32(c + 12, uint32_t(locations.size()));
}
} // namespace

TEST_F(KqzTest, ListsOfProcessAddressesAreNeitherWrittenNorLoaded)
{
    // Their records are two bare pointers (classes and functions of this run): stored, they
    // would put this process's addresses into the file and take any address back from it.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* list = kqInvFuncPairList::instantiateFromPool();
    // One half of the record is an arbitrary number and the other the address of a function in
    // this program. The build has to refuse the list because of its class, whatever the record
    // contains.
    list->append(kqPointerPairRecord{reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull)),
                                     reinterpret_cast<void*>(&kqKQZFailAfterFixUpsForTest)});
    d->appendNamedObject(list, kqName("seed"));
    list->release();
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(kqKQZBuildFile(d, kPlatformThis, kqKQZSaveOptions{}, bytes, error), kFailure);
    d->release();
    // A file made of such a list before, an address put into its record.
    std::string folder = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    folder = folder.substr(0, folder.find_last_of('/')) + "/corpus/fuzz_kqz_loader/";
    FILE* in = fopen((folder + "class_kqInvFuncPairList.kqz").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    bytes.assign(8192, 0);
    // Reads up to the 8192 bytes reserved above and then shrinks the vector to what was really
    // there, so the file stored later has the length of the original.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), in));
    fclose(in);
    Parsed p{bytes};
    int32_t dataAt = kqDataList::getClassMetaSafe()->getField("_data")->_offset;
    uint8_t* image = nullptr;
    // The list is recognised by its memory reference: the byte size at 4 is that of exactly one
    // record.
    for (uint32_t v : p.list(kChunkResolveVtables))
        if (load32(p.pointer(v) + dataAt + 4) == sizeof(kqPointerPairRecord))
            image = p.pointer(v);
    ASSERT_NE(image, nullptr);
    uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(&kqKQZFailAfterFixUpsForTest));
    // Follows the list's pointer to its block and overwrites the second half of the record, 8
    // bytes in. The address is a real one, so a refusal cannot be due to its value being
    // impossible.
    memcpy(p.pointer(load32(image + dataAt + 8)) + 8, &address, 8);
    put("ram:/pairs.kqz", bytes);
    kqResult result;
    kqObjectDirectory* back = loadQuietly("ram:/pairs.kqz", result);
    EXPECT_EQ(result, kFailure);
    EXPECT_EQ(back->getObjectCount(), 0);
    back->release();
}

TEST_F(KqzTest, BlocksThatShareSlotsAreRefused)
{
    kqMetaObject* holder = kqKqxHolder::getClassMetaSafe();
    int32_t idAt = holder->getField("_id")->_offset;
    int32_t childrenAt = holder->getField("_children")->_offset;
    int32_t vectorAt = holder->getField("_childVector")->_offset;
    // The baselines are taken after the file is stored, as the storing may allocate. Each block of
    // this test builds its own damaged file and shares these checks.
    auto refused = [&](std::vector<uint8_t>& bytes, const char* what) {
        put("ram:/bad.kqz", bytes);
        Counts before = liveCounts();
        uint32_t blocks = poolBlocks();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/bad.kqz", result);
        EXPECT_EQ(result, kFailure) << what;
        EXPECT_EQ(back->getObjectCount(), 0) << what;
        back->release();
        EXPECT_EQ(liveCounts(), before) << what;
        EXPECT_EQ(poolBlocks(), blocks) << what;
    };
    // The images of the file's two holders, in file order.
    auto holders = [](Parsed& p, uint8_t*& first, uint8_t*& second) {
        // Before a load, the table slot of an image holds the index of its class in the class
        // table, so the names are counted up to kqKqxHolder to learn which index to look for. The
        // class must be in the table for the walk to stop. Both pointers have to be null on entry,
        // since the first match fills the first of them.
        uint32_t type = 0;
        for (const char* name = reinterpret_cast<const char*>(p.chunk(kChunkMeta) + 24);
             strcmp(name, "kqKqxHolder") != 0; name += strlen(name) + 1)
            ++type;
        for (uint32_t v : p.list(kChunkResolveVtables))
            if (load32(p.pointer(v)) == type)
                (first ? second : first) = p.pointer(v);
    };
    // Drops the locations of a block of two references from the pointer list.
    auto unlist = [](Parsed& p, uint32_t block) {
        // Takes out the two slots at block and block + 8 and insists that both were listed. Their
        // 16 bytes are zeroed as well, so no value is left in a slot that no list names, which
        // would be a reason of its own to refuse the file.
        std::vector<uint32_t> offsets = p.list(kChunkResolveOffsets), kept;
        for (uint32_t o : offsets)
            if (o != block && o != block + 8)
                kept.push_back(o);
        ASSERT_EQ(kept.size() + 2, offsets.size());
        relist(p, kChunkResolveOffsets, kept);
        memset(p.pointer(block), 0, 16);
    };
    {
        // The vector's block moved onto the second element of the children's block: its
        // slots would be patched twice.
        kqObjectDirectory* d = makeDirectory();
        std::vector<uint8_t> bytes = build(d);
        Parsed p{bytes};
        uint8_t* image = p.imageWith(idAt, 0x5EED);
        ASSERT_NE(image, nullptr);
        uint32_t children = load32(image + childrenAt + 8);
        unlist(p, load32(image + vectorAt + 16));
        // A vector has its count at 0, and its storage's byte size at 12 and pointer at 16. The
        // size of 16 covers two references. Starting 8 bytes into the children's block, the vector
        // lies over the second and third child.
        store32(image + vectorAt + 12, 16);
        store32(image + vectorAt + 16, children + 8);
        refused(bytes, "a block starting inside another");
        d->release();
    }
    {
        // Two vectors on one block, the second counting further than the first: the
        // elements only the second counts would be neither checked nor patched.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* child = kqTestChild::instantiateFromPool();
        for (int32_t id : {1, 2})
        {
            auto* h = kqKqxHolder::instantiateFromPool();
            h->_id = id;
            // Both vectors hold the same child twice, so their blocks have the same size and one
            // can stand in for the other without any other difference.
            auto* vector = static_cast<kqVectorMetaField*>(holder->getField("_childVector"));
            EXPECT_EQ(vector->append(h, &child), kSuccess);
            EXPECT_EQ(vector->append(h, &child), kSuccess);
            d->appendObject(h, kUnnamed);
            h->release();
        }
        child->release();
        std::vector<uint8_t> bytes = build(d);
        Parsed p{bytes};
        uint8_t* first = nullptr;
        uint8_t* second = nullptr;
        holders(p, first, second);
        ASSERT_NE(second, nullptr);
        uint32_t shared = load32(first + vectorAt + 16);
        ASSERT_GE(load32(first + vectorAt + 12), 16u);
        unlist(p, load32(second + vectorAt + 16));
        // The first counts one element; its second slot is no longer listed and holds a
        // value no list names.
        std::vector<uint32_t> offsets = p.list(kChunkResolveOffsets);
        // The second slot is taken off the list and the first vector's count lowered to one, which
        // makes the block valid when it is looked at through the first vector alone. The second
        // vector still counts two and reaches the slot with the unlisted value.
        offsets.erase(std::find(offsets.begin(), offsets.end(), shared + 8));
        relist(p, kChunkResolveOffsets, offsets);
        store32(first + vectorAt, 1);
        store32(p.pointer(shared + 8), 0xDEAD0);
        store32(second + vectorAt + 12, load32(first + vectorAt + 12));
        store32(second + vectorAt + 16, shared);
        refused(bytes, "a vector counting further than the block was walked");
        d->release();
    }
    {
        // Two counted references on one block of references: each would release the
        // elements when it goes, for one reference taken.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* child = kqTestChild::instantiateFromPool();
        auto* children = static_cast<kqMemoryRefMetaField*>(holder->getField("_children"));
        for (int32_t id : {1, 2})
        {
            auto* h = kqKqxHolder::instantiateFromPool();
            h->_id = id;
            EXPECT_EQ(children->allocate(h, 2, nullptr), kSuccess);
            for (int i = 0; i < 2; ++i)
            {
                // The slots are filled by hand, so one reference is taken for each of them; the
                // block gives them back when its holder goes.
                child->addRef();
                static_cast<kqObject**>(h->_children._block)[i] = child;
            }
            d->appendObject(h, kUnnamed);
            h->release();
        }
        child->release();
        std::vector<uint8_t> bytes = build(d);
        Parsed p{bytes};
        uint8_t* first = nullptr;
        uint8_t* second = nullptr;
        holders(p, first, second);
        ASSERT_NE(second, nullptr);
        // Two references of 8 bytes each. The second holder's block has the same size, so after
        // the change the shared location is the one thing wrong with the file.
        ASSERT_EQ(load32(first + childrenAt + 4), 16u);
        unlist(p, load32(second + childrenAt + 8));
        store32(second + childrenAt + 8, load32(first + childrenAt + 8));
        refused(bytes, "two counted references on one block");
        d->release();
    }
    {
        // A memory handle over a block of references: bytes written through it would be
        // the references.
        kqObjectDirectory* d = makeDirectory();
        std::vector<uint8_t> written;
        auto* all = makeAllKindsWithMemoryHandle(24, 5, written);
        d->appendNamedObject(all, kqName("all"));
        all->release();
        std::vector<uint8_t> bytes = build(d);
        Parsed p{bytes};
        uint8_t* image = p.imageWith(idAt, 0x5EED);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(load32(image + childrenAt + 4), 24u);
        uint8_t* c = p.chunk(kChunkMemoryHandles);
        ASSERT_NE(c, nullptr);
        // The record holds a byte size at 0 and the location of the block at 4. The handle was
        // made with 24 bytes, the size of three references, so size and block agree and the
        // refusal has to come from what the block contains.
        uint8_t* record = c + load32(c + 20);
        store32(record, 24);
        store32(record + 4, load32(image + childrenAt + 8));
        refused(bytes, "a memory handle over a block of references");
        d->release();
    }
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzTest, ATypedListTakesOnlyObjectsOfItsClass)
{
    // A list of children holding one child; the file is changed to make it hold the holder.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* list = kqKqzChildList::instantiateFromPool();
    auto* child = kqTestChild::instantiateFromPool();
    child->_value = 777;
    ASSERT_EQ(list->append(child), kSuccess);
    auto* h = kqKqxHolder::instantiateFromPool();
    h->_id = 0x5EED;
    d->appendNamedObject(list, kqName("children"));
    d->appendNamedObject(h, kqName("holder"));
    list->release();
    child->release();
    h->release();
    std::vector<uint8_t> good = build(d);
    std::vector<uint8_t> bytes = good;
    Parsed p{bytes};
    uint8_t* childImage = p.imageWith(kqTestChild::getClassMetaSafe()->getField("_value")->_offset, 777);
    uint8_t* holderImage = p.imageWith(kqKqxHolder::getClassMetaSafe()->getField("_id")->_offset, 0x5EED);
    ASSERT_NE(childImage, nullptr);
    ASSERT_NE(holderImage, nullptr);
    // The list's block is the only place that refers to the child.
    ASSERT_EQ(p.repoint(childImage, holderImage), 1);
    // The unchanged file takes the same path first. It shows that the list loads as written, so
    // the refusal of the second file is due to the one exchanged reference.
    for (const auto* file : {&good, &bytes})
    {
        put("ram:/typed.kqz", *file);
        Counts before = liveCounts();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/typed.kqz", result);
        if (file == &good)
        {
            ASSERT_EQ(result, kSuccess);
            auto* loaded = static_cast<kqKqzChildList*>(back->getObjectByName(kqName("children")));
            ASSERT_NE(loaded, nullptr);
            ASSERT_EQ(loaded->getCount(), 1);
            EXPECT_EQ((*loaded)[0]->_value, 777);
        }
        else
        {
            EXPECT_EQ(result, kFailure) << "a holder is no child";
            EXPECT_EQ(back->getObjectCount(), 0);
        }
        back->release();
        EXPECT_EQ(liveCounts(), before);
    }
    d->release();

    // One found in a dependency under its name: of another class, the element is null.
    kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
    auto* other = kqKqxHolder::instantiateFromPool();
    dep->appendNamedObject(other, kqName("other"));
    put("ram:/lib/typeddep.kqz", build(dep));
    dep->setName("typeddep");
    dep->setPath("ram:/lib/typeddep.kqz");
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* outside = kqKqzChildList::instantiateFromPool();
    // Only the file can do this: the list's own append takes children.
    kqObject* element = other;
    other->addRef();
    // Appends raw element bytes, so the class of the object is not looked at and no reference is
    // taken for it, which is why addRef stands before it. The list then gives that reference back
    // when it is released.
    ASSERT_EQ(outside->appendElements(1, &element, int32_t(sizeof(element))), kSuccess);
    main->appendNamedObject(outside, kqName("children"));
    outside->release();
    main->addDependency(dep);
    std::vector<uint8_t> mainBytes = build(main);
    ASSERT_EQ(Parsed{mainBytes}.list(kChunkResolveNamedExternals).size(), 1u);
    put("ram:/lib/typedmain.kqz", mainBytes);
    // Nothing of the saving side may remain, so that the dependency is loaded from its file and
    // the name is looked up in the loaded directory.
    main->release();
    other->release();
    dep->release();
    Counts loadedBefore = liveCounts();
    kqResult result;
    kqObjectDirectory* back = load("ram:/lib/typedmain.kqz", result);
    // An object of the wrong class inside the file makes the load fail, but one found in a
    // dependency does not: the load succeeds, the list keeps its count of one, and the element is
    // null.
    ASSERT_EQ(result, kSuccess);
    auto* loaded = static_cast<kqKqzChildList*>(back->getObjectByName(kqName("children")));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getCount(), 1);
    EXPECT_EQ((*loaded)[0], nullptr);
    ASSERT_NE(back->getDependency(0)->getObjectByName(kqName("other")), nullptr);
    back->release(); // its dependency's load goes with it
    EXPECT_EQ(liveCounts(), loadedBefore) << "the reference the null element took is given back";
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzTest, ATypedVectorTakesOnlyObjectsOfItsClass)
{
    // A vector of children holding one child; the file is changed to make it hold its owner.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* owner = kqKqzChildVector::instantiateFromPool();
    owner->_id = 0x7EC;
    auto* child = kqTestChild::instantiateFromPool();
    child->_value = 778;
    auto* vector = static_cast<kqVectorMetaField*>(owner->getMeta()->getField("_children"));
    // The element is passed by address because the vector copies the bytes of one element, here
    // the pointer to the child.
    ASSERT_EQ(vector->append(owner, &child), kSuccess);
    d->appendNamedObject(owner, kqName("owner"));
    owner->release();
    child->release();
    std::vector<uint8_t> good = build(d);
    std::vector<uint8_t> bytes = good;
    Parsed p{bytes};
    uint8_t* childImage = p.imageWith(kqTestChild::getClassMetaSafe()->getField("_value")->_offset, 778);
    // The owner is still alive at this point although its first reference was released, because
    // the directory holds it until the end of the test.
    uint8_t* ownerImage = p.imageWith(owner->getMeta()->getField("_id")->_offset, 0x7EC);
    ASSERT_NE(childImage, nullptr);
    ASSERT_NE(ownerImage, nullptr);
    // The vector is the one place that refers to the child. Redirected to its owner, the slot
    // still names the start of a valid image, so the class is the one thing left to object to.
    ASSERT_EQ(p.repoint(childImage, ownerImage), 1);
    for (const auto* file : {&good, &bytes})
    {
        put("ram:/typedvector.kqz", *file);
        Counts before = liveCounts();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/typedvector.kqz", result);
        // The original is the control and loads with its one root. The changed file differs in a
        // single reference and must leave the directory without objects.
        EXPECT_EQ(result, file == &good ? kSuccess : kFailure);
        EXPECT_EQ(back->getObjectCount(), file == &good ? 1 : 0);
        back->release();
        EXPECT_EQ(liveCounts(), before);
    }
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzTest, SectionsThatShareTheirBytesAreRefused)
{
    // Each section is read into a block of its own: sections on the same bytes would make a
    // small file take many times its size.
    kqObjectDirectory* d = makeDirectory();
    std::vector<uint8_t> bytes = build(d, 64);
    d->release();
    // Entries are 16 bytes long, so this is section 1. Its size must not be zero, or there would
    // be no second section whose place could be changed.
    uint8_t* second = bytes.data() + kSectionTableOffset + 16;
    ASSERT_NE(load32(second + 8), 0u);
    // Gives the second section the file position of the first. Its size and alignment stay as
    // written, so the overlap is the damage under test.
    store32(second + 4, load32(second - 16 + 4));
    put("ram:/shared.kqz", bytes);
    Counts before = liveCounts();
    uint32_t blocks = poolBlocks();
    kqResult result;
    kqObjectDirectory* back = loadQuietly("ram:/shared.kqz", result);
    EXPECT_EQ(result, kFailure);
    back->release();
    // The reports are joined into one text so that the reason is found whichever report carries
    // it, and all of them are shown when it is not.
    std::string reports;
    for (const std::string& text : kqReportCapture::texts())
        reports += text;
    EXPECT_NE(reports.find("a section's size, alignment or place is damaged"), std::string::npos) << reports;
    EXPECT_EQ(liveCounts(), before);
    EXPECT_EQ(poolBlocks(), blocks);
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzTest, TheMetaDataSectionDescribesEveryPersistentFieldOfEveryClass)
{
    kqObjectDirectory* d = makeDirectory();
    kqRegistry* registry = kqRegistry::instantiateFromPool();
    registry->setString("Core/@saveKqzMeta", "true");
    kqSetObjectFileRegistry(registry);
    std::vector<uint8_t> bytes = build(d);
    kqKQZSaveOptions withoutMeta;
    // Built while the registry still asks for the metadata. Both have to agree: the setting in the
    // registry and the flag of the save, and one of them off is enough to leave the section out.
    withoutMeta.saveMeta = false;
    std::vector<uint8_t> without;
    std::string error;
    ASSERT_EQ(kqKQZBuildFile(d, kPlatformThis, withoutMeta, without, error), kSuccess) << error;
    kqSetObjectFileRegistry(nullptr);
    registry->release();
    d->release();
    EXPECT_EQ(Parsed{without}.chunk(kChunkMetaData), nullptr) << "the saver's own flag is off";
    Parsed p{bytes};
    uint8_t* c = p.chunk(kChunkMetaData);
    ASSERT_NE(c, nullptr);
    // The chunk carries one location, which leads to the start of the section with the
    // descriptions. The descriptions are therefore a section like the others in the table and not
    // part of the header block.
    uint32_t encoded = load32(c + load32(c + 20));
    EXPECT_EQ(offsetOf(encoded), 0u);
    uint32_t section = sectionOf(encoded);
    const uint8_t* entry = bytes.data() + kSectionTableOffset + 16 * section;
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + kNamesOffset + load32(entry)), "MetaData");
    // The next entry of the table has size zero, so no section follows this one.
    EXPECT_EQ(load32(entry + 16 + 8), 0u) << "the last section";
    const uint8_t* m = bytes.data() + load32(entry + 4);
    uint32_t size = load32(entry + 8);
    ASSERT_EQ(size % 4, 0u);
    EXPECT_EQ(load32(m), 0u);
    // The section begins with a word that is zero, then the number of texts, then the texts from
    // byte 8 on, each ended by a zero. The packed numbers start directly behind the last text,
    // wherever that ends.
    uint32_t textCount = load32(m + 4);
    std::vector<std::string> texts;
    const char* t = reinterpret_cast<const char*>(m + 8);
    for (uint32_t i = 0; i < textCount; ++i, t += strlen(t) + 1)
        texts.emplace_back(t);
    const uint8_t* stream = reinterpret_cast<const uint8_t*>(t);
    // The reader gets the bytes from the end of the texts to the end of the section, which is why
    // the length is worked out from the section's start and size.
    kqKQZNibbleReader r(stream, size_t(m + size - stream));
    std::vector<std::string> classes;
    uint8_t* meta = p.chunk(kChunkMeta);
    const char* name = reinterpret_cast<const char*>(meta + load32(meta + 20));
    for (uint32_t i = 0; i < load32(meta + 12); ++i, name += strlen(name) + 1)
        classes.emplace_back(name);
    uint32_t classCount = 0;
    ASSERT_TRUE(r.getNumber(classCount));
    ASSERT_EQ(classCount, classes.size());
    for (const std::string& className : classes)
    {
        kqMetaObject* cls = kqFindMetaObject(className.c_str());
        std::vector<kqMetaField*> persistent;
        // Static fields have no place inside an object and fields that are not persistent are not
        // stored, so both are left out of the expected list. The order is that of the class
        // description, and the file has to keep it.
        for (int32_t i = 0; i < cls->getMetaFieldCount(); ++i)
            if (kqMetaField* f = cls->getIndexedMetaField(i); f->isPersistent() && !f->getStatic())
                persistent.push_back(f);
        uint32_t fields = 0;
        ASSERT_TRUE(r.getNumber(fields));
        ASSERT_EQ(fields, persistent.size()) << className;
        for (kqMetaField* f : persistent)
        {
            uint32_t kind = 0, field = 0, offset = 0;
            // The three numbers must be read in this order, and && guarantees it. Kind and field
            // are indexes into the texts: the numbers 2, 5 and 16 would describe a field of kind
            // texts[2], named texts[5], at offset 16.
            ASSERT_TRUE(r.getNumber(kind) && r.getNumber(field) && r.getNumber(offset));
            ASSERT_LT(kind, texts.size());
            ASSERT_LT(field, texts.size());
            EXPECT_EQ(texts[kind], f->getClassName()) << className;
            EXPECT_EQ(texts[field], f->name()) << className;
            EXPECT_EQ(offset, uint32_t(f->_offset)) << className << "." << f->name();
        }
    }
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(KqzTest, AFileOfAnotherContentVersionIsRefused)
{
    kqObjectDirectory* d = makeDirectory();
    // The version is a static member shared by all saves and loads, so its value is kept and put
    // back at the end; otherwise the following tests would run with the last one tried here.
    uint32_t kept = kqObjectDirectory::_kqzVersion;
    kqObjectDirectory::_kqzVersion = 3;
    std::vector<uint8_t> bytes = build(d);
    EXPECT_EQ(load32(bytes.data() + 8), 3u);
    put("ram:/versioned.kqz", bytes);
    // The file carries 3. A program that expects 0 refuses it like one that expects 4, so zero
    // does not mean that any version will do.
    const std::pair<uint32_t, kqResult> cases[] = {{3, kSuccess}, {0, kFailure}, {4, kFailure}};
    for (const auto& [version, expected] : cases)
    {
        kqObjectDirectory::_kqzVersion = version;
        Counts before = liveCounts();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/versioned.kqz", result);
        EXPECT_EQ(result, expected) << version;
        back->release();
        EXPECT_EQ(liveCounts(), before);
    }
    kqObjectDirectory::_kqzVersion = kept;
    d->release();
}

TEST_F(KqzTest, AFileOfAnotherFormatVersionIsRefusedNamingIt)
{
    // A later version may lay its chunks and images out otherwise: only 5 is read.
    kqObjectDirectory* d = makeDirectory();
    const std::vector<uint8_t> good = build(d);
    d->release();
    const std::pair<uint32_t, const char*> cases[] = {
        {4, "format version 4; this loader reads version 5"},
        {6, "format version 6; this loader reads version 5"},
        {0xFFFFFFFFu, "format version 4294967295; this loader reads version 5"},
    };
    for (const auto& [version, message] : cases)
    {
        std::vector<uint8_t> bytes = good;
        // The format version is the word at byte 4, directly behind the first word of the file and
        // before the content version at byte 8.
        store32(bytes.data() + 4, version);
        put("ram:/format.kqz", bytes);
        Counts before = liveCounts();
        kqResult result;
        kqObjectDirectory* back = loadQuietly("ram:/format.kqz", result);
        EXPECT_EQ(result, kFailure) << version;
        EXPECT_EQ(back->getObjectCount(), 0) << version;
        // The message has to name the version found and the version expected. The largest value
        // shows that the number is printed as unsigned, as 4294967295 and not as -1.
        bool named = false;
        for (const std::string& text : kqReportCapture::texts())
            named = named || text.find(message) != std::string::npos;
        EXPECT_TRUE(named) << version;
        back->release();
        EXPECT_EQ(liveCounts(), before);
    }
}

TEST_F(KqzTest, ADependencyBesideTheWrittenFileIsNamedRelativeToIt)
{
    // This directory is never written to a file. For the save it is enough that it has a name and
    // a path, since only those go into the file of the main directory.
    kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
    dep->setName("dep");
    dep->setPathString("ram:/rel/dep.kqz");
    kqObjectDirectory* main = makeDirectory();
    main->addDependency(dep);
    dep->release();
    std::string error;
    ASSERT_EQ(kqKQZWriteFile(main, "ram:/rel/main.kqz", kPlatformThis, kqKQZSaveOptions{}, error), kSuccess) << error;
    main->release();
    std::string bytes = getFile("ram:/rel/main.kqz");
    // The length is given because the text contains zeros, at which a plain literal would be cut
    // off: 3 letters, a zero, 7 letters and a zero make 12 bytes. Both files lie in ram:/rel, so
    // the path shrinks to the bare file name.
    EXPECT_NE(bytes.find(std::string("dep\0dep.kqz\0", 12)), std::string::npos);
    // The full path must not appear anywhere in the file, so that the two files can be moved
    // together to another folder.
    EXPECT_EQ(bytes.find("ram:/rel/dep.kqz"), std::string::npos);
}

} // namespace Vyx::Core::Test
