// What a field owns after it is copied, reconstructed or specialised: uncounted references
// keep the one reference they were made with, copied defaults and kind descriptors take
// references of their own.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/tests/support_directory.h"

using namespace Vyx::Core;

namespace Vyx::Core::Test
{

// The object the reference fields point at. Its live instance count tells the tests whether a peer
// was left behind or dropped too often.
class kqOwnPeer : public kqObject
{
    KQ_DECLARE_CLASS(kqOwnPeer, kqObject)
public:
    int32_t _value;
};

class kqOwnHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqOwnHolder, kqObject)
public:
    kqOwnPeer* _rebuilt; // not counted, rebuilt when it becomes null
    kqOwnPeer* _plain;   // not counted
    // Its elements are registered as uncounted too, so releasing the holder leaves the peers in it
    // alone.
    kqVectorValue _peers;
    kqStringRef _text;
    // Storage for a kqMemoryHandle, which the handle test builds and reads in place.
    void* _memHandle;
};

// Two fields name a pool and the third does not, so one object shows both the named pool and the
// fallback.
class kqPoolNamed : public kqObject
{
    KQ_DECLARE_CLASS(kqPoolNamed, kqObject)
public:
    kqMemoryRefValue _named;
    kqVectorValue _namedVector;
    kqMemoryRefValue _plain;
};

// Registered with int elements; the compound test exchanges the element kind for a while and puts
// it back.
class kqElementsHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqElementsHolder, kqObject)
public:
    kqMemoryRefValue _elements;
    kqVectorValue _vector;
};

// Adds no member: it differs from its parent only in the default registered for _text.
class kqOwnDerived : public kqOwnHolder
{
    KQ_DECLARE_CLASS(kqOwnDerived, kqOwnHolder)
};

KQ_IMPLEMENT_CLASS(kqOwnPeer)
KQ_FIELDS(kqOwnPeer)
{
    KQ_FIELD(_value).setDefault(3);
}

KQ_IMPLEMENT_CLASS(kqOwnHolder)
KQ_FIELDS(kqOwnHolder)
{
    KQ_FIELD(_rebuilt).refCounted(false).reconstruct(true);
    KQ_FIELD(_plain).refCounted(false);
    KQ_FIELD(_peers).elements<kqObjectRefMetaField>().refCounted(false);
    KQ_FIELD(_text).setDefault(kqStringRef("holder default text"));
    KQ_FIELD_AS(_memHandle, kqMemoryRefHandleMetaField);
}

KQ_IMPLEMENT_CLASS(kqPoolNamed)
KQ_FIELDS(kqPoolNamed)
{
    KQ_FIELD(_named).elements<kqIntMetaField>().poolName("field pool");
    KQ_FIELD(_namedVector).elements<kqIntMetaField>().poolName("field pool");
    KQ_FIELD(_plain).elements<kqIntMetaField>();
}

KQ_IMPLEMENT_CLASS(kqElementsHolder)
KQ_FIELDS(kqElementsHolder)
{
    KQ_FIELD(_elements).elements<kqIntMetaField>().refCounted(false);
    KQ_FIELD(_vector).elements<kqIntMetaField>().refCounted(false);
}

KQ_IMPLEMENT_CLASS(kqOwnDerived)
KQ_FIELDS(kqOwnDerived)
{
    // Reaches the field declared by the parent class and gives it another default for this class
    // alone.
    r.inheritedAs<kqStringMetaField>("_text").get()->setDefault("derived default text");
}

} // namespace Vyx::Core::Test

using namespace Vyx::Core::Test;

