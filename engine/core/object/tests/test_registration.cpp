// Lazy registration: parent chains, dependencies, listeners, post hooks, proxies, the
// class tree and unregistering; the generic fields of the field kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/tests/kqReportCapture.h"

using namespace Vyx::Core;

namespace
{

// Records the order in which classes register and checks that it follows parents and field
// references. Field functions and hooks write to one event list, and a listener writes to a
// second. The Reg classes are shared by several tests, so the first test must run while they are
// still unregistered, and later ones build on the state it leaves. Further tests cover proxies,
// the class tree, field kinds, storage of defaults, registration inside a memory context and
// classes with their own meta class.
std::vector<std::string>& events()
{
    static std::vector<std::string> e;
    return e;
}

void record(const char* what)
{
    events().emplace_back(what);
}

// A small tree: Base <- Middle <- Leaf; Leaf names Other through a field.
class RegOther : public kqObject
{
    KQ_DECLARE_CLASS(RegOther, kqObject)
public:
    int32_t _x;
};
// The parent chain adds one field per level, so field order shows inheritance order.
class RegBase : public kqObject
{
    KQ_DECLARE_CLASS(RegBase, kqObject)
public:
    int32_t _a;
};
class RegMiddle : public RegBase
{
    KQ_DECLARE_CLASS(RegMiddle, RegBase)
public:
    int32_t _b;
};
class RegLeaf : public RegMiddle
{
    KQ_DECLARE_CLASS(RegLeaf, RegMiddle)
public:
    // This pointer's type makes RegOther a dependency: registering RegLeaf registers it as well.
    RegOther* _other;
    // A class naming itself must not send registration round in a circle.
    RegLeaf* _self;
};

void otherHook()
{
    record("hook:RegOther");
}
void leafHook()
{
    record("hook:RegLeaf");
}

// The hook runs after the fields are described, so the event list tells the two stages apart.
KQ_IMPLEMENT_CLASS_WITH_HOOK(RegOther, &otherHook)
KQ_FIELDS(RegOther)
{
    record("fields:RegOther");
    KQ_FIELD(_x);
}
KQ_IMPLEMENT_CLASS(RegBase)
KQ_FIELDS(RegBase)
{
    record("fields:RegBase");
    KQ_FIELD(_a).setDefault(1);
}
KQ_IMPLEMENT_CLASS(RegMiddle)
KQ_FIELDS(RegMiddle)
{
    record("fields:RegMiddle");
    KQ_FIELD(_b).setDefault(2);
}
KQ_IMPLEMENT_CLASS_WITH_HOOK(RegLeaf, &leafHook)
KQ_FIELDS(RegLeaf)
{
    record("fields:RegLeaf");
    KQ_FIELD(_other);
    KQ_FIELD(_self).refCounted(false);
}

std::vector<std::string> gHeard;
void listener(kqMetaObject* meta)
{
    gHeard.emplace_back(meta->getName());
}

TEST(Registration, SubclassRegistersItsParentChainOnceParentsFirst)
{
    events().clear();
    // RegBase must still be unregistered here. Another test that touches it first would use up its
    // field events and break the expected list.
    EXPECT_EQ(RegBase::getClassMetaBase(), nullptr);
    kqMetaObject* leaf = RegLeaf::getClassMetaSafe();
    ASSERT_NE(leaf, nullptr);
    // The chain describes its fields from the top down, then RegOther follows because RegLeaf's
    // _other names it. Hooks wait until then, and RegOther's comes before RegLeaf's.
    std::vector<std::string> expected = {"fields:RegBase", "fields:RegMiddle", "fields:RegLeaf",
                                         "fields:RegOther",
                                         // dependencies complete before the class that names them
                                         "hook:RegOther", "hook:RegLeaf"};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(leaf->_parent, RegMiddle::getClassMetaBase());
    EXPECT_EQ(leaf->_parent->_parent, RegBase::getClassMetaBase());
    EXPECT_TRUE(leaf->hasProperty(kqMetaObject::kRegistered));
    EXPECT_TRUE(RegOther::getClassMetaBase()->hasProperty(kqMetaObject::kRegistered));
    // Inherited fields first, shared with the parent.
    ASSERT_EQ(leaf->getMetaFieldCount(), 4);
    // The same field object is expected, not an equal copy. Index 0 is _a and 1 is _b, so
    // RegLeaf's own fields start at 2.
    EXPECT_EQ(leaf->getIndexedMetaField(0), RegBase::getClassMetaBase()->getIndexedMetaField(0));
    EXPECT_STREQ(leaf->getIndexedMetaField(2)->name(), "_other");
    // With the list emptied, repeated requests must add nothing, since each class is described
    // once.
    events().clear();
    RegLeaf::getClassMetaSafe();
    RegMiddle::getClassMetaSafe();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(kqFindMetaObject("RegLeaf"), leaf);
    EXPECT_EQ(kqFindMetaObject("NoSuchClass"), nullptr);
    EXPECT_TRUE(leaf->isOfType(RegBase::getClassMetaBase()));
    // The type test goes upwards only: a leaf is a base, a base is not a leaf.
    EXPECT_FALSE(RegBase::getClassMetaBase()->isOfType(leaf));

    RegLeaf* o = RegLeaf::instantiateFromPool(nullptr);
    EXPECT_EQ(o->_a, 1);
    EXPECT_EQ(o->_b, 2);
    EXPECT_STREQ(o->getClassName(), "RegLeaf");
    EXPECT_TRUE(o->isOfType(RegMiddle::getClassMetaBase()));
    o->release();
}

class ListenLate : public kqObject
{
    KQ_DECLARE_CLASS(ListenLate, kqObject)
public:
    int32_t _z;
};
KQ_IMPLEMENT_CLASS(ListenLate)
KQ_FIELDS(ListenLate)
{
    KQ_FIELD(_z);
}

TEST(Registration, ListenersHearEveryClassPastAndFuture)
{
    // Makes sure at least this class is known before the count is taken.
    RegBase::getClassMetaSafe();
    gHeard.clear();
    int32_t known = kqMetaObject::getMetaObjectCount();
    kqAddMetaObjectRegisterCallback(&listener);
    EXPECT_EQ(int32_t(gHeard.size()), known); // every class so far, at once
    size_t before = gHeard.size();
    // The first test has already registered RegLeaf. Run without it, this call would register new
    // classes and the size check would not hold.
    RegLeaf::getClassMetaSafe();
    EXPECT_EQ(gHeard.size(), before); // already registered: nothing new
    // Nothing earlier in these tests uses ListenLate, so this is its first registration and the
    // listener hears exactly one name.
    ListenLate::getClassMetaSafe();
    ASSERT_EQ(gHeard.size(), before + 1); // then once per new class
    EXPECT_EQ(gHeard.back(), "ListenLate");
}

// Proxies: an abstract base whose creation yields a platform subclass.
class ProxyBase : public kqObject
{
    KQ_DECLARE_CLASS(ProxyBase, kqObject)
public:
    int32_t _v;
};
class ProxyImpl : public ProxyBase
{
    KQ_DECLARE_CLASS(ProxyImpl, ProxyBase)
public:
    int32_t _w;
};
KQ_IMPLEMENT_ABSTRACT_CLASS(ProxyBase)
KQ_FIELDS(ProxyBase)
{
    KQ_FIELD(_v).setDefault(3);
    // The proxy is given as a function, not a meta object, so ProxyImpl need not exist yet while
    // its parent's fields are being described.
    r.abstractProxy(&ProxyImpl::getClassMetaSafe);
}
KQ_IMPLEMENT_CLASS(ProxyImpl)
KQ_FIELDS(ProxyImpl)
{
    KQ_FIELD(_w).setDefault(4);
    // The link back to the base is also a function, and is only read back in the test, not called
    // there.
    r.writeProxy(&ProxyBase::getClassMetaSafe);
}

TEST(Registration, AbstractProxyRegistersAndCreatesTheSubclass)
{
    kqMetaObject* base = ProxyBase::getClassMetaSafe();
    EXPECT_TRUE(base->isAbstract());
    // Only ProxyBase was asked for; registering it must have registered the proxy class too.
    ASSERT_NE(ProxyImpl::getClassMetaBase(), nullptr);
    EXPECT_TRUE(ProxyImpl::getClassMetaBase()->hasProperty(kqMetaObject::kRegistered));
    // Asked for an abstract class, creation follows the proxy and returns a ProxyImpl.
    kqObject* o = kqMetaObject::createInstance(base, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getMeta(), ProxyImpl::getClassMetaBase());
    EXPECT_EQ(static_cast<ProxyImpl*>(o)->_w, 4);
    EXPECT_EQ(ProxyImpl::getClassMetaBase()->getWriteProxyFunction(), &ProxyBase::getClassMetaSafe);
    o->release();

    // Setting null also clears the property bit, and creation from the abstract class then gives
    // null.
    base->setAbstractProxyFunction(nullptr);
    EXPECT_FALSE(base->hasProperty(kqMetaObject::kHasAbstractProxy));
    EXPECT_EQ(kqMetaObject::createInstance(base, nullptr), nullptr); // abstract without a proxy
    // Puts the proxy back, since the meta object outlives this test.
    base->setAbstractProxyFunction(&ProxyImpl::getClassMetaSafe);
}

TEST(Registration, ClassTreeAndUnregister)
{
    kqMetaObject* base = RegBase::getClassMetaSafe();
    RegLeaf::getClassMetaSafe();
    // Only direct children are counted, so RegLeaf does not appear here.
    EXPECT_EQ(base->getChildCount(), 1);
    EXPECT_EQ(base->getChild(0), RegMiddle::getClassMetaBase());
    EXPECT_EQ(base->getChild(1), nullptr);
    EXPECT_EQ(base->findChild("RegMiddle"), RegMiddle::getClassMetaBase());
    // Descendants include the class itself: index 0 is RegBase, 1 is RegMiddle, 2 is RegLeaf, and
    // 3 is past the end.
    EXPECT_EQ(base->getDescendantCount(), 3);
    EXPECT_EQ(base->getDescendant(0), base);
    EXPECT_EQ(base->getDescendant(2), RegLeaf::getClassMetaBase());
    EXPECT_EQ(base->getDescendant(3), nullptr);

    // A throw-away class hung under RegLeaf, then removed again.
    static kqMetaSlot slot{nullptr};
    // A local struct supplies the plain creation function getOrCreate needs. It can use the slot
    // without a capture because the slot is static.
    struct Throwaway
    {
        static kqFunctionList* create()
        {
            // RegLeaf is passed as parent through its two functions. The new class adds no
            // members, so it borrows RegLeaf's size and constructor.
            return kqMetaObject::create(&slot, nullptr, &RegLeaf::createClassMeta, &RegLeaf::getClassMetaBase,
                                        "Throwaway", int32_t(sizeof(RegLeaf)), &kqRawConstruct<RegLeaf>,
                                        nullptr, nullptr);
        }
    };
    kqMetaObject* t = kqMetaObject::getOrCreate(&slot, &Throwaway::create);
    ASSERT_NE(t, nullptr);
    kqMetaObject* leaf = RegLeaf::getClassMetaBase();
    EXPECT_EQ(leaf->getChildCount(), 1);
    // Taken with the extra class included, so one less is expected after it goes.
    int32_t count = kqMetaObject::getMetaObjectCount();
    t->addRef();
    t->unregister();
    EXPECT_EQ(leaf->getChildCount(), 0);
    // Throwaway was the only child, so the tail of the child list must be cleared too, or a later
    // child would be linked to a removed class.
    EXPECT_EQ(leaf->_lastChild, nullptr);
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), count - 1);
    EXPECT_EQ(kqFindMetaObject("Throwaway"), nullptr);
    // Removal must leave no gap: each remaining class has to carry the index under which it is
    // found.
    for (int32_t i = 0; i < kqMetaObject::getMetaObjectCount(); ++i)
        EXPECT_EQ(kqMetaObject::getMetaObjectByIndex(i)->_index, i);
}

