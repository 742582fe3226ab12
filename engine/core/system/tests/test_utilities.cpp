/*
 * Checks the small system helpers one by one: Base64, FNV-1a and CRC-32 against known values, bit
 * masks, command line parsing, language detection and environment access. Most tests stand alone
 * on local objects. Those that touch process-wide state, such as the exit function or the locale
 * variables, save it first and put it back at the end. The last test goes through the class
 * registry and counts live instances, so it depends on references being released in the order
 * shown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqCommandLine.h"
#include "engine/core/system/kqEnvironment.h"
#include "engine/core/system/kqHash.h"
#include "engine/core/system/kqSystemLanguage.h"

using namespace Vyx::Core;

TEST(Base64, Rfc4648Vectors)
{
    const struct
    {
        const char* plain;
        const char* encoded;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"},
                   {"abc", "YWJj"},
                   {"ab", "YWI="},
                   {"a", "YQ=="}};
    kqBinaryEncoder encoder;
    EXPECT_EQ(encoder._lineLength, 64u);
    for (const auto& v : vectors)
    {
        char text[2048];
        // The encoder returns the number of input bytes it consumed, not the length of the text:
        // "foobar" gives 6 although 8 characters are written.
        int n = int(strlen(v.plain));
        EXPECT_EQ(encoder.encode(text, v.plain, n), n) << v.plain;
        EXPECT_STREQ(text, v.encoded);
        EXPECT_EQ(kqBinaryEncoder::getDecodedSize(v.encoded), n) << v.encoded;
        unsigned char back[16] = {};
        // Decoding returns the position after the last byte written, so the distance from the
        // start is the decoded size; null means failure.
        unsigned char* end = kqBinaryEncoder::decode(back, sizeof back, v.encoded);
        ASSERT_NE(end, nullptr) << v.encoded;
        EXPECT_EQ(end - back, n);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(n)), v.plain);
    }
}

TEST(Base64, OneCallFillsOneLineAndBadTextIsRefused)
{
    kqBinaryEncoder encoder;
    // The limit includes the terminator: 2047 characters hold 511 whole groups of 4, which is 2044
    // characters for 511 * 3 = 1533 bytes. The rest of the 4000 bytes is left to further calls.
    encoder._lineLength = 2048; // the object files' line limit
    std::vector<unsigned char> input(4000);
    // As 7 shares no factor with 256, the pattern runs through every byte value before it repeats.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<unsigned char>(i * 7);
    std::vector<char> text(encoder._lineLength);
    EXPECT_EQ(encoder.encode(text.data(), input.data(), int(input.size())), 1533);
    EXPECT_EQ(strlen(text.data()), 2044u);
    std::vector<unsigned char> back(1533);
    ASSERT_NE(kqBinaryEncoder::decode(back.data(), int(back.size()), text.data()), nullptr);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), input.begin()));

    // Seven usable characters hold one group of four, so only "abc" is consumed.
    encoder._lineLength = 8; // room for one group and its terminator
    char small[8];
    EXPECT_EQ(encoder.encode(small, "abcdef", 6), 3);
    EXPECT_STREQ(small, "YWJj");

    unsigned char out[8];
    // The asterisk is not in the Base64 alphabet, and one such character refuses the whole text.
    EXPECT_EQ(kqBinaryEncoder::decode(out, sizeof out, "YW*j"), nullptr);
    EXPECT_EQ(kqBinaryEncoder::decode(out, 2, "YWJj"), nullptr); // output too small
    EXPECT_EQ(kqBinaryEncoder::getDecodedSize("="), 0);
}

TEST(Fnv1a, Vectors)
{
    // Published FNV-1a test values.
    EXPECT_EQ(kqFnv1aHash32("", 0, kFnv1aBasis32), 0x811c9dc5u);
    EXPECT_EQ(kqFnv1aHash32("a", 1, kFnv1aBasis32), 0xe40c292cu);
    EXPECT_EQ(kqFnv1aHash32("foobar", 6, kFnv1aBasis32), 0xbf9cf968u);
    // A negative length hashes nothing and hands the start value back.
    EXPECT_EQ(kqFnv1aHash32("abc", -3, 1234u), 1234u);
    EXPECT_EQ(kqFnv1aHash64("", 0, kFnv1aBasis64), 0xcbf29ce484222325ull);
    EXPECT_EQ(kqFnv1aHash64("a", 1, kFnv1aBasis64), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(kqFnv1aHash64("foobar", 6, kFnv1aBasis64), 0x85944171f73967e8ull);
    EXPECT_EQ(kqFnv1aHash64String("foobar", kFnv1aBasis64), 0x85944171f73967e8ull);
    // Letters are folded to lower case before hashing, so the result equals the hash of "foobar",
    // not that of "FOOBAR".
    EXPECT_EQ(kqFnv1aHash64StringNoCase("FooBAR", kFnv1aBasis64), 0x85944171f73967e8ull);
    // Continuing from a start value is the same as hashing the whole range.
    EXPECT_EQ(kqFnv1aHash32("bar", 3, kqFnv1aHash32("foo", 3, kFnv1aBasis32)), 0xbf9cf968u);
    // The string helper must agree with 32-bit FNV-1a from the standard basis.
    EXPECT_EQ(kqFnv1aHash32("foobar", 6, kFnv1aBasis32), kqHashString("foobar"));
}

TEST(BitMask, CountsRunsAndMoves)
{
    kqBitMask mask;
    // 33 bits are one more than a 32-bit word holds, so bit 32 is alone in the second word.
    ASSERT_EQ(mask.setBitCount(33), kSuccess);
    EXPECT_EQ(mask.getWordCount(), 2);
    mask.setBit(32);
    mask.setAll();
    mask.clearAll();
    mask.setBit(32);
    // Growing to 40 bits stays within the same two words: bit 32 has to survive and the newly
    // counted bits have to read as clear.
    ASSERT_EQ(mask.setBitCount(40), kSuccess);
    EXPECT_TRUE(mask.testBit(32));
    for (unsigned b = 33; b < 40; ++b)
        EXPECT_FALSE(mask.testBit(b));

    kqBitMask grown; // bits set past the count are cleared when the count grows over them
    grown.setBitCount(3);
    grown.setAll();
    grown.setBitCount(10);
    EXPECT_TRUE(grown.testBit(2));
    EXPECT_FALSE(grown.testBit(3));

    kqBitMask run;
    // Bits 0 to 6 become 0 1 1 0 1 1 1.
    for (bool v : {false, true, true, false, true, true, true})
        run.appendBit(v);
    EXPECT_EQ(run.getBitCount(), 7u);
    // The search returns the start of the first run that is long enough: three set bits begin at
    // 4, two already at 1. The clear bits 0 and 3 are not adjacent, so two clear bits give -1. A
    // run of length 0 is found at once at 0, and one longer than the mask never.
    EXPECT_EQ(run.findRun(3, true), 4);
    EXPECT_EQ(run.findRun(2, true), 1);
    EXPECT_EQ(run.findRun(2, false), -1);
    EXPECT_EQ(run.findRun(0, true), 0);
    EXPECT_EQ(run.findRun(8, true), -1);

    // Removing shifts the later bits down and shortens the mask by one.
    ASSERT_EQ(run.removeBit(0), kSuccess); // 1 1 0 1 1 1
    EXPECT_EQ(run.getBitCount(), 6u);
    EXPECT_EQ(run.findRun(3, true), 3);
    // Inserting does not undo that: the count stays 6, so the last bit falls off the end and the
    // run of three is broken.
    ASSERT_EQ(run.insertBit(0, false), kSuccess); // 0 1 1 0 1 1 (last bit dropped)
    EXPECT_EQ(run.getBitCount(), 6u);
    EXPECT_FALSE(run.testBit(0));
    EXPECT_EQ(run.findRun(3, true), -1);
    // An index past the end is refused by both calls.
    EXPECT_EQ(run.removeBit(99), kFailure);
    EXPECT_EQ(run.insertBit(99, true), kFailure);

    uint32_t words[3] = {};
    // Bits 30 to 33 cross a word boundary: two land at the top of word 0 and two at the bottom of
    // word 1.
    kqSetBitRange(words, 30, 4, true);
    EXPECT_EQ(words[0], 0xC0000000u);
    EXPECT_EQ(words[1], 0x3u);
    // Clears bits 31 and 32, one on each side of the boundary, and must leave their neighbours 30
    // and 33 set.
    kqSetBitRange(words, 31, 2, false);
    EXPECT_EQ(words[0], 0x40000000u);
    EXPECT_EQ(words[1], 0x2u);
    kqSetBitRange(words, 0, 0, true);
    EXPECT_EQ(words[2], 0u);
}

namespace {
// Starts at -1 so that the status 0 of a help or version request cannot be mistaken for "not
// called".
int gExitStatus = -1;
// Stands in for the process exit and returns, so control comes back to the test after the usage
// text.
void recordExit(int status)
{
    gExitStatus = status;
}

// Gives each test a table of its own, built afresh from the initialisers.
struct Options
{
    // The first six entries of a row are the short name, the long name, the heading in the usage
    // text, the help text, whether a value follows, and the default. A null name or default means
    // there is none.
    kqCommandLineOption table[3] = {
        {"-o", "--output", "Files", "where to write", 1, "out.kqb", ""},
        {nullptr, "--fast", "Files", "skip checks", 0, nullptr, ""},
        {"-l", "--level", "Tuning", "detail level", 1, "3", ""},
    };
};
} // namespace

TEST(CommandLine, OptionsValuesAndErrors)
{
    Options o;
    kqCommandLine line("kqtool", "Converts content.", "INPUT", "1.0", o.table, 3);
    const char* args[] = {"kqtool", "--fast", "-o", "x.txt"};
    // The last argument is the index to start from; 1 skips the program name.
    EXPECT_EQ(line.parseCommandLine(4, args, 1), kSuccess);
    EXPECT_STREQ(line.getOptionValue("--output"), "x.txt");
    // An option that takes no value reads as "true" once it has been given.
    EXPECT_STREQ(line.getOptionValue("--fast"), "true");
    EXPECT_TRUE(line.getOptionBool("--fast"));
    bool isDefault = false;
    EXPECT_STREQ(line.getOptionValue("-l", &isDefault), "3");
    EXPECT_TRUE(isDefault);
    EXPECT_EQ(line.getOptionInt("--level"), 3);
    // A default supplies a value but does not count as the option being set.
    EXPECT_FALSE(line.isOptionSet("--level"));
    EXPECT_EQ(line.findOption("--nothing"), -1);

    // A loose argument fills the first option that takes a value and has none.
    const char* more[] = {"7"};
    // "--output" still holds "x.txt" from the first call and "--fast" takes no value, so the 7
    // goes to "--level". Values therefore persist from one parse to the next.
    EXPECT_EQ(line.parseCommandLine(1, more, 0), kSuccess);
    EXPECT_EQ(line.getOptionInt("-l"), 7);

    testing::internal::CaptureStdout();
    const char* extra[] = {"plain.txt"};
    // By now both options that take a value have one and this command line has no buffer for loose
    // arguments, so the text is an error.
    EXPECT_EQ(line.parseCommandLine(1, extra, 0), kFailure);
    std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this tests a prefix: the
    // error line comes first, then the usage text.
    EXPECT_EQ(out.rfind("Error: Unrecognized command line argument plain.txt.\nUsage: kqtool INPUT", 0), 0u)
        << out;

    const char* missing[] = {"-o"};
    // An option that needs a value fails when it is the last argument.
    EXPECT_EQ(line.parseCommandLine(1, missing, 0), kFailure);
    const char* file[] = {"@args.txt"};
    EXPECT_EQ(line.parseCommandLine(1, file, 0), kFailure);
}

TEST(CommandLine, BoolsLooseArgumentsAndText)
{
    // The rows accept a leading t in either case, after a space too, and a 1. Other words count as
    // false, "yes" among them.
    const struct
    {
        const char* value;
        bool expected;
    } bools[] = {{"yes", false}, {"True", true},   {" t", true}, {"1", true},
                 {"0", false},   {"False", false}, {"", false},  {"no", false}};
    for (const auto& b : bools)
    {
        // The value is passed as the option's default, so nothing has to be parsed.
        kqCommandLineOption option = {"-b", "--bool", "", "", 1, b.value, ""};
        kqCommandLine line("p", "", "", "", &option, 1);
        EXPECT_EQ(line.getOptionBool("-b"), b.expected) << b.value;
    }

    // "one" and its terminator use 4 of the 12 bytes. The 8 left hold "two wor" and a terminator,
    // and nothing remains for the later words.
    char loose[12];
    kqCommandLineOption flag = {"-f", "--flag", "", "", 0, nullptr, ""};
    kqCommandLine line("p", "", "", "", &flag, 1, loose, sizeof loose);
    // A writable array, because the parser takes a non-const pointer. Quotes keep a space inside a
    // word, a backslash keeps a quote, and a tab separates words like a space.
    char text[] = "-f one \"two words\" a\\\"b\tlast";
    // Running out of room for loose arguments is not an error; the call still succeeds.
    EXPECT_EQ(line.parseCommandLineText(text, 0), kSuccess);
    EXPECT_TRUE(line.getOptionBool("--flag"));
    ASSERT_EQ(line.getLooseArgumentCount(), 2); // the buffer holds "one" and the cut "two wor"
    EXPECT_STREQ(line.getLooseArgument(0), "one");
    EXPECT_STREQ(line.getLooseArgument(1), "two wor");
    EXPECT_EQ(line.getLooseArgument(2), nullptr);

    std::string many;
    // 257 words exceed what the parser accepts in one text, and unlike a full loose buffer this
    // makes the call fail.
    for (int i = 0; i < 257; ++i)
        many += "w ";
    kqCommandLine wide("p", "", "", "", nullptr, 0, loose, sizeof loose);
    EXPECT_EQ(wide.parseCommandLineText(many.data(), 0), kFailure);
}

TEST(CommandLine, UsageTextAndHelp)
{
    Options o;
    kqCommandLine line("kqtool", "Converts content.", "INPUT", "1.0", o.table, 3);
    // Without this replacement a help request would end the test process. The former function is
    // put back at the end for the tests that follow.
    auto previous = kqCommandLine::setExitFunction(&recordExit);
    testing::internal::CaptureStdout();
    gExitStatus = -1;
    // Upper case on purpose: the help option is matched without regard to case.
    const char* help[] = {"--HELP"};
    line.parseCommandLine(1, help, 0);
    std::string usage = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gExitStatus, 0);
    // A heading is printed once for the options that share it, and an option without a default
    // gets no default line.
    const std::string expected = "Usage: kqtool INPUT [OPTION] ... @[FILE]\n"
                                 "Converts content.\n"
                                 "\nFiles:\n"
                                 "  -o, --output ARG             where to write\n"
                                 "                                 default: out.kqb\n"
                                 "      --fast                   skip checks\n"
                                 "\nTuning:\n"
                                 "  -l, --level ARG              detail level\n"
                                 "                                 default: 3\n";
    EXPECT_EQ(usage, expected);

    testing::internal::CaptureStdout();
    gExitStatus = -1;
    // The version option is not in the table; the command line handles it itself.
    const char* version[] = {"-v"};
    line.parseCommandLine(1, version, 0);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gExitStatus, 0);
    EXPECT_EQ(text.rfind("kqtool 1.0\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    kqCommandLine::setExitFunction(previous);
}

TEST(SystemLanguage, CodesAndEnvironment)
{
    // Codes are matched in lower case only, so "PT" falls back to English just as the unknown "xx"
    // does.
    const struct
    {
        const char* code;
        KQ_CORE_LANGUAGE language;
    } codes[] = {{"pt", KQ_CORE_LANGUAGE_PORTUGUESE}, {"xx", KQ_CORE_LANGUAGE_ENGLISH},
                 {"ar", KQ_CORE_LANGUAGE_ARABIC},     {"sv", KQ_CORE_LANGUAGE_SWEDISH},
                 {"PT", KQ_CORE_LANGUAGE_ENGLISH},    {"de", KQ_CORE_LANGUAGE_GERMAN}};
    for (const auto& c : codes)
        EXPECT_EQ(kqLanguageFromCode(c.code), c.language) << c.code;
    // Pins the number itself, so that reordering the enumeration is noticed.
    EXPECT_EQ(int(KQ_CORE_LANGUAGE_PORTUGUESE), 19);

    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    // Kept apart from the saved text because a variable that is unset differs from one that is
    // empty.
    bool had[3];
    for (int i = 0; i < 3; ++i)
    {
        const char* v = getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        unsetenv(names[i]);
    }
    EXPECT_EQ(getSystemLanguage(), KQ_CORE_LANGUAGE_ENGLISH);
    // From here each step adds a stronger variable while the weaker ones stay set, which shows the
    // order LC_ALL, LC_MESSAGES, LANG.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(getSystemLanguage(), KQ_CORE_LANGUAGE_FRENCH);
    setenv("LC_MESSAGES", "ja_JP", 1);
    EXPECT_EQ(getSystemLanguage(), KQ_CORE_LANGUAGE_JAPANESE);
    // "C" names no language but still outranks the Japanese LC_MESSAGES: the result is English,
    // not the next variable's language.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(getSystemLanguage(), KQ_CORE_LANGUAGE_ENGLISH);
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    EXPECT_EQ(getSystemLanguage(), KQ_CORE_LANGUAGE_PORTUGUESE);
    for (int i = 0; i < 3; ++i)
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
}

TEST(Crc32, VectorsAndRunningChecksums)
{
    const struct
    {
        const char* text;
        uint32_t crc;
    } rows[] = {{"", 0x00000000u}, {"a", 0xE8B7BE43u}, {"123456789", 0xCBF43926u},
                {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
    for (const auto& row : rows)
        EXPECT_EQ(kqCRC::compute32(row.text, strlen(row.text)), row.crc) << row.text;
    uint32_t part = kqCRC::compute32("12345", 5);
    EXPECT_EQ(kqCRC::compute32("6789", 4, part), 0xCBF43926u) << "continued from a running value";
    // Null data gives 0 and the length of 10 is ignored.
    EXPECT_EQ(kqCRC::compute32(nullptr, 10), 0u);
}

TEST(Environment, VariablesAreReadAndCut)
{
    ASSERT_EQ(setenv("VYX_TEST_ENVIRONMENT", "value", 1), 0);
    EXPECT_STREQ(kqEnvironment::getVariable("VYX_TEST_ENVIRONMENT"), "value");
    char text[4];
    // Four bytes hold three characters and the terminator. A value that had to be cut still
    // reports true; only a missing variable reports false.
    EXPECT_TRUE(kqEnvironment::getVariable("VYX_TEST_ENVIRONMENT", text, sizeof text));
    EXPECT_STREQ(text, "val");
    unsetenv("VYX_TEST_ENVIRONMENT");
    EXPECT_EQ(kqEnvironment::getVariable("VYX_TEST_ENVIRONMENT"), nullptr);
    EXPECT_FALSE(kqEnvironment::getVariable("VYX_TEST_ENVIRONMENT", text, sizeof text));
    EXPECT_EQ(kqEnvironment::getVariable(""), nullptr);
    EXPECT_EQ(kqEnvironment::getVariable(nullptr), nullptr);
}

// The rows themselves are in the system catalogue's table; these are what they make.
TEST(UtilityCatalogue, EnvironmentIsAbstractAndBitMaskListsHoldTheirMasks)
{
    // An abstract class is registered but has no instance to offer, so creation yields null.
    EXPECT_EQ(kqMetaObject::createInstance(kqEnvironment::getClassMetaSafe(), nullptr), nullptr);
    kqCRC* crc = kqCRC::instantiateFromPool(nullptr);
    ASSERT_NE(crc, nullptr);
    crc->release();
    kqBitMaskList* masks = kqBitMaskList::instantiateFromPool(nullptr);
    ASSERT_NE(masks, nullptr);
    EXPECT_EQ(masks->getElementType(), kqBitMask::getClassMetaSafe());
    kqBitMask* mask = kqBitMask::instantiateFromPool(nullptr);
    ASSERT_EQ(masks->append(mask), kSuccess);
    // The list took its own reference in append, so giving up this one leaves the mask alive with
    // a count of 1.
    mask->release();
    EXPECT_EQ(kqBitMask::getClassMetaSafe()->getInstanceCount(false), 1) << "the list holds it";
    // Releasing the list releases what it holds, which brings the count down to 0.
    masks->release();
    EXPECT_EQ(kqBitMask::getClassMetaSafe()->getInstanceCount(false), 0);
}
