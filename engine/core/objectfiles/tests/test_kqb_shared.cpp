// Values naming one memory entry share one block when read: chains of aliases and many
// aliases of one large block read (and read back equal) in a small pool, and the shared
// block survives every order of release, copies and a read that fails half way.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

// A block of ints and a block of memory references, each element naming a block it does
// not own.
class kqAliasBlocks : public kqObject
{
    KQ_DECLARE_CLASS(kqAliasBlocks, kqObject)
public:
    kqMemoryRefValue _ints;
    kqMemoryRefValue _outer;
};
KQ_IMPLEMENT_CLASS(kqAliasBlocks)
KQ_FIELDS(kqAliasBlocks)
{
    KQ_FIELD(_ints).elements<kqIntMetaField>();
    KQ_FIELD(_outer).elements<kqMemoryRefMetaField>();
}

// A block of object references, and a block of memory references that may name it.
class kqRefBlocks : public kqObject
{
    KQ_DECLARE_CLASS(kqRefBlocks, kqObject)
public:
    kqMemoryRefValue _refs;
    kqMemoryRefValue _outer;
};
KQ_IMPLEMENT_CLASS(kqRefBlocks)
KQ_FIELDS(kqRefBlocks)
{
    KQ_FIELD(_refs).elements<kqObjectRefMetaField>();
    KQ_FIELD(_outer).elements<kqMemoryRefMetaField>();
}

namespace
{
kqMemoryRefMetaField* field(kqObject* o, const char* name)
{
    return static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField(name));
}

std::string nameOf(uint32_t i)
{
    return "a" + std::to_string(i);
}

kqAliasBlocks* objectAt(kqObjectDirectory* d, uint32_t i)
{
    return static_cast<kqAliasBlocks*>(d->getObjectByName(kqName(nameOf(i).c_str())));
}

// n objects, each with its own block of one memory reference that names the block of the
// object before it.
kqObjectDirectory* chainOfAliases(uint32_t n)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqMemoryRefValue* previous = nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        auto* o = kqAliasBlocks::instantiateFromPool(nullptr);
        EXPECT_EQ(field(o, "_outer")->allocate(o, 1, nullptr), kSuccess);
        if (previous)
        {
            kqMemoryRefValue alias = *previous;
            alias._properties |= kqMemoryRefValue::kNotOwned;
            *static_cast<kqMemoryRefValue*>(o->_outer._block) = alias;
        }
        previous = &o->_outer;
        d->appendNamedObject(o, kqName(nameOf(i).c_str()));
        o->release();
    }
    return d;
}

// Walks the chain from its last object: each element names the previous object's block.
void expectChain(kqObjectDirectory* d, uint32_t n)
{
    for (uint32_t i = n - 1; i > 0; --i)
    {
        kqAliasBlocks* o = objectAt(d, i);
        kqAliasBlocks* before = objectAt(d, i - 1);
        ASSERT_TRUE(o && before) << i;
        ASSERT_EQ(o->_outer._size, sizeof(kqMemoryRefValue)) << i;
        const auto* named = static_cast<const kqMemoryRefValue*>(o->_outer._block);
        ASSERT_EQ(named->_block, before->_outer._block) << "object " << i << " names the block of the one before";
        ASSERT_EQ(named->_size, sizeof(kqMemoryRefValue));
    }
    EXPECT_EQ(static_cast<const kqMemoryRefValue*>(objectAt(d, 0)->_outer._block)->_block, nullptr);
}

constexpr uint32_t kInts = 16384; // 64 KiB
constexpr uint32_t kAliases = 512;

// Objects whose int fields all name one block (by default 512 of 64 KiB).
kqObjectDirectory* manyAliasesOfOneBlock(uint32_t aliases = kAliases, uint32_t ints = kInts)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqMemoryRefValue first{};
    for (uint32_t i = 0; i < aliases; ++i)
    {
        auto* o = kqAliasBlocks::instantiateFromPool(nullptr);
        if (i == 0)
        {
            EXPECT_EQ(field(o, "_ints")->allocate(o, ints, nullptr), kSuccess);
            for (uint32_t k = 0; k < ints; ++k)
                static_cast<int32_t*>(o->_ints._block)[k] = int32_t(k * 7 + 1);
            first = o->_ints;
            first._properties |= kqMemoryRefValue::kNotOwned;
        }
        else
            o->_ints = first;
        d->appendNamedObject(o, kqName(nameOf(i).c_str()));
        o->release();
    }
    return d;
}