TEST(Registration, EveryFieldKindRegistersAtItsPositionInTheGenericList)
{
    kqRegisterMetaFieldKinds();
    int32_t n = kqGetStaticMetaFieldCount();
    EXPECT_GE(n, 52); // 54 classes, two abstract without a generic field
    for (int32_t i = 0; i < n; ++i)
    {
        kqMetaField* g = kqGetStaticMetaField(i);
        ASSERT_NE(g, nullptr);
        // A kind's place in the list, its internal index and its type index are one number, and
        // its generic field is its own generic field.
        EXPECT_EQ(g->_internalIndex, i) << g->getClassName();
        EXPECT_EQ(g->getGenericMetaField(), g) << g->getClassName();
        EXPECT_EQ(g->_typeIndex, i) << g->getClassName();
    }
    EXPECT_EQ(kqRefMetaField::getGenericMetaFieldSafe(), nullptr);
    EXPECT_EQ(kqCompoundMetaField::getGenericMetaFieldSafe(), nullptr);
    // Asking twice gives the same object, so generic fields can be compared by address.
    EXPECT_EQ(kqIntMetaField::getGenericMetaFieldSafe(), kqIntMetaField::getGenericMetaFieldSafe());
    // Fields carry their kind's type index; a statistic handle shares the int's.
    kqMetaField* a = RegBase::getClassMetaSafe()->getField("_a");
    // An ordinary field points back to its kind through this number: _a is an int field and
    // carries the int kind's index.
    EXPECT_EQ(a->_typeIndex, kqIntMetaField::getGenericMetaFieldSafe()->_internalIndex);
    kqStatHandleMetaField::getClassMetaSafe();
    // Kind rows: array kinds start with one element, memory references with alignment -1.
    auto* ints = static_cast<kqIntArrayMetaField*>(kqIntArrayMetaField::getGenericMetaFieldSafe());
    EXPECT_EQ(ints->_num, 1);
    auto* mem = static_cast<kqMemoryRefMetaField*>(kqMemoryRefMetaField::getGenericMetaFieldSafe());
    EXPECT_EQ(mem->_memTypeAlignment, -1);
    EXPECT_TRUE(mem->_releaseOnCopy && mem->_releaseOnReset);
    // The mask keeps the low 15 bits, so higher property bits do not affect the comparison.
    EXPECT_EQ(mem->_properties & 0x7fffu, 0x4817u); // no reset, shallow by value
    EXPECT_EQ(kqIntMetaField::getGenericMetaFieldSafe()->_properties & 0x7fffu, 0x480cu);
    kqMetaObject* structKind = kqStructMetaField::getClassMetaSafe();
    kqMetaField* size = structKind->getField("_size");
    ASSERT_NE(size, nullptr);
    EXPECT_FALSE(size->isPersistent());
    EXPECT_NE(size, kqMetaField::getClassMetaSafe()->getField("_size")); // a specialised copy
    // Looking the field up in the derived kind finds its changed version, so the setting belongs
    // to memory references.
    EXPECT_FALSE(kqMemoryRefMetaField::getClassMetaSafe()->getField("_memSize")->isPersistent());
}

