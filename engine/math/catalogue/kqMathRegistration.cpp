/*
 * Holds the Math library's two catalogues, one of classes and one of enumerations, and the
 * functions that walk them or hand them out. A class row pairs a name with the getter that
 * registers the class, so registering the library means calling the getters of the table. Each
 * enumeration is built from a pair of parallel arrays, names and values, which its generated
 * getter ties together. The tables are constant and file-local; other code reaches them through
 * the accessors, which return the first row and store the row count.
 */
#include "engine/math/catalogue/kqMathRegistration.h"

#include "engine/math/catalogue/kqMathContainers.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Math
{

using Core::kqCoreClassPlace;
using Core::kqMetaEnum;
using Core::kqMetaEnumGetter;

// One line per place, as in the Core's driver: a class that joins the library turns its
// KQ_ABSENT line into KQ_PRESENT.
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
// Only the spelling of the name is used here, so the class need not exist for the row to compile.
// Its getter is null, and code that walks the table has to test for that before calling it.
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}

namespace
{
// The order does not put a class after those it uses: kqAABoxList stands before kqAABox, and the
// array field kinds before the plain ones. That works because a getter also registers what its
// class depends on.
const kqCoreClassPlace kPlaces[] = {
    KQ_PRESENT(kqNonRefCountedAABoxList),
    KQ_PRESENT(kqAABoxList),
    KQ_PRESENT(kqAABox),
    KQ_PRESENT(kqNonRefCountedBoxList),
    KQ_PRESENT(kqBoxList),
    KQ_PRESENT(kqBox),
    KQ_PRESENT(kqHull),
    KQ_PRESENT(kqPlane),
    KQ_PRESENT(kqNonRefCountedSphereList),
    KQ_PRESENT(kqSphereList),
    KQ_PRESENT(kqSphere),
    KQ_PRESENT(kqVolume),
    KQ_PRESENT(kqVolumeList),
    KQ_PRESENT(kqIntersect),
    KQ_PRESENT(kqRayList),
    KQ_PRESENT(kqRay),
    KQ_PRESENT(kqMatrix44dArrayMetaField),
    KQ_PRESENT(kqMatrix44dMetaField),
    KQ_PRESENT(kqMatrix44fArrayMetaField),
    KQ_PRESENT(kqMatrix44fMetaField),
    KQ_PRESENT(kqQuaternionfArrayMetaField),
    KQ_PRESENT(kqQuaternionfMetaField),
    KQ_PRESENT(kqVec2dArrayMetaField),
    KQ_PRESENT(kqVec2dMetaField),
    KQ_PRESENT(kqVec2fArrayMetaField),
    KQ_PRESENT(kqVec2fMetaField),
    KQ_PRESENT(kqVec2ucArrayMetaField),
    KQ_PRESENT(kqVec2ucMetaField),
    KQ_PRESENT(kqVec3dArrayMetaField),
    KQ_PRESENT(kqVec3dMetaField),
    KQ_PRESENT(kqVec3fArrayMetaField),
    KQ_PRESENT(kqVec3fMetaField),
    KQ_PRESENT(kqVec3ucArrayMetaField),
    KQ_PRESENT(kqVec3ucMetaField),
    KQ_PRESENT(kqVec4dArrayMetaField),
    KQ_PRESENT(kqVec4dMetaField),
    KQ_PRESENT(kqVec4fArrayMetaField),
    KQ_PRESENT(kqVec4fUnalignedMetaField),
    KQ_PRESENT(kqVec4fAlignedMetaField),
    KQ_PRESENT(kqVec4fMetaField),
    KQ_PRESENT(kqVec4fUnalignedArrayMetaField),
    KQ_PRESENT(kqVec4iArrayMetaField),
    KQ_PRESENT(kqVec4iMetaField),
    KQ_PRESENT(kqVec4ucArrayMetaField),
    KQ_PRESENT(kqVec4ucMetaField),
    KQ_PRESENT(kqStringVec4iHashTable),
    KQ_PRESENT(kqStringMatrix44fListHashTable),
    KQ_PRESENT(kqStringVec4fListHashTable),
    KQ_PRESENT(kqStringMatrix44fHashTable),
    KQ_PRESENT(kqStringVec4fHashTable),
    KQ_PRESENT(kqIntVec4fHashTable),
    KQ_PRESENT(kqContainsVecFunctionList),
    KQ_PRESENT(kqExtendByVecFunctionList),
    KQ_PRESENT(kqContainsRayFunctionList),
    KQ_PRESENT(kqExtendByRayFunctionList),
    KQ_PRESENT(kqRayIntersectionFunctionList),
    KQ_PRESENT(kqContainsFunctionList),
    KQ_PRESENT(kqExtendByFunctionList),
    KQ_PRESENT(kqIntersectionFunctionList),
    KQ_PRESENT(kqMatrix44fListList),
    KQ_PRESENT(kqMatrix44fPointerList),
    KQ_PRESENT(kqMatrix44fPool),
    KQ_PRESENT(kqMatrix44fList),
    KQ_PRESENT(kqQuaternionfListList),
    KQ_PRESENT(kqQuaternionfList),
    KQ_PRESENT(kqVec4iList),
    KQ_PRESENT(kqVec4ucList),
    KQ_PRESENT(kqVec4fPool),
    KQ_PRESENT(kqVec4fListList),
    KQ_PRESENT(kqVec4fList),
    KQ_PRESENT(kqVec3fListList),
    KQ_PRESENT(kqVec3ucList),
    KQ_PRESENT(kqVec3fList),
    KQ_PRESENT(kqVec2fListList),
    KQ_PRESENT(kqVec2ucList),
    KQ_PRESENT(kqVec2fList),
};
// Fails the build when a row is added or dropped without changing the number. Turning an absent
// row into a present one leaves the count alone. The registration test expects the same 76, so
// both places change together.
static_assert(KQ_ARRAY_COUNT(kPlaces) == 76, "the library's 76 classes");

// Entry i of a name array belongs to entry i of the value array below it, here
// KQ_MATH_INTERPOLATION_SLERP with 3. An entry inserted in one array alone would shift the names
// after it onto wrong values.
const char* const kInterpolationNames[] = {"KQ_MATH_INTERPOLATION_NONE", "KQ_MATH_INTERPOLATION_LINEAR",
                                           "KQ_MATH_INTERPOLATION_BEZIER", "KQ_MATH_INTERPOLATION_SLERP"};
const int32_t kInterpolationValues[] = {0, 1, 2, 3};
const char* const kTransformNames[] = {"KQ_MATH_TRANSFORM_TRANSLATION", "KQ_MATH_TRANSFORM_QUATERNION_ROTATION",
                                       "KQ_MATH_TRANSFORM_EULER_ROTATION", "KQ_MATH_TRANSFORM_SCALE",
                                       "KQ_MATH_TRANSFORM_SHEAR"};
// Separate bits, unlike the running numbers of the other enumerations, so several transforms fit
// in one integer: translation with scale is 1 + 8 = 9.
const int32_t kTransformValues[] = {1, 2, 4, 8, 16};
const char* const kDecompositionNames[] = {
    "KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_X", "KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Y",
    "KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Z", "KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_X",
    "KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_Y",    "KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_Z",
    "KQ_MATH_MATRIX_DECOMPOSITION_SCALE_X",     "KQ_MATH_MATRIX_DECOMPOSITION_SCALE_Y",
    "KQ_MATH_MATRIX_DECOMPOSITION_SCALE_Z",     "KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_XY",
    "KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_XZ",    "KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_YZ"};
// Four groups of three: value / 3 gives the group and value % 3 the place in it. ROTATE_Y is 4, so
// group 1 (rotate), place 1 (Y). The last group, 9 to 11, holds the axis pairs XY, XZ and YZ.
const int32_t kDecompositionValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const char* const kColorspaceNames[] = {"KQ_MATH_COLORSPACE_FORMAT_ABGR", "KQ_MATH_COLORSPACE_FORMAT_RGBA",
                                        "KQ_MATH_COLORSPACE_FORMAT_ARGB", "KQ_MATH_COLORSPACE_FORMAT_BGR",
                                        "KQ_MATH_COLORSPACE_FORMAT_RGB",  "KQ_MATH_COLORSPACE_FORMAT_HSV",
                                        "KQ_MATH_COLORSPACE_FORMAT_BGRA"};
// The values follow the order of the names and say nothing of the channel count: the three-letter
// formats 3 to 5 lie between the four-letter ones, and BGRA is 6.
const int32_t kColorspaceValues[] = {0, 1, 2, 3, 4, 5, 6};
const char* const kPlanarNames[] = {"KQ_MATH_PLANAR_REGION_XP_YP", "KQ_MATH_PLANAR_REGION_XP_YN",
                                    "KQ_MATH_PLANAR_REGION_XN_YP", "KQ_MATH_PLANAR_REGION_XN_YN"};
// The value is a sign mask: 2 is set for negative X and 1 for negative Y. XN_YP is therefore 2 + 0
// = 2.
const int32_t kPlanarValues[] = {0, 1, 2, 3};
const char* const kSpatialNames[] = {"KQ_MATH_SPATIAL_REGION_XP_YP_ZP", "KQ_MATH_SPATIAL_REGION_XP_YP_ZN",
                                     "KQ_MATH_SPATIAL_REGION_XP_YN_ZP", "KQ_MATH_SPATIAL_REGION_XP_YN_ZN",
                                     "KQ_MATH_SPATIAL_REGION_XN_YP_ZP", "KQ_MATH_SPATIAL_REGION_XN_YP_ZN",
                                     "KQ_MATH_SPATIAL_REGION_XN_YN_ZP", "KQ_MATH_SPATIAL_REGION_XN_YN_ZN"};
// The same scheme with three axes: 4 for negative X, 2 for negative Y, 1 for negative Z. XN_YP_ZN
// is 4 + 0 + 1 = 5. Reordering the names would break this reading.
const int32_t kSpatialValues[] = {0, 1, 2, 3, 4, 5, 6, 7};
const char* const kContainmentNames[] = {"KQ_MATH_CONTAINMENT_RESULTS_NONE", "KQ_MATH_CONTAINMENT_RESULTS_PARTIAL",
                                         "KQ_MATH_CONTAINMENT_RESULTS_ALL"};
// The values rise with the degree of containment, from none through partial to all.
const int32_t kContainmentValues[] = {0, 1, 2};
const char* const kSidesNames[] = {"FRONT_SIDE", "BACK_SIDE", "BOTH_SIDES"};
// Plain numbers, not bits: BOTH_SIDES is 2, which is not FRONT_SIDE | BACK_SIDE (0 | 1 = 1).
const int32_t kSidesValues[] = {0, 1, 2};
} // namespace

