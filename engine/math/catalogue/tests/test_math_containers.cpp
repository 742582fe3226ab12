/*
 * Checks the Math containers through the running Core: creation by class name, the described
 * element kinds and sizes, spare slots before writing, pool resets, hash tables and the lists of
 * addresses. The shared fixture starts the Core before each test and stops it afterwards, so a
 * test registers the classes it looks up by name itself. Objects made in a test are released in it
 * by hand. The last test makes a round trip through the text file form to show that addresses do
 * not survive it.
 */
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <cstring>
#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace
{

using MathContainers = Vyx::Math::Test::kqMathCoreTest;

// Registers the whole library first, because a class otherwise registers on first use and a bare
// name does not count as a use. Returns null both for an unknown name and for a class that cannot
// be instantiated. The caller owns the result and has to release it.
kqObject* createByName(const char* name)
{
    kqMathRegisterMetaObjects();
    kqMetaObject* meta = kqFindMetaObject(name);
    return meta ? kqMetaObject::createInstance(meta, nullptr) : nullptr;
}

// Walks the library's own class table, so a container added there is tested without a change here.
TEST_F(MathContainers, EveryContainerIsCreatedByName)
{
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetMathClassPlaces(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string name = places[i].name;
        // Rows without a getter have no class to create, and the field kinds are not containers.
        if (!places[i].getClassMetaSafe || name.find("MetaField") != std::string::npos)
            continue;
        kqObject* o = createByName(places[i].name);
        // kqVolume is registered and found by name, yet creating an instance gives null. Without
        // this branch the assertion below would fail on it.
        if (name == "kqVolume")
        {
            EXPECT_EQ(o, nullptr) << "abstract";
            continue;
        }
        ASSERT_NE(o, nullptr) << name;
        EXPECT_STREQ(o->getMeta()->_name.c_str(), places[i].name);
        o->release();
    }
}

TEST_F(MathContainers, ListElementKindsAndOperations)
{
    // The size is that of one element in bytes: three floats are 12, three unsigned chars 3,
    // sixteen floats 64.
    struct Case { const char* list; const char* kind; uint32_t size; };
    const Case cases[] = {{"kqVec2fList", "kqVec2fMetaField", 8},     {"kqVec3fList", "kqVec3fMetaField", 12},
                          {"kqVec4fList", "kqVec4fMetaField", 16},    {"kqVec4iList", "kqVec4iMetaField", 16},
                          {"kqVec3ucList", "kqVec3ucMetaField", 3},   {"kqMatrix44fList", "kqMatrix44fMetaField", 64},
                          {"kqQuaternionfList", "kqQuaternionfMetaField", 16}};
    for (const Case& c : cases)
    {
        kqObject* o = createByName(c.list);
        ASSERT_NE(o, nullptr) << c.list;
        auto* list = static_cast<kqDataList*>(o);
        EXPECT_EQ(list->getElementSize(), c.size) << c.list;
        // The description is read from the class record, not from the object. _memType is a field
        // object of the element's kind, so the name of its class tells the kind.
        auto* data = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_data"));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->_memType, nullptr);
        EXPECT_STREQ(data->_memType->getMeta()->_name.c_str(), c.kind) << c.list;
        o->release();
    }
    kqVec3fListList* ll = kqVec3fListList::instantiateFromPool(nullptr);
    ASSERT_NE(ll, nullptr);
    // A list of lists reports the class of the lists it holds, and it must be the very same meta
    // object that the class getter returns.
    EXPECT_EQ(ll->getElementType(), kqVec3fList::getClassMetaSafe());
    ll->release();

    kqVec3fList* points = kqVec3fList::instantiateFromPool(nullptr);
    ASSERT_NE(points, nullptr);
    points->append(kqVec3f{1, 2, 3});
    points->append(kqVec3f{4, 5, 6});
    EXPECT_EQ(points->getCount(), 2);
    EXPECT_EQ((*points)[1].y, 5.0f);
    points->release();
}

TEST_F(MathContainers, WrittenListsCarryNoSpareSlots)
{
    kqVec3fList* list = kqVec3fList::instantiateFromPool(nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->setCapacity(4), kSuccess);
    list->append(kqVec3f{1, 2, 3});
    list->append(kqVec3f{4, 5, 6});
    // Bytes are viewed from slot 0 on. A kqVec3f takes 12, so the two used slots cover bytes 0 to
    // 23 and the two spare ones 24 to 47.
    auto* raw = reinterpret_cast<unsigned char*>(&(*list)[0]);
    // Fills the spare slots with a non-zero pattern, so the zeros found afterwards can only come
    // from clean().
    std::memset(raw + 24, 0xAB, 24);
    list->clean(); // slots 2 and 3: exactly 24 bytes
    for (int i = 24; i < 48; ++i)
        EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ((*list)[1].z, 6.0f);
    // Trims the capacity from 4 to the count of 2. That may move the block, so raw is not used
    // from here on.
    list->preWrite();
    EXPECT_EQ(list->getCapacity(), 2);
    list->preWrite(); // capacity equals count: nothing changes
    EXPECT_EQ(list->getCapacity(), 2);
    list->release();
}

TEST_F(MathContainers, MatrixPoolHandsOutTheIdentity)
{
    kqMatrix44fPool* pool = kqMatrix44fPool::instantiateFromPool(nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->setInitialCapacity(4), kSuccess);
    kqMatrix44f* m = pool->allocate();
    ASSERT_NE(m, nullptr);
    // Compares all 64 bytes, the sixteen floats of the matrix, right after allocation and before
    // anything is written.
    EXPECT_EQ(std::memcmp(m, &kqMatrix44fIdentity, 64), 0);
    // Index 3 is off the diagonal and 0 in the identity, so the 9 must be gone after the reset.
    m->m[3] = 9;
    pool->resetElement(m);
    EXPECT_EQ(m->m[3], 0.0f);
    pool->release(m);
    // The pool's own release takes an element and hides the inherited one without arguments. The
    // qualified call reaches the object's release and gives up the pool itself, after its element
    // went back.
    pool->Vyx::Core::kqObject::release();

    kqVec4fPool* vp = kqVec4fPool::instantiateFromPool(nullptr);
    ASSERT_NE(vp, nullptr);
    ASSERT_EQ(vp->setInitialCapacity(4), kSuccess);
    kqVec4f* v = vp->allocate();
    ASSERT_NE(v, nullptr);
    *v = {1, 2, 3, 4};
    // The counterpart to the matrix pool: a reset here must not change the value, so z is still 3.
    vp->resetElement(v);
    EXPECT_EQ(v->z, 3.0f); // vectors keep their bytes
    vp->release(v);
    vp->Vyx::Core::kqObject::release();
}

TEST_F(MathContainers, HashTablesOfMathValues)
{
    kqStringMatrix44fHashTable* t = kqStringMatrix44fHashTable::instantiateFromPool(nullptr);
    ASSERT_NE(t, nullptr);
    // A new table has no slots; activate gives it room before the first insertion.
    EXPECT_EQ(t->getCapacity(), 0u);
    t->activate(8);
    EXPECT_EQ(t->getCapacity(), 8u);
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{1, 2, 3});
    EXPECT_TRUE(t->insert(kqStringRef("model"), m));
    kqMatrix44f out;
    EXPECT_TRUE(t->lookup(kqStringRef("model"), out));
    // The translation lies in elements 12 to 14 of the matrix, so m[13] is its y, here 2.
    EXPECT_EQ(out.m[13], 2.0f);
    t->reset();
    EXPECT_EQ(t->getCount(), 0);
    t->release();
}

