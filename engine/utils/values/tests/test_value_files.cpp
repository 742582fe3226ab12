// Value holders and matrix stacks read from object-file text, and text that names them
// wrongly read cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/utils/values/kqMatrixStack.h"
#include "engine/utils/values/kqValueObjects.h"

using namespace Vyx::Core;
using namespace Vyx::Math;
using namespace Vyx::Utils;

namespace
{

class ValueFiles : public Vyx::Math::Test::kqMathCoreTest
{
protected:
    kqObjectDirectory* read(const std::string& text, kqResult* result)
    {
        kqMatrixStack::getClassMetaSafe();
        kqMatrixObject::getClassMetaSafe();
        kqVec4fObject::getClassMetaSafe();
        kqVec3fObjectList::getClassMetaSafe();
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        *result = file->readText(text.data(), text.size(), "ram:/values.kqx", directory);
        file->release();
        return directory;
    }
};

TEST_F(ValueFiles, HoldersAndStacksWriteAndReadBack)
{
    kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
    ASSERT_NE(source, nullptr);
    kqMatrixObject* m = kqMatrixObject::instantiateFromPool(nullptr);
    m->_m.makeTranslation(kqVec3f{1, 2, 3});
    kqMatrixStack* stack = kqMatrixStack::instantiateFromPool(nullptr);
    stack->push(m->_m);
    stack->pushPostMultiply(m->_m);
    kqVec3fObjectList* list = kqVec3fObjectList::instantiateFromPool(nullptr);
    kqVec3fObject* v = kqVec3fObject::instantiateFromPool(nullptr);
    v->_value = {4, 5, 6};
    list->append(v);
    ASSERT_EQ(source->appendNamedObject(m, kqName("m")), kSuccess);
    ASSERT_EQ(source->appendNamedObject(stack, kqName("stack")), kSuccess);
    ASSERT_EQ(source->appendNamedObject(list, kqName("list")), kSuccess);

    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqXmlMemoryOutput out;
    ASSERT_EQ(file->writeText("ram:/values.kqx", source, out), kSuccess);
    file->release();
    const std::string text(out.getText(), out.getSize());

    kqResult result = kFailure;
    kqObjectDirectory* back = read(text, &result);
    ASSERT_EQ(result, kSuccess) << text;
    auto* m2 = dynamic_cast<kqMatrixObject*>(back->getObjectByName(kqName("m")));
    auto* stack2 = dynamic_cast<kqMatrixStack*>(back->getObjectByName(kqName("stack")));
    auto* list2 = dynamic_cast<kqVec3fObjectList*>(back->getObjectByName(kqName("list")));
    ASSERT_TRUE(m2 && stack2 && list2) << text;
    EXPECT_TRUE(m2->isAlikeDeep(m));
    ASSERT_EQ(stack2->size(), 2);
    EXPECT_EQ(stack2->top()[14], 6.0f);
    ASSERT_EQ(list2->getCount(), 1);
    EXPECT_EQ((*list2)[0]->_value.z, 6.0f);
    back->release();
    source->release();
    m->release();
    stack->release();
    v->release();
    list->release();
}

TEST_F(ValueFiles, WrongClassesAndValuesAreReadCleanly)
{
    const char* const documents[] = {
        // A list element of another class than the list holds.
        ("<kqx><object refname=\"o\" type=\"kqMatrixObject\"/><object refname=\"l\" type=\"kqVec3fObjectList\" "
         "root=\"true\" count=\"1\"><listitem ref=\"o\"/></object></kqx>"),
        // A matrix with too few numbers, and one with words.
        "<kqx><object refname=\"m\" type=\"kqMatrixObject\" root=\"true\"><var name=\"_m\" value=\"1 2 3\"/></object></kqx>",
        ("<kqx><object refname=\"m\" type=\"kqMatrixObject\" root=\"true\"><var name=\"_m\" "
         "value=\"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\"/></object></kqx>"),
        "<kqx><object refname=\"v\" type=\"kqVec4fObject\" root=\"true\"><var name=\"_value\" value=\"a b c d\"/></object></kqx>",
        // Stack items too short, or words; more items than the count says.
        ("<kqx><object refname=\"s\" type=\"kqMatrixStack\" root=\"true\" count=\"1\"><listitem value=\"1,2\"/>"
         "<listitem value=\"x\"/></object></kqx>"),
        // A stack that claims more elements than it lists.
        "<kqx><object refname=\"s\" type=\"kqMatrixStack\" root=\"true\" count=\"1000000\"/></kqx>",
        // A class this library does not have.
        "<kqx><object refname=\"x\" type=\"kqNoSuchValue\" root=\"true\"/></kqx>",
    };
    for (const char* text : documents)
    {
        kqResult result = kFailure;
        kqReportCapture::start();
        kqObjectDirectory* d = read(text, &result);
        kqReportCapture::stop();
        ASSERT_NE(d, nullptr) << text;
        // An element of the wrong class never enters the list; a count alone makes no elements.
        if (auto* l = dynamic_cast<kqVec3fObjectList*>(d->getObjectByName(kqName("l"))))
        {
            for (int32_t i = 0; i < l->getCount(); ++i)
                EXPECT_TRUE(!(*l)[i] || (*l)[i]->getMeta() == kqVec3fObject::getClassMetaSafe());
        }
        if (auto* s = dynamic_cast<kqMatrixStack*>(d->getObjectByName(kqName("s"))))
        {
            // Its elements are whole matrices inside its storage.
            EXPECT_LE(s->size(), 2);
            EXPECT_LE(s->size(), s->getCapacity());
        }
        // Every document but the unknown class makes its object: the bad values were read.
        if (!strstr(text, "kqNoSuchValue"))
        {
            EXPECT_EQ(d->getObjectCount(), 1) << text;
        }
        if (auto* v = dynamic_cast<kqVec4fObject*>(d->getObjectByName(kqName("v"))))
        {
            EXPECT_EQ(v->_value.x, 0.0f) << "words are no numbers";
        }
        d->release();
    }
}

} // namespace
