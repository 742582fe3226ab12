#pragma once
// Runs kq in-process and keeps its exit code and both outputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kq/kqCommands.h"

namespace Vyx::Tools::Test
{

struct Outcome
{
    int code;
    std::string out;
    std::string err;
};

inline std::string readAndClose(FILE* f)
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

// args are what follows "kq" on the command line.
inline Outcome invokeKq(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"kq"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    int code = runKq(int(argv.size()), argv.data(), out, err);
    return {code, readAndClose(out), readAndClose(err)};
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the test's own holding a copy of the golden lists.kqx (conversions write
// beside their input), removed after the test.
class ListsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kq_lists_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        std::ofstream out(_dir + "/lists.kqx", std::ios::binary);
        out << readFile(std::string(KQ_GOLDEN_DIR) + "/lists.kqx");
    }
    void TearDown() override { std::system(("rm -rf '" + _dir + "'").c_str()); }
    std::string at(const char* name) const { return _dir + "/" + name; }
    // The dump without its first line, which names the file.
    static std::string body(const std::string& dump) { return dump.substr(dump.find('\n') + 1); }
    std::string _dir;
};

} // namespace Vyx::Tools::Test