void expectOneSharedBlock(kqObjectDirectory* d)
{
    const void* block = objectAt(d, 0)->_ints._block;
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < kAliases; ++i)
    {
        ASSERT_EQ(objectAt(d, i)->_ints._block, block) << i;
        ASSERT_EQ(objectAt(d, i)->_ints._size, kInts * 4);
    }
    for (uint32_t k = 0; k < kInts; ++k)
        ASSERT_EQ(static_cast<const int32_t*>(block)[k], int32_t(k * 7 + 1));
}

// An active heap pool over a region of its own.
struct SmallPool
{
    static constexpr size_t kSize = 8u << 20;
    SmallPool()
    {
        region = std::aligned_alloc(64, kSize);
        pool.setMemory(region, kSize);
        EXPECT_EQ(pool.activate(), kSuccess);
        pool._reportOnFailure = false;
    }
    ~SmallPool()
    {
        pool.deactivate();
        std::free(region);
    }
    void* region;
    kqHeapMemoryPool pool;
};

// The bytes of a file of two holders, "h1" and "h2": h1's vector holds four references to
// one child of that value (full, so writing leaves its block as it is) and, withBlock, its
// block of references one more; h2 names those same blocks without owning them.
std::vector<uint8_t> twoHoldersSharing(int32_t value, bool withBlock)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* h1 = kqKqxHolder::instantiateFromPool(nullptr);
    auto* h2 = kqKqxHolder::instantiateFromPool(nullptr);
    auto* c = kqTestChild::instantiateFromPool(nullptr);
    c->_value = value;
    auto* refs = static_cast<kqMemoryRefMetaField*>(h1->getMeta()->getField("_children"));
    auto* vector = static_cast<kqVectorMetaField*>(h1->getMeta()->getField("_childVector"));
    if (withBlock)
    {
        EXPECT_EQ(refs->allocate(h1, 1, nullptr), kSuccess);
        *static_cast<kqObject**>(h1->_children._block) = c;
        c->addRef();
        h2->_children = h1->_children;
        h2->_children._properties |= kqMemoryRefValue::kNotOwned;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(vector->append(h1, &c), kSuccess);
    h2->_childVector = h1->_childVector;
    h2->_childVector._storage._properties |= kqMemoryRefValue::kNotOwned;
    d->appendNamedObject(h1, kqName("h1"));
    d->appendNamedObject(h2, kqName("h2"));
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    h2->_children = kqMemoryRefValue{};
    h2->_childVector = kqVectorValue{};
    h1->release();
    h2->release();
    c->release();
    d->release();
    return bytes;
}

} // namespace

struct KqbShared : ObjectFilesTest
{
    // The file as a seed of the reader's fuzz corpus (written with KQB_WRITE_SEEDS=1).
    static void writeSeed(const char* name, bool big, const std::vector<uint8_t>& bytes)
    {
        if (!name || !getenv("KQB_WRITE_SEEDS"))
            return;
        std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
        std::ofstream(self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/" + name + (big ? ".be.kqb" : ".kqb"),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Every way the file is read: byte order, chunk size, from memory or from a file.
    template <class Check> void readEveryWay(kqObjectDirectory* source, kqMemoryPool* pool, Check check, const char* seed)
    {
        for (bool big : {false, true})
        {
            std::vector<uint8_t> bytes = kqbBytesOf(source, big);
            putFile("ram:/shared/t.kqb", std::string(bytes.begin(), bytes.end()));
            writeSeed(seed, big, bytes);
            for (int32_t chunk : {-1, 97})
                for (bool fromFile : {false, true})
                {
                    SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + ", chunk " + std::to_string(chunk) +
                                 (fromFile ? ", file" : ", memory"));
                    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
                    kqKQBReadOptions options;
                    options.chunkSize = chunk;
                    options.pool = pool;
                    std::string error;
                    kqResult result = fromFile ? kqKQBReadFile("ram:/shared/t.kqb", back, options, error)
                                               : kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/t.kqb", back,
                                                                options, error);
                    ASSERT_EQ(result, kSuccess) << error;
                    check(back);
                    // Written again, the aliases stay aliases: read once more, the same.
                    std::vector<uint8_t> again = kqbBytesOf(back, big);
                    EXPECT_LE(again.size(), bytes.size() + 256) << "no shared block is written twice";
                    kqObjectDirectory* third = kqObjectDirectory::instantiateFromPool();
                    ASSERT_EQ(kqKQBReadBytes(again.data(), again.size(), "ram:/shared/u.kqb", third, options, error),
                              kSuccess)
                        << error;
                    check(third);
                    third->release();
                    back->release();
                }
        }
    }
};

