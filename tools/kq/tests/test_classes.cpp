// kq classes: the registered classes with their parents and fields, against a golden text
// written from the catalogue's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <cstdlib>
#include <unistd.h>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{

using Test::Outcome;

// Takes what follows "kq classes" on the command line. The list comes by value, so putting the
// command name in front changes this copy and not the caller's list.
Outcome invoke(std::vector<std::string> args)
{
    args.insert(args.begin(), "classes");
    return Test::invokeKq(args);
}

std::string golden()
{
    // A file that cannot be opened reads as empty text here, which is why the caller checks for
    // emptiness before it compares anything.
    return Test::readFile(KQ_TEST_DATA_DIR "/classes.golden");
}

} // namespace

TEST(KqClasses, EveryCatalogueClassMatchesItsRows)
{
    std::string expected = golden();
    ASSERT_FALSE(expected.empty());
    // The names to ask for come from the golden text itself and keep its order, so the output can
    // be compared with it line by line.
    std::vector<std::string> names{"--all"};
    std::istringstream lines(expected);
    // A line that does not start with a space opens a class, and its name ends at the first space:
    // "kqSound : kqObject" gives "kqSound". A heading without a space is taken whole, because
    // substr accepts npos as its length.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ')
            names.push_back(line.substr(0, line.find(' ')));
    // Without this floor a golden text cut short would still pass, having asked for little. The
    // count includes "--all".
    ASSERT_GT(names.size(), 100u);
    Outcome r = invoke(names);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // Line by line, so a mismatch names its class and field.
    std::istringstream want(expected), got(r.out);
    std::string w, g, cls;
    // A differing line is only noted and the comparison goes on, while a missing line ends the
    // test, since nothing is left to compare with. cls holds the last unindented line, so a wrong
    // field is reported with its class.
    while (std::getline(want, w))
    {
        if (!w.empty() && w[0] != ' ')
            cls = w;
        ASSERT_TRUE(std::getline(got, g)) << "output ends before " << w;
        EXPECT_EQ(g, w) << "in " << cls;
    }
    // The loop stops with the expected text, so only this extra read notices lines printed after
    // it.
    EXPECT_FALSE(std::getline(got, g)) << "more output: " << g;
}