// Each line generates one getter declared in the header. The string is the name the enumeration is
// registered under, and for the last one, ISET_SIDES, it does not resemble the getter's name.
KQ_META_ENUM_GETTER(kqMathGetInterpolationEnum, "KQ_MATH_INTERPOLATION", kInterpolationNames, kInterpolationValues, false)
KQ_META_ENUM_GETTER(kqMathGetTransformEnum, "KQ_MATH_TRANSFORM", kTransformNames, kTransformValues, false)
KQ_META_ENUM_GETTER(kqMathGetMatrixDecompositionEnum, "KQ_MATH_MATRIX_DECOMPOSITION", kDecompositionNames,
                    kDecompositionValues, false)
KQ_META_ENUM_GETTER(kqMathGetColorspaceFormatEnum, "KQ_MATH_COLORSPACE_FORMAT", kColorspaceNames, kColorspaceValues,
                    false)
KQ_META_ENUM_GETTER(kqMathGetPlanarRegionEnum, "KQ_MATH_PLANAR_REGION", kPlanarNames, kPlanarValues, false)
KQ_META_ENUM_GETTER(kqMathGetSpatialRegionEnum, "KQ_MATH_SPATIAL_REGION", kSpatialNames, kSpatialValues, false)
KQ_META_ENUM_GETTER(kqMathGetContainmentResultsEnum, "KQ_MATH_CONTAINMENT_RESULTS", kContainmentNames,
                    kContainmentValues, false)
