// Golden tests of kq dump and kq convert over the files in tests/golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{

using Test::Outcome;
using Test::readFile;

Outcome invoke(const std::vector<std::string>& args)
{
    return Test::invokeKq(args);
}

// The golden inputs copied into a folder of the test's own (convert writes beside them).
class KqObjectFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kq_golden_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        for (const char* name : {"main.kqx", "dep.kqx", "broken.kqx", "wrongroot.kqx"})
        {
            std::ofstream out(_dir + "/" + name, std::ios::binary);
            out << readFile(golden(name));
        }
    }
    void TearDown() override { std::system(("rm -rf '" + _dir + "'").c_str()); }
    static std::string golden(const char* name) { return std::string(KQ_GOLDEN_DIR) + "/" + name; }
    std::string at(const char* name) const { return _dir + "/" + name; }
    std::string _dir;
};

} // namespace

TEST_F(KqObjectFiles, DumpPrintsObjectsFieldsAndDependencies)
{
    Outcome o = invoke({"dump", at("main.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    EXPECT_EQ(o.out, readFile(golden("main.dump.txt")));
    EXPECT_EQ(o.err, "");
}

TEST_F(KqObjectFiles, ConvertWritesTheSameObjectsAgain)
{
    Outcome o = invoke({"convert", at("main.kqx"), at("out.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    EXPECT_EQ(readFile(at("out.kqx")), readFile(golden("main.converted.kqx")));
    // The converted file holds the same objects: its dump differs only in the directory name.
    Outcome again = invoke({"dump", at("out.kqx")});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    std::string expected = readFile(golden("main.dump.txt"));
    EXPECT_EQ(again.out.substr(again.out.find('\n')), expected.substr(expected.find('\n')));
}

TEST_F(KqObjectFiles, FailuresAreOneLineAndExitCodes)
{
    const struct
    {
        std::vector<std::string> args;
        int code;
        const char* mentions;
    } rows[] = {
        {{"dump", at("broken.kqx")}, kExitFailure, "broken.kqx: not readable XML"},
        {{"dump", at("wrongroot.kqx")}, kExitFailure, "wrongroot.kqx: the first node is not a kqx element"},
        {{"dump", at("missing.kqx")}, kExitFailure, "missing.kqx: cannot be opened"},
        {{"dump"}, kExitUsage, "missing FILE"},
        {{"dump", "a", "b"}, kExitUsage, "unexpected argument"},
        {{"convert", at("main.kqx")}, kExitUsage, "expected IN and OUT"},
        {{"convert", at("main.kqx"), at("out.txt")}, kExitFailure, "no writer for this extension"},
        {{"convert", at("main.kqx"), "/nonexistent-folder/x.kqx"}, kExitFailure, "cannot be written"},
        {{"convert", at("broken.kqx"), at("out.kqx")}, kExitFailure, "not readable XML"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mentions);
        Outcome o = invoke(row.args);
        EXPECT_EQ(o.code, row.code);
        EXPECT_NE(o.err.find(row.mentions), std::string::npos) << o.err;
        if (row.code == kExitFailure)
        {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}
