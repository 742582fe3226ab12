// Binary object files of format versions before 8: no string table (strings in the records,
// blocks of strings too), an alignment table after the field kinds from version 3 (before
// it, the field kinds after the memory section), and before version 5 the info-list place
// after the memory section. The files are made here from the format's layout, byte by byte.
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
struct Bytes
{
    std::vector<uint8_t> b;
    void u32(uint32_t v)
    {
        uint8_t t[4];
        memcpy(t, &v, 4);
        b.insert(b.end(), t, t + 4);
    }
    void u16(uint16_t v)
    {
        uint8_t t[2];
        memcpy(t, &v, 2);
        b.insert(b.end(), t, t + 2);
    }
    void text(const char* s, size_t n) { b.insert(b.end(), s, s + n); }
    // A string in place: its length, the characters, padding to 4.
    void inlineText(const char* s, bool zero = true)
    {
        uint32_t n = uint32_t(strlen(s)) + (zero ? 1 : 0);
        u32(n);
        text(s, n);
        b.resize((b.size() + 3) & ~size_t(3), 0);
    }
    void add(const Bytes& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
};

// What the file of an older version holds: an information list naming a kqTestChild and a
// kqIntList of 7, 14, 21.
struct OldFile
{
    uint32_t version;
    const char* label = "kept in place";
    bool labelZero = true;
    uint32_t intBlockKind = 1; // type index of the int list's block elements
    bool lists = false;        // also a string list and a name list: blocks of strings in place
};

std::vector<uint8_t> oldFile(const OldFile& f)
{
    kqCoreRegisterMetaObjects();
    kqTestChild::getClassMetaSafe();
    // Field kinds: string 0, int 1, bool 2, memory reference 3, object reference 4.
    const char* kinds[] = {"kqStringMetaField",    "kqIntMetaField", "kqBoolMetaField", "kqMemoryRefMetaField",
                           "kqObjectRefMetaField", "kqNameMetaField"};
    Bytes kindTable;
    for (const char* k : kinds)
        kindTable.u32(uint32_t(strlen(k)) + 1), kindTable.u32(1), kindTable.u32(0);
    for (const char* k : kinds)
        kindTable.text(k, strlen(k) + 1);
    Bytes alignment;
    alignment.u32(12), alignment.u32(0), alignment.u32(0);

    // Classes: name, parent, stored fields (kind, position, size in memory).
    struct Class
    {
        const char* name;
        int32_t parent;
        std::vector<std::array<uint16_t, 3>> fields;
    };
    const std::array<uint16_t, 3> name{0, 2, 4};
    const std::vector<Class> classes = {
        {"kqObject", -1, {}},
        {"kqNamedObject", 0, {name}},
        {"kqDirEntry", 1, {name}},
        {"kqObjectDirEntry", 2, {name, {1, 8, 4}, {1, 9, 4}}},
        {"kqMemoryDirEntry", 2, {name, {1, 5, 4}, {1, 8, 4}, {2, 9, 1}, {1, 10, 4}, {1, 11, 4}}},
        {"kqTestChild", 0, {{1, 2, 4}, {0, 3, 4}}},
        {"kqDataList", 0, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
        {"kqObjectList", 6, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
        {"kqInfoList", 7, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
        {"kqIntList", 6, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
        {"kqStringRefList", 6, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
        {"kqNameList", 6, {{1, 2, 4}, {1, 3, 4}, {3, 4, 8}}},
    };
    Bytes records, parts;
    for (const Class& c : classes)
    {
        uint32_t length = (uint32_t(strlen(c.name)) + 2) & ~1u;
        records.u32(length), records.u32(1), records.u32(0), records.u32(uint32_t(c.fields.size()));
        records.u32(uint32_t(c.parent)), records.u32(2 + uint32_t(c.fields.size()));
        parts.text(c.name, strlen(c.name) + 1);
        if (length > strlen(c.name) + 1)
            parts.u16(0), parts.b.pop_back();
        for (const auto& t : c.fields)
            parts.u16(t[0]), parts.u16(t[1]), parts.u16(t[2]);
    }
    Bytes classTable;
    classTable.add(records);
    classTable.add(parts);

    // Entries: 0 the info list, 1 the child, 2 the int list, 3 and 4 their blocks; with the
    // lists, 5 the string list, 6 the name list, 7 and 8 their blocks.
    auto record = [](uint32_t cls, const Bytes& fields)
    {
        Bytes r;
        r.u32(cls), r.u32(8 + uint32_t(fields.b.size()));
        r.add(fields);
        return r;
    };
    auto objectEntry = [&](const char* n, uint32_t cls)
    {
        Bytes v;
        v.inlineText(n), v.u32(cls), v.u32(uint32_t(-1));
        return record(3, v);
    };
    auto memoryEntry = [&](uint32_t size, uint32_t kind, bool counted, int32_t align)
    {
        Bytes v;
        v.inlineText(""), v.u32(size), v.u32(kind), v.u32(counted ? 1 : 0), v.u32(uint32_t(align)), v.u32(uint32_t(-1));
        return record(4, v);
    };
    Bytes entries;
    entries.add(objectEntry("info", 8));
    entries.add(objectEntry("child", 5));
    entries.add(objectEntry("", 9));
    // The lists' blocks: their elements back to back, strings in place.
    Bytes strings, names;
    for (const char* t : {"one", "", static_cast<const char*>(nullptr)})
    {
        uint32_t n = t ? uint32_t(strlen(t)) + 1 : 0;
        strings.u32(n);
        strings.text(t ? t : "", n);
    }
    for (const char* t : {"a", "bc"})
    {
        names.u32(uint32_t(strlen(t)) + 1);
        names.text(t, strlen(t) + 1);
        names.u32(kqNameHash(t));
    }
    entries.add(memoryEntry(f.lists ? 16 : 8, 4, true, -1));
    entries.add(memoryEntry(12, f.intBlockKind, false, 0));
    if (f.lists)
    {
        entries.add(objectEntry("", 10));
        entries.add(objectEntry("", 11));
        entries.add(memoryEntry(uint32_t(strings.b.size()), 0, false, 0));
        entries.add(memoryEntry(uint32_t(names.b.size()), 5, false, 0));
    }

    Bytes objects;
    {
        Bytes v;
        uint32_t n = f.lists ? 4 : 2;
        v.u32(n), v.u32(n), v.u32(3);
        objects.add(record(8, v));
    }
    {
        Bytes v;
        v.u32(42), v.inlineText(f.label, f.labelZero);
        objects.add(record(5, v));
    }
    {
        Bytes v;
        v.u32(3), v.u32(3), v.u32(4);
        objects.add(record(9, v));
    }
    if (f.lists)
        for (uint32_t cls : {10u, 11u})
        {
            Bytes v;
            v.u32(cls == 10 ? 3 : 2), v.u32(cls == 10 ? 3 : 2), v.u32(cls == 10 ? 7 : 8);
            objects.add(record(cls, v));
        }
    Bytes memory;
    memory.u32(1), memory.u32(2);
    if (f.lists)
        memory.u32(5), memory.u32(6);
    memory.u32(7), memory.u32(14), memory.u32(21);
    if (f.lists)
        for (Bytes* block : {&strings, &names})
        {
            memory.add(*block);
            memory.b.resize((memory.b.size() + 3) & ~size_t(3), 0);
        }

    Bytes file;
    file.u32(uint32_t(entries.b.size())), file.u32(f.lists ? 9 : 5);
    file.u32(uint32_t(classTable.b.size())), file.u32(uint32_t(classes.size()));
    file.u32(uint32_t(objects.b.size())), file.u32(f.lists ? 5 : 3);
    file.u32(uint32_t(memory.b.size())), file.u32(f.lists ? 4 : 2);
    file.u32(uint32_t(kindTable.b.size())), file.u32(uint32_t(std::size(kinds)));
    file.u32(0xFADA), file.u32(f.version | 0x80000000u);
    // Before version 3 the field kinds follow the memory section and there is no alignment
    // table.
    if (f.version >= 3)
        file.add(kindTable), file.add(alignment);
    file.add(classTable);
    file.add(entries);
    if (f.version >= 5)
        file.u32(0);
    file.add(objects);
    file.add(memory);
    if (f.version < 3)
        file.add(kindTable);
    if (f.version < 5)
        file.u32(0);
    return file.b;
}

// Checks the bytes against the fuzz harness's stored seed of that name (KQB_WRITE_SEEDS=1 rewrites it).
void expectStoredSeed(const std::string& name, const std::vector<uint8_t>& b)
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/" + name;
    if (getenv("KQB_WRITE_SEEDS"))
        std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    std::ifstream in(seed, std::ios::binary);
    std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, b) << seed << " differs: run with KQB_WRITE_SEEDS=1";
}

kqResult readOld(const std::vector<uint8_t>& b, kqObjectDirectory* d, std::string& error)
{
    return kqKQBReadBytes(b.data(), b.size(), "ram:/old.kqb", d, {}, error);
}
} // namespace

using KqbOldVersions = ObjectFilesTest;

TEST_F(KqbOldVersions, FilesOfVersionsBeforeEightReadTheirStringsFromTheRecords)
{
    for (uint32_t version : {1u, 2u, 3u, 4u, 5u, 7u})
        for (bool zero : {true, false})
        {
            SCOPED_TRACE("version " + std::to_string(version) + (zero ? "" : ", a text without its zero"));
            OldFile f{version};
            f.labelZero = zero;
            std::vector<uint8_t> b = oldFile(f);
            if (zero && (version == 4 || version == 7))
            {
                // The fuzz harness's seeds of the older layouts.
                expectStoredSeed("version_" + std::to_string(version) + ".kqb", b);
            }
            kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
            std::string error;
            ASSERT_EQ(readOld(b, d, error), kSuccess) << error;
            ASSERT_EQ(d->getObjectCount(), 2);
            auto* child = dynamic_cast<kqTestChild*>(d->getObject(0));
            auto* ints = dynamic_cast<kqIntList*>(d->getObject(1));
            ASSERT_TRUE(child && ints);
            EXPECT_EQ(child->_value, 42);
            EXPECT_STREQ(child->_label.c_str(), "kept in place");
            ASSERT_EQ(ints->_count, 3);
            EXPECT_EQ((*ints)[0], 7);
            EXPECT_EQ((*ints)[2], 21);
            // Written again, it is a file of this version that reads the same.
            kqObjectDirectory* again = kqObjectDirectory::instantiateFromPool();
            std::vector<uint8_t> now = kqbBytesOf(d, false);
            ASSERT_EQ(kqKQBReadBytes(now.data(), now.size(), "ram:/now.kqb", again, {}, error), kSuccess) << error;
            EXPECT_EQ(kqbBytesOf(again, false), now);
            again->release();
            d->release();
        }
}

TEST_F(KqbOldVersions, BlocksOfStringsHoldTheirStringsInPlace)
{
    for (uint32_t version : {2u, 3u, 5u, 7u})
    {
        SCOPED_TRACE("version " + std::to_string(version));
        OldFile f{version};
        f.lists = true;
        std::vector<uint8_t> b = oldFile(f);
        if (version == 2 || version == 7)
        {
            // The fuzz harness's seeds of blocks of strings in place.
            expectStoredSeed("version_" + std::to_string(version) + "_lists.kqb", b);
        }
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        ASSERT_EQ(readOld(b, d, error), kSuccess) << error;
        ASSERT_EQ(d->getObjectCount(), 4);
        auto* strings = dynamic_cast<kqStringRefList*>(d->getObject(2));
        auto* names = dynamic_cast<kqNameList*>(d->getObject(3));
        ASSERT_TRUE(strings && names);
        ASSERT_EQ(strings->_count, 3);
        EXPECT_STREQ((*strings)[0].c_str(), "one");
        EXPECT_STREQ((*strings)[1].c_str(), "");
        EXPECT_EQ((*strings)[2].c_str(), nullptr);
        ASSERT_EQ(names->_count, 2);
        EXPECT_STREQ((*names)[0].getText(), "a");
        EXPECT_STREQ((*names)[1].getText(), "bc");
        EXPECT_EQ((*names)[1]._hash, kqNameHash("bc"));
        d->release();
    }
    // A block whose last string runs past the block's size is refused.
    OldFile f{7};
    f.lists = true;
    std::vector<uint8_t> b = oldFile(f);
    // The string block's first length: the last two blocks are the strings and the names.
    size_t at = b.size() - 20 /* strings, padded */ - 24 /* names, padded */;
    uint32_t huge = 30;
    memcpy(b.data() + at, &huge, 4);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    std::string error;
    EXPECT_EQ(readOld(b, d, error), kFailure);
    EXPECT_NE(error.find("is not whole elements of its kind"), std::string::npos) << error;
    EXPECT_EQ(d->getObjectCount(), 0);
    d->release();
}

TEST_F(KqbOldVersions, WhatTheOlderLayoutCannotGiveIsRefused)
{
    struct Case
    {
        const char* what;
        OldFile file;
        const char* message;
    } cases[] = {
        {"version 11", {11}, "format version 11 is not read (versions 1 to 10 are)"},
        {"version 0", {0}, "format version 0 is not read (versions 1 to 10 are)"},
        {"a block of strings given to a list of ints", {7, "kept in place", true, 0},
         "a block of kqStringMetaField elements is given to kqIntList->_data"},
        {"a string longer than its record", {7, "", true}, ""},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = oldFile(c.file);
        if (!*c.message)
        {
            // The child's label length (the last word before its record's end) made larger.
            size_t child = b.size() - 20 /* memory */ - 20 /* the int list's record */ - 8 /* the label */;
            uint32_t huge = 1000;
            memcpy(b.data() + child, &huge, 4);
        }
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        EXPECT_EQ(readOld(b, d, error), kFailure);
        EXPECT_NE(error.find(*c.message ? c.message : "does not match its class's stored fields"), std::string::npos)
            << error;
        EXPECT_EQ(d->getObjectCount(), 0);
        d->release();
    }
}

} // namespace Vyx::Core::Test