// Before the refusal an int key equal to the empty-slot marker read from a file went
// nowhere without a word; now the insertion reports it.
TEST_F(MathContainers, EmptyMarkerKeyIsRefusedWithAReport)
{
    kqIntVec4fHashTable* t = kqIntVec4fHashTable::instantiateFromPool(nullptr);
    ASSERT_NE(t, nullptr);
    t->activate(8);
    // Capturing has to begin before the insertion, or the report would go to the normal output.
    // The fixture puts the output function back afterwards.
    kqReportCapture::start();
    const int32_t marker = int32_t(0xFAFAFAFAu), ok = 7;
    const kqVec4f v{1, 2, 3, 4};
    EXPECT_FALSE(t->insertFromMemory(&marker, &v));
    bool reported = false;
    // The report prints the key with %d, so the text to look for is the signed form of 0xFAFAFAFA,
    // which is -84215046.
    for (const std::string& text : kqReportCapture::texts())
        reported = reported || text.find("-84215046") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(t->insertFromMemory(&ok, &v));
    // One entry, from key 7: the refused key left nothing behind and the table still accepts
    // others.
    EXPECT_EQ(t->getCount(), 1);
    t->release();
}

} // namespace

namespace
{
// Has the signature of an entry in the intersection table and ignores its arguments, so the test
// can call it with null pointers.
bool returnsTrue(const kqVolume*, const kqVolume*) { return true; }
} // namespace