TEST(KqClasses, ArgumentsAndUnknownNames)
{
    // The empty standard output matters here: one unknown name must stop the whole listing that
    // --all would otherwise print.
    Outcome unknown = invoke({"--all", "kqNoSuchClass"});
    EXPECT_EQ(unknown.code, kExitFailure);
    EXPECT_EQ(unknown.err, "kq classes: no registered class 'kqNoSuchClass'\n");
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_EQ(invoke({"--bogus"}).code, kExitUsage);

    Outcome all = invoke({"--all"});
    ASSERT_EQ(all.code, kExitOk);
    // Library by library: the heading, the classes in the driver's order, then its enumerations.
    std::vector<std::string> classes, enums, headings;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line[0] == ' ')
            continue;
        // Searching backwards from position 0 can only match at the start, so rfind serves as a
        // prefix test. Names are gathered only while exactly one heading has been seen, which
        // limits both lists to the first library.
        if (line.rfind("library ", 0) == 0 || line.rfind("other ", 0) == 0)
            headings.push_back(line);
        else if (line.rfind("enum ", 0) == 0 && headings.size() == 1)
            enums.push_back(line.substr(5, line.find(':') - 5));
        else if (headings.size() == 1) // the registered classes no driver lists come after
            classes.push_back(line.substr(0, line.find(' ')));
    }
    std::vector<std::string> order;
    int32_t count = 0;
    const Vyx::Core::kqCoreClassPlace* places = Vyx::Core::kqGetCoreClassPlaces(&count);
    // A place whose getClassMetaSafe is null holds a name in the order but no class to print, so
    // it is left out of the expected list.
    for (int32_t i = 0; i < count; ++i)
        if (places[i].getClassMetaSafe)
            order.push_back(places[i].name);
    EXPECT_GT(classes.size(), 200u);
    // The sizes must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(classes.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(classes[i], order[i]) << "the driver's order, place " << i;
    ASSERT_EQ(enums.size(), 33u);
    EXPECT_EQ(enums.front(), "KQ_CORE_PLATFORM");
    EXPECT_EQ(enums.back(), "Flags");
    ASSERT_GE(headings.size(), 1u);
    // The class count is taken from the place table, so adding a class to it needs no change here;
    // the enumeration count is a fixed number and does.
    EXPECT_EQ(headings[0], "library Core: " + std::to_string(order.size()) + " classes, 33 enumerations");
    EXPECT_NE(all.out.find("\nenum Seek: "), std::string::npos);
    // The Math library follows the Core: its field kinds and containers so far, 8 enumerations.
    ASSERT_GE(headings.size(), 2u);
    EXPECT_EQ(headings[1], "library Math: 76 classes, 8 enumerations");
    EXPECT_NE(all.out.find("\nenum ISET_SIDES: FRONT_SIDE=0 BACK_SIDE=1 BOTH_SIDES=2\n"), std::string::npos);
    EXPECT_NE(all.out.find("\nlibrary Utils: "), std::string::npos) << "each library the tool links";
    // The display library (window, input contexts and devices), then the audio library: its three classes in its driver's order and
    // its five enumerations.
    EXPECT_NE(all.out.find("\nlibrary Display: 15 classes, 4 enumerations\nkqZorvaController : kqController\n"),
              std::string::npos);
    // The position found becomes the start of the audio searches below, so that an equal line in
    // an earlier library cannot satisfy them.
    const size_t audio = all.out.find("\nlibrary Audio: 3 classes, 5 enumerations\nkqZorvaAudioContext : kqAudioContext\n");
    ASSERT_NE(audio, std::string::npos);
    EXPECT_LT(all.out.find("\nkqSound : kqObject\n", audio), all.out.find("\nkqAudioContext : kqSingleton\n", audio));
    EXPECT_NE(all.out.find("\nenum ModeFlags: kModeDefault=0 kModeLooping=1 kMode3D=2 kModeStreaming=4 "
                           "kModeCompressedSample=8 kMode3DLinearRolloff=16\n", audio),
              std::string::npos);
    EXPECT_NE(all.out.find("\nenum StreamBufferUnits: kUnitsBytes=0 kUnitsMs=1\n", audio), std::string::npos);
    // The graphics library: the classes of its order written so far, then its 76 enumerations in order.
    int32_t gfxCount = 0, gfxPresent = 0;
    const Vyx::Core::kqCoreClassPlace* gfx = Vyx::Gfx::kqGetGfxClassPlaces(&gfxCount);
    // Each comparison adds 0 or 1, which counts the places that have a class. The heading expected
    // below therefore grows as places are filled in.
    for (int32_t i = 0; i < gfxCount; ++i)
        gfxPresent += gfx[i].getClassMetaSafe != nullptr;
    const size_t gfxAt =
        all.out.find("\nlibrary Gfx: " + std::to_string(gfxPresent) + " classes, 76 enumerations\n");
    ASSERT_NE(gfxAt, std::string::npos);
    const size_t firstEnum = all.out.find("\nenum KQ_INDEX_TYPE: KQ_INDEX_TYPE_INT8=1 KQ_INDEX_TYPE_INT16=2 "
                                          "KQ_INDEX_TYPE_INT32=4\n", gfxAt);
    EXPECT_NE(firstEnum, std::string::npos);
    EXPECT_LT(firstEnum, all.out.find("\nenum KQ_GFX_PLATFORM: KQ_GFX_PLATFORM_DEFAULT=0 ", gfxAt));
    EXPECT_NE(all.out.find("\nenum kqImageOrderPreservation: kImageOrderPreserved=0 kImageOrderDefault=1\n", gfxAt),
              std::string::npos);
    // Both runs share one process, so classes registered twice or left over from the first run
    // would show as a difference.
    EXPECT_EQ(invoke({"--all"}).out, all.out) << "a second run registers nothing new";
}

TEST(KqClasses, ANamedClassThatFilesHoldIsFoundWithoutAll)
{
    // Registered on first use, as kq dump reads them: naming one shows it.
    for (const char* name : {"kqHandleList", "kqIntIntHashTable"})
    {
        Outcome r = invoke({name});
        EXPECT_EQ(r.code, kExitOk) << r.err;
        // The space after the name keeps a longer class name with the same beginning from passing.
        EXPECT_EQ(r.out.rfind(std::string(name) + " ", 0), 0u) << r.out.substr(0, 200);
    }
}

TEST(KqClasses, DumpWritesTheFullReportOrSaysWhyNot)
{
    // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/kq-dump-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/classes.txt";
    Outcome made = invoke({"--dump", path});
    EXPECT_EQ(made.code, 0) << made.err;
    std::string report = Vyx::Tools::Test::readFile(path);
    EXPECT_EQ(report.rfind("ExternalDirectoryInfoArrayMetaField\n\tSize: ", 0), 0u) << report.substr(0, 80);
    EXPECT_NE(report.find("\nkqObject\n"), std::string::npos);
    EXPECT_NE(report.find("\nkqMersenneTwisterRandomNumber\n"), std::string::npos) << "every library's classes";
    EXPECT_NE(made.out.find(path), std::string::npos) << made.out;

    // The parent folder does not exist, so opening the file fails whatever rights the user running
    // the test has.
    Outcome unwritable = invoke({"--dump", std::string(folder) + "/missing/classes.txt"});
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_NE(unwritable.err.find("cannot be written"), std::string::npos) << unwritable.err;
    EXPECT_EQ(invoke({"--dump"}).code, 2);
    EXPECT_EQ(invoke({"--dump", path, "--all"}).code, 2);
    // rmdir removes only an empty folder, so the report has to go first.
    std::remove(path.c_str());
    rmdir(folder);
}
