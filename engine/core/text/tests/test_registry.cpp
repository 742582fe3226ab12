/*
 * Checks kqRegistry, a tree of settings held as XML and addressed by paths such as
 * "List/Item[2]/@n". Before each test the fixture parses kConfig into a new registry; the tests
 * then read, write, merge, flatten, save and reload trees, mostly comparing results through the
 * text() helper. When a setting is missing, a typed reader fails, leaves the caller's variable
 * alone and, if asked, writes that variable into the tree as the default. Report output goes to a
 * function that prints nothing, since several tests provoke failures on purpose. The two tests
 * that save to a device destroy the shared file context as their last step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqXmlNode.h"
#include "engine/core/text/kqXmlOutput.h"

using namespace Vyx::Core;

namespace
{

// The expected values below depend on this layout. List holds Item, a comment, Item, Other and
// Item, so an index by name and an index by "*" reach different elements. The version sits on the
// root, which gives the bare path "@version" something to find. Adding an attribute to Core or an
// element to List changes the counts expected in TreeQueries.
const char kConfig[] = "<!-- engine settings -->\n"
                       "<Quorin version=\"6\">\n"
                       "  <Core blindObjects=\"true\" level=\"3\" ratio=\"0.25\" name=\"core\">\n"
                       "    <VirtualDevices data=\"host:/data\" save=\"hdd:/save\"/>\n"
                       "  </Core>\n"
                       "  <List>\n"
                       "    <Item n=\"1\">first</Item>\n"
                       "    <!-- between -->\n"
                       "    <Item n=\"2\">second</Item>\n"
                       "    <Other n=\"x\"/>\n"
                       "    <Item n=\"3\">third</Item>\n"
                       "  </List>\n"
                       "  <Gfx forceOpenGLES11=\"false\"/>\n"
                       "</Quorin>\n";

// Drops every report it is given, so provoked failures do not clutter the test output.
int silent(int, const char*)
{
    return 0;
}

class RegistryTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a tree
    // that was not loaded.
    void SetUp() override
    {
        kqReportHandler::setOutputFunction(&silent);
        ASSERT_EQ(reg.loadText(kConfig, strlen(kConfig)), kSuccess);
    }
    // The output function is process-wide state, so the one set in SetUp must not outlive the
    // test.
    void TearDown() override { kqReportHandler::setOutputFunction(nullptr); }

    // Reduces status and value to one string, so a table can hold both outcomes. The buffer's
    // content counts only on kSuccess; a failed lookup gives "<missing>", which keeps it apart
    // from a setting that exists but is empty. Values of 256 characters or more do not fit.
    std::string text(const char* path)
    {
        char buffer[256] = "unchanged";
        return reg.getValueText(path, buffer, sizeof(buffer)) == kSuccess ? buffer : "<missing>";
    }

    // GoogleTest builds a new fixture object for each test, so what one test writes here is not
    // seen by the next.
    kqRegistry reg;
};

struct PathCase
{
    const char* path;
    const char* expected; // "<missing>" when not found
};

TEST_F(RegistryTest, PathTable)
{
    // Indices start at 1 and count only elements that match the name: "Item[3]" skips the comment
    // and Other, while "*[3]" is Other and "*[4]" the third Item. An index of 0, a negative one or
    // one past the end finds nothing, but "[abc]" reads like no index at all. Extra slashes around
    // elements are tolerated, whereas anything after an attribute, even a single slash, makes the
    // path fail. Names are case-sensitive, so "core" is not Core.
    const PathCase cases[] = {
        {"Core/@blindObjects", "true"},
        {"Core/@missing", "<missing>"},
        {"Core/VirtualDevices/@data", "host:/data"},
        {"List/Item", "first"},
        {"List/Item[1]", "first"},
        {"List/Item[2]", "second"},
        {"List/Item[3]/@n", "3"},
        {"List/Item[4]", "<missing>"},
        {"List/Item[0]", "<missing>"},
        {"List/Item[-1]", "<missing>"},
        {"List/Item[ 2 ]", "second"},
        {"List/Item[abc]", "first"},
        {"List/*[3]/@n", "x"},
        {"List/*[4]", "third"},
        {"*/@level", "3"},
        {"List//Item[2]", "second"},
        {"/Core/@level", "3"},
        {"List/Item/", "first"},
        {"List/Item[2", "<missing>"},
        {"List/Item]2[", "<missing>"},
        {"core/@level", "<missing>"},
        {"@version", "6"},
        {"Core/@blindObjects/x", "<missing>"},
        {"Core/@level/", "<missing>"},
        {"Missing/@a", "<missing>"},
        {"Gfx/@forceOpenGLES11", "false"},
    };
    // The path is added to the message because all rows fail on the same source line.
    for (const PathCase& c : cases)
        EXPECT_EQ(text(c.path), c.expected) << c.path;
}