TEST(Registration, DefaultsLiveInPlaceUpToFourBytes)
{
    // These fields belong to no class; the test owns them and releases them at the end.
    auto* i = kqNewMetaField<kqIntMetaField>();
    auto* l = kqNewMetaField<kqLongMetaField>();
    auto* s = kqNewMetaField<kqShortMetaField>();
    i->setDefault(0);
    EXPECT_EQ(i->getDefault(), nullptr); // a zero int needs no storage
    s->setDefault(int16_t(0));
    EXPECT_NE(s->getDefault(), nullptr); // a short stores its zero
    i->setDefault(5);
    // Four bytes fit in the pointer member itself, so the default's address is the address of
    // _block.
    EXPECT_EQ(i->getDefault(), static_cast<const void*>(&i->_default._block));
    l->setDefault(int64_t(5));
    // Eight bytes are stored elsewhere, and here _block holds the address of that storage.
    EXPECT_EQ(l->getDefault(), l->_default._block);
    EXPECT_EQ(i->getSerializedSize(), 4u);
    // A field that is not persistent takes no space when serialized, so the size falls from 4 to
    // 0.
    i->_properties &= ~kqMetaField::kPersistent;
    EXPECT_EQ(i->getSerializedSize(), 0u);
    // Two elements of three bytes each: swapping reverses within each element, giving 3, 2, 1 and
    // then 6, 5, 4.
    uint8_t three[6] = {1, 2, 3, 4, 5, 6};
    auto* st = kqNewMetaField<kqStructMetaField>();
    st->setStructSize(3);
    st->_size = 3;
    st->endianSwapMemory(three, 2);
    EXPECT_EQ(three[0], 3);
    EXPECT_EQ(three[2], 1);
    EXPECT_EQ(three[3], 6);
    // The copy must have its own storage for the 8-byte default: equal value, different address.
    // Sharing it would tie two separately released fields to one block.
    auto* copy = static_cast<kqMetaField*>(l->createCopy(1));
    EXPECT_EQ(*static_cast<const int64_t*>(copy->getDefault()), 5);
    EXPECT_NE(copy->getDefault(), l->getDefault());
    for (kqObject* o : {static_cast<kqObject*>(i), static_cast<kqObject*>(l), static_cast<kqObject*>(s),
                        static_cast<kqObject*>(st), static_cast<kqObject*>(copy)})
        o->release();
}

