// The XML object file: a round trip of many field kinds, the format's edge cases as a
// table of small documents, external references through dependencies, and the names the
// writer gives.
#include <cstring>
#include <functional>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core::Test
{

namespace
{
// Makes an object from its class's pool and hands the caller a reference. The tests below release
// what they get from here once a directory or another object holds it, or once they are done with
// it.
template <class T> T* make()
{
    return T::instantiateFromPool(nullptr);
}

// Finds the field by name in the object's class and asks it for its value as text, so a test can
// compare handles and enumerations without knowing how they are stored. The class must have the
// field, since the lookup's result is used directly. A null text becomes "(none)", because a
// std::string cannot be made from a null pointer; the handle rows near the end rely on that word
// for a cleared handle.
std::string fieldText(kqObject* object, const char* field)
{
    kqStringRef text = object->getMeta()->getField(field)->toTextInObject(object, nullptr);
    return text.c_str() ? text.c_str() : "(none)";
}

// The fields on which two objects differ, for failure messages.
std::string differingFields(kqObject* a, kqObject* b)
{
    std::string out;
    kqMetaObject* meta = a->getMeta();
    // Walks the fields through the class of a, so b must be of the same class. Static fields are
    // left out because they belong to the class and not to the two objects, and fields that are
    // not persistent are left out because a round trip is not expected to carry them.
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (f->isPersistent() && !f->getStatic() && !f->isAlikeDeep(a, b))
            out += std::string(f->name()) + " ";
    }
    return out;
}

// The pointer is borrowed from the directory: callers do not release it, and it must not be used
// after the directory is released. It is null when no object has the name, which several rows test
// for.
kqObject* named(kqObjectDirectory* d, const char* name)
{
    return d->getObjectByName(kqName(name));
}

// A row check: the kqAllKinds "a" holds an int block of bytes bytes, element at being value.
std::function<void(kqObjectDirectory*)> memoryIs(uint32_t bytes, uint32_t at, int32_t value)
{
    // Captures by value, because the check runs from a table row long after the arguments of this
    // call are gone. The ASSERT lines end the returned function and not the test, so the loop over
    // the rows still releases the directory.
    return [=](kqObjectDirectory* d)
    {
        auto* a = static_cast<kqAllKinds*>(named(d, "a"));
        ASSERT_NE(a, nullptr);
        // The size is in bytes while the index counts 32-bit elements. memoryIs(8, 1, 2) therefore
        // expects room for two integers with 2 in the second, and memoryIs(4, 0, 8) expects a
        // single integer although the document claims a count of 4000000000. The size is asserted
        // first so that the indexing below stays inside the block.
        ASSERT_EQ(a->_memory._size, bytes);
        EXPECT_EQ(static_cast<int32_t*>(a->_memory._block)[at], value);
    };
}

// A row check: the kqAllKinds "a" holds a float vector of count elements, element at being value.
std::function<void(kqObjectDirectory*)> vectorIs(uint32_t count, uint32_t at, float value)
{
    return [=](kqObjectDirectory* d)
    {
        auto* a = static_cast<kqAllKinds*>(named(d, "a"));
        ASSERT_NE(a, nullptr);
        // Unlike the memory block above, a vector is measured in elements: vectorIs(2, 1, 2.0f)
        // expects two floats, even where the document's count says 9. The count is checked before
        // the storage is indexed.
        ASSERT_EQ(a->_vector._count, count);
        EXPECT_EQ(static_cast<float*>(a->_vector._storage._block)[at], value);
    };
}

} // namespace

using KqxFile = BlockCountedTest;