TEST_F(KqbShared, ChainsOfAliasesReadOneBlockPerEntryAndReadBackEqual)
{
    for (uint32_t n : {10u, 1000u})
    {
        SCOPED_TRACE(n);
        kqObjectDirectory* d = chainOfAliases(n);
        readEveryWay(d, nullptr, [n](kqObjectDirectory* back) { expectChain(back, n); }, n == 10 ? "alias_chain" : nullptr);
        d->release();
    }
}

TEST_F(KqbShared, FiveHundredTwelveAliasesOfOne64KiBBlockReadInAn8MiBPool)
{
    SmallPool small;
    kqObjectDirectory* d = manyAliasesOfOneBlock();
    readEveryWay(d, &small.pool, [](kqObjectDirectory* back) { expectOneSharedBlock(back); }, nullptr);
    d->release();
}

TEST_F(KqbShared, ASharedBlockOutlivesItsDirectoryInTheObjectsThatStay)
{
    kqObjectDirectory* d = manyAliasesOfOneBlock();
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    d->release();
    // Kept: two holders and a copy; the directory goes first, then each of them.
    for (int order = 0; order < 2; ++order)
    {
        SCOPED_TRACE(order);
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/t.kqb", back, {}, error), kSuccess) << error;
        kqAliasBlocks* kept[2] = {objectAt(back, 3), objectAt(back, 400)};
        for (kqAliasBlocks* k : kept)
            k->addRef();
        auto* copy = static_cast<kqAliasBlocks*>(objectAt(back, 7)->createCopyInPool(nullptr, 1));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->_ints._block, kept[0]->_ints._block) << "a copy has a block of its own";
        back->release();
        for (kqAliasBlocks* k : {kept[0], kept[1], copy})
        {
            ASSERT_NE(k->_ints._block, nullptr) << (k == copy ? "copy" : k == kept[0] ? "first" : "second") << " " << k->getRefCount();
            ASSERT_EQ(k->_ints._size, kInts * 4);
            for (uint32_t i = 0; i < kInts; ++i)
                ASSERT_EQ(static_cast<const int32_t*>(k->_ints._block)[i], int32_t(i * 7 + 1));
        }
        EXPECT_NE(kept[0]->_ints._block, kept[1]->_ints._block) << "each holder that stays owns its block";
        if (order)
            std::swap(kept[0], kept[1]);
        for (kqAliasBlocks* k : kept)
            k->release();
        copy->release();
    }
}

TEST_F(KqbShared, AnObjectTakenOutOfItsDirectoryLeavesTheSharedBlocksToTheOthers)
{
    kqObjectDirectory* d = chainOfAliases(10);
    std::vector<uint8_t> bytes = kqbBytesOf(d, true);
    d->release();
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/t.kqb", back, {}, error), kSuccess) << error;
    // Taken out of the directory: the read keeps its holders until the directory goes.
    std::vector<kqAliasBlocks*> all;
    for (uint32_t i = 0; i < 10; ++i)
        all.push_back(objectAt(back, i));
    kqAliasBlocks* third = all[3];
    third->addRef();
    back->removeObject(third);
    third->release();
    for (uint32_t i = 9; i > 0; --i)
        EXPECT_EQ(static_cast<const kqMemoryRefValue*>(all[i]->_outer._block)->_block, all[i - 1]->_outer._block) << i;
    back->release();
}

TEST_F(KqbShared, AReadThatFailsHalfWayReleasesEveryBlockAndLeavesTheDirectoryEmpty)
{
    kqObjectDirectory* d = manyAliasesOfOneBlock();
    kqObjectDirectory* chain = chainOfAliases(50);
    for (kqObjectDirectory* source : {d, chain})
    {
        std::vector<uint8_t> bytes = kqbBytesOf(source, false);
        for (size_t cut : {bytes.size() / 2, bytes.size() - 4, bytes.size() - 1})
        {
            SCOPED_TRACE(cut);
            kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
            std::string error;
            EXPECT_EQ(kqKQBReadBytes(bytes.data(), cut, "ram:/shared/t.kqb", back, {}, error), kFailure);
            EXPECT_EQ(back->getObjectCount(), 0);
            EXPECT_EQ(back->getMemoryCount(), 0);
            back->release();
        }
    }
    chain->release();
    d->release();
}

