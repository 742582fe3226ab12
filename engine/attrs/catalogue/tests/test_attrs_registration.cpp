// The attribute library's registration: its 131 places in order, the second run, the
// attribute indices and the two enumerations.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx;

namespace
{

class AttrsRegistration : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

TEST_F(AttrsRegistration, NamesAll131PlacesOnce)
{
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Attrs::kqGetAttrsClassPlaces(&count);
    ASSERT_EQ(count, 131);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        EXPECT_TRUE(names.insert(places[i].name).second) << places[i].name;
    EXPECT_STREQ(places[0].name, "kqTextureAttr2List");
    EXPECT_STREQ(places[130].name, "kqVisualContextAttrDefaultManager");
    std::string absent;
    for (int32_t i = 0; i < count; ++i)
        if (!places[i].getClassMetaSafe)
            absent += std::string(places[i].name) + " ";
    RecordProperty("absent", absent);
}

TEST_F(AttrsRegistration, PresentPlacesRegisterUnderTheirNames)
{
    Attrs::kqAttrsRegister();
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Attrs::kqGetAttrsClassPlaces(&count);
    for (int32_t i = 0; i < count; ++i)
        if (places[i].getClassMetaSafe)
        {
            Core::kqMetaObject* meta = places[i].getClassMetaSafe();
            ASSERT_NE(meta, nullptr) << places[i].name;
            EXPECT_STREQ(meta->getName(), places[i].name);
            EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered)) << places[i].name;
        }
}

TEST_F(AttrsRegistration, SecondRunChangesNothing)
{
    Attrs::kqAttrsRegister();
    const int32_t classes = Core::kqMetaObject::getMetaObjectCount();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < classes; ++i)
        ids.push_back(Core::kqMetaObject::getMetaObjectByIndex(i)->_id);
    Attrs::kqAttrsRegisterMetaObjects();
    ASSERT_EQ(Core::kqMetaObject::getMetaObjectCount(), classes);
    for (int32_t i = 0; i < classes; ++i)
        EXPECT_EQ(Core::kqMetaObject::getMetaObjectByIndex(i)->_id, ids[size_t(i)]);
}

TEST_F(AttrsRegistration, ConcreteAttributeClassesHaveDenseIndices)
{
    Attrs::kqAttrsRegister();
    Core::kqMetaObject* base = Attrs::kqAttr::getClassMetaSafe();
    std::set<int32_t> seen;
    int32_t concrete = 0;
    for (int32_t i = 0; i < Core::kqMetaObject::getMetaObjectCount(); ++i)
    {
        Core::kqMetaObject* meta = Core::kqMetaObject::getMetaObjectByIndex(i);
        if (!meta->isOfType(base))
            continue;
        if (meta->isAbstract())
        {
            EXPECT_EQ(meta->_id, -1) << meta->getName();
            continue;
        }
        ++concrete;
        EXPECT_TRUE(seen.insert(meta->_id).second) << meta->getName();
    }
    ASSERT_GT(concrete, 0);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), concrete - 1) << "no gaps";
    EXPECT_EQ(Attrs::kqAttr::_nextAttrIndex, concrete);
}

TEST_F(AttrsRegistration, QueueRegistersWhatItsFieldsName)
{
    // Only the queue: its parent and the classes of its fields come with it.
    ASSERT_NE(Attrs::kqAttrQueue::getClassMetaSafe(), nullptr);
    for (Core::kqMetaObject* meta :
         {Attrs::kqDoubleBufferAttrList::getClassMetaBase(), Attrs::kqDoubleBufferAttrListList::getClassMetaBase(),
          Attrs::kqIntAttrPoolHashTable::getClassMetaBase(), Attrs::kqNonRefCountedAttrList::getClassMetaBase(),
          Gfx::kqVisualContext::getClassMetaBase(), Core::kqSemaphore::getClassMetaBase(),
          Core::kqObjectList::getClassMetaBase(), Core::kqSingleton::getClassMetaBase()})
    {
        ASSERT_NE(meta, nullptr);
        EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered)) << meta->getName();
    }
}