namespace
{

struct FieldOwnershipTest : ::testing::Test
{
    void SetUp() override { kqRegisterMetaFieldKinds(); }
    // Tests compare this with fixed numbers, so each of them has to end every peer it makes.
    static int32_t peers() { return kqOwnPeer::getClassMetaSafe()->_instanceCount.load(); }
};

TEST_F(FieldOwnershipTest, UncountedFieldKeepsTheObjectItRebuilt)
{
    kqOwnHolder* h = kqOwnHolder::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    auto* field = static_cast<kqObjectRefMetaField*>(h->getMeta()->getField("_rebuilt"));
    // Setting null is what triggers the rebuild: the field is registered with reconstruct, so a
    // new peer takes the place of the null.
    field->setReference(h, nullptr);
    ASSERT_NE(h->_rebuilt, nullptr);
    EXPECT_EQ(peers(), 1);
    // This is the peer's creation reference. Had the uncounted field given it back after the
    // rebuild, the peer would already be gone.
    EXPECT_EQ(h->_rebuilt->getRefCount(), 1u);
    EXPECT_EQ(h->_rebuilt->_value, 3);
    h->_rebuilt->release(); // the field only points: the test owns it
    // Cleared so the holder does not go into its release with a pointer to an ended peer.
    h->_rebuilt = nullptr;
    h->release();
    EXPECT_EQ(peers(), 0);
}

TEST_F(FieldOwnershipTest, DeepCopiesOfUncountedReferencesHoldOneReference)
{
    kqOwnHolder* h = kqOwnHolder::instantiateFromPool(nullptr);
    kqOwnPeer* peer = kqOwnPeer::instantiateFromPool(nullptr);
    peer->_value = 9;
    h->_plain = peer;
    auto* vector = static_cast<kqVectorMetaField*>(h->getMeta()->getField("_peers"));
    // append takes the address of the element, here the address of the pointer and not the peer
    // itself.
    ASSERT_EQ(vector->append(h, &peer), kSuccess);

    // With 1 the referenced peers are copied as well; the test of property kinds passes 0, and its
    // copy shares the inner field.
    auto* copy = static_cast<kqOwnHolder*>(h->createCopy(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(peers(), 3) << "the peer and one copy for each field";
    ASSERT_NE(copy->_plain, nullptr);
    EXPECT_NE(copy->_plain, peer);
    EXPECT_EQ(copy->_plain->getRefCount(), 1u);
    EXPECT_EQ(copy->_plain->_value, 9);
    ASSERT_EQ(copy->_peers._count, 1u);
    // The vector's block is an untyped array of element values, which for this field are peer
    // pointers; the count was checked first so that index 0 exists.
    auto* element = static_cast<kqOwnPeer**>(copy->_peers._storage._block)[0];
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element, peer);
    EXPECT_EQ(element->getRefCount(), 1u);
    EXPECT_EQ(element->_value, 9);

    // Neither field of the copy gives up its peer on release, so the test ends both by hand. The
    // final count of 0 shows that no peer was left over.
    element->release();
    copy->_plain->release();
    copy->release();
    h->release();
    peer->release();
    EXPECT_EQ(peers(), 0);
}

TEST_F(FieldOwnershipTest, SpecialisedStringDefaultLeavesTheParentsDefaultAlone)
{
    // Registers the parent first, so that its default text is already held when the references are
    // counted.
    kqOwnHolder::getClassMetaSafe();
    uint32_t before = Vyx::Core::Test::kqTestStringRefs("holder default text");
    ASSERT_GE(before, 1u);
    // Registering the derived class is the step under test. If the new default gave back a
    // reference belonging to the parent's, the count would fall; if the replaced text stayed held,
    // it would rise.
    kqOwnDerived::getClassMetaSafe();
    EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("holder default text"), before);
    kqOwnHolder* h = kqOwnHolder::instantiateFromPool(nullptr);
    kqOwnDerived* d = kqOwnDerived::instantiateFromPool(nullptr);
    EXPECT_STREQ(h->_text.c_str(), "holder default text");
    EXPECT_STREQ(d->_text.c_str(), "derived default text");
    h->release();
    d->release();
}

// A field kind's live count follows every way a descriptor is made: each one made counts
// one, each one destroyed gives it back, so no count goes below zero.
TEST_F(FieldOwnershipTest, EveryWayOfMakingAFieldCountsALiveInstance)
{
    // The class object of the field kind itself, so its instances are field descriptors and not
    // the ints they describe.
    kqMetaObject* kind = kqIntMetaField::getClassMetaSafe();
    // Source for the createCopy case. It lives through the whole loop, so it is part of each count
    // taken before.
    auto* original = kqIntMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(original, nullptr);
    // The lambdas capture nothing, which lets them convert to the plain function pointer; those
    // that need no source ignore the argument.
    struct Case
    {
        const char* how;
        kqMetaField* (*make)(kqMetaField* original);
    } cases[] = {
        {"kqNewMetaField", [](kqMetaField*) -> kqMetaField* { return kqNewMetaField<kqIntMetaField>(); }},
        {"pool", [](kqMetaField*) -> kqMetaField* { return kqIntMetaField::instantiateFromPool(nullptr); }},
        {"createCopy", [](kqMetaField* o) { return static_cast<kqMetaField*>(o->createCopy(0)); }},
    };
    for (const Case& c : cases)
    {
        // Taken afresh for each case and compared only by difference, because the original and the
        // int fields of registered classes may be counted too.
        int32_t before = kind->getInstanceCount(false);
        kqMetaField* field = c.make(original);
        ASSERT_NE(field, nullptr) << c.how;
        EXPECT_EQ(kind->getInstanceCount(false), before + 1) << c.how;
        field->release();
        EXPECT_EQ(kind->getInstanceCount(false), before) << c.how;
    }
    original->release();
    // No kind's count stands below zero, however its descriptors were made.
    kqMetaObject* kinds = kqMetaField::getClassMetaSafe();
    for (int32_t i = 0; i < kinds->getDescendantCount(); ++i)
    {
        kqMetaObject* k = kinds->getDescendant(i);
        ASSERT_NE(k, nullptr);
        EXPECT_GE(k->getInstanceCount(false), 0) << k->_name.c_str();
    }
}

TEST_F(FieldOwnershipTest, KindCopyTakesItsOwnReferenceOnWhatItHolds)
{
    auto* property = kqPropertyFieldMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(property, nullptr);
    auto* inner = kqIntMetaField::instantiateFromPool(nullptr);
    property->_innerMetaField = inner; // the property holds the creation reference
    inner->addRef();                   // and the test one more
    auto* copy = static_cast<kqPropertyFieldMetaField*>(property->createCopy(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_innerMetaField, inner);
    // One reference each for the property, the test and the copy. The releases below then take it
    // from 3 to 2 to 1, and the test gives back the last.
    EXPECT_EQ(inner->getRefCount(), 3u);
    copy->release();
    EXPECT_EQ(inner->getRefCount(), 2u);
    property->release();
    EXPECT_EQ(inner->getRefCount(), 1u);
    inner->release();
}

TEST_F(FieldOwnershipTest, MemoryHandleFieldsCopyCollectAndReleaseTheirHandles)
{
    kqOwnHolder* h = kqOwnHolder::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    kqMemoryRefValue block{};
    ASSERT_EQ(block.allocate(16, 4), kSuccess);
    // A non-zero pattern, so that the copy can be told from the source once that is cleared.
    memset(block._block, 0x3c, 16);
    {
        kqMemoryHandle handle(kqMemoryBlockRef::make(block._block, 16, 4), true);
        ASSERT_FALSE(handle.isEmpty());
        kqHandleMemory* record = handle.getRecord();
        kqMetaField* field = h->getMeta()->getField("_memHandle");
        ::new (&h->_memHandle) kqMemoryHandle(handle); // the field's reference
        // One reference is the local handle's, the other the field's.
        EXPECT_EQ(record->refCount(), 2u);

        auto* copy = static_cast<kqOwnHolder*>(h->createCopy(1));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->_memHandle, nullptr) << "a copy by value gets a handle of its own";
        EXPECT_NE(copy->_memHandle, h->_memHandle);
        kqMemoryBlockRef copied;
        // The member is declared void* but holds a handle built in place, so its address is read
        // as that of a handle.
        kqMemoryHandle& copyHandle = *reinterpret_cast<kqMemoryHandle*>(&copy->_memHandle);
        // The block is reached only through a lock, which is given back below before the copy is
        // released.
        ASSERT_EQ(copyHandle.lock(&copied, true), kSuccess);
        memset(block._block, 0, 16); // later changes to the source do not show in the copy
        EXPECT_EQ(copied.size(), 16u);
        // Byte 15 is the last of the 16, so a copy cut short would show here.
        EXPECT_EQ(static_cast<uint8_t*>(copied.pointer)[15], 0x3c);
        copyHandle.unlock();

        Vyx::Core::Test::kqTestDirectory dir;
        // Only asks that collecting does not fail; the directory's contents are not examined.
        EXPECT_GE(field->collectReferences(field->address(h), &dir), 0);

        h->reset();
        EXPECT_EQ(h->_memHandle, nullptr);
        // The local handle still holds the record, which is why the count can be read after the
        // field has let go.
        EXPECT_EQ(record->refCount(), 1u) << "reset gives the field's reference back";
        copy->release();
    }
    h->release();
}

TEST_F(FieldOwnershipTest, ReadingNeverGivesSharedKindsAnElementKind)
{
    // Generic descriptors are shared by whoever asks for them, so an element kind left in one by a
    // read would change how later, unrelated reads see their blocks.
    auto* memory = static_cast<kqMemoryRefMetaField*>(kqMemoryRefMetaField::getGenericMetaFieldSafe());
    auto* vector = static_cast<kqVectorMetaField*>(kqVectorMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(vector, nullptr);
    // The closing checks mean something only if both kinds start without an element kind.
    ASSERT_EQ(memory->_memType, nullptr);
    ASSERT_EQ(vector->_memType, nullptr);
    Vyx::Core::Test::kqTestDirectory dir;
    int32_t block[4] = {1, 2, 3, 4};
    // The first entry, so the position is 0. The element kind is stored with the block, where a
    // reader can find it without the descriptor knowing it.
    int32_t at = dir.addMemory(block, sizeof(block), kqIntMetaField::getGenericMetaFieldSafe(), -1, false);
    // Two words of 4 bytes: the block's position, then the element count, which only the vector
    // reads.
    uint8_t image[8];
    kqPutImageWord(image, at, false);
    kqPutImageWord(image + 4, 4, false);
    kqMemoryRefValue m{};
    // The result is the number of image bytes used: 4 for the position alone, and 8 below, where
    // the vector also takes its count.
    EXPECT_EQ(memory->readRawFieldMem(&m, image, sizeof(image), &dir, false), 4);
    EXPECT_EQ(m._size, sizeof(block));
    kqVectorValue v{};
    EXPECT_EQ(vector->readRawFieldMem(&v, image, sizeof(image), &dir, false), 8);
    // The count comes from the second word and agrees with the block: 16 bytes of 4-byte ints.
    EXPECT_EQ(v._count, 4u);
    EXPECT_EQ(memory->_memType, nullptr);
    EXPECT_EQ(vector->_memType, nullptr);
}

// The element layout that the compound kind describes by offsets; a change to these members must
// be matched by the addMember calls.
struct PeerAndLabel
{
    kqObject* peer;
    kqStringRef label;
};

int countPeers(kqObject* object, kqMetaField* field, void* user)
{
    // Counts only calls made without a field whose object is a peer, so the holder and the calls
    // made for fields stay out of the number.
    if (!field && dynamic_cast<kqOwnPeer*>(object))
        ++*static_cast<int*>(user);
    // Returning 0 lets the walk go on, which the second visit depends on.
    return 0;
}

TEST_F(FieldOwnershipTest, CompoundElementsAreTraversedAndCollected)
{
    auto* compound = kqNewMetaField<kqCompoundMetaField>();
    ASSERT_NE(compound, nullptr);
    compound->addMember(kqNewMetaField<kqObjectRefMetaField>(), "_peer", int32_t(offsetof(PeerAndLabel, peer)));
    compound->addMember(kqNewMetaField<kqStringMetaField>(), "_label", int32_t(offsetof(PeerAndLabel, label)));
    // Set by hand to the size of the whole struct, since it is the step from one element to the
    // next.
    compound->_size = sizeof(PeerAndLabel);

    kqElementsHolder* h = kqElementsHolder::instantiateFromPool(nullptr);
    auto* elements = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_elements"));
    auto* vector = static_cast<kqVectorMetaField*>(h->getMeta()->getField("_vector"));
    // The descriptors belong to the class, not to this object, so the element kinds are remembered
    // here and put back at the end.
    kqMetaField* wasElements = elements->_memType;
    kqMetaField* wasVector = vector->_memType;
    elements->_memType = compound;
    vector->_memType = compound;

    kqOwnPeer* peer = kqOwnPeer::instantiateFromPool(nullptr);
    // The second element has a null peer and an empty label, so the walk has to pass over empty
    // references without counting them.
    PeerAndLabel one[2] = {{peer, kqStringRef("memory element label")}, {nullptr, kqStringRef()}};
    h->_elements._block = one;
    h->_elements._size = sizeof(one);
    // The block is an array on the stack; this flag marks it as not the field's to free.
    h->_elements._properties |= kqMemoryRefValue::kNotOwned;
    PeerAndLabel two[1] = {{peer, kqStringRef("vector element label")}};
    h->_vector._storage._block = two;
    h->_vector._storage._size = sizeof(two);
    h->_vector._storage._properties |= kqMemoryRefValue::kNotOwned;
    // Nothing was appended, so the count is set by hand; one element fills the block.
    h->_vector._count = 1;

    int visits = 0;
    h->traverse(&countPeers, &visits);
    EXPECT_EQ(visits, 2) << "once through the memory elements, once through the vector";

    Vyx::Core::Test::kqTestDirectory dir;
    elements->collectReferences(elements->address(h), &dir);
    vector->collectReferences(vector->address(h), &dir);
    // Collected labels end up in the directory's string table, so finding the text there shows
    // that collecting went inside the elements.
    auto has = [&](const char* text) { return std::find(dir.strings.begin(), dir.strings.end(), text) != dir.strings.end(); };
    EXPECT_TRUE(has("memory element label"));
    EXPECT_TRUE(has("vector element label"));

    // Detaches the stack arrays before the holder is released, so its release does not reach into
    // elements that the arrays themselves clean up.
    h->_elements = kqMemoryRefValue{};
    h->_vector = kqVectorValue{};
    // Must come before the compound is released, or the class's fields would be left pointing at
    // an ended kind.
    elements->_memType = wasElements;
    vector->_memType = wasVector;
    h->release();
    peer->release();
    compound->release();
}

// An address made up for comparison only. No hook below reads through it, and allocation ignores
// the pool altogether.
kqMemoryPool* const kNamedPool = reinterpret_cast<kqMemoryPool*>(uintptr_t(0x4000));

TEST_F(FieldOwnershipTest, MemoryAndVectorFieldsTakeTheirNamedPool)
{
    // Registers the class while the usual hooks are in force, so the replaced ones serve the
    // object's creation and release.
    kqPoolNamed::getClassMetaSafe();
    kqObjectMemoryHooks saved = kqGetObjectMemoryHooks();
    // Starts from the saved set, so hooks that are not replaced below keep working.
    kqObjectMemoryHooks hooks = saved;
    hooks.poolByName = [](const char* name) { return strcmp(name, "field pool") == 0 ? kNamedPool : nullptr; };
    // poolIndex and poolAtIndex must be each other's inverse: the named pool is 7 in both
    // directions, and other pools answer 0.
    hooks.poolIndex = [](kqMemoryPool* pool) { return pool == kNamedPool ? 7u : 0u; };
    hooks.poolAtIndex = [](uint32_t i) { return i == 7 ? kNamedPool : nullptr; };
    // allocate and free are replaced as a pair, because a block has to go back to the allocator it
    // came from.
    hooks.allocate = [](kqMemoryPool*, size_t size, size_t alignment) { return kqDefaultAllocate(size, alignment); };
    hooks.free = [](kqMemoryPool*, void* block, size_t) { kqFreeMemory(block); };
    kqSetObjectMemoryHooks(hooks);
    kqPoolNamed* o = kqPoolNamed::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->_named.poolIndex(), 7u);
    EXPECT_EQ(o->_namedVector._storage.poolIndex(), 7u);
    // Without a pool name the field follows the pool of the object that holds it.
    EXPECT_EQ(o->_plain.poolIndex(), o->getPoolIndex());
    // Released before the hooks are restored, so that its memory is freed by the hooks that
    // allocated it.
    o->release();
    kqSetObjectMemoryHooks(saved);
}

} // namespace
