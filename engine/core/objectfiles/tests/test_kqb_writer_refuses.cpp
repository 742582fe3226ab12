// The .kqb writer writes only what its reader reads back: objects of the classes files may
// not make are refused, and lists of addresses are written and read with their counts.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{
// One object of the class named "x" in a new directory (a list holds `elements` of its
// elements, each `element`); null when the class makes none.
kqObjectDirectory* directoryOf(const char* className, int32_t elements = 0, void* element = nullptr)
{
    kqCoreRegisterMetaObjects();
    kqMetaObject* meta = kqFindMetaObject(className);
    kqObject* o = meta ? kqMetaObject::createInstance(meta, nullptr) : nullptr;
    if (!o)
        return nullptr;
    if (elements && o->isOfType(kqDataList::getClassMetaSafe()))
    {
        auto* list = static_cast<kqDataList*>(o);
        if (list->setCount(elements, list->getElementSize()) != kSuccess)
            elements = 0; // a pool of its own kind keeps its count
        for (int32_t i = 0; i < elements; ++i)
            memcpy(static_cast<uint8_t*>(list->getData()) + size_t(i) * size_t(list->getElementSize()), &element,
                   sizeof(element));
    }
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(o, kqName("x"));
    o->release();
    return d;
}
} // namespace

using KqbWriterRefuses = ObjectFilesTest;

TEST_F(KqbWriterRefuses, ObjectsOfClassesTheReaderRefusesAreNotWritten)
{
    const struct
    {
        const char* cls;
        const char* named; // the class the error names (what the object holds, for a context)
    } refused[] = {
        {"kqHandlePool", "kqHandlePool"},
        {"kqStatisticPool", "kqStatisticPool"},
        {"kqStatisticContext", "kqStatisticPool"},
        {"kqMetaFunctionPairList", "kqMetaFunctionPairList"},
        {"kqMetaObjectPoolNamePairList", "kqMetaObjectPoolNamePairList"},
        {"kqInvFuncPairList", "kqInvFuncPairList"},
        {"kqPoolNamePairList", "kqPoolNamePairList"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.cls);
        kqObjectDirectory* d = directoryOf(c.cls, 1);
        ASSERT_TRUE(d);
        std::vector<uint8_t> bytes;
        std::string error;
        kqReportCapture::start();
        EXPECT_EQ(kqKQBBuildFile(d, {}, bytes, error), kFailure);
        kqReportCapture::stop();
        EXPECT_NE(error.find(std::string("an object of class ") + c.named + " cannot be written"), std::string::npos)
            << error;
        EXPECT_FALSE(kqKQBMayMakeClass(kqFindMetaObject(c.named)));
        d->release();
    }
}

TEST_F(KqbWriterRefuses, ListsOfAddressesReadBackWithTheirCountsAndNoAddress)
{
    int somewhere = 0;
    const struct
    {
        const char* cls;
        void* element;
    } lists[] = {
        {"kqRawRefList", nullptr},
        {"kqRawRefList", &somewhere},
        {"kqRawStringList", nullptr},
        {"kqThreadNotifyFunctionList", nullptr},
    };
    for (const auto& c : lists)
        for (bool big : {false, true})
        {
            SCOPED_TRACE(std::string(c.cls) + (c.element ? ", an address" : ", null") + (big ? ", big-endian" : ""));
            kqObjectDirectory* d = directoryOf(c.cls, 2, c.element);
            ASSERT_TRUE(d);
            // An address outside the directory is reported as it is written (as -1).
            kqReportCapture::start();
            std::vector<uint8_t> bytes = kqbBytesOf(d, big);
            kqReportCapture::stop();
            kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
            std::string error;
            ASSERT_EQ(kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/lists.kqb", back, {}, error), kSuccess) << error;
            auto* list = static_cast<kqDataList*>(back->getObjectByName(kqName("x")));
            ASSERT_TRUE(list);
            EXPECT_STREQ(list->getClassName(), c.cls);
            ASSERT_EQ(list->_count, 2);
            for (int32_t i = 0; i < 2; ++i)
                EXPECT_EQ(static_cast<void* const*>(list->getData())[i], nullptr) << "no address is taken from a file";
            // Read again, it is written as it was read.
            kqObjectDirectory* nulls = directoryOf(c.cls, 2, nullptr);
            EXPECT_EQ(kqbBytesOf(back, big), kqbBytesOf(nulls, big));
            nulls->release();
            back->release();
            d->release();
        }
}

} // namespace Vyx::Core::Test