TEST_F(AttrsRegistration, EnumerationsHoldTheirTables)
{
    Attrs::kqAttrsRegisterEnums();
    Core::kqMetaEnum* handles = Attrs::getStaticHandlesMetaEnum();
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles, Attrs::getStaticHandlesMetaEnum());
    EXPECT_EQ(handles->getCount(), 32);
    const std::pair<const char*, int32_t> slots[] = {
        {"kTimeHandle", Attrs::kTimeHandle}, {"kBlendStateHandle", 5}, {"kAlphaStateHandle", 8},
        {"kTexGenMatrixHandle", 22}, {"kTextureBindHandle", 24}, {"kTextureBindHandleLast", 55},
        {"kBlendFunctionHandleLast", 103}, {"kTextureMatrixHandleLast", 135}, {"kDebugTokenHandle", 136},
        {"kGlobalColorStateHandle", 137}, {"kUserHandleFirst", Attrs::kUserHandleFirst}};
    for (const auto& [name, value] : slots)
    {
        int32_t read = -1;
        ASSERT_EQ(handles->getValueFromText(name, &read), Core::kSuccess) << name;
        EXPECT_EQ(read, value) << name;
    }
    EXPECT_STREQ(handles->getValueName(0).c_str(), "kTimeHandle");
    EXPECT_STREQ(handles->getValueName(31).c_str(), "kUserHandleFirst");
    Core::kqMetaEnum* types = Attrs::getVertexArrayTypeMetaEnum();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->getCount(), 2);
    EXPECT_STREQ(types->getValueName(1).c_str(), "kDynamic");
    int32_t count = 0;
    const Core::kqMetaEnumGetter* order = Attrs::kqGetAttrsEnumOrder(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(order[0](), types);
    EXPECT_EQ(order[1](), handles);
}

Core::kqMetaObject* classNamed(const char* name)
{
    for (int32_t i = 0; i < Core::kqMetaObject::getMetaObjectCount(); ++i)
        if (Core::kqMetaObject* meta = Core::kqMetaObject::getMetaObjectByIndex(i))
            if (std::string(meta->getName()) == name)
                return meta;
    return nullptr;
}

// Every object-list instance of the library: its list kind (counted or not) and the class
// its getElementType answers.
TEST_F(AttrsRegistration, EveryObjectListAnswersItsElementClass)
{
    Attrs::kqAttrsRegister();
    struct Row
    {
        const char* list;
        const char* kind;
        const char* element;
    };
    const Row rows[] = {
        {"kqAttrList", "kqObjectList", "kqAttr"},
        {"kqAttrListList", "kqObjectList", "kqAttrList"},
        {"kqNonRefCountedAttrList", "kqNonRefCountedObjectList", "kqAttr"},
        {"kqVisualAttributeList", "kqObjectList", "kqVisualAttribute"},
        {"kqDrawableAttrList", "kqObjectList", "kqDrawableAttr"},
        {"kqGeometryAttrList", "kqObjectList", "kqGeometryAttr"},
        {"kqEdgeGeometryAttrList", "kqObjectList", "kqEdgeGeometryAttr"},
        {"kqModelViewMatrixAttrList", "kqObjectList", "kqModelViewMatrixAttr"},
        {"kqLightList", "kqObjectList", "kqLightAttr"},
        {"kqLightStateAttrList", "kqObjectList", "kqLightStateAttr"},
        {"kqDoubleBufferAttrListList", "kqObjectList", "kqDoubleBufferAttrList"},
        {"kqTextureAttr2List", "kqObjectList", "kqTextureAttr2"},
        {"kqTextureBindAttr2List", "kqObjectList", "kqTextureBindAttr2"},
        {"kqTextureMatrixAttrList", "kqObjectList", "kqTextureMatrixAttr"},
        {"kqTextureList", "kqObjectList", "kqObject"},
        {"kqShaderAttrList", "kqObjectList", "kqShaderAttr"},
        {"kqPixelShaderAttrList", "kqObjectList", "kqPixelShaderAttr"},
        {"kqVertexShaderAttrList", "kqObjectList", "kqVertexShaderAttr"},
        {"kqShaderConstantDataList", "kqObjectList", "kqShaderConstantData"},
        {"kqShaderConstantDataListList", "kqObjectList", "kqShaderConstantDataList"},
        {"kqShaderParametersAttr2List", "kqObjectList", "kqShaderParametersAttr2"},
    };
    for (const Row& r : rows)
    {
        Core::kqMetaObject* meta = classNamed(r.list);
        ASSERT_NE(meta, nullptr) << r.list;
        Core::kqMetaObject* kind = classNamed(r.kind);
        ASSERT_NE(kind, nullptr) << r.kind;
        EXPECT_TRUE(meta->isOfType(kind)) << r.list;
        Core::kqObject* list = Core::kqMetaObject::createInstanceByName(r.list);
        ASSERT_NE(list, nullptr) << r.list;
        Core::kqMetaObject* element = static_cast<Core::kqDataList*>(list)->getElementType();
        ASSERT_NE(element, nullptr) << r.list;
        EXPECT_STREQ(element->getName(), r.element) << r.list;
        list->release();
    }
}

} // namespace