// First registered while a memory context runs; names another class through a field, so
// it keeps a list of classes to register with it.
class RegInContextTarget : public kqObject
{
    KQ_DECLARE_CLASS(RegInContextTarget, kqObject)
public:
    int32_t _n;
};

class RegInContext : public kqObject
{
    KQ_DECLARE_CLASS(RegInContext, kqObject)
public:
    RegInContextTarget* _target;
};
KQ_IMPLEMENT_CLASS(RegInContextTarget)
KQ_FIELDS(RegInContextTarget)
{
    KQ_FIELD(_n);
}
KQ_IMPLEMENT_CLASS(RegInContext)
KQ_FIELDS(RegInContext)
{
    KQ_FIELD(_target);
}

// The class outlives the context, and so do its lists: none of them may sit in one of the
// context's pools, which would report them as still allocated when it shuts down.
TEST(Registration, ClassListsMadeInAContextLeaveNoBlockInItsPools)
{
    // The flag is set for the context's lifetime only and cleared again after shutdown.
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    // This must be the class's first registration, or its lists would have been made outside the
    // context and the test would prove nothing.
    kqMetaObject* meta = RegInContext::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    // Confirms that the list in question really exists; _target is what puts an entry in it.
    ASSERT_NE(meta->_dependencies, nullptr);
    EXPECT_NE(RegInContextTarget::getClassMetaBase(), nullptr);
    // Capture covers the shutdown alone, which is when blocks left in the pools are reported.
    kqReportCapture::start();
    kqMemoryContext::shutDown();
    kqReportCapture::stop();
    kqGetMemorySettings().started = false;
    for (const std::string& text : kqReportCapture::texts())
        EXPECT_EQ(text.find("still allocated"), std::string::npos) << text;
    // Creating an object after the context has gone shows the description is still usable.
    RegInContext* after = RegInContext::instantiateFromPool(nullptr);
    ASSERT_NE(after, nullptr);
    after->release();
}

} // namespace

