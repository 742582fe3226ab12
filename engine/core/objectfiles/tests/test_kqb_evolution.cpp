// Binary object files read by a program whose classes changed: fields matched by position,
// kinds and sizes checked, classes the program lacks, and dependencies that leave the file.
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

// A class whose parent has no objects of its own.
class kqBlindBase : public kqObject
{
    KQ_DECLARE_CLASS(kqBlindBase, kqObject)
public:
    int32_t _base;
};
// Objects of this class are stored and its name is then changed in the file. The nearest ancestor
// the program still knows is the abstract kqBlindBase, so there is nothing to create in its place
// and the blind read has to fail.
class kqBlindChild : public kqBlindBase
{
    KQ_DECLARE_CLASS(kqBlindChild, kqBlindBase)
public:
    int32_t _own;
};
// Declaring the parent abstract is what separates this pair from kqSeenBase and kqSeenChild; the
// fields are the same.
KQ_IMPLEMENT_ABSTRACT_CLASS(kqBlindBase)
KQ_FIELDS(kqBlindBase)
{
    KQ_FIELD(_base);
}
KQ_IMPLEMENT_CLASS(kqBlindChild)
KQ_FIELDS(kqBlindChild)
{
    KQ_FIELD(_own);
}

// The same shape with a parent that has objects of its own.
class kqSeenBase : public kqObject
{
    KQ_DECLARE_CLASS(kqSeenBase, kqObject)
public:
    int32_t _base;
};
// With this class renamed in the file, a blind read can create a kqSeenBase instead and fill its
// _base. With the parent renamed too, it falls back to kqObject.
class kqSeenChild : public kqSeenBase
{
    KQ_DECLARE_CLASS(kqSeenChild, kqSeenBase)
public:
    int32_t _own;
};
KQ_IMPLEMENT_CLASS(kqSeenBase)
KQ_FIELDS(kqSeenBase)
{
    KQ_FIELD(_base);
}
KQ_IMPLEMENT_CLASS(kqSeenChild)
KQ_FIELDS(kqSeenChild)
{
    KQ_FIELD(_own);
}

// A class with values of the kinds a blind object keeps, below a parent of objects of its own.
class kqKeptBase : public kqObject
{
    KQ_DECLARE_CLASS(kqKeptBase, kqObject)
public:
    int32_t _base;
};
// One field each of an integer, a float, a string and an object reference. The string and the
// reference are the harder ones, since what they point at has to be written back along with the
// object that was read blind.
class kqKeptChild : public kqKeptBase
{
    KQ_DECLARE_CLASS(kqKeptChild, kqKeptBase)
public:
    int32_t _own;
    float _scale;
    kqStringRef _text;
    kqTestChild* _other;
};
KQ_IMPLEMENT_CLASS(kqKeptBase)
KQ_FIELDS(kqKeptBase)
{
    KQ_FIELD(_base);
}
KQ_IMPLEMENT_CLASS(kqKeptChild)
KQ_FIELDS(kqKeptChild)
{
    KQ_FIELD(_own);
    KQ_FIELD(_scale);
    KQ_FIELD(_text);
    KQ_FIELD(_other);
}

namespace
{
// The words are copied because names and 6-byte triples leave later offsets unaligned. The value
// is taken in this machine's byte order, so the helpers here work on files written in that order.
uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

// Where the tables of a native-order file start, and one class's record and variable part.
struct Layout
{
    size_t classTable, objectSection;
    // Byte offsets from the start of the file. The class name ends right where the triples start,
    // so the name is found by stepping back its stored length.
    size_t classRecord, classTriples; // of the class looked for
    uint32_t classIndex;
};

// Finds its way by the sizes stored in the file. For a class the file does not hold, the record,
// triples and index stay 0, so callers must ask for a name that is present.
Layout locate(const std::vector<uint8_t>& b, const char* className)
{
    Layout l{};
    // The string table follows the 48-byte header and starts with its own size, which counts that
    // word too. Adding it gives the start of the field kinds.
    size_t at = 48 + get32(b, 48);
    at += get32(b, 32); // field kinds
    l.classTable = at;
    uint32_t count = get32(b, 12);
    // The fixed 24-byte records come first, then one variable part per class in the same order, so
    // a part can be found only by adding up the sizes of those before it.
    size_t part = at + 24 * size_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        size_t rec = at + 24 * size_t(i);
        if (strcmp(reinterpret_cast<const char*>(b.data() + part), className) == 0)
        {
            l.classRecord = rec;
            l.classTriples = part + get32(b, rec);
            l.classIndex = i;
        }
        // A part is the name, whose length is the record's first word, and 6 bytes for each field.
        // Two fields take 12 bytes of triples.
        part += get32(b, rec) + 6 * size_t(get32(b, rec + 12));
    }
    // The object section ends where the memory section starts, at the file's end.
    l.objectSection = b.size() - get32(b, 24) - get32(b, 16);
    return l;
}