// Writes a graph, reads it into a new directory, compares the two graphs by value and by identity,
// then writes the copy and expects the same text. The value comparison finds lost data; the text
// comparison also finds changes in order, naming or formatting that equal values would hide.
TEST_F(KqxFile, RoundTripKeepsEveryFieldAndWritesTheSameTextAgain)
{
    Graph g = buildGraph();
    ASSERT_EQ(kqObjectDirectory::write(g.directory, "ram:/round.kqx", 0, nullptr), kSuccess);
    std::string first = getFile("ram:/round.kqx");
    // Setting KQX_DUMP in the environment prints the written document, which helps when a
    // comparison further down fails.
    if (getenv("KQX_DUMP"))
        printf("%s\n", first.c_str());
    // Searching backwards from position 0 can match nowhere but at the start, so this is a test
    // for a prefix. The closing bracket directly after the element name also shows that the root
    // is written without attributes.
    EXPECT_EQ(first.rfind("<kqx>", 0), 0u);
    // The sizes sit on either side of a part boundary. Base64 turns 3 bytes into 4 characters, so
    // 1533 bytes fill one part of 2044 characters exactly, and 1534 bytes need a second part for
    // the last byte.
    EXPECT_NE(first.find("<binary refname=\"binary1\" count=\"1533\">"), std::string::npos);
    EXPECT_NE(first.find("<binary refname=\"binary2\" count=\"1534\">"), std::string::npos);

    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    // Capturing starts before the read so that the loop after it sees the reader's warnings. The
    // words " is no " occur in the warning for a value text that does not read whole, so their
    // absence shows that the writer's texts were all understood.
    kqReportCapture::start();
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/round.kqx", kBlocking, nullptr, false), kSuccess);
    kqReportCapture::stop();
    for (const std::string& text : kqReportCapture::texts())
        EXPECT_EQ(text.find(" is no "), std::string::npos) << "every written value reads whole: " << text;
    // The four are the objects looked up by name below. Objects reached through their fields, such
    // as the child of "all", are made as well but are not entries of the directory.
    ASSERT_EQ(back->getObjectCount(), 4);
    auto* holder = static_cast<kqKqxHolder*>(named(back, "holder"));
    auto* list = static_cast<kqObjectList*>(named(back, "list"));
    auto* table = static_cast<kqStringObjectHashTable*>(named(back, "table"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(table, nullptr);
    // The capacities are part of the failure message because two lists with equal items can still
    // differ in the room they have allocated.
    EXPECT_TRUE(list->isAlikeDeep(g.list))
        << differingFields(list, g.list) << " capacity " << list->_capacity << " vs " << g.list->_capacity;
    ASSERT_EQ(list->_count, 2);
    // The lookup leaves a counted reference in this variable, which is why it is emptied further
    // down instead of being left to the end of the test.
    kqTRef<kqObject> fromTable;
    EXPECT_TRUE(table->lookup(kqStringRef("first"), fromTable));
    auto* all = static_cast<kqAllKinds*>(named(back, "all"));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isAlikeDeep(g.all)) << differingFields(all, g.all);
    EXPECT_TRUE(holder->isAlikeDeep(g.holder)) << differingFields(holder, g.holder);
    // These are comparisons of pointers, not of contents. A reader that made a second object for a
    // repeated reference would pass the deep comparisons above and fail here.
    EXPECT_EQ(holder->_all, all);
    EXPECT_EQ(static_cast<kqObject**>(holder->_children._block)[2], all);
    EXPECT_EQ(holder->_pair[1], all->_child) << "one object reached twice is read once";
    EXPECT_EQ((*list)[1], all);
    EXPECT_EQ(fromTable.get(), all->_child) << "reached from a field and from a table";
    // Drops the reference taken by the table lookup while the directory still exists. Otherwise
    // the child would outlive the release of the directory and be held until the test returns.
    fromTable = kqTRef<kqObject>();
    // The sizes are asserted before the contents are compared, since memcmp is given the expected
    // lengths and would run past a shorter block.
    ASSERT_EQ(holder->_bytes._size, 1533u);
    ASSERT_EQ(holder->_moreBytes._size, 1534u);
    EXPECT_EQ(memcmp(holder->_bytes._block, g.holder->_bytes._block, 1533), 0);
    EXPECT_EQ(memcmp(holder->_moreBytes._block, g.holder->_moreBytes._block, 1534), 0);
    EXPECT_STREQ(all->_string.c_str(), "text with spaces, <tags> & ampersands");
    // A handle is compared through its text form, which joins namespace and name with a full stop.
    EXPECT_EQ(fieldText(all, "_handle"), "game.speaker");

    // A different path is used so that the first document is not overwritten, and the root carries
    // no file name, so the two texts can be equal to the last character.
    ASSERT_EQ(kqObjectDirectory::write(back, "ram:/round2.kqx", 0, nullptr), kSuccess);
    EXPECT_EQ(getFile("ram:/round2.kqx"), first);
    back->release();
    releaseGraph(g);
}

// Checks how binary data is cut into parts, using the text alone. 1533 is 3 times 511, so its
// encoding is 4 times 511, or 2044 characters, with no padding. For 1534 bytes the one remaining
// byte goes into a second part of two characters and two padding signs.
TEST_F(KqxFile, BinaryPartsAreAtMost2044CharactersAndOnlyTheLastIsPadded)
{
    Graph g = buildGraph();
    std::string text = writeToText(g.directory, "ram:/parts.kqx");
    size_t one = text.find("count=\"1533\"");
    ASSERT_NE(one, std::string::npos);
    // The 7 is the length of the searched text including its opening quote, so the position is
    // that of the first encoded character. The next quote ends the value, and the difference of
    // the two positions is the length of the part.
    size_t value = text.find("value=\"", one) + 7;
    size_t end = text.find('"', value);
    EXPECT_EQ(end - value, 2044u);
    EXPECT_NE(text[end - 1], '=');
    size_t two = text.find("count=\"1534\"");
    // The inner search finds the first part's value and steps past it; the outer one then finds
    // the value of the second part.
    size_t second = text.find("value=\"", text.find("value=\"", two) + 7) + 7;
    // Compares five characters with their own first two followed by two padding signs and the
    // closing quote. The quote matters: it shows that the part ends after four characters, which
    // is the encoding of a single byte.
    EXPECT_EQ(text.substr(second, 5), text.substr(second, 2) + "==\"");
    releaseGraph(g);
}

namespace
{
// One row of a table of documents, shared by two tests. The loop reads the text, compares the
// result and then runs the check on the directory, also when the read was expected to fail.
struct Case
{
    const char* name;
    // A borrowed pointer: a row whose text is put together at run time needs a string that lives
    // at least as long as the table.
    const char* text;
    kqResult result;
    // Called without a test for emptiness, so a row of this type must supply one.
    std::function<void(kqObjectDirectory*)> check;
};

const char kHead[] = "<kqx>";

// Wraps a body in the root element. Rows that are about the root itself write out their whole text
// instead.
std::string doc(const char* body)
{
    return std::string(kHead) + body + "</kqx>";
}
} // namespace

// Reads each small document under the name "ram:/file.kqx", so "file" works as a namespace beside
// "this". Where a row expects failure, the last report must name the file and the directory must
// be empty. Instance counts taken around the whole table show whether a read left objects behind.
TEST_F(KqxFile, FormatEdgeCases)
{
    // Builds a check for the number of objects in the directory. The inner function copies n,
    // since the outer call has returned by the time the row is run. Expecting 0 on a failed read
    // shows that nothing was added before the failure was found.
    auto count = [](int n) { return [n](kqObjectDirectory* d) { EXPECT_EQ(d->getObjectCount(), n); }; };
    // The cast is not checked, so a row using this must have made an object of that class under
    // that name. The same goes for the holder, which has to be called "h".
    auto child = [](kqObjectDirectory* d, const char* name)
    { return static_cast<kqTestChild*>(named(d, name)); };
    auto holder = [](kqObjectDirectory* d) { return static_cast<kqKqxHolder*>(named(d, "h")); };
    const Case rows[] = {
        {"root must be the first node", "<!-- before --><kqx/>", kFailure, count(0)},
        {"root must be kqx", "<other><object refname=\"a\" type=\"kqTestChild\" root=\"true\"/></other>",
         kFailure, count(0)},
        {"not XML", "<kqx><object", kFailure, count(0)},
        {"unknown elements and comments are ignored",
         "<kqx><!--c--><junk a=\"1\"/><object refname=\"a\" type=\"kqTestChild\" root=\"true\"><bogus/>"
         "<!--d--><var name=\"_value\" value=\"3\"/><var name=\"_nothing\" value=\"4\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // The document also has an element and a var that match nothing. Both are passed over
             // without harm to the var between them, whose value 3 must arrive.
             ASSERT_EQ(d->getObjectCount(), 1);
             EXPECT_EQ(child(d, "a")->_value, 3);
         }},
        {"unknown types create nothing",
         "<kqx><object refname=\"a\" type=\"kqNoSuchClass\" root=\"true\"/><object refname=\"b\" "
         "root=\"true\"/>"
         "<object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_all\" "
         "ref=\"this.a\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // Of three object elements one names an unknown class and one has no type, so the
             // holder is the single object made. Its reference to "a" finds nothing and stays null
             // instead of failing the read.
             ASSERT_EQ(d->getObjectCount(), 1);
             EXPECT_EQ(holder(d)->_all, nullptr);
         }},
        {"forward references resolve",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_all\" "
         "ref=\"this.later\"/>"
         "<var name=\"_pair\"><arrayitem ref=\"this.c\"/><arrayitem ref=\"file.c\"/></var></object>"
         "<object refname=\"later\" type=\"kqAllKinds\"/><object refname=\"c\" type=\"kqTestChild\"/></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // The holder comes first in the document, so its references cannot be met while it is
             // read and have to be filled in once the later objects exist. Those objects are not
             // marked as root, and are reached here through the holder.
             ASSERT_NE(holder(d)->_all, nullptr);
             EXPECT_STREQ(holder(d)->_all->getClassName(), "kqAllKinds");
             ASSERT_NE(holder(d)->_pair[0], nullptr);
             EXPECT_EQ(holder(d)->_pair[0], holder(d)->_pair[1]) << "the file's own name is this";
         }},
        {"(null), ERROR.ERROR and texts without a full stop read as null",
         "<kqx><object refname=\"c\" type=\"kqTestChild\"/><object refname=\"h\" type=\"kqKqxHolder\" "
         "root=\"true\">"
         "<var name=\"_pair\"><arrayitem ref=\"(null)\"/><arrayitem ref=\"ERROR.ERROR\"/></var>"
         "<var name=\"_all\" ref=\"c\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             EXPECT_EQ(holder(d)->_pair[0], nullptr);
             EXPECT_EQ(holder(d)->_pair[1], nullptr);
             // An object called "c" does exist in the document. The reference is null because its
             // text has no namespace in front, not because the target is absent.
             EXPECT_EQ(holder(d)->_all, nullptr);
         }},
        {"a reference to a missing refname is null",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_all\" "
         "ref=\"this.gone\"/>"
         "</object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(holder(d)->_all, nullptr); }},
        {"extra array items are ignored",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_ints\"><arrayitem "
         "value=\"1\"/>"
         "<arrayitem value=\"2\"/><arrayitem value=\"3\"/><arrayitem value=\"4\"/><arrayitem "
         "value=\"5\"/></var>"
         "</object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             auto* a = static_cast<kqAllKinds*>(named(d, "a"));
             // The document gives five items to an array that takes three. If the fourth were
             // stored past the end, its value 4 would show up in the field checked last.
             EXPECT_EQ(a->_ints[0], 1);
             EXPECT_EQ(a->_ints[2], 3);
             EXPECT_EQ(a->_uints[0], 0u) << "the next field is untouched";
         }},
        {"a count cannot exceed the items a block holds",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_memory\" "
         "count=\"4000000000\">"
         "<arrayitem value=\"8\"/></var></object></kqx>",
         kSuccess, memoryIs(4, 0, 8)},
        {"vectors take as many elements as they have items",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_vector\" count=\"9\">"
         "<vectoritem value=\"1.5\"/><vectoritem value=\"2\"/></var></object></kqx>",
         kSuccess, vectorIs(2, 1, 2.0f)},
        {"a binary before its var is skipped",
         "<kqx><binary refname=\"binary1\" count=\"3\"><part value=\"AQID\"/></binary>"
         "<object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_bytes\" "
         "binary=\"this.binary1\"/>"
         "</object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(holder(d)->_bytes._block, nullptr); }},
        {"three parts decode into one block",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_bytes\" "
         "binary=\"this.b\" "
         "alignment=\"16\"/></object><binary refname=\"b\" count=\"7\"><part value=\"AQID\"/><x "
         "value=\"BAUG\"/>"
         "<part value=\"Bw==\"/></binary></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // The parts carry 3, 3 and 1 bytes, which makes the 7 that the count asks for. The
             // middle one is an element named "x" and still counts: what matters is its value
             // attribute, not its name. With a byte left out, the last index would not hold 7.
             ASSERT_EQ(holder(d)->_bytes._size, 7u);
             EXPECT_EQ(static_cast<uint8_t*>(holder(d)->_bytes._block)[6], 7);
             // The var asks for an alignment of 16, which the allocated block must honour, so its
             // address has to be a multiple of 16.
             EXPECT_EQ(reinterpret_cast<uintptr_t>(holder(d)->_bytes._block) % 16, 0u);
         }},
        {"a binary claiming more bytes than its parts hold fails the file",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_bytes\" "
         "binary=\"this.b\"/>"
         "</object><binary refname=\"b\" count=\"4000000000\"><part value=\"AQID\"/></binary></kqx>",
         kFailure, count(0)},
        {"a part that is not base64 fails the file",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_bytes\" "
         "binary=\"this.b\"/>"
         "</object><binary refname=\"b\" count=\"3\"><part value=\"A!ID\"/></binary></kqx>",
         kFailure, count(0)},
        {"service classes are never made from a file",
         "<kqx><object refname=\"c\" type=\"kqTestChild\" root=\"true\"/>"
         "<object refname=\"d\" type=\"kqObjectDirectory\" root=\"true\"/></kqx>",
         kFailure, count(0)},
        {"raw pointers are never set from a file",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_raw\" value=\"4096\"/>"
         "<var name=\"_vfunc\" value=\"4096\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d) { EXPECT_EQ(static_cast<kqAllKinds*>(named(d, "a"))->_raw, nullptr); }},
        {"handle texts through this take the file's name",
         "<kqx><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_handle\" "
         "ref=\"this.thing\"/>"
         "</object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(fieldText(holder(d), "_handle"), "file.thing"); }},
        {"the root's name is the file's namespace",
         "<kqx name=\"other\"><object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var name=\"_all\" "
         "ref=\"other.a\"/></object><object refname=\"a\" type=\"kqAllKinds\"/></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_NE(holder(d)->_all, nullptr); }},
        {"a reference object to nothing known yields nothing",
         "<kqx><object ref=\"nowhere.thing\" refname=\"x\" root=\"true\"/></kqx>", kSuccess, count(0)},
        {"refnames read back as given, suffixes included",
         "<kqx><object refname=\"kqTestChild\" type=\"kqTestChild\" root=\"true\"/>"
         "<object refname=\"kqTestChild1b\" type=\"kqTestChild\" root=\"true\"/></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_NE(named(d, "kqTestChild1b"), nullptr); }},
    };
    // Taken before the first row and compared after the last. Objects that a read made and then
    // gave up, for instance in a document that fails halfway, would leave these numbers higher.
    int32_t children = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
    int32_t holders = kqKqxHolder::getClassMetaSafe()->getInstanceCount(false);
    for (const Case& row : rows)
    {
        SCOPED_TRACE(row.name);
        kqReportCapture::start();
        kqResult result;
        // A directory comes back even when the read fails, so the check and the release below are
        // the same for both outcomes.
        kqObjectDirectory* d = readText(row.text, "ram:/file.kqx", &result);
        kqReportCapture::stop();
        EXPECT_EQ(result, row.result);
        // The list is asserted not to be empty before its last entry is used, as taking the last
        // element of an empty vector is undefined. The last report is the one that must carry the
        // file's path.
        if (row.result == kFailure)
        {
            ASSERT_FALSE(kqReportCapture::texts().empty());
            EXPECT_NE(kqReportCapture::texts().back().find("ram:/file.kqx"), std::string::npos);
        }
        row.check(d);
        d->release();
    }
    EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), children);
    EXPECT_EQ(kqKqxHolder::getClassMetaSafe()->getInstanceCount(false), holders);
}

