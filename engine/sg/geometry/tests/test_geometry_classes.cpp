// The registered descriptions of the geometry classes: what a created object holds, what an
// object file stores of it, and the writer record's field kinds.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/sg/geometry/kqGeometryBuffer.h"
#include "engine/sg/geometry/kqProcGeometry.h"
#include "engine/sg/geometry/tests/support_geometry_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

class GeometryClasses : public Sg::Test::GeometryTest
{
};

// Gives the text an object file stores for one object, written into memory from a fresh directory.
// A failed write is recorded with EXPECT, since ASSERT returns without a value and this function
// has to return a string.
std::string written(Core::kqObject* o)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(o, Core::kqName("it"));
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    Core::kqXmlMemoryOutput out;
    EXPECT_EQ(file->writeText("ram:/it.kqx", d, out), Core::kSuccess);
    std::string text(out.getText(), out.getSize());
    file->release();
    d->release();
    return text;
}

TEST_F(GeometryClasses, AGeometryBufferStoresItsFormatPrimitiveAndRootOnly)
{
    auto* buffer = static_cast<kqGeometryBuffer*>(
        Core::kqMetaObject::createInstance(kqDebugGeometryBuffer::getClassMetaSafe(), nullptr));
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer->_rootNode, nullptr) << "the root is made with the buffer";
    EXPECT_EQ(buffer->_primitiveType, Gfx::kqDrawPoints);
    EXPECT_EQ(buffer->_vertexLock._primitiveType, Gfx::kqDrawTriangles);
    buffer->setDefaultVertexFormat(Gfx::kqDrawLines);
    const Math::kqVec3f points[2] = {{0, 0, 0}, {1, 1, 1}};
    const Math::kqVec4f white{1, 1, 1, 1};
    buffer->addLines(points, 2, &white); // a batch open while it is written
    const std::string text = written(buffer);
    // The search is for bare names over the whole text, so it also sees what is written beneath
    // the root. A name in the second list must not turn up in a nested object either.
    for (const char* stored : {"_vertexFormat", "_primitiveType", "_rootNode"})
        EXPECT_NE(text.find(stored), std::string::npos) << stored;
    for (const char* runtime : {"_vertexBuffer", "_vertexCapacity", "_vertexCount", "_vertexLock", "_positionIterator",
                                "_normalIteratorBegin", "_lastBeginResult"})
        EXPECT_EQ(text.find(runtime), std::string::npos) << runtime;
    buffer->release();
}

TEST_F(GeometryClasses, ABuilderIsMadeWithItsPoolsAndLockTable)
{
    auto* builder = static_cast<kqProcGeometryBuilder*>(
        Core::kqMetaObject::createInstance(kqProcGeometryBuilder::getClassMetaSafe(), nullptr));
    ASSERT_NE(builder, nullptr);
    EXPECT_NE(builder->_geometryAttrPool0, nullptr);
    EXPECT_NE(builder->_geometryAttrPool1, nullptr);
    // The pools have to be two objects because swapPools makes them change places; one pool in
    // both fields would make that exchange do nothing.
    EXPECT_NE(builder->_geometryAttrPool0, builder->_geometryAttrPool1);
    EXPECT_NE(builder->_vertexLockTable, nullptr);
    EXPECT_EQ(builder->_vertexFormat, nullptr);
    EXPECT_EQ(builder->_primitiveType, Gfx::kqDrawPoints);
    builder->release();
}

TEST_F(GeometryClasses, TheWriterRecordKindsHoldTheFifteenMembers)
{
    auto* kind = static_cast<kqProcGeometryHelperMetaField*>(
        Core::kqMetaObject::createInstance(kqProcGeometryHelperMetaField::getClassMetaSafe(), nullptr));
    ASSERT_NE(kind, nullptr);
    // The count and the size are pinned to the record: a member added to kqProcGeometryHelper
    // needs a description too, and then this number changes.
    EXPECT_EQ(kind->_fieldList.count, 15);
    EXPECT_EQ(kind->getSize(), uint32_t(sizeof(kqProcGeometryHelper)));
    // The primitive type is stored by the draw enumeration's names, as the class fields are.
    auto* primitive = dynamic_cast<Core::kqEnumMetaField*>(kind->findMemberField("_primitiveType"));
    // The cast gives null both for a missing field and for a field of another kind, so this one
    // check covers the two.
    ASSERT_NE(primitive, nullptr) << "an enumeration member";
    EXPECT_EQ(primitive->_getMetaEnumFunction, &Gfx::kqGetGfxDrawEnum);
    kind->release();
    auto* array = static_cast<kqProcGeometryHelperArrayMetaField*>(
        Core::kqMetaObject::createInstance(kqProcGeometryHelperArrayMetaField::getClassMetaSafe(), nullptr));
    ASSERT_NE(array, nullptr);
    // A fresh array kind stands for one element, which is why its size equals that of a single
    // record.
    EXPECT_EQ(array->_num, 1);
    EXPECT_EQ(array->getSize(), uint32_t(sizeof(kqProcGeometryHelper)));
    array->release();
}

// Open locks are this run's: a builder read from a file starts with an empty table, whatever
// addresses the file's table holds (no address is taken from a file).
TEST_F(GeometryClasses, ABuilderReadFromAFileHoldsNoLocks)
{
    kqProcGeometryBuilder* builder = kqProcGeometryBuilder::instantiateFromPool(nullptr);
    Attrs::kqGeometryAttr* attr = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    Gfx::kqVertexLock lock;
    // The test never follows this address. It has to be non-null so that a lock carried over
    // through the file would show up in the slots looked at below.
    lock._data = reinterpret_cast<uint8_t*>(uintptr_t(0x1234));
    lock._vertexCount = 99;
    ASSERT_EQ(builder->_vertexLockTable->activate(16), Core::kSuccess);
    ASSERT_TRUE(builder->_vertexLockTable->insert(attr, lock));
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(builder, Core::kqName("builder"));
    d->appendNamedObject(attr, Core::kqName("attr"));
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    Core::kqXmlMemoryOutput out;
    ASSERT_EQ(file->writeText("ram:/b.kqx", d, out), Core::kSuccess);
    const std::string text(out.getText(), out.getSize());
    d->release();
    // The lock in the table is made up and came from no buffer, so the table is reset before the
    // builder and the key are let go.
    builder->_vertexLockTable->reset();
    builder->release();
    attr->release();

    Core::kqObjectDirectory* back = Core::kqObjectDirectory::instantiateFromPool();
    // The builder and its key are already released and the directory is new, so what is found in
    // it comes from the text.
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/b.kqx", back), Core::kSuccess);
    auto* read = static_cast<kqProcGeometryBuilder*>(back->getObjectByName(Core::kqName("builder")));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->_vertexLockTable, nullptr);
    EXPECT_EQ(read->_vertexLockTable->getCount(), 0);
    // A count of zero alone could hide an old lock in a slot that is not counted, so the slots are
    // looked at one by one as well.
    for (uint32_t i = 0; i < read->_vertexLockTable->getCapacity(); ++i)
        EXPECT_EQ(read->_vertexLockTable->valueAt(i)._data, nullptr) << "slot " << i;
    back->release();
    file->release();
}

} // namespace
