// The Utils registration driver: every place of the library's class order, each class that
// exists registered at its own place, and what registering sets up again after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/utils/binding/kqDataTransform.h"
#include "engine/utils/binding/kqVariant.h"
#include "engine/utils/catalogue/kqUtilsRegistration.h"
#include "engine/utils/network/kqHttpRequest.h"
#include "engine/utils/network/kqSocket.h"
#include "engine/utils/profile/kqProfileGuidedCodePositioning.h"
#include "engine/utils/random/kqRandomMetaField.h"
#include "engine/utils/random/kqRandomNumber.h"
#include "engine/core/catalogue/tests/support_sources.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{

class UtilsRegistration : public ::testing::Test
{
protected:
    void SetUp() override { kqCoreRegister(kqCoreHeaderVersion); }
    void TearDown() override
    {
        kqReportHandler::setOutputFunction(kqReportHandler::getDefaultOutputFunction());
        kqCoreUnregister();
    }
};


TEST_F(UtilsRegistration, EveryClassThatExistsIsRegisteredAtItsPlace)
{
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetUtilsClassPlaces(&count);
    ASSERT_EQ(count, 97);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        ASSERT_NE(places[i].name, nullptr) << "place " << i + 1;
        EXPECT_TRUE(names.insert(places[i].name).second) << places[i].name << " stands twice";
    }
    kqUtilsRegisterMetaObjects();
    const int32_t after = kqMetaObject::getMetaObjectCount();
    kqUtilsRegisterMetaObjects();
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), after) << "a second run registers nothing new";
    for (int32_t i = 0; i < count; ++i)
    {
        const kqCoreClassPlace& place = places[i];
        if (!place.getClassMetaSafe)
        {
            // A class registered by any means is part of the code base: its place must say so.
            EXPECT_EQ(kqFindMetaObject(place.name), nullptr)
                << place.name << " (place " << i + 1 << ") is registered but its place in the driver is empty";
            continue;
        }
        kqMetaObject* meta = place.getClassMetaSafe();
        ASSERT_NE(meta, nullptr) << place.name;
        // The place's name is the registered name, nested classes included: object files
        // name classes and field kinds by it.
        EXPECT_STREQ(meta->getName(), place.name) << "place " << i + 1;
        EXPECT_EQ(kqFindMetaObject(place.name), meta) << place.name;
    }
}

#ifdef VYX_UTILS_SOURCE_DIR
// A class declared in the library's sources has its place filled, and every class the
// sources declare has a place: the catalogue is the whole library.
TEST(UtilsRegistrationDriver, DeclaredClassesAndPlacesAgree)
{
    const std::vector<std::string> texts = Vyx::Core::Test::librarySourceTexts(VYX_UTILS_SOURCE_DIR);
    ASSERT_GT(texts.size(), 20u);

    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetUtilsClassPlaces(&count);
    std::set<std::string> placed;
    for (int32_t i = 0; i < count; ++i)
    {
        placed.insert(places[i].name);
        if (places[i].getClassMetaSafe)
            continue;
        const std::regex declared("KQ_DECLARE_[A-Z_]*\\(\\s*" + std::string(places[i].name) + "\\s*[,)]");
        bool found = false;
        for (const std::string& text : texts)
            found = found || std::regex_search(text, declared);
        EXPECT_FALSE(found) << places[i].name << " (place " << i + 1
                            << ") is declared in the code but its place in the driver is empty";
    }
    // Declarations of classes (the macros' own definitions and template helpers aside).
    const std::regex declaration("KQ_DECLARE_(CLASS|CLASS_OVER|FIELD_KIND|OBJECT_LIST|NON_REF_COUNTED_OBJECT_LIST|"
                                 "UTILS_STACK|COMPOUND_ARRAY_KIND|HASH_TABLE|DATA_LIST)\\(\\s*(\\w+)\\s*,");
    for (const std::string& text : texts)
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
        {
            const std::string name = (*it)[2];
            if (name == "X" || name == "Array" || name == "Class")
                continue; // a macro's parameter
            EXPECT_EQ(placed.count(name), 1u) << name << " is declared in the library but has no place";
        }
}
#endif

