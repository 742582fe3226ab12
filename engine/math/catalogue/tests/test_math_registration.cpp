/*
 * Checks that registering the Math classes and enumerations is complete and can be repeated. The
 * tests call a registration function, note the number of meta objects or the returned pointer,
 * call it again and expect no change. The class table and the enumeration order are then compared
 * entry by entry with what the getters return. Each test runs in a Core freshly started by the
 * fixture.
 */
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <set>
#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/math/meta/kqMathMetaFields.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace
{

using MathRegistration = Vyx::Math::Test::kqMathCoreTest;

// Collects the names of all registered classes, skipping indexes that give no meta object. A set
// holds a name once, so it answers whether a class is there; a second registration shows up in the
// meta object count instead.
std::set<std::string> registeredNames()
{
    std::set<std::string> names;
    for (int32_t i = 0, n = kqMetaObject::getMetaObjectCount(); i < n; ++i)
        if (kqMetaObject* m = kqMetaObject::getMetaObjectByIndex(i))
            names.insert(m->_name.c_str());
    return names;
}

TEST_F(MathRegistration, DriverRegistersEveryPresentPlaceOnce)
{
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetMathClassPlaces(&count);
    ASSERT_EQ(count, 76);
    // A getter first, then the driver: the same set as the driver alone, nothing twice.
    kqVec3fArrayMetaField::getClassMetaSafe();
    // One class is already registered at this point, so the driver meets both new and known
    // classes in the same run.
    kqMathRegisterMetaObjects();
    const int32_t after = kqMetaObject::getMetaObjectCount();
    kqMathRegisterMetaObjects();
    // The second run must leave the number of meta objects as it was.
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), after);
    const std::set<std::string> names = registeredNames();
    int present = 0;
    for (int32_t i = 0; i < count; ++i)
        if (places[i].getClassMetaSafe)
        {
            ++present;
            // The driver has run, so this getter returns the existing record, whose name has to
            // equal the one in the table.
            kqMetaObject* meta = places[i].getClassMetaSafe();
            ASSERT_NE(meta, nullptr) << places[i].name;
            EXPECT_STREQ(meta->_name.c_str(), places[i].name);
            EXPECT_EQ(names.count(places[i].name), 1u);
        }
    EXPECT_EQ(present, 76); // every class
    // The unaligned array kind derives from the unaligned element kind, which a mistaken parent in
    // its declaration would change.
    EXPECT_STREQ(kqVec4fUnalignedArrayMetaField::getClassMetaSafe()->_parent->_name.c_str(),
                 "kqVec4fUnalignedMetaField");
}

TEST_F(MathRegistration, GraphicsDependenciesFirst)
{
    kqMathRegisterGfxDependencies();
    const std::set<std::string> names = registeredNames();
    for (const char* n : {"kqVolume", "kqPlane", "kqAABox", "kqSphere", "kqRay"})
        EXPECT_EQ(names.count(n), 1u) << n;
    // Taken after the first call, so the comparison covers just the repeated one.
    const int32_t after = kqMetaObject::getMetaObjectCount();
    kqMathRegisterGfxDependencies();
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), after);
}

TEST_F(MathRegistration, EnumerationsOnceEach)
{
    kqMetaEnum* sides = kqMathRegisterEnums();
    ASSERT_NE(sides, nullptr);
    // Comparing pointers shows that the second call finds the same object and does not build an
    // equal one.
    EXPECT_EQ(kqMathRegisterEnums(), sides);
    EXPECT_STREQ(sides->_name.c_str(), "ISET_SIDES");
    // last is the value of the final entry, not its index: the transforms have 5 entries and end
    // with 16.
    struct Case { kqMetaEnumGetter getter; const char* name; int32_t count; int32_t last; };
    const Case cases[] = {
        {&kqMathGetInterpolationEnum, "KQ_MATH_INTERPOLATION", 4, 3},
        {&kqMathGetTransformEnum, "KQ_MATH_TRANSFORM", 5, 16},
        {&kqMathGetMatrixDecompositionEnum, "KQ_MATH_MATRIX_DECOMPOSITION", 12, 11},
        {&kqMathGetColorspaceFormatEnum, "KQ_MATH_COLORSPACE_FORMAT", 7, 6},
        {&kqMathGetPlanarRegionEnum, "KQ_MATH_PLANAR_REGION", 4, 3},
        {&kqMathGetSpatialRegionEnum, "KQ_MATH_SPATIAL_REGION", 8, 7},
        {&kqMathGetContainmentResultsEnum, "KQ_MATH_CONTAINMENT_RESULTS", 3, 2},
        {&kqMathGetIntersectionSidesEnum, "ISET_SIDES", 3, 2},
    };
    int32_t n = 0;
    const kqMetaEnumGetter* order = kqGetMathEnumOrder(&n);
    // The loop reads cases and order with one index, so both need the same length and the same
    // sequence. Stopping here on another count keeps the loop within the eight cases.
    ASSERT_EQ(n, 8);
    for (int32_t i = 0; i < n; ++i)
    {
        kqMetaEnum* e = cases[i].getter();
        ASSERT_NE(e, nullptr);
        // The getter by name and the getter in the order table must lead to one and the same
        // object.
        EXPECT_EQ(order[i](), e);
        EXPECT_STREQ(e->_name.c_str(), cases[i].name);
        EXPECT_EQ(e->getCount(), cases[i].count);
        EXPECT_EQ(e->getValue(cases[i].count - 1), cases[i].last);
    }
}

} // namespace