// Puts a row's children into an object "a", reads the document and looks for the expected pieces
// in the captured reports. A bad value is a warning and not a failure: the read succeeds in all
// rows. Where the text starts with a number that part is used, as 1 from "1x"; otherwise a field
// keeps its value, a table item becomes zero, and an item with an unusable key is dropped.
TEST_F(KqxFile, AValueTextThatDoesNotReadWholeIsReportedWithItsPlaceAndText)
{
    // Each row: the children of an object "a" of the class, the warning's parts (none: no
    // warning) and a check of what was read.
    kqIntIntHashTable::getClassMetaSafe();
    // Both results are dropped; the rows below name these two table classes by type.
    kqIntObjectHashTable::getClassMetaSafe();
    auto all = [](kqObjectDirectory* d) { return static_cast<kqAllKinds*>(named(d, "a")); };
    const struct
    {
        const char* name;
        const char* type;
        const char* children;
        // Pieces of text that must occur somewhere in the reports. An empty list is a claim of its
        // own: no report may contain the words of a value warning.
        std::vector<std::string> warning;
        std::function<void(kqObjectDirectory*)> check;
    } rows[] = {
        {"a misspelt enumeration name keeps the default",
         "kqAllKinds",
         "<var name=\"_colour\" value=\"Purple\"/>",
         {"ram:/values.kqx: object 'a': field _colour: 'Purple' is no kqTestColour value; it keeps its "
          "value"},
         [&](kqObjectDirectory* d)
         {
             // A newly made object supplies the default to compare with, so the test does not
             // repeat which colour that is. It was made here and has to be released here.
             kqAllKinds* fresh = make<kqAllKinds>();
             EXPECT_EQ(fieldText(all(d), "_colour"), fieldText(fresh, "_colour"));
             fresh->release();
         }},
        {"a number followed by letters is read in part",
         "kqAllKinds",
         "<var name=\"_int\" value=\"1x\"/>",
         {"object 'a': field _int: '1x' is no Int value; only '1' is read"},
         [&](kqObjectDirectory* d) { EXPECT_EQ(all(d)->_int, 1); }},
        {"a word for a real",
         "kqAllKinds",
         "<var name=\"_float\" value=\"half\"/>",
         {"field _float: 'half' is no Float value; it keeps its value"},
         nullptr},
        {"a word for a boolean",
         "kqAllKinds",
         "<var name=\"_bool\" value=\"maybe\"/>",
         {"field _bool: 'maybe' is no Bool value"},
         nullptr},
        {"an array element",
         "kqAllKinds",
         "<var name=\"_ints\"><arrayitem value=\"4\"/><arrayitem value=\"5y\"/></var>",
         {"field _ints item 1: '5y' is no Int value; only '5' is read"},
         [&](kqObjectDirectory* d) { EXPECT_EQ(all(d)->_ints[1], 5); }},
        {"a list element",
         "kqIntList",
         "<listitem value=\"3\"/><listitem value=\"three\"/>",
         {"object 'a': item 1: 'three' is no Int value"},
         nullptr},
        {"a table's value",
         "kqStringIntHashTable",
         "<dictitem key=\"k\" value=\"7q\"/>",
         {"object 'a': the item of key 'k': '7q' is no Int value; only '7' is read"},
         nullptr},
        {"a table's value of no number leaves the item with zero",
         "kqStringIntHashTable",
         "<dictitem key=\"k\" value=\"seven\"/>",
         {"object 'a': the item of key 'k': 'seven' is no Int value; the item is kept with a zero value"},
         [&](kqObjectDirectory* d)
         {
             // Starts at -1 so that the expected 0 can come from nowhere but the table. The key is
             // kept although its value could not be read.
             int32_t v = -1;
             EXPECT_TRUE(static_cast<kqStringIntHashTable*>(named(d, "a"))->lookup(kqStringRef("k"), v));
             EXPECT_EQ(v, 0);
         }},
        {"a table's key read in part is kept as read",
         "kqIntIntHashTable",
         "<dictitem key=\"5x\" value=\"6\"/>",
         {"object 'a': key '5x' is no Int value; only '5' is read"},
         [&](kqObjectDirectory* d)
         {
             int32_t v = 0;
             // The item is found under 5, the part of "5x" that could be read, and its own value 6
             // is unharmed.
             EXPECT_TRUE(static_cast<kqIntIntHashTable*>(named(d, "a"))->lookup(5, v));
             EXPECT_EQ(v, 6);
         }},
        {"a table's key of no number is skipped, and said so",
         "kqIntIntHashTable",
         "<dictitem key=\"five\" value=\"6\"/>",
         {"object 'a': key 'five' is no Int value; item skipped"},
         [&](kqObjectDirectory* d) { EXPECT_EQ(static_cast<kqHashTable*>(named(d, "a"))->getCount(), 0); }},
        {"the key of a table of objects",
         "kqIntObjectHashTable",
         "<dictitem key=\"7y\" ref=\"(null)\"/><dictitem key=\"seven\" ref=\"(null)\"/>",
         {"object 'a': key '7y' is no Int value; only '7' is read",
          "object 'a': key 'seven' is no Int value; item skipped"},
         nullptr},
        {"a property's text is its inner kind's",
         "kqAllKinds",
         "<var name=\"twice\" value=\"8x\"/>",
         {"object 'a': field twice: '8x' is no Int value; only '8' is read"},
         nullptr},
        {"whole values, blanks around them, empty texts and strings are not reported",
         "kqAllKinds",
         "<var name=\"_int\" value=\" 12 \"/><var name=\"_colour\" value=\"Blue\"/>"
         "<var name=\"_float\" value=\"\"/><var name=\"_string\" value=\"1x\"/>",
         {},
         [&](kqObjectDirectory* d) { EXPECT_EQ(all(d)->_int, 12); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string text = std::string("<kqx><object refname=\"a\" type=\"") + row.type +
                           "\" root=\"true\">" + row.children + "</object></kqx>";
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* d = readText(text, "ram:/values.kqx", &result);
        kqReportCapture::stop();
        EXPECT_EQ(result, kSuccess);
        ASSERT_EQ(d->getObjectCount(), 1);
        // All reports are joined into one text, so a piece may come from any of them and in any
        // order. This serves the row that expects two warnings from one document.
        std::string reports;
        for (const std::string& t : kqReportCapture::texts())
            reports += t;
        if (row.warning.empty())
        {
            EXPECT_EQ(reports.find(" is no "), std::string::npos) << reports;
        }
        for (const std::string& part : row.warning)
            EXPECT_NE(reports.find(part), std::string::npos) << "'" << part << "' not in: " << reports;
        // Here the check may be left out, for rows where the warning says enough.
        if (row.check)
            row.check(d);
        d->release();
    }
}

// Neither object is marked as root and nothing refers to them. The last argument to the reader
// asks for all objects to be kept, so both end up in the directory.
TEST_F(KqxFile, RootAllObjectsKeepsEveryMadeObject)
{
    kqResult result;
    kqObjectDirectory* d = readText(doc("<object refname=\"a\" type=\"kqTestChild\"/><object refname=\"b\" "
                                        "type=\"kqTestChild\"/>"),
                                    "ram:/all.kqx", &result, true);
    EXPECT_EQ(result, kSuccess);
    EXPECT_EQ(d->getObjectCount(), 2);
    d->release();
}

// Writes twelve objects of one class without names, so that the writer has to invent them. The
// first takes the class name alone and later ones add their position in hexadecimal: 2 for the
// second, a for the tenth and c for the twelfth. Twelve are enough to get past the decimal digits.
TEST_F(KqxFile, NamesAreUniqueWithHexadecimalSuffixes)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < 12; ++i)
    {
        auto* c = make<kqTestChild>();
        d->appendObject(c, kUnnamed);
        // The directory holds the object after the append, so the reference from making it is
        // given up here.
        c->release();
    }
    std::string text = writeToText(d, "ram:/names.kqx");
    EXPECT_NE(text.find("refname=\"kqTestChild\""), std::string::npos);
    EXPECT_NE(text.find("refname=\"kqTestChild2\""), std::string::npos);
    EXPECT_NE(text.find("refname=\"kqTestChilda\""), std::string::npos) << "the tenth object";
    EXPECT_NE(text.find("refname=\"kqTestChildc\""), std::string::npos);
    // Written to "names.kqx", the document could have carried "names" as its root's name. No
    // object in it has that name, so finding nothing settles the matter.
    EXPECT_EQ(text.find("name=\"names\""), std::string::npos) << "the root carries no name";
    d->release();
}