TEST_F(KqbShared, BlocksWhoseElementsNameEachOtherInACircleAreRefused)
{
    // Two objects whose blocks' elements name each other's block.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqAliasBlocks* two[2];
    for (auto*& o : two)
    {
        o = kqAliasBlocks::instantiateFromPool(nullptr);
        ASSERT_EQ(field(o, "_outer")->allocate(o, 1, nullptr), kSuccess);
    }
    for (int i = 0; i < 2; ++i)
    {
        kqMemoryRefValue alias = two[1 - i]->_outer;
        alias._properties |= kqMemoryRefValue::kNotOwned;
        *static_cast<kqMemoryRefValue*>(two[i]->_outer._block) = alias;
        d->appendNamedObject(two[i], kqName(nameOf(uint32_t(i)).c_str()));
        two[i]->release();
    }
    std::vector<uint8_t> bytes = kqbBytesOf(d, false);
    for (kqAliasBlocks* o : two)
        static_cast<kqMemoryRefValue*>(o->_outer._block)->_block = nullptr;
    d->release();
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    EXPECT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/t.kqb", back, {}, error), kFailure);
    EXPECT_NE(error.find("which names it back"), std::string::npos) << error;
    EXPECT_EQ(back->getObjectCount(), 0);
    back->release();
}

TEST_F(KqbShared, ObjectsHeldOnlyByABlockAnElementNamesAreWrittenWithIt)
{
    // "a" holds [x] in `_refs`, and `_outer`'s element names that same block.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* a = kqRefBlocks::instantiateFromPool(nullptr);
    auto* x = kqAliasBlocks::instantiateFromPool(nullptr);
    ASSERT_EQ(field(x, "_ints")->allocate(x, 2, nullptr), kSuccess);
    static_cast<int32_t*>(x->_ints._block)[0] = 41;
    static_cast<int32_t*>(x->_ints._block)[1] = 42;
    ASSERT_EQ(field(a, "_refs")->allocate(a, 1, nullptr), kSuccess);
    *static_cast<kqObject**>(a->_refs._block) = x;
    ASSERT_EQ(field(a, "_outer")->allocate(a, 1, nullptr), kSuccess);
    kqMemoryRefValue alias = a->_refs;
    alias._properties |= kqMemoryRefValue::kNotOwned;
    *static_cast<kqMemoryRefValue*>(a->_outer._block) = alias;
    d->appendNamedObject(a, kqName("a"));
    a->release();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big);
        std::vector<uint8_t> bytes = kqbBytesOf(d, big);
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/r.kqb", back, {}, error), kSuccess) << error;
        auto* ra = static_cast<kqRefBlocks*>(back->getObjectByName(kqName("a")));
        ASSERT_NE(ra, nullptr);
        const auto* named = static_cast<const kqMemoryRefValue*>(ra->_outer._block);
        ASSERT_EQ(named->_block, ra->_refs._block);
        // Now only the element names the block, and only the block holds x.
        ra->_refs = kqMemoryRefValue{};
        std::vector<uint8_t> again = kqbBytesOf(back, big);
        kqObjectDirectory* third = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadBytes(again.data(), again.size(), "ram:/shared/r.kqb", third, {}, error), kSuccess) << error;
        auto* ta = static_cast<kqRefBlocks*>(third->getObjectByName(kqName("a")));
        ASSERT_NE(ta, nullptr);
        named = static_cast<const kqMemoryRefValue*>(ta->_outer._block);
        ASSERT_EQ(named->_size, sizeof(kqObject*));
        auto* tx = *static_cast<kqAliasBlocks* const*>(named->_block);
        ASSERT_NE(tx, nullptr) << "the object the block holds is written with it";
        ASSERT_EQ(tx->getMeta(), kqAliasBlocks::getClassMetaSafe());
        ASSERT_EQ(tx->_ints._size, 8u);
        EXPECT_EQ(static_cast<int32_t*>(tx->_ints._block)[1], 42);
        third->release();
        back->release();
    }
    d->release();
}