// Written with default options, so the result is in this machine's byte order and can be edited
// with locate and put32.
std::vector<uint8_t> fileOf(kqObjectDirectory* d)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(kqKQBBuildFile(d, {}, bytes, error), kSuccess) << error;
    return bytes;
}

// The path opens no file for the bytes themselves; it gives the read a name and folder, which the
// dependency checks compare against. The default caps are wide enough for the tests that do not
// set them.
kqResult readInto(const std::vector<uint8_t>& b, kqObjectDirectory* d, std::string& error, bool blind = false,
                  const char* path = "ram:/evolve.kqb", uint32_t maxBlindClasses = 256, uint32_t maxBlindFields = 4096)
{
    kqKQBReadOptions o;
    o.blindObjects = blind;
    o.maxBlindClasses = maxBlindClasses;
    o.maxBlindFields = maxBlindFields;
    return kqKQBReadBytes(b.data(), b.size(), path, d, o, error);
}

// `blind` written in the byte order given and read blind again into `twice`; `back` is
// `twice` written in this machine's order.
// The file's class of that name renamed by changing its last letter.
void renameClass(std::vector<uint8_t>& b, const char* from, char last)
{
    Layout l = locate(b, from);
    // The new name has the same length, so no size or offset in the file has to change.
    size_t name = l.classTriples - get32(b, l.classRecord);
    b[name + strlen(from) - 1] = last;
}

// The result is in this machine's order whatever order was asked for in between, because the
// caller goes on to rename classes in it through locate. The caller releases the directory it gets
// in twice.
void writtenAgainBlind(kqObjectDirectory* blind, bool big, kqObjectDirectory*& twice, std::vector<uint8_t>& back)
{
    std::string error;
    kqKQBWriteOptions order;
    order.bigEndian = big;
    std::vector<uint8_t> again;
    ASSERT_EQ(kqKQBBuildFile(blind, order, again, error), kSuccess) << error;
    twice = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(readInto(again, twice, error, true), kSuccess) << error;
    back = fileOf(twice);
}

struct Two
{
    kqObjectDirectory* d;
    kqTestChild* child;
};

// 42 and "kept" differ from the class's defaults of 7 and "child", so a test can tell a value that
// was read from one left alone. The caller owns a reference to both the child and the directory
// and releases them.
Two makeTwo()
{
    Two t{kqObjectDirectory::instantiateFromPool(), kqTestChild::instantiateFromPool(nullptr)};
    t.child->_value = 42;
    t.child->_label = "kept";
    t.d->appendNamedObject(t.child, kqName("child"));
    return t;
}
} // namespace

using KqbEvolution = ObjectFilesTest;

