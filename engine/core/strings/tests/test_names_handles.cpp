/*
 * These tests follow a handle from its text to its record and on to the object bound to it. A name
 * compares by a hash that ignores case, a handle name pairs two such names, and the manager keeps
 * one counted record for each pair in its table. Handles made without naming a manager go to the
 * current one, which the fixture supplies, or to a singleton started on demand. A bound object
 * carries one reference from the manager, so the tests watch reference counts, table counts and
 * object flags together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqVector.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/system/kqReportHandler.h"
#include "support_handle_objects.h"

using namespace Vyx::Core;
using VyxTest::HandleObject;

TEST(Name, CaseInsensitiveAndHashOnlyAreTheSameKey)
{
    kqName a("Runtime"), b("runtime");
    EXPECT_EQ(a, b);
    // The two spellings are separate interned texts, so equality can only come from the hash,
    // which ignores case.
    EXPECT_NE(a._string, b._string);
    kqTUHashTable<kqName, int32_t> table;
    table.activate(8);
    table.insert(kqName("runtime"), 5);
    int32_t v = 0;
    // A key built from a bare hash finds the entry stored under a text, since 5 was inserted as
    // "runtime" and is looked up by the hash of "RUNTIME".
    EXPECT_TRUE(table.lookup(kqName::fromHash(kqNameHash("RUNTIME")), v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(table.lookup(kqName(), v));
    // A null text hashes to 0, unlike the empty text, whose hash is the starting value 0x811c9dc5.
    EXPECT_EQ(kqName(static_cast<const char*>(nullptr)).getHash(), 0u);
    kqName set;
    set.set(kqStringRef("Mixed"));
    EXPECT_EQ(set.getHash(), kqNameHash("mixed"));
}

TEST(Name, HashIsTheCaseInsensitiveStringHash)
{
    // Golden 32-bit FNV-1a values of the lower-cased texts.
    struct Case
    {
        const char* text;
        uint32_t hash;
    } cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"A", 0xe40c292cu},
                 {"foobar", 0xbf9cf968u}, {"FooBar", 0xbf9cf968u}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(kqNameHash(c.text), c.hash) << c.text;
        EXPECT_EQ(kqName(c.text).getHash(), kqHashStringNoCase(c.text, kFnv1aBasis32)) << c.text;
    }
    // The same as the system byte hash over the lowered text; the plain string hash differs.
    for (const char* text : {"Runtime", "VertexFormat", "songs.Intro", "\xc9t\xe9"})
    {
        std::string lowered(text);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes such as 0xc9 become where char is signed.
        for (char& ch : lowered)
            ch = char(tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(kqName(text).getHash(), kqFnv1aHash32(lowered.data(), int(lowered.size()), kFnv1aBasis32))
            << text;
    }
    EXPECT_NE(kqName("Runtime").getHash(), kqHashString("Runtime"));
}

TEST(HandleName, SplitText)
{
    // The split is at the first full stop, so "a.b.c" gives "a" and "b.c". The parts are appended
    // to what the buffers hold, and a text without a full stop appends nothing. The namespace part
    // is capped at 255 characters: 300 become 255, while the name after the full stop is still
    // found.
    struct Case
    {
        std::string text;
        std::string ns, name; // appended to "<" and ">"
    } cases[] = {{"songs.Intro", "<songs", ">Intro"},
                 {"a.b.c", "<a", ">b.c"},
                 {".x", "<", ">x"},
                 {"nodot", "<", ">"},
                 {std::string(300, 'n') + ".tail", "<" + std::string(255, 'n'), ">tail"}};
    for (const Case& c : cases)
    {
        kqStringBuffer ns, name;
        ns.set("<");
        name.set(">");
        kqSplitHandleNameText(c.text.c_str(), ns, name);
        EXPECT_EQ(std::string(ns.c_str()), c.ns) << c.text.size();
        EXPECT_EQ(std::string(name.c_str()), c.name) << c.text.size();
    }
    // Eight bytes hold seven characters and the terminator, so "namespace" becomes "namespa" and
    // "namename" becomes "namenam".
    kqStackStringBuf<8> smallNs, smallName; // bounded buffers cut, never overrun
    kqSplitHandleNameText("namespace.namename", smallNs, smallName);
    EXPECT_STREQ(smallNs.c_str(), "namespa");
    EXPECT_STREQ(smallName.c_str(), "namenam");
    EXPECT_TRUE(smallNs.guardIntact());
    EXPECT_TRUE(smallName.guardIntact());
    // A null text leaves both buffers as they were.
    kqSplitHandleNameText(nullptr, smallNs, smallName);
    EXPECT_STREQ(smallNs.c_str(), "namespa");
}

TEST(HandleName, LongestPartsKeepTheirWholeText)
{
    std::string ns(kqHandleName::kMaxPartLength, 'n'), name(kqHandleName::kMaxPartLength, 'm');
    kqHandleName n;
    ASSERT_EQ(n.setFromText((ns + "." + name).c_str()), kSuccess);
    EXPECT_EQ(std::string(n.getText().c_str()), ns + "." + name);
    // A short text after the longest one must replace both parts whole, with nothing left over
    // from before.
    ASSERT_EQ(n.setFromText("short.x"), kSuccess);
    EXPECT_STREQ(n.getText(), "short.x");
}

TEST(HandleName, SetFromText)
{
    kqHandleName n;
    ASSERT_EQ(n.setFromText("textures.Wood"), kSuccess);
    EXPECT_STREQ(n._ns.getText(), "textures");
    EXPECT_STREQ(n._name.getText(), "Wood");
    ASSERT_EQ(n.setFromText("Stone"), kSuccess);
    EXPECT_STREQ(n._ns.getText(), "textures"); // without a full stop the namespace stays
    EXPECT_STREQ(n._name.getText(), "Stone");
    EXPECT_STREQ(n.getText(), "textures.Stone");
    ASSERT_EQ(n.setFromText("a.0x1f"), kSuccess);
    EXPECT_STREQ(n._name.getText(), "0x1f"); // not read as hexadecimal here
    // The key holds the namespace hash in the upper 32 bits and the name hash in the lower 32.
    EXPECT_EQ(n.getKey(), (uint64_t(kqNameHash("a")) << 32) | kqNameHash("0x1f"));
    std::string longPart(1000, 'n');
    // A part of 1000 characters is refused rather than cut, and the refusal leaves the namespace
    // set before it in place.
    EXPECT_EQ(n.setFromText((longPart + ".x").c_str()), kFailure);
    EXPECT_STREQ(n._ns.getText(), "a");
}

TEST(HandleName, IsHandleNameText)
{
    // Only the part before the full stop is limited: 255 characters pass and 256 fail. A lone "."
    // counts as a handle name, although both its parts are empty.
    struct Case
    {
        std::string text;
        bool expected;
    } cases[] = {{"a.b", true},
                 {"ab", false},
                 {".", true},
                 {std::string(255, 'x') + ".y", true},
                 {std::string(256, 'x') + ".y", false}};
    for (const Case& c : cases)
        EXPECT_EQ(kqIsHandleNameText(c.text.c_str()), c.expected) << c.text.size();
    EXPECT_FALSE(kqIsHandleNameText(nullptr));
}

// Gives a test its own current manager and collects report output in a string. The manager is a
// member, so it outlives the locals of the test body; that is why tests unbind their stack objects
// before they return.
class HandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text is static and survives from test to test, so it is emptied here. It has to be
        // static because the output function is a plain function pointer, and a lambda with
        // captures cannot convert to one.
        warnings().clear();
        previous = kqReportHandler::getOutputFunction();
        kqReportHandler::setOutputFunction(
            [](int, const char* text)
            {
                warnings() += text;
                return 0;
            });
    }
    void TearDown() override { kqReportHandler::setOutputFunction(previous); }
    static std::string& warnings()
    {
        static std::string w;
        return w;
    }
    kqReportHandler::OutputFunction previous = nullptr;
    kqObjectHandleManager manager;
};

// A part known only by its hash is written as lower-case hexadecimal without leading zeros, so 26
// becomes "0x1a". Reading returns the number of characters consumed, here the whole text, and
// gives back an equal handle.
TEST_F(HandleTest, TextFormsGolden)
{
    struct Case
    {
        kqName ns, name;
        const char* text;
    } cases[] = {
        {kqName("textures"), kqName("Wood"), "textures.Wood"},
        {kqName("textures"), kqName::fromHash(26), "textures.0x1a"},
        {kqName::fromHash(0xabc), kqName("Wood"), "0xabc.Wood"},
        {kqName::fromHash(0x10), kqName::fromHash(0xdeadbeef), "0x10.0xdeadbeef"},
    };
    for (const Case& c : cases)
    {
        kqHandle h = manager.getHandle(kqHandleName(c.ns, c.name));
        EXPECT_STREQ(h.getText(), c.text);
        kqHandle back;
        EXPECT_EQ(back.setFromText(c.text), strlen(c.text));
        EXPECT_EQ(back, h) << c.text;
    }
    EXPECT_STREQ(kqHandle().getText(), "0x0.0x0");
}

// A part whose text begins with "0x" would read back as a bare hash, and a namespace holding
// a full stop would end at it, each naming another handle: the text form carries such a
// part's hash, so the text names the same handle.
TEST_F(HandleTest, HexLookingTextsWriteTheirHashAndReadBackTheSameHandle)
{
    // The cases cover either part or both looking like hexadecimal, an upper-case "0X", digits
    // that are not hexadecimal, and a value of 64 bits that could not fit a 32-bit hash.
    struct Case
    {
        kqName ns, name;
    } cases[] = {
        {kqName("textures"), kqName("0x1f")},
        {kqName("0xabc"), kqName("Wood")},
        {kqName("0x10"), kqName("0xdeadbeef")},
        {kqName("0x"), kqName("0xzz")},
        {kqName("0X1"), kqName("0xZZ")},
        {kqName("0x123456789abcdef0"), kqName("0x0")},
        // A namespace holding a full stop would end at it when read back.
        {kqName("sheets.hud"), kqName("0x1f.png")},
        {kqName("a."), kqName(".b")},
    };
    for (const Case& c : cases)
    {
        kqHandle h = manager.getHandle(kqHandleName(c.ns, c.name));
        std::string text = h.getText().c_str();
        kqHandle back;
        EXPECT_EQ(back.setFromText(text.c_str()), text.size());
        EXPECT_EQ(back, h) << text;
        // Both part hashes are compared with the original names too, so a mix-up between namespace
        // and name would show even if the handles compared equal.
        EXPECT_EQ(back.getNamespace().getHash(), c.ns.getHash()) << text;
        EXPECT_EQ(back.getName().getHash(), c.name.getHash()) << text;
    }
    kqHandle named = manager.getHandle(kqHandleName(kqName("textures"), kqName("0x1f")));
    char expected[64];
    snprintf(expected, sizeof expected, "textures.0x%x", kqName("0x1f").getHash());
    EXPECT_STREQ(named.getText(), expected);
}

TEST_F(HandleTest, LongTextsReadAndWriteWhole)
{
    // Parts over any fixed buffer: the text form is never cut, so it reads back the same.
    std::string text = std::string(1500, 'n') + "." + std::string(1600, 'm');
    kqHandle h;
    EXPECT_EQ(h.setFromText(text.c_str()), text.size());
    ASSERT_FALSE(h.isNull());
    EXPECT_EQ(std::string(h.getText().c_str()), text);
    kqHandle back;
    back.setFromText(h.getText());
    EXPECT_EQ(back, h);
    // Leading zeros are accepted when a hash is read but not written again: "0x00000000001f" is
    // read as 0x1f and comes back as "0x1f".
    std::string hashed = "0x00000000001f." + std::string(3000, 'z');
    kqHandle hashedHandle;
    hashedHandle.setFromText(hashed.c_str());
    EXPECT_EQ(hashedHandle.getNamespace().getHash(), 0x1fu);
    EXPECT_EQ(std::string(hashedHandle.getText().c_str()), "0x1f." + std::string(3000, 'z'));
}

TEST_F(HandleTest, ReadingNullFormsAndTextsWithoutFullStop)
{
    kqHandle h = manager.getHandle("ns.kept");
    for (const char* nullText : {"", "0", "(null)"})
    {
        // Starting from a copy of a live handle shows that reading a null form really clears it.
        kqHandle n = h;
        EXPECT_EQ(n.setFromText(nullText), strlen(nullText));
        EXPECT_TRUE(n.isNull());
    }
    kqHandle n = h;
    EXPECT_EQ(n.setFromText(nullptr), 0u);
    EXPECT_TRUE(n.isNull());
    n = h;
    // Without a full stop the five characters are consumed but the handle keeps its old value.
    // Asking the manager for the same text gives a null handle instead.
    EXPECT_EQ(n.setFromText("nodot"), 5u);
    EXPECT_EQ(n, h);
    EXPECT_TRUE(manager.getHandle("nodot").isNull());
}

TEST_F(HandleTest, NewRecordCountsTableAndCallerAndRetires)
{
    kqHandleName name(kqName("songs"), kqName("Intro"));
    {
        kqHandle h = manager.getHandle(name);
        ASSERT_FALSE(h.isNull());
        // A new record counts two references, one for the table and one for the caller; the copy
        // makes it three. When both handles go, only the table's reference remains, and the record
        // then leaves the table and returns to the pool.
        EXPECT_EQ(h.getData()->refs.load(), 2u);
        EXPECT_EQ(manager._handleTable->getCount(), 1);
        kqHandle copy = h;
        EXPECT_EQ(h.getData()->refs.load(), 3u);
    }
    EXPECT_EQ(manager._handleTable->getCount(), 0);
    EXPECT_TRUE(manager.lookupHandle(name).isNull());
    EXPECT_EQ(manager._handlePool->getAllocatedCount(), 0u);
}

TEST_F(HandleTest, HashOnlyRecordLearnsTexts)
{
    // The first request knows the names only by hash. The later one has the same hashes, so it
    // finds the same record and supplies its texts, which the first handle then shows as well.
    kqHandleName hashes(kqName::fromHash(kqNameHash("songs")), kqName::fromHash(kqNameHash("intro")));
    kqHandle first = manager.getHandle(hashes);
    EXPECT_FALSE(first.getName().hasText());
    kqHandle second = manager.getHandle(kqHandleName(kqName("songs"), kqName("Intro")));
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first.getName().getText(), "Intro");
    EXPECT_STREQ(first.getText(), "songs.Intro");
}

// Adding a second object under a taken name keeps the record and swaps the object in it. The old
// handle therefore reaches b, a falls back to its single starting reference, and the check reports
// the clash by name.
TEST_F(HandleTest, AddWithCheckWarnsAndReplaces)
{
    HandleObject a, b;
    kqHandleName name(kqName("fx"), kqName("Spark"));
    kqHandle ha = manager.add(&a, name, true);
    EXPECT_EQ(a.refs(), 2);
    EXPECT_TRUE(warnings().empty());
    kqHandle hb = manager.add(&b, name, true);
    EXPECT_NE(warnings().find("fx.Spark handle"), std::string::npos) << warnings();
    EXPECT_NE(warnings().find("already added."), std::string::npos);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(ha.getObject(), &b);
    EXPECT_EQ(a.refs(), 1);
    EXPECT_EQ(b.refs(), 2);
    EXPECT_EQ(manager.getBoundObjectCount(), 1);
    EXPECT_EQ(manager.unbindObject(&b), kSuccess);
    EXPECT_EQ(b.refs(), 1);
}

TEST_F(HandleTest, AddUnderSecondNameUnbindsFirst)
{
    HandleObject a;
    // An object is bound under one name at a time. The second add clears the first handle and
    // moves the manager's reference, so the count is 2 and not 3.
    kqHandle first = manager.add(&a, kqHandleName(kqName("n"), kqName("one")), false);
    kqHandle second = manager.add(&a, kqHandleName(kqName("n"), kqName("two")), false);
    EXPECT_EQ(first.getObject(), nullptr);
    EXPECT_EQ(second.getObject(), &a);
    EXPECT_EQ(a.refs(), 2);
    EXPECT_EQ(manager.getHandleForObject(&a), second);
    manager.unbindObject(&a);
}

TEST_F(HandleTest, RuntimeHandlesNumberFromOne)
{
    HandleObject a, b;
    kqHandle ha, hb;
    // An object without a name gets the next free number in the "runtime" namespace. Asking again
    // for an object already bound returns its existing handle and uses up no number, so after two
    // objects the counter stands at 3.
    ha.setObject(&a);
    hb.setObject(&b);
    EXPECT_STREQ(ha.getText(), "runtime.0x1");
    EXPECT_STREQ(hb.getText(), "runtime.0x2");
    EXPECT_TRUE(a.hasHandle());
    kqHandle again;
    again.setObject(&a);
    EXPECT_EQ(again, ha);
    EXPECT_EQ(manager._runtimeHandleId, 3u);
    manager.unbindObject(&a);
    manager.unbindObject(&b);
    EXPECT_FALSE(a.hasHandle());
}

TEST_F(HandleTest, RuntimeNumbersNeverWrapIntoReuse)
{
    HandleObject a, b;
    // The last 32-bit number can still be given out. The request after it gets a null handle and a
    // warning, because starting again at 1 could name an object that is still bound.
    manager._runtimeHandleId = 0xFFFFFFFFu;
    kqHandle ha;
    ha.setObject(&a);
    EXPECT_STREQ(ha.getText(), "runtime.0xffffffff");
    kqHandle hb;
    hb.setObject(&b);
    EXPECT_TRUE(hb.isNull());
    EXPECT_FALSE(b.hasHandle());
    EXPECT_NE(warnings().find("runtime handle values have overflowed!"), std::string::npos);
    manager.unbindObject(&a);
}

TEST_F(HandleTest, UnbindFailures)
{
    HandleObject a;
    EXPECT_EQ(manager.unbindObject(&a), kFailure);
    EXPECT_EQ(manager.unbindName(kqHandleName(kqName("no"), kqName("such"))), kFailure);
    // Unbinding by name fails for an unknown name but succeeds for a record that exists, even with
    // no object bound to it.
    kqHandle h = manager.getHandle("some.name");
    EXPECT_EQ(manager.unbindName(h.getHandleName()), kSuccess);
    // An empty name is refused with a null handle, and no reference is taken on the object.
    EXPECT_TRUE(manager.add(&a, kqHandleName(), true).isNull());
    EXPECT_EQ(a.refs(), 1);
}

// The manager's own reference does not keep an object alive. The count goes from 1 to 2 on
// binding, and the release brings it back to 1, held by the manager alone. That destroys the
// object, and the handle then reads as empty.
TEST_F(HandleTest, ReleasingOtherReferencesDestroysBoundObject)
{
    bool destroyed = false;
    auto* object = new HandleObject;
    object->onHeap = true;
    object->onDestroy = [&] { destroyed = true; };
    kqHandle h;
    h.setObject(object);
    EXPECT_EQ(manager.getBoundObjectCount(), 1);
    object->release();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager.getBoundObjectCount(), 0);
    EXPECT_EQ(h.getObject(), nullptr);
}

TEST_F(HandleTest, ListedNamespaces)
{
    HandleObject a, b, c;
    kqStringRef ns("vertexformat");
    // Listing a namespace twice keeps one entry, so three calls leave a count of 2.
    manager.addNamespace(ns);
    manager.addNamespace(kqStringRef("vertexformat"));
    manager.addNamespace(kqStringRef("shader"));
    EXPECT_EQ(manager._systemNamespaces->getCount(), 2);
    manager.add(&a, kqHandleName(kqName("VertexFormat"), kqName("p")), false);
    manager.add(&b, kqHandleName(kqName("vertexformat"), kqName("q")), false);
    manager.add(&c, kqHandleName(kqName::fromHash(kqNameHash("vertexformat")), kqName("r")), false);
    HandleObject none;
    EXPECT_FALSE(manager.isInListedNamespace(&none));
    // Membership goes by the interned text and not by the hash. That makes "VertexFormat" a
    // stranger to the listed "vertexformat", although the two are equal as names.
    EXPECT_TRUE(manager.isInListedNamespace(&b));
    EXPECT_FALSE(manager.isInListedNamespace(&a)); // same name, other interned text
    manager.removeNamespace(ns);
    EXPECT_FALSE(manager.isInListedNamespace(&b));
    for (HandleObject* o : {&a, &b, &c})
        manager.unbindObject(o);
}

TEST_F(HandleTest, DeactivationUnbindsEverything)
{
    HandleObject a;
    {
        // While it lives, this manager is current in place of the fixture's, so setObject binds
        // here. Its destruction has to give the object's reference back and clear the handle flag.
        kqObjectHandleManager inner;
        kqHandle h;
        h.setObject(&a);
        EXPECT_EQ(a.refs(), 2);
    }
    EXPECT_EQ(a.refs(), 1);
    EXPECT_FALSE(a.hasHandle());
}

TEST(HandleManagerDeactivation, UnbindsEntriesThatWrappedRoundTheTable)
{
    // Two objects whose home is the last slot: the second wraps round to slot 0, and
    // unbinding the first shifts it back behind a walk from the top.
    constexpr uint32_t kCapacity = 9; // not a power of two: objects are 16-byte aligned
    // The candidates stay alive during the search so that no address is handed out twice. The
    // limit of 4096 ends the loop if too few objects hash to slot 8.
    std::vector<std::unique_ptr<HandleObject>> candidates;
    std::vector<HandleObject*> lastSlot;
    while (lastSlot.size() < 2 && candidates.size() < 4096)
    {
        candidates.push_back(std::make_unique<HandleObject>());
        HandleObject* o = candidates.back().get();
        if (kqHashKey<kqObject*>::hash(o) % kCapacity == kCapacity - 1)
            lastSlot.push_back(o);
    }
    ASSERT_EQ(lastSlot.size(), 2u);
    {
        kqObjectHandleManager inner(kCapacity, kCapacity, true);
        ASSERT_EQ(inner._objectToHandleTable->getCapacity(), kCapacity);
        for (HandleObject* o : lastSlot)
        {
            // The handle dies at the end of the pass but the binding stays, as the count of 2
            // below shows.
            kqHandle h;
            h.setObject(o);
            ASSERT_FALSE(h.isNull());
        }
        // A filled slot 0 proves the wrap: the first object took slot 8, and the second found it
        // occupied and moved on.
        ASSERT_TRUE(inner._objectToHandleTable->isValid(0));
        EXPECT_EQ(inner.getBoundObjectCount(), 2);
    }
    for (HandleObject* o : lastSlot)
    {
        EXPECT_EQ(o->refs(), 1);
        EXPECT_FALSE(o->hasHandle());
    }
}

TEST(HandlesPool, ReturnedRecordIsReset)
{
    kqHandlesPool pool;
    // In this mode a record gives up its names as it returns to the pool, instead of keeping their
    // texts alive until it is used again.
    pool._resetMode = true;
    kqHandle::Data* record = pool.allocate();
    ASSERT_NE(record, nullptr);
    record->refs = 5;
    record->_name = kqName("pooled-name");
    record->_ns = kqName("pooled-ns");
    auto* entry = kqStringPoolEntry::fromText(record->_name.getText());
    // This extra reference keeps the entry readable after the record is released. The count goes
    // from 2, the record and this one, to 1.
    kqStringRef hold = record->_name._string;
    EXPECT_EQ(entry->refs.load(), 2u);
    pool.release(record);
    EXPECT_EQ(entry->refs.load(), 1u);
    kqHandle::Data* again = pool.allocate();
    // The same record comes back, so the zero count and empty names show that the reset happened,
    // not that a fresh record was given.
    EXPECT_EQ(again, record);
    EXPECT_EQ(again->refs.load(), 0u);
    EXPECT_TRUE(again->_name.isEmpty());
    EXPECT_FALSE(again->_ns.hasText());
}

TEST_F(HandleTest, HandleVectorsDropHandlesTheyCut)
{
    kqVector<kqHandle> handles;
    handles.append(manager.getHandle("vec.one"));
    handles.append(manager.getHandle("vec.two"));
    // Growing fills the new places with null handles, which add nothing to the table. Cutting back
    // to one must destroy "vec.two" so that its record can retire.
    handles.setCount(4);
    EXPECT_TRUE(handles[3].isNull());
    EXPECT_EQ(manager._handleTable->getCount(), 2);
    handles.setCount(1);
    EXPECT_EQ(manager._handleTable->getCount(), 1); // "vec.two" retired
    EXPECT_STREQ(handles[0].getText(), "vec.one");
}

TEST(HandleManagerFixed, FullPoolGivesNullHandles)
{
    // Two records fill this manager, and a third request gets a null handle instead of more room.
    // Dropping a retires its record, and "f.c" can then be made in its place.
    kqObjectHandleManager manager(4, 2, true);
    kqHandle a = manager.getHandle("f.a");
    kqHandle b = manager.getHandle("f.b");
    kqHandle c = manager.getHandle("f.c");
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(c.isNull());
    a = kqHandle();
    EXPECT_FALSE(manager.getHandle("f.c").isNull());
}

TEST(HandleWithoutManager, MakingAHandleStartsTheManagerSingleton)
{
    // No manager may be running here, or the handle below would use that one and the singleton
    // would never start.
    ASSERT_EQ(kqObjectHandleManager::getCurrent(), nullptr);
    HandleObject object;
    {
        kqHandle named(kqHandleName(kqName("songs"), kqName("intro")));
        kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent();
        ASSERT_NE(manager, nullptr) << "the handle reached the manager through its singleton";
        EXPECT_EQ(kqTSingleton<kqObjectHandleManager>::getInstanceIfCreated(), manager);
        ASSERT_FALSE(named.isNull());
        EXPECT_STREQ(named.getText(), "songs.intro");
        kqHandle again;
        again.setFromText("songs.intro");
        EXPECT_EQ(again, named);
        kqHandle runtime;
        runtime.setObject(&object);
        EXPECT_FALSE(runtime.isNull());
        EXPECT_TRUE(object.hasHandle());
        EXPECT_EQ(manager->getBoundObjectCount(), 1);
    }
    // The handles above are gone by now, so this release ends the singleton and the object gets
    // its reference back. The lookup used here does not create an instance by itself.
    kqTSingleton<kqObjectHandleManager>::getInstanceIfCreated()->release();
    EXPECT_EQ(kqObjectHandleManager::getCurrent(), nullptr);
    EXPECT_FALSE(object.hasHandle());
    EXPECT_EQ(object.refs(), 1);
    // Unbinding and dropping handles never start one.
    kqUnbindObjectHandle(&object);
    EXPECT_EQ(kqObjectHandleManager::getCurrent(), nullptr);
}

TEST(HandleWithoutManager, AHandleHeldPastItsManagerStaysReadableAndDropsSafely)
{
    // Handles made before a Core starts reach the singleton the Core later releases; their
    // records must outlive it, and a later manager must not take them for its own.
    HandleObject object;
    kqHandle kept, bound;
    {
        kqObjectHandleManager first;
        kept = first.getHandle("songs.outro");
        bound.setObject(&object);
        ASSERT_FALSE(kept.isNull());
    }
    EXPECT_STREQ(kept.getText(), "songs.outro");
    EXPECT_EQ(bound.getObject(), nullptr);
    EXPECT_EQ(object.refs(), 1);
    kqObjectHandleManager second;
    // Both managers now have a record for the same name. Dropping the three handles from the first
    // manager must leave the second one's table count at 1.
    kqHandle fresh = second.getHandle("songs.outro");
    kqHandle copy = kept;
    copy = kqHandle();
    kept = kqHandle();
    bound = kqHandle();
    EXPECT_EQ(second._handleTable->getCount(), 1) << "the other manager's record stays in place";
    EXPECT_STREQ(fresh.getText(), "songs.outro");
}

TEST(HandleServices, TheCurrentManagerServesHandleFields)
{
    ASSERT_EQ(kqGetHandleServices(), nullptr);
    {
        kqObjectHandleManager manager;
        const kqHandleServices* services = kqGetHandleServices();
        ASSERT_NE(services, nullptr);
        int32_t consumed = 0;
        // The services pass a handle as an opaque pointer, which the caller gives back through
        // release while the manager still runs. The consumed count of 12 is the whole text: five
        // characters, a full stop and six more.
        void* handle = services->fromText("songs.opener", &consumed);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(consumed, 12);
        EXPECT_STREQ(services->namespaceText(handle), "songs");
        EXPECT_STREQ(services->nameText(handle), "opener");
        EXPECT_EQ(services->getText(handle), "songs.opener");
        services->release(handle);
    }
    // The manager takes its services with it.
    EXPECT_EQ(kqGetHandleServices(), nullptr);
}
