#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/kq/kqCommands.h"

using namespace Vyx::Tools;

namespace {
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

Outcome invoke(std::vector<const char*> args)
{
    args.insert(args.begin(), "kq");
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    int code = runKq(int(args.size()), args.data(), out, err);
    return {code, readAll(out), readAll(err)};
}
} // namespace

TEST(KqTool, ArgumentsTable)
{
    const struct
    {
        std::vector<const char*> args;
        int code;
    } rows[] = {
        {{}, kExitUsage},
        {{"nope"}, kExitUsage},
        {{"info", "extra"}, kExitUsage},
        {{"info"}, kExitOk},
        {{"--help"}, kExitOk},
    };
    for (const auto& row : rows)
    {
        Outcome r = invoke(row.args);
        EXPECT_EQ(r.code, row.code) << (row.args.empty() ? "(none)" : row.args[0]);
        if (row.code == kExitUsage)
        {
            EXPECT_NE(r.err.find("usage: kq"), std::string::npos);
        }
    }
}

TEST(KqTool, InfoPrintsBanner)
{
    Outcome r = invoke({"info"});
    EXPECT_NE(r.out.find("Quorin v6.2.0"), std::string::npos);
    EXPECT_TRUE(r.err.empty());
}
