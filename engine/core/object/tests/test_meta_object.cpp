// Meta objects: lookups by name through the name tables, every creation form, the
// objects' own-pool helpers and copies into smart pointers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/tests/support_runtime.h"

using namespace Vyx::Core;

namespace
{

// Exercises class descriptions from lookup to creation, copying and reset. A class enters the name
// table when it registers, so the tests ask for its meta object before searching by name. MoThing
// and MoChild have field defaults that show whether an object was completely built, whichever call
// made it. Runtime classes fill and empty the table, and must be dropped again because the table
// is shared by all tests in the process. The remaining tests use the memory helpers of an object's
// own pool and reset a registered class.
class MoThing : public kqObject
{
    KQ_DECLARE_CLASS(MoThing, kqObject)
public:
    int32_t _n;
    kqStringRef _s;
};
KQ_IMPLEMENT_CLASS(MoThing)
KQ_FIELDS(MoThing)
{
    KQ_FIELD(_n).setDefault(7);
    KQ_FIELD(_s).setDefault("thing");
}

class MoChild : public MoThing
{
    KQ_DECLARE_CLASS(MoChild, MoThing)
public:
    int32_t _m;
};
KQ_IMPLEMENT_CLASS(MoChild)
KQ_FIELDS(MoChild)
{
    KQ_FIELD(_m).setDefault(3);
}

// No class macros here: the member gets its value from the C++ initialiser, not from a field
// default.
class MoCpp : public kqObject
{
public:
    int32_t _v = 4;
};

kqMetaObject* runtimeClass(const char* name, kqMetaObject* parent)
{
    return test::makeRuntimeClass(name, parent);
}
using test::dropRuntimeClass;

TEST(MetaObjectNames, FindsEveryClassThroughTheTable)
{
    // Asking for the meta object registers the class on first use, which must happen before the
    // search by name can succeed.
    kqMetaObject* thing = MoThing::getClassMetaSafe();
    kqMetaObject* object = kqObject::getClassMetaSafe();
    EXPECT_EQ(kqFindMetaObject("MoThing"), thing);
    EXPECT_EQ(kqFindMetaObject("kqObject"), object);
    EXPECT_EQ(kqFindMetaObject("NoSuchClassAnywhere"), nullptr);
    EXPECT_EQ(kqFindMetaObject(nullptr), nullptr);
    // Enough classes that the table grows several times.
    std::vector<kqMetaObject*> made;
    char name[32];
    for (int i = 0; i < 2500; ++i)
    {
        snprintf(name, sizeof(name), "MoRuntime%d", i);
        made.push_back(runtimeClass(name, kqObject::getClassMetaSafe()));
        ASSERT_NE(made.back(), nullptr);
    }
    // A second pass after all insertions checks that entries placed early survived each growth,
    // not just the newest ones.
    for (int i = 0; i < 2500; ++i)
    {
        snprintf(name, sizeof(name), "MoRuntime%d", i);
        ASSERT_EQ(kqFindMetaObject(name), made[size_t(i)]) << name;
    }
    EXPECT_EQ(kqFindMetaObject("MoThing"), MoThing::getClassMetaBase());
    // Removing every other one leaves the rest reachable (probe chains stay whole).
    for (int i = 0; i < 2500; i += 2)
        dropRuntimeClass(made[size_t(i)]);
    // Even indexes were dropped and must give null, odd ones must still give their own class:
    // MoRuntime2 is gone, MoRuntime3 is found. An entry stored behind a removed one must not
    // become unreachable.
    for (int i = 0; i < 2500; ++i)
    {
        snprintf(name, sizeof(name), "MoRuntime%d", i);
        ASSERT_EQ(kqFindMetaObject(name), i % 2 ? made[size_t(i)] : nullptr) << name;
    }
    // The odd half goes too, so no runtime class stays behind for later tests.
    for (int i = 1; i < 2500; i += 2)
        dropRuntimeClass(made[size_t(i)]);
}

TEST(MetaObjectNames, FirstOfTwoClassesOfOneNameWinsUntilItGoes)
{
    kqMetaObject* first = runtimeClass("MoTwin", kqObject::getClassMetaSafe());
    // A second class of the same name is accepted, but stays hidden behind the first until that
    // one is dropped.
    kqMetaObject* second = runtimeClass("MoTwin", kqObject::getClassMetaSafe());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(kqFindMetaObject("MoTwin"), first);
    dropRuntimeClass(first);
    EXPECT_EQ(kqFindMetaObject("MoTwin"), second);
    // Renaming must move the class in the table: the old name stops matching at once and the new
    // one finds it.
    second->setName("MoRenamed");
    EXPECT_EQ(kqFindMetaObject("MoTwin"), nullptr);
    EXPECT_EQ(kqFindMetaObject("MoRenamed"), second);
    dropRuntimeClass(second);
    EXPECT_EQ(kqFindMetaObject("MoRenamed"), nullptr);
}

class MoCycle : public kqObject
{
    KQ_DECLARE_CLASS(MoCycle, kqObject)
public:
    int32_t _k;
};
KQ_IMPLEMENT_CLASS(MoCycle)
KQ_FIELDS(MoCycle)
{
    KQ_FIELD(_k).setDefault(9);
}

TEST(MetaObjectNames, CompiledClassFoundAgainAfterEachReRegistration)
{
    // Three rounds show that unregistering leaves the class able to register again. Each round
    // starts from getClassMetaSafe, because creation by name cannot bring an unregistered class
    // back by itself, as the end of the round checks.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        kqMetaObject* meta = MoCycle::getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << cycle;
        EXPECT_EQ(kqFindMetaObject("MoCycle"), meta) << cycle;
        kqSmartPointer<kqObject> made;
        kqMetaObject::createInstanceByName(made, "MoCycle");
        ASSERT_NE(made.get(), nullptr) << cycle;
        EXPECT_EQ(made->getMeta(), meta);
        EXPECT_EQ(static_cast<MoCycle*>(made.get())->_k, 9);
        // The instance is let go before its class is unregistered, so no object outlives its
        // description.
        made = nullptr;
        meta->unregister();
        EXPECT_EQ(kqFindMetaObject("MoCycle"), nullptr) << cycle;
        EXPECT_EQ(kqMetaObject::createInstanceByName("MoCycle"), nullptr) << cycle;
    }
}

