// kq scene: the display list of a hand-written scene, the same every run; bad files and
// files without a scene node exit 1 naming the problem.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tools/kq/tests/support_kq.h"

namespace Vyx::Tools::Test
{

namespace
{
const std::string kScene = std::string(KQ_TEST_DATA_DIR) + "/scenes/simple.kqx";
}

TEST(KqScene, DisplayListOfASceneIsStable)
{
    Outcome first = invokeKq({"scene", kScene, "--display-list"});
    ASSERT_EQ(first.code, kExitOk) << first.err;
    EXPECT_EQ(first.out, readFile(std::string(KQ_TEST_DATA_DIR) + "/scenes/simple.golden"));
    // Unrelated allocations in between give other addresses, never other text.
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(std::malloc(size_t(64 + i * 8)));
    Outcome second = invokeKq({"scene", kScene});
    for (void* b : blocks)
        std::free(b);
    EXPECT_EQ(second.out, first.out);
}

// Converted to .kqb (either byte order) and .kqz, the scene reads to the same display list.
TEST(KqScene, EveryFormatGivesTheSameList)
{
    char pattern[] = "/tmp/kq_scene_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/simple.kqx", std::ios::binary) << readFile(kScene);
    const std::string want = invokeKq({"scene", dir + "/simple.kqx"}).out;
    ASSERT_FALSE(want.empty());
    struct Case
    {
        std::vector<std::string> convert;
        const char* name;
    };
    const Case cases[] = {
        {{"convert", dir + "/simple.kqx", dir + "/simple.kqb"}, "simple.kqb"},
        {{"convert", "--big-endian", dir + "/simple.kqx", dir + "/big.kqb"}, "big.kqb"},
        {{"convert", dir + "/simple.kqx", dir + "/simple.kqz"}, "simple.kqz"},
    };
    for (const Case& c : cases)
    {
        Outcome converted = invokeKq(c.convert);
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
        std::ofstream(dir + "/broken.kqx") << "<kqx><object type=\"kqAttrSet\"";
        std::ofstream(dir + "/empty.kqx") << "<kqx>\n</kqx>\n";
    }
    struct Case
    {
        std::string path;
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
        EXPECT_TRUE(o.out.empty()) << c.path;
    }
    EXPECT_EQ(invokeKq({"scene"}).code, kExitUsage);
    EXPECT_EQ(invokeKq({"scene", kScene, "--frobnicate"}).code, kExitUsage);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace Vyx::Tools::Test