TEST_F(RegistryTest, TypedReadersAndWriteDefault)
{
    // Each variable starts with a value other than the expected one, so a reader that reports
    // success without storing anything is noticed.
    bool blind = false;
    EXPECT_EQ(reg.getBool("Core", "blindObjects", blind), kSuccess);
    EXPECT_TRUE(blind);
    int level = 0;
    EXPECT_EQ(reg.getInt("Core", "level", level), kSuccess);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(reg.getIntByPath("List/Item[2]/@n", level), kSuccess);
    EXPECT_EQ(level, 2);
    float ratio = 0;
    EXPECT_EQ(reg.getFloat("Core", "ratio", ratio), kSuccess);
    EXPECT_FLOAT_EQ(ratio, 0.25f);

    // Missing: the default is kept, and written only when asked.
    bool dependencies = true;
    EXPECT_EQ(reg.getBool("Core/@blindDependencies", dependencies), kFailure);
    EXPECT_TRUE(dependencies);
    // exists() looks only at the element part and is true here because Core is present, so it is
    // findValue() that must come back null. That shows the failed read above wrote nothing.
    EXPECT_FALSE(reg.exists("Core/@blindDependencies") && reg.findValue("Core/@blindDependencies"));
    // Flipped from true, so the text "false" found afterwards can only come from the variable
    // passed to this call. The status is still kFailure: it tells that the setting was missing,
    // not whether the default was written.
    dependencies = false;
    EXPECT_EQ(reg.getBool("Core/@blindDependencies", dependencies, true), kFailure);
    EXPECT_EQ(text("Core/@blindDependencies"), "false");

    int count = 7;
    EXPECT_EQ(reg.getInt("Core", "jobqueueNumTempWorkers", count, true), kFailure);
    EXPECT_EQ(text("Core/@jobqueueNumTempWorkers"), "7");
    // There is no Anim section in the loaded text, so writing the default has to create the
    // element too. Floats are written with eight decimals, hence "1.50000000".
    float scale = 1.5f;
    EXPECT_EQ(reg.getFloat("Anim", "scale", scale, true), kFailure);
    EXPECT_EQ(text("Anim/@scale"), "1.50000000");
    // The same read now succeeds, as the call before it stored the default.
    EXPECT_EQ(reg.getFloat("Anim", "scale", scale), kSuccess);

    // A text the kind cannot read: found, value left as the reader leaves it.
    int name = 11;
    EXPECT_EQ(reg.getInt("Core", "name", name), kSuccess);
    EXPECT_EQ(name, 11);

    kqStringRef device;
    EXPECT_EQ(reg.getString("Core/VirtualDevices/@save", device), kSuccess);
    EXPECT_STREQ(device.c_str(), "hdd:/save");
    kqStringRef none;
    EXPECT_EQ(reg.getString("Core/@symbolsFileName", none, true), kFailure);
    EXPECT_EQ(text("Core/@symbolsFileName"), "");

    // The buffer is input as well as output: its text on entry is the default that gets written.
    char buffer[32] = "fallback";
    EXPECT_EQ(reg.getValueText("Sg", "mode", buffer, sizeof(buffer), true), kFailure);
    EXPECT_EQ(text("Sg/@mode"), "fallback");
}

