/*
 * Checks the shell's free helper functions, mostly with tables of inputs and expected results.
 * Most are plain functions from text or number to text, so the cases need no setup. The e-mail
 * check builds on two others, the top-level domain list and the rule for domain labels, and the
 * list it uses is made here in code. Failures are ordinary results: an empty text, zero, false or
 * an error message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include "engine/core/strings/kqStringRef.h"
#include "interface/shell/ShellUtilities.h"

using namespace Vyx::Shell;

namespace {

// A list with "com", "de", "io" and "x9" under their letters, every other letter empty.
std::string tldList()
{
    std::string text = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array>";
    // A letter's place in the outer array is what ties it to its entries, so empty letters still
    // need an array of their own.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
    {
        text += "<array>";
        // "Ca" is stored in mixed case so that finding "ca" proves the lookup ignores case on the
        // list's side too.
        if (letter == 'C')
            text += "<string>com</string><string>Ca</string>";
        if (letter == 'D')
            text += "<string>de</string>";
        if (letter == 'I')
            text += "<string>io</string>";
        text += "</array>";
    }
    return text + "</array></plist>";
}

} // namespace

// A missing minor part or text that is no number reads as 0, and a null pointer means the build's
// own version.
TEST(ShellUtilities, VersionNumbersReadFromTheGivenTextOrTheBuild)
{
    EXPECT_EQ(appMajorVersion("3.14"), 3);
    EXPECT_EQ(appMinorVersion("3.14"), 14);
    EXPECT_EQ(appMajorVersion("7"), 7);
    EXPECT_EQ(appMinorVersion("7"), 0);
    EXPECT_EQ(appMajorVersion("x.y"), 0);
    EXPECT_EQ(appMajorVersion(nullptr), appMajorVersion(appBuildVersion().c_str()));
    EXPECT_FALSE(appShortVersion().empty());
}

// The fault: an int of seconds wraps in January 2038.
TEST(ShellUtilities, UnixTimeHoldsPast2038)
{
    static_assert(std::is_same_v<decltype(currentUnixTime()), int64_t>);
    const auto in2040 = std::chrono::system_clock::time_point(std::chrono::seconds(2208988800LL));
    // 2208988800 is above INT_MAX, 2147483647, so a result squeezed through an int could not come
    // back equal.
    EXPECT_EQ(unixTimeOf(in2040), 2208988800LL);
    EXPECT_GT(unixTimeOf(in2040), int64_t(INT_MAX));
    EXPECT_EQ(unixTimeOf(in2040 + std::chrono::milliseconds(999)), 2208988800LL); // fraction cut off
    EXPECT_GT(currentUnixTime(), 1700000000);
}

// The id is derived from the 32 hex digits of the machine id, with the newline and letter case
// ignored, so the same machine keeps the same id. Changing one digit changes it, and the machine's
// digits must not be readable in it.
TEST(ShellUtilities, DeviceIdentifierIsOursNotTheMachineId)
{
    const std::string machine = "0123456789abcdef0123456789abcdef";
    const std::string id = deviceIdentifierFromMachineId(machine + "\n");
    // 32 hex digits and 4 hyphens. The groups start 8-4-4, so index 8 is a hyphen and index 14
    // opens the third group, where a UUID keeps its version.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id, deviceIdentifierFromMachineId(machine));
    EXPECT_EQ(id, deviceIdentifierFromMachineId("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_NE(id, deviceIdentifierFromMachineId("1123456789abcdef0123456789abcdef"));
    EXPECT_EQ(id.find("0123456789"), std::string::npos);
    EXPECT_EQ(id[14], '4'); // a version 4 UUID
    EXPECT_EQ(id[8], '-');
    // Empty, too short, a "g" among the digits and two digits too many: each gives an empty id and
    // not one made from part of the input.
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef00"})
        EXPECT_EQ(deviceIdentifierFromMachineId(bad), "") << bad;
    EXPECT_EQ(deviceIdHash(), Vyx::Core::kqHashString(deviceUniqueIdentifier().c_str()));
}

// The mark is replaced wherever it stands, not just at the front, and the text around it is kept.
// Two marks therefore give the folder twice, which is a plain text result and not a usable path.
TEST(ShellUtilities, DocumentsPathReplacesEveryMark)
{
    const std::string folder = documentsFolder();
    EXPECT_EQ(documentsPath("../Documents/a.kqa"), folder + "/a.kqa");
    EXPECT_EQ(documentsPath("x/../Documents/../Documents"), "x/" + folder + "/" + folder);
    EXPECT_EQ(documentsPath("Data/a"), "Data/a");
    EXPECT_EQ(documentsPath(nullptr), "");
    excludeFromBackup("../Documents/a.kqa"); // nothing to do on this host
}

TEST(ShellUtilities, NumberAndTimeTexts)
{
    const struct
    {
        int32_t value;
        // INT32_MIN is the edge case: its positive value, 2147483648, does not fit in 32 bits, so
        // negating it as an int32_t would overflow.
        const char* grouped;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
                   {INT32_MIN, "-2,147,483,648"}};
    for (const auto& c : numbers)
        EXPECT_EQ(formatGroupedNumber(c.value), c.grouped) << c.value;
    const struct
    {
        int32_t seconds;
        const char* text;
    } times[] = {{0, "0:00"}, {59, "0:59"}, {125, "2:05"}, {600, "10:00"}, {-65, "-1:05"}};
    for (const auto& c : times)
        EXPECT_EQ(formatMinutesSeconds(c.seconds), c.text) << c.seconds;
}

// The articles carry their trailing space, which is why "Theory" and "Another" keep their first
// letters. Matching ignores case, and the key comes out in capitals.
TEST(ShellUtilities, SortKeysDropTheFirstMatchingArticle)
{
    const Articles en{"The ", "A ", "An "};
    const struct
    {
        const char* title;
        const char* key;
    } cases[] = {{"The Road", "ROAD"}, {"the road", "ROAD"}, {"A Song", "SONG"}, {"An Hour", "HOUR"},
                 {"Theory", "THEORY"}, {"Another", "ANOTHER"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(sortKeyWithoutArticle(c.title, en), c.key) << c.title;
    // A table without the keys matches nothing rather than everything.
    EXPECT_EQ(sortKeyWithoutArticle("The Road", Articles{}), "THE ROAD");
}

TEST(ShellUtilities, TopLevelDomainList)
{
    std::string error;
    const auto list = TopLevelDomains::parse(tldList(), &error);
    ASSERT_TRUE(list) << error;
    EXPECT_TRUE(list->isKnown("com"));
    EXPECT_TRUE(list->isKnown("COM"));
    EXPECT_TRUE(list->isKnown("ca"));
    EXPECT_FALSE(list->isKnown("co"));
    EXPECT_FALSE(list->isKnown(""));
    EXPECT_FALSE(list->isKnown("9com")); // not a letter: unknown, not an error
    EXPECT_FALSE(isKnownTopLevelDomain("com", nullptr));

    // The last case holds a single entry, yet the error is about its type and not the count, so a
    // wrong entry is reported ahead of missing letters. The first case, with one proper array,
    // gets the count error.
    const struct
    {
        std::string text;
        const char* error;
    } bad[] = {{"<plist><array><array/></array></plist>", "fewer than 26 letters"},
               {"<plist><dict/></plist>", "the property list holds no array"},
               {"not xml <", "not an XML property list"},
               {"<plist><array>" + std::string(26 * 8, ' ') + "<string/></array></plist>",
                "a letter's entry is not an array"}};
    for (const auto& c : bad)
    {
        EXPECT_FALSE(TopLevelDomains::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_FALSE(TopLevelDomains::load("/nonexistent/validtids.plist", &error));
    EXPECT_EQ(error, "/nonexistent/validtids.plist: cannot be read");
}

// The cases sit on both sides of each limit: 64 characters before the "@" pass and 65 fail, a
// label of 63 passes and one of 64 fails, and the domain may have two or three parts.
TEST(ShellUtilities, EmailAddresses)
{
    const auto list = TopLevelDomains::parse(tldList());
    ASSERT_TRUE(list);
    const struct
    {
        std::string address;
        bool valid;
    } cases[] = {
        {"a@b.de", true},            // six characters, the smallest valid form
        {"a@b.d", false},            // five characters
        {"a@b.co", false},           // unknown domain
        {"a@b.c.com", true},         // three parts, both labels valid
        {"a@1.b.com", false},        // first of three not a label
        {"a@b.1.com", false},        // second of three not a label
        {"a@bcdef", false},          // one part
        {"a@b.c.d.com", false},      // four parts
        {"ab@cd@e.com", false},      // two "@"
        {"@bcd.com", false},         // empty local part
        {".a@bcd.com", false},       {"a.@bcd.com", false}, {"a..b@bcd.com", false},
        {"a@b..com", false},         {"a|b@bcd.com", false}, {"a`b!#$%&'*+-/=?^_{}~c@bcd.com", true},
        {"a@b-.com", false},         {"a@-b.com", false},   {"a@b-c.com", true},
        {"a@b.9com", false},         // a digit first in the domain: unknown
        {std::string(65, 'a') + "@b.com", false}, {std::string(64, 'a') + "@b.com", true},
        {"a@" + std::string(64, 'b') + ".com", false}, {"a@" + std::string(63, 'b') + ".com", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEmailAddress(c.address, &*list), c.valid) << c.address;
    // Without a list no domain is known, so even an address that passed above is refused.
    EXPECT_FALSE(isValidEmailAddress("a@b.de", nullptr));
}

// A label starts with a letter, goes on with letters, digits or hyphens, does not end in a hyphen
// and has 1 to 63 characters.
TEST(ShellUtilities, DomainLabels)
{
    const struct
    {
        std::string label;
        bool valid;
    } cases[] = {{"a", true}, {"a1-b", true}, {"", false}, {"1a", false}, {"a-", false}, {"a_b", false},
                 {std::string(63, 'a'), true}, {std::string(64, 'a'), false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidDomainLabel(c.label), c.valid) << c.label;
}