TEST_F(KqbShared, TenThousandMutatedFilesOfSharedBlocksReadOrFailCleanly)
{
    // Files of shared blocks (a chain, many aliases of one block, a block of references
    // naming a block of ints) and every seed, each changed in a few bytes or words.
    std::vector<std::vector<uint8_t>> files;
    kqObjectDirectory* made[] = {chainOfAliases(10), manyAliasesOfOneBlock(16, 64)};
    const char* seeds[] = {"alias_chain", "many_aliases"};
    for (int i = 0; i < 2; ++i)
    {
        for (bool big : {false, true})
        {
            files.push_back(kqbBytesOf(made[i], big));
            writeSeed(seeds[i], big, files.back());
        }
        made[i]->release();
    }
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string folder = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader";
    for (const char* name : {"alias_chain.kqb", "many_aliases.be.kqb", "earlier_block.kqb", "earlier_chain.kqb",
                             "blind_every_kind.kqb"})
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(files.back().empty()) << name;
    }
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]
    {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    int read = 0;
    for (int turn = 0; turn < 10000; ++turn)
    {
        std::vector<uint8_t> bytes = files[size_t(turn) % files.size()];
        for (uint64_t changes = 1 + next() % 4; changes; --changes)
        {
            size_t at = next() % bytes.size();
            if (next() & 1)
                bytes[at] = uint8_t(next());
            else if (at + 4 <= bytes.size())
            {
                // Positions and counts are words: small values name other entries.
                uint32_t v = uint32_t(next() % 16) - 2;
                memcpy(bytes.data() + at - at % 4, &v, std::min<size_t>(4, bytes.size() - (at - at % 4)));
            }
        }
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqKQBReadOptions options;
        options.blindObjects = turn & 1;
        options.chunkSize = turn & 2 ? 5 + turn % 97 : -1;
        std::string error;
        if (kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/m.kqb", d, options, error) == kSuccess)
        {
            ++read;
            std::vector<uint8_t> again;
            kqKQBBuildFile(d, {}, again, error);
        }
        else
            EXPECT_EQ(d->getObjectCount(), 0);
        // Objects held beyond the directory now and then: every third turn keeps one.
        // Objects of a file may hold each other: what they hold is cut before they go.
        kqObject* kept = turn % 3 == 0 && d->getObjectCount() ? d->getObject(0) : nullptr;
        if (kept)
            kept->addRef();
        for (kqObject* o : *d)
            if (o && o != kept)
                o->reset();
        d->release();
        if (kept)
        {
            kept->reset();
            kept->release();
        }
    }
    EXPECT_GT(read, 0);
}


// Objects kept beyond their directory whose blocks' elements name other blocks of the
// file: an element never names a block freed with the directory. It still names a block
// that another kept object took; otherwise it is left empty.
TEST_F(KqbShared, ElementsOfABlockKeptBeyondItsDirectoryNameNoFreedBlock)
{
    // A chain a0 <- a1 <- a2, and an object whose two elements name blocks of their own.
    kqObjectDirectory* d = chainOfAliases(3);
    auto* nest = kqAliasBlocks::instantiateFromPool(nullptr);
    ASSERT_EQ(field(nest, "_outer")->allocate(nest, 2, nullptr), kSuccess);
    for (uint32_t i = 0; i < 2; ++i)
    {
        auto* inner = static_cast<kqMemoryRefValue*>(nest->_outer._block) + i;
        ASSERT_EQ(inner->allocate(8, 16), kSuccess);
        static_cast<int32_t*>(inner->_block)[0] = int32_t(100 + i);
    }
    d->appendNamedObject(nest, kqName("nest"));
    nest->release();
    struct Case
    {
        std::vector<const char*> kept;
        std::vector<bool> named; // per kept object: its element still names a block
    };
    const Case cases[] = {
        {{"a2"}, {false}},
        {{"a1"}, {false}},
        {{"a1", "a0"}, {true, false}},
        {{"a2", "a1", "a0"}, {true, true, false}},
        {{"nest"}, {false}},
    };
    for (bool big : {false, true})
    {
        std::vector<uint8_t> bytes = kqbBytesOf(d, big);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(big ? "big-endian, " : "little-endian, ") + c.kept.front() + " of " +
                         std::to_string(c.kept.size()));
            kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
            std::string error;
            ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/k.kqb", back, {}, error), kSuccess) << error;
            std::vector<kqAliasBlocks*> kept;
            for (const char* name : c.kept)
            {
                kept.push_back(static_cast<kqAliasBlocks*>(back->getObjectByName(kqName(name))));
                ASSERT_NE(kept.back(), nullptr);
                kept.back()->addRef();
            }
            back->release();
            for (size_t i = 0; i < kept.size(); ++i)
            {
                ASSERT_NE(kept[i]->_outer._block, nullptr);
                const auto* named = static_cast<const kqMemoryRefValue*>(kept[i]->_outer._block);
                if (c.named[i])
                    EXPECT_EQ(named->_block, kept[i + 1]->_outer._block) << "names the block the next one kept took";
                else
                    for (uint32_t e = 0; e < kept[i]->_outer._size / sizeof(kqMemoryRefValue); ++e)
                        EXPECT_EQ(named[e]._block, nullptr) << "element " << e << " is left empty";
                // A copy reads every block the elements name.
                kqObject* copy = kept[i]->createCopyInPool(nullptr, 1);
                ASSERT_NE(copy, nullptr);
                copy->release();
            }
            for (kqAliasBlocks* k : kept)
                k->release();
        }
    }
    d->release();
}


