// Hash tables in platform object files: stored in place, filled again on load so every key
// is found (keys that hash by address included), counts as they were; tables keyed by
// address and containers with bookkeeping of their own are refused by both sides.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqQueue.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

using namespace kqKQZ;

namespace
{

// The tests share one route: makeDirectory builds the objects, build turns them into file bytes,
// load reads such bytes back, and table finds a table in a directory by its class name.
class KqzTables : public ObjectFilesTest
{
protected:
    // More than the capacity of 3 the tables are activated with, and more than the index 3 whose
    // key is removed below.
    static constexpr int kChildren = 12;

    // Tables of every key kind over twelve children, named after their classes.
    kqObjectDirectory* makeDirectory()
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::vector<kqTestChild*> c;
        for (int i = 0; i < kChildren; ++i)
        {
            c.push_back(kqTestChild::instantiateFromPool());
            // The value carries the index, so a test can tell which child came back: child 5 holds
            // 1005.
            c.back()->_value = 1000 + i;
            // The children go in before the tables and so take indices 0 to 11; the load test
            // finds them again with getObject(i).
            d->appendObject(c.back(), kUnnamed);
        }
        auto* byString = kqStringObjectHashTable::instantiateFromPool();
        auto* byName = kqNameObjectHashTable::instantiateFromPool();
        auto* byObject = kqObjectIntHashTable::instantiateFromPool();
        auto* byBareObject = kqNonRefCountedObjectIntHashTable::instantiateFromPool();
        auto* byInt = kqIntStringHashTable::instantiateFromPool();
        // A small capacity makes the tables grow and wrap their probes.
        for (kqHashTable* t : std::initializer_list<kqHashTable*>{byString, byName, byObject, byBareObject, byInt})
            EXPECT_EQ(t->activate(3), kSuccess);
        // For i = 4 the entries are "key 4" to child 4 in two tables, child 4 to 4, child 4 to 8,
        // and 148 to "key 4".
        for (int i = 0; i < kChildren; ++i)
        {
            std::string key = "key " + std::to_string(i);
            byString->insert(kqStringRef(key.c_str()), kqTRef<kqObject>(c[i]));
            byName->insert(kqName(key.c_str()), kqTRef<kqObject>(c[i]));
            byObject->insert(kqTRef<kqObject>(c[i]), i);
            byBareObject->insert(c[i], 2 * i);
            byInt->insert(i * 37, kqStringRef(key.c_str()));
        }
        // byObject is left with eleven entries, while child 3 stays in the other tables.
        byObject->remove(kqTRef<kqObject>(c[3])); // a removal shifts later entries back
        for (kqHashTable* t : std::initializer_list<kqHashTable*>{byString, byName, byObject, byBareObject, byInt})
        {
            // table() looks for this same name, so a directory can hold one table of a class under
            // it.
            d->appendNamedObject(t, kqName(t->getMeta()->getName()));
            t->release();
        }
        // Child 3 is then held by three owners and the others by four; the table of bare object
        // keys adds none.
        for (kqTestChild* child : c)
            child->release();
        return d;
    }

    // Gives back the directory even when the read fails, so the caller checks result and releases
    // the directory in both cases.
    kqObjectDirectory* load(const std::vector<uint8_t>& bytes, kqResult& result, bool blocking = true)
    {
        putFile("ram:/tables.kqz", std::string(bytes.begin(), bytes.end()));
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        result = kqObjectDirectory::read(d, "ram:/tables.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
        // Goes on until the loader is gone or a step fails; the limit of 10000 turns keeps a load
        // that makes no progress from hanging the test.
        for (int turn = 0; result == kSuccess && d->_loader && turn < 10000; ++turn)
        {
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(d, kNonBlocking);
        }
        return d;
    }

    // The cast rests on the name alone: makeDirectory names a table after its own class. A null
    // from the lookup stays null.
    template <class T> static T* table(kqObjectDirectory* d)
    {
        return static_cast<T*>(d->getObjectByName(kqName(T::getClassMetaSafe()->getName())));
    }

    static std::vector<uint8_t> build(kqObjectDirectory* d, std::string& error)
    {
        std::vector<uint8_t> bytes;
        // An empty vector is the sign of failure, so bytes written before the error are dropped;
        // the reason is left in error.
        if (kqKQZBuildFile(d, kPlatformThis, kqKQZSaveOptions{}, bytes, error) != kSuccess)
            bytes.clear();
        return bytes;
    }
};

} // namespace

