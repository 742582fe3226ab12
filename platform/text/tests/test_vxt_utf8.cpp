// UTF-8 from outside: every ill-formed subsequence becomes one U+FFFD, valid text stays as it is.
#include <gtest/gtest.h>

#include "platform/text/vxt.h"

using namespace vxt;

// The three bytes are U+FFFD in UTF-8. As a string literal it joins its neighbours, so R R expects
// two replacements.
#define R "\xEF\xBF\xBD"

TEST(VxtUtf8, IllFormedBytesAreReplaced)
{
    // One replacement stands for the longest prefix that could still have become a character: E2
    // 82 gives one, but in E0 80 AF the 80 may not follow E0, so three bytes give three. Literals
    // are split after an escape because "\x80b" would read the b as a hex digit.
    struct
    {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ASCII", "abc", "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB8"},
        {"a stray continuation", "a\x80" "b", "a" R "b"},
        {"a bad lead", "\xFF\xFE", R R},
        {"a cut sequence at the end", "a\xE2\x82", "a" R},
        {"a cut sequence before ASCII", "\xE2\x82" "a", R "a"},
        {"an overlong form", "\xC0\xAF", R R},
        {"an overlong three-byte form", "\xE0\x80\xAF", R R R},
        {"a surrogate", "\xED\xA0\x80", R R R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R R R R},
        {"a NUL is text", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sanitizeUtf8(c.in), c.out);
        // Text is valid exactly when sanitizing leaves it alone, so the expected output serves
        // both functions.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
        EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.in)));
    }
}

TEST(VxtUtf8, CodePointsRoundTrip)
{
    // These encode to 1, 2, 3, 4 and 4 bytes, so the read must end at position 14.
    const char32_t cps[] = {0x41, 0xE9, 0x20AC, 0x1F3B8, 0x10FFFF};
    std::string s;
    for (char32_t cp : cps)
        appendUtf8(s, cp);
    size_t pos = 0;
    for (char32_t cp : cps)
        EXPECT_EQ(nextCodePoint(s, pos), cp);
    EXPECT_EQ(pos, s.size());
    std::string bad;
    // A surrogate and a value past U+10FFFF have no UTF-8 form; each is appended as U+FFFD.
    appendUtf8(bad, 0xD800);
    appendUtf8(bad, 0x110000);
    EXPECT_EQ(bad, R R);
}

TEST(VxtUtf8, ExcerptsShowBytesPrintably)
{
    // The dots come on top of the limit: eight letters with a limit of 4 give seven characters.
    struct
    {
        std::string in;
        size_t most;
        const char* out;
    } cases[] = {
        {"plain words", 32, "plain words"},
        {"tab\there", 32, "tab\\x09here"},
        {"caf\xC3\xA9", 32, "caf\\xc3\\xa9"},
        {std::string("a\0b", 3), 32, "a\\x00b"},
        {"abcdefgh", 4, "abcd..."},
        {"abcd", 4, "abcd"},
        {"ab\x7f", 4, "ab\\x7f"}, // a byte's escape is never cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(printableExcerpt(c.in, c.most), c.out);
}
