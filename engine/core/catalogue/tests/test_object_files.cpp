// Saver, archive, loader, encoder, bit-mask and chunk rows, and the meta-field rows.
#include <gtest/gtest.h>

#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/system/kqBitMask.h"

using namespace Vyx::Core;

// A loader fresh from its pool already has its working lists and resolver context, while
// everything handed to it for a particular load, such as root, file and output, is still null.
TEST(ObjectFileCatalogue, NewKQZLoaderOwnsItsListsAndStartsIdle)
{
    kqKQZLoader* loader = kqKQZLoader::instantiateFromPool(nullptr);
    ASSERT_NE(loader, nullptr);
    // Each row pairs a member with the getter of its expected class. The loop compares meta object
    // pointers for equality, so a list of a derived or sibling class fails even if it could be
    // used in the same way.
    struct Owned
    {
        kqObject* object;
        kqMetaGetter type;
    } owned[] = {
        {loader->_vtableList, &kqUnsignedIntList::getClassMetaSafe},
        {loader->_stringList, &kqStringRefList::getClassMetaSafe},
        {loader->_memoryHandleList, &kqHandleMemoryList::getClassMetaSafe},
        {loader->_namedExternalList, &kqObjectList::getClassMetaSafe},
        {loader->_loadedData, &kqMemoryList::getClassMetaSafe},
        {loader->_loadedPointers, &kqRawRefList::getClassMetaSafe},
        {loader->_loadedPools, &kqNonRefCountedObjectList::getClassMetaSafe},
        {loader->_workItemSections, &kqFileWorkItemList::getClassMetaSafe},
        {loader->_resolverContext, &kqReferenceResolverContext::getClassMetaSafe},
    };
    for (const Owned& o : owned)
    {
        // An assert rather than an expect, because the next line calls through the pointer. The
        // class name in the message tells which row was null.
        ASSERT_NE(o.object, nullptr) << o.type()->getName();
        EXPECT_EQ(o.object->getMeta(), o.type());
    }
    EXPECT_EQ(loader->_state, kqKQZLoaderState::kStateIdle);
    EXPECT_EQ(loader->_root, nullptr);
    EXPECT_EQ(loader->_names, nullptr);
    EXPECT_EQ(loader->_output, nullptr);
    EXPECT_EQ(loader->_referenceResolverSet, nullptr);
    EXPECT_EQ(loader->_globalReferenceResolverSet, nullptr);
    EXPECT_EQ(loader->_file, nullptr);
    EXPECT_EQ(loader->_objectDirectory, nullptr);
    kqMetaObject* meta = kqKQZLoader::getClassMetaSafe();
    // The static_cast is unchecked and relies on _dependencies being registered as a vector field.
    // A change of its kind has to be matched here.
    EXPECT_EQ(static_cast<kqVectorMetaField*>(meta->getField("_dependencies"))->_elementType,
              kqObjectDirectory::getClassMetaSafe());
    // Pins the number of registered fields, so adding or removing one on the loader has to be
    // matched here.
    EXPECT_EQ(meta->getMetaFieldCount(), 30);
    for (const char* name : {"_debugObjects", "_debugObjectList"})
        EXPECT_FALSE(meta->getField(name)->isPersistent()) << name << " stays out of object files";
    EXPECT_EQ(meta->getField("_fixedHeader")->_size, 2048);
    loader->release();
}

// An abstract class is still registered and has a meta object, but creating an instance through it
// gives null instead of an object.
TEST(ObjectFileCatalogue, SaverIsAbstractWithItsOwnMetaObjectClass)
{
    kqMetaObject* meta = kqObjectSaver::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isAbstract());
    EXPECT_EQ(kqObjectSaver::instantiateFromPool(nullptr), nullptr);
    // The dynamic_cast proves the class of the meta object itself, not of the objects it
    // describes.
    EXPECT_NE(dynamic_cast<kqObjectSaverMetaObject*>(meta), nullptr);
    EXPECT_NE(kqObjectSaver::getSaverTable(), nullptr) << "the hook made the table";
    EXPECT_TRUE(meta->getField("_savers")->getStatic());
}

TEST(ObjectFileCatalogue, ArchiveBlockStateReadsItsNames)
{
    kqArchiveBlock* block = kqArchiveBlock::instantiateFromPool(nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->_state, kqArchiveBlockState::kStateFree);
    // The field is found by its registered name and the text is an enumerator name, not a number.
    // A result of zero or more counts as success.
    EXPECT_GE(block->setFieldFromText("_state", "kStateFull"), 0);
    EXPECT_EQ(block->_state, kqArchiveBlockState::kStateFull);
    block->release();
}

