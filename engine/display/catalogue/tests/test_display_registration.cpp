// The Display library's registration: its fifteen classes in order, the platform classes
// behind the generic ones, and its four enumerations.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"

using namespace Vyx::Display;

namespace
{

// The core is registered before each test and unregistered after it, because Display classes have
// core classes such as kqObject as parents.
class DisplayRegistration : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

TEST_F(DisplayRegistration, ClassesInOrderWithTheirParents)
{
    // Several classes come before their parents, such as kqZorvaWindow before kqWindow, so the
    // parent links must hold whatever the table order is.
    const struct
    {
        const char* name;
        const char* parent;
    } rows[] = {{"kqZorvaController", "kqController"},
                {"kqZorvaInputContext", "kqInputContext"},
                {"kqInputDeviceList", "kqObjectList"},
                {"kqInputDevice", "kqBaseInputDevice"},
                {"kqZorvaWindow", "kqWindow"},
                {"kqBaseInputDevice", "kqObject"},
                {"kqController", "kqObject"},
                {"kqInputContext", "kqObject"},
                {"kqInputCallbackArrayMetaField", "kqInputCallbackMetaField"},
                {"kqInputCallbackMetaField", "kqCompoundMetaField"},
                {"kqKeyboardInputDevice", "kqBaseInputDevice"},
                {"kqMouseDrag", "kqObject"},
                {"kqMouseInput", "kqObject"},
                {"kqMouseInputDevice", "kqBaseInputDevice"},
                {"kqWindow", "kqObject"}};
    int32_t count = 0;
    const Vyx::Core::kqCoreClassPlace* places = kqGetDisplayClassPlaces(&count);
    // Ends the test on a mismatch, since the loop below uses this count to index the expected
    // rows.
    ASSERT_EQ(count, int32_t(std::size(rows)));
    kqDisplayRegister();
    // Taken after a full registration, so any class added by the second call would raise the
    // count.
    const int32_t registered = Vyx::Core::kqMetaObject::getMetaObjectCount();
    kqDisplayRegisterMetaObjects();
    EXPECT_EQ(Vyx::Core::kqMetaObject::getMetaObjectCount(), registered) << "nothing new the second time";
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(places[i].name, rows[i].name);
        // The row's name and the class its getter returns are checked separately, which catches a
        // name paired with the wrong getter.
        Vyx::Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->_name.c_str(), rows[i].name);
        ASSERT_NE(meta->_parent, nullptr);
        EXPECT_STREQ(meta->_parent->_name.c_str(), rows[i].parent);
    }
}

TEST_F(DisplayRegistration, FourEnumerationsInOrder)
{
    int32_t count = 0;
    const Vyx::Core::kqMetaEnumGetter* order = kqGetDisplayEnumOrder(&count);
    ASSERT_EQ(count, 4);
    const struct
    {
        const char* name;
        int32_t values;
        // The value at the last index, not the highest index: the third enumeration has 106
        // entries, and its entry 105 has the value 209.
        int32_t last;
    } rows[] = {{"Signal", 16, 15}, {"Button", 15, 14}, {"Signal", 106, 209}, {"Signal", 11, 10}};
    // The step answers the last enumeration it creates, which is index 3 of the four.
    EXPECT_EQ(kqDisplayRegisterEnums(), order[3]());
    for (int32_t i = 0; i < count; ++i)
    {
        Vyx::Core::kqMetaEnum* e = order[i]();
        ASSERT_NE(e, nullptr);
        // Three of the enumerations are called Signal, so the name alone does not tell them apart;
        // the counts and last values do.
        EXPECT_STREQ(e->_name.c_str(), rows[i].name);
        EXPECT_EQ(e->getCount(), rows[i].values);
        EXPECT_EQ(e->getValue(rows[i].values - 1), rows[i].last);
    }
    // The keyboard's stored order: the tilde after the apostrophe.
    Vyx::Core::kqMetaEnum* keys = order[2]();
    // Checks neighbouring positions in the stored list, whatever the numeric values are.
    EXPECT_EQ(keys->getIndexOfName("kSignalTilde"), keys->getIndexOfName("kSignalApostrophe") + 1);
}

} // namespace
