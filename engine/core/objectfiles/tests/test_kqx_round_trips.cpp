// What a .kqx round trip must carry through unchanged: memory-handle blocks, object-keyed
// hash tables, and the depth-first order in which objects are written.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core::Test
{

namespace
{

kqObject* named(kqObjectDirectory* d, const char* name)
{
    return d->getObjectByName(kqName(name));
}

// The refname of every object element, in document order.
std::vector<std::string> writtenOrder(const std::string& text)
{
    std::vector<std::string> names;
    const std::string tag = "<object refname=\"";
    // A plain text search, no XML parsing: the name runs from behind the opening quote to the next
    // quote, so an element starting with refname="A" yields A. Searching on from at + 1 steps past
    // the match just handled, which is what ends the loop.
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
    {
        size_t from = at + tag.size();
        names.push_back(text.substr(from, text.find('"', from) - from));
    }
    return names;
}

} // namespace

using KqxRoundTrip = BlockCountedTest;

TEST_F(KqxRoundTrip, AMemoryHandleFieldKeepsItsBytes)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    std::vector<uint8_t> written;
    auto* all = makeAllKindsWithMemoryHandle(1600, 3, written); // more than one part
    ASSERT_EQ(written.size(), 1600u);
    d->appendNamedObject(all, kqName("all"));

    std::string text = writeToText(d, "ram:/handles.kqx");
    EXPECT_NE(text.find("<var name=\"_memHandle\" binary=\"this.binary"), std::string::npos) << text;
    kqResult result;
    kqObjectDirectory* back = readText(text, "ram:/handles.kqx", &result);
    ASSERT_EQ(result, kSuccess);
    auto* all2 = static_cast<kqAllKinds*>(named(back, "all"));
    ASSERT_NE(all2, nullptr);
    // The field's address is the place inside the object where the handle is stored, so one
    // dereference gives the handle. The handle itself differs from the one written; the bytes
    // behind it are what must agree.
    void* handle = *static_cast<void**>(all2->getMeta()->getField("_memHandle")->address(all2));
    ASSERT_NE(handle, nullptr) << "a handle field read back as null";
    EXPECT_EQ(handleBytes(handle), written);
    EXPECT_EQ(writeToText(back, "ram:/handles.kqx"), text) << "written again, the same text";

    back->release();
    all->release();
    d->release();
}