TEST(MetaObjectNames, GenericFieldsByKindName)
{
    kqMetaField* generic = kqIntMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(kqFindGenericMetaField("kqIntMetaField"), generic);
    kqMetaField* string = kqStringMetaField::getGenericMetaFieldSafe();
    EXPECT_EQ(kqFindGenericMetaField("kqStringMetaField"), string);
    // kqObject is a registered class at this point or later, but the search covers field kinds
    // only.
    EXPECT_EQ(kqFindGenericMetaField("kqObject"), nullptr) << "not a field kind";
    EXPECT_EQ(kqFindGenericMetaField("kqNoSuchMetaField"), nullptr);
    EXPECT_EQ(kqFindGenericMetaField(nullptr), nullptr);
    // A kind registered after the first lookup is found too.
    kqMetaField* later = kqNameMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(kqFindGenericMetaField("kqNameMetaField"), later);
}

TEST(MetaFieldQuery, KindConstants)
{
    kqMetaField* plain = kqIntMetaField::getGenericMetaFieldSafe();
    kqMetaField* name = kqNameMetaField::getGenericMetaFieldSafe();
    ASSERT_TRUE(plain && name);
    EXPECT_EQ(plain->getKindConstant(), 0);
    EXPECT_EQ(name->getKindConstant(), 8);
    // The qualified call skips virtual dispatch and runs the compound version on the same object,
    // which answers 1 where the name field's own override answers 8.
    EXPECT_EQ(static_cast<kqCompoundMetaField*>(name)->kqCompoundMetaField::getKindConstant(), 1);
}

