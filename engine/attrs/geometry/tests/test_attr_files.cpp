// Attributes through a binary object file: what is stored, what is left out, and what the
// reading side does (buffers in the running layout, units checked, device objects absent).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;

namespace
{

const kqVertexElement kPosition[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

class AttrFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core comes first because the Gfx and Attrs registrations build on it; the report
        // capture starts last, so it holds only what the test itself reports.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        kqAttrsRegister();
        kqIndexFormat::createAll();
        Core::kqReportCapture::start();
    }
    void TearDown() override
    {
        // A test that fails before anything is read leaves read null, and there is then nothing to
        // give back.
        if (read)
        {
            // The qualified call bypasses virtual dispatch, so the base reset runs even for a
            // class such as kqLightAttr, which has a reset of its own that can delete a device
            // light.
            for (Core::kqObject* o : *read)
                if (o)
                    o->Core::kqObject::reset();
            read->release();
        }
        // Undone in the reverse order of SetUp, after the objects read have been released, since
        // those still need the registered core.
        Core::kqReportCapture::stop();
        kqIndexFormat::releaseAll();
        Core::kqCoreUnregister();
    }
    // Writes the objects and reads the bytes back into read.
    void roundTrip(std::initializer_list<Core::kqObject*> objects)
    {
        Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
        int i = 0;
        for (Core::kqObject* o : objects)
            directory->appendNamedObject(o, Core::kqName(("object" + std::to_string(i++)).c_str()));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(Core::kqKQBBuildFile(directory, Core::kqKQBWriteOptions{}, bytes, error), Core::kSuccess) << error;
        // The written directory goes before the reading one is made, so whatever read holds was
        // built from the bytes alone.
        directory->release();
        read = Core::kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/attrs.kqb", read, {}, error), Core::kSuccess)
            << error;
    }
    // Matches the exact class, not derived ones, which is what makes the static_cast valid. Null
    // entries are skipped, and null comes back when no object matches.
    template <class T> T* first() const
    {
        for (Core::kqObject* o : *read)
            if (o && o->getMeta() == T::getClassMetaSafe())
                return static_cast<T*>(o);
        return nullptr;
    }
    Core::kqObjectDirectory* read = nullptr;
};

} // namespace

TEST_F(AttrFiles, GeometryComesBackInTheRunningLayoutWithoutDeviceArrays)
{
    kqVertexFormat* format = kqVertexFormat::create(kPosition); // no platform part
    kqVertexBuffer* vertices = kqVertexBuffer::create(3, format, kqDrawTriangles);
    auto* g = kqGeometryAttr::instantiateFromPool(nullptr);
    // Assigned directly because setVertexBuffer would convert the buffer to the running layout.
    // The attribute takes over the creating reference, so the test does not release vertices
    // itself.
    g->_vertexBuffer = vertices; // stored as made: another layout than the running one
    g->_offset = 0;
    g->_primitiveCount = 1;
    roundTrip({g});
    g->release();
    format->release();
    auto* back = first<kqGeometryAttr>();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->_vertexBuffer, nullptr);
    EXPECT_EQ(back->_primitiveCount, 1u);
    EXPECT_EQ(back->_vertexArray, nullptr);
    // The format was written without a platform part, so the part found here can only have been
    // added on the reading side.
    ASSERT_NE(back->_vertexBuffer->_format->_platformFormat, nullptr);
    EXPECT_EQ(back->_vertexBuffer->_format->_platformFormat->getPlatform(), kqPlatformZorva);
}

TEST_F(AttrFiles, StoredUnitsAreCheckedAndLightsComeBackUnsent)
{
    auto* wide = kqTextureMatrixAttr::instantiateFromPool(nullptr);
    // 65537 is 0x10001, whose low 16 bits are 1: a plain cast to the int16_t cache would select
    // unit 1.
    wide->_unitID = 65537;
    auto* fine = kqTextureMatrixAttr::instantiateFromPool(nullptr);
    fine->_unitID = 2;
    auto* light = kqLightAttr::instantiateFromPool(nullptr);
    // Both values differ from what a light read from a file must have, -1 and true, so a stored
    // copy of either would show.
    light->_lightId = 3;
    light->_changed = false;
    light->_diffuse = Math::kqVec4f{0.5f, 0.25f, 0.125f, 1.0f};
    roundTrip({wide, fine, light});
    wide->release();
    fine->release();
    // No device made light 3. Clearing the number keeps reset, which userRelease runs, from asking
    // a current device to delete it.
    light->_lightId = -1;
    light->release();
    std::vector<kqTextureMatrixAttr*> matrices;
    for (Core::kqObject* o : *read)
        if (o && o->getMeta() == kqTextureMatrixAttr::getClassMetaSafe())
            matrices.push_back(static_cast<kqTextureMatrixAttr*>(o));
    ASSERT_EQ(matrices.size(), 2u);
    int16_t cached[2] = {matrices[0]->_cachedUnitID, matrices[1]->_cachedUnitID};
    // The order of objects in the file is not assumed: after the swap cached[0] belongs to the
    // matrix with 65537 and cached[1] to the one with 2.
    if (matrices[0]->_unitID == 2)
        std::swap(cached[0], cached[1]);
    EXPECT_EQ(cached[0], kqInvalidUnit); // 65537 is not narrowed into unit 1
    EXPECT_EQ(cached[1], 2);
    auto* back = first<kqLightAttr>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_lightId, -1);
    EXPECT_TRUE(back->_changed);
    EXPECT_EQ(back->_diffuse.z, 0.125f);
    // The number is not persistent; the light takes a fresh one in userInstantiate while it is
    // read.
    EXPECT_NE(back->_globalId, kqNoLightNumber);
}
