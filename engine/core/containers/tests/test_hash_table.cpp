/*
 * Checks the hash table against a reference model and then against slot layouts worked out by
 * hand. Nine key makers each supply a key for an id and an equal key to search with; the typed
 * tests hand a maker to runModel, which applies random inserts and removals to the table and to a
 * std::unordered_map and compares the two after each step. The single tests cover growth, removal
 * across the end of the slots, empty keys, reference counts and a table rebuilt from copied
 * arrays.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqName.h"
#include "support_counted.h"

using namespace Vyx::Core;
using VyxTest::Counted;

namespace
{

// Ids run from 0 to 47. The small range makes random steps hit the same keys again and again, so
// replacements and removals of present keys are common. A maker must give each id a distinct key.
constexpr int kIds = 48;

// Each key kind: make(id) gives the id's key; probe(id) an equal key built separately.
struct IntKeys
{
    using K = int32_t;
    // Covers both signs: id 0 gives -20000, id 20 gives -460 and id 21 gives 517.
    K make(int id) { return id * 977 - 20000; }
    K probe(int id) { return make(id); }
};
struct UnsignedKeys
{
    using K = uint32_t;
    K make(int id) { return uint32_t(id) * 3u + 1u; } // hash = value: long runs that wrap
    K probe(int id) { return make(id); }
};
struct ByteKeys
{
    using K = unsigned char;
    // Gives 152 to 199, so all 48 keys fit in a byte and stay distinct.
    K make(int id) { return K(id + 200 - kIds); }
    K probe(int id) { return make(id); }
};
struct WideKeys
{
    using K = unsigned long long;
    // Ids 0 and 5 both have the low half 1 and differ only above bit 31, so comparing keys by
    // their low 32 bits would mix them up.
    K make(int id) { return (uint64_t(id) << 32) | uint64_t(id % 5 + 1); } // equal low halves
    K probe(int id) { return make(id); }
};
struct PointerKeys
{
    using K = kqObject*;
    // The keys are addresses in this array, so the maker must outlive the table that holds them.
    Counted objects[kIds];
    K make(int id) { return &objects[id]; }
    K probe(int id) { return make(id); }
};
struct SmartKeys
{
    using K = kqTRef<Counted>;
    Counted objects[kIds];
    K make(int id) { return K(&objects[id]); }
    K probe(int id) { return make(id); }
};
struct TextKeys
{
    using K = const char*;
    std::vector<std::string> texts, copies;
    TextKeys()
    {
        // Both vectors are filled before a pointer is taken: growing a vector moves its strings,
        // which would leave earlier c_str() results of short ones dangling.
        for (int i = 0; i < kIds; ++i)
        {
            texts.push_back("key-" + std::to_string(i));
            copies.push_back(texts.back());
        }
    }
    K make(int id) { return texts[id].c_str(); }
    K probe(int id) { return copies[id].c_str(); } // another pointer, same text
};
struct StringRefKeys
{
    using K = kqStringRef;
    K make(int id) { return K(("ref-" + std::to_string(id)).c_str()); }
    K probe(int id) { return make(id); }
};

struct NameKeys
{
    using K = kqName;
    K make(int id) { return K(("Name-" + std::to_string(id)).c_str()); }
    // Names are the same key by hash: another case, or a bare hash, finds them.
    K probe(int id)
    {
        // Odd ids search by upper-case text, even ids by a name made from the hash alone.
        return id % 2 ? K(("NAME-" + std::to_string(id)).c_str()) : K::fromHash(make(id).getHash());
    }
};

// Compares the whole state after each of 3000 random steps, so a failure shows at the step that
// caused it rather than at the end. The fixed seed makes a failing run repeatable.
template <class Maker>
void runModel(Maker& maker, uint32_t capacity, bool autoRehash, float loadFactor, unsigned seed)
{
    using K = typename Maker::K;
    kqTUHashTable<K, int32_t> table;
    ASSERT_EQ(table.activate(capacity), kSuccess);
    table.setAutoRehash(autoRehash);
    table.setLoadFactor(loadFactor);
    std::unordered_map<int, int32_t> model;
    std::mt19937 rng(seed);
    for (int step = 0; step < 3000; ++step)
    {
        int id = int(rng() % kIds);
        // 0 inserts, 1 removes, and 2 changes nothing and only repeats the checks.
        int op = int(rng() % 3);
        if (op == 0)
        {
            int32_t value = int32_t(rng() % 1000);
            bool stored = table.insert(maker.make(id), value);
            if (stored)
                model[id] = value;
            else
            {
                // A refusal is allowed in one situation only: growth is off, every slot is taken
                // and the key is new. Replacing the value of a key already present must succeed
                // even in a full table.
                ASSERT_TRUE(!autoRehash && model.size() == table.getCapacity() && !model.count(id));
            }
        }
        else if (op == 1)
        {
            // The id may well be absent; removing it must then leave the table as it was.
            table.remove(maker.probe(id));
            model.erase(id);
        }
        ASSERT_EQ(size_t(table.getCount()), model.size()) << step;
        for (int i = 0; i < kIds; ++i)
        {
            // Stored values run from 0 to 999, so -1 can't be mistaken for one.
            int32_t v = -1;
            bool found = table.lookup(maker.probe(i), v);
            auto it = model.find(i);
            ASSERT_EQ(found, it != model.end()) << "step " << step << " id " << i;
            if (found)
            {
                ASSERT_EQ(v, it->second);
            }
        }
        // Lookup can't reveal a stale or doubled entry that it never reaches, so the occupied
        // slots are counted as well.
        size_t valid = 0;
        for (uint32_t s = 0; s < table.getCapacity(); ++s)
            valid += table.isValid(s);
        ASSERT_EQ(valid, model.size());
    }
}

template <class Maker> class HashModel : public ::testing::Test
{
};
using KeyKinds = ::testing::Types<IntKeys, UnsignedKeys, ByteKeys, WideKeys, PointerKeys, SmartKeys, TextKeys,
                                  StringRefKeys, NameKeys>;
// A new key kind needs a type K plus make and probe, and a place in the list above.
TYPED_TEST_SUITE(HashModel, KeyKinds);

TYPED_TEST(HashModel, MatchesUnorderedMapGrowing)
{
    TypeParam maker;
    // Starts with 3 slots, so the table has to grow several times as the keys come in.
    runModel(maker, 3, true, 0.5f, 1);
}

// A full fixed table: every removal shifts runs that wrap around the end.
TYPED_TEST(HashModel, MatchesUnorderedMapFixedAndFull)
{
    TypeParam maker;
    runModel(maker, 37, false, 1.0f, 2);
    // With 11 slots for 48 ids the table soon fills, and new keys are refused until a removal
    // frees a slot.
    runModel(maker, 11, false, 1.0f, 3);
}

} // namespace

TEST(HashTable, GrowsWhenLoadExceeded)
{
    kqTUHashTable<uint32_t, int32_t> t;
    t.activate(4);
    t.insert(1, 1);
    t.insert(2, 2);
    EXPECT_EQ(t.getCapacity(), 4u);
    t.insert(2, 5); // replacement keeps the count and still checks the load
    EXPECT_EQ(t.getCount(), 2);
    // Two keys in 4 slots stay within the default load factor; the third makes 3 of 4 and doubles
    // the table.
    t.insert(3, 3);
    EXPECT_EQ(t.getCapacity(), 8u);
}

TEST(HashTable, FullTableDoublesOrRefuses)
{
    kqTUHashTable<uint32_t, int32_t> t;
    t.activate(4);
    t.setLoadFactor(1.0f);
    for (uint32_t k = 1; k <= 4; ++k)
        ASSERT_TRUE(t.insert(k, int32_t(k)));
    // A load factor of 1 lets all 4 slots fill before growth is due.
    EXPECT_EQ(t.getCapacity(), 4u);
    t.setAutoRehash(false);
    EXPECT_FALSE(t.insert(9, 9));
    EXPECT_EQ(t.getCount(), 4);
    t.setAutoRehash(true);
    EXPECT_TRUE(t.insert(9, 9));
    EXPECT_EQ(t.getCapacity(), 8u);
    int32_t v = 0;
    EXPECT_TRUE(t.lookup(9, v));
    EXPECT_EQ(v, 9);
}

TEST(HashTable, RemovalAcrossWrapKeepsKeysFindable)
{
    kqTUHashTable<uint32_t, int32_t> t;
    t.activate(8);
    t.setAutoRehash(false);
    // Homes 6, 6, 7, 6: the run 6,7,0,1 wraps.
    for (uint32_t k : {6u, 14u, 7u, 22u})
        t.insert(k, int32_t(k));
    // The home is the key modulo 8. 6 sits at 6, 14 moves on to 7, 7 finds its home taken and
    // wraps to 0, and 22 ends at 1.
    EXPECT_EQ(t.keyAt(0), 7u);
    EXPECT_EQ(t.keyAt(1), 22u);
    t.remove(6);
    // Slot 6 must not simply become empty, or a search for 14 would start there and give up. Each
    // later entry moves back by one: 14 to 6, 7 to 7 and 22 to 0, which frees slot 1.
    EXPECT_EQ(t.keyAt(6), 14u);
    EXPECT_EQ(t.keyAt(7), 7u);
    EXPECT_EQ(t.keyAt(0), 22u);
    EXPECT_FALSE(t.isValid(1));
    int32_t v;
    for (uint32_t k : {14u, 7u, 22u})
        EXPECT_TRUE(t.lookup(k, v)) << k;
}

TEST(HashTable, EmptyKeysAndInactiveTables)
{
    kqTUHashTable<int32_t, int32_t> t;
    int32_t v = 0;
    EXPECT_FALSE(t.insert(1, 1)); // never activated
    EXPECT_FALSE(t.lookup(1, v));
    t.activate(4);
    // This value is reserved to mark a free slot, so as a key it can be neither stored nor found.
    EXPECT_FALSE(t.lookup(int32_t(kqIntEmptyKey), v));
    EXPECT_FALSE(t.insert(int32_t(kqIntEmptyKey), 1));
    t.insert(0, 1);
    EXPECT_TRUE(t.lookup(0, v)); // 0 is an ordinary int key
    t.reset();
    for (uint32_t i = 0; i < t.getCapacity(); ++i)
        EXPECT_FALSE(t.isValid(i));
    EXPECT_EQ(t.getCapacity(), 4u);
}

TEST(HashTable, IntHashIsWang)
{
    // Pins the hash itself: a different mixing could still pass the model tests, yet it would look
    // for entries in other slots than those where a stored table has them.
    EXPECT_EQ(kqHashInt(0), 0x4636b9c9u);
    EXPECT_EQ(kqHashInt(1), 0x62baf5a0u);
}

TEST(HashTable, ReferenceValuesAreReleased)
{
    Counted a("a");
    {
        kqTUHashTable<kqStringRef, kqTRef<Counted>> t;
        t.activate(4);
        t.insert(kqStringRef("owner"), kqTRef<Counted>(&a));
        // One reference is the local's own and the other the table's; the temporary has already
        // given its back.
        EXPECT_EQ(a.refs, 2);
        t.setCapacity(16);
        // Moving the entry to a bigger table must neither gain nor lose a reference.
        EXPECT_EQ(a.refs, 2);
        t.remove(kqStringRef("owner"));
        EXPECT_EQ(a.refs, 1);
        t.insert(kqStringRef("owner"), kqTRef<Counted>(&a));
    }
    // The entry inserted last was still in the table when the scope ended, so this shows the
    // destructor releasing it.
    EXPECT_EQ(a.refs, 1);
}

// A binary loader makes the table raw, reads its arrays and count, and then runs
// userAllocateFields(false), userReset(false), userInstantiate(true): the hash function is
// never stored, so the last step must give it back or no lookup finds an entry.
TEST(HashTable, TableMadeAsALoaderMakesItIsFoundByLookup)
{
    const int32_t keys[] = {0, 7, -3, 1000, 123456};
    kqTUHashTable<int32_t, int32_t> written;
    ASSERT_EQ(written.activate(8), kSuccess);
    for (int32_t k : keys)
        ASSERT_TRUE(written.insert(k, k * 2 + 1));

    auto* read = static_cast<kqIntIntHashTable*>(
        kqMetaObject::createInstanceRaw(kqIntIntHashTable::getClassMetaSafe(), nullptr));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->_hashFunc, nullptr);
    // Sizes come from the written table, which may have grown while it was filled. Zeroed memory
    // is no empty table here, as 0 is an ordinary int key; copying the full arrays brings the
    // free-slot markers along.
    ASSERT_TRUE(read->_keys.allocateZeroed(written._keys.getSize()));
    ASSERT_TRUE(read->_values.allocateZeroed(written._values.getSize()));
    memcpy(read->_keys.get(), written._keys.get(), written._keys.getSize());
    memcpy(read->_values.get(), written._values.get(), written._values.getSize());
    read->_hashItemCount = written.getCount();
    read->_autoRehash = true;
    read->_loadFactor = 0.5f;
    read->userAllocateFields(false);
    read->userReset(false);
    read->userInstantiate(true);

    EXPECT_EQ(read->getCapacity(), written.getCapacity());
    for (int32_t k : keys)
    {
        int32_t v = 0;
        EXPECT_TRUE(read->lookup(k, v)) << k;
        EXPECT_EQ(v, k * 2 + 1) << k;
    }
    // And it keeps working as a table: filled further, grown, emptied.
    for (int32_t k = 1; k <= 40; ++k)
        ASSERT_TRUE(read->insert(k * 31, k));
    int32_t v = 0;
    EXPECT_TRUE(read->lookup(31 * 40, v));
    // -3 came from the copied arrays, so finding it shows that loaded entries survive the growth
    // forced by 40 further keys.
    EXPECT_TRUE(read->lookup(-3, v));
    read->remove(-3);
    EXPECT_FALSE(read->lookup(-3, v));
    read->release();

    // Made through its meta object for use in memory: the hash function comes with activate.
    auto* made = static_cast<kqIntIntHashTable*>(
        kqMetaObject::createInstance(kqIntIntHashTable::getClassMetaSafe(), nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->insert(1, 1));
    ASSERT_EQ(made->activate(4), kSuccess);
    EXPECT_TRUE(made->insert(1, 1));
    EXPECT_TRUE(made->lookup(1, v));
    made->release();
}