TEST_F(UtilsRegistration, EnumerationsInTheirOrder)
{
    int32_t n = 0;
    const kqMetaEnumGetter* order = kqGetUtilsEnumOrder(&n);
    ASSERT_EQ(n, 3);
    const char* const names[] = {"KQ_UTILS_PLAY_MODE", "ZipCaseSensitivity", "constants"};
    for (int32_t i = 0; i < n; ++i)
        if (order[i])
        {
            kqMetaEnum* e = order[i]();
            ASSERT_NE(e, nullptr) << names[i];
            EXPECT_STREQ(e->_name.c_str(), names[i]);
            EXPECT_EQ(order[i](), e) << "created once";
        }
    kqMetaEnum* last = kqUtilsRegisterEnums();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->_name.c_str(), "constants");
    EXPECT_EQ(last->getCount(), 2);
}

// The compound kinds' shared fields, the proxies and the registration hooks are made with
// the registration, so a Core restart (which unregisters every class) makes them again.
TEST_F(UtilsRegistration, KindsProxiesAndHooksComeBackAfterARestart)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round ? "after a restart" : "first start");
        if (round)
        {
            kqCoreUnregister();
            EXPECT_EQ(kqFindMetaObject("kqSocket"), nullptr);
            EXPECT_EQ(kqDataTransform::_dataTransformList, nullptr) << "the shared transforms went with the Core";
            EXPECT_EQ(kqDataTransform::_typeConverterList, nullptr);
            kqCoreRegister(kqCoreHeaderVersion);
        }
        // Registering the socket alone brings the network classes.
        kqSocket::getClassMetaSafe();
        EXPECT_NE(kqFindMetaObject("kqNetworkInit"), nullptr);
        EXPECT_NE(kqFindMetaObject("kqOsxNetworkInit"), nullptr);
        kqObject* net = kqNetworkInit::instantiateFromPool(nullptr);
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->getMeta(), kqOsxNetworkInit::getClassMetaSafe());
        net->release();
        kqRandomNumber* random = kqRandomNumber::instantiateFromPool(nullptr);
        ASSERT_NE(random, nullptr);
        EXPECT_EQ(random->getMeta(), kqMersenneTwisterRandomNumber::getClassMetaSafe());
        random->release();
        kqMetaField* seeds[] = {kqRandomMetaField::getGenericMetaFieldSafe(),
                                kqRandomArrayMetaField::getGenericMetaFieldSafe(),
                                kqHttpRequest::headerMetaField::getGenericMetaFieldSafe(),
                                kqHttpRequest::headerArrayMetaField::getGenericMetaFieldSafe(),
                                kqVariantMetaField::getGenericMetaFieldSafe(),
                                kqVariantArrayMetaField::getGenericMetaFieldSafe()};
        for (kqMetaField* generic : seeds)
        {
            ASSERT_NE(generic, nullptr);
            EXPECT_EQ(kqGetStaticMetaField(generic->_internalIndex), generic);
            EXPECT_GT(static_cast<kqCompoundMetaField*>(generic)->_fieldList.count, 0u);
        }
        // The transforms' hook makes their shared lists, and its listener adds each transform
        // class registered after it.
        kqDataTransform::getClassMetaSafe();
        ASSERT_NE(kqDataTransform::_dataTransformList, nullptr);
        ASSERT_NE(kqDataTransform::_typeConverterList, nullptr);
        const int32_t before = kqDataTransform::_dataTransformList->getCount();
        kqDataTransformBoolNegator::getClassMetaSafe();
        EXPECT_EQ(kqDataTransform::_dataTransformList->getCount(), before + 1);
        EXPECT_NE(kqDataTransform::findByName("kqDataTransformBoolNegator"), nullptr);
        // The code-positioning class's hook registers the call-graph classes with it.
        kqProfileGuidedCodePositioning::getClassMetaSafe();
        for (const char* name : {"kqCallGraphNode", "kqCallGraphEdge", "kqCallGraphNodeList", "kqCallGraphEdgeList",
                                 "kqIntCallGraphNodeHashTable", "kqIntStringHashTable"})
            EXPECT_NE(kqFindMetaObject(name), nullptr) << name;
    }
}

} // namespace