TEST_F(KqzTables, EveryKeyIsFoundAfterLoadingAndCountsAreAsWritten)
{
    // Taken before anything is made, so the comparison at the end covers the first directory and
    // both loaded ones.
    int32_t children = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
    kqObjectDirectory* d = makeDirectory();
    std::string error;
    std::vector<uint8_t> bytes = build(d, error);
    ASSERT_FALSE(bytes.empty()) << error;
    // The same bytes are loaded twice, once in a single blocking read and once in turns.
    for (bool blocking : {true, false})
    {
        kqResult result;
        kqObjectDirectory* back = load(bytes, result, blocking);
        ASSERT_EQ(result, kSuccess);
        auto* byString = table<kqStringObjectHashTable>(back);
        auto* byName = table<kqNameObjectHashTable>(back);
        auto* byObject = table<kqObjectIntHashTable>(back);
        auto* byBareObject = table<kqNonRefCountedObjectIntHashTable>(back);
        auto* byInt = table<kqIntStringHashTable>(back);
        ASSERT_TRUE(byString && byName && byObject && byBareObject && byInt);
        EXPECT_EQ(byString->getCount(), kChildren);
        // One fewer than the children, as the key of child 3 was removed before saving.
        EXPECT_EQ(byObject->getCount(), kChildren - 1);
        for (int i = 0; i < kChildren; ++i)
        {
            auto* child = static_cast<kqTestChild*>(back->getObject(i));
            ASSERT_EQ(child->_value, 1000 + i);
            std::string key = "key " + std::to_string(i);
            kqTRef<kqObject> found;
            EXPECT_TRUE(byString->lookup(kqStringRef(key.c_str()), found) && found == child) << key;
            EXPECT_TRUE(byName->lookup(kqName(key.c_str()), found) && found == child) << key;
            int32_t value = -1;
            // The lookup has to fail for child 3: a removed key must not come back when the table
            // is filled again.
            EXPECT_EQ(byObject->lookup(kqTRef<kqObject>(child), value), i != 3) << i;
            EXPECT_TRUE(i == 3 || value == i);
            EXPECT_TRUE(byBareObject->lookup(child, value) && value == 2 * i) << i;
            kqStringRef text;
            EXPECT_TRUE(byInt->lookup(i * 37, text) && strcmp(text.c_str(), key.c_str()) == 0) << i;
            // Lets go of the reference the lookups left in found; with it child 0 would count 5
            // instead of 4.
            found = kqTRef<kqObject>();
            // The directory, the string and name tables and the object keys hold each child.
            EXPECT_EQ(child->getRefCount(), i == 3 ? 3u : 4u) << i;
        }
        // The tables go on working: a new key goes in and an old one goes out.
        byObject->insert(kqTRef<kqObject>(back->getObject(3)), 33);
        byString->remove(kqStringRef("key 0"));
        int32_t value = 0;
        EXPECT_TRUE(byObject->lookup(kqTRef<kqObject>(back->getObject(3)), value) && value == 33);
        back->release();
    }
    d->release();
    EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), children) << "nothing left behind";
}

// Each class in the first list is checked from both sides, by the in-place rule and by a build
// that must fail. The second list guards against refusing too much: these tables stay allowed.
TEST_F(KqzTables, TablesKeyedByAddressAndContainersWithTheirOwnBookkeepingAreRefused)
{
    for (kqMetaObject* meta : {kqIntUnsignedIntHashTable::getClassMetaSafe(), kqIntRawRefListHashTable::getClassMetaSafe(),
                               kqQueue::getClassMetaSafe(), kqInvFuncPairList::getClassMetaSafe()})
    {
        EXPECT_TRUE(isRefusedInPlace(meta)) << meta->getName();
        kqObjectDirectory* d = makeSeedDirectory(meta);
        ASSERT_NE(d, nullptr) << meta->getName();
        std::string error;
        EXPECT_TRUE(build(d, error).empty()) << meta->getName();
        d->release();
    }
    for (kqMetaObject* meta : {kqStringObjectHashTable::getClassMetaSafe(), kqHashTable::getClassMetaSafe(),
                               kqHandleTable::getClassMetaSafe(), kqIntIntHashTable::getClassMetaSafe()})
        EXPECT_FALSE(isRefusedInPlace(meta)) << meta->getName();
}