TEST_F(RegistryTest, BoolTextForms)
{
    // Where a text is readable, the start value is the opposite of the expected one, so leaving
    // the variable untouched would fail. "maybe" appears with both start values because an
    // unreadable text must keep whichever was there.
    const struct
    {
        const char* text;
        bool start;
        bool expected;
    } cases[] = {{"TRUE", false, true},  {"True", false, true}, {"7", false, true},
                 {"0", true, false},     {"yes", false, true},  {"Y", false, true},
                 {"n", true, false},     {"No", true, false},   {"", true, false},
                 {"false", true, false}, {"maybe", true, true}, {"maybe", false, false}};
    for (const auto& c : cases)
    {
        // The first round creates the attribute and the later ones overwrite it, so the lookup
        // succeeds for each text, readable or not.
        ASSERT_EQ(reg.setString("Core/@flag", c.text), kSuccess);
        bool value = c.start;
        EXPECT_EQ(reg.getBool("Core/@flag", value), kSuccess) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST_F(RegistryTest, IntegersOutOfRangeAreNotWrapped)
{
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits. The value has to stay 5
    // instead, although the setting counts as found.
    ASSERT_EQ(reg.setString("Core/@n", "4294967297"), kSuccess);
    int value = 5;
    EXPECT_EQ(reg.getIntByPath("Core/@n", value), kSuccess);
    EXPECT_EQ(value, 5);
    // The lowest 32-bit integer is still in range, so the range check must not reject it along
    // with the values beyond it.
    ASSERT_EQ(reg.setString("Core/@n", "-2147483648"), kSuccess);
    EXPECT_EQ(reg.getIntByPath("Core/@n", value), kSuccess);
    EXPECT_EQ(value, INT32_MIN);
}

namespace
{
const char* const kAccessNames[] = {"kRead", "kWrite", "kExec"};
// Paired with kAccessNames by position. Each value is a separate bit, so a sum of them can be
// split back into names.
const int32_t kAccessValues[] = {1, 2, 4};
// The last argument is true for this enumeration, whose values combine as flags, and false for the
// level one below, which holds a single value at a time.
KQ_META_ENUM_GETTER(getAccessEnum, "RegistryTestAccess", kAccessNames, kAccessValues, true)
const char* const kLevelNames[] = {"kLow", "kHigh"};
const int32_t kLevelValues[] = {0, 1};
KQ_META_ENUM_GETTER(getLevelEnum, "RegistryTestLevel", kLevelNames, kLevelValues, false)
} // namespace

TEST_F(RegistryTest, EnumerationsByNameAndFlags)
{
    // Digits are accepted as well as names, even for a number that no name stands for: "3" gives 3
    // although the names cover only 0 and 1.
    int level = 0;
    ASSERT_EQ(reg.setString("Core/@level", "kHigh"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core", "level", getLevelEnum(), level), kSuccess);
    EXPECT_EQ(level, 1);
    ASSERT_EQ(reg.setString("Core/@level", "3"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core/@level", getLevelEnum(), level), kSuccess);
    EXPECT_EQ(level, 3);
    // Unlike getInt() with unreadable text, an unknown name makes getEnum() fail. The variable
    // keeps the 3 from the read before.
    ASSERT_EQ(reg.setString("Core/@level", "kMedium"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core/@level", getLevelEnum(), level), kFailure);
    EXPECT_EQ(level, 3);

    int mode = 0;
    // Flag names are separated by a space and their bits are joined: kRead is 1 and kExec is 4,
    // which gives 5. Writing goes the other way, so 6 splits into 2 and 4 and is stored as "kWrite
    // kExec".
    ASSERT_EQ(reg.setString("Core/@mode", "kRead kExec"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core/@mode", getAccessEnum(), mode), kSuccess);
    EXPECT_EQ(mode, 5);
    mode = 6;
    EXPECT_EQ(reg.getEnum("Core", "other", getAccessEnum(), mode, true), kFailure);
    EXPECT_EQ(text("Core/@other"), "kWrite kExec");
    EXPECT_EQ(reg.setEnum("Core", "single", getLevelEnum(), 0), kSuccess);
    EXPECT_EQ(text("Core/@single"), "kLow");
}

// Any field kind and any registered enumeration, through their own text forms.
TEST_F(RegistryTest, MetaFieldsAndMetaEnumerations)
{
    // getField() gets the variable by address and its kind separately, so the variable's type has
    // to match the meta field passed with it.
    int level = 0;
    EXPECT_EQ(reg.getField("Core/@level", kqIntMetaField::getGenericMetaFieldSafe(), &level), kSuccess);
    EXPECT_EQ(level, 3);
    float speed = 0.25f;
    EXPECT_EQ(reg.getField("Anim", "speed", kqFloatMetaField::getGenericMetaFieldSafe(), &speed, true), kFailure);
    EXPECT_FLOAT_EQ(speed, 0.25f);
    // Starts at 0 rather than 0.25, so the comparison proves that the value was read back from the
    // tree.
    float back = 0;
    EXPECT_EQ(reg.getField("Anim", "speed", kqFloatMetaField::getGenericMetaFieldSafe(), &back), kSuccess)
        << "the default was written with the kind's text";
    EXPECT_FLOAT_EQ(back, 0.25f);
    bool on = false;
    // The assignment yields the variable itself, so this sets it to true and passes its address in
    // one expression. It is cleared again before the read, which must then bring the true back.
    ASSERT_EQ(reg.setField("Gfx", "on", kqBoolMetaField::getGenericMetaFieldSafe(), &(on = true)), kSuccess);
    on = false;
    EXPECT_EQ(reg.getField("Gfx/@on", kqBoolMetaField::getGenericMetaFieldSafe(), &on), kSuccess);
    EXPECT_TRUE(on);
    // Without a kind the text cannot be interpreted, so the read fails even though the setting
    // exists.
    EXPECT_EQ(reg.getField("Gfx/@on", nullptr, &on), kFailure);

    int reset = 0;
    ASSERT_EQ(reg.setEnum("Core", "reset", kqGetResetTypeEnum(), 3), kSuccess);
    EXPECT_EQ(text("Core/@reset"), "kResetByNoReset");
    EXPECT_EQ(reg.getEnum("Core/@reset", kqGetResetTypeEnum(), reset), kSuccess);
    EXPECT_EQ(reset, 3);
    ASSERT_EQ(reg.setString("Core/@reset", "kResetByNothing"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core", "reset", kqGetResetTypeEnum(), reset), kFailure);
    EXPECT_EQ(reset, 3) << "an unknown name leaves the value";
    int access = 5;
    EXPECT_EQ(reg.getEnum("Core", "access", getAccessEnum(), access, true), kFailure);
    EXPECT_EQ(text("Core/@access"), "kRead kExec");
    access = 0;
    ASSERT_EQ(reg.setString("Core/@access", "kWrite kExec"), kSuccess);
    EXPECT_EQ(reg.getEnum("Core/@access", getAccessEnum(), access), kSuccess);
    EXPECT_EQ(access, 6);
}

// Loads, merges and saves go through the file layer: device paths and open files alike.
TEST_F(RegistryTest, FilesOnDevicesAndOpenFiles)
{
    // The root is named differently from the one in the fixture, which shows that a merge goes by
    // the root's content and not by its name.
    const char more[] = "<Other><Core extra=\"1\"/><Sg depth=\"4\"/></Other>";
    {
        kqFile file;
        ASSERT_EQ(file.open("ram:/more.xml", kqFile::kModeWrite), kSuccess);
        ASSERT_EQ(file.write(more, int64_t(strlen(more))), int64_t(strlen(more)));
        // Closed explicitly and checked, so the text is completely written before merge() opens
        // the same path.
        ASSERT_EQ(file.close(), kSuccess);
    }
    ASSERT_EQ(reg.merge("ram:/more.xml"), kSuccess);
    EXPECT_EQ(text("Core/@level"), "3");
    EXPECT_EQ(text("Core/@extra"), "1");
    EXPECT_EQ(text("Sg/@depth"), "4");
    EXPECT_STREQ(reg.getRootElementName(), "Quorin") << "a merge keeps this tree's root";
    ASSERT_EQ(reg.save("ram:/saved.xml"), kSuccess);

    // A separate registry, so what is checked next can only have come from the saved file.
    kqRegistry loaded;
    {
        kqFile file;
        ASSERT_EQ(file.open("ram:/saved.xml", kqFile::kModeReadText), kSuccess);
        ASSERT_EQ(loaded.loadFile(file), kSuccess);
    }
    EXPECT_STREQ(loaded.getRootElementName(), "Quorin");
    char buffer[16];
    ASSERT_EQ(loaded.getValueText("Sg/@depth", buffer, sizeof(buffer)), kSuccess);
    EXPECT_STREQ(buffer, "4");
    {
        kqFile file;
        ASSERT_EQ(file.open("ram:/more.xml", kqFile::kModeReadText), kSuccess);
        // Set to "2" before the merge because the file holds "1". Without this the two sides would
        // agree and the test could not tell which of them wins.
        ASSERT_EQ(loaded.setString("Core/@extra", "2"), kSuccess);
        ASSERT_EQ(loaded.mergeFile(file), kSuccess);
    }
    ASSERT_EQ(loaded.getValueText("Core/@extra", buffer, sizeof(buffer)), kSuccess);
    EXPECT_STREQ(buffer, "1") << "the merged file's setting wins";

    // Both calls fail for a file or device that does not exist, and the depth read afterwards must
    // still be there.
    EXPECT_EQ(loaded.merge("ram:/missing.xml"), kFailure);
    EXPECT_EQ(loaded.load("nodevice:/quorin.xml"), kFailure);
    ASSERT_EQ(loaded.getValueText("Sg/@depth", buffer, sizeof(buffer)), kSuccess) << "a failed load keeps the tree";
    // Comes after the last file operation, since the context is shared by the file calls above.
    kqFileContext::destroyInstance();
}

TEST_F(RegistryTest, TreeQueries)
{
    EXPECT_TRUE(reg.exists("Core/@missing")) << "the element part is enough";
    EXPECT_FALSE(reg.exists("Nothing/@a"));
    EXPECT_EQ(reg.count("List/Item"), 3) << "the comment between does not count";
    EXPECT_EQ(reg.count("List/Other"), 1);
    EXPECT_EQ(reg.count("List/Missing"), 0);
    // Three Item elements and one Other; the comment is not an element.
    EXPECT_EQ(reg.count("List/*"), 4);
    EXPECT_EQ(reg.count("Core/@level"), 0) << "an attribute path counts nothing and ends";
    EXPECT_EQ(reg.count("List/Item[2]"), 1) << "an index already in the path ends the count";
    // Counting is stricter than reading: "List/Item/" still finds the first Item in PathTable but
    // counts nothing here.
    EXPECT_EQ(reg.count("List/Item/"), 0);

    kqInterimStringList names;
    // The list receives the attribute names of the element, and the result is the number added by
    // this call, not the length of the list. Two from VirtualDevices and four from Core make six.
    EXPECT_EQ(reg.getStringList("Core/VirtualDevices", names), 2);
    ASSERT_EQ(names.getCount(), 2);
    EXPECT_STREQ(names[0].c_str(), "data");
    EXPECT_STREQ(names[1].c_str(), "save");
    EXPECT_EQ(reg.getStringList("Core", names), 4) << "appends";
    EXPECT_EQ(names.getCount(), 6);
    EXPECT_EQ(reg.getStringList("Nothing", names), 0);
}

TEST_F(RegistryTest, WritingCreatesWhatIsMissing)
{
    // Nothing is loaded, so the first write has to create the root, the Core element and the
    // attribute.
    kqRegistry fresh;
    EXPECT_EQ(fresh.setString("Core/@blindObjects", "true"), kSuccess);
    ASSERT_NE(fresh.getRoot(), nullptr);
    EXPECT_STREQ(fresh.getRoot()->name(), kqRegistry::kDefaultRootName);
    EXPECT_NE(kqXmlFindChildElement(fresh.getRoot(), "Core"), nullptr);

    const char one[] = "<Quorin><List><Item/></List></Quorin>";
    // Replaces the fixture's tree with a List of one Item. Writing to Item[3] therefore appends 3
    // - 1 = 2 elements, and only the last of them gets the attribute, so Item[2] exists without
    // one.
    ASSERT_EQ(reg.loadText(one, strlen(one)), kSuccess);
    ASSERT_EQ(reg.setString("List/Item[3]/@n", "3"), kSuccess);
    EXPECT_EQ(reg.count("List/Item"), 3) << "two Item elements appended";
    EXPECT_EQ(text("List/Item[3]/@n"), "3");
    EXPECT_EQ(text("List/Item[2]/@n"), "<missing>");

    ASSERT_EQ(reg.setString("Sg/@x", "1"), kSuccess);
    // A null name takes the first child element, which is List, so its next sibling must be the
    // new Sg.
    EXPECT_STREQ(kqXmlFindChildElement(reg.getRoot(), nullptr)->next_sibling()->name(), "Sg")
        << "a new section goes after the existing ones";

    // A refused write must leave the tree as it was, which is why the count is checked again after
    // these calls.
    EXPECT_EQ(reg.setString("List/Item[0]/@n", "0"), kFailure);
    EXPECT_EQ(reg.count("List/Item"), 3) << "index 0 creates nothing";
    EXPECT_EQ(reg.setString("List/*[9]/@n", "0"), kFailure) << "\"*\" cannot be created";
    EXPECT_EQ(reg.setString("List/Item[2000000000]/@n", "0"), kFailure) << "no flood of elements";
    EXPECT_EQ(reg.count("List/Item"), 3);
    // Big is new, so all 256 elements have to be appended, exactly as many as one write may add.
    ASSERT_EQ(reg.setString("Big/Item[256]/@n", "0"), kSuccess);
    EXPECT_EQ(reg.count("Big/Item"), kqRegistry::kMaxAppendedElements);
    // A space or "=" in a name could not be saved as well-formed XML, so such names are refused
    // before anything is created.
    EXPECT_EQ(reg.setString("Bad Name/@n", "0"), kFailure);
    EXPECT_EQ(reg.setString("Core/@bad=name", "0"), kFailure);
    EXPECT_FALSE(reg.exists("Bad Name"));

    // The characters that XML treats as markup are stored and read back as plain text.
    ASSERT_EQ(reg.setString("List/Item[2]", "text <&> \"q\""), kSuccess);
    EXPECT_EQ(text("List/Item[2]"), "text <&> \"q\"");
}

TEST_F(RegistryTest, RootNameComesFromTheLoadedDocument)
{
    EXPECT_STREQ(reg.getRootElementName(), "Quorin");
    // Loading text of length 0 succeeds and leaves no root at all. The next write has to create
    // one, and it is expected to be called Quorin like the root loaded before.
    ASSERT_EQ(reg.loadText("", 0), kSuccess);
    EXPECT_EQ(reg.getRoot(), nullptr);
    ASSERT_EQ(reg.setInt("Core/@a", 1), kSuccess);
    EXPECT_STREQ(reg.getRoot()->name(), "Quorin");
}

TEST_F(RegistryTest, LongPathsAreCut)
{
    // Writing and reading cut a path at the same place, so the full path finds what it stored. Two
    // paths that differ only after the cut therefore name the same setting.
    std::string path = "Core/@" + std::string(2000, 'a');
    ASSERT_EQ(reg.setString(path.c_str(), "v"), kSuccess);
    EXPECT_EQ(text(path.c_str()), "v");
    // Of kPathCapacity characters one goes to the terminator and six to "Core/@"; what remains is
    // the longest attribute name that survives the cut.
    std::string cut = "Core/@" + std::string(kqRegistry::kPathCapacity - 1 - 6, 'a');
    EXPECT_EQ(text(cut.c_str()), "v");
}

TEST_F(RegistryTest, WriteSaveLoadReadBack)
{
    ASSERT_EQ(reg.setInt("Core", "jobqueueBatchDataHeapSize", 512), kSuccess);
    ASSERT_EQ(reg.setBool("Gfx", "forceOpenGLES11", true), kSuccess);
    ASSERT_EQ(reg.setFloat("Anim", "speed", 0.5f), kSuccess);
    // The text in "$(...)" must come back unchanged, so getValueText() returns the setting as
    // stored and expands nothing.
    ASSERT_EQ(reg.setString("Plugins/@Quorin", "$(ApplicationRoot)plugins;/abs"), kSuccess);
    ASSERT_EQ(reg.setString("List/Item[2]", "changed"), kSuccess);

    const char* path = "ram:/registry.xml";
    ASSERT_EQ(reg.save(path), kSuccess);
    kqRegistry back;
    ASSERT_EQ(back.load(path), kSuccess);

    int heap = 0;
    bool gles = false;
    float speed = 0;
    EXPECT_EQ(back.getInt("Core", "jobqueueBatchDataHeapSize", heap), kSuccess);
    EXPECT_EQ(back.getBool("Gfx", "forceOpenGLES11", gles), kSuccess);
    EXPECT_EQ(back.getFloat("Anim", "speed", speed), kSuccess);
    EXPECT_EQ(heap, 512);
    EXPECT_TRUE(gles);
    EXPECT_FLOAT_EQ(speed, 0.5f);
    char buffer[64];
    EXPECT_EQ(back.getValueText("Plugins/@Quorin", buffer, sizeof(buffer)), kSuccess);
    EXPECT_STREQ(buffer, "$(ApplicationRoot)plugins;/abs");
    EXPECT_EQ(back.getValueText("List/Item[2]", buffer, sizeof(buffer)), kSuccess);
    EXPECT_STREQ(buffer, "changed");
    EXPECT_STREQ(back.getRootElementName(), "Quorin");

    // Native paths lie under the device roots: a path that climbs out of them is refused.
    EXPECT_EQ(reg.save("host:/../../registry.xml"), kFailure);
    kqFileContext::destroyInstance();
}

TEST_F(RegistryTest, FailedLoadOrMergeKeepsTheTree)
{
    EXPECT_EQ(reg.load("/nonexistent/quorin.xml"), kFailure);
    EXPECT_EQ(text("Core/@level"), "3");
    // The text ends inside its last tag and Core is never closed. Its level of 9 differs from the
    // 3 in the tree, so any part of it taken over before the error would show.
    const char broken[] = "<Quorin>\n<Core level=\"9\">\n</Quorin";
    EXPECT_EQ(reg.loadText(broken, strlen(broken)), kFailure);
    EXPECT_EQ(text("Core/@level"), "3");
    EXPECT_EQ(reg.mergeText(broken, strlen(broken)), kFailure);
    EXPECT_EQ(text("Core/@level"), "3");
    EXPECT_EQ(reg.merge("/nonexistent/quorin.xml"), kFailure);
}

// A value its kind cannot read is still found (the variable keeps what the reader left), and
// the report names the setting, so a mistyped configuration is not silently ignored.
TEST_F(RegistryTest, UnreadableValuesAreReportedWithTheirSetting)
{
    ASSERT_EQ(reg.setString("Core/@count", "twelve"), kSuccess);
    ASSERT_EQ(reg.setString("Core/@on", "maybe"), kSuccess);
    ASSERT_EQ(reg.setString("Core/@fine", "12"), kSuccess);
    // Started after the settings are written and stopped before the texts are examined, so only
    // the three reads can add reports. The readable "12" must add none, which leaves two warnings
    // in the order of the reads.
    kqReportCapture::start();
    int count = 5;
    bool on = true;
    int fine = 0;
    EXPECT_EQ(reg.getInt("Core", "count", count), kSuccess);
    EXPECT_EQ(reg.getBool("Core/@on", on), kSuccess);
    EXPECT_EQ(reg.getInt("Core", "fine", fine), kSuccess);
    kqReportCapture::stop();
    const std::vector<std::string>& warnings = kqReportCapture::texts();
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(on);
    EXPECT_EQ(fine, 12);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Core/@count"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("twelve"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("Core/@on"), std::string::npos) << warnings[1];
}

TEST_F(RegistryTest, MergeOverridesAndAdds)
{
    // Covers the cases of a merge: level is in both trees and takes the new value, added and Sg
    // are new, and blindObjects is only in the old tree and stays.
    const char extra[] = "<Override os=\"ios\"><Core level=\"4\" added=\"yes\"/><Sg depth=\"2\"/></Override>";
    ASSERT_EQ(reg.mergeText(extra, strlen(extra)), kSuccess);
    EXPECT_EQ(text("@os"), "ios") << "the roots merge whatever their names";
    EXPECT_EQ(text("Core/@level"), "4");
    EXPECT_EQ(text("Core/@added"), "yes");
    EXPECT_EQ(text("Core/@blindObjects"), "true");
    EXPECT_EQ(text("Sg/@depth"), "2");
    EXPECT_STREQ(reg.getRootElementName(), "Quorin");

    // With no root of its own, an empty registry takes over the root name of the one merged into
    // it.
    kqRegistry empty;
    ASSERT_EQ(empty.mergeRegistry(reg), kSuccess);
    EXPECT_STREQ(empty.getRootElementName(), "Quorin");
    char buffer[32];
    EXPECT_EQ(empty.getValueText("Sg/@depth", buffer, sizeof(buffer)), kSuccess);
    EXPECT_STREQ(buffer, "2");
    ASSERT_EQ(empty.setString("Sg/@depth", "5"), kSuccess);
    EXPECT_EQ(text("Sg/@depth"), "2") << "the merged copy is independent";

    kqXmlDocument doc;
    const char more[] = "<x><Gfx msaa=\"4\"/></x>";
    ASSERT_EQ(doc.readText(more, strlen(more)), kSuccess);
    ASSERT_EQ(reg.mergeDocument(doc), kSuccess);
    // The source is emptied before the check, so the merged nodes must not refer to memory that
    // belongs to the document.
    doc.clear();
    EXPECT_EQ(text("Gfx/@msaa"), "4");
}

TEST_F(RegistryTest, FlattenMergesNamedElementsIntoTheirParents)
{
    const char doc[] =
        "<Quorin><Core a=\"1\" b=\"1\" c=\"1\"><Ios a=\"2\"/><Ios b=\"3\"><Deep x=\"1\"/></Ios></Core>"
        "<Gfx><Ios m=\"1\"/></Gfx></Quorin>";
    ASSERT_EQ(reg.loadText(doc, strlen(doc)), kSuccess);
    // The Ios elements are applied in document order: the first turns a from 1 into 2, the second
    // turns b from 1 into 3 and brings Deep along, and c is left at 1. Gfx shows that every parent
    // is visited, not only the first.
    reg.flatten("Ios");
    EXPECT_EQ(text("Core/@a"), "2");
    EXPECT_EQ(text("Core/@b"), "3");
    EXPECT_EQ(text("Core/@c"), "1");
    EXPECT_EQ(text("Core/Deep/@x"), "1");
    EXPECT_EQ(text("Gfx/@m"), "1");
    EXPECT_TRUE(reg.exists("Core/Ios")) << "the merged element stays";
}

TEST_F(RegistryTest, CommentBeforeTheRootDoesNotHideTheSettings)
{
    // The fixture's document starts with a comment.
    EXPECT_STREQ(reg.getRoot()->name(), "Quorin");
    // The comment is kept as a node of the document, so the root has to be found as the first
    // element and not as the first node.
    EXPECT_EQ(reg.getDocument()->getFirstNode()->type(), rapidxml::node_comment);
    EXPECT_EQ(text("Core/@level"), "3");
}

} // namespace
