// Folder listings of the platform device: wildcard patterns (through the engine's regular
// expressions) and deep recursive walks on engine threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"
#include "engine/core/system/kqThread.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;

namespace
{

std::set<std::string> namesOf(kqStringRefList* list)
{
    std::set<std::string> names;
    if (!list)
        return names;
    for (const kqStringRef& name : *list)
        names.insert(name.c_str());
    list->release();
    return names;
}

class FolderListingTest : public FileRootTest
{
};

TEST_F(FolderListingTest, PatternsFollowTheWildcardRule)
{
    mkdir((appFolder() + "/w").c_str(), 0777);
    for (const char* name : {"a.txt", "ab.txt", "abc.txt", "x+y.txt", "xy.txt", "xxy.txt", "f(1).txt",
                             "f1.txt", "notes.txt.bak"})
        writeWholeFile(appFolder() + "/w/" + name, "w");
    struct
    {
        const char* pattern;
        std::set<std::string> names;
    } table[] = {
        // '?' allows zero or one character.
        {"a?.txt", {"a.txt", "ab.txt"}},
        // Characters other than '*', '?' and '.' keep their meaning in the expression.
        {"x+y.txt", {"xy.txt", "xxy.txt"}},
        {"f(1).txt", {"f1.txt"}},
        // Anchored at both ends.
        {"*.txt", {"a.txt", "ab.txt", "abc.txt", "x+y.txt", "xy.txt", "xxy.txt", "f(1).txt", "f1.txt"}},
        {"ab", {}},
    };
    kqFolder folder("host:/w");
    for (auto& row : table)
        EXPECT_EQ(namesOf(folder.findFiles(false, row.pattern)), row.names) << row.pattern;
}

TEST_F(FolderListingTest, APatternThatIsNoExpressionFailsTheListing)
{
    mkdir((appFolder() + "/bad").c_str(), 0777);
    writeWholeFile(appFolder() + "/bad/a.txt", "b");
    kqFolder folder("host:/bad");
    for (const char* pattern : {"a(.txt", "[a.txt", "*+"})
        EXPECT_EQ(folder.findFiles(false, pattern), nullptr) << pattern;
    // An expression too long for its buffer would be cut into another pattern.
    std::string endless(600, '*');
    EXPECT_EQ(folder.findFiles(false, endless.c_str()), nullptr);
    EXPECT_EQ(namesOf(folder.findFiles(false, "a.txt")), std::set<std::string>{"a.txt"});
}

constexpr int kDeepLevels = 24;

int32_t listDeepTree(void* out)
{
    kqFolder folder("host:/deep");
    *static_cast<std::set<std::string>*>(out) = namesOf(folder.findAll(true, "*"));
    return 0;
}

TEST_F(FolderListingTest, DeepRecursiveListingFitsAnEngineThreadsDefaultStack)
{
    std::string native = appFolder() + "/deep";
    std::string relative;
    std::set<std::string> expected;
    mkdir(native.c_str(), 0777);
    for (int level = 0; level < kDeepLevels; ++level)
    {
        std::string part = "level" + std::to_string(level);
        relative += (level ? "/" : "") + part;
        native += "/" + part;
        ASSERT_EQ(mkdir(native.c_str(), 0777), 0);
        writeWholeFile(native + "/f.bin", "d");
        expected.insert(relative);
        expected.insert(relative + "/f.bin");
    }
    std::set<std::string> found;
    auto* thread = kqOsxThread::instantiateFromPool(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->_stackSize, kqOsxThread::kDefaultStackSize);
    thread->_function = &listDeepTree;
    thread->_arg = &found;
    ASSERT_EQ(thread->start(), kSuccess);
    int result = -1;
    EXPECT_EQ(thread->waitForResult(true, &result), kSuccess);
    EXPECT_EQ(result, 0);
    thread->release();
    EXPECT_EQ(found, expected);
}

// A tree deeper than the listing's path buffers: a cut path would name another folder (or
// the same one again, without end). Such entries are left out; the rest is listed right.
TEST_F(FolderListingTest, PathsTooLongForTheBuffersAreLeftOutNotCut)
{
    std::string native = appFolder() + "/long";
    mkdir(native.c_str(), 0777);
    for (int level = 0; level < 4; ++level)
    {
        native += "/" + std::string(200, char('a' + level));
        ASSERT_EQ(mkdir(native.c_str(), 0777), 0);
    }
    writeWholeFile(native + "/near.bin", "n");
    // Folders whose paths end around the buffers' size, each with a file inside.
    size_t base = native.size() + 1;
    for (int extra : {-1, 0, 1, 6})
    {
        std::string folder = native + "/" + std::string(1023 - base + size_t(extra), 'q');
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        writeWholeFile(folder + "/f", "f");
    }
    std::string top = appFolder() + "/long/";
    EXPECT_EXIT(
        {
            alarm(20); // a listing that never ends fails here
            kqFolder folder("host:/long");
            std::set<std::string> names = namesOf(folder.findAll(true, "*"));
            bool whole = names.count(native.substr(top.size()) + "/near.bin") == 1;
            for (const std::string& name : names)
                whole = whole && pathExists(top + name);
            _exit(whole ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