KQ_META_ENUM_GETTER(kqMathGetIntersectionSidesEnum, "ISET_SIDES", kSidesNames, kSidesValues, false)

namespace
{
// Has to list every getter generated above, since kqMathRegisterEnums creates just what stands
// here. The registration test compares this order row by row, with ISET_SIDES, the enumeration
// that kqMathRegisterEnums returns, at the end.
const kqMetaEnumGetter kEnumOrder[] = {
    &kqMathGetInterpolationEnum,      &kqMathGetTransformEnum,        &kqMathGetMatrixDecompositionEnum,
    &kqMathGetColorspaceFormatEnum,   &kqMathGetPlanarRegionEnum,     &kqMathGetSpatialRegionEnum,
    &kqMathGetContainmentResultsEnum, &kqMathGetIntersectionSidesEnum,
};
} // namespace

// Can be called at any time and more than once, because a getter whose class is already registered
// adds nothing.
void kqMathRegisterMetaObjects()
{
    // The table has no end marker. The array itself is passed, so that its length travels with its
    // type; a plain pointer would lose it.
    kqRegisterPlaces(kPlaces);
}

void kqMathRegisterGfxDependencies()
{
    // Called for the registration it causes; the returned meta object is not needed. The order of
    // these five calls is the order promised in the header.
    kqVolume::getClassMetaSafe();
    kqPlane::getClassMetaSafe();
    kqAABox::getClassMetaSafe();
    kqSphere::getClassMetaSafe();
    kqRay::getClassMetaSafe();
}

const kqCoreClassPlace* kqGetMathClassPlaces(int32_t* count)
{
    // The rows have static storage, so the pointer stays valid for the life of the process and the
    // caller must not free it.
    return kqCatalogueRows(kPlaces, count);
}

kqMetaEnum* kqMathRegisterEnums()
{
    // Goes through the same getters that callers use one by one, so an enumeration that was
    // already made is found again and not made twice.
    return kqRegisterEnumsInOrder(kEnumOrder);
}

const kqMetaEnumGetter* kqGetMathEnumOrder(int32_t* count)
{
    // The row count is written to *count, and the getters returned are called by the reader of the
    // table, which creates an enumeration that is still missing.
    return kqCatalogueRows(kEnumOrder, count);
}

} // namespace Vyx::Math
