// Typed value text: formats checked against the value before use, the numeric list form
// without a format, the volumes' point forms, and the C decimal form in any locale.
#include <gtest/gtest.h>

#include "engine/math/base/tests/kqMathCoreTest.h"

#include <clocale>
#include <string>

#include "engine/utils/values/kqValueText.h"

using namespace Vyx::Core;
using namespace Vyx::Math;
using namespace Vyx::Utils;

namespace
{

// Volumes keep process-wide tables that a Core stop lets go: every test runs with the Core.
class ValueText : public Vyx::Math::Test::kqMathCoreTest
{
};

// Checks the format alone; no text is scanned. What counts is the number and type of the stores a
// format would make, because scanf writes through pointers whose size it cannot verify.
TEST_F(ValueText, ScanFormatsMustFitTheComponents)
{
    using K = kqValueComponent;
    struct Case
    {
        const char* format;
        K kind;
        int count;
        bool fits;
    };
    // Suppressed fields and %% store nothing, so "%*s %f %%" counts as one component. The very
    // long width must be stepped over without overflowing a number, and a null format simply does
    // not fit.
    const Case cases[] = {
        {"%f %f %f", K::Float, 3, true},
        {"(%g, %e, %a)", K::Float, 3, true},
        {"%f %f", K::Float, 3, false},         // too few
        {"%f %f %f %f", K::Float, 3, false},   // too many
        {"%lf %f %f", K::Float, 3, false},     // a double into a float
        {"%lf %lf", K::Double, 2, true},
        {"%f %f", K::Double, 2, false},        // floats into doubles
        {"%d %d %d", K::Float, 3, false},      // ints
        {"%s", K::Float, 1, false},            // an unbounded string
        {"%f %n", K::Float, 1, false},         // %n writes an int
        {"%1$f", K::Float, 1, false},          // positional
        {"%*s %f %%", K::Float, 1, true},      // skipped fields and a literal %
        {"%*[^,],%f", K::Float, 1, true},      // a skipped set
        {"%[^,]", K::Float, 1, false},         // a stored set
        {"%hhu %hhu %hhu", K::Byte, 3, true},
        {"%hhx%hhx%hhx%hhx", K::Byte, 4, true},
        {"%u %u %u", K::Byte, 3, false},       // four-byte stores into bytes
        {"%c%c%c", K::Byte, 3, true},
        {"%2c%c", K::Byte, 2, false},          // two bytes into one
        {"%f", K::Float, 1, true},
        {"%6666666666666hhu", K::Byte, 1, true}, // a width longer than any int
        {"%f%", K::Float, 1, false},           // a dangling %
        {nullptr, K::Float, 1, false},
    };
    // One row has a null format, so the message prints a word in its place.
    for (const Case& c : cases)
        EXPECT_EQ(kqScanFormatFits(c.format, c.kind, c.count), c.fits) << (c.format ? c.format : "(null)");
}

// Printing is looser than scanning in one respect: a float argument is promoted to double, so %f
// and %lf fit both kinds. Bytes travel as ints, which admits %d, %x and %c but not %ld, which
// would fetch a long.
TEST_F(ValueText, PrintFormatsMustFitTheComponents)
{
    using K = kqValueComponent;
    struct Case
    {
        const char* format;
        K kind;
        int count;
        bool fits;
    };
    // A format with too few conversions is refused too, although printf itself would ignore the
    // extra arguments. Width and precision are accepted up to 1024 each; 1025 is already refused.
    const Case cases[] = {
        {"%f %f %f", K::Float, 3, true},
        {"%.3f,%-8.2e,%+g", K::Double, 3, true},
        {"%lf %lf", K::Float, 2, true},  // l has no effect on a double argument
        {"%Lf %Lf", K::Float, 2, false}, // a long double argument
        {"%*f %f", K::Float, 2, false},  // width from an argument
        {"%.*f", K::Float, 1, false},
        {"%s %f", K::Float, 2, false},
        {"%n", K::Float, 1, false},
        {"%2$f %1$f", K::Float, 2, false},
        {"%d %d %d", K::Float, 3, false},
        {"%d %x %c", K::Byte, 3, true},
        {"%f %f %f", K::Byte, 3, false},
        {"%ld", K::Byte, 1, false},
        {"100%% %f", K::Float, 1, true},
        {"%f", K::Float, 2, false},
        {"%1024.1024f", K::Float, 1, true},
        {"%1025f", K::Float, 1, false},          // wider than any value needs
        {"%.99999999999f", K::Float, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kqPrintFormatFits(c.format, c.kind, c.count), c.fits) << c.format;
}

TEST_F(ValueText, ReadsComponentsInOrderAndReportsShortText)
{
    // The nines mark components that were not written. "1 2" against three conversions stores 1
    // and 2, returns false and leaves z at 9.
    kqVec3f v{9, 9, 9};
    EXPECT_TRUE(parseValueText("1 2 3", v, "%f %f %f"));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.z, 3.0f);
    v = {9, 9, 9};
    EXPECT_FALSE(parseValueText("1 2", v, "%f %f %f"));
    EXPECT_EQ(v.y, 2.0f) << "what was read stays";
    EXPECT_EQ(v.z, 9.0f);
    // A format that does not fit is refused before anything is written.
    v = {9, 9, 9};
    EXPECT_FALSE(parseValueText("1 2 3", v, "%lf %lf %lf"));
    EXPECT_FALSE(parseValueText("1 2 3 4", v, "%f %f %f %n"));
    // Still 9, so neither refused format stored even its first number. %lf would have put eight
    // bytes into a four-byte float, and %n would have needed a pointer that is not passed.
    EXPECT_EQ(v.x, 9.0f);

    kqVec4uc bytes{};
    // 255 is the largest value a byte holds. The same text with %u is refused, as each store would
    // be four bytes wide.
    EXPECT_TRUE(parseValueText("10 20 30 255", bytes, "%hhu %hhu %hhu %hhu"));
    EXPECT_EQ(bytes.w, 255);
    EXPECT_FALSE(parseValueText("10 20 30 255", bytes, "%u %u %u %u"));

    // Builds "0 1 2 ... 15 " and sixteen "%lf " conversions. The space at the end of the format
    // matches any amount of white space, and element 15 holding 15 shows that the last component
    // was reached in order.
    kqMatrix44d m{};
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i) + " ";
    std::string format;
    for (int i = 0; i < 16; ++i)
        format += "%lf ";
    EXPECT_TRUE(parseValueText(sixteen.c_str(), m, format.c_str()));
    EXPECT_EQ(m[15], 15.0);
    kqQuaternionf q{};
    // The commas are literal characters of the format and must appear in the text. A null text
    // returns false even with a fitting format.
    EXPECT_TRUE(parseValueText("0,0,0,1", q, "%f,%f,%f,%f"));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_FALSE(parseValueText(nullptr, q, "%f,%f,%f,%f"));
}

