// The Core's registration driver: every place of the Core's class order, each class that
// exists registered at its own place and under its own name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/catalogue/tests/support_sources.h"

using namespace Vyx::Core;

TEST(CoreRegistrationDriver, EveryClassThatExistsIsRegisteredAtItsPlace)
{
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetCoreClassPlaces(&count);
    ASSERT_EQ(count, 297);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        ASSERT_NE(places[i].name, nullptr) << "place " << i + 1;
        EXPECT_TRUE(names.insert(places[i].name).second) << places[i].name << " stands twice";
    }

    kqCoreRegisterMetaObjects();
    kqRegisterMetaFieldKinds();
    for (int32_t i = 0; i < count; ++i)
    {
        const kqCoreClassPlace& place = places[i];
        kqMetaObject* registered = kqFindMetaObject(place.name);
        if (!place.getClassMetaSafe)
        {
            // A class registered by any means is part of the code base: its place must say so.
            EXPECT_EQ(registered, nullptr)
                << place.name << " (place " << i + 1 << ") is registered but its place in the driver is empty";
            continue;
        }
        kqMetaObject* meta = place.getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << place.name;
        EXPECT_STREQ(meta->getName(), place.name) << "place " << i + 1;
        EXPECT_EQ(registered, meta) << place.name;
    }
}

TEST(CoreRegistrationDriver, ASecondRunRegistersNothingNew)
{
    kqCoreRegisterMetaObjects();
    int32_t before = kqMetaObject::getMetaObjectCount();
    kqMetaObject* first = kqFindMetaObject("kqObjectDirectory");
    kqCoreRegisterMetaObjects();
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), before);
    EXPECT_EQ(kqFindMetaObject("kqObjectDirectory"), first);
}

#ifdef VYX_CORE_SOURCE_DIR
// A class declared in the Core's sources has its place filled, whether or not anything
// registers it on the way: an empty place is only for a class the code does not declare.
TEST(CoreRegistrationDriver, NoEmptyPlaceNamesADeclaredClass)
{
    const std::vector<std::string> texts = Vyx::Core::Test::librarySourceTexts(VYX_CORE_SOURCE_DIR);
    ASSERT_GT(texts.size(), 50u);

    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetCoreClassPlaces(&count);
    int32_t empty = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (places[i].getClassMetaSafe)
            continue;
        ++empty;
        const std::regex declared("KQ_DECLARE_[A-Z_]*\\(\\s*" + std::string(places[i].name) + "\\s*[,)]");
        bool found = false;
        for (const std::string& text : texts)
            found = found || std::regex_search(text, declared);
        EXPECT_FALSE(found) << places[i].name << " (place " << i + 1
                            << ") is declared in the code but its place in the driver is empty";
    }
    EXPECT_GT(empty, 0);
}
#endif