TEST_F(KqxRoundTrip, ObjectKeyedHashTablesKeepTheirItems)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqTestChild* key = kqTestChild::instantiateFromPool();
    kqTestChild* other = kqTestChild::instantiateFromPool();
    key->_value = 11;
    other->_value = 12;
    auto* counted = kqObjectIntHashTable::instantiateFromPool();
    counted->activate(4);
    // This table takes its key as a kqTRef, the other one as a bare pointer. The test keeps its
    // own references to key and other until the text has been written and compared, so the bare
    // keys stay valid meanwhile.
    counted->insert(kqTRef<kqObject>(key), 42);
    auto* plain = kqNonRefCountedObjectIntHashTable::instantiateFromPool();
    plain->activate(4);
    plain->insert(key, 5);
    plain->insert(other, 6);
    // The object in key is not appended to the directory. It reaches the file through the tables
    // and is written under its class name, which is why the items below say this.kqTestChild,
    // while other has a name of its own and appears as this.other.
    d->appendNamedObject(counted, kqName("counted"));
    d->appendNamedObject(plain, kqName("plain"));
    d->appendNamedObject(other, kqName("other"));

    std::string text = writeToText(d, "ram:/keys.kqx");
    kqResult result;
    kqObjectDirectory* back = readText(text, "ram:/keys.kqx", &result);
    ASSERT_EQ(result, kSuccess) << text;
    auto* counted2 = static_cast<kqObjectIntHashTable*>(named(back, "counted"));
    auto* plain2 = static_cast<kqNonRefCountedObjectIntHashTable*>(named(back, "plain"));
    auto* other2 = static_cast<kqTestChild*>(named(back, "other"));
    ASSERT_TRUE(counted2 && plain2 && other2);
    ASSERT_EQ(counted2->getCount(), 1) << text;
    ASSERT_EQ(plain2->getCount(), 2) << text;
    // The key read back is the object the file made, shared by both tables.
    kqObject* key2 = nullptr;
    // Items lie scattered over the table's slots, so the whole capacity is scanned and free slots
    // are skipped. With a count of one, the one valid slot holds the key.
    for (uint32_t i = 0; i < counted2->getCapacity(); ++i)
        if (counted2->isValid(i))
            key2 = counted2->keyAt(i).get();
    ASSERT_NE(key2, nullptr);
    EXPECT_EQ(static_cast<kqTestChild*>(key2)->_value, 11);
    int32_t value = 0;
    // The key taken out of the first table is looked up in the second as well. Finding 5 there
    // shows that both tables received the same object and not two equal ones.
    EXPECT_TRUE(counted2->lookup(kqTRef<kqObject>(key2), value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(plain2->lookup(key2, value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(plain2->lookup(other2, value));
    EXPECT_EQ(value, 6);
    // Written again, the same items; their slot order follows the key addresses.
    std::string again = writeToText(back, "ram:/keys.kqx");
    for (const char* item : {"<dictitem key=\"this.kqTestChild\" value=\"42\"/>",
                             "<dictitem key=\"this.kqTestChild\" value=\"5\"/>",
                             "<dictitem key=\"this.other\" value=\"6\"/>"})
        EXPECT_NE(again.find(item), std::string::npos) << item << "\n" << again;

    // A key that names no object is dropped with a warning, the other items kept.
    kqReportCapture::start();
    // The element announces two items, but the first key matches no refname in the document. The
    // read still succeeds, and the count of one below shows that the announced number does not
    // create an empty item. Capturing began before the read so that the warning can be searched
    // for.
    kqObjectDirectory* partial =
        readText("<kqx><object refname=\"c\" type=\"kqTestChild\"/>"
                 "<object refname=\"t\" type=\"kqObjectIntHashTable\" root=\"true\" count=\"2\">"
                 "<dictitem key=\"this.missing\" value=\"1\"/><dictitem key=\"this.c\" value=\"2\"/>"
                 "</object></kqx>",
                 "ram:/partial.kqx", &result);
    ASSERT_EQ(result, kSuccess);
    auto* t = static_cast<kqObjectIntHashTable*>(named(partial, "t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getCount(), 1);
    bool warned = false;
    for (const std::string& line : kqReportCapture::texts())
        warned = warned || line.find("this.missing") != std::string::npos;
    kqReportCapture::stop();
    EXPECT_TRUE(warned);

    partial->release();
    back->release();
    counted->release();
    plain->release();
    key->release();
    other->release();
    d->release();
}

TEST_F(KqxRoundTrip, ObjectsAreWrittenDepthFirst)
{
    // A -> [B, C], B -> [D]: each object comes before the objects it reaches, and a reached
    // object's own objects come before its later siblings.
    struct Case
    {
        const char* what;
        bool directoryHoldsD; // D also a directory object, after A
        const char* order;
    };
    const Case cases[] = {
        {"one directory object", false, "A, B, D, C"},
        {"a directory object reached from an earlier one", true, "A, B, D, C"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* a = kqObjectList::instantiateFromPool();
        auto* b = kqObjectList::instantiateFromPool();
        auto* cc = kqTestChild::instantiateFromPool();
        auto* dd = kqKqxHolder::instantiateFromPool(nullptr);
        // The order of these appends decides the result. A holds B before C, and B holds D: going
        // depth first gives A, B, D, C, while going level by level would give A, B, C, D.
        a->append(b);
        a->append(cc);
        b->append(dd);
        d->appendNamedObject(a, kqName("A"));
        if (c.directoryHoldsD)
            d->appendNamedObject(dd, kqName("D"));
        // Unnamed objects take their class names: one class each tells them apart.
        std::string text = writeToText(d, "ram:/order.kqx");
        std::string got;
        // Turns class names back into the letters of the picture above. In the second case D has a
        // refname of its own and passes through the chain unchanged; in the first it is written as
        // kqKqxHolder and becomes D here.
        for (const std::string& n : writtenOrder(text))
            got += std::string(got.empty() ? "" : ", ") +
                   (n == "kqObjectList" ? "B" : n == "kqTestChild" ? "C" : n == "kqKqxHolder" ? "D" : n);
        EXPECT_EQ(got, c.order) << text;
        a->release();
        b->release();
        cc->release();
        dd->release();
        d->release();
    }
}

} // namespace Vyx::Core::Test
