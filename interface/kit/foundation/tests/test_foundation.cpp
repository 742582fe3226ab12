// The kit's foundation: notifications, user defaults, string tables, the English collation
// and the class registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interface/kit/controller/ViewController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/view/Label.h"

using namespace Vyx::Kit;
namespace fs = std::filesystem;

namespace
{

// A folder of its own for each test, removed at the end. The name is made from the seed and the
// test's name, so a second one inside the same test would share the path and empty the first.
struct TempDir
{
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("kit_foundation_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of this name with old files in it.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Makes the parent folders as needed and replaces what the file held. The unnamed stream closes at
// the end of its statement, so the text is written out before the caller goes on.
void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Binary mode gives the bytes as they are, so tests can compare whole files. A file that cannot be
// opened reads as an empty text.
std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// The order of the results matters as well: within one post, observers are called in the order
// they were added.
TEST(KitNotificationCentre, ObserversByNameAnyNameAndSenderGetTheUserInfo)
{
    NotificationCentre centre;
    std::vector<std::string> got;
    // Just the addresses of these two are used, to stand for two different senders.
    int sender = 0, other = 0;
    centre.addObserver("gameNotifyXcode", [&](const Notification& n) { got.push_back("named:" + n.userInfo.text("VQgame_message")); });
    centre.addObserver("", [&](const Notification& n) { got.push_back("any:" + n.name); });
    centre.addObserver("fromSender", &sender, [&](const Notification&) { got.push_back("sender"); });
    int value = 5;
    centre.post("gameNotifyXcode", nullptr, {{"VQgame_message", std::string("songOver")}});
    // The name matches but the sender does not, so this post reaches the observer of any name
    // alone.
    centre.post("fromSender", &other);
    // Both match now: the observer of any name was added earlier and comes first, then the one
    // bound to this sender.
    centre.post("fromSender", &sender, {{"taskId", int64_t(42)}, {"taskPointer", static_cast<void*>(&value)}});
    EXPECT_EQ(got, (std::vector<std::string>{"named:songOver", "any:gameNotifyXcode", "any:fromSender", "any:fromSender",
                                             "sender"}));

    UserInfo info{{"text", std::string("t")}, {"n", int64_t(3)}, {"r", 2.5}, {"p", static_cast<void*>(&value)}};
    EXPECT_EQ(info.text("text"), "t");
    EXPECT_EQ(info.text("n", "none"), "none"); // another kind answers the fallback
    EXPECT_EQ(info.integer("n"), 3);
    EXPECT_EQ(info.number("n"), 3.0);
    // The real 2.5 loses its fraction when read as an integer.
    EXPECT_EQ(info.integer("r"), 2);
    EXPECT_EQ(info.pointer("p"), &value);
    EXPECT_EQ(info.pointer("text"), nullptr);
}

// Covers removals made inside a delivery on the same thread, where waiting for that delivery would
// never end.
TEST(KitNotificationCentre, AnObserverMayRemoveItselfOrAnotherDuringADelivery)
{
    NotificationCentre centre;
    int first = 0, second = 0;
    // Declared ahead of the first observer, which captures it by reference; it gets its real value
    // before the post reads it.
    int32_t secondId = 0;
    int32_t firstId = centre.addObserver("x",
                                         [&](const Notification&)
                                         {
                                             ++first;
                                             centre.removeObserver(secondId); // returns at once: not running
                                         });
    secondId = centre.addObserver("x", [&](const Notification&) { ++second; });
    // Both entries are picked before the first observer runs, so it is the removed flag, not the
    // list, that keeps the second from being called.
    centre.post("x");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0); // removed before its turn in the same post
    int32_t self = 0;
    self = centre.addObserver("y", [&](const Notification&) { centre.removeObserver(self); });
    centre.post("y"); // would wait for itself forever if it did not know it was inside
    // The observer took itself out in the first post, so this one finds no match for "y".
    centre.post("y");
    centre.removeObserver(firstId);
    // The second observer and the one on "y" removed themselves or were removed above, so the last
    // removal leaves none.
    EXPECT_EQ(centre.observerCount(), 0u);
}

// Saves one value of each kind and reads them back through a second object, so the values can come
// from nowhere but the file.
TEST(KitUserDefaults, ValuesRoundTripThroughAFileWrittenBesideAndRenamed)
{
    TempDir dir;
    {
        UserDefaults d(dir.path.string());
        std::vector<std::string> errors;
        EXPECT_TRUE(d.load(errors)); // no file yet
        d.set("AppleLanguages", std::vector<std::string>{"en"});
        d.set("ipod_var", int64_t(3));
        // 0.75 is exact in binary, and 17 digits bring it back unchanged, so the test below can
        // compare for equality.
        d.set("volume", 0.75);
        d.set("muted", true);
        // Holds a tab, a newline and a backslash, each of which has to be escaped to stay within
        // one field.
        d.set("name", std::string("tab\tand\nnew line \\ slash"));
        std::string error;
        // Writes because the calls to set marked the set as changed.
        ASSERT_TRUE(d.synchronize(error)) << error;
    }
    const fs::path file = dir.path / "Library" / "Preferences" / "standard.defaults";
    EXPECT_TRUE(fs::exists(file));
    // The side file was renamed into place, so none may be left.
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    UserDefaults d(dir.path.string());
    std::vector<std::string> errors;
    ASSERT_TRUE(d.load(errors));
    EXPECT_EQ(d.list("AppleLanguages"), (std::vector<std::string>{"en"}));
    EXPECT_EQ(d.integer("ipod_var"), 3);
    EXPECT_EQ(d.real("volume"), 0.75);
    EXPECT_TRUE(d.flag("muted"));
    EXPECT_EQ(d.text("name"), "tab\tand\nnew line \\ slash");
    EXPECT_EQ(d.text("missing", "fallback"), "fallback");
}

// First a file with two bad lines among good ones, then one whose first line is wrong.
TEST(KitUserDefaults, UnreadableLinesAreReportedAndKeptAndAForeignFileIsKeptAside)
{
    TempDir dir;
    const fs::path file = dir.path / "Library" / "Preferences" / "standard.defaults";
    write(file, "vyx-defaults 1\ni\tcount\t7\ni\tbroken\tseven\nq\tstrange\tkind\n");
    {
        UserDefaults d(dir.path.string());
        std::vector<std::string> errors;
        EXPECT_FALSE(d.load(errors));
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[0].find("standard.defaults:3:"), std::string::npos) << errors[0];
        EXPECT_EQ(d.integer("count"), 7);
        d.set("count", int64_t(8));
        std::string error;
        ASSERT_TRUE(d.save(error)) << error;
    }
    // The changed count is written first and the two unread lines follow it byte for byte.
    EXPECT_EQ(read(file), "vyx-defaults 1\ni\tcount\t8\ni\tbroken\tseven\nq\tstrange\tkind\n");