// Every creation form, the pointer form and the smart-pointer form, ends in the same object.
TEST(MetaObjectCreation, EveryFormMakesACompleteObjectOrNothing)
{
    kqMetaObject* thing = MoThing::getClassMetaSafe();
    kqMetaObject* child = MoChild::getClassMetaSafe();
    struct Case
    {
        const char* what;
        kqObject* (*make)();
        void (*makeRef)(kqSmartPointer<kqObject>&);
        kqMetaObject* expected;
    };
    // The table stores plain function pointers, and only lambdas without captures convert to
    // those. Statics can be used without a capture, so the two meta objects reach the lambdas this
    // way. They are assigned on each run, before any lambda is called.
    static kqMetaObject* sThing;
    static kqMetaObject* sChild;
    sThing = thing;
    sChild = child;
    const Case cases[] = {
        {"by name", [] { return kqMetaObject::createInstanceByName("MoThing"); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createInstanceByName(p, "MoThing"); }, thing},
        {"by unknown name", [] { return kqMetaObject::createInstanceByName("NoSuchClassAnywhere"); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createInstanceByName(p, "NoSuchClassAnywhere"); },
         nullptr},
        {"by index", [] { return kqMetaObject::createInstanceByIndex(sChild->_index); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createInstanceByIndex(p, sChild->_index); }, child},
        {"by index out of range", [] { return kqMetaObject::createInstanceByIndex(-1); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createInstanceByIndex(p, 1 << 20); }, nullptr},
        {"in the default pool", [] { return kqMetaObject::createInstanceInDefaultPool(sThing); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createInstanceInDefaultPool(p, sThing); }, thing},
        {"descendant 0", [] { return kqMetaObject::createDescendantInstance(sThing, 0); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createDescendantInstance(p, sThing, 0); }, thing},
        {"descendant 1", [] { return kqMetaObject::createDescendantInstance(sThing, 1); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createDescendantInstance(p, sThing, 1); }, child},
        {"descendant past the end", [] { return kqMetaObject::createDescendantInstance(sThing, 2); },
         [](kqSmartPointer<kqObject>& p) { kqMetaObject::createDescendantInstance(p, sThing, 2); }, nullptr},
    };
    // Both forms of a case run before the checks. A null expectation requires both results to be
    // null; otherwise each object must have the expected class, one reference and the inherited
    // defaults 7 and "thing". The descendant index counts the class itself as 0, so with one child
    // MoThing answers to 0 and 1, and 2 is past the end.
    for (const Case& c : cases)
    {
        kqObject* o = c.make();
        kqSmartPointer<kqObject> p;
        c.makeRef(p);
        if (!c.expected)
        {
            EXPECT_EQ(o, nullptr) << c.what;
            EXPECT_EQ(p.get(), nullptr) << c.what;
            continue;
        }
        ASSERT_NE(o, nullptr) << c.what;
        ASSERT_NE(p.get(), nullptr) << c.what;
        for (kqObject* made : {o, p.get()})
        {
            EXPECT_EQ(made->getMeta(), c.expected) << c.what;
            EXPECT_EQ(made->getRefCount(), 1u) << c.what << ": the smart pointer holds the only reference";
            EXPECT_EQ(static_cast<MoThing*>(made)->_n, 7) << c.what;
            EXPECT_STREQ(static_cast<MoThing*>(made)->_s.c_str(), "thing") << c.what;
        }
        // The raw pointer's reference is given back by hand; the smart pointer drops its own at
        // the end of the round.
        o->release();
    }
}

TEST(ObjectCopies, IntoSmartPointers)
{
    MoChild* source = MoChild::instantiateFromPool(nullptr);
    ASSERT_NE(source, nullptr);
    // Values other than the defaults 7 and 3 tell a real copy from a freshly built object.
    source->_n = 41;
    source->_m = 42;
    for (int mode : {0, 1})
    {
        // New pointers in each round keep the copies of one mode from being mistaken for those of
        // the other.
        kqSmartPointer<MoChild> a, b;
        kqObject::createCopyRef(a, source, nullptr, mode);
        kqObject::createCopyInto(b, source, mode);
        for (MoChild* copy : {a.get(), b.get()})
        {
            ASSERT_NE(copy, nullptr) << mode;
            EXPECT_NE(copy, source);
            // A count of 1 means the smart pointer took over the creation reference instead of
            // adding a second one.
            EXPECT_EQ(copy->getRefCount(), 1u);
            EXPECT_EQ(copy->_n, 41);
            EXPECT_EQ(copy->_m, 42);
            EXPECT_TRUE(copy->isAlikeExactly(source));
        }
    }
    // Mode 2 makes a fresh object with the defaults; a null object makes nothing.
    kqSmartPointer<MoChild> fresh, none;
    kqObject::createCopyInto(fresh, source, 2);
    ASSERT_NE(fresh.get(), nullptr);
    EXPECT_EQ(fresh->_n, 7);
    // The cast gives the template its object type, which a bare nullptr could not.
    kqObject::createCopyInto(none, static_cast<MoChild*>(nullptr), 0);
    EXPECT_EQ(none.get(), nullptr);
    kqObject::createCopyRef(none, static_cast<const MoChild*>(nullptr), nullptr, 0);
    EXPECT_EQ(none.get(), nullptr);
    source->release();
}