TEST_F(ValueText, WithoutAFormatTheNumericListFormIsRead)
{
    // The list form takes brackets and commas as well as plain spaces, and fills doubles, floats
    // and bytes without a format. Text with no number in it returns false.
    kqVec2d d{};
    EXPECT_TRUE(parseValueText("[1.5, -2]", d, nullptr));
    EXPECT_EQ(d.x, 1.5);
    EXPECT_EQ(d.y, -2.0);
    kqVec3uc b{};
    EXPECT_TRUE(parseValueText("1 2 3", b, nullptr));
    EXPECT_EQ(b.z, 3);
    kqVec4f f{};
    EXPECT_FALSE(parseValueText("what", f, nullptr));
    kqAABox* box = kqAABox::instantiateFromPool(nullptr);
    ASSERT_NE(box, nullptr);
    // Six numbers are present, so it is the null format that makes this fail.
    EXPECT_FALSE(parseValueText("0 0 0 1 1 1", *box, nullptr)) << "volumes need a format";
    EXPECT_TRUE(parseValueText("0 0 0 1 2 3", *box, "%f %f %f %f %f %f"));
    // The minimum corner comes first and the maximum second, so the sixth number is _max.z. %g
    // drops trailing zeros, which is why writing gives back the same text.
    EXPECT_EQ(box->_max.z, 3.0f);
    EXPECT_EQ(formatValueText(*box, "%g %g %g %g %g %g"), kqStringRef("0 0 0 1 2 3"));
    box->release();
}

