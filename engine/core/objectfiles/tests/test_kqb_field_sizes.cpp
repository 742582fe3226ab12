// The class table's field sizes: a file gives each field its size in the 32-bit writer's
// memory, and files giving the records' value sizes instead (as this program wrote them
// before) read to the same objects.
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
// The three helpers copy bytes as they lie, without swapping, so they suit only a file in the
// machine's own byte order. memcpy also allows offsets that aren't aligned, and the caller must
// keep the offset within the buffer.
uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t get16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v;
    memcpy(&v, b.data() + at, 2);
    return v;
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    memcpy(b.data() + at, &v, 2);
}

// One field triple of a native-order file: where its size lies, its kind's name, the
// field's position in its class and the size.
struct Triple
{
    // Counted from the start of the file, so put16 can take it as it stands.
    size_t sizeAt;
    std::string kind;
    // An index for getIndexedMetaField, which is how the tests get from a triple to a field's
    // name.
    uint16_t internal;
    uint16_t size;
};

// Every class's triples, by class name.
std::map<std::string, std::vector<Triple>> triplesOf(const std::vector<uint8_t>& b)
{
    // The word at 48 is a distance from 48 itself, while the one at 32 is a distance from the kind
    // table.
    size_t kindTable = 48 + get32(b, 48);
    uint32_t kindCount = get32(b, 36);
    std::vector<std::string> kinds;
    // The names follow the 12-byte kind records: with 2 kinds they start 24 bytes into the table.
    // The first word of a record is the length its name takes up, so names can only be found by
    // walking them in order.
    size_t name = kindTable + 12 * size_t(kindCount);
    for (uint32_t i = 0; i < kindCount; ++i)
    {
        kinds.emplace_back(reinterpret_cast<const char*>(b.data() + name));
        name += get32(b, kindTable + 12 * size_t(i));
    }
    std::map<std::string, std::vector<Triple>> out;
    size_t table = kindTable + get32(b, 32);
    uint32_t count = get32(b, 12);
    // Each class has a 24-byte record, and after all the records comes one part per class: its
    // name, then its triples. No offset to a part is read here, so each one is found from the end
    // of the part before.
    size_t part = table + 24 * size_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        size_t record = table + 24 * size_t(i);
        std::vector<Triple>& triples = out[reinterpret_cast<const char*>(b.data() + part)];
        size_t at = part + get32(b, record);
        // With a part at 1000, a name length of 12 and 3 triples, the triples start at 1012, their
        // sizes lie at 1016, 1022 and 1028, and the next class's part starts at 1030. kinds.at
        // throws if a triple names a kind beyond the table.
        for (uint32_t k = 0; k < get32(b, record + 12); ++k, at += 6)
            triples.push_back({at + 4, kinds.at(get16(b, at)), get16(b, at + 2), get16(b, at + 4)});
        part = at;
    }
    return out;
}

// The file as this program wrote it before: each field of the kinds whose sizes differ
// given its size in records.
std::vector<uint8_t> withRecordSizes(std::vector<uint8_t> b)
{
    // kind: its size per element in memory, in records
    const std::map<std::string, std::pair<uint16_t, uint16_t>> differ = {
        {"kqMemoryRefMetaField", {8, 4}}, {"kqMemoryRefArrayMetaField", {8, 4}}, {"kqVectorMetaField", {12, 8}},
        {"kqHandleMetaField", {4, 8}},    {"kqHandleArrayMetaField", {4, 8}}};
    // Dividing first gives the number of elements, which is then multiplied by the size in
    // records: two memory references go from 16 to 8, two handles from 8 to 16, and one vector
    // from 12 to 8. Only the 16-bit sizes are overwritten, so the offsets found beforehand still
    // hold.
    for (auto& [cls, triples] : triplesOf(b))
        for (const Triple& t : triples)
            if (auto it = differ.find(t.kind); it != differ.end())
                put16(b, t.sizeAt, uint16_t(t.size / it->second.first * it->second.second));
    return b;
}

// The directory stays the caller's to release, whether or not the read succeeds.
kqResult readBytes(const std::vector<uint8_t>& b, kqObjectDirectory* d, std::string& error)
{
    return kqKQBReadBytes(b.data(), b.size(), "ram:/sizes.kqb", d, {}, error);
}
} // namespace

using KqbFieldSizes = ObjectFilesTest;