TEST_F(KqbEvolution, AFieldWhoseStoredKindDiffersKeepsItsDefault)
{
    Two t = makeTwo();
    std::vector<uint8_t> b = fileOf(t.d);
    Layout l = locate(b, "kqTestChild");
    ASSERT_EQ(get32(b, l.classRecord + 12), 2u) << "_value and _label are stored";
    // The file says _value was a float: same size, other kind.
    int32_t floatIndex = -1;
    {
        // The kinds table has a 12-byte record for each kind, then the names one after another,
        // each ending in a zero byte. The position of a name in that run is the index the triples
        // use.
        size_t names = 48 + get32(b, 48) + 12 * size_t(get32(b, 36));
        for (uint32_t i = 0; i < get32(b, 36); ++i)
        {
            const char* n = reinterpret_cast<const char*>(b.data() + names);
            if (strcmp(n, "kqFloatMetaField") == 0)
                floatIndex = int32_t(i);
            names += strlen(n) + 1;
        }
    }
    ASSERT_GE(floatIndex, 0);
    // The first two bytes of a triple are the kind index. The first triple belongs to _value, so
    // changing it leaves _label untouched, which the checks below confirm.
    uint16_t type = uint16_t(floatIndex);
    memcpy(b.data() + l.classTriples, &type, 2);
    auto* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(readInto(b, back, error), kSuccess) << error;
    auto* c = static_cast<kqTestChild*>(back->getObjectByName(kqName("child")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_value, 7) << "a value of another kind is skipped: the default stays";
    EXPECT_STREQ(c->_label.c_str(), "kept");
    back->release();
    t.child->release();
    t.d->release();
}

// The file is cut by hand to what a class with one field would have written. The triple, the field
// count, the table and section sizes and the object records all have to agree, or the read would
// fail for another reason than the one tested.
TEST_F(KqbEvolution, AClassThatGainedAFieldReadsOlderFiles)
{
    Two t = makeTwo();
    std::vector<uint8_t> b = fileOf(t.d);
    Layout l = locate(b, "kqTestChild");
    // Make the file's class one without _label: drop its triple and the last word of its record.
    b.erase(b.begin() + long(l.classTriples + 6), b.begin() + long(l.classTriples + 12));
    put32(b, l.classRecord + 12, 1);
    // Word 8 holds the class table's size, which has lost one 6-byte triple.
    put32(b, 8, get32(b, 8) - 6);
    // locate ran before the triple was removed, so the object section now starts 6 bytes earlier
    // than it said.
    size_t at = l.objectSection - 6;
    // The section's end, where the memory section starts. It moves down by 4 with each word cut
    // out below.
    size_t end = b.size() - get32(b, 24);
    bool cut = false;
    while (at < end)
    {
        uint32_t size = get32(b, at + 4);
        // An object record starts with its class index and its size in bytes. Records of other
        // classes are stepped over unchanged.
        if (get32(b, at) == l.classIndex)
        {
            // The last word of the record is the value of _label. With a record of 16 bytes, for
            // example, bytes 12 to 15 go and the stored size becomes 12.
            b.erase(b.begin() + long(at + size - 4), b.begin() + long(at + size));
            put32(b, at + 4, size - 4);
            put32(b, 16, get32(b, 16) - 4);
            end -= 4;
            size -= 4;
            cut = true;
        }
        // size is already the reduced one here, so this lands on the next record, which has moved
        // down by 4 as well.
        at += size;
    }
    // Without this check the test could go on with a file whose class and objects disagree.
    ASSERT_TRUE(cut);
    auto* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(readInto(b, back, error), kSuccess) << error;
    auto* c = static_cast<kqTestChild*>(back->getObjectByName(kqName("child")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_value, 42) << "the file's fields keep their values";
    EXPECT_STREQ(c->_label.c_str(), "child") << "the gained field has its default";
    back->release();
    t.child->release();
    t.d->release();
}

TEST_F(KqbEvolution, AClassThisProgramLacksFailsUnlessObjectsAreBlind)
{
    Two t = makeTwo();
    std::vector<uint8_t> b = fileOf(t.d);
    Layout l = locate(b, "kqTestChild");
    size_t name = l.classTriples - get32(b, l.classRecord);
    // The same bytes are read twice, first normally and then blind, so the option is the one
    // difference between the failure and the success.
    b[name + strlen("kqTestChild") - 1] = 'x';
    auto* back = kqObjectDirectory::instantiateFromPool();
    std::string error;
    EXPECT_EQ(readInto(b, back, error), kFailure);
    EXPECT_NE(error.find("kqTestChilx"), std::string::npos) << error;
    EXPECT_EQ(back->getObjectCount(), 0) << "a failed read leaves the directory as it was";
    // Taken before the blind read and compared after it, to show that an unknown class does not
    // enter the program's list of classes.
    int32_t classes = kqMetaObject::getMetaObjectCount();
    error.clear();
    ASSERT_EQ(readInto(b, back, error, true), kSuccess) << error;
    kqObject* blind = back->getObjectByName(kqName("child"));
    ASSERT_NE(blind, nullptr) << "an object of a missing class is read as its nearest known ancestor";
    EXPECT_EQ(blind->getMeta(), kqObject::getClassMetaSafe());
    EXPECT_EQ(kqFindMetaObject("kqTestChilx"), nullptr) << "no class is registered for it";
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes);
    back->release();
    t.child->release();
    t.d->release();
}

TEST_F(KqbEvolution, DependenciesThatLeaveTheFolderOrNameTheFileAreRefused)
{
    struct Row
    {
        const char* dependencyPath;
        const char* expected;
    };
    const Row rows[] = {
        {"../up.kqb", "leaves"},
        {"/abs.kqb", "leaves"},
        {"self.kqb", "names itself"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.dependencyPath);
        Two t = makeTwo();
        auto* dep = kqObjectDirectory::instantiateFromPool();
        dep->setName("dep");
        dep->setPathString(row.dependencyPath);
        t.d->addDependency(dep);
        // Writing accepts such paths; it is the read that has to refuse them.
        std::vector<uint8_t> b = fileOf(t.d);
        auto* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        // The read is given the path ram:/self.kqb, so the dependency self.kqb resolves to the
        // file being read. The other two rows fail on their own path.
        EXPECT_EQ(readInto(b, back, error, false, "ram:/self.kqb"), kFailure);
        EXPECT_NE(error.find(row.expected), std::string::npos) << error;
        EXPECT_EQ(back->getObjectCount(), 0);
        EXPECT_EQ(back->getDependencyCount(), 0);
        back->release();
        dep->release();
        t.child->release();
        t.d->release();
    }
}

// A row picks the class stored, the names changed, one further break and the caps, then gives
// either the expected message or the class and inherited value the object must have. The number of
// registered classes is compared after the read and again after the release, for failed rows too.
TEST_F(KqbEvolution, BlindClassesAreCheckedAndLeaveNoClassBehind)
{
    // Each row renames classes of the file to ones this program lacks, then may break one.
    enum Break
    {
        kNothing,
        kNoParent,
        kUnknownKind,
        kTooManyFields
    };
    enum Shape
    {
        kSeen,     // kqSeenChild of a parent with objects of its own
        kAbstract, // kqBlindChild of an abstract parent
    };
    struct Row
    {
        const char* what;
        bool blind;
        Shape shape;
        bool renameParent; // also the parent: a chain of unknown classes
        Break change;
        // The unknown chain has two classes, so a cap of 1 refuses it and a cap of 2 lets it
        // through. In the same way a field cap of 1 refuses even the leaf, while 3 is enough for
        // both classes.
        uint32_t maxClasses, maxFields;
        const char* expected; // null: the read succeeds
        const char* readAs;   // the class the object is read as
        int32_t base;         // its inherited value
    } rows[] = {
        {"not blind", false, kSeen, false, kNothing, 256, 4096, "which does not exist in this linked executable", nullptr, 0},
        {"unknown leaf", true, kSeen, false, kNothing, 256, 4096, nullptr, "kqSeenBase", 11},
        {"unknown chain", true, kSeen, true, kNothing, 256, 4096, nullptr, "kqObject", 0},
        {"abstract ancestor", true, kAbstract, false, kNothing, 256, 4096,
         "which cannot be instantiated.\nIts parent (kqBlindBase)", nullptr, 0},
        {"no parent", true, kSeen, false, kNoParent, 256, 4096, "cannot be read blind", nullptr, 0},
        {"unknown field kind", true, kSeen, false, kUnknownKind, 256, 4096, "cannot be read blind", nullptr, 0},
        {"more fields than the table holds", true, kSeen, false, kTooManyFields, 256, 4096, "run past the class table",
         nullptr, 0},
        {"class cap", true, kSeen, true, kNothing, 1, 4096, "too many unknown classes", nullptr, 0},
        {"field cap", true, kSeen, false, kNothing, 256, 1, "too many unknown classes or fields", nullptr, 0},
        {"caps just met", true, kSeen, true, kNothing, 2, 3, nullptr, "kqObject", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqObject* o;
        if (row.shape == kAbstract)
            o = kqBlindChild::instantiateFromPool(nullptr);
        else
        {
            auto* seen = kqSeenChild::instantiateFromPool(nullptr);
            seen->_base = 11;
            seen->_own = 12;
            o = seen;
        }
        d->appendNamedObject(o, kqName("child"));
        std::vector<uint8_t> b = fileOf(d);
        const char* className = row.shape == kAbstract ? "kqBlindChild" : "kqSeenChild";
        std::vector<std::string> renamed;
        // The second name is null when the parent is to stay known, and is then skipped.
        for (const char* n : {className, row.renameParent ? "kqSeenBase" : nullptr})
            if (n)
            {
                size_t name = locate(b, n).classTriples - get32(b, locate(b, n).classRecord);
                b[name + strlen(n) - 1] = 'x';
                renamed.push_back(n);
                // The kept name gets the same last letter as the file, so the lookup below finds
                // the class under its new name.
                renamed.back().back() = 'x';
            }
        // Taken before the break is made, since locate steps by the field count and a false count
        // would carry it past the table.
        Layout l = locate(b, renamed[0].c_str());
        if (row.change == kNoParent)
            put32(b, l.classRecord + 16, 0xFFFFFFFFu);
        if (row.change == kUnknownKind)
        {
            // 0xFFF0 is 65520, an index far past the kinds the file lists.
            uint16_t kind = 0xFFF0;
            memcpy(b.data() + l.classTriples, &kind, 2);
        }
        if (row.change == kTooManyFields)
            put32(b, l.classRecord + 12, 5000);
        int32_t classes = kqMetaObject::getMetaObjectCount();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        std::string error;
        kqResult result = readInto(b, back, error, row.blind, "ram:/evolve.kqb", row.maxClasses, row.maxFields);
        if (row.expected)
        {
            EXPECT_EQ(result, kFailure);
            EXPECT_NE(error.find(row.expected), std::string::npos) << error;
            EXPECT_EQ(back->getObjectCount(), 0);
        }
        else
        {
            ASSERT_EQ(result, kSuccess) << error;
            kqObject* read = back->getObjectByName(kqName("child"));
            ASSERT_NE(read, nullptr);
            EXPECT_STREQ(read->getMeta()->getName(), row.readAs);
            // _base exists only if the object was made as a kqSeenBase. An object read as kqObject
            // has no such field, so the cast must not be made for it.
            if (read->getMeta() == kqSeenBase::getClassMetaSafe())
            {
                EXPECT_EQ(static_cast<kqSeenBase*>(read)->_base, row.base) << "inherited values are read";
            }
        }
        for (const std::string& n : renamed)
            EXPECT_EQ(kqFindMetaObject(n.c_str()), nullptr) << "no class is registered for " << n;
        EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes) << "the read adds no class";
        back->release();
        EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes) << "nor does releasing what it read";
        o->release();
        d->release();
    }
}