// A class described by a meta class, named by another class's reference before it registers.
class RegLateMeta : public kqMetaObject
{
    KQ_DECLARE_CLASS(RegLateMeta, kqMetaObject)
    RegLateMeta() = default;
    int32_t _extra;
};
class RegLateThing : public kqObject
{
    KQ_DECLARE_CLASS(RegLateThing, kqObject)
};
class RegLateHolder : public kqObject
{
    KQ_DECLARE_CLASS(RegLateHolder, kqObject)
public:
    // This reference makes the holder's registration reach RegLateThing before anyone asks for
    // that class itself.
    RegLateThing* _thing;
};
KQ_IMPLEMENT_CLASS(RegLateMeta)
KQ_NO_FIELDS(RegLateMeta)
KQ_IMPLEMENT_CLASS_WITH_META(RegLateThing, &RegLateMeta::getClassMetaSafe)
KQ_NO_FIELDS(RegLateThing)
KQ_IMPLEMENT_CLASS(RegLateHolder)
KQ_FIELDS(RegLateHolder)
{
    KQ_FIELD(_thing);
}

TEST(Registration, ClassNamedBeforeItRegistersKeepsItsMetaClass)
{
    // The case only exists while RegLateThing is unregistered, hence the assertion before the
    // holder is touched.
    ASSERT_EQ(RegLateThing::getClassMetaBase(), nullptr);
    kqMetaObject* holder = RegLateHolder::getClassMetaSafe();
    ASSERT_NE(holder, nullptr);
    kqMetaObject* thing = RegLateThing::getClassMetaSafe();
    ASSERT_NE(thing, nullptr);
    // The meta object made on behalf of the holder must already be of the special meta class; the
    // cast gives null for a plain one.
    EXPECT_NE(dynamic_cast<RegLateMeta*>(thing), nullptr) << "not a plain meta object";
    EXPECT_EQ(thing->getMeta(), RegLateMeta::getClassMetaSafe());
    auto* ref = dynamic_cast<kqObjectRefMetaField*>(holder->getField("_thing"));
    ASSERT_NE(ref, nullptr);
    // If the reference had caused a placeholder to be made, the field would keep an address
    // different from the one the class uses.
    EXPECT_EQ(ref->_metaObject, thing) << "the reference names the class's one meta object";
    RegLateThing* made = RegLateThing::instantiateFromPool(nullptr);
    ASSERT_NE(made, nullptr);
    // Instances must lead to that same meta object as well.
    EXPECT_EQ(made->getMeta(), thing);
    made->release();
}