// Two holders share one block of object references (a memory field) and one vector of
// them; one holder grows its value while the directory is there, then stays beyond it:
// the grown value holds references of its own, the others' stay right, nothing is freed
// twice.
TEST_F(KqbShared, AHolderThatGrowsASharedBlockOfReferencesHoldsItsOwnReferences)
{
    auto* refs = static_cast<kqMemoryRefMetaField*>(kqKqxHolder::getClassMetaSafe()->getField("_children"));
    auto* vector = static_cast<kqVectorMetaField*>(kqKqxHolder::getClassMetaSafe()->getField("_childVector"));
    const std::vector<uint8_t> bytes = twoHoldersSharing(7, true);
    for (int keep = 0; keep < 2; ++keep)
    {
        SCOPED_TRACE(keep ? "the holder that did not grow stays too" : "the grown holder alone stays");
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/g.kqb", back, {}, error), kSuccess) << error;
        auto* g = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h1")));
        auto* o = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h2")));
        ASSERT_TRUE(g && o);
        ASSERT_EQ(g->_children._block, o->_children._block) << "read as one block";
        ASSERT_EQ(g->_childVector._storage._block, o->_childVector._storage._block);
        auto* child = *static_cast<kqTestChild**>(g->_children._block);
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(refs->resize(g, 3, nullptr), kSuccess);
        static_cast<kqObject**>(g->_children._block)[1] = nullptr;
        static_cast<kqObject**>(g->_children._block)[2] = nullptr;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(vector->append(g, &child), kSuccess);
        g->addRef();
        if (keep)
            o->addRef();
        back->release();
        ASSERT_EQ(*static_cast<kqTestChild**>(g->_children._block), child);
        EXPECT_EQ(child->_value, 7);
        ASSERT_EQ(g->_childVector._count, 8u);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(static_cast<kqTestChild**>(g->_childVector._storage._block)[i]->_value, 7);
        if (keep)
        {
            ASSERT_NE(o->_children._block, nullptr);
            EXPECT_EQ((*static_cast<kqTestChild**>(o->_children._block))->_value, 7);
            o->release();
        }
        g->release();
    }
}


// Two vectors share one block of four references, the first counting only one of them:
// both kept beyond the directory, each still holds the references it counts.
TEST_F(KqbShared, VectorsOfOtherCountsSharingABlockKeepWhatEachCounts)
{
    std::vector<uint8_t> bytes = twoHoldersSharing(9, false);
    // The two stored vector values (the block's position, count 4): the first one's count
    // is lowered to 1 (a full vector is written as it is, so the file is changed by hand).
    std::vector<size_t> at;
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) // sections need not start at 4-byte places
    {
        int32_t w[2];
        memcpy(w, bytes.data() + i, 8);
        if (w[1] == 4 && w[0] > 0 && w[0] < 64)
            at.push_back(i);
    }
    // The pair stored exactly twice (entry records of one class repeat more often).
    size_t first = SIZE_MAX;
    for (size_t i = 0; i < at.size() && first == SIZE_MAX; ++i)
    {
        size_t same = 0;
        for (size_t j = 0; j < at.size(); ++j)
            same += memcmp(bytes.data() + at[i], bytes.data() + at[j], 8) == 0;
        if (same == 2)
            first = at[i];
    }
    ASSERT_NE(first, SIZE_MAX);
    bytes[first + 4] = 1;
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/v.kqb", back, {}, error), kSuccess) << error;
    kqKqxHolder* kept[2] = {static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h1"))),
                            static_cast<kqKqxHolder*>(back->getObjectByName(kqName("h2")))};
    ASSERT_TRUE(kept[0] && kept[1]);
    ASSERT_EQ(kept[0]->_childVector._storage._block, kept[1]->_childVector._storage._block) << "read as one block";
    ASSERT_EQ(kept[0]->_childVector._count + kept[1]->_childVector._count, 5u);
    for (kqKqxHolder* k : kept)
        k->addRef();
    back->release();
    for (kqKqxHolder* k : kept)
    {
        ASSERT_NE(k->_childVector._storage._block, nullptr);
        for (uint32_t i = 0; i < k->_childVector._count; ++i)
        {
            auto* e = static_cast<kqTestChild**>(k->_childVector._storage._block)[i];
            ASSERT_NE(e, nullptr) << "element " << i << " of a vector counting " << k->_childVector._count;
            EXPECT_EQ(e->_value, 9);
        }
    }
    for (kqKqxHolder* k : kept)
        k->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Two tables that stay beyond their directory share a key (or value) block of the file, and