// Starts from a sound file, changes one field in the image of the int-keyed table and expects a
// failed load that leaves no object behind.
TEST_F(KqzTables, ADamagedTableIsRefused)
{
    kqObjectDirectory* d = makeDirectory();
    std::string error;
    const std::vector<uint8_t> written = build(d, error);
    ASSERT_FALSE(written.empty()) << error;
    d->release();
    kqMetaObject* meta = kqIntStringHashTable::getClassMetaSafe();
    // Offsets come from the class's own field records, so the damages follow a change of layout.
    kqKQZTableFields t = tableFieldsOf(meta);
    ASSERT_NE(t.keys, nullptr);
    int32_t rehashAt = meta->getField("_autoRehash")->_offset;
    // Each damage is made to the int-keyed table's image.
    const std::vector<std::pair<const char*, std::function<void(uint8_t*)>>> damages = {
        {"the value array loses one element in its size word",
         [&](uint8_t* image) { store32(image + t.values->_offset + 4, load32(image + t.values->_offset + 4) - t.valueSize); }},
        {"a bool holds 2", [&](uint8_t* image) { image[rehashAt] = 2; }},
    };
    for (const auto& [what, damage] : damages)
    {
        // A fresh copy for each damage, so that one is tested without the other.
        std::vector<uint8_t> bytes = written;
        uint8_t* block = bytes.data() + kFixedHeaderSize;
        // Steps from chunk to chunk by the size in the word at 16 until the code in the first word
        // matches. The code asked for must be present, as nothing else ends the walk.
        auto chunk = [&](uint32_t code) {
            uint8_t* c = block + kBlockHeaderSize;
            while (load32(c) != code)
                c += load32(c + 16);
            return c;
        };
        uint8_t* c = chunk(kChunkResolveVtables);
        std::vector<uint32_t> images;
        // The packed locations run from the offset in the word at 20 to the chunk's end: with a
        // size of 100 and an offset of 24, the reader gets 76 bytes.
        kqKQZNibbleReader r(c + load32(c + 20), load32(c + 16) - load32(c + 20));
        ASSERT_TRUE(r.getLocations(load32(c + 12), images));
        // Images are found by their stored type index: the class's position in "meta".
        const char* name = reinterpret_cast<const char*>(chunk(kChunkMeta) + 24);
        // Counts the names passed before the match, so the third name in the list has index 2.
        uint32_t index = 0;
        while (strcmp(name, meta->getName()) != 0)
            name += strlen(name) + 1, ++index;
        bool changed = false;
        for (uint32_t v : images)
        {
            // Section entries are 16 bytes, with the section's place in the file in their second
            // word: for section 2 that word lies 36 bytes into the table.
            uint8_t* image =
                bytes.data() + load32(bytes.data() + kSectionTableOffset + 16 * sectionOf(v) + 4) + offsetOf(v);
            if (load32(image) == index)
                damage(image), changed = true;
        }
        // Without this a search that met no such table would load an undamaged file.
        ASSERT_TRUE(changed) << what;
        int32_t children = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* back = load(bytes, result);
        kqReportCapture::stop();
        EXPECT_EQ(result, kFailure) << what;
        // Objects made before the damage was met must be gone from the directory too.
        EXPECT_EQ(back->getObjectCount(), 0) << what;
        back->release();
        EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), children) << what;
    }
}

TEST_F(KqzTables, TheFuzzSeedOfFilledTablesLoads)
{
    // Keys that hash by address land elsewhere in each run: the seed is written on request
    // (KQZ_WRITE_SEEDS=1) and the committed one must load.
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string path = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqz_loader/tables_filled.kqz";
    // The variable's presence counts, not its value: setting it to 0 writes the seed as well.
    if (getenv("KQZ_WRITE_SEEDS"))
    {
        kqObjectDirectory* d = makeDirectory();
        std::string error;
        std::vector<uint8_t> bytes = build(d, error);
        d->release();
        ASSERT_FALSE(bytes.empty()) << error;
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before the file is opened for reading below.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    // The extra parentheses keep this from being read as the declaration of a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kqResult result;
    kqObjectDirectory* back = load(bytes, result);
    EXPECT_EQ(result, kSuccess);
    EXPECT_NE(table<kqObjectIntHashTable>(back), nullptr);
    back->release();
}

} // namespace Vyx::Core::Test
