// Volumes as the object files give them back.
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/volume/kqVolume.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace
{
using VolumeFiles = Vyx::Math::Test::kqMathCoreTest;

kqObjectDirectory* readKqx(const std::string& body)
{
    const std::string text = "<kqx>" + body + "</kqx>";
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    EXPECT_EQ(file->readText(text.data(), text.size(), "ram:/volumes.kqx", d), kSuccess);
    file->release();
    return d;
}

// A file's octant is whatever its writer cached; the plane-box tests pick corners by it, so
// the reader derives it again from the normal it read.
TEST_F(VolumeFiles, APlaneReadFromTextTakesItsOctantFromItsNormal)
{
    kqMathRegisterMetaObjects();
    struct Case { const char* norm; const char* stored; int octant; };
    const Case cases[] = {
        {"-1,0,0", "KQ_MATH_SPATIAL_REGION_XP_YP_ZP", 4},
        {"0,-1,-1", "0", 3},
        {"1,1,1", "KQ_MATH_SPATIAL_REGION_XN_YN_ZN", 0},
        {"-1,-1,-1", "9", 7}, // out of the enumeration's range
    };
    for (const Case& c : cases)
    {
        kqObjectDirectory* d = readKqx(std::string("<object refname=\"p\" type=\"kqPlane\" root=\"true\">") +
                                       "<var name=\"_norm\" value=\"" + c.norm + "\"/><var name=\"_offset\" "
                                       "value=\"-0.5\"/><var name=\"_octant\" value=\"" + c.stored + "\"/></object>");
        auto* p = static_cast<kqPlane*>(d->getObjectOfType("kqPlane", 0));
        ASSERT_NE(p, nullptr) << c.norm;
        EXPECT_EQ(int(p->_octant), c.octant) << c.norm;
        d->release();
    }
    // And the box test then answers by the normal: x >= 0.5 cuts the unit box.
    kqObjectDirectory* d = readKqx("<object refname=\"p\" type=\"kqPlane\" root=\"true\"><var name=\"_norm\" "
                                   "value=\"-1,0,0\"/><var name=\"_offset\" value=\"-0.5\"/><var name=\"_octant\" "
                                   "value=\"0\"/></object>");
    auto* p = static_cast<kqPlane*>(d->getObjectOfType("kqPlane", 0));
    ASSERT_NE(p, nullptr);
    kqAABox* b = kqAABox::instantiateFromPool(nullptr);
    b->_min = {0, 0, 0};
    b->_max = {1, 1, 1};
    EXPECT_EQ(p->contains(*b), KQ_MATH_CONTAINMENT_RESULTS_PARTIAL);
    EXPECT_TRUE(p->intersects(*b));
    b->release();
    d->release();
}

// The binary image carries the cached octant too; reading one (the record, then the
// instantiation every reader runs after it) derives it again from the normal.
TEST_F(VolumeFiles, APlaneReadFromItsBinaryImageTakesItsOctantFromItsNormal)
{
    kqMathRegisterMetaObjects();
    kqPlane* p = kqPlane::instantiateFromPool(nullptr);
    ASSERT_NE(p, nullptr);
    p->setNormalOffset(kqVec3f{0, -1, 0}, 2);
    p->_octant = KQ_MATH_SPATIAL_REGION_XN_YN_ZN; // a stale cache, as a file may hold it
    for (bool swap : {false, true})
    {
        std::vector<uint8_t> image(p->computeSerializedSize());
        ASSERT_EQ(p->serialize(image.data(), image.size(), nullptr, swap), int32_t(image.size()));
        auto* back = static_cast<kqPlane*>(kqMetaObject::createInstanceRaw(p->getMeta(), nullptr));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->deserialize(image.data(), image.size(), nullptr, swap), kSuccess);
        back->instantiateAfterRead();
        EXPECT_EQ(back->_norm.y, -1.0f);
        EXPECT_EQ(back->_offset, 2.0f);
        EXPECT_EQ(back->_octant, KQ_MATH_SPATIAL_REGION_XP_YN_ZP) << swap;
        back->release();
    }
    p->release();
}

// A box is its six planes: written as objects of their own and read back in face order.
TEST_F(VolumeFiles, ABoxComesBackWithItsPlanes)
{
    kqMathRegisterMetaObjects();
    kqBox* b = kqBox::instantiateFromPool(nullptr);
    ASSERT_NE(b, nullptr);
    b->empty();
    b->extendByVec(kqVec3f{-1, -2, -3});
    b->extendByVec(kqVec3f{4, 5, 6});
    b->transform(kqMatrix44fIdentity);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(d->appendNamedObject(b, kqName("b")), kSuccess);
    std::string text;
    {
        kqXmlMemoryOutput out;
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        ASSERT_EQ(file->writeText("ram:/box.kqx", d, out), kSuccess);
        file->release();
        text.assign(out.getText(), out.getSize());
    }
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/box.kqx", back), kSuccess);
    file->release();
    auto* r = static_cast<kqBox*>(back->getObjectOfType("kqBox", 0));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->hasPlanes());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NE(r->_planes[i], b->_planes[i]);
        EXPECT_EQ(r->_planes[i]->_offset, b->_planes[i]->_offset) << i;
        EXPECT_EQ(r->_planes[i]->_norm.x, b->_planes[i]->_norm.x) << i;
        EXPECT_EQ(r->_planes[i]->_octant, b->_planes[i]->_octant) << i;
    }
    EXPECT_EQ(r->containsVec(kqVec3f{3.5f, -1.5f, 0}), KQ_MATH_CONTAINMENT_RESULTS_ALL);
    EXPECT_EQ(r->containsVec(kqVec3f{4.5f, 0, 0}), KQ_MATH_CONTAINMENT_RESULTS_NONE);
    back->release();
    d->release();
    b->release();
}
} // namespace
