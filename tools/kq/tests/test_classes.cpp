// kq classes: the registered classes with their parents and fields, against a golden text
// written from the catalogue's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{

using Test::Outcome;

Outcome invoke(std::vector<std::string> args)
{
    args.insert(args.begin(), "classes");
    return Test::invokeKq(args);
}

std::string golden()
{
    return Test::readFile(KQ_TEST_DATA_DIR "/classes.golden");
}

} // namespace

TEST(KqClasses, EveryCatalogueClassMatchesItsRows)
{
    std::string expected = golden();
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> names{"--all"};
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ')
            names.push_back(line.substr(0, line.find(' ')));
    ASSERT_GT(names.size(), 100u);
    Outcome r = invoke(names);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // Line by line, so a mismatch names its class and field.
    std::istringstream want(expected), got(r.out);
    std::string w, g, cls;
    while (std::getline(want, w))
    {
        if (!w.empty() && w[0] != ' ')
            cls = w;
        ASSERT_TRUE(std::getline(got, g)) << "output ends before " << w;
        EXPECT_EQ(g, w) << "in " << cls;
    }
    EXPECT_FALSE(std::getline(got, g)) << "more output: " << g;
}

TEST(KqClasses, ArgumentsAndUnknownNames)
{
    Outcome unknown = invoke({"--all", "kqNoSuchClass"});
    EXPECT_EQ(unknown.code, kExitFailure);
    EXPECT_EQ(unknown.err, "kq classes: no registered class 'kqNoSuchClass'\n");
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_EQ(invoke({"--bogus"}).code, kExitUsage);

    Outcome all = invoke({"--all"});
    ASSERT_EQ(all.code, kExitOk);
    std::vector<std::string> classes;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ')
            classes.push_back(line.substr(0, line.find(' ')));
    EXPECT_GT(classes.size(), 200u);
    EXPECT_TRUE(std::is_sorted(classes.begin(), classes.end())) << "sorted by name";
    EXPECT_EQ(invoke({"--all"}).out, all.out) << "a second run registers nothing new";
}