// Uses one file object for reading and then writing, since it is the file object that carries the
// document from one to the other. Content that the reader does not understand survives, changed
// values are updated, and elements whose objects are not in the directory disappear.
TEST_F(KqxFile, WritingAReadDocumentKeepsItsCommentsAndUnknownElements)
{
    putFile("ram:/keep.kqx",
            doc("<!-- keep me --><extra/><object refname=\"a\" type=\"kqTestChild\" root=\"true\">"
                "<var name=\"_value\" value=\"4\"/></object>"
                "<object refname=\"gone\" type=\"kqTestChild\"/>"));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->read("ram:/keep.kqx", d), kSuccess);
    // Changes the value behind the file object's back, so 9 in the new text shows that it was
    // taken from the object and not copied from the document that was read.
    static_cast<kqTestChild*>(d->getObject(0))->_value = 9;
    ASSERT_EQ(file->write("ram:/keep.kqx", d), kSuccess);
    std::string text = getFile("ram:/keep.kqx");
    EXPECT_NE(text.find("keep me"), std::string::npos);
    EXPECT_NE(text.find("<extra/>"), std::string::npos);
    EXPECT_NE(text.find("value=\"9\""), std::string::npos);
    // This object was neither marked as root nor referred to, so it never entered the directory
    // and its element is dropped on writing.
    EXPECT_EQ(text.find("gone"), std::string::npos);
    file->release();
    d->release();
}

// The path names a device that does not exist. The writer must return failure and also say
// something; what it says is left open. The graph has to be released as after a successful write.
TEST_F(KqxFile, AFailedOutputIsAReportedFailure)
{
    Graph g = buildGraph();
    kqReportCapture::start();
    EXPECT_EQ(kqObjectDirectory::write(g.directory, "nosuchdevice:/x/y.kqx", 0, nullptr), kFailure);
    kqReportCapture::stop();
    EXPECT_FALSE(kqReportCapture::texts().empty());
    releaseGraph(g);
}