TEST(ObjectOwnPool, HelpersAllocateAlignedZeroedAndResized)
{
    MoThing* o = MoThing::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    // Alignments from 16 up to 256 are tried; whatever the alignment, the block goes back through
    // the same freeInOwnPool.
    for (size_t alignment : {size_t(16), size_t(64), size_t(256)})
    {
        auto* p = static_cast<uint8_t*>(o->allocateAlignedInOwnPool(100, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        o->freeInOwnPool(p);
        // Ten elements of 30 bytes make the 300 bytes the loop below reads.
        auto* z = static_cast<uint8_t*>(o->allocateZeroedAlignedInOwnPool(10, 30, alignment));
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % alignment, 0u);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(z[i], 0) << i;
        o->freeInOwnPool(z);
    }
    // 24 has two bits set (16 + 8), so the request is refused with null.
    EXPECT_EQ(o->allocateAlignedInOwnPool(16, 24), nullptr) << "not a power of two";
    // The product would wrap to SIZE_MAX - 3, so the multiplication itself has to be checked
    // before anything is allocated.
    EXPECT_EQ(o->allocateZeroedAlignedInOwnPool(SIZE_MAX / 2, 4, 16), nullptr) << "count times size overflows";

    // Reallocating null acts as a first allocation.
    auto* r = static_cast<char*>(o->reallocateInOwnPool(nullptr, 8));
    ASSERT_NE(r, nullptr);
    // Eight bytes are seven letters and the terminator, which the string comparisons after each
    // resize rely on.
    memcpy(r, "abcdefg", 8);
    // The block may move, so the returned pointer replaces the old one.
    r = static_cast<char*>(o->reallocateInOwnPool(r, 5000));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "abcdefg");
    // Shrinks the block and raises its alignment in one call; the text fits in the 64 bytes that
    // remain and must survive.
    r = static_cast<char*>(o->reallocateAlignedInOwnPool(r, 64, 128));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 128, 0u);
    EXPECT_STREQ(r, "abcdefg");
    o->freeInOwnPool(r);

    char* text = o->duplicateStringInOwnPool("own pool");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "own pool");
    o->freeInOwnPool(text);
    // Duplicating null gives null rather than an empty text.
    EXPECT_EQ(o->duplicateStringInOwnPool(nullptr), nullptr);
    o->release();
}

TEST(ObjectOwnPool, OperatorNewServesCppConstructedObjects)
{
    // The object comes from a new expression, so its constructor runs and its count starts at 1 as
    // for pool objects.
    auto* plain = new MoCpp;
    EXPECT_EQ(plain->_v, 4);
    EXPECT_EQ(plain->getRefCount(), 1u);
    // Its last release leaves the memory to its owner, who deletes it.
    plain->addRef();
    plain->release();
    delete plain;
}

// A class is described once by the meta system: a reset reaching it (directly, or through a
// reference field reset by value) must leave the description whole for later registrations.
class MoLater : public kqObject
{
    KQ_DECLARE_CLASS(MoLater, kqObject)
public:
    int32_t _k;
};
KQ_IMPLEMENT_CLASS(MoLater)
KQ_FIELDS(MoLater)
{
    KQ_FIELD(_k).setDefault(3);
}

TEST(MetaObjectReset, ARegisteredClassKeepsItsDescription)
{
    kqMetaObject* meta = MoChild::getClassMetaSafe();
    // Field count and parent are taken before the reset, to be compared with what the description
    // holds afterwards.
    int32_t fields = meta->getMetaFieldCount();
    kqMetaObject* parent = meta->_parent;
    meta->reset();
    EXPECT_STREQ(meta->_name.c_str(), "MoChild");
    EXPECT_EQ(meta->getMetaFieldCount(), fields);
    EXPECT_EQ(meta->_parent, parent);
    EXPECT_EQ(kqFindMetaObject("MoChild"), meta);
    // Creating through the reset description shows it still works: the inherited default 7 must
    // arrive.
    MoChild* c = static_cast<MoChild*>(kqMetaObject::createInstance(meta, nullptr));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_n, 7);
    c->release();
    // A class registered afterwards still finds its place in the class tree.
    MoLater* later = MoLater::instantiateFromPool(nullptr);
    ASSERT_NE(later, nullptr);
    // MoLater is first used after the reset, so its registration runs against the class tree as
    // the reset left it.
    EXPECT_EQ(later->_k, 3);
    later->release();
}

} // namespace