TEST_F(KqbEvolution, AnObjectReadBlindIsWrittenBackAsItsClassWithItsValues)
{
    // The file's kqKeptChild (and, for a chain, kqKeptBase) renamed to classes this program
    // lacks; read blind, written back in either byte order and read again, then named back:
    // the program's own classes read the values they were written with.
    for (bool chain : {false, true})
        for (bool big : {false, true})
        {
            SCOPED_TRACE(std::string(chain ? "chain" : "leaf") + (big ? ", big-endian" : ", little-endian"));
            kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
            auto* o = kqKeptChild::instantiateFromPool(nullptr);
            auto* other = kqTestChild::instantiateFromPool(nullptr);
            other->_value = 77;
            o->_base = 11, o->_own = 12, o->_scale = 2.5f, o->_text = "kept text";
            o->_other = other; // the field holds the creation reference
            d->appendNamedObject(o, kqName("child"));
            // The directory holds the object from here on.
            o->release();
            std::vector<uint8_t> b = fileOf(d);
            renameClass(b, "kqKeptChild", 'x');
            if (chain)
                renameClass(b, "kqKeptBase", 'x');
            int32_t classes = kqMetaObject::getMetaObjectCount();
            kqObjectDirectory* blind = kqObjectDirectory::instantiateFromPool();
            std::string error;
            ASSERT_EQ(readInto(b, blind, error, true), kSuccess) << error;
            kqObject* read = blind->getObjectByName(kqName("child"));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getMeta(), chain ? kqObject::getClassMetaSafe() : kqKeptBase::getClassMetaSafe());
            // Written back in the chosen order, read blind again, written in this machine's.
            kqObjectDirectory* twice = nullptr;
            std::vector<uint8_t> back;
            // A fatal check inside the helper ends only the helper. This macro ends the test too,
            // before a directory or bytes that were not made are used.
            ASSERT_NO_FATAL_FAILURE(writtenAgainBlind(blind, big, twice, back));
            EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes) << "no class is registered for the read";
            // The name in the file is still the changed one, as the blind object was written under
            // the class it came from. Changing the last letter again gives the name this program
            // knows.
            renameClass(back, "kqKeptChilx", 'd');
            if (chain)
                renameClass(back, "kqKeptBasx", 'e');
            kqObjectDirectory* known = kqObjectDirectory::instantiateFromPool();
            // Read without the blind option, so it succeeds only if both the names and the fields
            // match the program's own classes again.
            ASSERT_EQ(readInto(back, known, error), kSuccess) << error;
            auto* k = dynamic_cast<kqKeptChild*>(known->getObjectByName(kqName("child")));
            ASSERT_NE(k, nullptr) << "the unknown class comes back";
            EXPECT_EQ(k->_base, 11) << "the known ancestor's value, or the unknown parent's kept value";
            EXPECT_EQ(k->_own, 12);
            EXPECT_EQ(k->_scale, 2.5f);
            EXPECT_STREQ(k->_text.c_str(), "kept text");
            ASSERT_NE(k->_other, nullptr);
            EXPECT_EQ(k->_other->_value, 77);
            known->release();
            twice->release();
            blind->release();
            EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes);
            d->release();
        }
}

