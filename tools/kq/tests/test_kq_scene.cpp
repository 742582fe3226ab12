// kq scene: the display list of a hand-written scene, the same every run; bad files and
// files without a scene node exit 1 naming the problem.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <vector>

#include "tools/kq/tests/support_kq.h"

namespace Vyx::Tools::Test
{

namespace
{
// Wrapping the macro in std::string lets + join the paths, since two string literals cannot be
// added.
const std::string kScene = std::string(KQ_TEST_DATA_DIR) + "/scenes/simple.kqx";
}

TEST(KqScene, DisplayListOfASceneIsStable)
{
    // This run passes --display-list and the second one leaves it out, so their equality also
    // shows that the listing is what scene prints by default.
    Outcome first = invokeKq({"scene", kScene, "--display-list"});
    ASSERT_EQ(first.code, kExitOk) << first.err;
    EXPECT_EQ(first.out, readFile(std::string(KQ_TEST_DATA_DIR) + "/scenes/simple.golden"));
    // Unrelated allocations in between give other addresses, never other text.
    std::vector<void*> blocks;
    // Block sizes run from 64 to 856 bytes in steps of 8. The blocks stay allocated until the
    // second run has returned; freed sooner, their memory could be handed straight back and the
    // addresses might not move.
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::malloc(size_t(64 + i * 8)));
    Outcome second = invokeKq({"scene", kScene});
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(second.out, first.out);
}

// The traversal runs as the game's 3D layers run theirs: a box behind the eye is culled
// and one straddling a side is drawn; transparent packages come farthest first between a
// depth-write-off and the default depth write, after the opaque ones in graph order.
TEST(KqScene, TraversesInTheModesOfTheGamesLayers)
{
    const std::string scenes = std::string(KQ_TEST_DATA_DIR) + "/../../../engine/sg/tests/scenes/";
    struct Case
    {
        const char* scene;
        // Other text may stand between two fragments; what counts is that each begins after the
        // end of the one before.
        std::vector<std::string> inOrder; // fragments that follow each other in the listing
        const char* absent;
    };
    // In the first scene 31 is the culled box, so the listing goes from 30 to 32 without it. In
    // the second, 10 and 11 are the opaque packages in graph order, and 13 precedes 12 because it
    // lies farther away. The two depth-write lines differ in _enabled alone, so their places show
    // which state holds around the transparent pair.
    const Case cases[] = {
        {"frustum_culls.kqx", {"_offset=30", "_offset=32"}, "_offset=31"},
        {"transparency.kqx",
         {"_offset=10", "_offset=11", "kqDepthWriteStateAttr unit 14 _cachedUnitID=0 _readOnlyCopy=false _enabled=false",
          "_offset=13", "_offset=12", "kqDepthWriteStateAttr unit 14 _cachedUnitID=0 _readOnlyCopy=false _enabled=true"},
         "kqClearAttr"},
    };
    for (const Case& c : cases)
    {
        Outcome o = invokeKq({"scene", scenes + c.scene, "--display-list"});
        ASSERT_EQ(o.code, kExitOk) << c.scene << ": " << o.err;
        size_t at = 0;
        for (const std::string& fragment : c.inOrder)
        {
            // The search starts where the last match ended, which is what enforces the order: an
            // "_offset=12" listed before "_offset=13" is passed over, and the search for it then
            // fails.
            const size_t found = o.out.find(fragment, at);
            ASSERT_NE(found, std::string::npos) << c.scene << ": " << fragment << " after " << at << "\n" << o.out;
            at = found + fragment.size();
        }
        // Searched from the start of the output, not from the last match, so the text may not
        // appear anywhere.
        EXPECT_EQ(o.out.find(c.absent), std::string::npos) << c.scene << "\n" << o.out;
    }
}

