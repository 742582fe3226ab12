/*
 * Checks a regular expression engine at two levels: regcomp() and regexec(), which work on a
 * compiled program, and kqRegularExpression, which records matches and groups and can replace
 * them. Errors are not returned as text but passed to a process-wide handler, so the fixture
 * installs one that collects messages and puts the old one back afterwards. Further tests cover
 * the translation of file wildcards and the work budget that stops a search whose backtracking
 * gets out of hand. Such a search returns 0 just like a plain mismatch, and only the message tells
 * the two apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegexEngine.h"
#include "engine/core/text/kqRegularExpression.h"

using namespace Vyx::Core;

namespace {
// Global because the handler is a plain function pointer and has no object to store into.
std::vector<std::string> gMessages;
void capture(const char* message)
{
    gMessages.emplace_back(message);
}

class RegexTest : public ::testing::Test
{
protected:
    // Messages from an earlier test are dropped first, since several tests check the exact number
    // of them.
    void SetUp() override
    {
        gMessages.clear();
        previous = regsethandler(&capture);
    }
    void TearDown() override { regsethandler(previous); }
    kqRegexErrorHandler previous = nullptr;
};

// The whole match of the first search, or "<none>".
std::string firstMatch(const char* pattern, const char* text)
{
    kqRegexProgram* p = regcomp(pattern);
    if (!p)
        return "<error>";
    std::string r = regexec(p, text) ? std::string(p->startp[0], p->endp[0]) : "<none>";
    kqFreeMemory(p);
    return r;
}
} // namespace

TEST_F(RegexTest, CompileErrorsReportTheirMessages)
{
    // A null message marks a pattern that must compile. Some rows sit on either side of a limit:
    // nine groups are accepted and ten are not, and "(b*)?" is fine while "(b*)*" is refused,
    // because repeating something that can match nothing would never advance.
    const struct
    {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
        {"a**", "nested *?+"},
        {"(b*)*", "*+ operand could be empty"},
        {"(b*)+", "*+ operand could be empty"},
        {"[z-a]", "invalid [] range"},
        {"[abc", "unmatched []"},
        {"(abc", "unterminated ()"},
        {"abc)", "unmatched ()"},
        {"*a", "?+* follows nothing"},
        {"a|*", "?+* follows nothing"},
        {"ab\\", "trailing \\"},
        {"a(|b)", nullptr},
        {"()", nullptr},
        {"(b*)?", nullptr},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", nullptr},
    };
    for (const auto& c : cases)
    {
        gMessages.clear();
        kqRegexProgram* p = regcomp(c.pattern);
        if (c.message)
        {
            EXPECT_EQ(p, nullptr) << c.pattern;
            // Checked before regcompsize() runs, since that call compiles the faulty pattern too
            // and may report on its own.
            ASSERT_EQ(gMessages.size(), 1u) << c.pattern;
            EXPECT_EQ(gMessages[0], c.message) << c.pattern;
            EXPECT_EQ(regcompsize(c.pattern), 0u);
        }
        else
        {
            EXPECT_NE(p, nullptr) << c.pattern;
            EXPECT_TRUE(gMessages.empty()) << c.pattern << ": " << (gMessages.empty() ? "" : gMessages[0]);
            EXPECT_GT(regcompsize(c.pattern), 0u);
        }
        kqFreeMemory(p);
    }
    gMessages.clear();
    EXPECT_EQ(regcomp(nullptr), nullptr);
    EXPECT_EQ(regcompsize(nullptr), 0u);
    // regcomp() and regcompsize() were both given null, yet only one message may result.
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "NULL argument to regcomp");
    EXPECT_EQ(regexec(nullptr, "x"), 0);
    EXPECT_EQ(gMessages.back(), "NULL argument to regexec");
    std::string huge(40000, 'a');
    EXPECT_EQ(regcomp(huge.c_str()), nullptr);
    EXPECT_EQ(gMessages.back(), "regexp too big");
}

TEST_F(RegexTest, MatchesTable)
{
    // The leftmost match wins, so "a|bc|d" finds "bc" before it gets to the "d". Repetition takes
    // as much as it can, which is why ".*foo" runs to the second foo. In "(a|ab)(c|bcd)" the first
    // group takes "a", "c" does not fit the following "b", and "bcd" then completes the match.
    const struct
    {
        const char* pattern;
        const char* text;
        const char* match;
    } cases[] = {
        {"abc*", "xxabcccd", "abccc"}, // the star takes only the run's last character
        {"abc*", "xxabd", "ab"},
        {"b$", "abab", "b"}, // '$' only at the end
        {"b$", "abba", "<none>"},
        {"^a", "ba", "<none>"}, // '^' only at the start of the text given
        {"^a", "ab", "a"},
        {"[]x]+", "a]x]b", "]x]"}, // a set opening with ']' holds it
        {"[a-]+", "b-a-c", "-a-"}, // a '-' before ']' is a member
        {"[^0-9]+", "12ab3", "ab"},
        {"a.c", "abc", "abc"},
        {"a|bc|d", "xbcd", "bc"},
        {"(ab)+", "ababx", "abab"},
        {"colou?r", "color", "color"},
        {"colou?r", "colour", "colour"},
        {"a\\.b", "a.b axb", "a.b"},
        {"", "", ""}, // an empty pattern matches at position 0
        {"x*", "yyy", ""},
        {"(a|ab)(c|bcd)", "abcd", "abcd"},
        {"a+b", "caaab", "aaab"},
        {".*foo", "xfoofoo", "xfoofoo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstMatch(c.pattern, c.text), c.match) << c.pattern << " on " << c.text;
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(RegexTest, GroupsReportTheirLastIteration)
{
    kqRegularExpression re;
    // Group numbers start at 0 for the first parentheses in these calls. The group matches three
    // times, at 0, 1 and 2, and only the last pass is kept, while the whole match covers all three
    // characters.
    ASSERT_NE(re.compile("(a)+"), nullptr);
    ASSERT_NE(re.match("aaa"), nullptr);
    ASSERT_EQ(re.getMatchCount(), 1);
    EXPECT_EQ((*re._matchStartIndexList)[0], 0);
    EXPECT_EQ((*re._matchLengthList)[0], 3);
    EXPECT_EQ(re.getSubmatchStart(0, 0), 2);
    EXPECT_EQ(re.getSubmatchLength(0, 0), 1);
    EXPECT_EQ(re.getSubmatchStart(0, 1), -1); // group 2 took no part

    // The map-file line pattern: address, size and name.
    ASSERT_NE(re.compile("0x(.+)\t0x(.+)\t\\[.+\\] (.+)$"), nullptr);
    const char* line = "0x00001000\t0x00000040\t[main.o] _startGame";
    ASSERT_NE(re.match(line), nullptr);
    ASSERT_EQ(re.getMatchCount(), 1);
    char buffer[64];
    const char* expected[] = {"00001000", "00000040", "_startGame"};
    for (int g = 0; g < 3; ++g)
    {
        re.getSubmatch(buffer, line, sizeof buffer, 0, g);
        EXPECT_STREQ(buffer, expected[g]);
    }
    // A group that does not exist in the pattern gives an empty string, so the buffer does not
    // keep the name from the loop.
    re.getSubmatch(buffer, line, sizeof buffer, 0, 5);
    EXPECT_STREQ(buffer, "");
    // The size includes the terminator: one byte leaves room for nothing else, and the size of 6
    // below keeps five characters of the match.
    char one[1] = {'x'};
    re.getSubmatch(one, line, 1, 0, 0);
    EXPECT_EQ(one[0], '\0');
    re.getMatch(buffer, line, 6, 0);
    EXPECT_STREQ(buffer, "0x000");
}

TEST_F(RegexTest, GlobalMatchingRecordsEveryMatchAndAdvancesOverEmptyOnes)
{
    kqRegularExpression re;
    re._global = true;
    ASSERT_NE(re.compile("[0-9]+"), nullptr);
    const char* text = "a1b22c333";
    // The result points just behind the last match, here the end of the nine-character text.
    EXPECT_EQ(re.match(text), text + 9);
    ASSERT_EQ(re.getMatchCount(), 3);
    const int starts[] = {1, 3, 6}, lengths[] = {1, 2, 3};
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_EQ((*re._matchStartIndexList)[m], starts[m]);
        EXPECT_EQ((*re._matchLengthList)[m], lengths[m]);
    }
    // Nine group slots are stored for each match, however many groups the pattern has: 3 * 9 = 27.
    EXPECT_EQ(re._submatchStartIndexList->getCount(), 27);
    // A failed search also clears the matches recorded by the previous one.
    EXPECT_EQ(re.match("abc"), nullptr); // the last search failed
    EXPECT_EQ(re.getMatchCount(), 0);

    // Three characters have four positions, counting the end. The search must step forward by
    // itself after an empty match or it would stay at the first one.
    ASSERT_NE(re.compile(""), nullptr); // empty matches: recorded as -1, one per position
    EXPECT_NE(re.match("abc"), nullptr);
    EXPECT_EQ(re.getMatchCount(), 4);
    EXPECT_EQ((*re._matchStartIndexList)[0], -1);
    EXPECT_EQ((*re._matchLengthList)[0], -1);
    ASSERT_NE(re.compile("x*"), nullptr);
    re.match("axxb");
    EXPECT_EQ(re.getMatchCount(), 4); // "" at 0, "xx" at 1, "" at 3 and "" at the end
    EXPECT_EQ((*re._matchStartIndexList)[1], 1);
    EXPECT_EQ((*re._matchLengthList)[1], 2);

    kqRegularExpression none;
    EXPECT_EQ(none.match("abc"), nullptr);
    EXPECT_EQ(none.test("abc"), 0);
    // After a failed compile the object holds no usable program, so a later test finds nothing.
    EXPECT_EQ(none.compile("(("), nullptr);
    EXPECT_EQ(none.test("(("), 0);
}

TEST_F(RegexTest, ReplaceExpandsTheTemplate)
{
    kqRegularExpression re;
    re._global = true;
    ASSERT_NE(re.compile("([a-z]+)=([0-9]+)"), nullptr);
    char out[64];
    // "\0" is the whole match, "\1" and "\2" are the groups, and a backslash before another
    // character yields that character. So "x=1" becomes "1:x!x=1", and the text between matches is
    // copied as it is.
    re.replace(out, "x=1, yy=22;", sizeof out, "\\2:\\1\\!\\0");
    EXPECT_STREQ(out, "1:x!x=1, 22:yy!yy=22;");
    re.replace(out, "nothing here", sizeof out, "\\1");
    EXPECT_STREQ(out, "nothing here");
    // The full result would be "[a] [b] [c]"; eight bytes hold seven characters and the
    // terminator, so it ends after "[b]".
    char small[8];
    re.replace(small, "a=1 b=2 c=3", sizeof small, "[\\1]");
    EXPECT_STREQ(small, "[a] [b]");
    re.replace(out, "k=5", sizeof out, "end\\");
    EXPECT_STREQ(out, "end");

    ASSERT_NE(re.compile("x*"), nullptr); // empty matches never move the source backwards
    // Only "xx" is replaced; the empty matches around it insert nothing.
    re.replace(out, "axxb", sizeof out, "-");
    EXPECT_STREQ(out, "a-b");
}

TEST_F(RegexTest, WildcardsBecomeExpressions)
{
    // "?" stands for one character or none, so "a?c" accepts "ac" and "abc" but not "abbc". The
    // whole name has to match, which rules out "a.kqx.bak", and a dot is only a dot.
    const struct
    {
        const char* wildcard;
        const char* name;
        bool matches;
    } cases[] = {{"*.kqx", "Songlist.kqx", true},
                 {"*.kqx", "Songlist.kqz", false},
                 {"*.kqx", "a.kqx.bak", false},
                 {"a?c", "ac", true},
                 {"a?c", "abc", true},
                 {"a?c", "abbc", false},
                 {"Song*.kq?", "Song01.kqb", true},
                 {"x.y", "xzy", false}};
    for (const auto& c : cases)
    {
        char pattern[64];
        wildcardToRegularExpression(c.wildcard, pattern, sizeof pattern);
        kqRegularExpression re;
        ASSERT_NE(re.compile(pattern), nullptr) << pattern;
        EXPECT_EQ(re.test(c.name), c.matches ? 1 : 0) << c.wildcard << " / " << c.name;
    }
}

TEST_F(RegexTest, RunawayBacktrackingIsStoppedAndReported)
{
    // The "b" is not at the end, so "$" fails however the letters are divided. Forty of them can
    // be split into ones and twos in 165580141 ways, far too many to try.
    std::string text = std::string(40, 'a') + "bx";
    kqRegexProgram* p = regcomp("(a|aa)*b$");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(regexec(p, text.c_str()), 0);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages.back(), "regexp too complex");
    kqFreeMemory(p);

    // Long texts match without deep recursion.
    std::string longText(200000, 'x');
    longText += "y";
    kqRegexProgram* q = regcomp("(x)*y");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(regexec(q, longText.c_str()), 1);
    kqFreeMemory(q);
}

TEST_F(RegexTest, TheBudgetDoesNotStopALongLinearSearch)
{
    // Each start position costs a few steps; only one attempt's own work counts against it.
    const struct
    {
        const char* pattern;
        std::string text;
        int start;
    } cases[] = {{"[0-9]$", std::string(2000009, 'a') + "7", 2000009},
                 {"[0-9][0-9]$", std::string(2000008, 'x') + "42", 2000008},
                 {"(q|z)$", std::string(2000009, 'r') + "z", 2000009}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.text.size(), 2000010u);
        kqRegularExpression re;
        ASSERT_NE(re.compile(c.pattern), nullptr) << c.pattern;
        ASSERT_NE(re.match(c.text.c_str()), nullptr) << c.pattern;
        ASSERT_EQ(re.getMatchCount(), 1);
        EXPECT_EQ((*re._matchStartIndexList)[0], c.start) << c.pattern;
    }
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(gMessages.empty()) << gMessages.front();
}

TEST_F(RegexTest, ManyCostlyAttemptsTogetherStayWithinTheBudget)
{
    // No single start position runs out, yet together they would run for minutes on a long
    // text: the work of one search stays bounded by the text it searches.
    std::string block = std::string(22, 'a') + "c";
    std::string text;
    // Blocks of 23 characters are added until 4000 is reached, which takes 174 of them, or 4002
    // characters. Each "c" ends a run and makes the attempts inside it fail.
    while (text.size() < 4000)
        text += block;
    text += "b";
    kqRegexProgram* p = regcomp("(a|aa)*b");
    ASSERT_NE(p, nullptr);
    // The group may repeat zero times, so the final "b" alone would match. The search returns 0
    // only because the budget is used up before it gets there.
    EXPECT_EQ(regexec(p, text.c_str()), 0);
    ASSERT_FALSE(gMessages.empty());
    EXPECT_EQ(gMessages.back(), "regexp too complex");
    kqFreeMemory(p);
}

// Does without the fixture, because its handler would take the place of the default one under
// test.
TEST(RegexHandler, TheDefaultReportsAndFailsWithoutEndingTheProcess)
{
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static int reports = 0;
    auto previous = kqReportHandler::getOutputFunction();
    kqReportHandler::setOutputFunction(
        [](int severity, const char* text)
        {
            if (severity == kError && strstr(text, "regexp(3): unmatched []"))
                ++reports;
            return 0;
        });
    // Null selects the default handler, which must pass the message on as an error report and
    // return, so that regcomp() can still give back null.
    regsethandler(nullptr);
    EXPECT_EQ(regcomp("[x"), nullptr);
    EXPECT_EQ(reports, 1);
    kqReportHandler::setOutputFunction(previous);
    // A compile error must also end in a null result when the handler says nothing. The handler it
    // replaced is put back afterwards.
    auto mine = regsethandler(&kqRegexSilentHandler);
    EXPECT_EQ(regcomp("[x"), nullptr);
    regsethandler(mine);
}
