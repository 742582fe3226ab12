/*
 * Checks the character buffers, which track a length beside their text, and the free functions
 * that search, compare, parse, copy and decode plain C strings. Two kinds of storage run through
 * the buffer tests: the fixed storage of kqStackStringBuf<N>, which cuts or refuses what does not
 * fit, and pooled storage, which grows in steps. Tables of inputs and expected texts get a fresh
 * buffer for each row, so one row cannot disturb the next. The format failure test touches
 * process-wide state, the locale and the report output function, and has to put both back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace {
// Makes a buffer that can grow. The capacity counts bytes, terminator included, and is a minimum:
// pooled(1) already holds 256.
kqStringBuffer pooled(int capacity)
{
    kqStringBuffer b;
    b.initWithPool(nullptr, capacity);
    return b;
}
} // namespace

TEST(StringBuffer, CallerStorageCutsAndKeepsItsGuard)
{
    std::string long200(200, 'a');
    kqStackStringBuf<128> b128;
    b128.set(long200.c_str());
    // One of the 128 bytes is kept for the terminator, so 127 of the 200 characters stay.
    EXPECT_EQ(b128.getLength(), 127);
    EXPECT_EQ(std::string(b128.c_str()), std::string(127, 'a'));
    EXPECT_TRUE(b128.guardIntact());
    EXPECT_FALSE(b128.canGrow());

    struct Case
    {
        const char* start;
        const char* added;
        bool useSet;
        const char* expected;
    } cases[] = {
        {"", "0123456789", true, "0123456"}, // set of 10 into N = 8 keeps 7
        {"abc", "defgh", false, "abcdefg"},  // append keeps 4 of 5
        {"abcdefg", "x", false, "abcdefg"},  // full: nothing fits
        {"", nullptr, true, ""},             // null set empties
        {"ab", nullptr, false, "ab"},        // null append does nothing
    };
    for (const Case& c : cases)
    {
        kqStackStringBuf<8> b(c.start);
        if (c.useSet)
            b.set(c.added);
        else
            b.append(c.added);
        EXPECT_STREQ(b.c_str(), c.expected);
        EXPECT_EQ(b.getLength(), int(strlen(c.expected)));
        EXPECT_TRUE(b.guardIntact());
    }
    kqStackStringBuf<8> full("abcdefg");
    // Inserting into a full buffer must not push existing characters off the end: the new ones are
    // dropped and the old text stays whole.
    full.appendChar('h');
    full.insertChar(0, 'z');
    full.insert(3, "zz");
    EXPECT_STREQ(full.c_str(), "abcdefg");
    EXPECT_EQ(full.format(8, "%s", "0123456789"), 8); // does not fit: empty, capacity returned
    EXPECT_STREQ(full.c_str(), "");
}

TEST(StringBuffer, PooledStorageGrowsIn256ByteSteps)
{
    kqStringBuffer b = pooled(1);
    EXPECT_EQ(b.getCapacity(), 256);
    // 255 characters and the terminator fill 256 bytes exactly. The next character needs byte 257,
    // which takes the buffer one step up to 512.
    b.set(std::string(255, 'x').c_str());
    EXPECT_EQ(b.getCapacity(), 256);
    b.appendChar('y');
    EXPECT_EQ(b.getCapacity(), 512);
    EXPECT_EQ(b.getLength(), 256);

    kqStringBuffer c = pooled(256);
    c.set(std::string(300, 'q').c_str());
    EXPECT_EQ(c.getCapacity(), 512);
    EXPECT_EQ(c.getLength(), 300);

    kqStringBuffer d = pooled(256);
    // reserve takes and returns characters, not bytes: 256 characters need 257 bytes, so the
    // capacity becomes 512 and 511 characters are usable. A smaller request later does not shrink
    // it.
    EXPECT_EQ(d.reserve(256), 511);
    EXPECT_EQ(d.getCapacity(), 512);
    EXPECT_EQ(d.reserve(10), 511);

    kqStackStringBuf<8> stack;
    // Fixed storage cannot meet the request, so the caller has to read the result: 7 is what there
    // really is.
    EXPECT_EQ(stack.reserve(100), 7);

    kqStringBuffer growing; // default: grows in the default pool from nothing
    EXPECT_STREQ(growing.c_str(), "");
    growing.append("hello");
    EXPECT_EQ(growing.getCapacity(), 256);
    kqStringBuffer copy(growing);
    EXPECT_STREQ(copy.c_str(), "hello");
    EXPECT_EQ(copy.getCapacity(), 256);
    // Compares addresses, not text: the copy must own separate storage, or a change to one buffer
    // would show in the other.
    EXPECT_NE(copy.c_str(), growing.c_str());
}

TEST(StringBuffer, FormatGrowsPooledBuffersAndEmptiesFullStackOnes)
{
    std::string hundred(100, 'f');
    kqStackStringBuf<64> stack;
    // A result equal to the capacity means the text did not fit. It is neither the length wanted
    // (100) nor the length stored (0), so it must not be used as an index into the text.
    EXPECT_EQ(stack.format(64, "%s", hundred.c_str()), 64);
    EXPECT_EQ(stack.getLength(), 0);
    EXPECT_EQ(stack.format("%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(stack.c_str(), "12-ab");

    kqStringBuffer b = pooled(64);
    // The same call on pooled storage grows and formats again, and returns the real length.
    EXPECT_EQ(b.format(64, "%s", hundred.c_str()), 100);
    EXPECT_EQ(std::string(b.c_str()), hundred);
    EXPECT_EQ(b.format("%s%s", hundred.c_str(), hundred.c_str()), 200);
}

namespace {
// The report hook is a plain function pointer and can carry no state, so the count lives here. The
// test sets it to zero before use.
int gErrors = 0;
int countErrors(int severity, const char*)
{
    if (severity <= kError)
        ++gErrors;
    return 0;
}
} // namespace

TEST(StringBuffer, FormatThatTheLibraryCannotDoReportsFailure)
{
    // A wide character outside Unicode cannot be converted: vsnprintf fails every time.
    const char* previousLocale = setlocale(LC_CTYPE, nullptr);
    // The text is copied because a later setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = previousLocale ? previousLocale : "C";
    setlocale(LC_CTYPE, "C");
    const wchar_t bad[] = {wchar_t(0x110000), 0};
    auto previous = kqReportHandler::getOutputFunction();
    kqReportHandler::setOutputFunction(&countErrors);
    gErrors = 0;
    kqStringBuffer b = pooled(16);
    // Old text is put in first, so that the length of 0 below proves a failed format clears the
    // buffer instead of leaving stale characters.
    b.set("old");
    EXPECT_EQ(b.format("%ls", bad), -1);
    EXPECT_EQ(b.getLength(), 0);
    // However many attempts were made, the failure is reported once.
    EXPECT_EQ(gErrors, 1);
    // A failed conversion looks much like a lack of room, so growth has to stop after a limited
    // number of failures. This bound allows one 256 byte step for each of them and one for
    // rounding.
    EXPECT_LE(b.getCapacity(), 16 + kqStringBuffer::kMaxFormatFailures * 256 + 256);
    kqStackStringBuf<32> stack;
    EXPECT_EQ(stack.format(32, "%ls", bad), 32); // bounded by its storage
    kqReportHandler::setOutputFunction(previous);
    setlocale(LC_CTYPE, saved.c_str());
}

TEST(StringBuffer, ResizeEraseAndCase)
{
    kqStringBuffer b = pooled(16);
    b.resize(5, 'x');
    EXPECT_STREQ(b.c_str(), "xxxxx");
    kqStringBuffer e = pooled(16);
    // A fill of terminators adds no text: the first one already ends the string, so the length
    // stays 0 and not 5.
    e.resize(5, '\0');
    EXPECT_EQ(e.getLength(), 0);
    b.set("abcd");
    b.resize(2, 'x');
    EXPECT_STREQ(b.c_str(), "ab");

    struct Case
    {
        // A negative count erases to the end, a count that is too large is clipped there, and a
        // position past the end changes nothing.
        int position, count;
        const char* expected;
    } cases[] = {{1, 2, "ade"}, {1, 4, "a"}, {2, -1, "ab"}, {0, 0, "abcde"}, {9, 1, "abcde"}};
    for (const Case& c : cases)
    {
        kqStackStringBuf<16> s("abcde");
        s.erase(c.position, c.count);
        EXPECT_STREQ(s.c_str(), c.expected) << c.position << "," << c.count;
    }
    kqStackStringBuf<16> s("MiXeD");
    // The arguments are start and count: characters 1 and 2 are "iX", so only the X changes. The
    // count of 99 further down is clipped at the end of the text.
    s.toLower(1, 2);
    EXPECT_STREQ(s.c_str(), "MixeD");
    s.toUpper(3, 99);
    EXPECT_STREQ(s.c_str(), "MixED");
    s.toLower();
    EXPECT_STREQ(s.c_str(), "mixed");
}

TEST(StringBuffer, NumbersAndCharacters)
{
    const struct
    {
        float value;
        const char* text;
    } floats[] = {{0.0f, "0.0000"},   {0.05f, "0.0500"},  {1234.5f, "1234.4999"},
                  {-0.5f, "-0.5000"}, {0.001f, "0.0010"}, {7.0f, "7.0000"}};
    for (const auto& f : floats)
    {
        kqStackStringBuf<64> b;
        b.appendFloat(f.value);
        EXPECT_STREQ(b.c_str(), f.text) << f.value;
    }
    const struct
    {
        int32_t value;
        const char* text;
    } ints[] = {{0, "0"}, {-17, "-17"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in a signed 32 bit
    // integer, so it cannot simply be negated before its digits are taken.
    for (const auto& i : ints)
    {
        kqStackStringBuf<64> b;
        b.appendInt(i.value);
        EXPECT_STREQ(b.c_str(), i.text);
    }
    kqStackStringBuf<16> b;
    b.appendBool(true);
    b.appendChar(',');
    b.appendBool(false);
    EXPECT_STREQ(b.c_str(), "true,false");
    b.setChar('q');
    EXPECT_STREQ(b.c_str(), "q");
    b.setChar('\0');
    EXPECT_EQ(b.getLength(), 0);
    b.set("ace");
    // Traced: "ace" becomes "abce", then "abcde". Position 99 lies past the end and is taken as
    // the end, which gives "abcdef".
    b.insertChar(1, 'b');
    b.insert(3, "d");
    b.insert(99, "f");
    EXPECT_STREQ(b.c_str(), "abcdef");
    b.appendN("ghijk", 2);
    EXPECT_STREQ(b.c_str(), "abcdefgh");
    // Writing through getCharacters bypasses the stored length, which would stay 8 until
    // updateLength measures the text again.
    strcpy(b.getCharacters(), "xy");
    b.updateLength();
    EXPECT_EQ(b.getLength(), 2);
}

TEST(StringBuffer, TrimAndReplace)
{
    kqStackStringBuf<32> b("  \t text \n ");
    b.trimLeft();
    EXPECT_STREQ(b.c_str(), "text \n ");
    b.trimRight();
    EXPECT_STREQ(b.c_str(), "text");
    b.set(" \t ");
    // With nothing but white space the trim must stop at the terminator.
    b.trimLeft();
    EXPECT_EQ(b.getLength(), 0);

    struct Case
    {
        const char* text;
        const char* find;
        const char* replacement;
        bool noCase;
        const char* expected;
        bool replaced;
    } cases[] = {
        {"aaa", "a", "aa", false, "aaaaaa", true}, // inserted copies are not searched again
        {"a.b.c", ".", "/", false, "a/b/c", true},     {"one two one", "one", "1", false, "1 two 1", true},
        {"Path/PATH", "path", "p", true, "p/p", true}, {"Path/PATH", "path", "p", false, "Path/PATH", false},
        {"abc", "b", "", false, "ac", true},
    };
    for (const Case& c : cases)
    {
        kqStringBuffer s = pooled(16);
        s.set(c.text);
        // The result tells whether something was found, so a row without a match expects false and
        // unchanged text.
        bool r = c.noCase ? s.replaceAllNoCase(c.find, c.replacement) : s.replaceAll(c.find, c.replacement);
        EXPECT_EQ(r, c.replaced) << c.text;
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
    kqStackStringBuf<6> small("aaa");
    EXPECT_TRUE(small.replaceAll("a", "bbb")); // cut to the free space, never past the storage
    EXPECT_LE(small.getLength(), 5);
    EXPECT_TRUE(small.guardIntact());
}

TEST(StringHelpers, SearchAndCompare)
{
    const struct
    {
        const char* text;
        const char* pattern;
        // The count limits the part searched, and a match must lie wholly inside it: "cbd" ends at
        // index 4 of "abcbd", so a count of 5 finds it and 4 does not. A count of -1 means the
        // rest, and an empty pattern matches at the start position.
        int start, count, expected;
    } finds[] = {{"abcbd", "b", 2, -1, 3},  {"abcbd", "b", 2, 1, -1},  {"abcbd", "", 2, -1, 2},
                 {"abcbd", "b", 9, -1, -1}, {"abcbd", "cbd", 0, 5, 2}, {"abcbd", "cbd", 0, 4, -1}};
    for (const auto& f : finds)
        EXPECT_EQ(kqFindSubstring(f.text, f.pattern, f.start, f.count), f.expected) << f.pattern << f.start;
    EXPECT_EQ(kqStringFindNoCase("Hello World", "WORLD"), 6);
    EXPECT_EQ(kqStringFindLast("a/b/c", "/"), 3);
    EXPECT_EQ(kqStringFindLastNoCase("xAxa", "A"), 3);
    EXPECT_EQ(kqCompareStringsNoCase("MiXed", "mixED"), 0);
    EXPECT_LT(kqCompareStringsNoCase("abc", "abd"), 0);
    EXPECT_EQ(kqHashStringNoCase("MiXed"), kqHashStringNoCase("mixED"));
    EXPECT_NE(kqHashString("MiXed"), kqHashString("mixED"));
    // The hash without case equals the plain hash of the lower case text, so lower case keys can
    // be looked up with either function.
    EXPECT_EQ(kqHashStringNoCase("mixed"), kqHashString("mixed"));
    EXPECT_EQ(kqCompareSubstringsNoCase("xxHELLO", 2, -1, "hello", 0, 5), 0);
    // With a count of 0 on one side there is nothing to compare, and the ranges are equal whatever
    // the other side holds.
    EXPECT_EQ(kqCompareSubstringsNoCase("abc", 0, 0, "xyz", 0, 3), 0);
    EXPECT_EQ(kqStringCompareRange("abcdef", 2, 2, "cdXX", 0, 2), 0);
    EXPECT_NE(kqStringCompareRange("abcdef", 2, 2, "cdXX", 0, 4), 0); // min(6, 4, 4, 4) characters
    EXPECT_TRUE(kqStringStartsWith("quorin:x", "quorin:"));
    EXPECT_TRUE(kqStringStartsWithNoCase("QUORIN:x", "quorin:"));
    EXPECT_TRUE(kqStringEndsWith("a.kqz", ".kqz"));
    // The text is shorter than the suffix, so stepping back by the suffix length would land before
    // its start.
    EXPECT_FALSE(kqStringEndsWith("z", ".kqz"));
    EXPECT_TRUE(kqStringEndsWithNoCase("a.KQZ", ".kqz"));
    EXPECT_EQ(compareNoCaseN("ABCx", "abcy", 3), 0);
}

TEST(StringHelpers, ParsingNumbersAndBools)
{
    // The base follows the prefix as in C: 0x is hexadecimal and a leading 0 is octal, so "010" is
    // 8. Spaces around the number are accepted.
    const struct
    {
        const char* text;
        int value;
        bool ok;
    } ints[] = {{" 42 ", 42, true}, {"0x1F", 31, true}, {"010", 8, true}, {"-3", -3, true}, {"x", 0, false}};
    for (const auto& c : ints)
    {
        // Starts as the opposite of the expected value, so the check fails if the call never
        // writes the flag.
        bool ok = !c.ok;
        EXPECT_EQ(kqStringToInt(c.text, 0, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    bool ok = false;
    EXPECT_FLOAT_EQ(kqStringToFloat("x=2.5", 2, &ok), 2.5f);
    EXPECT_TRUE(ok);
    EXPECT_EQ(kqStringToInt("12", 99, &ok), 0); // offset past the end
    EXPECT_FALSE(ok);
    const struct
    {
        const char* text;
        bool value, ok;
    } bools[] = {{"  yes", false, false}, {"True", true, true}, {"1", true, true},
                 {"f", false, true},      {"0", false, true},   {"", false, false}};
    for (const auto& c : bools)
    {
        ok = !c.ok;
        EXPECT_EQ(kqStringToBool(c.text, 0, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StringHelpers, BoundedCopiesAndTokens)
{
    char dest[8] = "abc";
    // The size is that of the whole array, not of the free part: 3 characters are there, 4 more
    // fit, and the last byte is the terminator.
    kqStringAppendBounded("defghijk", dest, sizeof dest);
    EXPECT_STREQ(dest, "abcdefg");
    char sub[8];
    kqStringCopySubstring("hello world", sub, 6, 5);
    EXPECT_STREQ(sub, "world");
    // Asks for 5 characters where only one is left: the copy ends with the source.
    kqStringCopySubstring("hi", sub, 1, 5);
    EXPECT_STREQ(sub, "i");
    char bounded[4];
    EXPECT_STREQ(kqCopyStringBounded("abcdef", bounded, 4), "abc");

    char text[] = ",,a,bb;;c,";
    char* next = nullptr;
    std::string tokens;
    // The first call passes the text and later ones pass nullptr, with next carrying the position.
    // Runs of separators, also at either end, give no empty tokens.
    for (char* t = kqStringTokenize(text, ",;", &next); t; t = kqStringTokenize(nullptr, ",;", &next))
        tokens += std::string(t) + "|";
    EXPECT_EQ(tokens, "a|bb|c|");
    EXPECT_TRUE(kqStringListContains("kqb;kqx;kqz", ";", "kqx"));
    // Whole items are compared, so a shared prefix is not enough.
    EXPECT_FALSE(kqStringListContains("kqb;kqx;kqz", ";", "kq"));
}

TEST(StringHelpers, Utf8)
{
    const char smile[] = "\xF0\x9F\x98\x80";
    // Traced: the four bytes carry the bits 0, 0x1F, 0x18 and 0, and 0x1F << 12 plus 0x18 << 6 is
    // 0x1F600.
    EXPECT_EQ(kqUtf8Decode(smile, 0), 0x1F600u);
    EXPECT_EQ(kqUtf8Decode("\xC3\xA9", 0), 0xE9u);
    EXPECT_EQ(kqUtf8Decode("\xE2\x82\xAC", 0), 0x20ACu);
    EXPECT_EQ(kqUtf8Decode("A", 0), 65u);
    EXPECT_EQ(kqUtf8Decode("\x80", 0), 0u);
    EXPECT_EQ(kqUtf8Decode("\xF0\x9F", 0), 0u); // cut by the terminator
    EXPECT_EQ(kqUtf8NextIndex(smile, 0), 4);
    EXPECT_EQ(kqUtf8NextIndex("\xF0\x9F", 0), 2); // never past the terminator
    // Counts code points, not bytes: 1 + 2 + 4 + 1 bytes make 4.
    EXPECT_EQ(kqUtf8Length("a\xC3\xA9\xF0\x9F\x98\x80z"), 4);
}

TEST(StringHelpers, WildcardBecomesAnchoredExpression)
{
    char out[64];
    wildcardToRegularExpression("*.kqx", out, sizeof out);
    EXPECT_STREQ(out, "^.*\\.kqx$");
    // A question mark becomes ".?", so it also matches no character at all: "ac" fits this
    // expression.
    wildcardToRegularExpression("a?c", out, sizeof out);
    EXPECT_STREQ(out, "^a.?c$");
    char small[5];
    wildcardToRegularExpression("abcdef", small, sizeof small);
    // Four characters and the terminator fill the array. The closing $ is lost, so a cut
    // expression is anchored only at its start.
    EXPECT_STREQ(small, "^abc");
    std::string big(600, 'x');
    std::string wanted = "^" + big + "$";
    std::vector<char> large(700);
    wildcardToRegularExpression(big.c_str(), large.data(), int(large.size()));
    EXPECT_EQ(std::string(large.data()), wanted);
}