TEST_F(ValueText, VolumesAsPoints)
{
    kqRay* ray = kqRay::instantiateFromPool(nullptr);
    ASSERT_NE(ray, nullptr);
    // A ray is stored as position, direction and length but written as two points. The end is
    // position plus direction times length: 0 + 1 * 2 gives "2, 0, 0".
    ray->_pos = {0, 0, 0};
    ray->_dir = {1, 0, 0};
    ray->_len = 2;
    EXPECT_EQ(formatValueText(*ray, "%g, %g, %g, %g, %g, %g"), kqStringRef("0, 0, 0, 2, 0, 0"));
    EXPECT_TRUE(parseValueText("1 1 1 1 1 4", *ray, "%f %f %f %f %f %f"));
    // Reading goes the other way: from (1, 1, 1) to (1, 1, 4) the difference is (0, 0, 3), so the
    // length is 3 and the direction (0, 0, 1).
    EXPECT_EQ(ray->_len, 3.0f);
    EXPECT_EQ(ray->_dir.z, 1.0f);
    // Five numbers leave the ray as it was.
    EXPECT_FALSE(parseValueText("9 9 9 9 9", *ray, "%f %f %f %f %f %f"));
    // Still 1 and not 9. Unlike a vector, a ray keeps no partial input, since direction and length
    // need both points.
    EXPECT_EQ(ray->_pos.x, 1.0f);
    ray->release();

    kqSphere* sphere = kqSphere::instantiateFromPool(nullptr);
    ASSERT_NE(sphere, nullptr);
    // A sphere has four components, and reading and writing must use the same order for the
    // numbers to come back in place.
    EXPECT_TRUE(parseValueText("1 2 3 4", *sphere, "%f %f %f %f"));
    EXPECT_EQ(formatValueText(*sphere, "%.1f %.1f %.1f %.1f"), kqStringRef("1.0 2.0 3.0 4.0"));
    sphere->release();

    kqPlane* plane = kqPlane::instantiateFromPool(nullptr);
    ASSERT_NE(plane, nullptr);
    // The centre is followed by the normal. The normal here has length one, so the text comes back
    // unchanged whether or not reading normalises it.
    EXPECT_TRUE(parseValueText("0 0 5 0 0 1", *plane, "%f %f %f %f %f %f"));
    EXPECT_EQ(formatValueText(*plane, "%g %g %g %g %g %g"), kqStringRef("0 0 5 0 0 1"));
    plane->release();
}

TEST_F(ValueText, WritingNeedsAFittingFormatAndGrowsForLongText)
{
    kqVec3f v{1, 2, 3};
    // Refusal is a null string, which callers can tell from text by isNull(). The other two
    // formats fail on the count and on %s, which would treat a double as a pointer.
    EXPECT_TRUE(formatValueText(v, nullptr).isNull());
    EXPECT_TRUE(formatValueText(v, "%f %f").isNull());
    EXPECT_TRUE(formatValueText(v, "%s %f %f").isNull());
    EXPECT_EQ(formatValueText(v, "%g|%g|%g"), kqStringRef("1|2|3"));
    kqVec3uc b{1, 2, 255};
    // The bytes are passed as ints, so each may have its own integer conversion: 255 with %02X
    // becomes FF.
    EXPECT_EQ(formatValueText(b, "%d %x %02X"), kqStringRef("1 2 FF"));
    // A width of 400 is under the limit and yields 418 characters: 400, then twice a space and
    // eight characters such as "2.000000". The null check comes first because strlen needs a real
    // string.
    const kqStringRef wide = formatValueText(v, "%400f %f %f");
    ASSERT_FALSE(wide.isNull());
    EXPECT_GT(strlen(wide.c_str()), 400u);
}

TEST_F(ValueText, DecimalTextIsTheCFormInAnyLocale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The returned pointer belongs to the C library and may change with the next setlocale call,
    // so the name is copied before the locale is switched.
    const std::string saved = previous ? previous : "C";
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // With a decimal comma in force, a plain scanf would stop at the point in "1.5" and a plain
    // printf would write "1,50 2,25". Both directions must keep the point.
    kqVec2f v{};
    EXPECT_TRUE(parseValueText("1.5 2.25", v, "%f %f"));
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(formatValueText(v, "%.2f %.2f"), kqStringRef("1.50 2.25"));
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECT and not ASSERT, so a failed one still reaches this line.
    setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
