// Includes expanded in place, each name once, resolved in the top file's folder, and names
// that would leave that folder refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathRules.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/utils/text/kqIncludeReader.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{

// Report capture starts before each test body, so warnings can be counted, and the file context is
// destroyed afterwards.
class IncludeReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { kqReportCapture::start(); }
    void TearDown() override
    {
        kqReportCapture::stop();
        kqFileContext::destroyInstance();
    }
    // A failed ASSERT here ends this helper but not the calling test, which goes on with the file
    // missing or incomplete.
    void put(const char* path, const std::string& text)
    {
        kqFile file;
        ASSERT_EQ(file.open(path, kqFile::kModeWriteText), kSuccess) << path;
        ASSERT_EQ(file.write(text.data(), int64_t(text.size())), int64_t(text.size()));
        file.close();
    }
    // A null c_str() becomes "", so a buffer without text compares equal to an empty result.
    std::string read(const char* path)
    {
        kqStringBuffer out;
        readTextWithIncludes(out, path);
        return out.c_str() ? out.c_str() : "";
    }
};

} // namespace

// The first b.h gives "x\n" plus the added "\r\n". Inside c.h the same name is dropped without a
// line end, so c.h gives just "c\n" and its own "\r\n". The tab and space before the second
// include do not stop the match.
TEST_F(IncludeReaderTest, IncludesAreExpandedInPlaceOnce)
{
    put("ram:/shaders/b.h", "x\n");
    put("ram:/shaders/c.h", "#include \"b.h\"\nc\n");
    put("ram:/shaders/top.vsh", "first\n#include \"b.h\"\nmiddle\n\t #include \"c.h\"\nlast\n");
    EXPECT_EQ(read("ram:/shaders/top.vsh"), "first\nx\n\r\nmiddle\nc\n\r\nlast\n");
}

TEST_F(IncludeReaderTest, IncludesAfterOtherTextAndTheTopFileAgain)
{
    put("ram:/s/a.h", "a\n");
    // An include after other text is still one; the rest of its line goes.
    put("ram:/s/top.fsh", "float v; #include \"a.h\" trailing\nend\n");
    EXPECT_EQ(read("ram:/s/top.fsh"), "a\n\r\nend\n");
    // The top file is not among the included names: including it expands it once more, and
    // inside that copy every name already included is dropped.
    put("ram:/s/loop.fsh", "L\n#include \"loop.fsh\"\n");
    // The one "\r\n" comes from the outer copy; the inner copy's include line is a repeat and adds
    // nothing.
    EXPECT_EQ(read("ram:/s/loop.fsh"), "L\nL\n\r\n");
}

// Both folders hold a leaf.h, so the text shows which one was opened. The two line ends at the end
// come from inner.h, for leaf.h, and then from main.vsh, for inner.h.
TEST_F(IncludeReaderTest, NestedIncludesResolveInTheTopFilesFolder)
{
    put("ram:/top/lib/inner.h", "#include \"leaf.h\"\n");
    put("ram:/top/leaf.h", "leaf in the top folder\n");
    put("ram:/top/lib/leaf.h", "leaf beside the includer\n");
    put("ram:/top/main.vsh", "#include \"lib/inner.h\"\n");
    EXPECT_EQ(read("ram:/top/main.vsh"), "leaf in the top folder\n\r\n\r\n");
}

TEST_F(IncludeReaderTest, NamesThatLeaveTheFolderAreRefused)
{
    put("ram:/secret.txt", "secret\n");
    put("ram:/dir/ok.h", "ok\n");
    // Covers a parent folder, a rooted path, device names, a path that climbs out through a
    // subfolder, and a backslash.
    const char* refused[] = {"../secret.txt", "/secret.txt", "ram:/secret.txt", "dev:x", "a/../../secret.txt",
                             "..\\secret.txt"};
    for (const char* name : refused)
    {
        EXPECT_FALSE(kqIsConfinedRelativePath(name)) << name;
        put("ram:/dir/top.vsh", std::string("#include \"") + name + "\"\n#include \"ok.h\"\n");
        // Cleared on each pass so that the count below covers one name.
        kqReportCapture::texts().clear();
        EXPECT_EQ(read("ram:/dir/top.vsh"), "\r\nok\n\r\n") << name;
        EXPECT_EQ(kqReportCapture::texts().size(), 1u) << name;
    }
    // Two dots inside a name, or one in front, do not climb out of the folder.
    for (const char* name : {"a.h", "sub/a.h", "a..b.h", ".hidden"})
        EXPECT_TRUE(kqIsConfinedRelativePath(name)) << name;
}

// A missing include still leaves its "\r\n", while a missing top file gives no text at all.
TEST_F(IncludeReaderTest, MissingFilesContributeNothing)
{
    put("ram:/m/top.vsh", "a\n#include \"none.h\"\nb\n");
    EXPECT_EQ(read("ram:/m/top.vsh"), "a\n\r\nb\n");
    EXPECT_EQ(read("ram:/m/absent.vsh"), "");
}