// there is no memory for the second one's copy when the directory goes: that table
// loses the block. It then holds neither array and counts none (it used to keep its count,
// and with its keys and no values its lookups and release read a null block); the other
// keeps its entries.
TEST_F(KqbShared, ATableThatLosesAnArrayAtTheHandOverCountsNone)
{
    for (const char* shared : {"_keys", "_values"})
    {
        SCOPED_TRACE(shared);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqIntIntHashTable* tables[2];
        for (auto*& t : tables)
        {
            t = kqIntIntHashTable::instantiateFromPool(nullptr);
            ASSERT_EQ(t->activate(8), kSuccess);
            for (int32_t k : {3, 5, 11})
                ASSERT_TRUE(t->insert(k, k * 10));
        }
        // The second names the first's block in place of its own.
        kqMemoryRefValue* mine = field(tables[1], shared)->value(tables[1]);
        mine->freeBlock();
        *mine = *field(tables[0], shared)->value(tables[0]);
        mine->_properties |= kqMemoryRefValue::kNotOwned;
        d->appendNamedObject(tables[0], kqName("t1"));
        d->appendNamedObject(tables[1], kqName("t2"));
        const std::vector<uint8_t> bytes = kqbBytesOf(d, false);
        *mine = kqMemoryRefValue{};
        ASSERT_EQ(tables[1]->activate(8), kSuccess); // arrays of its own again, to go with it
        for (auto* t : tables)
            t->release();
        d->release();

        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shared/t.kqb", back, {}, error), kSuccess)
            << error;
        kqIntIntHashTable* kept[2] = {static_cast<kqIntIntHashTable*>(back->getObjectByName(kqName("t1"))),
                                      static_cast<kqIntIntHashTable*>(back->getObjectByName(kqName("t2")))};
        ASSERT_TRUE(kept[0] && kept[1]);
        ASSERT_EQ(field(kept[0], shared)->value(kept[0])->_block, field(kept[1], shared)->value(kept[1])->_block);
        for (auto* t : kept)
            t->addRef();
        // No memory for a copy while the directory goes.
        const kqObjectMemoryHooks hooks = kqGetObjectMemoryHooks();
        kqObjectMemoryHooks failing = hooks;
        failing.allocate = [](kqMemoryPool*, size_t, size_t) -> void* { return nullptr; };
        kqSetObjectMemoryHooks(failing);
        back->release();
        kqSetObjectMemoryHooks(hooks);
        int emptied = 0;
        for (kqIntIntHashTable* t : kept)
        {
            int32_t value = 0;
            if (t->getCount() == 0)
            {
                ++emptied;
                EXPECT_EQ(t->getCapacity(), 0u);
                EXPECT_EQ(t->_keys.get(), nullptr);
                EXPECT_EQ(t->_values.get(), nullptr);
                EXPECT_FALSE(t->lookup(5, value));
                EXPECT_FALSE(t->insert(7, 70)) << "no arrays until activated again";
                continue;
            }
            EXPECT_EQ(t->getCount(), 3);
            ASSERT_TRUE(t->lookup(11, value));
            EXPECT_EQ(value, 110);
        }
        EXPECT_EQ(emptied, 1) << "the table that took the block keeps its entries; the other lost them";
        for (auto* t : kept)
            t->release();
    }
}

} // namespace Vyx::Core::Test
