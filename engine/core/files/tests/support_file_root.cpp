/*
 * Builds a temporary folder tree for each test, removes it afterwards, and provides the plain file
 * helpers that tests use to fill and inspect it. Set-up and tear-down both destroy the shared file
 * context, so no test inherits another's folders or devices.
 */
#include "engine/core/files/tests/support_file_root.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>

namespace Vyx::Core::Testing
{

std::string makeTempRoot()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vyx_files_XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void removeTree(const std::string& path)
{
    // FTW_DEPTH reports a folder after its contents, so remove finds it empty; FTW_PHYS deletes a
    // link itself and never follows it.
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void writeWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool pathExists(const std::string& path)
{
    // lstat does not follow links, so a dangling link still counts as existing.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void FileRootTest::SetUp()
{
    kqFileContext::destroyInstance();
    _root = makeTempRoot();
    ASSERT_FALSE(_root.empty());
    ASSERT_EQ(mkdir(appFolder().c_str(), 0777), 0);
    kqSetFileAppFolder(appFolder().c_str());
    kqSetFileWriteFolder(nullptr);
    ASSERT_NE(context(), nullptr);
}

void FileRootTest::TearDown()
{
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    removeTree(_root);
}

} // namespace Vyx::Core::Testing