TEST_F(KqbFieldSizes, TheClassTableGivesEachFieldItsSizeInTheThirtyTwoBitWritersMemory)
{
    Graph g = buildGraph();
    std::vector<uint8_t> b = kqbBytesOf(g.directory, false);
    auto triples = triplesOf(b);
    kqMetaObject* all = kqAllKinds::getClassMetaSafe();
    std::map<std::string, uint16_t> sizes;
    for (const Triple& t : triples["kqAllKinds"])
        sizes[all->getIndexedMetaField(t.internal)->name()] = t.size;
    const std::pair<const char*, uint16_t> expected[] = {
        {"_bool", 1},      {"_long", 8},      {"_intPtr", 4},     {"_sizeType", 4}, {"_double", 8},
        {"_vfunc", 4},     {"_colour", 4},    {"_string", 4},      {"_child", 4},
        {"_handle", 4},    {"_memory", 8},    {"_memHandle", 4},  {"_vector", 12},  {"_name", 8},
        {"_bools", 3},     {"_longs", 16},    {"_intPtrs", 8},    {"_strings", 8},
        {"_children", 8},  {"_handles", 8},   {"_memories", 16},  {"_memHandles", 8}};
    // Array fields give the size of the whole array: _bools is three values of 1, _longs two of 8
    // and _memories two of 8.
    for (auto [field, size] : expected)
    {
        // Checked before the lookup, since operator[] would add a missing field with size 0.
        ASSERT_TRUE(sizes.count(field)) << field;
        EXPECT_EQ(sizes[field], size) << field;
    }
    // A list's block is a memory reference: 8.
    ASSERT_FALSE(triples["kqDataList"].empty());
    for (const Triple& t : triples["kqDataList"])
    {
        if (t.kind == "kqMemoryRefMetaField")
        {
            EXPECT_EQ(t.size, 8u);
        }
    }
    releaseGraph(g);
}

TEST_F(KqbFieldSizes, FilesGivingEitherSizeReadToTheSameObjects)
{
    Graph g = buildGraph();
    std::vector<uint8_t> memorySizes = kqbBytesOf(g.directory, false);
    std::vector<uint8_t> recordSizes = withRecordSizes(memorySizes);
    // Were the two files equal, the loop below would test the same input twice.
    ASSERT_NE(memorySizes, recordSizes);
    for (const std::vector<uint8_t>* file : {&memorySizes, &recordSizes})
    {
        SCOPED_TRACE(file == &memorySizes ? "sizes in memory" : "sizes in records");
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(readBytes(*file, d, error), kSuccess) << error;
        EXPECT_EQ(d->getObjectCount(), g.directory->getObjectCount());
        // Writing the objects out again, in both byte orders, compares their contents and not just
        // their number.
        for (bool big : {false, true})
            EXPECT_EQ(kqbBytesOf(d, big), kqbBytesOf(g.directory, big)) << "read back whole";
        d->release();
    }
    // The seed of the older sizes, beside those of the writer's.
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/record_sizes.kqb";
    std::vector<uint8_t> older = withRecordSizes(kqbBytesOf(g.directory, false));
    // The temporary stream is closed at the end of this statement, so the read below sees the
    // finished file.
    if (getenv("KQB_WRITE_SEEDS"))
        std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(older.data()), std::streamsize(older.size()));
    std::ifstream in(seed, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stored.empty()) << seed << " is missing: run with KQB_WRITE_SEEDS=1";
    kqObjectDirectory* seeded = kqObjectDirectory::instantiateFromPool();
    std::string error;
    EXPECT_EQ(readBytes(stored, seeded, error), kSuccess) << seed << ": " << error;
    seeded->release();
    releaseGraph(g);
}

TEST_F(KqbFieldSizes, ATableGivingBothSizesOrNoWholeValuesIsRefused)
{
    Graph g = buildGraph();
    std::vector<uint8_t> good = kqbBytesOf(g.directory, false);
    struct Case
    {
        const char* what;
        const char* field;
        bool recordSizes; // the file's other fields give their sizes in records
        uint16_t size;
        // Part of the expected error, so that a refusal for some other reason doesn't pass.
        const char* message;
    } cases[] = {
        {"one field's size in memory beside sizes in records", "_memory", true, 8,
         "size in memory and others their size in records"},
        {"a size that is not whole values", "_memories", false, 10, "that is not whole values of its kind"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // In the first case _memory goes from 8 to 4 here and is then set back to 8, alone among
        // sizes in records. In the second, 10 is a multiple of neither 8 nor 4, so it fits neither
        // way of giving sizes.
        std::vector<uint8_t> b = c.recordSizes ? withRecordSizes(good) : good;
        auto triples = triplesOf(b);
        for (const Triple& t : triples["kqAllKinds"])
            if (kqAllKinds::getClassMetaSafe()->getIndexedMetaField(t.internal)->name() == std::string(c.field))
                put16(b, t.sizeAt, c.size);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        EXPECT_EQ(readBytes(b, d, error), kFailure);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused file must leave no objects behind in the directory.
        EXPECT_EQ(d->getObjectCount(), 0);
        d->release();
    }
    releaseGraph(g);
}

} // namespace Vyx::Core::Test
