// The supporting classes: spatial-tree record kinds, properties and user information,
// occluders, and the abstract classes that cannot be made.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/nodes/tests/support_sg_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// These tests create objects straight from the pool and release each one by hand. The two
// user-info tests run one shared template body, whose flag selects the behaviour expected of each
// container.
class SupportClasses : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
};

TEST_F(SupportClasses, SpatialTreeRecordKinds)
{
    kqSpatialTreeNodeMetaField* record = kqSpatialTreeNodeMetaField::instantiateFromPool(nullptr);
    // Names and offsets are parallel arrays in layout order. The gaps between offsets are 12, 2,
    // 2, 12, 2 and 2 bytes, and the last field fills the 4 bytes from 32 to the record size of 36.
    const char* names[] = {"_min", "_sibling", "_nodesOwned", "_max", "_nodeStart", "_nodeEnd", "_nodeFlags"};
    const int32_t offsets[] = {0, 12, 14, 16, 28, 30, 32};
    // Fatal on a mismatch, because the loop below indexes seven items.
    ASSERT_EQ(record->_fieldList.count, 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(record->_fieldList.items[i]->_fieldName.c_str(), names[i]);
        EXPECT_EQ(int32_t(record->_fieldList.items[i]->_offset), offsets[i]) << names[i];
    }
    EXPECT_EQ(record->getSize(), 36u);
    record->release();
    kqSpatialTreeNodeArrayMetaField* array = kqSpatialTreeNodeArrayMetaField::instantiateFromPool(nullptr);
    EXPECT_EQ(array->_num, 1);
    EXPECT_EQ(array->getSize(), 36u);
    // Sizes that the 16-bit size cannot hold, and counts below one, are refused.
    struct Case
    {
        int32_t num;
        uint32_t size;
    } cases[] = {{3, 108}, {0, 0}, {-1, 0}, {1820, 65520}, {1821, 0}};
    // One array object serves all cases, so its size must follow the current _num. 1820 records
    // take 1820 * 36 = 65520 bytes, which fits in 16 bits; 1821 would take 65556, and the answer
    // is 0 rather than the wrapped value 20.
    for (const Case& c : cases)
    {
        array->_num = c.num;
        EXPECT_EQ(array->getSize(), c.size) << c.num;
    }
    array->release();
}

TEST_F(SupportClasses, AbstractClassesYieldNothing)
{
    for (Core::kqMetaObject* meta : {kqPropertyKey::getClassMetaSafe(), kqPropertyValue::getClassMetaSafe(),
                                     kqUserInfo::getClassMetaSafe()})
    {
        // Creation reports failure through the reference, which stays null, so there is nothing to
        // release.
        Core::kqSmartPointer<Core::kqObject> made;
        Core::kqMetaObject::createInstanceRef(made, meta, nullptr);
        EXPECT_EQ(made.get(), nullptr) << meta->getName();
    }
}

TEST_F(SupportClasses, DefaultsOfValuesAndOccluders)
{
    kqEnumValue* e = kqEnumValue::instantiateFromPool(nullptr);
    EXPECT_STREQ(e->_label.c_str(), "<unknown>");
    e->release();
    kqOccluder* o = kqOccluder::instantiateFromPool(nullptr);
    EXPECT_EQ(o->_corners[3].w, 0.0f);
    o->release();
}

// The caller owns the returned property and must release it. The key and value are not released
// here, as the property now refers to them.
kqProperty* property(int32_t key, int32_t value)
{
    kqProperty* p = kqProperty::instantiateFromPool(nullptr);
    kqIntKey* k = kqIntKey::instantiateFromPool(nullptr);
    k->_value = key;
    kqIntValue* v = kqIntValue::instantiateFromPool(nullptr);
    v->_value = value;
    p->_key = k;
    p->_value = v;
    return p;
}

// Pass true for the container that keeps its list ordered by key and refuses duplicates, false for
// the one that accepts them.
template <class Info> void checkUserInfo(bool sorted)
{
    Info* info = Info::instantiateFromPool(nullptr);
    // The keys go in out of order, so finding 1 first and 5 last further down shows that the
    // container sorted them.
    for (int32_t key : {5, 1, 3})
    {
        kqProperty* p = property(key, key * 10);
        EXPECT_TRUE(info->addProperty(p));
        p->release();
    }
    // The value 99 tells this property from the first one with key 3, which holds 30. The lookup
    // below must return 30 in both forms.
    kqProperty* again = property(3, 99);
    EXPECT_EQ(info->addProperty(again), !sorted) << "the hashed form keeps one property per key";
    again->release();
    // A separate key object, so a match has to come from its value and not from its address.
    kqIntKey* probe = kqIntKey::instantiateFromPool(nullptr);
    probe->_value = 3;
    ASSERT_NE(info->findProperty(probe), nullptr);
    EXPECT_EQ(static_cast<kqIntValue*>(info->findProperty(probe)->_value)->_value, 30);
    if (sorted)
    {
        EXPECT_EQ(static_cast<kqIntKey*>((*info->_propertyList)[0]->_key)->_value, 1);
        EXPECT_EQ(static_cast<kqIntKey*>((*info->_propertyList)[2]->_key)->_value, 5);
    }
    kqStringKey* other = kqStringKey::instantiateFromPool(nullptr);
    EXPECT_EQ(info->findProperty(other), nullptr) << "a key of another class matches nothing";
    other->release();
    // Each call removes one property. The simple form still holds the one with value 99 and needs
    // a second call, after which both forms are empty of key 3.
    EXPECT_TRUE(info->removeProperty(probe));
    if (!sorted)
    {
        ASSERT_NE(info->findProperty(probe), nullptr) << "the simple form kept the second one";
        EXPECT_TRUE(info->removeProperty(probe));
    }
    EXPECT_EQ(info->findProperty(probe), nullptr);
    EXPECT_FALSE(info->removeProperty(probe));
    probe->release();
    info->release();
}

TEST_F(SupportClasses, SimpleUserInfo)
{
    checkUserInfo<kqSimpleUserInfo>(false);
}
TEST_F(SupportClasses, HashedUserInfo)
{
    checkUserInfo<kqHashedUserInfo>(true);
}

} // namespace