// The bytes of one round are the input of the next, so a value damaged in any order of writing
// carries through to the final checks.
TEST_F(KqbEvolution, ABlindObjectKeepsItsValuesThroughEveryOrderOfWriting)
{
    // Each blind read and write in turn, in the same order twice running and then the other.
    for (bool chain : {false, true})
    {
        SCOPED_TRACE(chain ? "chain" : "leaf");
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* o = kqKeptChild::instantiateFromPool(nullptr);
        auto* other = kqTestChild::instantiateFromPool(nullptr);
        other->_value = 77;
        o->_base = 11, o->_own = 12, o->_scale = 2.5f, o->_text = "kept text";
        o->_other = other;
        d->appendNamedObject(o, kqName("child"));
        o->release();
        std::vector<uint8_t> b = fileOf(d);
        // From here the bytes are the one source of the values; nothing can come from the objects
        // that were written.
        d->release();
        renameClass(b, "kqKeptChild", 'x');
        if (chain)
            renameClass(b, "kqKeptBase", 'x');
        int32_t classes = kqMetaObject::getMetaObjectCount();
        std::string error;
        // The first file is in this machine's order. The list then gives big after big, little
        // after big, little after little and big after little, so a change of order and a repeat
        // both occur in each direction.
        for (bool big : {true, true, false, false, true, false})
        {
            kqObjectDirectory* blind = kqObjectDirectory::instantiateFromPool();
            ASSERT_EQ(readInto(b, blind, error, true), kSuccess) << error;
            kqKQBWriteOptions order;
            order.bigEndian = big;
            b.clear();
            ASSERT_EQ(kqKQBBuildFile(blind, order, b, error), kSuccess) << error;
            blind->release();
        }
        kqObjectDirectory* last = kqObjectDirectory::instantiateFromPool();
        // One more blind read, so that fileOf can write the result in this machine's order, which
        // the renaming below needs whatever the last round used.
        ASSERT_EQ(readInto(b, last, error, true), kSuccess) << error;
        std::vector<uint8_t> back = fileOf(last);
        last->release();
        EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes);
        renameClass(back, "kqKeptChilx", 'd');
        if (chain)
            renameClass(back, "kqKeptBasx", 'e');
        kqObjectDirectory* known = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(readInto(back, known, error), kSuccess) << error;
        auto* k = dynamic_cast<kqKeptChild*>(known->getObjectByName(kqName("child")));
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->_base, 11);
        EXPECT_EQ(k->_own, 12);
        EXPECT_EQ(k->_scale, 2.5f);
        EXPECT_STREQ(k->_text.c_str(), "kept text");
        ASSERT_NE(k->_other, nullptr);
        EXPECT_EQ(k->_other->_value, 77);
        known->release();
    }
}