// Builds a dependency and a file referring to it, checks the text of the reference, then loads the
// referring file alone and expects the dependency to come with it. The link must lead to the
// dependency's own object and not to a copy.
TEST_F(KqxFile, DependenciesResolveOutsideObjectsByName)
{
    // The dependency: a directory with a named child.
    kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
    auto* shared = make<kqTestChild>();
    shared->_value = 1234;
    dep->appendNamedObject(shared, kqName("shared"));
    ASSERT_EQ(kqObjectDirectory::write(dep, "ram:/lib/dep.kqx", 0, nullptr), kSuccess);
    // The name becomes the namespace of references to this directory, and the path is what the
    // referring file records. Both are needed before the referring file is written.
    dep->setName("dep");
    dep->setPath("ram:/lib/dep.kqx");

    // The referring file names the child through its dependency.
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* h = make<kqKqxHolder>();
    auto* pair = static_cast<kqObjectRefArrayMetaField*>(h->getMeta()->getField("_pair"));
    // Stores the child in the first slot of the pair through the field's own description instead
    // of assigning to the array.
    pair->store(h, pair->slots(h), shared);
    main->appendNamedObject(h, kqName("h"));
    main->addDependency(dep);
    ASSERT_EQ(kqObjectDirectory::write(main, "ram:/lib/main.kqx", 0, nullptr), kSuccess);
    std::string text = getFile("ram:/lib/main.kqx");
    // Both files lie in "ram:/lib/", so the dependency's path is written relative to that folder,
    // as the bare file name.
    EXPECT_NE(text.find("<dependency name=\"dep\" path=\"dep.kqx\"/>"), std::string::npos);
    EXPECT_NE(text.find("ref=\"dep.shared\""), std::string::npos);
    EXPECT_EQ(text.find("type=\"kqTestChild\""), std::string::npos) << "the outside object has no type";
    // Everything built in memory is given up before loading, so what is checked from here on comes
    // from the files.
    h->release();
    shared->release();
    main->release();
    dep->release();

    // Loading the referring file loads its dependency first.
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    kqObjectDirectory* loaded = manager->loadPath("ram:/lib/main.kqx", kBlocking, nullptr, false);
    ASSERT_NE(loaded, nullptr);
    auto* back = static_cast<kqKqxHolder*>(named(loaded, "h"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->_pair[0], nullptr);
    EXPECT_EQ(static_cast<kqTestChild*>(back->_pair[0])->_value, 1234);
    // The manager hands out a reference with the directory it finds, which is released below once
    // the comparison is done.
    kqObjectDirectory* depLoaded = manager->findName("dep");
    ASSERT_NE(depLoaded, nullptr);
    // The same address in both places shows that the reference was resolved to the object inside
    // the dependency.
    EXPECT_EQ(back->_pair[0], named(depLoaded, "shared"));
    ASSERT_EQ(loaded->getDependencyCount(), 1);
    depLoaded->release();
    // Loading left both an entry in the manager and a reference with the caller, and each is given
    // back separately. The entry goes first, while the reference still keeps the directory alive
    // for the call.
    manager->remove(loaded);
    loaded->release();
}

// One object lies in two directories under different names, and the referring file depends on
// both. The reference is written with the name from the dependency added last, here
// "second.inSecond". The two differ in namespace and in name, so a mixture of both would be
// noticed too.
TEST_F(KqxFile, AnObjectInTwoDependenciesTakesTheLatersNamespace)
{
    auto* shared = make<kqTestChild>();
    kqObjectDirectory* first = kqObjectDirectory::instantiateFromPool();
    kqObjectDirectory* second = kqObjectDirectory::instantiateFromPool();
    first->appendNamedObject(shared, kqName("inFirst"));
    second->appendNamedObject(shared, kqName("inSecond"));
    first->setName("first");
    first->setPath("ram:/two/first.kqx");
    second->setName("second");
    second->setPath("ram:/two/second.kqx");
    kqObjectDirectory* main = kqObjectDirectory::instantiateFromPool();
    auto* h = make<kqKqxHolder>();
    auto* pair = static_cast<kqObjectRefArrayMetaField*>(h->getMeta()->getField("_pair"));
    pair->store(h, pair->slots(h), shared);
    main->appendNamedObject(h, kqName("h"));
    // The order of these two calls decides the outcome; exchanging them would change the expected
    // text.
    main->addDependency(first);
    main->addDependency(second);
    std::string text = writeToText(main, "ram:/two/main.kqx");
    EXPECT_NE(text.find("ref=\"second.inSecond\""), std::string::npos) << text;
    EXPECT_EQ(text.find("first.inFirst"), std::string::npos) << text;
    h->release();
    shared->release();
    main->release();
    first->release();
    second->release();
}

// Tries four forms of path that a dependency may not take: a step to the parent folder, a leading
// slash, another device, and a full path with a parent step inside. The file itself still reads
// successfully; it has no dependency afterwards, and the object that refers to it yields nothing.
TEST_F(KqxFile, DependenciesStayOnTheFilesDevice)
{
    // The file exists where three of the four paths would lead, so those are turned away for their
    // form and not because nothing is there.
    putFile("ram:/a/dep.kqx", doc("<object refname=\"x\" type=\"kqTestChild\" root=\"true\"/>"));
    const char* paths[] = {"../a/dep.kqx", "/a/dep.kqx", "host:/a/dep.kqx", "ram:/a/../a/dep.kqx"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        std::string text = "<kqx><dependency name=\"dep\" path=\"" + std::string(path) +
                           "\"/><object ref=\"dep.x\" refname=\"x\" root=\"true\"/></kqx>";
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* d = readText(text, "ram:/b/file.kqx", &result);
        kqReportCapture::stop();
        EXPECT_EQ(result, kSuccess);
        EXPECT_EQ(d->getObjectCount(), 0);
        EXPECT_EQ(d->getDependencyCount(), 0);
        d->release();
    }
    // Relative to the file's folder, on its device, it loads.
    kqResult result;
    // The same dependency file is accepted when named from its own folder, which shows that the
    // refusals above were not caused by its contents.
    kqObjectDirectory* d = readText(
        "<kqx><dependency name=\"dep\" path=\"dep.kqx\"/><object ref=\"dep.x\" refname=\"x\" root=\"true\"/>"
        "</kqx>",
        "ram:/a/file.kqx", &result);
    EXPECT_EQ(result, kSuccess);
    EXPECT_EQ(d->getObjectCount(), 1);
    d->release();
}

// References to a dependency are looked up as the document is read from top to bottom. With the
// reference element first, the namespace "dep" is not known yet and no object results; the same
// two elements in the other order give one. A full path on the file's own device is accepted here.
TEST_F(KqxFile, ADependencyMustComeBeforeItsReferences)
{
    putFile("ram:/d/dep.kqx", doc("<object refname=\"x\" type=\"kqTestChild\" root=\"true\"/>"));
    kqResult result;
    kqObjectDirectory* late = readText("<kqx><object ref=\"dep.x\" refname=\"x\" root=\"true\"/>"
                                       "<dependency name=\"dep\" path=\"ram:/d/dep.kqx\"/></kqx>",
                                       "ram:/d/late.kqx", &result);
    EXPECT_EQ(late->getObjectCount(), 0);
    kqObjectDirectory* early = readText("<kqx><dependency name=\"dep\" path=\"ram:/d/dep.kqx\"/>"
                                        "<object ref=\"dep.x\" refname=\"x\" root=\"true\"/></kqx>",
                                        "ram:/d/early.kqx", &result);
    EXPECT_EQ(early->getObjectCount(), 1);
    late->release();
    early->release();
    EXPECT_EQ(kqObjectStreamManager::getInstance()->findName("dep"), nullptr)
        << "the files that loaded the dependency took it with them";
}

// Two files load the same dependency and are released in both orders, with and without a load by
// the caller, which makes four runs. The dependency must stay with the manager while anyone still
// holds a load of it, and go with the last.
TEST_F(KqxFile, ADependencyStaysLoadedWhileAFileOrACallerHoldsIt)
{
    putFile("ram:/s/dep.kqx", doc("<object refname=\"x\" type=\"kqTestChild\" root=\"true\"/>"));
    const char* referring = "<kqx><dependency name=\"dep\" path=\"ram:/s/dep.kqx\"/>"
                            "<object ref=\"dep.x\" refname=\"x\" root=\"true\"/></kqx>";
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    // Asks the manager by name and gives the reference back at once; otherwise the question itself
    // would keep the directory alive and spoil the later answers. After the release the pointer is
    // compared with null and not followed.
    auto registered = [&]
    {
        kqObjectDirectory* d = manager->findName("dep");
        kqReleaseObject(d);
        return d != nullptr;
    };
    // Rows: whether the caller loads the dependency itself first, and which file goes first.
    for (bool callerLoads : {false, true})
        for (bool firstGoesFirst : {false, true})
        {
            SCOPED_TRACE(std::string(callerLoads ? "caller loads it too, " : "") +
                         (firstGoesFirst ? "first released first" : "second released first"));
            // Null when the caller does not take part, which the block at the end of the loop
            // tests for.
            kqObjectDirectory* own =
                callerLoads ? manager->loadPath("ram:/s/dep.kqx", kBlocking, nullptr, true) : nullptr;
            kqResult result;
            kqObjectDirectory* a = readText(referring, "ram:/s/a.kqx", &result);
            kqObjectDirectory* b = readText(referring, "ram:/s/b.kqx", &result);
            ASSERT_EQ(a->getDependencyCount(), 1);
            ASSERT_EQ(b->getDependency(0), a->getDependency(0)) << "one shared directory";
            (firstGoesFirst ? a : b)->release();
            // One file is gone and the other still depends on the directory, so it has to be
            // registered still, whichever of the two went first.
            EXPECT_TRUE(registered());
            (firstGoesFirst ? b : a)->release();
            // With both files gone, the caller's load is the one thing that can keep the directory
            // registered.
            EXPECT_EQ(registered(), callerLoads);
            if (own)
            {
                EXPECT_EQ(own->_loadCount, 1) << "the caller's own load is left to the caller";
                EXPECT_NE(own->getObjectByName(kqName("x")), nullptr);
                // The entry in the manager is removed before the reference is released, since the
                // removal needs a directory that still exists.
                manager->remove(own);
                own->release();
                EXPECT_FALSE(registered());
            }
        }
}

// Takes the dependency away while the file that loaded it stays, unlike the test above where the
// files themselves go.
TEST_F(KqxFile, RemovingADependencyGivesBackItsLoad)
{
    putFile("ram:/r/dep.kqx", doc("<object refname=\"x\" type=\"kqTestChild\" root=\"true\"/>"));
    kqResult result;
    kqObjectDirectory* d =
        readText("<kqx><dependency name=\"dep\" path=\"ram:/r/dep.kqx\"/></kqx>", "ram:/r/main.kqx", &result);
    ASSERT_EQ(d->getDependencyCount(), 1);
    // A borrowed pointer, used just to name what is to be removed. After the removal the directory
    // may be gone, so the test turns to the manager for the answer.
    kqObjectDirectory* dep = d->getDependency(0);
    d->removeDependency(dep);
    EXPECT_EQ(d->getDependencyCount(), 0);
    EXPECT_EQ(kqObjectStreamManager::getInstance()->findName("dep"), nullptr);
    d->release();
}

namespace Vyx::Core::Test
{

// Writes six containers, checks a few lines of the text, reads it back and writes it again for an
// equal text. A second document then has counts that do not match its items: too small for two
// lists, and far too large for a table.
TEST_F(KqxFile, ListsAndHashTablesRoundTrip)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* children = kqObjectList::instantiateFromPool();
    auto* ints = kqIntList::instantiateFromPool();
    auto* words = kqStringRefList::instantiateFromPool();
    auto* counts = kqStringIntHashTable::instantiateFromPool();
    auto* byName = kqStringObjectHashTable::instantiateFromPool();
    auto* byId = kqIntObjectHashTable::instantiateFromPool();
    kqTestChild* a = kqTestChild::instantiateFromPool();
    kqTestChild* b = kqTestChild::instantiateFromPool();
    a->_value = 1;
    b->_value = 2;
    children->append(a);
    // An empty slot between two objects shows that a null item is written and keeps its place; if
    // it were left out, the last object would move to index 1.
    children->append(nullptr);
    children->append(b);
    for (int32_t v : {5, -6, 7})
        ints->append(v);
    words->append(kqStringRef("one word"));
    words->append(kqStringRef("two"));
    // Slot order follows the capacity: a read table has the capacity of its count (4 at least).
    counts->activate(4);
    counts->insert(kqStringRef("apples"), 3);
    counts->insert(kqStringRef("pears"), 4);
    byName->activate(4);
    byName->insert(kqStringRef("a"), kqTRef<kqObject>(a));
    byId->activate(4);
    byId->insert(20, kqTRef<kqObject>(b));
    kqObject* all[] = {children, ints, words, counts, byName, byId};
    // In the same order as the array above, since the loop pairs the two by index. The table
    // called byName is stored under "named".
    const char* names[] = {"children", "ints", "words", "counts", "named", "byId"};
    for (int i = 0; i < 6; ++i)
        d->appendNamedObject(all[i], kqName(names[i]));

    std::string text = writeToText(d, "ram:/containers.kqx");
    // The count of 3 includes the empty slot, which has an item of its own with the reference
    // "(null)".
    EXPECT_NE(text.find("<object refname=\"children\" type=\"kqObjectList\" root=\"true\" count=\"3\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<listitem ref=\"(null)\"/>"), std::string::npos);
    EXPECT_NE(text.find("<dictitem key=\"apples\" value=\"3\"/>"), std::string::npos);
    kqResult result;
    kqObjectDirectory* back = readText(text, "ram:/containers.kqx", &result);
    ASSERT_EQ(result, kSuccess);
    ASSERT_EQ(back->getObjectCount(), 6);
    auto* children2 = static_cast<kqObjectList*>(named(back, "children"));
    ASSERT_EQ(children2->_count, 3);
    // The asserted count of 3 makes these accesses valid, and the values 1 and 2 given above tell
    // the two children apart.
    EXPECT_EQ(static_cast<kqTestChild*>((*children2)[0])->_value, 1);
    EXPECT_EQ((*children2)[1], nullptr);
    auto* ints2 = static_cast<kqIntList*>(named(back, "ints"));
    ASSERT_EQ(ints2->_count, 3);
    EXPECT_EQ((*ints2)[1], -6);
    auto* words2 = static_cast<kqStringRefList*>(named(back, "words"));
    ASSERT_EQ(words2->_count, 2);
    EXPECT_STREQ((*words2)[0].c_str(), "one word");
    auto* counts2 = static_cast<kqStringIntHashTable*>(named(back, "counts"));
    int32_t pears = 0;
    EXPECT_TRUE(counts2->lookup(kqStringRef("pears"), pears));
    EXPECT_EQ(pears, 4);
    auto* named2 = static_cast<kqStringObjectHashTable*>(named(back, "named"));
    kqTRef<kqObject> found;
    EXPECT_TRUE(named2->lookup(kqStringRef("a"), found));
    EXPECT_EQ(found.get(), (*children2)[0]) << "one object, reached from a list and a table";
    auto* byId2 = static_cast<kqIntObjectHashTable*>(named(back, "byId"));
    kqTRef<kqObject> twenty;
    EXPECT_TRUE(byId2->lookup(20, twenty));
    EXPECT_EQ(twenty.get(), (*children2)[2]);
    // Both lookups left counted references to objects of the read directory. They are emptied here
    // so that releasing it later is not delayed by them.
    found = kqTRef<kqObject>();
    twenty = kqTRef<kqObject>();
    EXPECT_EQ(writeToText(back, "ram:/containers.kqx"), text) << "written again, the same text";

    // More list items than the count: the list grows; a listitem without ref keeps its place.
    kqObjectDirectory* grown =
        readText(doc("<object refname=\"c\" type=\"kqTestChild\"/>"
                     "<object refname=\"l\" type=\"kqObjectList\" root=\"true\" count=\"1\">"
                     "<listitem/><listitem ref=\"this.c\"/></object>"
                     "<object refname=\"i\" type=\"kqIntList\" root=\"true\" count=\"1\">"
                     "<listitem value=\"4\"/><listitem value=\"5\"/></object>"
                     "<object refname=\"t\" type=\"kqStringIntHashTable\" root=\"true\" "
                     "count=\"99999999\"><dictitem value=\"1\"/><dictitem key=\"k\" "
                     "value=\"2\"/></object>"),
                 "ram:/grown.kqx", &result);
    ASSERT_EQ(result, kSuccess);
    auto* l = static_cast<kqObjectList*>(named(grown, "l"));
    // The count says 1 and two items follow. The first has no reference and leaves a null in slot
    // 0, so the real object has to be found in slot 1.
    ASSERT_EQ(l->_count, 2);
    EXPECT_EQ((*l)[0], nullptr);
    EXPECT_NE((*l)[1], nullptr);
    auto* i = static_cast<kqIntList*>(named(grown, "i"));
    ASSERT_EQ(i->_count, 2);
    EXPECT_EQ((*i)[1], 5);
    auto* t = static_cast<kqStringIntHashTable*>(named(grown, "t"));
    EXPECT_EQ(t->getCount(), 1) << "a dictitem without key is ignored";
    // The document claims 99999999 items and has two. The limit of 1000 is loose on purpose: it
    // shows that the claim did not decide the size without fixing what the size is.
    EXPECT_LT(t->getCapacity(), 1000u) << "the count cannot ask for more than the items";

    grown->release();
    back->release();
    a->release();
    b->release();
    for (kqObject* o : all)
        o->release();
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Reads two objects with the debugging option on, holds one of them and resets the directory. The
// held object has to be reported with its class and the references left to it.
TEST_F(KqxFile, DebugObjectsStillHeldAreReportedAtReset)
{
    putFile("ram:/debug.kqx", doc("<object refname=\"a\" type=\"kqTestChild\" root=\"true\"/>"
                                  "<object refname=\"b\" type=\"kqTestChild\" root=\"true\"/>"));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqObjectFileOptions options;
    options.debugObjects = true;
    ASSERT_EQ(kqObjectDirectory::read(d, "ram:/debug.kqx", kBlocking, &options, false), kSuccess);
    kqObject* kept = d->getObject(1);
    // Adds a reference beside the directory's own. When the reset gives up the directory's, one is
    // left, which is the 1 in the expected message.
    kept->addRef();
    kqReportCapture::start();
    d->reset();
    kqReportCapture::stop();
    EXPECT_EQ(d->getObjectCount(), 0);
    // Exactly one report: the other object, which nobody else holds, is not mentioned.
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(
        kqReportCapture::texts()[0].find("Freeing an object directory while an object of type kqTestChild "
                                         "still has 1 refs."),
        std::string::npos);
    kept->release();
    d->release();
}

} // namespace Vyx::Core::Test

TEST_F(KqxFile, ElementsThatMakeNoObjectTakeNoRoomBeforeReading)
{
    // Many object elements without a class, one real object: the reader's lists and tables
    // are not sized for the elements, and no allocation fails on their account.
    std::string text = "<kqx>";
    // Odd turns add an element with a name and no class, even turns an element with neither. The
    // 20000 elements make no object.
    for (int i = 0; i < 20000; ++i)
        text += i % 2 ? "<object refname=\"n\"/>" : "<object/>";
    text += "<object refname=\"c\" type=\"kqTestChild\" root=\"true\"/></kqx>";
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    // The file object is used directly, because its working lists are examined after the read; the
    // directory alone would not show how much room they took.
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqReportCapture::start();
    EXPECT_EQ(file->readText(text.data(), text.size(), "ram:/nothing.kqx", d), kSuccess);
    kqReportCapture::stop();
    // The message after the check is evaluated just when the check fails, and then there is a
    // first report to show.
    EXPECT_TRUE(kqReportCapture::texts().empty()) << kqReportCapture::texts().front();
    EXPECT_EQ(d->getObjectCount(), 1);
    // The limits of 100 lie far below the 20000 elements and well above what one object needs, so
    // they separate the two cases without depending on exact growth steps.
    EXPECT_LT(file->_objectList->_capacity, 100);
    EXPECT_LT(file->_nameList->_capacity, 100);
    EXPECT_LT(file->_unresolvedReferences->_capacity, 100);
    EXPECT_LT(file->_nameIndexHash->getCapacity(), 100u);
    file->release();
    d->release();
}

TEST_F(KqxFile, AnObjectOutsideTheFileIsNeverFilledFromIt)
{
    // A class named through "metaobject" and an object of a dependency: the vars, items and
    // children under their reference elements are not read into them.
    putFile("ram:/o/dep.kqx", doc("<object refname=\"x\" type=\"kqTestChild\" root=\"true\">"
                                  "<var name=\"_value\" value=\"5\"/></object>"));
    kqMetaObject* meta = kqTestChild::getClassMetaSafe();
    // Noted before the read, because the document tries to give the class an empty list of fields
    // and another name.
    int32_t fields = meta->getMetaFieldCount();
    kqReportCapture::start();
    kqResult result;
    kqObjectDirectory* d = readText(
        "<kqx><dependency name=\"dep\" path=\"ram:/o/dep.kqx\"/>"
        "<object ref=\"metaobject.kqTestChild\" refname=\"m\" root=\"true\"><var name=\"_metaFields\" "
        "count=\"0\"/><var name=\"_name\" value=\"Renamed\"/></object>"
        "<object ref=\"dep.x\" refname=\"x\" root=\"true\"><!-- a comment says nothing -->"
        "<var name=\"_value\" value=\"9\"/></object></kqx>",
        "ram:/o/main.kqx", &result);
    kqReportCapture::stop();
    // Looks through the captured reports one by one for a piece of text; the captured texts are
    // still there after capturing has stopped.
    auto said = [](const char* part)
    {
        for (const std::string& t : kqReportCapture::texts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_EQ(result, kSuccess);
    // The class and its name must be as before. Had the children of the element been applied, the
    // class would have lost its fields for the tests that follow as well.
    EXPECT_EQ(meta->getMetaFieldCount(), fields);
    EXPECT_STREQ(meta->getName(), "kqTestChild");
    auto* x = static_cast<kqTestChild*>(d->getObjectByName(kqName("x")));
    ASSERT_NE(x, nullptr);
    // The value from the dependency's own file stands, and not the 9 given under the reference.
    EXPECT_EQ(x->_value, 5);
    EXPECT_TRUE(said("object 'm' refers to 'metaobject.kqTestChild' outside the file: its children are not read"));
    EXPECT_TRUE(said("object 'x' refers to 'dep.x' outside the file: its children are not read"));
    d->release();
}

TEST_F(KqxFile, AClassObjectNeverFillsAFieldOfAnotherClassAndResetsStopAtCycles)
{
    // The file's own name qualifies its objects; "m" stands for a class, not a kqTestChild.
    kqResult result;
    kqObjectDirectory* d = readText(
        "<kqx name=\"self\"><object ref=\"metaobject.kqTestChild\" refname=\"m\" root=\"true\"/>"
        "<object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_child\" ref=\"self.m\"/>"
        "</object></kqx>",
        "ram:/self.kqx", &result);
    ASSERT_NE(d, nullptr);
    kqObject* a = d->getObjectByName(kqName("a"));
    ASSERT_NE(a, nullptr);
    // The reference does find an object, but that object is a class description and the field
    // holds a child. It must be refused by type and the field left null.
    EXPECT_EQ(static_cast<kqAllKinds*>(a)->_child, nullptr);
    // Classes refer to each other (parent and children): resetting one returns.
    kqTestChild::getClassMetaSafe()->reset();
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

namespace
{
// Tells whether any captured report contains the text. The rows below call it from their checks,
// after capturing has stopped, and mostly pass the name of the field that must have been
// complained about.
bool reported(const char* part)
{
    for (const std::string& t : kqReportCapture::texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// Makes a namespace of a given length, for the rows that lie just inside and just outside the
// accepted length.
std::string namespaceOf(size_t length)
{
    return std::string(length, 'n');
}
} // namespace

// Small hostile files, each of which once crashed or ran away: read or refused, never a crash.
TEST_F(KqxFile, OutsideInputIsReadOrRefusedCleanly)
{
    kqCoreRegisterMetaObjects();
    auto count = [](int n) { return [n](kqObjectDirectory* d) { EXPECT_EQ(d->getObjectCount(), n); }; };
    // Kept in named strings because the rows store bare pointers to their characters. The first
    // key has 262200 characters and is dropped, while the short key after it must still be stored,
    // so the table ends with one item.
    static const std::string longKey =
        doc(("<object refname=\"t\" type=\"kqStringIntHashTable\" root=\"true\"><dictitem key=\"" +
             std::string(262200, 'k') + "\" value=\"1\"/><dictitem key=\"short\" value=\"2\"/></object>")
                .c_str());
    static const std::string ns255 = doc(("<object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var "
                                          "name=\"_handle\" ref=\"" +
                                          namespaceOf(255) + ".thing\"/></object>")
                                             .c_str());
    // One character longer than the row before: 255 are kept and 256 clear the handle. A cut to
    // 255 characters would give a handle to some other namespace, which is why clearing is
    // expected.
    static const std::string ns256 = doc(("<object refname=\"h\" type=\"kqKqxHolder\" root=\"true\"><var "
                                          "name=\"_handle\" ref=\"" +
                                          namespaceOf(256) + ".thing\"/></object>")
                                             .c_str());
    static const std::string ns300 = doc(("<object refname=\"h\" type=\"kqAllKinds\" root=\"true\"><var "
                                          "name=\"_handles\"><arrayitem ref=\"" +
                                          namespaceOf(300) + ".thing\"/></var></object>")
                                             .c_str());
    // Five items with the values 0 to 4 and no count on the list, so the reader has to make room
    // as the items arrive.
    static std::string manyItems;
    if (manyItems.empty())
    {
        manyItems = "<kqx><object refname=\"i\" type=\"kqIntList\" root=\"true\">";
        for (int i = 0; i < 5; ++i)
            manyItems += "<listitem value=\"" + std::to_string(i) + "\"/>";
        manyItems += "</object></kqx>";
    }
    auto list = [](kqObjectDirectory* d, const char* name)
    { return static_cast<kqDataList*>(named(d, name)); };
    // Gives -1 for an object that is not there, so a missing list fails the comparison with 0 or 1
    // instead of being followed through a null pointer.
    auto countOf = [&](kqObjectDirectory* d, const char* name)
    { return list(d, name) ? list(d, name)->_count : -1; };
    auto table = [](kqObjectDirectory* d) { return static_cast<kqHashTable*>(named(d, "t")); };
    // Shared by the four load factor rows, which differ in the value alone. The factor must still
    // be 0.5 and all three items present. Three items at that factor call for about six slots, so
    // a capacity below 64 shows that the bad value did not drive the growth.
    auto loadFactorKept = [&](kqObjectDirectory* d)
    {
        ASSERT_NE(table(d), nullptr);
        EXPECT_EQ(table(d)->getLoadFactor(), 0.5f);
        EXPECT_EQ(table(d)->getCount(), 3);
        EXPECT_LT(table(d)->getCapacity(), 64u);
    };
    // The var stands before the items, so that a bad factor, if it were taken, would already be in
    // force while they are inserted.
    auto loadFactorRow = [](const char* value)
    {
        return std::string("<kqx><object refname=\"t\" type=\"kqStringIntHashTable\" root=\"true\"><var "
                           "name=\"_loadFactor\" value=\"") +
               value +
               "\"/><dictitem key=\"a\" value=\"1\"/><dictitem key=\"b\" value=\"2\"/><dictitem key=\"c\" "
               "value=\"3\"/></object></kqx>";
    };
    // Zero, a negative number, no number at all and a value above 1. The third matters on its own,
    // since every ordered comparison with it is false and a plain range test can let it through.
    static const std::string lf0 = loadFactorRow("0"), lfNeg = loadFactorRow("-1"),
                             lfNan = loadFactorRow("nan"), lfBig = loadFactorRow("2");
    // Many rows place the var after the items, where it would overwrite a state that is already
    // right. In the nested rows an inner var names the field whose items are being read: taking
    // its three integers would make the block 12 bytes, but the outer two must result, 8 bytes
    // with 2 at index 1.
    const Case rows[] = {
        {"an object list's _count is never taken from a file",
         "<kqx><object refname=\"c\" type=\"kqTestChild\"/><object refname=\"l\" type=\"kqObjectList\" "
         "root=\"true\" count=\"1\"><listitem ref=\"this.c\"/><var name=\"_count\" "
         "value=\"5\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // A count of 5 over one stored item would make later code walk four slots that were
             // never filled. The list keeps 1, and the report names the field.
             ASSERT_EQ(countOf(d, "l"), 1);
             EXPECT_NE((*static_cast<kqObjectList*>(list(d, "l")))[0], nullptr);
             EXPECT_TRUE(reported("_count"));
         }},
        {"an empty handle list keeps its count",
         "<kqx><object refname=\"l\" type=\"kqHandleList\" root=\"true\"><var name=\"_count\" "
         "value=\"7\"/></object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(countOf(d, "l"), 0); }},
        {"an empty name list keeps its count",
         "<kqx><object refname=\"l\" type=\"kqNameList\" root=\"true\"><var name=\"_count\" "
         "value=\"7\"/></object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(countOf(d, "l"), 0); }},
        {"a string list keeps its count and capacity",
         "<kqx><object refname=\"l\" type=\"kqStringRefList\" root=\"true\" count=\"1\"><listitem "
         "value=\"one\"/><var name=\"_count\" value=\"3\"/><var name=\"_capacity\" "
         "value=\"900\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_EQ(countOf(d, "l"), 1);
             EXPECT_STREQ((*static_cast<kqStringRefList*>(list(d, "l")))[0].c_str(), "one");
         }},
        {"a list's data is never taken from a file",
         "<kqx><object refname=\"l\" type=\"kqIntList\" root=\"true\" count=\"1\"><var name=\"_data\" "
         "binary=\"this.b\"/><listitem value=\"4\"/></object><binary refname=\"b\" count=\"0\"/></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             // The binary is empty, so taking it as the storage would leave the list with a count
             // and no item. The value 4 must still be readable.
             ASSERT_EQ(countOf(d, "l"), 1);
             EXPECT_EQ((*static_cast<kqIntList*>(list(d, "l")))[0], 4);
         }},
        {"a large _count over four bytes",
         "<kqx><object refname=\"l\" type=\"kqIntList\" root=\"true\" count=\"1\"><listitem value=\"4\"/>"
         "<var name=\"_count\" value=\"100000\"/></object></kqx>",
         kSuccess, [&](kqObjectDirectory* d) { EXPECT_EQ(countOf(d, "l"), 1); }},
        {"a hash table counts its own items",
         "<kqx><object refname=\"t\" type=\"kqStringIntHashTable\" root=\"true\"><dictitem key=\"a\" "
         "value=\"1\"/><var name=\"_hashItemCount\" value=\"99\"/><var name=\"_keys\" binary=\"this.b\"/>"
         "</object><binary refname=\"b\" count=\"3\"><part value=\"AQID\"/></binary></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_NE(table(d), nullptr);
             // The document claims 99 items and offers three bytes as the keys. The table keeps
             // the one item it inserted, and the lookup below shows that its keys still work.
             EXPECT_EQ(table(d)->getCount(), 1);
             int32_t v = 0;
             EXPECT_TRUE(static_cast<kqStringIntHashTable*>(table(d))->lookup(kqStringRef("a"), v));
             EXPECT_TRUE(reported("_hashItemCount"));
         }},
        {"the root class is never made",
         "<kqx><object refname=\"o\" type=\"__internalObjectBase\" root=\"true\"><var name=\"x\" "
         "value=\"1\"/></object></kqx>",
         kFailure, count(0)},
        {"a key too long to keep is skipped", longKey.c_str(), kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_NE(table(d), nullptr);
             EXPECT_EQ(table(d)->getCount(), 1);
             EXPECT_TRUE(reported("key"));
         }},
        {"a load factor of 0 keeps the default", lf0.c_str(), kSuccess, loadFactorKept},
        {"a negative load factor keeps the default", lfNeg.c_str(), kSuccess, loadFactorKept},
        {"a load factor that is not a number keeps the default", lfNan.c_str(), kSuccess, loadFactorKept},
        {"a load factor above 1 keeps the default", lfBig.c_str(), kSuccess, loadFactorKept},
        {"a list without count grows its storage geometrically", manyItems.c_str(), kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_EQ(countOf(d, "i"), 5);
             EXPECT_EQ((*static_cast<kqIntList*>(list(d, "i")))[4], 4);
             // The list has more room than its five items, which is the sign that it grows in
             // larger steps.
             EXPECT_GT(list(d, "i")->_capacity, 5) << "room for more, not one slot per item";
         }},
        {"a handle namespace of 255 characters is kept", ns255.c_str(), kSuccess,
         [&](kqObjectDirectory* d)
         { EXPECT_EQ(fieldText(named(d, "h"), "_handle"), namespaceOf(255) + ".thing"); }},
        {"a handle namespace of 256 characters clears the handle", ns256.c_str(), kSuccess,
         [&](kqObjectDirectory* d) { EXPECT_EQ(fieldText(named(d, "h"), "_handle"), "(none)"); }},
        {"a handle item with a longer namespace is not cut to fit", ns300.c_str(), kSuccess,
         [&](kqObjectDirectory* d)
         { EXPECT_EQ(fieldText(named(d, "h"), "_handles").find(namespaceOf(255)), std::string::npos); }},
        {"a typed object list never holds an object of another class",
         "<kqx><object refname=\"c\" type=\"kqTestChild\"/><object refname=\"n\" type=\"kqIntList\"/>"
         "<object refname=\"l\" type=\"kqIntListList\" root=\"true\" count=\"2\"><listitem ref=\"this.c\"/>"
         "<listitem ref=\"this.n\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_EQ(countOf(d, "l"), 2);
             auto** slots = static_cast<kqObject**>(list(d, "l")->getData());
             // The first reference leads to an object of the wrong class. It becomes null but
             // keeps its slot, so the list after it stays in place at index 1 and the count
             // remains 2.
             EXPECT_EQ(slots[0], nullptr);
             ASSERT_NE(slots[1], nullptr);
             EXPECT_STREQ(slots[1]->getClassName(), "kqIntList");
             EXPECT_TRUE(reported("kqTestChild"));
         }},
        {"a typed object list without count never holds an object of another class",
         "<kqx><object refname=\"c\" type=\"kqTestChild\"/><object refname=\"l\" type=\"kqIntListList\" "
         "root=\"true\"><listitem ref=\"this.c\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             ASSERT_NE(list(d, "l"), nullptr);
             // Accepts either an empty list or one with empty slots, so long as no slot holds an
             // object.
             for (int32_t i = 0; i < list(d, "l")->_count; ++i)
                 EXPECT_EQ(static_cast<kqObject**>(list(d, "l")->getData())[i], nullptr);
         }},
        {"a bit mask never claims more bits than its words hold",
         "<kqx><object refname=\"m\" type=\"kqBitMask\" root=\"true\" count=\"1\"><listitem value=\"5\"/>"
         "<var name=\"_bitCount\" value=\"100000\"/></object></kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             auto* m = static_cast<kqBitMask*>(named(d, "m"));
             ASSERT_NE(m, nullptr);
             // One stored word gives 32 bits, whatever the document claims. The word is 5, so bit
             // 0 is set. Bit 99999 lies within the claimed 100000 but far outside the word, and
             // must read as clear.
             EXPECT_EQ(m->getBitCount(), 32u);
             EXPECT_TRUE(m->testBit(0));
             EXPECT_FALSE(m->testBit(99999));
             EXPECT_TRUE(reported("_bitCount"));
         }},
        {"a var inside a block's items never moves the block under them",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_memory\" count=\"2\">"
         "<arrayitem value=\"1\"/><var name=\"_memory\" count=\"3\"><arrayitem value=\"5\"/><arrayitem "
         "value=\"6\"/><arrayitem value=\"7\"/></var><arrayitem value=\"2\"/></var></object></kqx>",
         kSuccess, memoryIs(8, 1, 2)},
        {"a var inside a vector's items never moves the vector under them",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_vector\" count=\"1\">"
         "<var name=\"_vector\" count=\"4\"><vectoritem value=\"1\"/><vectoritem value=\"1\"/><vectoritem "
         "value=\"1\"/><vectoritem value=\"1\"/></var><vectoritem value=\"0.5\"/></var></object></kqx>",
         kSuccess, vectorIs(1, 0, 0.5f)},
        {"a pool's storage is never taken from a file",
         "<kqx><object refname=\"b\" type=\"kqPoolBucket\"><var name=\"_count\" value=\"50\"/></object>"
         "<object refname=\"i\" type=\"kqIndexPool\"><var name=\"_data\" count=\"1\"><arrayitem value=\"7\"/>"
         "</var><var name=\"_allocatedCount\" value=\"3\"/></object><object refname=\"p\" "
         "type=\"kqHandlesPool\" "
         "root=\"true\"><var name=\"_bucket\" ref=\"this.b\"/><var name=\"_indices\" "
         "ref=\"this.i\"/></object>"
         "</kqx>",
         kSuccess,
         [&](kqObjectDirectory* d)
         {
             auto* p = static_cast<kqPool*>(named(d, "p"));
             ASSERT_NE(p, nullptr);
             // The document builds a bucket and an index pool and tries to hand both to the pool.
             // Neither may arrive, and the pool must report nothing as allocated.
             EXPECT_EQ(p->_bucket, nullptr);
             EXPECT_EQ(p->getAllocatedCount(), 0u);
             EXPECT_TRUE(reported("_bucket"));
             EXPECT_TRUE(reported("_indices"));
             // Writes the pool out again to check the other direction: fields that are refused on
             // reading are not written either.
             std::string written = writeToText(d, "ram:/again.kqx");
             EXPECT_EQ(written.find("_bucket"), std::string::npos);
             EXPECT_EQ(written.find("_indices"), std::string::npos) << "nor written to one";
         }},
        {"a typed memory block without count is sized by its items",
         "<kqx><object refname=\"a\" type=\"kqAllKinds\" root=\"true\"><var name=\"_memory\"><arrayitem "
         "value=\"8\"/><arrayitem value=\"9\"/></var></object></kqx>",
         kSuccess, memoryIs(8, 1, 9)},
    };
    for (const Case& row : rows)
    {
        SCOPED_TRACE(row.name);
        kqReportCapture::start();
        // Empties the reports so that a complaint from an earlier row cannot satisfy a check of
        // this one.
        kqReportCapture::texts().clear();
        kqResult result;
        kqObjectDirectory* d = readText(row.text, "ram:/file.kqx", &result);
        kqReportCapture::stop();
        EXPECT_EQ(result, row.result);
        // The check runs before the release, as it looks into objects that the directory holds.
        row.check(d);
        d->release();
    }
}

} // namespace Vyx::Core::Test