// The eight function lists and the matrix pointer list hold 8-byte addresses of this
// process: described element by element, never written, so a list read back from a file is
// empty rather than a count of elements it does not have.
TEST_F(MathContainers, PointerListsAreDescribedButNeverWritten)
{
    struct Case { const char* list; const char* kind; };
    const Case cases[] = {{"kqIntersectionFunctionList", "kqRawRefMetaField"},
                          {"kqExtendByFunctionList", "kqRawRefMetaField"},
                          {"kqContainsFunctionList", "kqRawRefMetaField"},
                          {"kqRayIntersectionFunctionList", "kqRawRefMetaField"},
                          {"kqExtendByRayFunctionList", "kqRawRefMetaField"},
                          {"kqContainsRayFunctionList", "kqRawRefMetaField"},
                          {"kqExtendByVecFunctionList", "kqRawRefMetaField"},
                          {"kqContainsVecFunctionList", "kqRawRefMetaField"},
                          {"kqMatrix44fPointerList", "kqStructMetaField"}};
    for (const Case& c : cases)
    {
        kqObject* o = createByName(c.list);
        ASSERT_NE(o, nullptr) << c.list;
        // The parent in the class records is kqDataList, not the template between them, because
        // the template has no record of its own in that chain.
        EXPECT_STREQ(o->getMeta()->_parent->_name.c_str(), "kqDataList") << c.list;
        auto* list = static_cast<kqDataList*>(o);
        EXPECT_EQ(list->getElementSize(), sizeof(void*)) << c.list;
        auto* data = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_data"));
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->isPersistent()) << c.list;
        ASSERT_NE(data->_memType, nullptr);
        // Function pointers are described as raw references, matrix pointers as a struct kind.
        EXPECT_STREQ(data->_memType->getMeta()->_name.c_str(), c.kind) << c.list;
        o->release();
    }

    kqIntersectionFunctionList* table = kqIntersectionFunctionList::instantiateFromPool(nullptr);
    ASSERT_NE(table, nullptr);
    table->append(&returnsTrue);
    ASSERT_EQ(table->getCount(), 1);
    // Calling through the stored element shows that the list keeps a usable address while it lives
    // in this process.
    EXPECT_TRUE((*table)[0](nullptr, nullptr));
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(d->appendNamedObject(table, kqName("table")), kSuccess);
    std::string text;
    {
        kqXmlMemoryOutput out;
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        ASSERT_EQ(file->writeText("ram:/table.kqx", d, out), kSuccess);
        file->release();
        // The text is copied out here because the output object, and the buffer with it, ends with
        // this block.
        text.assign(out.getText(), out.getSize());
    }
    EXPECT_EQ(text.find("returnsTrue"), std::string::npos) << text;
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/table.kqx", back), kSuccess);
    file->release();
    auto* read = static_cast<kqIntersectionFunctionList*>(back->getObjectOfType("kqIntersectionFunctionList", 0));
    ASSERT_NE(read, nullptr);
    // The file can carry an element count, but the reader creates the list with fromFile set, and
    // userInstantiate then empties it.
    EXPECT_EQ(read->getCount(), 0);
    // The list in read was only looked up in this directory and is not released on its own; table
    // was created here and is.
    back->release();
    d->release();
    table->release();
}