TEST_F(KqbEvolution, ObjectsReadBlindKeepEveryKindOfValueThroughAWriteBack)
{
    // The test directory of every field kind (blocks, vectors, handles, names, arrays of
    // references) with its two classes renamed to classes this program lacks: read blind,
    // written back in either byte order, read blind again, written, then named back and
    // read by the program's own classes, it gives the original text.
    auto rename = [](std::vector<uint8_t>& b, const char* from, char last)
    {
        ASSERT_LT(locate(b, from).classIndex, get32(b, 12)) << from;
        renameClass(b, from, last);
    };
    Graph g = buildGraph();
    // An object named so that the file's size is odd: the fuzz harness reads such files blind.
    // (a new string of n characters adds 4 + n + 1 bytes, the rest of an object multiples of 4)
    bool oddAlready = fileOf(g.directory).size() % 2 == 1;
    auto* odd = kqTestChild::instantiateFromPool(nullptr);
    // With an odd size, "odd" adds 4 + 3 + 1 = 8 bytes and keeps it odd. With an even size, "even"
    // adds 4 + 4 + 1 = 9 bytes and makes it odd.
    g.directory->appendNamedObject(odd, kqName(oddAlready ? "odd" : "even"));
    odd->release();
    std::vector<uint8_t> b = fileOf(g.directory);
    EXPECT_EQ(b.size() % 2, 1u);
    // Taken after the extra object is added and before the names are changed in the bytes, so it
    // is the text that the final read has to give.
    std::string text = writeToText(g.directory, "ram:/evolve/graph.kqx");
    rename(b, "kqAllKinds", 'x');
    rename(b, "kqKqxHolder", 'x');
    {
        std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
        std::string seed = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader/blind_every_kind.kqb";
        // The stored seed is replaced on request only. It is written after the renaming, so it
        // holds the unknown class names.
        if (getenv("KQB_WRITE_SEEDS"))
            std::ofstream(seed, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        std::ifstream in(seed, std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function.
        std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stored.empty()) << seed << " is missing: run with KQB_WRITE_SEEDS=1";
        kqObjectDirectory* seeded = kqObjectDirectory::instantiateFromPool();
        std::string error;
        // The blind option follows the size's lowest bit, the same rule as for the odd size above.
        // A seed of even size would be read normally and fail on its unknown classes.
        EXPECT_EQ(readInto(stored, seeded, error, stored.size() & 1), kSuccess) << "the seed reads blind: " << error;
        seeded->release();
    }
    int32_t classes = kqMetaObject::getMetaObjectCount();
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::string error;
        kqObjectDirectory* blind = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(readInto(b, blind, error, true), kSuccess) << error;
        kqObjectDirectory* twice = nullptr;
        std::vector<uint8_t> back;
        ASSERT_NO_FATAL_FAILURE(writtenAgainBlind(blind, big, twice, back));
        rename(back, "kqAllKindx", 's');
        rename(back, "kqKqxHoldex", 'r');
        kqObjectDirectory* known = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(readInto(back, known, error), kSuccess) << error;
        // Comparing the whole text covers every field kind at once, so no list of single values is
        // needed here.
        EXPECT_EQ(writeToText(known, "ram:/evolve/graph.kqx"), text);
        known->release();
        twice->release();
        blind->release();
        EXPECT_EQ(kqMetaObject::getMetaObjectCount(), classes) << "no class is left behind";
    }
    releaseGraph(g);
}

} // namespace Vyx::Core::Test