// Converted to .kqb (either byte order) and .kqz, the scene reads to the same display list.
TEST(KqScene, EveryFormatGivesTheSameList)
{
    // mkdtemp replaces the six X's in place, so this has to be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/kq_scene_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it.
    std::ofstream(dir + "/simple.kqx", std::ios::binary) << readFile(kScene);
    const std::string want = invokeKq({"scene", dir + "/simple.kqx"}).out;
    // An empty reference would let a conversion that lists nothing pass the comparison below.
    ASSERT_FALSE(want.empty());
    struct Case
    {
        std::vector<std::string> convert;
        const char* name;
    };
    // The big-endian output has its own name, so both byte orders exist side by side and neither
    // overwrites the other.
    const Case cases[] = {
        {{"convert", dir + "/simple.kqx", dir + "/simple.kqb"}, "simple.kqb"},
        {{"convert", "--big-endian", dir + "/simple.kqx", dir + "/big.kqb"}, "big.kqb"},
        {{"convert", dir + "/simple.kqx", dir + "/simple.kqz"}, "simple.kqz"},
    };
    for (const Case& c : cases)
    {
        Outcome converted = invokeKq(c.convert);
        // A failed conversion ends the test here, before the scene run could report a missing file
        // instead of the real cause.
        ASSERT_EQ(converted.code, kExitOk) << converted.err;
        Outcome o = invokeKq({"scene", dir + "/" + c.name, "--display-list"});
        EXPECT_EQ(o.code, kExitOk) << o.err;
        EXPECT_EQ(o.out, want) << c.name;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(KqScene, BadFilesExitOneNamingTheProblem)
{
    char pattern[] = "/tmp/kq_scene_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        // The text stops inside the object tag, so this file fails in parsing. The next one is
        // well formed but holds no object, and so gets as far as the search for a scene node.
        std::ofstream(dir + "/broken.kqx") << "<kqx><object type=\"kqAttrSet\"";
        std::ofstream(dir + "/empty.kqx") << "<kqx>\n</kqx>\n";
    }
    struct Case
    {
        std::string path;
        // Text that must occur in the error output: the file's name where it cannot be read, the
        // reason where it can.
        const char* named;
    };
    const Case cases[] = {
        {dir + "/missing.kqx", "missing.kqx"},
        {dir + "/broken.kqx", "broken.kqx"},
        {dir + "/empty.kqx", "no scene node"},
    };
    for (const Case& c : cases)
    {
        Outcome o = invokeKq({"scene", c.path, "--display-list"});
        EXPECT_EQ(o.code, kExitFailure) << c.path;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        // The error goes to err alone; no partial listing may precede it.
        EXPECT_TRUE(o.out.empty()) << c.path;
    }
    // A missing file argument and an unknown option are faults of the command line and have their
    // own exit code, apart from kExitFailure for a bad file.
    EXPECT_EQ(invokeKq({"scene"}).code, kExitUsage);
    EXPECT_EQ(invokeKq({"scene", kScene, "--frobnicate"}).code, kExitUsage);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// --print: the first scene node as the scene-graph printer's tree, addresses masked.
TEST(KqScene, PrintShowsTheTreeWithItsSharedNodes)
{
    // Addresses change between runs, so each 0x number becomes "@". Decimal values such as
    // _matrixIndex=5 have no 0x prefix and are still compared exactly.
    const auto masked = [](const std::string& text) {
        return std::regex_replace(text, std::regex("0x[0-9a-f]+"), "@");
    };
    struct Case
    {
        std::string path;
        const char* table;
    };
    const std::string sg = std::string(KQ_TEST_DATA_DIR) + "/../../../engine/sg/tests/scenes/";
    // The tables are compared whole, including the space that ends some attribute lines. In
    // shared.kqx the bone node hangs under the root three times: the first is printed with its
    // leaf, the later two as numbered instances without children.
    const Case cases[] = {
        {kScene, "kqAttrSet named \"layer\" @\n"
                 "  -(kqDepthStateAttr) @ \n"
                 "|--->kqGeometry named \"first\" @\n"
                 "       -(kqGeometryAttr) @ This geometry has no vertex data.\n"
                 "|--->kqOverrideAttrSet named \"override\" @\n"
                 "       -(kqDepthStateAttr) @ \n"
                 "   |--->kqGeometry named \"second\" @\n"
                 "            -(kqGeometryAttr) @ This geometry has no vertex data.\n"},
        {std::string(KQ_TEST_DATA_DIR) + "/scenes/shared.kqx",
         "kqGroup named \"root\" @\n"
         "|--->kqModelViewMatrixBoneSelect named \"bone\" @ : _matrixIndex=5\n"
         "   |--->kqNode named \"leaf\" @\n"
         "|---> * Instance number 1 of kqModelViewMatrixBoneSelect named \"bone\" @ : _matrixIndex=5\n"
         "|---> * Instance number 2 of kqModelViewMatrixBoneSelect named \"bone\" @ : _matrixIndex=5\n"},
        {sg + "animated_transform.kqx",
         "kqTimeTransform named \"later\" @\n"
         "|--->kqTransform named \"move\" @ : kqTransformSequence1_5[@] 2 keys\n"
         "   |--->kqTransformRecorder named \"mark\" @\n"
         "   |--->kqGeometry named \"quad\" @\n"
         "            -(kqGeometryAttr) @ This geometry has no vertex data.\n"},
    };
    for (const Case& c : cases)
    {
        Outcome o = invokeKq({"scene", c.path, "--print"});
        EXPECT_EQ(o.code, kExitOk) << c.path << ": " << o.err;
        EXPECT_EQ(masked(o.out), c.table) << c.path;
    }
    // Each option is valid by itself, but --print excludes --png. The refusal counts as a failure,
    // not a usage error, and must name --print.
    Outcome both = invokeKq({"scene", kScene, "--print", "--png", "x.png", "--size", "8x8"});
    EXPECT_EQ(both.code, kExitFailure);
    EXPECT_NE(both.err.find("--print"), std::string::npos) << both.err;
    Outcome missing = invokeKq({"scene", "/nonexistent/none.kqx", "--print"});
    EXPECT_EQ(missing.code, kExitFailure);
    EXPECT_NE(missing.err.find("none.kqx"), std::string::npos) << missing.err;
    EXPECT_TRUE(missing.out.empty());
}

// --png and --size come together; a size is "WxH" with both sides 1 to 4096. Each refusal
// exits 1 naming the argument, before any device is opened (so also without EGL).
TEST(KqScene, BadPngArgumentsExitOneNamingThem)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* named;
    };
    const std::string png = "/tmp/kq_scene_never_written.png";
    // The first two cases give one option without its partner, and the error names the absent one.
    // The sizes 0 and 4097 lie just outside the range on either side, and 99999999999 does not fit
    // in 32 bits. "-8x8" and " 8x8" are forms that strtol would take, so they need a refusal of
    // their own. The quotes in the expected text make a leading space or an empty value visible.
    const Case cases[] = {
        {{"--png", png}, "--size"},
        {{"--size", "8x8"}, "--png"},
        {{"--png", png, "--size", "0x8"}, "'0x8'"},
        {{"--png", png, "--size", "8x0"}, "'8x0'"},
        {{"--png", png, "--size", "4097x8"}, "'4097x8'"},
        {{"--png", png, "--size", "8x4097"}, "'8x4097'"},
        {{"--png", png, "--size", "99999999999x8"}, "'99999999999x8'"},
        {{"--png", png, "--size", "-8x8"}, "'-8x8'"},
        {{"--png", png, "--size", "8X8"}, "'8X8'"},
        {{"--png", png, "--size", "8x"}, "'8x'"},
        {{"--png", png, "--size", "x8"}, "'x8'"},
        {{"--png", png, "--size", "8x8x8"}, "'8x8x8'"},
        {{"--png", png, "--size", " 8x8"}, "' 8x8'"},
        {{"--png", png, "--size", ""}, "''"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args{"scene", kScene};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = invokeKq(args);
        EXPECT_EQ(o.code, kExitFailure) << c.named;
        EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << c.named;
    }
    // One check after the loop covers all the cases, as they share this output path.
    std::ifstream written(png);
    EXPECT_FALSE(written.good()) << "nothing is written for a refused request";
    // A file that cannot be read is named with --png as without it.
    Outcome missing = invokeKq({"scene", "/tmp/kq_scene_no_such_file.kqx", "--png", png, "--size", "8x8"});
    // The --png and --size values are valid here, so the failure comes from the scene file.
    EXPECT_EQ(missing.code, kExitFailure);
    EXPECT_NE(missing.err.find("kq_scene_no_such_file.kqx"), std::string::npos) << missing.err;
    // An option with no value at all is a usage error, unlike the unacceptable values above.
    EXPECT_EQ(invokeKq({"scene", kScene, "--png"}).code, kExitUsage);
}

} // namespace Vyx::Tools::Test
