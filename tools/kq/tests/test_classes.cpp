// kq classes: the registered classes with their parents and fields, against a golden text
// written from the catalogue's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kq/kqCommands.h"

using namespace Vyx::Tools;

namespace
{

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

std::string readAll(FILE* f)
{
    std::string s;
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

Outcome invoke(std::vector<std::string> args)
{
    std::vector<const char*> argv{"kq", "classes"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    int code = runKq(int(argv.size()), argv.data(), out, err);
    return {code, readAll(out), readAll(err)};
}

std::string golden()
{
    std::ifstream in(KQ_TEST_DATA_DIR "/classes.golden");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