    write(file, "something else entirely\n");
    UserDefaults d(dir.path.string());
    std::vector<std::string> errors;
    EXPECT_FALSE(d.load(errors));
    ASSERT_EQ(errors.size(), 1u);
    // The rejected file gave no values, so this is the one value the new file holds.
    d.set("fresh", true);
    std::string error;
    ASSERT_TRUE(d.save(error)) << error;
    // The old content has moved to the name with the suffix, and the new file takes its place.
    EXPECT_EQ(read(file.string() + ".unreadable"), "something else entirely\n");
    EXPECT_EQ(read(file), "vyx-defaults 1\nb\tfresh\t1\n");
}

// Goes through the file rather than set, so the texts pass strtod on the way in and integerOf on
// the way out.
TEST(KitUserDefaults, RealsFromTheFileReadAsIntegersInRange)
{
    TempDir dir;
    write(dir.path / "Library" / "Preferences" / "standard.defaults",
          "vyx-defaults 1\nd\thuge\t1e300\nd\tlow\t-1e300\nd\tnotanumber\tnan\nd\tbig\tinf\nd\tplain\t-2.75\n");
    UserDefaults d(dir.path.string());
    std::vector<std::string> errors;
    // No errors are expected: strtod reads "nan" and "inf" as numbers, and 1e300 fits a double
    // though not a 64-bit integer.
    ASSERT_TRUE(d.load(errors));
    // A real past the 64-bit range is its nearest end, not undefined; a NaN is no number.
    EXPECT_EQ(d.integer("huge"), INT64_MAX);
    EXPECT_EQ(d.integer("big"), INT64_MAX);
    EXPECT_EQ(d.integer("low"), INT64_MIN);
    // The fallback is 5 rather than 0, so that it can be told from a NaN turned into a plain 0.
    EXPECT_EQ(d.integer("notanumber", 5), 5);
    // The fraction is cut toward zero, so -2.75 gives -2 and not -3.
    EXPECT_EQ(d.integer("plain"), -2);
}

TEST(KitStringTable, EntriesParseWithEscapesAndCommentsAndABadEntryLosesOnlyItself)
{
    StringTable t;
    std::vector<std::string> errors;
    const std::string text = "/* the menu */\n"
                             "\"UI:Play\" = \"Play\";\n"
                             "// a line comment\n"
                             "\"quote\" = \"say \\\"hi\\\"\\n\";\n"
                             "\"broken\" \"no equals\";\n"
                             "\"after\" = \"still read\";\n";
    // The result is false because of one bad entry, yet the entries before and after it must be
    // found below.
    EXPECT_FALSE(t.parse(text, "Localizable.strings", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Localizable.strings:5: expected '=' after \"broken\"");
    ASSERT_NE(t.find("UI:Play"), nullptr);
    EXPECT_EQ(*t.find("UI:Play"), "Play");
    // The escaped quotes and newline come back as the characters they stand for.
    EXPECT_EQ(*t.find("quote"), "say \"hi\"\n");
    EXPECT_EQ(*t.find("after"), "still read");
    EXPECT_EQ(t.find("broken"), nullptr);
}

TEST(KitBundle, LocalizedStringsComeFromTheTableElseTheFallbackElseTheKey)
{
    TempDir dir;
    write(dir.path / "en.lproj" / "Localizable.strings", "\"UI:Back\" = \"Back\";\n");
    write(dir.path / "MainWindow.kqx", "<x/>");
    Bundle b(dir.path.string());
    EXPECT_EQ(b.localizedString("UI:Back"), "Back");
    // With neither an entry nor a fallback, the key itself is the answer.
    EXPECT_EQ(b.localizedString("UI:Missing"), "UI:Missing");
    EXPECT_EQ(b.localizedString("UI:Missing", "Fallback"), "Fallback");
    // The key exists in the default table, but a lookup in another table must not borrow from it.
    EXPECT_EQ(b.localizedString("UI:Back", "", "Other"), "UI:Back");
    EXPECT_EQ(b.pathForResource("MainWindow", "kqx"), (dir.path / "MainWindow.kqx").string());
    EXPECT_EQ(b.pathForResource("Nothing", "png"), "");
    // Neither the missing table nor the missing resource asked for above counts as an error.
    EXPECT_TRUE(b.errors().empty());
}

// Checks which section a text falls under, then the sorting order, then that ready-made keys sort
// the same way.
TEST(KitCollation, TextsGoToTheirLettersSectionOrHash)
{
    struct Case
    {
        const char* text;
        const char* section;
    };
    // Some literals are split after a byte escape because a hex escape takes in all the hex digits
    // that follow: the c of "clair" would otherwise become part of it.
    const Case cases[] = {
        {"Anthem", "A"}, {"anthem", "A"}, {"Zebra", "Z"},   {"\xC3\x89" "clair", "E"}, // É
        {"\xC3\xB8re", "O"},                                                          // ø
        {"99 Problems", "#"}, {"", "#"}, {"!Bang", "#"}, {" Space", "#"},
        {"\xE2\x82\xAC" "uro", "#"}, // the euro sign
        {"\xC3", "#"},               // a cut-short sequence
    };
    // sectionForText answers a position in the list of titles, so the title is looked up before
    // comparing.
    for (const Case& c : cases)
        EXPECT_EQ(EnglishCollation::sectionTitles()[size_t(EnglishCollation::sectionForText(c.text))], c.section) << c.text;
    // The 26 letters and the hash.
    EXPECT_EQ(EnglishCollation::sectionTitles().size(), 27u);

    std::vector<std::string> names{"beta", "\xC3\x89" "clair", "Alpha", "#1", "eclair", "alpha", "Zed"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return EnglishCollation::compare(a, b) < 0; });
    // Capitals come before small letters when the rest is equal, and the accented word follows its
    // plain twin. "#1" goes last, although its first byte is lower than the letters' bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "beta", "eclair", "\xC3\x89" "clair", "Zed", "#1"}));

    // The keys made once order every pair as the texts do.
    for (const std::string& a : names)
        for (const std::string& b : names)
            EXPECT_EQ(EnglishCollation::compare(EnglishCollation::keyOf(a), EnglishCollation::keyOf(b)),
                      EnglishCollation::compare(a, b))
                << a << " / " << b;
}

TEST(KitClassRegistry, MakesKitAndProgramClassesByNameAndNamesAMissingOne)
{
    // The registry is shared, so the class registered below stays known after this test ends.
    ClassRegistry& r = ClassRegistry::shared();
    for (const char* name : {"Label", "TextField", "TextView", "DrawnView"})
    {
        std::shared_ptr<View> view = r.makeView(name);
        ASSERT_NE(view, nullptr) << name;
        EXPECT_STREQ(view->className(), name);
    }
    // The C++ name differs from the registered one on purpose of the check: the lookup must go by
    // the text given at registration.
    struct Promotion : ViewController
    {
        const char* className() const override { return "PromotionViewController"; }
    };
    std::string error;
    // Has to run before the registration below, as the same name is found afterwards.
    EXPECT_EQ(r.makeController("PromotionViewController", &error), nullptr);
    EXPECT_EQ(error, "no class PromotionViewController");
    r.registerController<Promotion>("PromotionViewController");
    auto made = r.makeController("PromotionViewController");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "PromotionViewController");
    // The same string is used again, so the new message must replace the earlier one; views also
    // have their own wording.
    EXPECT_EQ(r.makeView("NoSuchView", &error), nullptr);
    EXPECT_EQ(error, "no view class NoSuchView");
}