TEST(ObjectFileCatalogue, EncoderLineLengthAndReverseTable)
{
    kqBinaryEncoder* encoder = kqBinaryEncoder::instantiateFromPool(nullptr);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->_lineLength, 64u);
    encoder->release();
    // The values follow the Base64 alphabet: 26 capitals from 0, 26 small letters from 26, ten
    // digits from 52, then '+' and '/'. Both '=' and '*' give 0, the same as 'A', so the table
    // alone does not tell padding or a foreign character from a real zero.
    struct Case
    {
        char c;
        uint8_t value;
    } cases[] = {{'A', 0}, {'a', 26}, {'0', 52}, {'+', 62}, {'/', 63}, {'=', 0}, {'*', 0}};
    // The cast keeps the index within 0 to 255 where plain char is signed.
    for (const Case& c : cases)
        EXPECT_EQ(kqBinaryEncoder::sReverseTable[uint8_t(c.c)], c.value) << c.c;
}

TEST(ObjectFileCatalogue, BitMaskIsAnUnsignedIntList)
{
    kqMetaObject* meta = kqBitMask::getClassMetaSafe();
    EXPECT_EQ(meta->_parent, kqUnsignedIntList::getClassMetaSafe());
    kqBitMask* mask = kqBitMask::instantiateFromPool(nullptr);
    // 70 bits need two full 32-bit words and 6 bits of a third, hence the three words expected
    // below. Bit 69 is the last valid one and sits in the third word.
    ASSERT_EQ(mask->setBitCount(70), kSuccess);
    EXPECT_EQ(mask->getWordCount(), 3);
    mask->setBit(69);
    EXPECT_TRUE(mask->testBit(69));
    EXPECT_FALSE(mask->testBit(68));
    // Only bit 69 was set, so it is the only run of length one. A stray bit left behind by
    // setBitCount could show up here as a different position.
    EXPECT_EQ(mask->findRun(1, true), 69);
    mask->release();
}

TEST(ObjectFileCatalogue, ArrayKindsStartWithOneElement)
{
    // The kinds are held as plain kqMetaField pointers, which do not expose _num, so the loop
    // reads it by reflection.
    kqMetaField* kinds[] = {
        kqStructArrayMetaField::getGenericMetaFieldSafe(),
        kqMemoryRefArrayMetaField::getGenericMetaFieldSafe(),
        kqObjectRefArrayMetaField::getGenericMetaFieldSafe(),
        kqHandleArrayMetaField::getGenericMetaFieldSafe(),
        kqStringArrayMetaField::getGenericMetaFieldSafe(),
        kqEnumArrayMetaField::getGenericMetaFieldSafe(),
        kqFloatArrayMetaField::getGenericMetaFieldSafe(),
        kqCharArrayMetaField::getGenericMetaFieldSafe(),
        kqUnsignedCharArrayMetaField::getGenericMetaFieldSafe(),
    };
    for (kqMetaField* kind : kinds)
    {
        ASSERT_NE(kind, nullptr);
        // A meta field is itself an object with a meta object, so its own members can be looked up
        // by name like those of any other class.
        kqMetaField* num = kind->getMeta()->getField("_num");
        ASSERT_NE(num, nullptr) << kind->getClassName();
        // address() gives the place of _num inside this kind, and the cast to int32_t relies on
        // _num having that type.
        EXPECT_EQ(*static_cast<const int32_t*>(num->address(kind)), 1) << kind->getClassName();
    }
}

TEST(ObjectFileCatalogue, MetaFieldKeepsOnlyItsPropertiesAndName)
{
    kqMetaObject* meta = kqMetaField::getClassMetaSafe();
    // The order matters: the loop matches names by index and expects just the first two,
    // _properties and _fieldName, to be persistent. A new field placed before them would fail both
    // checks.
    const char* order[] = {"_properties", "_fieldName",     "_default", "_offset", "_parentMetaObjectIndex",
                           "_typeIndex",  "_internalIndex", "_size"};
    ASSERT_EQ(meta->getMetaFieldCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        EXPECT_STREQ(f->name(), order[i]);
        EXPECT_EQ(f->isPersistent(), i < 2) << order[i];
    }
    // A missing field would also give null here, so this covers both its presence and its kind.
    EXPECT_NE(dynamic_cast<kqStructMetaField*>(meta->getField("_properties")), nullptr);
    EXPECT_TRUE(meta->getField("_typeIndex")->_properties & kqMetaField::kMutable);
}
