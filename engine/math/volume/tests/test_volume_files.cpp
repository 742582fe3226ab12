// Volumes as the object files give them back.
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <string>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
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
} // namespace
