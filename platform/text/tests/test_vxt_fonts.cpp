// Fonts by name: the table's text form, names resolved through fontconfig to the DejaVu files,
// and a missing name falling back to the system font, logged once.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/tests/support_vxt.h"

using namespace vxt;

namespace
{

// Compares the file name alone, because the folder that fontconfig reports depends on the machine
// the test runs on.
std::string leaf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

TEST(VxtFontTable, ParsesNamesAndRefusesBadLines)
{
    struct
    {
        const char* text;
        const char* error; // null: parses
    } cases[] = {
        {"# the game's fonts\n\nTitle = DejaVu Serif:bold\n  Body=DejaVu Sans  \r\n", nullptr},
        {"Title DejaVu Serif", "line 1: no '=' between a name and its pattern"},
        {"ok = DejaVu Sans\n = DejaVu Sans", "line 2: no font name before '='"},
        {"Title =  ", "line 1: no fontconfig pattern after '='"},
        {"Ti\xFFtle = DejaVu Sans", "line 1: the line is not UTF-8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        FontTable t;
        // An entry that is there before parsing: a good text is added beside it, and a refused
        // text must leave it as the single entry.
        t.patterns["Keep"] = "DejaVu Sans";
        std::string error;
        EXPECT_EQ(t.parse(c.text, &error), c.error == nullptr);
        if (c.error)
        {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(t.patterns.size(), 1u); // nothing of a refused text is kept
        }
        else
        {
            EXPECT_EQ(t.patterns.at("Title"), "DejaVu Serif:bold");
            EXPECT_EQ(t.patterns.at("Body"), "DejaVu Sans");
            EXPECT_EQ(t.patterns.at("Keep"), "DejaVu Sans");
        }
    }
}

TEST(VxtFonts, TheGamesNamesResolveToDejaVu)
{
    struct
    {
        const char* name;
        const char* file;
    } cases[] = {
        {"Brevant-Black", "DejaVuSans-Bold.ttf"},  {"HelveticaNeue", "DejaVuSans.ttf"},
        {"HelveticaNeue-Bold", "DejaVuSans-Bold.ttf"}, {kSystemFont, "DejaVuSans.ttf"},
        {kBoldSystemFont, "DejaVuSans-Bold.ttf"},
    };
    // The fallback for an unknown name is DejaVuSans.ttf too, so the file name alone can't tell a
    // real match from a fallback. hasFont and a log that stays empty can.
    test::LogCatcher log;
    FontLibrary& lib = test::library();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(lib.hasFont(c.name));
        EXPECT_EQ(leaf(lib.fileOf(c.name)), c.file);
        Font* f = lib.font(c.name, 14);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(leaf(f->file()), c.file);
        EXPECT_FLOAT_EQ(f->size(), 14.0f);
        EXPECT_GT(f->ascent(), 0.0f);
        EXPECT_GT(f->descent(), 0.0f);
        EXPECT_GE(f->lineHeight(), f->ascent() + f->descent());
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(VxtFonts, AFontIsMadeOnceASize)
{
    FontLibrary& lib = test::library();
    Font* a = lib.font("HelveticaNeue", 12);
    EXPECT_EQ(lib.font("HelveticaNeue", 12), a);
    // Pointer equality shows that fonts are shared by resolved face and size, not by the name
    // asked for.
    EXPECT_EQ(lib.font(kSystemFont, 12), a); // the same face and size
    Font* b = lib.font("HelveticaNeue", 20);
    EXPECT_NE(b, a);
    EXPECT_NE(b->id(), a->id());
    // Sizes outside what a face takes are brought into range, never refused.
    EXPECT_FLOAT_EQ(lib.font("HelveticaNeue", 0)->size(), 1.0f);
    EXPECT_FLOAT_EQ(lib.font("HelveticaNeue", -3)->size(), 1.0f);
    EXPECT_FLOAT_EQ(lib.font("HelveticaNeue", 5000)->size(), 1000.0f);
}

TEST(VxtFonts, AMissingNameFallsBackLoggedOnce)
{
    FontTable table = FontTable::defaults();
    table.patterns["Gone"] = "No Such Family Anywhere";
    table.patterns["GoneBold"] = "No Such Family Anywhere:bold";
    test::LogCatcher log;
    // A library of its own, since the shared one lacks the two uninstalled patterns.
    FontLibrary lib(table);
    struct
    {
        const char* name;
        const char* file;
        const char* said;
    } cases[] = {
        {"Nowhere", "DejaVuSans.ttf", "no font \"Nowhere\" in the font table: "},
        {"Gone", "DejaVuSans.ttf", "font \"Gone\" (\"No Such Family Anywhere\") is not installed: "},
        {"GoneBold", "DejaVuSans-Bold.ttf", "font \"GoneBold\" (\"No Such Family Anywhere:bold\") is not installed: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each name, so the count below belongs to this name alone.
        log.lines().clear();
        EXPECT_FALSE(lib.hasFont(c.name));
        Font* f = lib.font(c.name, 16);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(leaf(f->file()), c.file);
        // A second size of the same missing name must add no second message.
        lib.font(c.name, 18);
        ASSERT_EQ(log.lines().size(), 1u);
        // rfind from position 0 can match at the start alone, so this is a prefix test; the next
        // check looks for the substituted file in the message.
        EXPECT_EQ(log.lines()[0].rfind(c.said, 0), 0u) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.file), std::string::npos);
    }
}
