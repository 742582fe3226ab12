#include "engine/math/text/kqVectorText.h"
#include "engine/math/linear/kqMatrix44.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace Vyx::Math;

TEST(ParseVectorText, GrammarTable)
{
    struct Case { const char* text; int count; int result; float v0, v1; };
    const Case cases[] = {
        {"{1, 2, 3}", 3, 9, 1, 2},
        {"1 2 3", 3, 5, 1, 2},
        {"(1,2 3)", 3, 0, 1, 2},      // a comma after the first makes commas required
        {"1, 2, 3", 2, 4, 1, 2},      // the rest is left unread
        {"[1e5,-.5]", 2, 9, 100000, -0.5f},
        {"1e,2", 2, 0, 0, 0},
        {"+1 2", 2, 0, 0, 0},
        {"{1 2 3]", 3, 0, 1, 2},
        {" \t\r\n<1 2>  x", 2, 9, 1, 2}, // whitespace after the closer is not counted
        {"1 2  ", 2, 5, 1, 2},          // without a bracket the trailing whitespace is
        {". -.", 2, 4, 0, 0},
        {"1.5e-3 2E+2", 2, 11, 1.5e-3f, 200},
        {"", 1, 0, 0, 0},
        {"{1 2", 2, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        float out[4] = {0, 0, 0, 0};
        EXPECT_EQ(parseVectorText(c.text, out, c.count, 4, 1), c.result) << c.text;
        if (c.result)
        {
            EXPECT_EQ(out[0], c.v0) << c.text;
            EXPECT_EQ(out[1], c.v1) << c.text;
        }
    }
    float out[2];
    EXPECT_EQ(parseVectorText(nullptr, out, 2, 4, 1), 0);
    EXPECT_EQ(parseVectorText("1 2", nullptr, 2, 4, 1), 0);
    EXPECT_EQ(parseVectorText("1 2", out, 0, 4, 1), 0);
    EXPECT_EQ(parseVectorText("1 2", out, 2, 0, 1), 0);
    EXPECT_EQ(parseVectorText("1 2", out, 2, 3, 1), 0);
}

TEST(ParseVectorText, IntegerWidthsAndSaturation)
{
    uint8_t b[4];
    EXPECT_EQ(parseVectorText("255,0,7,300", b, 4, 1, 0), 11);
    EXPECT_EQ(b[0], 255); EXPECT_EQ(b[3], 44);
    EXPECT_GT(parseVectorText("-1", b, 1, 1, 0), 0);
    EXPECT_EQ(b[0], 255);
    int32_t i[2];
    EXPECT_GT(parseVectorText("99999999999 -99999999999", i, 2, 4, 0), 0);
    EXPECT_EQ(i[0], INT32_MAX); EXPECT_EQ(i[1], INT32_MIN);
    int64_t q;
    EXPECT_GT(parseVectorText("-5", &q, 1, 8, 0), 0);
    EXPECT_EQ(q, -5);
    uint16_t h;
    EXPECT_GT(parseVectorText("65537", &h, 1, 2, 0), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(parseVectorText(".5", i, 1, 4, 0), 0); // no "." for integers
}

// Before the cap the token was copied into a stack buffer as long as the token: a long
// enough token from a file overran the stack. Now it is refused.
TEST(ParseVectorText, OverlongTokensAreRefused)
{
    const std::string longest = "0." + std::string(kqMaxNumberToken - 2, '1');
    double d = -1;
    EXPECT_EQ(parseVectorText(longest.c_str(), &d, 1, 8, 1), kqMaxNumberToken);
    EXPECT_EQ(d, 0.11111111111111111);
    const std::string huge(64u << 20, '7');
    EXPECT_EQ(parseVectorText(huge.c_str(), &d, 1, 8, 1), 0);
    EXPECT_EQ(parseVectorText(("0." + huge).c_str(), &d, 1, 8, 1), 0);
}

TEST(ParseVectorText, NonFiniteValues)
{
    double d[4];
    EXPECT_EQ(parseVectorText("inf,-inf,nan,-Infinity", d, 4, 8, 1), 22);
    EXPECT_EQ(d[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(d[1], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(d[2]));
    EXPECT_EQ(d[3], -std::numeric_limits<double>::infinity());
    int32_t i;
    EXPECT_EQ(parseVectorText("inf", &i, 1, 4, 0), 0);
    EXPECT_EQ(parseVectorText("in", d, 1, 8, 1), 0);
}

TEST(ParseVectorText, IndependentOfTheProcessLocale)
{
    // Hosts without a comma-decimal locale still check that the C locale reads points.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    float v[2];
    EXPECT_EQ(parseVectorText("1.5,2.25", v, 2, 4, 1), 8);
    EXPECT_EQ(v[0], 1.5f); EXPECT_EQ(v[1], 2.25f);
    char buf[64];
    formatVectorText(buf, sizeof(buf), v, 2, 4, 1, 0);
    EXPECT_STREQ(buf, "1.5,2.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched)
        GTEST_SKIP() << "no comma-decimal locale installed";
}

// The old forms ("%.8f", "%g") wrote 1e-9 as zeros and kept 6 digits of a double; every
// value must now come back bit for bit.
TEST(FormatVectorText, ShortestTextReadsBackTheSameValue)
{
    const float floats[] = {1e-9f, -3.0f, 2.5f, 1e-45f, 3.4028235e38f, 0.1f, -0.0f, 16777217.0f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float f : floats)
    {
        char buf[64];
        ASSERT_GT(formatFloatText(f, buf, sizeof(buf)), 0u);
        float back = 7;
        ASSERT_GT(parseVectorText(buf, &back, 1, 4, 1), 0) << buf;
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0) << buf;
    }
    const double doubles[] = {0.1, 1.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, -0.0, 123456789.123456789};
    for (double d : doubles)
    {
        char buf[64];
        ASSERT_GT(formatDoubleText(d, buf, sizeof(buf)), 0u);
        double back = 7;
        ASSERT_GT(parseVectorText(buf, &back, 1, 8, 1), 0) << buf;
        EXPECT_EQ(std::memcmp(&back, &d, 8), 0) << buf;
    }
    // The shortest float text of these two reads back, through the double the reader
    // converts with first, as the neighbouring float (rounded twice): they take more digits.
    for (uint32_t bits : {0x15ae43fdu, 0x95ae43fdu})
    {
        float f;
        std::memcpy(&f, &bits, 4);
        char buf[64];
        ASSERT_GT(formatFloatText(f, buf, sizeof(buf)), 0u);
        float back = 7;
        ASSERT_GT(parseVectorText(buf, &back, 1, 4, 1), 0) << buf;
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0) << buf;
    }
    char buf[64];
    formatFloatText(std::nanf(""), buf, sizeof(buf));
    float back;
    ASSERT_GT(parseVectorText(buf, &back, 1, 4, 1), 0) << buf;
    EXPECT_TRUE(std::isnan(back));

    std::mt19937 rng(105);
    for (int i = 0; i < 1000000; ++i)
    {
        uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, 4);
        if (std::isnan(f))
            continue;
        formatFloatText(f, buf, sizeof(buf));
        ASSERT_GT(parseVectorText(buf, &back, 1, 4, 1), 0) << buf;
        ASSERT_EQ(std::memcmp(&back, &f, 4), 0) << buf;
    }
}

TEST(FormatVectorText, LayoutsOfTheKinds)
{
    char buf[512];
    const kqVec3f v{1, 2.5f, -3};
    EXPECT_EQ(formatVectorText(buf, sizeof(buf), &v, 3, 4, 1, 0), 8u);
    EXPECT_STREQ(buf, "1,2.5,-3");
    const kqVec4i iv{-1, 0, 7, 2147483647};
    formatVectorText(buf, sizeof(buf), &iv, 4, 4, 0, 0);
    EXPECT_STREQ(buf, "-1,0,7,2147483647");
    const kqVec4uc uc{255, 0, 7, 44};
    formatVectorText(buf, sizeof(buf), &uc, 4, 1, 0, 0);
    EXPECT_STREQ(buf, "255,0,7,44");
    formatVectorText(buf, sizeof(buf), &kqMatrix44fIdentity, 16, 4, 1, 4);
    EXPECT_STREQ(buf, "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1");
    kqMatrix44d back;
    EXPECT_GT(parseVectorText(buf, &back, 16, 8, 1), 0);
    EXPECT_EQ(back.m[15], 1.0);
    // The earlier "%.8f" text still reads.
    float old[3];
    EXPECT_GT(parseVectorText("1.00000000,2.50000000,-3.00000000", old, 3, 4, 1), 0);
    EXPECT_EQ(old[1], 2.5f);
}

// The old writer used sprintf into a fixed 1,024 bytes: now the capacity is honoured and
// a text that does not fit gives an empty result instead of running past the buffer.
TEST(FormatVectorText, BoundedByTheCapacity)
{
    kqMatrix44d m;
    for (int k = 0; k < 16; ++k)
        m.m[k] = -1.2345678901234567e-300;
    char big[1024];
    const size_t full = formatVectorText(big, sizeof(big), &m, 16, 8, 1, 4);
    ASSERT_GT(full, 0u);
    char small[64 + 8];
    std::memset(small, 'Z', sizeof(small));
    EXPECT_EQ(formatVectorText(small, 64, &m, 16, 8, 1, 4), 0u);
    EXPECT_EQ(small[0], 0);
    for (size_t i = 64; i < sizeof(small); ++i)
        EXPECT_EQ(small[i], 'Z');
    std::string exact(full + 1, 'Z');
    EXPECT_EQ(formatVectorText(exact.data(), full + 1, &m, 16, 8, 1, 4), full);
    EXPECT_EQ(formatVectorText(exact.data(), full, &m, 16, 8, 1, 4), 0u);
}
